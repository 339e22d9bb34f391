#!/usr/bin/python3
"""What cvn's reading tools answer on the whole Linux 6.1 tree, against
universal-ctags, rg and libclang.

    linux_tool_truth.py [--cvn build/src/cvn] [--sample 30] [--scratch /tmp/linux_tool_truth] [--details]

The tree (`--linux`, default /work/corpora/linux-6.1) is hard-linked into
the scratch folder (its top `.gitignore`, which ends in `/*`, left out as
`call_truth/linux_counts.py` does) and served whole by `cvn mcp -p`
(`call_truth/cvn_graph.py`); the store is kept between runs, so only the
first run pays the index. Samples are picked by a digest of their key,
spread evenly over `kernel/`, `mm/`, `fs/`, `drivers/`, `net/` and
`include/`, so a rerun asks the same. See the README for what each check
compares. Timings are per answer: the slowest, and how many took more than
one second.
"""
import argparse
import collections
import hashlib
import json
import multiprocessing
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
sys.path.insert(0, HERE)
from cvn_graph import CvnSession  # noqa: E402
import linux_truth  # noqa: E402
import trees  # noqa: E402
from tool_truth import Tally, timed, check_grep  # noqa: E402

FOLDERS = ["kernel", "mm", "fs", "drivers", "net", "include"]
# Trees no x86-64 build compiles beside the kernel: their definitions are
# another program's or another architecture's.
FOREIGN = re.compile(r"^\./(tools|samples|scripts|Documentation|usr)/|^\./arch/(?!x86/)")
LISTED = re.compile(r"^- (.+?) \((\./[^:]+):(\d+)(?: (?:\u2190 called|\u2192 calls) at :(\d+))?")
STRUCTURE_ROW = re.compile(r"^\s+- (.+) \((\w+):(\d+)-(\d+)\)$")
SEARCH_ROW = re.compile(r"^\s+(\S+) \((\w+)\) (\./\S+):(\d+)")
HEADER = re.compile(r"^// File: (\./[^:]+):(\d+)-(\d+)", re.M)
SIGNATURE = re.compile(r"^\S+ '(.+?)' in (\./[^:]+):(\d+)-(\d+)")
# Unions, typedefs and macros make no node of cvn's graph (a C file's
# functions and structs do), so they are not asked for by kind.
JUDGED_KINDS = {"function", "struct"}


def digest(text):
    return hashlib.sha1(text.encode()).hexdigest()


class Definition:
    __slots__ = ("name", "file", "line", "end", "kind")

    def __init__(self, name, file, line, end, kind):
        self.name, self.file, self.line, self.end, self.kind = name, file, line, end, kind

    def key(self):
        return f"{self.name}@{self.file}:{self.line}"


def tags_of(tree, out):
    """Every C definition of the tree (functions, structs, unions, macros,
    enums, typedefs) by universal-ctags, cached in `out` (one JSON line a
    tag); `tools/` is a user-space tree of its own and left out."""
    if not os.path.exists(out):
        listed = subprocess.run(["find", ".", "-path", "./.cvn", "-prune", "-o", "-path", "./tools", "-prune", "-o",
                                 "(", "-name", "*.c", "-o", "-name", "*.h", ")", "-type", "f", "-print"],
                                cwd=tree, check=True, capture_output=True, text=True).stdout.split()
        with open(out + ".tmp", "w") as handle:
            for at in range(0, len(listed), 400):
                subprocess.run(["ctags", "--languages=C", "--language-force=C", "--kinds-C=fsudgt",
                                "--fields=+neKZ", "--output-format=json", "-f", "-",
                                *listed[at:at + 400]], cwd=tree, check=True, stdout=handle)
        os.replace(out + ".tmp", out)
    found = []
    with open(out) as handle:
        for line in handle:
            tag = json.loads(line)
            if tag.get("_type") != "tag" or "scope" in tag or tag["kind"] not in (
                    "function", "struct", "union", "macro"):
                continue
            path = tag["path"][2:] if tag["path"].startswith("./") else tag["path"]
            found.append(Definition(tag["name"], "./" + path, tag["line"], tag.get("end", tag["line"]), tag["kind"]))
    return found


