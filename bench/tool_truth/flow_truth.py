#!/usr/bin/python3
"""What the tools no other truth bench reads answer: file cycles, the
symbols a change touched, and a function's control flow, against Python's
`ast`, jedi and git.

    flow_truth.py [--cvn build/src/cvn] [--scratch /tmp/flow_truth] [--sample 40] [--details]
    flow_truth.py --only cycles --package /usr/lib/python3.11/asyncio --package pyflakes
    flow_truth.py --only diff --history asyncio --history email
    flow_truth.py --only cfg --package /usr/lib/python3.11/asyncio

cycles: each package is served alone as a project of its own, as
relation_truth.py serves it; `code_cycles` (`max_cycles` 1000) is judged
against the strongly connected components of the files jedi's calls join
(`call_truth/oracle_jedi.py`: a call of one file that jedi takes to a
function or class of another), and its components are set beside those of
the import graph Python's rules give (`relation_truth.find_module`).

diff: a git repository of a standard library package at each Python
release pyenv holds (3.8 to 3.12 by default), one commit per release, the
last one served. `code_diff_context(base)` and `code_semantic_diff(base)`
of each earlier release are judged against `git diff -U0` laid over
`ast`'s definitions.

cfg: `code_cfg(symbol, from)` of functions named once in their file,
against a graph `ast` gives by the tool's own rules (see the README).
"""
import ast
import collections
import copy
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from relation_truth import Score, find_module, module_name  # noqa: E402
from oracle_dataflow import oracle_dataflow  # noqa: E402
from tool_truth import INDEX_SKIPPED_FOLDERS, Tally, bench_arguments, definitions_of, report, sample_of, timed  # noqa: E402

CYCLE_PACKAGES = ("/usr/lib/python3.11/asyncio", "/usr/lib/python3.11/email", "/usr/lib/python3.11/importlib",
                  "/usr/lib/python3.11/xml", "pyflakes", "parso")
PYENV = "/root/.pyenv/versions"
DUPLICATE_PACKAGES = ("/usr/lib/python3.11/asyncio", "/usr/lib/python3.11/email", "/usr/lib/python3.11/xml",
                      "/usr/lib/python3.11/unittest", "/usr/lib/python3.11/http", "/usr/lib/python3.11/json")
RELEASES = ("3.8.18", "3.9.18", "3.10.13", "3.11.7", "3.12.1")


def functions_named_once(parsed):
    """The defs (no classes) whose name their file defines once: a tool
    asked by name then means that one def."""
    counted = collections.Counter((d.file, d.name) for defs, _ in parsed.values() for d in defs)
    return [d for defs, _ in parsed.values() for d in defs if d.kind != "class" and counted[(d.file, d.name)] == 1]


def served_package(args, package, label):
    """The package hard-linked alone as the folder of its name in a project
    of its own: (root, the tree's .py files, their parses)."""
    source = package if os.path.isabs(package) else os.path.join(trees.DIST_PACKAGES, package)
    name = os.path.basename(source.rstrip("/"))
    scratch = os.path.join(args.scratch, f"{label}-{name}")
    trees.fresh_scratch(scratch)
    root = os.path.join(scratch, "tree")
    trees.link_tree(source, os.path.join(root, name))
    files = ["./" + f for f in trees.walk(root, (".py",))
             if not INDEX_SKIPPED_FOLDERS.intersection(f.split(os.sep)[:-1])]
    parsed = {f: p for f, p in ((f, definitions_of(root, f)) for f in files) if p}
    return name, scratch, root, parsed


def components(arcs):
    """The strongly connected components of two files or more of a graph
    given as (from, to) pairs, each a frozenset (Tarjan's, iterative)."""
    following = collections.defaultdict(list)
    for source, target in arcs:
        following[source].append(target)
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for root in sorted(following):
        if root in index:
            continue
        work = [(root, iter(following[root]))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            vertex, rest = work[-1]
            step = next(rest, None)
            if step is not None:
                if step not in index:
                    index[step] = low[step] = len(index)
                    stack.append(step)
                    on_stack.add(step)
                    work.append((step, iter(following[step])))
                elif step in on_stack:
                    low[vertex] = min(low[vertex], index[step])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[vertex])
            if low[vertex] == index[vertex]:
                group = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.add(member)
                    if member == vertex:
                        break
                if len(group) > 1:
                    found.append(tuple(sorted(group)))
    return found


def together(groups):
    """The unordered pairs of files some group holds both of."""
    return {tuple(sorted((a, b))) for group in groups for a in group for b in group if a < b}


def jedi_call_arcs(root, scratch):
    """(caller file, callee file) of every call jedi takes to a function or
    class of another file of the tree."""
    out = os.path.join(scratch, "jedi.jsonl")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "call_truth", "oracle_jedi.py"), root, out,
                    "--jobs", "4"], check=True, capture_output=True)
    arcs = set()
    for line in open(out):
        row = json.loads(line)
        for site in row["sites"]:
            if site["k"] == "in":
                arcs.update((row["file"], target[0]) for target in site["t"] if target[0] != row["file"])
    return arcs


def import_arcs(root, parsed):
    """(importer, imported file) of every import statement, by Python's
    rules: `import a.b` is an arc to a/b; `from p import n` to p's
    submodule n where there is one, else to p (a name p defines)."""
    arcs = set()

    def add(file, dotted):
        located = find_module(root, dotted) if dotted else None
        if located and located.origin and located.origin.startswith(root + "/"):
            target = "./" + os.path.relpath(located.origin, root)
            if target != file:
                arcs.add((file, target))
            return True
        return False

    for file, (_, module) in parsed.items():
        _, package = module_name(file)
        for node in ast.walk(module):
            if isinstance(node, ast.Import):
                for alias in node.names:
                    add(file, alias.name)
            elif isinstance(node, ast.ImportFrom):
                try:
                    base = importlib.util.resolve_name("." * node.level + (node.module or ""), package) \
                        if node.level else node.module
                except (ImportError, ValueError):
                    continue
                for alias in node.names:
                    if alias.name == "*" or not add(file, f"{base}.{alias.name}"):
                        add(file, base)
    return arcs


