#!/usr/bin/python3
"""What cvn's reading tools answer on Python code nobody here wrote, against
Python's own `ast`, `rg` and `git`.

    tool_truth.py [--cvn build/src/cvn] [--sample 40] [--scratch /tmp/tool_truth] [--details]

The tree is Debian's jedi, parso and pygments (hard-linked into the scratch
folder, as the call benches do), served by `cvn mcp -p` through
`call_truth/cvn_graph.py`. Each check asks the tool as an agent would and
counts an answer right only when it matches the oracle exactly; see the
README for what each check compares.
"""
import argparse
import ast
import collections
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession, CvnError  # noqa: E402
from trees import link_tree  # noqa: E402
import trees  # noqa: E402

PACKAGES = ("jedi", "parso", "pygments")
# The folders cvn's index run skips by name (src/index/walk_filters.cpp).
INDEX_SKIPPED_FOLDERS = {".cvn", ".git", "node_modules", "__pycache__", ".venv", "venv", "target", "dist", "build",
                         ".next", ".cache", "vendor", "deps", "_build", ".svelte-kit"}


def sample_of(items, count, key=str):
    """`count` items picked by a digest of their key: the same on every run."""
    ranked = sorted(items, key=lambda item: hashlib.sha1(key(item).encode()).hexdigest())
    return ranked[:count]


class Definition:
    def __init__(self, file, node, owner):
        self.file = file  # "./a/b.py"
        self.name = node.name
        self.kind = "class" if isinstance(node, ast.ClassDef) else ("method" if owner else "function")
        self.owner = owner
        self.line = node.lineno
        self.first = min([d.lineno for d in node.decorator_list] + [node.lineno])
        self.end = node.end_lineno
        self.node = node


def definitions_of(root, file):
    """Every def and class of a file, nested ones included, with the class
    that holds a method."""
    path = os.path.join(root, file[2:])
    try:
        module = ast.parse(open(path, encoding="utf-8", errors="replace").read())
    except SyntaxError:
        return None
    found = []

    def visit(node, owner):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                found.append(Definition(file, child, owner if not isinstance(child, ast.ClassDef) else None))
                visit(child, child.name if isinstance(child, ast.ClassDef) else None)
            else:
                visit(child, owner)

    visit(module, None)
    return found, module


class Tally:
    def __init__(self, name):
        self.name, self.right, self.asked, self.wrong, self.seconds = name, 0, 0, [], []
        self.cut = 0  # answers that said they were cut

    def judge(self, ok, example, seconds):
        self.asked += 1
        self.seconds.append(seconds)
        if ok:
            self.right += 1
        else:
            self.wrong.append(example)

    def line(self):
        slow = sum(1 for s in self.seconds if s > 1.0)
        worst = max(self.seconds) if self.seconds else 0
        share = 100.0 * self.right / self.asked if self.asked else 0
        cut = f"  said cut: {self.cut}" if self.cut else ""
        return f"{self.name:18} {self.right:4}/{self.asked:<4} {share:5.1f}%  slowest {worst:5.2f}s  over 1 s: {slow}{cut}"


def older_release(root, back, scratch):
    """The files of the release `back` commits before HEAD in the release
    repository at `root`, unpacked into a fresh folder of `scratch`: the
    older side an oracle compares with the tree as it stands."""
    base = f"HEAD~{back}"
    old_root = os.path.join(scratch, f"old-{back}")
    archive = subprocess.run(["git", "archive", base], cwd=root, check=True, capture_output=True).stdout
    os.makedirs(old_root)
    subprocess.run(["tar", "-x", "-C", old_root], input=archive, check=True)
    return base, old_root


# code_breaking_changes' answer: a "— FILE" line before each file's rows,
# each row "  REMOVED   HEAD" or "  CHANGED   HEAD", "  (in OWNER)" after
# a member's head.
BREAKING_SECTION = re.compile(r"^\u2014 (\S+)$")
BREAKING_ROW = re.compile(r"^  (REMOVED|CHANGED)   (.*?)(?:  \(in (\S+)\))?$")


def breaking_rows(text, name_of, wanted=None):
    """{"REMOVED": {(file, owner, name)}, "CHANGED": {...}} of a
    code_breaking_changes answer's rows, keeping the files `wanted` (a
    pattern) matches when given; the number of rows of other files; and the
    rows whose head `name_of` (head text -> name or None) names nothing."""
    got, other, unread, file = {"REMOVED": set(), "CHANGED": set()}, 0, [], None
    for line in text.splitlines():
        section = BREAKING_SECTION.match(line)
        if section:
            file = "./" + section[1].removeprefix("./")
            continue
        row = BREAKING_ROW.match(line)
        if not row or file is None:
            continue
        if wanted is not None and not wanted.search(file):
            other += 1
            continue
        name = name_of(row[2])
        if not name:
            unread.append(line.strip())
            continue
        got[row[1]].add((file, row[3] or "", name))
    return got, other, unread