class Tree:
    def __init__(self, root):
        self.root = root
        self.lines_of = {}

    def lines(self, file):
        if file not in self.lines_of:
            try:
                with open(os.path.join(self.root, file), errors="replace", newline="") as handle:
                    self.lines_of[file] = handle.read().split("\n")
            except OSError:
                self.lines_of[file] = []
        return self.lines_of[file]

    def head_start(self, d):
        """The first line of a definition whose name ctags puts at
        `d.line`: the lines above it that continue its head (`static int`
        over `name(...)`), none ending a statement, a block or a comment."""
        lines = self.lines(d.file)
        start = d.line
        while start > 1 and d.line - start < 3:
            above = lines[start - 2].strip()
            if not above or above.endswith((";", "}", "{", "*/", "\\")) or above.startswith(("#", "//", "*")):
                break
            start -= 1
        return start

    def is_static(self, d):
        lines = self.lines(d.file)
        return any("static" in lines[n - 1] for n in range(self.head_start(d), d.line + 1) if 0 < n <= len(lines))


def spread(candidates, count, key=lambda d: d.key(), folder_of=lambda d: d.file):
    """`count` of the candidates picked by digest, as many from each judged
    folder."""
    by_folder = collections.defaultdict(list)
    for c in candidates:
        top = folder_of(c)[2:].split("/", 1)[0]
        if top in FOLDERS:
            by_folder[top].append(c)
    for folder in by_folder.values():
        folder.sort(key=lambda c: digest(key(c)))
    chosen, at = [], 0
    while len(chosen) < count and any(at < len(f) for f in by_folder.values()):
        for folder in FOLDERS:
            if at < len(by_folder[folder]) and len(chosen) < count:
                chosen.append(by_folder[folder][at])
        at += 1
    return chosen


def found_at(tree, d, places):
    start = tree.head_start(d)
    return any(f == d.file and start <= l <= d.line for f, l in places)


def check_search(session, tree, defs, tally):
    for d in defs:
        text, seconds = timed(session, "code_search", {"query": d.name, "type": "all", "limit": 500})
        places = [(m[3], int(m[4])) for m in map(SEARCH_ROW.match, text.splitlines()) if m and m[1] == d.name]
        tally.judge(found_at(tree, d, places), f"{d.key()} ({d.kind}): got {places[:3] or text[:100]!r}", seconds)


def twins(d, defs_of):
    """The definitions of the name in the file: a header often defines a
    function twice, on each side of an `#ifdef CONFIG_...`, and a name and
    file ask for either."""
    return [t for t in defs_of[d.file] if t.name == d.name and t.kind == d.kind] or [d]


def at_one_of(tree, candidates, file, start, end):
    return any(file == t.file and tree.head_start(t) <= start <= t.line and end == t.end for t in candidates)


def check_get(session, tree, defs, defs_of, tally):
    for d in defs:
        text, seconds = timed(session, "code_get", {"name": d.name, "file": d.file[2:]})
        places = [(m[1], int(m[2]), int(m[3])) for m in HEADER.finditer(text)]
        start = tree.head_start(d)
        ok = any(at_one_of(tree, twins(d, defs_of), f, a, b) for f, a, b in places)
        if ok:
            # The lines shown are the file's own, byte for byte.
            lines = tree.lines(d.file)
            shown = re.findall(r"^\s*(\d+) \| (.*)$", text, re.M)
            ok = all(0 < int(n) <= len(lines) and lines[int(n) - 1].rstrip("\r") == body for n, body in shown)
        tally.judge(ok, f"{d.key()} ({d.kind}) want {start}..{d.line}-{d.end}: got {places[:2] or text[:100]!r}",
                    seconds)


