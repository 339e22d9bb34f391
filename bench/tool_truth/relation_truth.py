#!/usr/bin/python3
"""Precision and recall of the tools that answer from relations other than
calls (who imports a module, a class's ancestors and descendants, a file's
last author), against Python's own import machinery, jedi and git.

    relation_truth.py [--cvn build/src/cvn] [--scratch /tmp/relation_truth] [--sample 40] [--details]
    relation_truth.py --package /usr/lib/python3.11/email --package asyncio --only imports

Each Python package is hard-linked alone as the folder of its name in a
project of its own (`import email.utils` is then what the tree's files
write), served by `cvn mcp -p`; with `--at-package` the project is that
folder itself, as a package's own checkout is opened. See the README's "Imports, inheritance and
ownership" section for what each check counts.
"""
import ast
import collections
import json
import re
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from tool_truth import (HIERARCHY_LINE, IMPORTER_ROW, INDEX_SKIPPED_FOLDERS, bench_arguments,  # noqa: E402
                        definitions_of, jedi_bases, report, sample_of, timed)

PACKAGES = ("/usr/lib/python3.11/email", "/usr/lib/python3.11/asyncio", "oauthlib")


class Score:
    """Micro-averaged precision and recall over the questions asked, and
    the questions answered exactly."""

    def __init__(self, name):
        self.name, self.asked, self.exact, self.right, self.got, self.want = name, 0, 0, 0, 0, 0
        self.wrong, self.seconds = [], []

    def judge(self, question, got, want, seconds):
        self.asked += 1
        self.seconds.append(seconds)
        self.right += len(got & want)
        self.got += len(got)
        self.want += len(want)
        if got == want:
            self.exact += 1
        else:
            self.wrong.append(f"{question}: missing {sorted(want - got)[:4]} extra {sorted(got - want)[:4]}")

    def line(self):
        precision = 100.0 * self.right / self.got if self.got else 100.0
        recall = 100.0 * self.right / self.want if self.want else 100.0
        worst = max(self.seconds) if self.seconds else 0.0
        return (f"{self.name:28} exact {self.exact:3}/{self.asked:<3}  P {precision:5.1f}% ({self.right}/{self.got})  "
                f"R {recall:5.1f}% ({self.right}/{self.want})  slowest {worst:.2f}s")


def module_name(file):
    """The dotted module a "./a/b.py" file is, and the package its relative
    imports start from."""
    parts = file[2:-3].split("/")
    if parts[-1] == "__init__":
        parts.pop()
        return ".".join(parts), ".".join(parts)
    return ".".join(parts), ".".join(parts[:-1])


def find_module(root, dotted):
    """The file Python's path finder gives `dotted` with only the tree on
    the path, or None: the finder steps through each package's search
    locations as an import does, so a namespace folder, a stub-less
    extension or a missing name go as they go for Python."""
    path, located, parts = [root], None, dotted.split(".")
    for at in range(len(parts)):
        if not path:
            return None
        located = importlib.machinery.PathFinder.find_spec(".".join(parts[:at + 1]), path)
        if located is None:
            return None
        path = list(located.submodule_search_locations or [])
    return located


def resolved_imports(root, file, module, direct=False):
    """The tree's modules an import statement of the file executes,
    resolved by Python's rules: `import a.b.c` runs a, a.b and a.b.c;
    `from p import n` runs p, and p.n where n is a submodule; a relative
    import starts from the file's package. `direct`: only the modules the
    statement names (a.b.c, not the packages a and a.b it runs first)."""
    _, package = module_name(file)
    found = set()

    def add(dotted):
        parts = dotted.split(".")
        for n in range(1, len(parts) + 1):
            if find_module(root, ".".join(parts[:n])) is None:
                return False
            if not direct or n == len(parts):
                found.add(".".join(parts[:n]))
        return True

    for node in ast.walk(module):
        if isinstance(node, ast.Import):
            for alias in node.names:
                add(alias.name)
        elif isinstance(node, ast.ImportFrom):
            try:
                base = importlib.util.resolve_name("." * node.level + (node.module or ""), package) \
                    if node.level else node.module
            except (ImportError, ValueError):
                continue
            if not base or not add(base):
                continue
            for alias in node.names:
                if alias.name != "*":
                    add(base + "." + alias.name)
    return found