# The files of every CALLS edge's ends, as code_cycles reads them.
CALL_ARCS = ("?[sf, tf, s, t] := *code_edge{source: s, target: t, relation: 'CALLS'}, *code_node{id: s, file_path: sf}, "
             "*code_node{id: t, file_path: tf}")
CYCLE_FILE = re.compile(r"^  - (\S+)$")


def cycles_of(text):
    groups, current = [], None
    for row in text.splitlines():
        if row.startswith("\u2014 Cycle "):
            current = set()
            groups.append(current)
        elif current is not None and (m := CYCLE_FILE.match(row)):
            current.add(m[1])
    return [tuple(sorted(g)) for g in groups]


def check_cycles(args):
    scores = []
    for package in args.package or CYCLE_PACKAGES:
        name, scratch, root, parsed = served_package(args, package, "cycles")
        calls = jedi_call_arcs(root, scratch)
        imports = import_arcs(root, parsed)
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        try:
            text, seconds = timed(session, "code_cycles", {"max_cycles": 1000})
            graph_arcs = {(a, b) for a, b, _, _ in session.query(CALL_ARCS) if a != b}
        finally:
            session.close()
        got = cycles_of(text)
        want = components(calls)
        by_imports = components(imports)
        exact = Score(f"code_cycles {name}")
        exact.judge("components", set(got), set(want), seconds)
        pairs = Score(f"cycle pairs {name}")
        pairs.judge("files put together", together(got), together(want), 0.0)
        against_imports = Score(f"pairs vs imports {name}")
        against_imports.judge("files put together (imports)", together(got), together(by_imports), 0.0)
        print(f"{name}: {len(parsed)} files; jedi's call arcs {len(calls)}, components "
              f"{sorted(len(g) for g in want)}; import arcs {len(imports)}, components "
              f"{sorted(len(g) for g in by_imports)}; cvn's {sorted(len(g) for g in got)}")
        if args.details:
            # The arcs of files some cycle holds that one side has alone.
            held = {f for g in got + want if g not in set(got) & set(want) for f in g}
            for arc in sorted((calls ^ graph_arcs) - {(a, b) for a, b in calls ^ graph_arcs
                                                       if a not in held or b not in held}):
                print(f"    {'jedi' if arc in calls else 'cvn'} alone: {arc[0]} -> {arc[1]}")
        scores += [exact, pairs, against_imports]
    return scores


def release_repository(root, package):
    """A git repository of `package` (a folder of the standard library) as
    each of RELEASES ships it, one commit a release."""
    os.makedirs(root)

    def git(*words):
        subprocess.run(["git", "-c", "user.name=Release", "-c", "user.email=release@example.org", *words], cwd=root,
                       check=True, capture_output=True,
                       env={**os.environ, "GIT_AUTHOR_DATE": "1767225600 +0000",
                            "GIT_COMMITTER_DATE": "1767225600 +0000"})
    git("init", "-q", "-b", "main")
    made = []
    for release in RELEASES:
        source = os.path.join(PYENV, release, "lib", "python" + release.rsplit(".", 1)[0], package)
        if not os.path.isdir(source):
            continue
        subprocess.run(["git", "rm", "-rqf", "--ignore-unmatch", package], cwd=root, check=True, capture_output=True)
        trees.link_tree(source, os.path.join(root, package), writable=True)
        git("add", "-A")
        git("commit", "-qm", release, "--allow-empty")
        made.append(release)
    return made


def changed_lines(root, base):
    """Per file (./a/b.py) of the diff from `base` to the working tree: the
    lines each hunk writes on the new side, and those it takes from the old
    side (a deletion's included)."""
    out = subprocess.run(["git", "diff", "-U0", "--no-color", "--no-ext-diff", base, "--", "."], cwd=root,
                         capture_output=True, text=True, check=True).stdout
    written, taken, file = collections.defaultdict(set), collections.defaultdict(set), None
    for row in out.splitlines():
        if row.startswith("+++ "):
            file = None if row == "+++ /dev/null" else "./" + row[6:]
        elif row.startswith("@@") and file:
            m = re.match(r"@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@", row)
            old, old_count = int(m[1]), int(m[2] if m[2] is not None else 1)
            new, new_count = int(m[3]), int(m[4] if m[4] is not None else 1)
            written[file].update(range(new, new + new_count))
            taken[file].update(range(old, old + old_count))
            taken.setdefault(file, set())
    return written, taken


def definitions_at(source):
    """Every def and class of a text: {(owner, name, kind, nth of them):
    (first line, def line, last line, head)}. The owner is the class
    around it (none for a function inside a function, as a graph node's
    owner is a class-like one); the head is the def's text up to its body,
    comment lines left out and spaces squeezed."""
    try:
        module = ast.parse(source)
    except SyntaxError:
        return {}
    lines = source.split("\n")
    found, seen = {}, collections.Counter()

    def visit(node, owner, in_class):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                kind = "class" if isinstance(child, ast.ClassDef) else ("method" if in_class else "function")
                first = min([d.lineno for d in child.decorator_list] + [child.lineno])
                body = child.body[0].lineno
                written = [row for row in lines[child.lineno - 1:max(body - 1, child.lineno)]
                           if row.strip() and not row.strip().startswith("#")]
                head = " ".join(" ".join(written).split())
                head = head.split(":", 1)[0] if body == child.lineno else head
                # A second def of the name (a property's setter) is a key of its own.
                seen[(owner, child.name, kind)] += 1
                found[(owner, child.name, kind, seen[(owner, child.name, kind)])] = \
                    (first, child.lineno, child.end_lineno, head)
                inner = isinstance(child, ast.ClassDef)
                visit(child, child.name if inner else owner if in_class else "", inner)
            else:
                visit(child, owner, in_class)

    visit(module, "", False)
    return found