def check_signature(session, tree, defs, defs_of, tally):
    for d in defs:
        text, seconds = timed(session, "code_signature", {"name": d.name, "file": d.file[2:]})
        found = SIGNATURE.match(text)
        start = tree.head_start(d)
        ok = bool(found) and at_one_of(tree, twins(d, defs_of), found[2], int(found[3]), int(found[4]))
        tally.judge(ok, f"{d.key()} want {start}..{d.line}-{d.end}: got {text.splitlines()[0][:120] if text else ''!r}",
                    seconds)


LOADING = "The graph is still loading"
LOADED_WAITS = []  # the seconds each listing waited for the graph's tables


def timed_loaded(session, tool, arguments, bound=600):
    """The tool's answer once the server has the graph's tables in memory:
    the first listing call of a server that has no kept copy of them
    answers at once that they are still loading (an agent asks again).
    The time is the answer's own; the wait is kept in LOADED_WAITS."""
    started = time.monotonic()
    while True:
        text, seconds = timed(session, tool, arguments)
        if not text.startswith(LOADING) or time.monotonic() - started > bound:
            if time.monotonic() - started > seconds + 0.5:
                LOADED_WAITS.append(time.monotonic() - started)
            return text, seconds
        time.sleep(2)


def check_structure(session, tree, files, defs_of, tally):
    """Every function, struct or union row is one of the file's definitions
    at its lines, and the rows with those counted as cut are as many as
    ctags finds."""
    for file in files:
        text, seconds = timed_loaded(session, "code_structure", {"path": file[2:], "summary": False})
        rows = [(m[1], m[2], int(m[3]), int(m[4])) for m in map(STRUCTURE_ROW.match, text.splitlines()) if m]
        more = re.search(r"\.\.\. and (\d+) more", text)
        # (ctags names an unnamed struct `__anon...`, which no listing
        # shows, and a function a macro makes by the macro, `BPF_CALL_4`,
        # where cvn gives it the name the expansion does.)
        defined = [d for d in defs_of[file] if d.kind in JUDGED_KINDS and not d.name.startswith("__anon")]
        made = [d for d in defined if not re.search("[a-z]", d.name)]
        wrong = [f"{n} {k}:{a}-{b}" for n, k, a, b in rows if k in JUDGED_KINDS and not any(
            (d.name == n.split("::")[-1] or d in made) and tree.head_start(d) <= a <= d.line and d.end == b
            for d in defined)]
        listed = len([r for r in rows if r[1] in JUDGED_KINDS]) + (int(more[1]) if more else 0)
        missing = [d.key() for d in defined if d not in made and not any(n == d.name for n, _, _, _ in rows)
                   ] if not more else []
        ok = not wrong and listed >= len(defined) and not missing
        tally.judge(ok, f"{file}: {len(defined)} defined, {listed} listed; wrong rows {wrong[:4]} "
                        f"missing {missing[:4]}" + ("" if rows else f" answer {text[:160]!r}"), seconds)


# ---- libclang: where the calls of a file go ----

GENERATED = None
TREE_ROOT = None