def check_imports(session, root, parsed, count, score, served=""):
    """code_imports(module): the files whose imports run that module or one
    below it. `served`: the folder of `root` the project was opened at
    ("email", the package's own folder), whose paths cvn gives from there."""
    importers = {}
    for file, (_, module) in parsed.items():
        for imported in resolved_imports(root, file, module):
            importers.setdefault(imported, set()).add(file)
    for module in sample_of(sorted(importers), count, key=lambda m: "imports " + m):
        text, seconds = timed(session, "code_imports", {"name": module})
        got = {os.path.join(".", served, m[1]) for m in map(IMPORTER_ROW.match, text.splitlines()) if m}
        score.judge(module, got, importers[module], seconds)


def check_import_paths(session, root, parsed, count, score, served=""):
    """code_imports(path of a module's file, "email/utils.py"): the files
    whose imports name that module, as Python resolves them. `served` as
    for check_imports: the path asked is then "utils.py"."""
    importers = {}
    for file, (_, module) in parsed.items():
        for imported in resolved_imports(root, file, module, direct=True):
            located = find_module(root, imported)
            if located and located.origin and located.origin.startswith(root + "/"):
                importers.setdefault(os.path.relpath(located.origin, root), set()).add(file)
    for path in sample_of(sorted(importers), count, key=lambda p: "import path " + p):
        text, seconds = timed(session, "code_imports", {"name": os.path.relpath(path, served or ".")})
        got = {os.path.join(".", served, m[1]) for m in map(IMPORTER_ROW.match, text.splitlines()) if m}
        score.judge(path, got, importers[path] - {"./" + path}, seconds)


def check_hierarchy(session, all_defs, bases, count, up_score, down_score):
    """code_hierarchy(class): its ancestors and descendants in the tree,
    transitively, by jedi, of every class of that name."""
    name_of = {(d.file, d.line): d.name for d in all_defs if d.kind == "class"}
    tree_names = set(name_of.values())
    children = {}
    for child, parents in bases.items():
        for parent in parents:
            children.setdefault(parent, set()).add(child)

    def closure(start, step):
        seen, todo = set(), list(start)
        while todo:
            for nxt in step.get(todo.pop(), ()):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        return {name_of[k] for k in seen if k in name_of}

    # Classes with an ancestor or a descendant in the tree: a class alone
    # says little of the edges.
    related = sorted({name_of[k] for k in name_of if bases.get(k) or children.get(k)})
    for name in sample_of(related, count, key=lambda n: "hierarchy " + n):
        keys = [k for k, n in name_of.items() if n == name]
        text, seconds = timed(session, "code_hierarchy", {"type": name})
        got = {"extends (ancestors)": set(), "extended by (descendants)": set()}
        for m in map(HIERARCHY_LINE.match, text.splitlines()):
            if m:
                got[m[1]] = {n.strip() for n in m[2].split(",")}
        up_score.judge(name, got["extends (ancestors)"] & tree_names, closure(keys, bases), seconds)
        down_score.judge(name, got["extended by (descendants)"] & tree_names, closure(keys, children), 0.0)