DIFF_ROW = re.compile(r"^  [\U0001F538\U0001F539] (\S+) \((\S+):(\d+)\)$")
SEMANTIC_ROW = re.compile(r"^  (\w+) (\S+) \((\S+):(\d+)(?: in \S+)?\)(.*)$")


def check_diff(args):
    scores = []
    for package in args.history:
        scratch = os.path.join(args.scratch, f"diff-{package}")
        trees.fresh_scratch(scratch)
        root = os.path.join(scratch, "repo")
        made = release_repository(root, package)
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        touched, removed, added, heads = (Score(f"{what} {package}") for what in
                                          ("diff_context", "semantic removed", "semantic new", "semantic head"))
        try:
            for back in range(1, len(made)):
                base = f"HEAD~{back}"
                written, taken = changed_lines(root, base)
                deleted = subprocess.run(["git", "diff", "--name-only", "--diff-filter=D", base, "--", "."], cwd=root,
                                         capture_output=True, text=True, check=True).stdout.split()
                versions = {}
                for file in list(written) + ["./" + f for f in deleted]:
                    path = os.path.join(root, file[2:])
                    now_text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
                    shown = subprocess.run(["git", "show", f"{base}:{file[2:]}"], cwd=root, capture_output=True,
                                           text=True)
                    versions[file] = (definitions_at(now_text),
                                      definitions_at(shown.stdout if shown.returncode == 0 else ""))

                def moved(key, head, other_than, into):
                    """The same declaration (qualified name, kind, head) added
                    to another changed file (into) or gone from one."""
                    for file, (now, was) in versions.items():
                        if file == other_than:
                            continue
                        mine, theirs = (now, was) if into else (was, now)
                        if key in mine and key not in theirs and mine[key][3] == head:
                            return True
                    return False
                want, gone, new, moved_head = set(), set(), set(), set()
                for file, (now, was) in versions.items():
                    short = os.path.basename(file)
                    for key, (first, line, end, head) in now.items():
                        plain = key[1]
                        # Its lines now, or (a deletion inside it) its lines in the
                        # base, where the name is one def on both sides (four
                        # methods' nested `finish_recv` become one: which is which
                        # is not known).
                        then = was.get(key) if (key[:3] + (2,)) not in now and (key[:3] + (2,)) not in was \
                            else None
                        if any(first <= n <= end for n in written.get(file, ())) or \
                                (then and any(then[0] <= n <= then[2] for n in taken.get(file, ()))):
                            want.add((plain, short, line))
                        if key not in was:
                            if not moved(key, head, file, into=False):
                                new.add((plain, short, line))
                        elif was[key][3] != head:
                            moved_head.add((plain, short, line))
                    gone |= {(key[1], short) for key, then in was.items()
                             if key not in now and not moved(key, then[3], file, into=True)}
                text, seconds = timed(session, "code_diff_context", {"base": base, "include_callers": False})
                got = {(m[1], m[2], int(m[3])) for m in map(DIFF_ROW.match, text.splitlines()) if m}
                touched.judge(f"{made[-1 - back]} -> {made[-1]}", got, want, seconds)
                text, seconds = timed(session, "code_semantic_diff", {"base": base})
                rows = [m for m in map(SEMANTIC_ROW.match, text.splitlines()) if m]
                removed.judge(f"{base} removed", {(m[2], m[3]) for m in rows if "removed" in m[5]}, gone, seconds)
                added.judge(f"{base} new", {(m[2], m[3], int(m[4])) for m in rows if "(new)" in m[5]}, new, 0.0)
                heads.judge(f"{base} heads", {(m[2], m[3], int(m[4])) for m in rows if "signature" in m[5]},
                            moved_head, 0.0)
        finally:
            session.close()
        print(f"{package}: releases {', '.join(made)} indexed in {session.index_seconds:.1f} s")
        scores += [touched, removed, added, heads]
    return scores