def parse_calls(file):
    """(functions, calls, macros, errors) of one `.c` file parsed by
    libclang with kbuild's flags: each function defined in the file (name,
    first line, name line, last line); each call inside one (index of that
    function, callee's name, the callee's definition as (file, line) when
    the unit holds it, the call's line); each macro used inside one (index,
    name, line)."""
    import clang.cindex as ci
    if not ci.Config.loaded:
        ci.Config.set_library_file("/usr/lib/llvm-14/lib/libclang-14.so.1")
    path = os.path.join(TREE_ROOT, file[2:])
    flags = linux_truth.kbuild_flags(TREE_ROOT, GENERATED, file[2:])
    try:
        unit = ci.Index.create().parse(path, args=flags, options=ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD)
    except ci.TranslationUnitLoadError:
        return file, [], [], [], 1
    errors = sum(1 for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error)
    functions, calls, macros = [], [], []
    for top in unit.cursor.get_children():
        if top.kind != ci.CursorKind.FUNCTION_DECL or not top.is_definition():
            continue
        if top.location.file is None or os.path.realpath(top.location.file.name) != os.path.realpath(path):
            continue
        index = len(functions)
        functions.append((top.spelling, top.extent.start.line, top.location.line, top.extent.end.line))
        for node in top.walk_preorder():
            if node.kind != ci.CursorKind.CALL_EXPR:
                continue
            target = node.referenced
            if target is None or target.kind != ci.CursorKind.FUNCTION_DECL:
                continue
            definition = target.get_definition()
            place = None
            if definition is not None and definition.location.file is not None:
                place = ("./" + os.path.relpath(os.path.realpath(definition.location.file.name),
                                                os.path.realpath(TREE_ROOT)), definition.location.line)
            calls.append((index, target.spelling, place, node.location.line))
    spans = [(f[1], f[3], i) for i, f in enumerate(functions)]
    for node in unit.cursor.get_children():
        if node.kind != ci.CursorKind.MACRO_INSTANTIATION or node.location.file is None:
            continue
        if os.path.realpath(node.location.file.name) != os.path.realpath(path):
            continue
        line = node.location.line
        for start, end, i in spans:
            if start <= line <= end:
                macros.append((i, node.spelling, line))
    return file, functions, calls, macros, errors


def parse_all(files, jobs):
    with multiprocessing.Pool(jobs) as pool:
        return {r[0]: r[1:] for r in pool.imap_unordered(parse_calls, sorted(files))}


def named_in(tree, name):
    """The `.c` files an x86-64 build may compile that write the name."""
    out = subprocess.run(["rg", "-l", "-w", "--type", "c", "-g", "*.c", "-e", name, tree.root],
                         capture_output=True, text=True).stdout
    files = ["./" + os.path.relpath(p, tree.root) for p in out.splitlines()]
    return [f for f in files if not FOREIGN.match(f)]


def is_test_file(path):
    return "/tests/" in path or "/test/" in path or os.path.basename(path).startswith("test_")


def check_callers(session, tree, asked, parsed, written_tally, hidden_tally):
    """code_callers name=f file=F: the functions of other files listed are
    those libclang finds calling f (judged where libclang read the caller's
    function); a call no line of which names f came through a macro."""
    for d, files in asked:
        text, seconds = timed(session, "code_callers", {"name": d.name, "file": d.file[2:]})
        rows = [(m[2], int(m[3])) for m in map(LISTED.match, text.splitlines()) if m]
        want = {}  # (file, first line, name line) -> written on a call line
        read = collections.defaultdict(list)
        for f in files:
            if f == d.file or f not in parsed or is_test_file(f):
                continue
            functions, calls, _, errors = parsed[f]
            if errors:
                continue  # not a unit of its own (`trace_selftest.c`, which `trace.c` includes)
            read[f] = functions
            lines = tree.lines(f)
            for index, callee, _, line in calls:
                if callee != d.name:
                    continue
                fn = functions[index]
                shown = lines[line - 1] if 0 < line <= len(lines) else ""
                key = (f, fn[1], fn[2])
                want[key] = want.get(key, False) or re.search(r"\b" + re.escape(d.name) + r"\b", shown) is not None
        def listed(key):
            return any(f == key[0] and key[1] <= l <= key[2] for f, l in rows)
        missed_written = [f"{k[0]}:{k[2]}" for k, w in want.items() if w and not listed(k)]
        missed_hidden = [f"{k[0]}:{k[2]}" for k, w in want.items() if not w and not listed(k)]
        extra = []
        for f, l in rows:
            if f == d.file:
                continue
            inside = [fn for fn in read.get(f, []) if fn[1] <= l <= fn[2]]
            if inside and not any((f, fn[1], fn[2]) in want for fn in inside):
                extra.append(f"{f}:{l}")
        detail = f"{d.key()}: missed {missed_written[:4]} via macro {missed_hidden[:4]} extra {extra[:4]}"
        written_tally.judge(not missed_written and not extra, detail, seconds)
        hidden_tally.judge(not missed_written and not missed_hidden and not extra, detail, seconds)