def python_checks(args, package):
    source = package if os.path.isabs(package) else os.path.join(trees.DIST_PACKAGES, package)
    name = os.path.basename(source.rstrip("/"))
    scratch = os.path.join(args.scratch, "py-" + name)
    root = os.path.join(scratch, "tree")
    trees.fresh_scratch(scratch)
    trees.link_tree(source, os.path.join(root, name))
    files = ["./" + f for f in trees.walk(root, (".py",))
             if not INDEX_SKIPPED_FOLDERS.intersection(f.split(os.sep)[:-1])]
    parsed = {f: p for f, p in ((f, definitions_of(root, f)) for f in files) if p}
    all_defs = [d for defs, _ in parsed.values() for d in defs]
    # --at-package: the project is the package's own folder, as a user
    # opens pip's; its files still import it by its name.
    served = name if args.at_package else ""
    session = CvnSession(os.path.abspath(args.cvn), os.path.join(root, served), scratch)
    print(f"{name}: {len(files)} files, indexed in {session.index_seconds:.1f} s")
    scores = []
    try:
        if args.only in (None, "imports"):
            scores.append(Score(f"code_imports {name}"))
            check_imports(session, root, parsed, args.sample, scores[-1], served)
            scores.append(Score(f"code_imports path {name}"))
            check_import_paths(session, root, parsed, args.sample, scores[-1], served)
        if args.only in (None, "hierarchy"):
            up, down = Score(f"hierarchy up {name}"), Score(f"hierarchy down {name}")
            check_hierarchy(session, all_defs, jedi_bases(root, parsed), args.sample, up, down)
            scores += [up, down]
        if args.only in (None, "types"):
            rows, uses = Score(f"code_type_usages {name}"), Score(f"type_usages (uses) {name}")
            check_python_types(session, root, files, args.sample, rows, uses, served)
            scores += [rows, uses]
    finally:
        session.close()
    return scores


TYPE_USE_ROW = re.compile(r"^\s+• (\S+?):(\d+) - ")
TYPE_GROUP = re.compile(r"^## \S+ (\w+) \(\d+\)")


def type_usage_rows(text, prefix):
    """A code_type_usages answer's rows as (PREFIX + file, line): all of
    them, and those of the groups that list lines naming the type."""
    got, use_rows, group = set(), set(), ""
    for line in text.splitlines():
        head = TYPE_GROUP.match(line)
        if head:
            group = head[1]
        m = TYPE_USE_ROW.match(line)
        if m:
            row = (prefix + m[1].removeprefix("./"), int(m[2]))
            got.add(row)
            if group in USE_GROUPS:
                use_rows.add(row)
    return got, use_rows


def annotation_lines(root, files):
    """By class name: the (file, line) of every annotation (a parameter's,
    a return's, a variable's; a forward reference's text parsed too) and
    class base that names it, as Python's `ast` reads the files; and the
    names declared by exactly one class."""
    uses, declared = collections.defaultdict(set), collections.Counter()

    def named(node):
        for n in ast.walk(node):
            if isinstance(n, ast.Name):
                yield n.id, n.lineno
            elif isinstance(n, ast.Attribute):
                yield n.attr, n.lineno
            elif isinstance(n, ast.Constant) and isinstance(n.value, str):
                try:
                    text = ast.parse(n.value, mode="eval")
                except SyntaxError:
                    continue
                for m in ast.walk(text):
                    if isinstance(m, (ast.Name, ast.Attribute)):
                        yield (m.id if isinstance(m, ast.Name) else m.attr), n.lineno

    for file in files:
        try:
            tree = ast.parse(open(os.path.join(root, file), encoding="utf-8").read())
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        for node in ast.walk(tree):
            written = []
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                a = node.args
                written = [x.annotation for x in a.posonlyargs + a.args + a.kwonlyargs + [a.vararg, a.kwarg]
                           if x is not None and x.annotation is not None]
                if node.returns is not None:
                    written.append(node.returns)
            elif isinstance(node, ast.AnnAssign):
                written = [node.annotation]
            elif isinstance(node, ast.ClassDef):
                declared[node.name] += 1
                written = list(node.bases)
            for annotation in written:
                for name, line in named(annotation):
                    uses[name].add((file, line))
    return uses, {name for name, count in declared.items() if count == 1}