def bench_arguments(name):
    """The arguments every check of this folder takes, which `report` reads:
    the cvn to run, the scratch folder (/tmp/NAME unless told), every wrong
    answer or the first three, and whether the scratch stays."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--scratch", default=f"/tmp/{name}")
    parser.add_argument("--details", action="store_true", help="every wrong answer, not three")
    parser.add_argument("--keep", action="store_true")
    return parser


def report(tallies, args):
    """Prints each tally's line and its first wrong answers (all with
    --details), then removes the scratch folder unless --keep."""
    for tally in tallies:
        print(tally.line())
        for example in tally.wrong[:None if args.details else 3]:
            print("    " + example)
    if not args.keep:
        shutil.rmtree(args.scratch, ignore_errors=True)


def timed(session, tool, arguments):
    started = time.monotonic()
    try:
        text = session.tool(tool, arguments)
    except CvnError as error:
        text = "ERROR " + str(error)
    return text, time.monotonic() - started


STRUCTURE_ROW = re.compile(r"^\s+- (\S+) \((\w+):(\d+)-(\d+)\)")


def check_structure(session, root, files, tally):
    """code_structure of one file (summary=false): every row shown is a def
    or class of the file with its kind and lines, and every one not shown
    is counted in the "... and N more" that says the listing was cut."""
    for file in files:
        defs, _ = definitions_of(root, file)
        text, seconds = timed(session, "code_structure", {"path": file[2:], "summary": False})
        got = {(m[1], m[2], int(m[3]), int(m[4])) for m in map(STRUCTURE_ROW.match, text.splitlines()) if m}
        want = {(d.name, d.kind, d.line, d.end) for d in defs}
        cut = re.search(r"\.\.\. and (\d+) more\n", text)
        left = int(cut.group(1)) if cut else 0
        ok = got <= want and len(want - got) == left
        if cut:
            tally.cut += 1
        tally.judge(ok, f"{file}: missing {sorted(want - got)[:3]} extra {sorted(got - want)[:3]}"
                        f"{' cut: ' + cut.group(0).strip() if cut else ''}", seconds)


TOC_ROW = re.compile(r"^ {3,4}([FCM]) (\S+) \[(\d+):(\d+)\]$")
TOC_CUT = re.compile(r"^\.\.\. (\d+) more symbols of ")


def check_toc(session, root, files, tally):
    """code_toc of one file (compact=false): its block lists every def and
    class of the file, methods as M, the rest as F and C, with their lines;
    a block cut short says how many symbols it left."""
    for file in files:
        defs, _ = definitions_of(root, file)
        text, seconds = timed(session, "code_toc", {"path": file[2:], "compact": False})
        # The block of this file alone: the filter is a substring of paths.
        shown = file[2:].split("/", 1)[1] if "/" in file[2:] else file[2:]
        got, inside, left = set(), False, 0
        for row in text.splitlines():
            if row and not row.startswith(" "):
                inside = row == shown or row.startswith(shown + " (from symbol")
                if (cut := TOC_CUT.match(row)) and f" of {shown} (use offset=" in row:
                    left = int(cut.group(1))
                continue
            if inside and (m := TOC_ROW.match(row)):
                got.add((m[2], m[1], int(m[3]), int(m[4])))
        want = {(d.name, "C" if d.kind == "class" else "M" if d.owner else "F", d.line, d.end) for d in defs}
        ok = got <= want and len(want - got) == left
        if left:
            tally.cut += 1
        tally.judge(ok, f"{file}: missing {sorted(want - got)[:3]} extra {sorted(got - want)[:3]}", seconds)


def check_get(session, root, defs, tally):
    """code_get(name, file): the definition's own lines, decorators
    included, exactly as the file has them."""
    for d in defs:
        name = f"{d.owner}.{d.name}" if d.owner else d.name
        text, seconds = timed(session, "code_get", {"name": name, "file": d.file[2:]})
        head = re.search(r"// File: (\S+):(\d+)-(\d+)", text)
        lines = open(os.path.join(root, d.file[2:]), encoding="utf-8", errors="replace").read().split("\n")
        want_body = lines[d.first - 1:d.end]
        got_body = [re.sub(r"^ *\d+ \| ?", "", row, count=1) for row in text.split("\n")
                    if re.match(r"^ *\d+ \|", row)]
        ok = bool(head) and head.group(1) == d.file and int(head.group(2)) == d.first and \
            int(head.group(3)) == d.end and got_body == want_body
        tally.judge(ok, f"{name} {d.file}:{d.first}-{d.end} -> {head.group(0) if head else text[:120]!r}", seconds)


def check_signature(session, root, defs, tally):
    """code_signature(name, file): the right definition (file, first line)
    and its whole header, up to the colon that opens the body."""
    for d in defs:
        name = f"{d.owner}.{d.name}" if d.owner else d.name
        text, seconds = timed(session, "code_signature", {"name": name, "file": d.file[2:]})
        head = re.search(r"'[^']*' in (\S+):(\d+)-(\d+)", text)
        lines = open(os.path.join(root, d.file[2:]), encoding="utf-8", errors="replace").read().split("\n")
        body_start = d.node.body[0].lineno
        header = [row for row in lines[d.line - 1:body_start - 1] if row.strip()]
        # A body on the header's own line (def f(): pass) has no line of its own.
        if body_start == d.line:
            header = [lines[d.line - 1]]
        got = [re.sub(r"^ *\d+ \| ?", "", row, count=1) for row in text.split("\n") if re.match(r"^ *\d+ \|", row)]
        ok = bool(head) and head.group(1) == d.file and int(head.group(2)) in (d.first, d.line) and \
            all(row in got for row in header)
        tally.judge(ok, f"{name} {d.file}:{d.line} -> {head.group(0) if head else text[:120]!r}", seconds)


SEARCH_ROW = re.compile(r"^\s+(\S+) \((\w+)\) (\S+):(\d+)")


def check_search(session, all_defs, names, tally):
    """code_search(exact name): every definition of that name, each at a
    location that names one file, the count said true."""
    by_name = {}
    for d in all_defs:
        by_name.setdefault(d.name, []).append(d)
    for name in names:
        text, seconds = timed(session, "code_search", {"query": name, "type": "all", "limit": 500})
        rows = [m for m in map(SEARCH_ROW.match, text.splitlines()) if m]
        got = {(m[3], int(m[4])) for m in rows if m[1] == name}
        want = {(d.file, d.line) for d in by_name[name]}
        want_alt = {(d.file, d.first) for d in by_name[name]}
        ok = all((f, l) in got or (f, a) in got for (f, l), (_, a) in zip(sorted(want), sorted(want_alt)))
        tally.judge(ok, f"{name}: want {sorted(want)[:2]} got {sorted(got)[:2]}", seconds)


GREP_COUNT = re.compile(r"Found (\d+) match")
# code_grep counts at most this many matching lines of a file, and says
# which files have more.
GREP_CAP_PER_FILE = 100


def check_grep(session, root, names, tally):
    """code_grep(word): the number of matching lines it says, against rg
    over the same tree (every file rg reads there), each file's count cut
    where the tool says it cuts; a cut must be said."""
    for name in names:
        pattern = r"\b" + re.escape(name) + r"\b"
        text, seconds = timed(session, "code_grep", {"pattern": pattern, "max_results": 1})
        got = GREP_COUNT.search(text)
        rg = subprocess.run(["rg", "--count", "-e", pattern, root], capture_output=True, text=True).stdout
        counts = [int(row.rsplit(":", 1)[1]) for row in rg.splitlines() if ":" in row]
        want = sum(min(n, GREP_CAP_PER_FILE) for n in counts)
        cut = any(n > GREP_CAP_PER_FILE for n in counts)
        ok = bool(got) and int(got.group(1)) == want and (not cut or "Only the first" in text)
        tally.judge(ok, f"{name}: rg {want}{' (cut)' if cut else ''} cvn {got.group(1) if got else text[:100]!r}",
                    seconds)


def imports_of(module_tree, file):
    """The dotted modules a file imports (relative imports resolved)."""
    package = file[2:].rsplit("/", 1)[0].replace("/", ".") if "/" in file[2:] else ""
    if file.endswith("/__init__.py"):
        pass
    found = set()
    for node in ast.walk(module_tree):
        if isinstance(node, ast.Import):
            found.update(alias.name for alias in node.names)
        elif isinstance(node, ast.ImportFrom):
            base = node.module or ""
            if node.level:
                parts = package.split(".")
                parts = parts[:len(parts) - (node.level - 1)] if node.level > 1 else parts
                base = ".".join(parts + ([base] if base else []))
            found.add(base)
            found.update(base + "." + alias.name for alias in node.names)
    return found


IMPORTER_ROW = re.compile(r"^\s+📄 (\S+)")


def check_imports(session, modules, importers, tally):
    """code_imports(module): the files that import that module or a module
    below it, by `ast`."""
    for module in modules:
        text, seconds = timed(session, "code_imports", {"name": module})
        got = {"./" + m[1] for m in map(IMPORTER_ROW.match, text.splitlines()) if m}
        want = importers[module]
        ok = got == want
        tally.judge(ok, f"{module}: missing {sorted(want - got)[:3]} extra {sorted(got - want)[:3]}", seconds)


def jedi_bases(root, parsed):
    """Each class of the tree, (file, line), with the classes of the tree
    its bases are, by jedi's goto (following imports): the oracle
    extends_truth.py uses."""
    import jedi
    project = jedi.Project(root)
    bases = {}
    for file, (defs, _) in parsed.items():
        classes = [d for d in defs if d.kind == "class"]
        if not classes:
            continue
        path = os.path.join(root, file[2:])
        script = jedi.Script(open(path, encoding="utf-8", errors="replace").read(), path=path, project=project)
        for d in classes:
            found = bases.setdefault((file, d.line), set())
            for base in d.node.bases:
                target = base.value if isinstance(base, ast.Subscript) else base
                if isinstance(target, ast.Attribute):
                    line, column = target.end_lineno, target.end_col_offset - 1
                elif isinstance(target, ast.Name):
                    line, column = target.lineno, target.col_offset
                else:
                    continue
                try:
                    names = script.goto(line, column, follow_imports=True)
                except Exception:
                    names = []
                for name in names:
                    if name.type == "class" and name.module_path and str(name.module_path).startswith(root + "/"):
                        found.add(("./" + os.path.relpath(str(name.module_path), root), name.line))
    return bases


def enclosing_function(defs, line, classes=False):
    """The innermost def (not class, unless `classes`) of a file's
    definitions whose lines hold the line; None at module level (or class
    level)."""
    best = None
    for d in defs:
        if (classes or d.kind != "class") and d.line <= line <= d.end and (best is None or best.line <= d.line):
            best = d
    return best


def is_test_file(file):
    """A file code_callers and code_impact leave out as a test file, by
    their own rule: a test folder or a JavaScript test suffix. (A Python
    `test_x.py` outside such a folder, as Trio's `_tests/`, is a caller the
    tools list, and so does the oracle.)"""
    return any(part in file for part in ("/test/", "/tests/", "/__tests__/")) or \
        file.endswith((".test.ts", ".test.tsx", ".test.js", ".test.jsx", ".spec.ts", ".spec.tsx", ".spec.js",
                       ".spec.jsx"))


def jedi_callers(root, parsed, d, classes=False):
    """The functions of the tree holding a call of the method `d`, as jedi's
    project-wide references of its name find them: (name, file) pairs, those
    cvn leaves out (the definition's own file, test files, itself) dropped.
    With `classes`, a call in a class's own body (a lexer's token table
    calling `using(..)`) has the class for its caller."""
    import jedi
    path = os.path.join(root, d.file[2:])
    source = open(path, encoding="utf-8", errors="replace").read()
    lines = source.split("\n")
    column = lines[d.line - 1].index(d.name, lines[d.line - 1].index("def ") + 4)
    script = jedi.Script(source, path=path, project=jedi.Project(root))
    found = set()
    try:
        references = script.get_references(d.line, column, scope="project")
    except Exception:
        return None  # jedi failed on the tree: the method is not judged
    for ref in references:
        if ref.module_path is None or not str(ref.module_path).startswith(root + "/"):
            continue
        file = "./" + os.path.relpath(str(ref.module_path), root)
        if file not in parsed:
            continue
        text = open(os.path.join(root, file[2:]), encoding="utf-8", errors="replace").read().split("\n")
        after = text[ref.line - 1][ref.column + len(d.name):]
        if not after.lstrip().startswith("("):
            continue
        caller = enclosing_function(parsed[file][0], ref.line, classes)
        if caller is None or file == d.file or is_test_file(file) or caller.name == d.name:
            continue
        found.add((caller.name, file))
    return found


def jedi_callees(root, parsed, d):
    """The functions and classes of the tree that the calls in the method's
    own body (nested defs left to themselves) go to, by jedi's goto:
    (name, file) pairs."""
    import jedi
    path = os.path.join(root, d.file[2:])
    script = jedi.Script(open(path, encoding="utf-8", errors="replace").read(), path=path,
                         project=jedi.Project(root))
    found = set()

    def visit(node):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.Lambda)):
                continue
            if isinstance(child, ast.Call):
                target = child.func
                if isinstance(target, ast.Attribute):
                    line, column = target.end_lineno, target.end_col_offset - len(target.attr)
                elif isinstance(target, ast.Name):
                    line, column = target.lineno, target.col_offset
                else:
                    line = None
                if line is not None:
                    try:
                        names = script.goto(line, column, follow_imports=True)
                    except Exception:
                        names = []
                    for name in names:
                        if name.type in ("function", "class") and name.module_path and \
                                str(name.module_path).startswith(root + "/"):
                            file = "./" + os.path.relpath(str(name.module_path), root)
                            if file in parsed:
                                found.add((name.name, file))
            visit(child)

    for statement in d.node.body:
        if isinstance(statement, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            continue
        visit(ast.Module(body=[statement], type_ignores=[]))
    return found


CALL_ROW = re.compile(r"^- (\S+) \((\./\S+?):\d+(?: [→←] call(?:s|ed) at :\d+)?\)$")


def check_member_calls(session, root, parsed, methods, count, tool, oracle, tally):
    """code_callers / code_callees of "Owner.member" (no file hint, the pair
    unique in the tree): the (name, file) rows listed that are functions or
    classes of the tree equal the oracle's, so an answer for every function
    of the member's name is wrong. Methods the oracle finds nothing for
    (or fails on) are passed over, up to `count` judged: the same methods
    whatever cvn answers."""
    defined = {(d.name, f) for f, (defs, _) in parsed.items() for d in defs}
    for d in methods:
        if tally.asked >= count:
            break
        name = f"{d.owner}.{d.name}"
        text, seconds = timed(session, tool, {"name": name})
        got = {(m[1], m[2]) for m in map(CALL_ROW.match, text.splitlines()) if m}
        got = {(n.split(".")[-1].split("::")[-1], f) for n, f in got}
        got &= defined
        want = oracle(root, parsed, d)
        if not want:
            continue
        failed = text.startswith("ERROR")
        ok = got == want and not failed
        said = " " + repr(text[:100]) if failed else ""
        tally.judge(ok, f"{name} {d.file}:{d.line}: missing {sorted(want - got)[:3]} extra {sorted(got - want)[:3]}"
                        f"{said}", seconds)


IMPACT_ENTRY = re.compile(r"^  • (\S+) \((\w+)\)(?: \[.*?\])? - (\./\S+?):\d+ \[dist=(\d+),")


def check_impact(session, root, parsed, functions, count, tally):
    """code_impact(name, depth 1) of a top-level function the tree defines
    once: the functions and methods of the tree it lists (name, file) are
    exactly jedi's callers of it in other files (not test files, not of the
    function's own name: jedi_callers), or a level that says "... and N
    more" holds the ones not shown. Functions jedi finds no caller of are
    passed over, up to `count` judged."""
    defined = {(d.name, f) for f, (defs, _) in parsed.items() for d in defs if d.kind != "class"}
    for d in functions:
        if tally.asked >= count:
            break
        want = jedi_callers(root, parsed, d)
        if not want:
            continue
        text, seconds = timed(session, "code_impact", {"name": d.name, "depth": 1})
        got = {(m[1].split(".")[-1], m[3]) for m in map(IMPACT_ENTRY.match, text.splitlines())
               if m and m[4] == "1"}
        got = {(n, f) for n, f in got if (n, f) in defined and n != d.name and f != d.file and not is_test_file(f)}
        cut = "... and " in text
        tally.cut += cut
        missing, extra = want - got, got - want
        ok = not extra and (not missing or cut) and d.file[2:] in text and not text.startswith("ERROR")
        tally.judge(ok, f"{d.name} {d.file}:{d.line}: missing {sorted(missing)[:3]} extra {sorted(extra)[:3]}"
                        f"{' (cut)' if cut else ''}", seconds)


HIERARCHY_LINE = re.compile(r"^\s+(extends \(ancestors\)|extended by \(descendants\)): (.*)$")


def check_hierarchy(session, all_defs, bases, classes, tally):
    """code_hierarchy(class): the names of its ancestors and descendants
    inside the tree, transitively, by jedi, of every class bearing that
    name (the tool takes a name)."""
    name_of = {(d.file, d.line): d.name for d in all_defs if d.kind == "class"}
    children = {}
    for child, parents in bases.items():
        for parent in parents:
            children.setdefault(parent, set()).add(child)

    def closure(start, step):
        seen, todo = set(), list(start)
        while todo:
            at = todo.pop()
            for nxt in step.get(at, ()):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        return seen

    for name in classes:
        keys = [k for k, n in name_of.items() if n == name]
        up = {name_of[k] for k in closure(keys, bases) if k in name_of}
        down = {name_of[k] for k in closure(keys, children) if k in name_of}
        text, seconds = timed(session, "code_hierarchy", {"type": name})
        got = {"extends (ancestors)": set(), "extended by (descendants)": set()}
        for m in map(HIERARCHY_LINE.match, text.splitlines()):
            if m:
                got[m[1]] = {n.strip() for n in m[2].split(",")}
        # Only names of the tree count: a base outside it (object, Exception) is no fault.
        tree_names = set(name_of.values())
        got_up = got["extends (ancestors)"] & tree_names
        got_down = got["extended by (descendants)"] & tree_names
        ok = got_up == up and got_down == down
        tally.judge(ok, f"{name}{' (' + str(len(keys)) + ' classes)' if len(keys) > 1 else ''}: "
                        f"ancestors missing {sorted(up - got_up)[:3]} extra {sorted(got_up - up)[:3]}; "
                        f"descendants missing {sorted(down - got_down)[:3]} extra {sorted(got_down - down)[:3]}",
                    seconds)


CHANGELOG_COMMIT = re.compile(r"^### ([0-9a-f]{7,}) - ", re.M)


def ctags_functions(root, below):
    """The C++ function definitions ctags finds under `below`: (file, name,
    first line, last line), anonymous ones left out."""
    import json
    out = subprocess.run(["ctags", "--output-format=json", "--fields=+ne", "--kinds-C++=f", "-R", "-f", "-", below],
                         cwd=root, capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("name", "").startswith("__anon") or "end" not in tag:
            continue
        found.append(("./" + tag["path"], tag["name"], tag["line"], tag["end"]))
    return found


def check_changelog(session, root, functions, limit, tally):
    """code_changelog(name, file): the last `limit` commits that touched the
    function's lines, by `git log -L first,last:file` on ctags' lines."""
    for file, name, first, last in functions:
        text, seconds = timed(session, "code_changelog", {"name": name, "file": file[2:], "limit": limit})
        got = CHANGELOG_COMMIT.findall(text)
        log = subprocess.run(["git", "log", f"-L{first},{last}:{file[2:]}", "--format=%h", "-s", f"-{limit}"],
                             cwd=root, capture_output=True, text=True).stdout
        want = [row for row in log.splitlines() if row.strip()]
        tally.judge(got == want, f"{name} {file}:{first}-{last}: git {want} cvn {got or text[:100]!r}", seconds)


def git_checks(args):
    """The git tools on a clone of this repository (its history is real)."""
    scratch = os.path.join(args.scratch, "git")
    root = os.path.join(scratch, "repo")
    trees.fresh_scratch(scratch)
    subprocess.run(["git", "clone", "-q", args.repository, root], check=True)
    functions = ctags_functions(root, "src")
    per_file = {}
    for file, name, _, _ in functions:
        per_file[(file, name)] = per_file.get((file, name), 0) + 1
    unique = [f for f in functions if per_file[(f[0], f[1])] == 1]
    # Names that a longer name defined above them in the same file holds
    # ("parse" under "parse_args"): where matching the name as a pattern
    # takes the wrong lines.
    held = [f for f in unique if any(o[0] == f[0] and o[2] < f[2] and f[1] in o[1] and o[1] != f[1]
                                     for o in functions)]
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    tallies = []
    try:
        tally = Tally("code_changelog")
        check_changelog(session, root, sample_of(unique, args.sample, key=str), 5, tally)
        tallies.append(tally)
        tally = Tally("changelog (held)")
        check_changelog(session, root, sample_of(held, args.sample // 2, key=str), 5, tally)
        tallies.append(tally)
    finally:
        session.close()
    return tallies


def python_tree(root, packages):
    """Links the packages (names in dist-packages or absolute folders) into
    `root`, each under its own name: the tree's `.py` files the index run
    reads, and the definitions of each (those `ast` cannot parse left out)."""
    for package in packages:
        source = package if os.path.isabs(package) else os.path.join(trees.DIST_PACKAGES, package)
        trees.link_tree(source, os.path.join(root, os.path.basename(source.rstrip("/"))))
    # (A folder the index run never enters, Invoke's `vendor/`, holds no
    # definition any tool can answer for.)
    files = ["./" + f for f in trees.walk(root, (".py",))
             if not INDEX_SKIPPED_FOLDERS.intersection(f.split(os.sep)[:-1])]
    parsed = {f: p for f in files if (p := definitions_of(root, f))}
    return files, parsed


def python_checks(args):
    """The reading tools on Debian's jedi, parso and pygments."""
    scratch = os.path.join(args.scratch, "python")
    root = os.path.join(scratch, "tree")
    trees.fresh_scratch(scratch)
    packages = args.packages or list(PACKAGES)
    files, parsed = python_tree(root, packages)
    all_defs = [d for defs, _ in parsed.values() for d in defs]
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    print(f"python: {len(files)} files, {len(all_defs)} definitions, indexed in {session.index_seconds:.1f} s")
    tallies = []
    try:
        tally = Tally("code_structure")
        check_structure(session, root, sample_of(list(parsed), args.sample), tally)
        tallies.append(tally)
        tally = Tally("code_toc")
        check_toc(session, root, sample_of(list(parsed), args.sample // 2, key=lambda f: "toc" + f), tally)
        tallies.append(tally)
        # Definitions named once in their file, so that the file hint alone
        # says which one is meant.
        counted = {}
        for d in all_defs:
            key = (d.file, d.owner, d.name)
            counted[key] = counted.get(key, 0) + 1
        unique = [d for d in all_defs if counted[(d.file, d.owner, d.name)] == 1]
        chosen = sample_of(unique, args.sample, key=lambda d: f"{d.file}:{d.line}")
        tally = Tally("code_get")
        check_get(session, root, chosen, tally)
        tallies.append(tally)
        tally = Tally("code_signature")
        check_signature(session, root, chosen, tally)
        tallies.append(tally)
        names = sorted({d.name for d in chosen})
        tally = Tally("code_search")
        check_search(session, all_defs, names, tally)
        tallies.append(tally)
        tally = Tally("code_grep")
        check_grep(session, root, sample_of(names, min(len(names), 20)), tally)
        tallies.append(tally)
        importers = {}
        for f, (_, module) in parsed.items():
            for imported in imports_of(module, f):
                parts = imported.split(".")
                for n in range(1, len(parts) + 1):
                    importers.setdefault(".".join(parts[:n]), set()).add(f)
        names = {os.path.basename(p.rstrip("/")) for p in packages}
        inside = sorted(m for m in importers if m.split(".")[0] in names)
        tally = Tally("code_imports")
        check_imports(session, sample_of(inside, args.sample // 2), importers, tally)
        tallies.append(tally)
        # The modules that a relative (`from . import x`, `from ..a import
        # b`) or star import names: where the text of the import statement
        # differs most from the module's dotted name.
        relative = set()
        for f, (_, module) in parsed.items():
            for node in ast.walk(module):
                if isinstance(node, ast.ImportFrom) and (node.level or any(a.name == "*" for a in node.names)):
                    relative |= {m for m in imports_of(ast.Module(body=[node], type_ignores=[]), f)
                                 if m in importers and m.split(".")[0] in names}
        tally = Tally("code_imports rel/*")
        check_imports(session, sample_of(sorted(relative), args.sample // 2, key=lambda m: "rel" + m), importers,
                      tally)
        tallies.append(tally)
        pairs = {}
        for d in all_defs:
            if d.owner:
                pairs[(d.owner, d.name)] = pairs.get((d.owner, d.name), 0) + 1
        # jedi's project-wide references take seconds each: only methods
        # whose name is called in another file of the tree are asked.
        called_in = {}
        for f in parsed:
            text = open(os.path.join(root, f[2:]), encoding="utf-8", errors="replace").read()
            for called in set(re.findall(r"\.(\w+)\s*\(", text)):
                called_in.setdefault(called, set()).add(f)
        methods = sample_of([d for d in all_defs if d.owner and pairs[(d.owner, d.name)] == 1 and
                             not d.name.startswith("__") and called_in.get(d.name, set()) - {d.file}],
                            args.sample * 2, key=lambda d: f"{d.file}:{d.line}")
        tally = Tally("callers Owner.m")
        check_member_calls(session, root, parsed, methods, args.sample // 2, "code_callers", jedi_callers, tally)
        tallies.append(tally)
        tally = Tally("callees Owner.m")
        check_member_calls(session, root, parsed, methods, args.sample // 2, "code_callees", jedi_callees, tally)
        tallies.append(tally)
        # Top-level functions the tree defines once, whose name is called in
        # another file.
        named = collections.Counter(d.name for d in all_defs)
        called_bare = {}
        for f in parsed:
            text = open(os.path.join(root, f[2:]), encoding="utf-8", errors="replace").read()
            for called in set(re.findall(r"\b(\w+)\s*\(", text)):
                called_bare.setdefault(called, set()).add(f)
        functions = sample_of([d for d in all_defs if d.kind == "function" and named[d.name] == 1 and
                               not d.name.startswith("_") and called_bare.get(d.name, set()) - {d.file}],
                              args.sample * 2, key=lambda d: f"impact {d.file}:{d.line}")
        tally = Tally("code_impact")
        check_impact(session, root, parsed, functions, args.sample // 2, tally)
        tallies.append(tally)
        class_names = sorted({d.name for d in all_defs if d.kind == "class"})
        tally = Tally("code_hierarchy")
        check_hierarchy(session, all_defs, jedi_bases(root, parsed), sample_of(class_names, args.sample), tally)
        tallies.append(tally)
    finally:
        session.close()
    return tallies


def evict_tree(root):
    """Drops the tree's files from the page cache (clean pages only, so
    nothing is lost), as after a reboot or when the tree is too big to stay
    cached: what a call that reads every file then costs."""
    for folder, _, names in os.walk(root):
        for name in names:
            try:
                descriptor = os.open(os.path.join(folder, name), os.O_RDONLY | os.O_NOFOLLOW)
            except OSError:
                continue
            try:
                os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
            finally:
                os.close(descriptor)


def read_counts(pid):
    """(bytes read, read calls) of a process and its children so far (the
    server runs under a supervisor), from /proc."""
    with open(f"/proc/{pid}/io") as handle:
        fields = dict(line.split(": ") for line in handle.read().splitlines())
    counts = [int(fields["rchar"]), int(fields["syscr"])]
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as handle:
            for child in handle.read().split():
                more = read_counts(int(child))
                counts = [counts[0] + more[0], counts[1] + more[1]]
    return tuple(counts)


def patterns_checks(args):
    """code_patterns on each `--patterns-tree`, served by `--cvn` and by
    `--patterns-against` in turn on one hard-linked copy: the answers
    must be the same text; prints the time of each build's calls with the
    tree in the page cache and after evicting it, and what a call read."""
    tallies = []
    for tree in args.patterns_tree:
        name = os.path.basename(tree.rstrip("/"))
        tally = Tally(f"patterns {name}"[:18])
        answers = []
        for label, cvn in (("after", args.cvn), ("before", args.patterns_against)):
            scratch = os.path.join(args.scratch, f"patterns-{name}-{label}")
            trees.fresh_scratch(scratch)
            root = os.path.join(scratch, "tree")
            link_tree(tree, root)
            session = CvnSession(os.path.abspath(cvn), root, scratch, index_seconds=7200)
            try:
                times, cold, text = [], [], ""
                for _ in range(3):
                    text, seconds = timed(session, "code_patterns", {})
                    times.append(seconds)
                for _ in range(2):
                    evict_tree(root)
                    before = read_counts(session.process.pid)
                    text, seconds = timed(session, "code_patterns", {})
                    after = read_counts(session.process.pid)
                    cold.append(seconds)
                answers.append(text)
                print(f"[patterns] {name} {label}: indexed in {session.index_seconds:.0f} s; code_patterns cached "
                      + ", ".join(f"{t:.2f}" for t in times) + " s; evicted " + ", ".join(f"{t:.2f}" for t in cold)
                      + f" s, reading {(after[0] - before[0]) / 1e6:.1f} MB in {after[1] - before[1]} calls",
                      flush=True)
                if label == "after":
                    tally.seconds += times
            finally:
                session.close()
                shutil.rmtree(scratch, ignore_errors=True)
        tally.judge(answers[0] == answers[1], f"{name}: after {answers[0][:200]!r} before {answers[1][:200]!r}", 0.0)
        tallies.append(tally)
    return tallies


def main():
    # jedi parses at most 30 files for a name's project-wide references,
    # which leaves the callers of a widely called function out of the
    # oracle (context_truth.py lifts it the same way).
    import jedi.inference.references
    jedi.inference.references._PARSED_FILE_LIMIT = 10 ** 6
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--scratch", default="/tmp/tool_truth")
    parser.add_argument("--details", action="store_true", help="every wrong answer, not three")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--repository", default="/work/main", help="a git repository to clone for the git tools")
    parser.add_argument("--only", choices=["python", "git", "patterns"], help="one tree alone")
    parser.add_argument("--patterns-tree", action="append", default=[],
                        help="patterns: a tree whose code_patterns answers the two builds must agree on (repeatable)")
    parser.add_argument("--patterns-against", help="patterns: the other build of cvn (e.g. main's)")
    parser.add_argument("--packages", nargs="+", help="the Python tree's packages: names in Debian's dist-packages "
                        "or absolute folders (default: jedi parso pygments)")
    args = parser.parse_args()
    tallies = []
    if args.only in (None, "python"):
        tallies += python_checks(args)
    if args.only in (None, "git"):
        tallies += git_checks(args)
    if args.patterns_tree and args.patterns_against and args.only in (None, "patterns"):
        tallies += patterns_checks(args)
    report(tallies, args)


if __name__ == "__main__":
    main()