def oracle_cfg(function, lines):
    """The blocks (first lines) and edges ((from line, to line, relation))
    of a function's body by the tool's rules: a block per statement, an if,
    loop, try or with statement's inner statements blocks of their own; a
    false path with no else falls through from the if; a loop is left
    through its header, its else or a break; a try's handlers are reached
    from the try block (THROWS_TO), and its finally from every normal exit
    and from the try block too (an exception nothing catches runs it); a
    return or raise ends its path."""
    blocks, edges = set(), set()

    def line_of(node):
        decorators = getattr(node, "decorator_list", [])
        return min([d.lineno for d in decorators] + [node.lineno])

    # The loops around the statement built, innermost last: (header, breaks).
    loops = []

    def sequence(statements):
        entry, pending = None, []
        for statement in statements:
            first, exits = build(statement)
            if first is None:
                continue
            entry = first if entry is None else entry
            edges.update((p, first, "FLOWS_TO") for p in pending)
            pending = exits
        return entry, pending

    def build_if(node):
        at = line_of(node)
        blocks.add(at)
        entry, exits = sequence(node.body)
        if entry is not None:
            edges.add((at, entry, "TRUE_BRANCH"))
        if not node.orelse:
            return at, exits + [at]
        # `elif` is an If alone in orelse at a line of its own.
        if len(node.orelse) == 1 and isinstance(node.orelse[0], ast.If) and \
                lines[node.orelse[0].lineno - 1].lstrip().startswith("elif"):
            other, more = build_if(node.orelse[0])
        else:
            other, more = sequence(node.orelse)
        if other is not None:
            edges.add((at, other, "FALSE_BRANCH"))
        return at, exits + more

    def build(node):
        at = line_of(node)
        if isinstance(node, ast.If):
            return build_if(node)
        blocks.add(at)
        if isinstance(node, (ast.For, ast.AsyncFor, ast.While)):
            loops.append((at, []))
            entry, exits = sequence(node.body)
            if entry is not None:
                edges.add((at, entry, "FLOWS_TO"))
            edges.update((e, at, "FLOWS_TO") for e in exits)
            breaks = loops.pop()[1]
            out = [at]
            if node.orelse:
                other, more = sequence(node.orelse)
                if other is not None:
                    edges.add((at, other, "FLOWS_TO"))
                    out = more
            return at, out + breaks
        if isinstance(node, (ast.Try, getattr(ast, "TryStar", ast.Try))):
            entry, exits = sequence(node.body)
            if entry is not None:
                edges.add((at, entry, "FLOWS_TO"))
            if node.orelse:
                other, more = sequence(node.orelse)
                if other is not None:
                    edges.update((e, other, "FLOWS_TO") for e in exits)
                    exits = more
            caught = []
            for handler in node.handlers:
                first, out = sequence(handler.body)
                if first is not None:
                    edges.add((at, first, "THROWS_TO"))
                    caught += out
            if not node.finalbody:
                return at, exits + caught
            first, out = sequence(node.finalbody)
            if first is None:
                return at, out
            edges.update((e, first, "FLOWS_TO") for e in exits + caught)
            edges.add((at, first, "THROWS_TO"))
            return at, out
        if isinstance(node, (ast.With, ast.AsyncWith)):
            entry, exits = sequence(node.body)
            if entry is None:
                return at, [at]
            edges.add((at, entry, "FLOWS_TO"))
            return at, exits
        if isinstance(node, ast.Continue):
            if loops:
                edges.add((at, loops[-1][0], "FLOWS_TO"))
            return at, []
        if isinstance(node, ast.Break):
            if loops:
                loops[-1][1].append(at)
            return at, []
        if isinstance(node, (ast.Return, ast.Raise)):
            return at, []
        return at, [at]

    sequence(function.body)
    return blocks, edges


CFG_BLOCK = re.compile(r"^  (\S+)@L(\d+) \u2014 ")
CFG_EDGE = re.compile(r"^  (\S+)@L(\d+) --(\w+)--> (\S+)@L(\d+)$")


def judge_cfg_sample(session, label, questions, named_once):
    """Judges each (symbol, file, blocks, edges, question) of one served
    tree, then closes its session; gives the tree's three scores."""
    exact, block_score, edge_score = Tally(f"code_cfg {label}"), Score(f"cfg blocks {label}"), \
        Score(f"cfg edges {label}")
    comments = 0
    try:
        for symbol, file, want_blocks, want_edges, question in questions:
            comments += judge_cfg(session, symbol, file, want_blocks, want_edges, question, exact, block_score,
                                  edge_score)
    finally:
        session.close()
    print(f"{label}: {named_once} functions named once in their file; comment blocks seen {comments}")
    return [exact, block_score, edge_score]


def judge_cfg(session, symbol, file, want_blocks, want_edges, question, exact, block_score, edge_score):
    """Asks `code_cfg(symbol, from)` and judges its blocks and edges against
    an oracle's; gives the number of comment blocks the answer held."""
    text, seconds = timed(session, "code_cfg", {"symbol": symbol, "from": file[2:]})
    rows = text.splitlines()
    commented = {int(m[2]) for m in map(CFG_BLOCK.match, rows) if m and m[1] == "comment"}
    got_blocks = {int(m[2]) for m in map(CFG_BLOCK.match, rows) if m and m[1] != "comment"}
    # A comment's block stands between two statements (a comment after a
    # statement on its line too): its path is read through, so the edges
    # compare statement to statement.
    raw = [(int(m[2]), m[1] == "comment", int(m[5]), m[4] == "comment", m[3])
           for m in map(CFG_EDGE.match, rows) if m]
    after = collections.defaultdict(set)
    for source, from_comment, target, to_comment, relation in raw:
        if from_comment:
            after[source].add((target, to_comment))

    def through(target, to_comment):
        seen, todo, out = set(), [(target, to_comment)], set()
        while todo:
            at, comment = todo.pop()
            if not comment:
                out.add(at)
            elif at not in seen:
                seen.add(at)
                todo.extend(after[at])
        return out
    got_edges = {(source, t, relation) for source, from_comment, target, to_comment, relation in raw
                 if not from_comment for t in through(target, to_comment)}
    block_score.judge(question, got_blocks, want_blocks, seconds)
    edge_score.judge(question, got_edges, want_edges, 0.0)
    exact.judge(got_blocks == want_blocks and got_edges == want_edges,
                f"{question}: blocks missing {sorted(want_blocks - got_blocks)[:4]} extra "
                f"{sorted(got_blocks - want_blocks)[:4]}; edges missing {sorted(want_edges - got_edges)[:4]}"
                f" extra {sorted(got_edges - want_edges)[:4]}" + ("" if got_blocks else f" ({text[:160]!r})"),
                seconds)
    return len(commented)


def check_cfg(args):
    scores = []
    for package in args.package or CYCLE_PACKAGES[:2]:
        name, scratch, root, parsed = served_package(args, package, "cfg")
        functions = functions_named_once(parsed)
        def questions():
            for d in sample_of(functions, args.sample, key=lambda d: f"cfg {d.file}:{d.line}"):
                lines = open(os.path.join(root, d.file[2:]), encoding="utf-8").read().split("\n")
                yield (d.name, d.file, *oracle_cfg(d.node, lines), f"{d.name} {d.file}:{d.line}")
        scores += judge_cfg_sample(CvnSession(os.path.abspath(args.cvn), root, scratch), name, questions(),
                                   len(functions))
    return scores