def check_python_types(session, root, files, count, score, use_score, served=""):
    """code_type_usages(class) of a sample of the tree's classes declared
    once and named by at most 15 annotations (the tool lists 15 per group),
    against the lines `ast` finds: every row, and the rows of the groups
    that list lines naming it (a graph row gives the using declaration's
    first line, which names the type only when the head is one line)."""
    uses, once = annotation_lines(root, files)
    asked = sample_of(sorted(n for n in once if uses.get(n) and len(uses[n]) <= 15), count,
                      key=lambda n: "python type " + n)
    prefix = "./" + served + "/" if served else "./"
    for name in asked:
        text, seconds = timed(session, "code_type_usages", {"name": name})
        got, use_rows = type_usage_rows(text, prefix)
        score.judge(name, got, uses[name], seconds)
        use_score.judge(name, use_rows, uses[name], seconds)
# The groups of the lines that name the type; the other groups list the
# graph's declarations that use it, each at its own first line.
USE_GROUPS = {"PARAMETER", "RETURN", "VARIABLE"}
TYPE_BLOCK = re.compile(r"^// \w+ in (\S+)", re.M)
TYPE_BLOCK_LINE = re.compile(r"^\s*(\d+) \| ", re.M)
# The block as the search found it: "file:line:text" on its first line.
TYPE_SEARCH_LINE = re.compile(r"^(\S+?\.tsx?):(\d+):", re.M)


def typescript_checks(args, tree):
    """code_type_usages(type) of a sample of the tree's own types, each
    named once in it, against the lines where the checker resolves a type
    reference to that type: every row, and the rows of the groups that list
    lines naming it (a graph row gives the using declaration's first line,
    which names the type only when the head is one line). Types named on
    more lines than the tool lists per group (15) are left out: its list is
    cut there by design."""
    name = os.path.basename(tree.rstrip("/"))
    scratch = os.path.join(args.scratch, "ts-" + name)
    trees.fresh_scratch(scratch)
    out = subprocess.run(["node", os.path.join(HERE, "oracle_ts_type_refs.js"), tree], check=True,
                         capture_output=True, text=True).stdout
    uses = collections.defaultdict(set)
    for line in out.splitlines():
        row = json.loads(line)
        uses[tuple(row["t"])].add((row["f"], row["l"]))
    named = collections.Counter(t[2] for t in uses)
    asked = sample_of([t for t, lines in uses.items() if named[t[2]] == 1 and len(lines) <= 15],
                      args.sample, key=lambda t: "type " + repr(t))
    out = subprocess.run(["node", os.path.join(HERE, "oracle_ts_imports.js"), tree], check=True,
                         capture_output=True, text=True).stdout
    importers = collections.defaultdict(set)
    for line in out.splitlines():
        row = json.loads(line)
        importers[row["t"]].add(row["f"])
    session = CvnSession(os.path.abspath(args.cvn), tree, scratch)
    score, use_score = Score(f"code_type_usages {name}"), Score(f"type_usages (uses) {name}")
    path_score = Score(f"code_imports path {name}")
    type_score = Score(f"code_type {name}")
    try:
        # code_imports(a file's root-relative path): the files whose imports
        # the checker resolves to it.
        for path in sample_of(sorted(importers), args.sample, key=lambda p: "ts import path " + p):
            text, seconds = timed(session, "code_imports", {"name": path[2:]})
            got = {"./" + m[1] for m in map(IMPORTER_ROW.match, text.splitlines()) if m}
            path_score.judge(path[2:], got, importers[path], seconds)
        for declared in asked:
            text, seconds = timed(session, "code_type_usages", {"name": declared[2]})
            got, use_rows = type_usage_rows(text, "./")
            score.judge(declared[2], got, uses[declared], seconds)
            use_score.judge(declared[2], use_rows, uses[declared], seconds)
            # code_type(type): the block shown is the declaration's, from
            # the line that names it.
            text, seconds = timed(session, "code_type", {"name": declared[2]})
            place, first = TYPE_BLOCK.search(text), TYPE_BLOCK_LINE.search(text)
            searched = TYPE_SEARCH_LINE.search(text)
            shown = {("./" + place[1].removeprefix("./"), int(first[1]))} if place and first else \
                {("./" + searched[1].removeprefix("./"), int(searched[2]))} if searched else set()
            type_score.judge(declared[2], shown, {declared[:2]}, seconds)
    finally:
        session.close()
    return [path_score, score, use_score, type_score]


