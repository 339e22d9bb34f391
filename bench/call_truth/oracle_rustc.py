#!/usr/bin/python3
"""Where each call of a Rust crate really goes, by rustc itself.

    oracle_rustc.py CRATE OUT.jsonl [--files-from LIST] [--jobs N]

CRATE is a crate's folder (its Cargo.toml beside `src/`). It is hard-linked
into a temporary folder beside OUT, its dev-dependencies dropped (they are
not packaged, and the library's own unit tests need none of them), and
built offline against Debian's crate registry (`/usr/share/cargo/registry`,
a cargo directory source) twice with `RUSTC_BOOTSTRAP=1`: once printing the
typed THIR of every body (`-Zunpretty=thir-tree`: each call with the
`DefId` of the function or method the type checker bound it to and its
spans) and once the HIR (`-Zunpretty=hir-tree`: every item with its span,
every `impl` with its trait and self type). The library is built as its
unit tests are (`--profile test`, so `#[cfg(test)]` code is judged too),
falling back to the plain library when that does not build.

A call's target:
- a function or inherent method of the crate: "in", with its file and the
  lines from its first attribute or doc comment to the `fn NAME` line;
- a trait method (`x.fmt(f)`, `T::default()`, `Visitor::visit(v)`): the
  compiler names the trait's method with its Self type. When Self is a
  type of the crate's own (or a standard type) with an `impl` of that trait
  in the crate, the target is that impl's method, or the trait's provided
  method when the impl does not define it; when Self is a type parameter or
  `dyn Trait`, the target is the trait's method itself (what the compiler
  names), "in" only when the trait is the crate's;
- anything of another crate (std, core, alloc, a dependency): "out"; so is
  a method an attribute or macro wrote (`#[derive(Clone)]`), which has no
  source of its own;
- a closure, a function pointer or a generic callable: "none".
Operators (`a + b`, `x[i]`, `*p`, `?`) and calls a macro makes (`println!`'s
internals) are not listed; calls written in a macro's arguments are.
A target is [file, first line, name line, name].

Lines of a source that the build left out (`#[cfg(...)]` items and
methods, modules of features not enabled, `macro_rules!` bodies) are
"unjudged": no function, method, const or static the compiler read holds
them. Writes one JSON line per caller file, in the form
oracle_jedi.py writes.
"""
import argparse
import collections
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from trees import link_tree  # noqa: E402

REGISTRY = "/usr/share/cargo/registry"
CARGO_CONFIG = f"""[source.crates-io]
replace-with = "debian"
[source.debian]
directory = "{REGISTRY}"
[net]
offline = true
"""

SPAN = re.compile(r"(\S+?):(\d+):(\d+): (\d+):(\d+) \(#(\d+)\)")
DEF_ID = re.compile(r"DefId\((\d+):\d+ ~ ([^)]*)\)")
BODY = re.compile(r"^DefId\((\d+):\d+ ~ (.*)\):$")
OWNER = re.compile(r"^DefId\((\d+):\d+ ~ (.*)\) => OwnerNodes \{$")
FIELD = re.compile(r"^( *)(\w+): (.*)$")
TYPE_PARAMETER = re.compile(r"^\w+/#\d+$")
CRATE_PREFIX = re.compile(r"^[\w-]+\[[0-9a-f]+\](::)?")
DEV_SECTION = re.compile(r"^\[(target\.[^\]]*\.)?dev-dependencies(\.[^\]]*)?\]\s*$")


def crate_path(def_path):
    """`regex_syntax[fa87]::ast::parse::Parser` -> `ast::parse::Parser`."""
    return CRATE_PREFIX.sub("", def_path)


def last_segment(path):
    return path.rsplit("::", 1)[-1]


def parent_path(path):
    return path.rsplit("::", 1)[0] if "::" in path else ""


def without_dev_dependencies(text):
    kept, skipping = [], False
    for line in text.splitlines():
        if line.startswith("["):
            skipping = bool(DEV_SECTION.match(line))
        if not skipping:
            kept.append(line)
    return "\n".join(kept) + "\n"


def prepare(crate, work):
    tree = os.path.join(work, "crate")
    link_tree(crate, tree)
    manifest = os.path.join(tree, "Cargo.toml")
    with open(manifest) as handle:
        text = handle.read()
    os.unlink(manifest)  # a hard link to the registry's file: never write through it
    with open(manifest, "w") as handle:
        handle.write(without_dev_dependencies(text))
    home = os.path.join(work, "cargo-home")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, "config.toml"), "w") as handle:
        handle.write(CARGO_CONFIG)
    return tree, home