# The oracles of other languages: each prints a JSON line per function
# ({"file", "name", "line", "blocks", "edges"}) of the folder it is given.
CFG_EXTENSIONS = {"ts": (".ts", ".tsx"), "js": (".js", ".mjs", ".cjs"), "go": (".go",), "c": (".c", ".h")}


def oracle_functions(args, language, root, scratch):
    if language in ("ts", "js"):
        command = ["node", os.path.join(HERE, "oracle_cfg_ts.js"), root] + (["--js"] if language == "js" else [])
        env = None
    elif language == "go":
        binary = os.path.join(scratch, "oracle_cfg_go")
        env = dict(os.environ, GOCACHE=os.path.join(scratch, "gocache"), GOPATH=os.path.join(scratch, "gopath"),
                   GOFLAGS="", GO111MODULE="off")
        subprocess.run(["go", "build", "-o", binary, os.path.join(HERE, "oracle_cfg_go.go")], env=env, check=True)
        command = [binary, root]
    else:
        command = ["/usr/bin/python3", os.path.join(HERE, "oracle_cfg_clang.py"), root] + \
            [f"-I{folder}" for folder in args.include] + ["-D__KERNEL__"] * args.kernel + configured_flags(args)
        env = None
    out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.strip()]


def kernel_generated(args):
    """The unpacked linux-headers folder of --kernel-configured (None
    without it)."""
    if not args.kernel_configured:
        return None
    import linux_truth
    return linux_truth.kernel_headers(args.fetched)


def configured_flags(args):
    generated = kernel_generated(args)
    if not generated:
        return []
    kconfig = [os.path.join(folder, "linux", "kconfig.h") for folder in args.include
               if os.path.exists(os.path.join(folder, "linux", "kconfig.h"))]
    return [f"-I{generated}/include", f"-I{generated}/arch/x86/include/generated",
            f"-I{generated}/arch/x86/include/generated/uapi", f"-I{generated}/include/generated/uapi",
            *[flag for k in kconfig[:1] for flag in ("--include-file", k)]]


def check_cfg_trees(args):
    """code_cfg of a TypeScript, JavaScript, Go or C tree's functions named
    once in their file, against the oracle of its language."""
    scores = []
    for source in args.tree:
        # Named by the folder and its parent: many packages keep a lib/.
        named = "/".join(os.path.abspath(source).rstrip("/").split("/")[-2:])
        scratch = os.path.join(args.scratch, f"cfg-{args.lang}-{named.replace('/', '-')}")
        trees.fresh_scratch(scratch)
        root = os.path.join(scratch, "tree")
        # A copy, not links: some trees are hard-linked to other checkouts.
        # (Under the folder's and its parent's name: an index passes over
        # a folder named dist or build.)
        shutil.copytree(source, os.path.join(root, named.replace("/", "-")), symlinks=False,
                        ignore=shutil.ignore_patterns("node_modules", "testdata", ".*"))
        if generated := kernel_generated(args):
            # Where cvn finds a configured tree's configuration.
            os.makedirs(os.path.join(root, "include", "generated"), exist_ok=True)
            shutil.copy(os.path.join(generated, "include", "generated", "autoconf.h"),
                        os.path.join(root, "include", "generated", "autoconf.h"))
        functions = oracle_functions(args, args.lang, root, scratch)
        functions = [f for f in functions if f["file"].endswith(CFG_EXTENSIONS[args.lang])]
        counted = collections.Counter((f["file"], f["name"]) for f in functions)
        functions = [f for f in functions if counted[(f["file"], f["name"])] == 1]
        questions = ((f["name"], f["file"], set(f["blocks"]), {tuple(e) for e in f["edges"]},
                      f"{f['name']} {f['file']}:{f['line']}")
                     for f in sample_of(functions, args.sample, key=lambda f: f"cfg {f['file']}:{f['line']}"))
        scores += judge_cfg_sample(CvnSession(os.path.abspath(args.cvn), root, scratch), f"{args.lang} {named}",
                                   questions, len(functions))
    return scores


DATAFLOW_ROW = re.compile(r"^  (\S+): def L(\d+) -> use (.+)$")


def check_dataflow(args):
    """code_dataflow(symbol, from) of defs named once in their file against
    the pairs `ast` gives by Python's scoping (oracle_dataflow.py)."""
    scores = []
    for package in args.package or CYCLE_PACKAGES[:2]:
        name, scratch, root, parsed = served_package(args, package, "dataflow")
        functions = functions_named_once(parsed)
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        score = Score(f"dataflow pairs {name}")
        outside = 0
        try:
            for d in sample_of(functions, args.sample, key=lambda d: f"dataflow {d.file}:{d.line}"):
                text, seconds = timed(session, "code_dataflow", {"symbol": d.name, "from": d.file[2:]})
                got = {(m[1], int(m[2]), int(use[1:])) for m in map(DATAFLOW_ROW.match, text.splitlines()) if m
                       for use in m[3].split(", ")}
                if not got and not text.startswith("No intra-function"):
                    got = {("?", 0, 0)}
                want, bound = oracle_dataflow(d.node)
                outside += len(bound - got)
                score.judge(f"{d.name} {d.file}:{d.line}", got - bound, want, seconds)
        finally:
            session.close()
        print(f"{name}: {len(functions)} functions named once in their file; uses of a name a nested def or class "
              f"or an import binds, not listed and not counted: {outside}")
        scores.append(score)
    return scores


FILES_ROW = re.compile(r"^  (\S+) \((\d+) functions, (\d+) classes\)$")
LARGE_ROW = re.compile(r"^ *(\d+) lines \u2502 (\S+) \((\w+)\) \u2502 (\S+):(\d+)$")