def check_owners(args):
    """code_owners(path) on a clone with no CODEOWNERS: the last author of
    the file, as `git log -1 --follow` names it."""
    scratch = os.path.join(args.scratch, "git")
    root = os.path.join(scratch, "repo")
    trees.fresh_scratch(scratch)
    subprocess.run(["git", "clone", "-q", args.repository, root], check=True)
    listed = subprocess.run(["git", "ls-files"], cwd=root, capture_output=True, text=True, check=True).stdout
    files = [f for f in listed.splitlines() if f.startswith(("src/", "tests/"))]
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    score = Score("code_owners (git)")
    try:
        for file in sample_of(files, args.sample, key=lambda f: "owners " + f):
            text, seconds = timed(session, "code_owners", {"path": file})
            got = {line.split("owners: ", 1)[1].split(" (git blame")[0]
                   for line in text.splitlines() if "owners: " in line}
            author = subprocess.run(["git", "log", "-1", "--follow", "--format=%an", "--", file], cwd=root,
                                    capture_output=True, text=True, check=True).stdout.strip()
            score.judge(file, got, {author}, seconds)
    finally:
        session.close()
    return [score]


AUTHORS = ("Ada Lovelace", "Brian Kernighan", "Grace Hopper", "Ken Thompson")
CHANGELOG_COMMIT = re.compile(r"^### ([0-9a-f]{7,}) - ", re.M)


def history_repository(source, root):
    """A git repository of a Python package with a history of several
    authors: the files, then edits inside functions (a comment line below a
    `def`), side branches merged with --no-ff, and files renamed on the way,
    all picked by a digest so that each run makes the same history."""
    trees.link_tree(source, root, writable=True)
    clock = iter(range(10 ** 6))

    def git(*words, author=AUTHORS[0]):
        # An hour between commits: "last" is then the same by date as by
        # the graph (with one date for all, git's order among ties decides).
        date = f"{1767225600 + 3600 * next(clock)} +0000"
        subprocess.run(["git", "-c", "user.name=" + author, "-c", f"user.email={author.split()[0].lower()}@example.org",
                        *words], cwd=root, check=True, capture_output=True,
                       env={**os.environ, "GIT_AUTHOR_DATE": date, "GIT_COMMITTER_DATE": date})
    git("init", "-q", "-b", "main")
    git("add", "-A")
    git("commit", "-qm", "import")
    files = sorted(f for f in trees.walk(root, (".py",)))
    for step in range(60):
        author = AUTHORS[step % len(AUTHORS)]
        branch = step % 10 in (3, 4, 5)
        if step % 10 == 3:
            git("checkout", "-q", "-b", f"side{step}")
        file = sample_of(files, 1, key=lambda f: f"edit {step} {f}")[0]
        path = os.path.join(root, file)
        lines = open(path, encoding="utf-8").read().split("\n")
        defs = [i for i, line in enumerate(lines) if line.lstrip().startswith("def ") and line.rstrip().endswith(":")]
        if step % 15 == 7 and not branch:
            moved = file[:-3] + "_moved.py"
            git("mv", file, moved)
            files[files.index(file)] = moved
            git("commit", "-qm", f"rename {file}", author=author)
            continue
        if not defs:
            continue
        at = sample_of(defs, 1, key=lambda i: f"line {step} {i}")[0]
        indent = lines[at][:len(lines[at]) - len(lines[at].lstrip())] + "    "
        lines.insert(at + 1, f"{indent}# edit {step}")
        open(path, "w", encoding="utf-8").write("\n".join(lines))
        git("commit", "-qam", f"edit {step}", author=author)
        if step % 10 == 5:
            git("checkout", "-q", "main")
            git("merge", "-q", "--no-ff", "-m", f"merge side{step - 2}", f"side{step - 2}", author=AUTHORS[3])
    return files