def cargo_lines(tree, home, work, unpretty, profile_test):
    """The lines rustc prints for `-Zunpretty=KIND` of the crate's library,
    streamed (the THIR of a large crate is over a gigabyte)."""
    # The toolchain is the user's (rustup's), whatever HOME the caller set.
    user_home = pwd.getpwuid(os.getuid()).pw_dir
    env = dict(os.environ, RUSTC_BOOTSTRAP="1", CARGO_HOME=home, CARGO_TARGET_DIR=os.path.join(work, "target"))
    env.setdefault("RUSTUP_HOME", os.path.join(user_home, ".rustup"))
    env["PATH"] = os.path.join(user_home, ".cargo", "bin") + os.pathsep + env.get("PATH", "")
    command = ["cargo", "rustc", "--quiet", "--lib"] + (["--profile", "test"] if profile_test else []) + \
        ["--", f"-Zunpretty={unpretty}", "--cap-lints", "allow"]
    errors = open(os.path.join(work, f"{unpretty}.stderr"), "w")
    process = subprocess.Popen(command, cwd=tree, env=env, stdout=subprocess.PIPE, stderr=errors, text=True,
                               bufsize=1 << 20)
    yield from process.stdout
    if process.wait() != 0:
        errors.close()
        with open(errors.name) as handle:
            tail = handle.read()[-2000:]
        raise RuntimeError(f"cargo rustc -Zunpretty={unpretty} failed:\n{tail}")


class Item:
    __slots__ = ("kind", "file", "start", "end", "context", "trait", "self_type", "self_kind")

    def __init__(self, kind):
        self.kind = kind
        self.file = None
        self.start = self.end = self.context = None
        self.trait = self.self_type = self.self_kind = None


def read_items(lines):
    """Every owner of the HIR by its def path: its node kind (`Item`,
    `ImplItem`, `TraitItem`) and item kind (`Fn`, `Impl`, `Mod`...), its
    span, and for an `impl` the trait's def path and the self type (the
    def path or primitive the type's first path names, and what that is)."""
    items = {}
    item = None
    field_indent = None
    state = None
    for line in lines:
        if line.startswith("DefId("):
            match = OWNER.match(line.rstrip("\n"))
            if match:
                item = Item(None)
                items[match.group(2)] = item
                field_indent = None
                state = None
            continue
        if item is None:
            continue
        match = FIELD.match(line)
        stripped = line.strip()
        if field_indent is None:
            if stripped.startswith(("node: Item(", "node: ImplItem(", "node: TraitItem(", "node: ForeignItem(")):
                item.kind = stripped[len("node: "):-1]
                field_indent = len(line) - len(line.lstrip()) + 8
            continue
        if match and len(match.group(1)) == field_indent:
            name, value = match.group(2), match.group(3)
            if name == "kind":
                item.kind += ":" + re.split(r"[({ ]", value, 1)[0]
            elif name == "span" and item.start is None:
                span = SPAN.match(value)
                if span:
                    item.file = span.group(1)
                    item.start, item.end, item.context = int(span.group(2)), int(span.group(4)), int(span.group(6))
            continue
        if not item.kind.endswith(":Impl"):
            continue
        if stripped.startswith("of_trait: Some("):
            state = "trait"
        elif stripped.startswith("self_ty: Ty {"):
            state = "self"
        elif state in ("trait", "self-def"):
            # The first def path after the header: the trait's, or the self
            # type's after its kind.
            found = DEF_ID.search(line)
            if found:
                setattr(item, "trait" if state == "trait" else "self_type", found.group(2))
                state = None
        elif state == "self":
            if stripped.startswith("res: PrimTy("):
                item.self_kind, state = "Prim", "self-prim"
            elif stripped.startswith("res: Def("):
                state = "self-kind"
        elif state == "self-kind":
            item.self_kind = stripped.rstrip(",")
            state = "self-def"
        elif state == "self-prim":
            # `Str,` or `Uint(` then `U8,`
            word = stripped.rstrip(",(")
            if word and word not in ("Uint", "Int", "Float"):
                item.self_type, state = word.lower(), None
    return items


class Call:
    __slots__ = ("callee", "crate", "args", "name_line", "name_end", "first", "file", "context", "method", "text")