def second_names(module):
    """The names the graph holds as functions and methods that no def
    gives, counted by kind: a module's
    `alias = function` for a top-level def above it, a class body's for a
    method of that class above it or for a top-level class (the factory a
    `self._factory()` call makes). Of `a = b = f` only `b` is (the inner
    assignment is the one whose value is a name). A value joining names by
    `or` or `if else` counts when one of them is such a def."""
    top = {n.name: n.lineno for n in module.body if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef))}
    classes = {n.name: n.lineno for n in module.body if isinstance(n, ast.ClassDef)}
    count = collections.Counter()
    for scope in [module] + [n for n in ast.walk(module) if isinstance(n, ast.ClassDef)]:
        own = {} if scope is module else {n.name: n.lineno for n in scope.body
                                          if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef))}
        for statement in scope.body:
            if not (isinstance(statement, ast.Assign) and isinstance(statement.targets[-1], ast.Name)):
                continue
            known = top if scope is module else {**classes, **own}
            # `f = a or b`, `f = a if c else b`: the names it may give.
            names = [n.id for n in ast.walk(statement.value) if isinstance(n, ast.Name)] \
                if isinstance(statement.value, (ast.BoolOp, ast.IfExp)) else \
                [statement.value.id] if isinstance(statement.value, ast.Name) else []
            reached = {n for n in names if known.get(n, statement.lineno) < statement.lineno}
            if len(reached) == 1 and statement.targets[-1].id not in reached:
                count["function" if scope is module else "method"] += 1
    return count


def check_listing(args):
    """code_files (fast false, every file) against the tree's .py files and
    `ast`'s count of defs (nested ones included) and classes in each, and
    code_overview's totals of files, classes, functions and methods;
    code_hotspots large (limit --sample) against `ast`'s defs and classes
    by span, last line less first (the decorator's): each row one of them,
    the rows the largest ones."""
    scores = []
    for package in args.package or CYCLE_PACKAGES[:2]:
        name, scratch, root, parsed = served_package(args, package, "listing")
        want, aliases, spans, kinds = {}, collections.Counter(), collections.Counter(), collections.Counter()
        for file, (defs, module) in parsed.items():
            extra = second_names(module)
            aliases += extra
            kinds.update(d.kind for d in defs)
            want[file[2:]] = (sum(d.kind != "class" for d in defs) + sum(extra.values()),
                              sum(d.kind == "class" for d in defs))
            # A decorated def's node starts at its `def` line.
            for d in defs:
                spans[(d.name, file, d.line, d.end - d.line)] += 1
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        try:
            text, seconds = timed(session, "code_files", {"fast": False, "limit": 1000000})
            large, large_seconds = timed(session, "code_hotspots", {"type": "large", "limit": args.sample})
            overview, overview_seconds = timed(session, "code_overview", {})
        finally:
            session.close()
        got = {m[1]: (int(m[2]), int(m[3])) for m in map(FILES_ROW.match, text.splitlines()) if m}
        files = Score(f"code_files list {name}")
        files.judge(f"{name} files", set(got), set(want), seconds)
        counts = Tally(f"code_files counts {name}")
        for file in sorted(set(got) & set(want)):
            counts.judge(got[file] == want[file], f"{file}: functions, classes {got[file]}, ast {want[file]}", 0.0)
        rows = [m for m in map(LARGE_ROW.match, large.splitlines()) if m]
        # The walkers' inheritance markers ("A::extends::B") have their
        # class's lines: the tool lists every node but files and imports.
        markers = sum(1 for m in rows if "::" in m[2] and m[3] == "TYPE")
        blocks = [m for m in rows if not ("::" in m[2] and m[3] == "TYPE")]
        shown = Tally(f"hotspots large {name}")
        for m in blocks:
            key = (m[2], m[4], int(m[5]), int(m[1]))
            shown.judge(spans[key] > 0, f"{m[0].strip()}: no def or class of that name, line and span", large_seconds)
        largest = sorted((span for (_, _, _, span), n in spans.items() for _ in range(n)), reverse=True)
        ranked = Tally(f"hotspots rank {name}")
        ranked.judge([int(m[1]) for m in blocks] == largest[:len(blocks)],
                     f"spans {[int(m[1]) for m in blocks][:8]}, ast's largest {largest[:8]}", large_seconds)
        try:
            counted = json.loads(overview)
            counted = {k: counted.get(k) for k in ("files", "classes", "functions", "methods")}
        except ValueError:
            counted = overview[:80]
        expected = {"files": len(parsed), "classes": kinds["class"],
                    "functions": kinds["function"] + aliases["function"], "methods": kinds["method"] + aliases["method"]}
        totals = Tally(f"overview {name}")
        totals.judge(counted == expected, f"code_overview {counted}, ast {expected}", overview_seconds)
        scores.append(totals)
        print(f"{name}: {len(want)} files, {sum(aliases.values())} second names; hotspots large: {len(rows)} rows, "
              f"{markers} inheritance markers")
        scores += [files, counts, shown, ranked]
    return scores


MANIFESTS = ("Cargo.toml", "package.json", "go.mod")
DEPENDENCY_ROW = re.compile(r"^  (\S+)(?: (.*?))?(  \(dev\))?$")