def check_callees(session, tree, asked, parsed, functions_named, written_tally, hidden_tally):
    """code_callees name=f file=F: the functions listed are those libclang
    finds f's body calling that the tree defines, each at its definition
    (where the unit holds it, or the tree defines the name once); a call
    whose line does not name the callee came through a macro."""
    for d in asked:
        text, seconds = timed(session, "code_callees", {"name": d.name, "file": d.file[2:]})
        rows = [(m[1].split("::")[-1], m[2], int(m[3]), int(m[4]) if m[4] else None)
                for m in map(LISTED.match, text.splitlines()) if m]
        functions, calls, macros, errors = parsed.get(d.file, ([], [], [], 1))
        own = [i for i, fn in enumerate(functions) if fn[0] == d.name and fn[2] == d.line] if not errors else []
        if not own:
            continue  # libclang did not read the definition: this configuration leaves it out
        lines = tree.lines(d.file)
        called = {}
        seen_lines = set()
        for index, callee, place, line in calls:
            if index != own[0]:
                continue
            seen_lines.add(line)
            if place is None:
                defined = [x for x in functions_named.get(callee, []) if not FOREIGN.match(x.file)]
                place = (defined[0].file, defined[0].line) if len(defined) == 1 else None
                if not defined:
                    continue  # defined outside the tree (a builtin, assembly)
            shown = lines[line - 1] if 0 < line <= len(lines) else ""
            written = re.search(r"\b" + re.escape(callee) + r"\b", shown) is not None
            was = called.get(callee)
            called[callee] = (place if was is None else was[0], written or (was is not None and was[1]))
        seen_lines |= {line for index, _, line in macros if index == own[0]}
        names = {r[0] for r in rows}
        missed_written = [c for c, (_, w) in called.items() if w and c not in names]
        missed_hidden = [c for c, (_, w) in called.items() if not w and c not in names]
        extra, misplaced = [], []
        for name, f, l, at in rows:
            if name in called:
                place = called[name][0]
                if place is not None and not (f == place[0] and l <= place[1]):
                    misplaced.append(f"{name} {f}:{l} (clang {place[0]}:{place[1]})")
            elif at is None or at in seen_lines:
                extra.append(f"{name} {f}:{l} at :{at}")
        detail = (f"{d.key()}: missed {missed_written[:5]} via macro {missed_hidden[:5]} extra {extra[:4]} "
                  f"elsewhere {misplaced[:3]}")
        written_tally.judge(not missed_written and not extra and not misplaced, detail, seconds)
        hidden_tally.judge(not missed_written and not missed_hidden and not extra and not misplaced, detail, seconds)