def generic_arguments(text):
    """The top-level items of `[A, B<C, D>, &'{erased} E]`."""
    inside = text[text.index("[") + 1:text.rindex("]")] if "[" in text else ""
    parts, depth, current = [], 0, ""
    for char in inside:
        if char in "<([":
            depth += 1
        elif char in ">)]":
            depth -= 1
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def read_calls(lines):
    """Every call of the crate's bodies the type checker bound to a named
    function: its callee's def path and crate, its generic arguments, the
    lines of the called name and of the whole call."""
    calls = []
    last_span = None
    call = None
    step = None
    for line in lines:
        if "span: " in line:
            stripped = line.strip()
            if stripped.startswith("span: "):
                match = SPAN.match(stripped[6:])
                if call is not None and step == "fun" and match:
                    call.name_line, call.name_end = int(match.group(2)), int(match.group(4))
                    calls.append(call)
                    call, step = None, None
                last_span = match
                continue
            if stripped.startswith("fn_span: ") and call is not None:
                match = SPAN.match(stripped[9:])
                if not match:
                    call = None
                    continue
                call.file, call.context = match.group(1), int(match.group(6))
                outer = last_span
                call.first = int(outer.group(2)) if outer else int(match.group(2))
                # A method call's whole expression starts at its receiver,
                # before the name; a path call's at the path itself.
                call.method = bool(outer) and (int(outer.group(2)), int(outer.group(3))) < (
                    int(match.group(2)), int(match.group(3)))
                call.text = (int(outer.group(2)), int(outer.group(3)), int(match.group(2)), int(match.group(3))) \
                    if outer else None
                continue
        stripped = line.strip()
        if stripped == "Call {":
            call, step = Call(), "type"
            continue
        if call is None:
            continue
        if step == "type":
            if not stripped.startswith("ty: FnDef("):
                call = Call()
                call.callee, call.crate, call.args = None, None, []
            else:
                match = DEF_ID.search(stripped)
                call.crate, call.callee = int(match.group(1)), match.group(2)
                call.args = generic_arguments(stripped[match.end():])
            step = "hir"
        elif step == "hir":
            if stripped == "from_hir_call: false":
                call, step = None, None
            else:
                step = "span"
        elif stripped == "fun:":
            step = "fun"
    return calls


def self_type_key(text):
    """A Self argument as impls are keyed: `&'{erased} mut ast::Ast<'{erased}>`
    -> `ast::Ast`; a type parameter or trait object -> None."""
    text = re.sub(r"^(&('\{erased\}|'\w+)?\s*(mut\s+)?)+", "", text.strip())
    if TYPE_PARAMETER.match(text) or text.startswith(("dyn ", "impl ")):
        return None
    return re.sub(r"<.*>$", "", text)


class Crate:
    """The crate's items, read once, and the targets calls resolve to."""

    def __init__(self, items, tree):
        self.items = items
        self.tree = tree
        self.sources = {}
        self.impls_of_trait = collections.defaultdict(list)
        for path, item in items.items():
            if item.kind == "Item:Impl" and item.trait:
                self.impls_of_trait[item.trait].append(path)

    def lines_of(self, file):
        if file not in self.sources:
            try:
                with open(os.path.join(self.tree, file), encoding="utf-8", errors="replace") as handle:
                    self.sources[file] = handle.read().splitlines()
            except OSError:
                self.sources[file] = []
        return self.sources[file]

    def target(self, path):
        """[file, first line, name line, name] of a function or method of
        the crate written in its sources, or None."""
        item = self.items.get(path)
        if item is None or item.file is None or item.file.startswith("/") or item.context != 0:
            return None
        name = last_segment(path)
        lines = self.lines_of(item.file)
        pattern = re.compile(r"\bfn\s+" + re.escape(name) + r"\b")
        name_line = next((n for n in range(item.start, min(item.end, len(lines)) + 1)
                          if pattern.search(lines[n - 1])), item.start)
        first = item.start
        while first > 1 and lines and re.match(r"\s*(#\[|///|//!)", lines[first - 2]):
            first -= 1
        return ["./" + item.file, first, name_line, name]

    def impl_for(self, trait, self_key):
        """The impl of `trait` for the type `self_key`: one written for that
        type, else for a type of the same name, else a blanket impl."""
        impls = self.impls_of_trait.get(trait, [])
        exact = [p for p in impls if self.items[p].self_type and crate_path(self.items[p].self_type) == self_key]
        if exact:
            return exact[0]
        named = [p for p in impls if self.items[p].self_type
                 and last_segment(crate_path(self.items[p].self_type)) == last_segment(self_key)]
        if len(named) == 1:
            return named[0]
        blanket = [p for p in impls if self.items[p].self_kind == "TyParam"]
        return blanket[0] if len(blanket) == 1 else None

    def resolve(self, call):
        """(kind, targets, why, form)."""
        if call.callee is None:
            return "none", [], "callable", ""
        path = call.callee
        trait_item = self.items.get(path)
        is_local_trait_method = call.crate == 0 and trait_item is not None and trait_item.kind.startswith("TraitItem")
        trait = parent_path(path)
        is_trait_method = is_local_trait_method or (call.crate != 0 and trait in self.impls_of_trait)
        if is_trait_method:
            self_key = self_type_key(call.args[0]) if call.args else None
            impl = self.impl_for(trait, self_key) if self_key else None
            if impl is not None:
                method = f"{impl}::{last_segment(path)}"
                if method in self.items:
                    item = self.items[method]
                    found = self.target(method)
                    if found:
                        return "in", [found], "", "trait impl"
                    return "out", [], "macro" if item.context else "outside", "trait impl"
            if is_local_trait_method:
                found = self.target(path)
                return ("in", [found], "", "trait") if found else ("out", [], "macro", "trait")
            return "out", [], "trait", "trait"
        if call.crate != 0:
            return "out", [], "outside", ""
        if path not in self.items:
            return "none", [], "unread", ""
        found = self.target(path)
        if found:
            return "in", [found], "", ""
        return "out", [], "macro", ""