def declared_dependencies(folder):
    """(ecosystem, name, version, dev) of what the folder's Cargo.toml,
    package.json and go.mod declare, read by Python's own TOML and JSON
    readers: a crate's tables for every target as well as its own, an npm
    package's optional dependencies as well (npm installs them), a module's
    requirements, indirect ones included. Build dependencies count as dev,
    as development and test ones do."""
    found = set()
    path = os.path.join(folder, "Cargo.toml")
    if os.path.exists(path):
        with open(path, "rb") as manifest:
            crate = tomllib.load(manifest)
        scopes = [crate] + [t for t in crate.get("target", {}).values() if isinstance(t, dict)]
        for scope in scopes:
            for table, dev in (("dependencies", False), ("dev-dependencies", True), ("build-dependencies", True)):
                for name, value in scope.get(table, {}).items():
                    version = value if isinstance(value, str) else value.get("version", "") \
                        if isinstance(value, dict) else ""
                    found.add(("cargo", name, version if isinstance(version, str) else "", dev))
    path = os.path.join(folder, "package.json")
    if os.path.exists(path):
        package = json.load(open(path, encoding="utf-8"))
        for table, dev in (("dependencies", False), ("optionalDependencies", False), ("devDependencies", True)):
            for name, version in (package.get(table) or {}).items():
                found.add(("npm", name, version if isinstance(version, str) else "", dev))
    path = os.path.join(folder, "go.mod")
    if os.path.exists(path):
        inside = False
        for line in open(path, encoding="utf-8"):
            line = line.split("//")[0].strip()
            if line.startswith("require ("):
                inside = True
            elif inside and line == ")":
                inside = False
            elif inside or line.startswith("require "):
                words = (line if inside else line[len("require "):]).split()
                if words:
                    found.add(("go", words[0], words[1] if len(words) > 1 else "", False))
    return found


def check_deps(args):
    """code_deps of each --tree folder, its manifests alone served as the
    project, against what they declare (declared_dependencies)."""
    score = Score("code_deps records")
    for index, folder in enumerate(args.tree):
        scratch = os.path.join(args.scratch, f"deps-{index}")
        trees.fresh_scratch(scratch)
        root = os.path.join(scratch, "tree")
        os.makedirs(root)
        for manifest in MANIFESTS:
            if os.path.exists(os.path.join(folder, manifest)):
                shutil.copy(os.path.join(folder, manifest), root)
        want = declared_dependencies(root)
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        try:
            text, seconds = timed(session, "code_deps", {})
        finally:
            session.close()
        got, ecosystem = set(), None
        for row in text.splitlines():
            if (heading := re.match(r"^(\w+) \(\d+\):$", row)):
                ecosystem = heading[1]
            elif ecosystem and (m := DEPENDENCY_ROW.match(row)):
                got.add((ecosystem, m[1], (m[2] or "").strip(), bool(m[3])))
        score.judge(os.path.basename(folder.rstrip("/")), got, want, seconds)
    return [score]


def check_listing_c(args):
    """code_files (fast false) of each --tree folder of C (copied) against
    universal-ctags: its .c and .h files, and in each the function
    definitions (kind f) and the structs with a body (kind s) ctags finds."""
    scores = []
    for index, folder in enumerate(args.tree):
        name = os.path.basename(folder.rstrip("/"))
        scratch = os.path.join(args.scratch, f"listing-c-{index}")
        trees.fresh_scratch(scratch)
        root = os.path.join(scratch, "tree")
        trees.link_tree(folder, root, writable=True)
        files = [f[2:] if f.startswith("./") else f for f in trees.walk(root, (".c", ".h"))]
        want = {}
        for file in files:
            tags = subprocess.run(["ctags", "-x", "--c-kinds=fs", "--language-force=C", "./" + file], cwd=root,
                                  capture_output=True, text=True, check=True).stdout.splitlines()
            kinds = collections.Counter(row.split()[1] for row in tags if len(row.split()) > 1)
            want[file] = (kinds["function"], kinds["struct"])
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        try:
            text, seconds = timed(session, "code_files", {"fast": False, "limit": 1000000})
        finally:
            session.close()
        got = {m[1]: (int(m[2]), int(m[3])) for m in map(FILES_ROW.match, text.splitlines()) if m}
        listed = Score(f"code_files list {name}")
        listed.judge(f"{name} files", set(got), set(want), seconds)
        counts = Tally(f"files {name}"[:18])
        for file in sorted(set(got) & set(want)):
            counts.judge(got[file] == want[file], f"{file}: functions, structs {got[file]}, ctags {want[file]}", 0.0)
        scores += [listed, counts]
    return scores


def check_dataflow_trees(args):
    """code_dataflow of a TypeScript, JavaScript or Go --tree's functions
    named once in their file against the TypeScript compiler's syntax tree
    (oracle_dataflow_ts.js) or go/ast (oracle_dataflow_go.go)."""
    scores = []
    for index, source in enumerate(args.tree):
        name = "/".join(os.path.abspath(source).rstrip("/").split("/")[-2:])
        scratch = os.path.join(args.scratch, f"dataflow-{args.lang}-{index}")
        trees.fresh_scratch(scratch)
        root = os.path.join(scratch, "tree")
        trees.link_tree(source, root)
        env = None
        if args.lang == "go":
            binary = os.path.join(scratch, "oracle_dataflow_go")
            env = dict(os.environ, GOCACHE=os.path.join(scratch, "gocache"), GOPATH=os.path.join(scratch, "gopath"),
                       GOFLAGS="", GO111MODULE="off")
            subprocess.run(["go", "build", "-o", binary, os.path.join(HERE, "oracle_dataflow_go.go")], env=env,
                           check=True)
            command = [binary, root]
        else:
            command = ["node", os.path.join(HERE, "oracle_dataflow_ts.js"), root] + \
                (["--js"] if args.lang == "js" else [])
        out = subprocess.run(command, env=env, capture_output=True, text=True, check=True).stdout
        functions = [json.loads(row) for row in out.splitlines() if row.strip()]
        counted = collections.Counter((f["file"], f["name"]) for f in functions)
        functions = [f for f in functions if counted[(f["file"], f["name"])] == 1]
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        score = Score(f"dataflow pairs {name}")
        try:
            for f in sample_of(functions, args.sample, key=lambda f: f"dataflow {f['file']}:{f['line']}"):
                text, seconds = timed(session, "code_dataflow", {"symbol": f["name"], "from": f["file"][2:]})
                got = {(m[1], int(m[2]), int(use[1:])) for m in map(DATAFLOW_ROW.match, text.splitlines()) if m
                       for use in m[3].split(", ")}
                if not got and not text.startswith("No intra-function"):
                    got = {("?", 0, 0)}
                score.judge(f"{f['name']} {f['file']}:{f['line']}", got, {tuple(p) for p in f["pairs"]}, seconds)
        finally:
            session.close()
        print(f"{name}: {len(functions)} functions named once in their file")
        scores.append(score)
    return scores