def check_history(args):
    """code_owners(path) against `git log -1 --follow`, and
    code_changelog(name, file) of functions against `git log -L` on the
    function's lines, on a repository with several authors, merges and
    renames."""
    source = args.history_package
    scratch = os.path.join(args.scratch, "history")
    root = os.path.join(scratch, "repo")
    trees.fresh_scratch(scratch)
    files = history_repository(source, root)
    parsed = {f: p for f, p in (("./" + f, definitions_of(root, "./" + f)) for f in files) if p}
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    owners, changelog = Score("code_owners (history)"), Score("code_changelog (history)")
    run = lambda *a: subprocess.run(["git", *a], cwd=root, capture_output=True, text=True, check=True).stdout
    try:
        for file in sample_of(files, args.sample, key=lambda f: "owner " + f):
            text, seconds = timed(session, "code_owners", {"path": file})
            got = {line.split("owners: ", 1)[1].split(" (git blame")[0]
                   for line in text.splitlines() if "owners: " in line}
            owners.judge(file, got, {run("log", "-1", "--follow", "--format=%an", "--", file).strip()}, seconds)
        # Functions named once in their file, the edited ones first.
        counted = collections.Counter((d.file, d.name) for defs, _ in parsed.values() for d in defs)
        functions = [d for defs, _ in parsed.values() for d in defs
                     if d.kind != "class" and counted[(d.file, d.name)] == 1]
        touched = [d for d in functions if "# edit " in open(os.path.join(root, d.file[2:])).read().split("\n")[d.line]]
        for d in sample_of(touched, args.sample // 2, key=lambda d: "log " + d.file + d.name) + \
                sample_of(functions, args.sample // 2, key=lambda d: "log " + d.file + d.name):
            text, seconds = timed(session, "code_changelog", {"name": d.name, "file": d.file[2:], "limit": 5})
            want = [h for h in run("log", f"-L{d.first},{d.end}:{d.file[2:]}", "--format=%h", "-s", "-5").split()]
            got = CHANGELOG_COMMIT.findall(text)
            changelog.judge(f"{d.name} {d.file}:{d.first}-{d.end}", set(got), set(want), seconds)
            if set(got) == set(want) and got != want:
                changelog.wrong.append(f"{d.name}: the same commits in another order {got} {want}")
    finally:
        session.close()
    return [owners, changelog]


def main():
    parser = bench_arguments("relation_truth")
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--package", action="append",
                        help="a Python package: a name in Debian's dist-packages or an absolute folder (repeatable)")
    parser.add_argument("--repository", default="/work/main", help="a git repository to clone for code_owners")
    parser.add_argument("--ts", action="append", default=[],
                        help="a TypeScript project (a git work tree) for code_type_usages (repeatable)")
    parser.add_argument("--history-package", default="/usr/lib/python3.11/email",
                        help="the package whose made-up history of authors, merges and renames the git tools read")
    parser.add_argument("--only", choices=["imports", "hierarchy", "types", "owners", "ts", "history"])
    parser.add_argument("--at-package", action="store_true",
                        help="open each Python package's own folder as the project")
    args = parser.parse_args()
    scores = []
    if args.only in (None, "imports", "hierarchy", "types"):
        for package in args.package or PACKAGES:
            scores += python_checks(args, package)
    if args.only in (None, "ts"):
        for tree in args.ts:
            scores += typescript_checks(args, os.path.abspath(tree))
    if args.only in (None, "owners"):
        scores += check_owners(args)
    if args.only in (None, "history"):
        scores += check_history(args)
    report(scores, args)


if __name__ == "__main__":
    main()