def judged_ranges(items):
    """file -> sorted merged [first, last] ranges of the items the build
    read: functions, methods, consts and statics. (A module, an impl or a
    trait spans the methods a `#[cfg]` left out of it too.)"""
    ranges = collections.defaultdict(list)
    for item in items.values():
        if item.file is None or item.file.startswith("/") or item.context != 0 or item.kind is None:
            continue
        if item.kind.split(":")[-1] in ("Mod", "Use", "ExternCrate", "Macro", "GlobalAsm", "Impl", "Trait"):
            continue
        ranges[item.file].append([item.start, item.end])
    merged = {}
    for file, spans in ranges.items():
        spans.sort()
        out = []
        for first, last in spans:
            if out and first <= out[-1][1] + 1:
                out[-1][1] = max(out[-1][1], last)
            else:
                out.append([first, last])
        merged[file] = out
    return merged


def unjudged_of(ranges, line_count):
    gaps, line = [], 1
    for first, last in ranges:
        if first > line:
            gaps.append([line, first - 1])
        line = max(line, last + 1)
    if line <= line_count:
        gaps.append([line, line_count])
    return gaps


def receiver_text(crate, call):
    if not call.text:
        return ""
    first_line, first_column, name_line, name_column = call.text
    lines = crate.lines_of(call.file)
    if not lines or name_line > len(lines):
        return ""
    if first_line == name_line:
        text = lines[first_line - 1][first_column - 1:name_column - 1]
    else:
        text = lines[first_line - 1][first_column - 1:] + "".join(
            lines[n - 1].strip() for n in range(first_line + 1, name_line)) + lines[name_line - 1][:name_column - 1].strip()
    return re.sub(r"\s+", "", text).rstrip(".")[:40]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("crate")
    parser.add_argument("out")
    parser.add_argument("--files-from")
    parser.add_argument("--jobs", type=int, default=1, help="unused: rustc reads the crate whole")
    args = parser.parse_args()
    crate_root = os.path.abspath(args.crate)
    listed = None
    if args.files_from:
        with open(args.files_from) as handle:
            listed = {line.strip() for line in handle if line.strip()}
    work = tempfile.mkdtemp(prefix="oracle_rustc-", dir=os.path.dirname(os.path.abspath(args.out)))
    try:
        tree, home = prepare(crate_root, work)
        profile_test = True
        try:
            calls = read_calls(cargo_lines(tree, home, work, "thir-tree", True))
        except RuntimeError as error:
            print(f"rustc: the unit tests do not build offline ({error}); judging the library alone",
                  file=sys.stderr)
            profile_test = False
            calls = read_calls(cargo_lines(tree, home, work, "thir-tree", False))
        items = read_items(cargo_lines(tree, home, work, "hir-tree", profile_test))
        crate = Crate(items, tree)
        sites = collections.defaultdict(list)
        counts = collections.Counter()
        for call in calls:
            if call.file is None or call.file.startswith("/") or call.context != 0:
                continue
            kind, targets, why, how = crate.resolve(call)
            form = ("method" if call.method else "path") + (f" {how}" if how else "")
            counts[kind] += 1
            name = last_segment(call.callee) if call.callee else ""
            if not name or name.startswith("{"):
                continue
            sites[call.file].append({"l": call.name_line, "s": call.first, "n": name, "f": form,
                                     "r": receiver_text(crate, call) if call.method else "",
                                     "k": kind, "t": targets, "w": why})
        ranges = judged_ranges(items)
        lines = []
        for file in sorted(set(ranges) | set(sites)):
            if listed is not None and file not in listed:
                continue
            unique = {json.dumps(s, sort_keys=True): s for s in sites.get(file, [])}
            record = {"file": "./" + file, "sites": sorted(unique.values(), key=lambda s: (s["l"], s["n"]))}
            gaps = unjudged_of(ranges.get(file, []), len(crate.lines_of(file)))
            if gaps:
                record["unjudged"] = gaps
            lines.append(json.dumps(record))
        with open(args.out + ".part", "w") as out:
            out.write("\n".join(lines) + "\n")
        os.replace(args.out + ".part", args.out)
        print(f"rustc: {sum(counts.values())} calls ({dict(counts)}) in {len(sites)} files"
              f"{'' if profile_test else ', unit tests left out'}", file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