def ast_shape(node):
    """A def's `ast` dump with its own name and its docstring set aside (the
    tool reads neither as code), positions left out."""
    clone = copy.copy(node)
    clone.name = ""
    body = node.body
    if body and isinstance(body[0], ast.Expr) and isinstance(body[0].value, ast.Constant) and \
            isinstance(body[0].value.value, str):
        body = body[1:]
    clone.body = body
    return ast.dump(clone, include_attributes=False)


DUPLICATE_MEMBER = re.compile(r"^  - (\S+) \((\S+):(\d+)\)$")


def check_duplicates(args):
    """code_duplicates (min_lines 4, every group) against the defs of four
    lines or more whose `ast` dumps, names and docstrings aside, are equal:
    the pairs of functions both put in one group."""
    scores = []
    for package in args.package or DUPLICATE_PACKAGES:
        name, scratch, root, parsed = served_package(args, package, "dups")
        defs = [d for found, _ in parsed.values() for d in found if d.kind != "class"]
        by_shape, at = collections.defaultdict(list), {}
        for d in defs:
            first = min([x.lineno for x in d.node.decorator_list] + [d.node.lineno])
            if d.node.end_lineno - d.node.lineno + 1 >= 4:
                by_shape[ast_shape(d.node)].append((d.file, d.node.lineno))
            at[(d.file, d.node.lineno)] = at[(d.file, first)] = (d.file, d.node.lineno, d.name)
        want = {tuple(sorted((a, b))) for group in by_shape.values() for a in group for b in group if a < b}
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        try:
            text, seconds = timed(session, "code_duplicates", {"min_lines": 4, "max_groups": 1000000})
        finally:
            session.close()
        groups, current = [], None
        for row in text.splitlines():
            if row.startswith("\u2014 Group "):
                current = []
                groups.append(current)
            elif (m := DUPLICATE_MEMBER.match(row)) and current is not None:
                found = at.get((m[2], int(m[3])))
                current.append(found[:2] if found else (m[2], int(m[3])))
        got = {tuple(sorted((a, b))) for group in groups for a in group for b in group if a < b}
        score = Score(f"duplicate pairs {name}")
        score.judge(f"{name} code_duplicates", got, want, seconds)
        named = {p: at.get(p[0], (0, 0, "?"))[2] == at.get(p[1], (0, 0, "?"))[2] for p in want}
        print(f"{name}: {len(defs)} defs; ast groups {sum(len(g) > 1 for g in by_shape.values())}, pairs {len(want)} "
              f"({sum(named.values())} of one name); cvn groups {len(groups)}, pairs {len(got)}; "
              f"missed pairs of one name {sum(1 for p in want - got if named[p])}, of two names "
              f"{sum(1 for p in want - got if not named[p])}")
        if args.details:
            for pair in sorted(p for p in want - got if named[p]):
                print(f"    missed, one name: {at[pair[0]][2]} {pair[0][0]}:{pair[0][1]} and {pair[1][0]}:{pair[1][1]}")
        scores.append(score)
    return scores


def main():
    parser = bench_arguments("flow_truth")
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--package", action="append",
                        help="cycles, cfg: a Python package, a name in Debian's dist-packages or an absolute folder")
    parser.add_argument("--history", action="append",
                        help="diff: a standard library package whose releases make the history (repeatable)")
    parser.add_argument("--only", choices=["cycles", "diff", "cfg", "dups", "dataflow", "listing", "deps"])
    parser.add_argument("--lang", choices=sorted(CFG_EXTENSIONS),
                        help="cfg: judge the --tree folders of this language against its oracle, not Python")
    parser.add_argument("--tree", action="append", default=[], help="cfg with --lang: a source folder (copied); deps: a folder whose manifests are judged")
    parser.add_argument("--include", action="append", default=[], help="cfg with --lang c: a header folder clang reads")
    parser.add_argument("--kernel", action="store_true", help="cfg with --lang c: the tree is Linux's (__KERNEL__)")
    parser.add_argument("--kernel-configured", action="store_true",
                        help="cfg with --lang c --kernel: clang reads Debian's amd64 configuration (its "
                             "autoconf.h through kconfig.h) and the copied tree holds that autoconf.h, as an "
                             "in-tree build leaves it")
    parser.add_argument("--fetched", default="/tmp/call_truth-npm",
                        help="where --kernel-configured's linux-headers package is kept (as call_truth's)")
    args = parser.parse_args()
    args.history = args.history or ["asyncio", "email"]
    scores = []
    if args.only in (None, "cycles"):
        scores += check_cycles(args)
    if args.only in (None, "diff"):
        scores += check_diff(args)
    if args.only in (None, "cfg"):
        scores += check_cfg_trees(args) if args.lang else check_cfg(args)
    if args.only in (None, "dups"):
        scores += check_duplicates(args)
    if args.only == "deps":
        scores += check_deps(args)
    if args.only in (None, "listing"):
        scores += check_listing_c(args) if args.lang == "c" else check_listing(args)
    if args.only in (None, "dataflow"):
        scores += check_dataflow_trees(args) if args.lang in ("ts", "js", "go") else check_dataflow(args)
    report(scores, args)


if __name__ == "__main__":
    main()