def main():
    global GENERATED, TREE_ROOT
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--linux", default="/work/corpora/linux-6.1")
    parser.add_argument("--scratch", default="/tmp/linux_tool_truth")
    parser.add_argument("--fetched", default="/tmp/call_truth-npm",
                        help="where Debian's kernel headers (the configuration libclang compiles with) are kept")
    parser.add_argument("--sample", type=int, default=30)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--details", action="store_true")
    parser.add_argument("--only", action="append", help="ask only this tool (repeatable): search, get, signature, "
                        "structure, macro, grep, callers, callees")
    args = parser.parse_args()
    scratch = os.path.abspath(args.scratch)
    tree_root = os.path.join(scratch, "linux")
    if not os.path.isdir(tree_root):
        trees.link_tree(args.linux, tree_root)
    if os.path.exists(os.path.join(tree_root, ".gitignore")):
        os.remove(os.path.join(tree_root, ".gitignore"))
    TREE_ROOT = tree_root
    GENERATED = linux_truth.kernel_headers(os.path.abspath(args.fetched))
    tree = Tree(tree_root)
    defs = tags_of(tree_root, os.path.join(scratch, "tags.jsonl"))
    defs_of = collections.defaultdict(list)
    functions_named = collections.defaultdict(list)
    by_name = collections.Counter()
    for d in defs:
        defs_of[d.file].append(d)
        by_name[d.name] += 1
        if d.kind == "function":
            functions_named[d.name].append(d)
    # (A function ctags names in capitals is a macro's invocation,
    # `SYSCALL_DEFINE3(openat, ...)`: the function it makes has another
    # name, which ctags does not know.)
    judged = [d for d in defs if d.file[2:].split("/", 1)[0] in FOLDERS and d.kind in JUDGED_KINDS
              and re.search("[a-z]", d.name)]
    n = args.sample
    searched = spread(judged, n)
    fetched = spread([d for d in judged if d.kind == "function"], n, key=lambda d: "get " + d.key())
    fetched += spread([d for d in judged if d.kind != "function"], max(6, n // 3), key=lambda d: "get " + d.key())
    macros = spread([d for d in defs if d.kind == "macro" and re.search("[a-z]", d.name)], max(6, n // 3))
    files = spread(sorted(defs_of), max(12, n // 2), key=lambda f: f, folder_of=lambda f: f)
    grepped = spread([d for d in judged if d.kind == "function"], max(12, n // 2), key=lambda d: "grep " + d.key())

    # Callers: non-static functions defined once in the tree, whose name
    # 2 to 8 `.c` files write (so libclang reads each).
    asked_callers = []
    for d in spread([d for d in judged if d.kind == "function" and d.file.endswith(".c")
                     and len(functions_named[d.name]) == 1], 12 * n, key=lambda d: "callers " + d.key()):
        if len(asked_callers) >= n:
            break
        if tree.is_static(d):
            continue
        named = named_in(tree, d.name)
        if 2 <= len(named) <= 8 and d.file in named:
            asked_callers.append((d, named))
    asked_callees = [d for d in spread([d for d in judged if d.kind == "function" and d.file.endswith(".c")], n,
                                       key=lambda d: "callees " + d.key())]
    if args.only and not any(w in ("callers", "callees") for w in args.only):
        asked_callers, asked_callees = [], []
    to_parse = {f for _, named in asked_callers for f in named} | {d.file for d in asked_callees}
    print(f"{len(defs)} definitions by ctags; libclang reads {len(to_parse)} files", flush=True)
    parsed = parse_all(to_parse, args.jobs)

    session = CvnSession(os.path.abspath(args.cvn), tree_root, os.path.join(scratch, "store"), index_seconds=4 * 3600)
    print(f"served in {session.index_seconds:.0f} s", flush=True)
    tallies = []
    try:
        def wanted(name):
            return not args.only or any(word in name for word in args.only)

        def run(name, check, items):
            if not wanted(name):
                return
            tally = Tally(name)
            check(session, tree, items, tally)
            tallies.append(tally)

        run("code_search", check_search, searched)
        run("code_get", lambda s, t, f, tally: check_get(s, t, f, defs_of, tally), fetched)
        run("code_signature", lambda s, t, f, tally: check_signature(s, t, f, defs_of, tally), fetched)
        run("code_structure", lambda s, t, f, tally: check_structure(s, t, f, defs_of, tally), files)
        run("search (macro)", check_search, macros)
        run("code_grep", lambda s, t, names, tally: check_grep(s, tree_root, names, tally), [d.name for d in grepped])
        if wanted("code_callers"):
            written, hidden = Tally("code_callers"), Tally("callers +macro")
            check_callers(session, tree, asked_callers, parsed, written, hidden)
            tallies += [written, hidden]
        if wanted("code_callees"):
            written, hidden = Tally("code_callees"), Tally("callees +macro")
            check_callees(session, tree, asked_callees, parsed, functions_named, written, hidden)
            tallies += [written, hidden]
    finally:
        session.close()
    if LOADED_WAITS:
        print(f"the graph's tables were still loading: listings waited up to {max(LOADED_WAITS):.0f} s")
    for tally in tallies:
        print(tally.line())
        for example in tally.wrong if args.details else tally.wrong[:3]:
            print("    " + example)


if __name__ == "__main__":
    main()
