#!/usr/bin/python3
"""Which tests name and reach a function, by cvn against `ast` and jedi.

    test_truth.py [--cvn build/src/cvn] [--scratch /tmp/test_truth] [--sample 40] [--details]
    test_truth.py --tree pyflakes --tree json

Each tree is a Python package served with the tests it ships (see TREES).
`code_test_for(name)` is judged against the lines of the test files where
`ast` finds code naming the identifier (oracle_test_mentions.py): a line
listed that holds the name only inside a longer word (the tool's search is
by text, `get` in `getter`) or only in a string or comment counts as
extra, told apart in the report. `code_test_coverage(name)` is judged
against the test code jedi's calls reach the function from
(call_truth/oracle_jedi.py): the functions of test files and test files'
top levels that call it, or call a caller of it, within six calls. The
names asked are functions and classes of the package's own (not test)
files that the whole tree defines once, so asking by the bare name means
that one.

`--js-tree fast-uri` judges `code_test_coverage` on a JavaScript package
with its tape tests (`test/*.test.js`), from the pinned npm tree: the
definitions are oracle_ts_definitions.js's, the calls the TypeScript
checker's (call_truth/oracle_ts.js, allowJs); a call inside a test's
nameless callback is its file's top level, as the tool records it.
"""
import collections
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from relation_truth import Score  # noqa: E402
from tool_truth import bench_arguments, definitions_of, report, sample_of, timed  # noqa: E402
from oracle_test_mentions import TEST_FOLDERS, is_test_file  # noqa: E402

PYENV_LIB = "/root/.pyenv/versions/3.11.7/lib/python3.11"
# (folder of the tree, source) pairs: the package and its tests.
TREES = {
    "pyflakes": (("pyflakes", os.path.join(trees.DIST_PACKAGES, "pyflakes")),),
    "json": (("json", os.path.join(PYENV_LIB, "json")), ("test/test_json", os.path.join(PYENV_LIB, "test", "test_json"))),
    "unittest": (("unittest", os.path.join(PYENV_LIB, "unittest")),),
    "lib2to3": (("lib2to3", os.path.join(PYENV_LIB, "lib2to3")),),
}
REACH_DEPTH = 6
# JavaScript packages that ship their tests (`test/*.test.js`, tape), read
# from this repository's pinned npm tree: (folder, the files copied).
NPM = os.path.join(HERE, "..", "..", "third_party", "npm", "node_modules")
JS_TREES = {"fast-uri": ("fast-uri", ("index.js", "lib", "test", "package.json"))}

FILE_HEAD = re.compile(r"^\*\*(.+)\*\*$")
LINE_ROW = re.compile(r"^  \u2022 Line (\d+)$")
TEST_ROW = re.compile(r"^  (\S+) \((\S+)\)$")
TOP_ROW = re.compile(r"^  (\S+) \(top-level test code\)$")


def served_tree(args, name):
    scratch = os.path.join(args.scratch, name)
    trees.fresh_scratch(scratch)
    root = os.path.join(scratch, "tree")
    for folder, source in TREES[name]:
        trees.link_tree(source, os.path.join(root, folder))
    files = ["./" + f for f in trees.walk(root, (".py",))]
    parsed = {f: p for f, p in ((f, definitions_of(root, f)) for f in files) if p}
    return scratch, root, parsed


def run_oracles(root, scratch):
    mentions_out = os.path.join(scratch, "mentions.json")
    subprocess.run([sys.executable, os.path.join(HERE, "oracle_test_mentions.py"), root, mentions_out], check=True)
    jedi_out = os.path.join(scratch, "jedi.jsonl")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "call_truth", "oracle_jedi.py"), root, jedi_out,
                    "--jobs", "4"], check=True, capture_output=True)
    return json.load(open(mentions_out)), [json.loads(line) for line in open(jedi_out)]


def caller_of(defs, line):
    """The innermost def or class of a file holding a line, None at module level."""
    best = None
    for d in defs:
        if d.first <= line <= d.end and (best is None or best.line <= d.line):
            best = d
    return best


def callers_graph(parsed, sites):
    """{(file, def line) of a def or class: the set of its callers}, a
    caller being a Definition or a file's top level (the file's name)."""
    callers = collections.defaultdict(set)
    for row in sites:
        defs = parsed.get(row["file"], ([], None))[0]
        for site in row["sites"]:
            if site["k"] != "in":
                continue
            caller = caller_of(defs, site["s"]) or row["file"]
            for target in site["t"]:
                callers[(target[0], target[2])].add(caller)
    # Calling a class runs its own `__init__`: the class's callers are its.
    for defs, _ in parsed.values():
        classes = {d.name: d for d in defs if d.kind == "class"}
        for d in defs:
            if d.name == "__init__" and d.owner in classes and classes[d.owner].line < d.line <= classes[d.owner].end:
                callers[(d.file, d.line)] |= callers.get((d.file, classes[d.owner].line), set())
    return callers


def key_of(caller):
    return caller if isinstance(caller, str) else (caller.file, caller.line)


def is_js_test_file(relative):
    """A JavaScript test file: a `.test.js` suffix or its like, or one
    below a test folder (TEST_FOLDERS)."""
    return relative.endswith((".test.js", ".spec.js")) or bool(
        TEST_FOLDERS.intersection(relative.split(os.sep)[:-1]))


def reaching_tests(callers, d, is_test_file=is_test_file):
    """The test code that reaches `d` within REACH_DEPTH calls: (name, file)
    of test files' functions and methods, (file, file) of their top levels."""
    frontier, seen, found = [(d.file, d.line)], {(d.file, d.line)}, set()
    for _ in range(REACH_DEPTH):
        following = []
        for key in frontier:
            for caller in callers.get(key, ()):
                if isinstance(caller, str):
                    if is_test_file(caller[2:]):
                        found.add((caller, caller))
                elif caller.kind != "class" and is_test_file(caller.file[2:]):
                    found.add((caller.name, caller.file))
                if key_of(caller) not in seen:
                    seen.add(key_of(caller))
                    following.append(key_of(caller))
        frontier = following
    return found


def asked_names(parsed):
    """Functions, methods and classes of the package's own files whose name
    the tree defines once."""
    counted = collections.Counter(d.name for defs, _ in parsed.values() for d in defs)
    return [d for defs, _ in parsed.values() for d in defs
            if counted[d.name] == 1 and not is_test_file(d.file[2:]) and len(d.name) > 2]


def test_for_lines(text):
    got, file = set(), None
    for line in text.splitlines():
        head = FILE_HEAD.match(line)
        if head:
            file = head[1] if head[1].startswith("./") else "./" + head[1]
            continue
        row = LINE_ROW.match(line)
        if row and file:
            got.add((file, int(row[1])))
    return got


def extra_kind(root, name, at):
    """Why a listed line the oracle lacks holds the name: "longer word"
    (only inside a longer identifier), "text" (a whole word, in a string or
    comment), or "none" (the line does not hold it at all)."""
    try:
        line = open(os.path.join(root, at[0][2:]), encoding="utf-8", errors="replace").read().splitlines()[at[1] - 1]
    except (OSError, IndexError):
        return "none"
    if re.search(rf"(?<![A-Za-z0-9_]){re.escape(name)}(?![A-Za-z0-9_])", line):
        return "text"
    return "longer word" if name in line else "none"


def check_test_for(session, root, parsed, mentions, sample, score, extras):
    named = [d for d in asked_names(parsed) if d.name in mentions["names"]]
    unnamed = [d for d in asked_names(parsed) if d.name not in mentions["names"]]
    for d in sample_of(named, sample, key=lambda d: f"test_for {d.file}:{d.line}") + \
            sample_of(unnamed, max(1, sample // 8), key=lambda d: f"test_for {d.file}:{d.line}"):
        text, seconds = timed(session, "code_test_for", {"name": d.name})
        got = test_for_lines(text)
        want = {(f, line) for f, lines in mentions["names"].get(d.name, {}).items() for line in lines}
        for at in got - want:
            extras[extra_kind(root, d.name, at)] += 1
        score.judge(f"{d.name} ({d.file}:{d.line})", got, want, seconds)


def coverage_rows(text):
    got = set()
    for line in text.splitlines():
        top = TOP_ROW.match(line)
        if top:
            file = top[1] if top[1].startswith("./") else "./" + top[1]
            got.add((file, file))
            continue
        row = TEST_ROW.match(line)
        if row:
            got.add((row[1], row[2] if row[2].startswith("./") else "./" + row[2]))
    return got


def check_coverage(session, parsed, callers, sample, score):
    reached = [(d, reaching_tests(callers, d)) for d in asked_names(parsed) if d.kind != "class"]
    tested = [(d, want) for d, want in reached if want]
    untested = [(d, want) for d, want in reached if not want]
    for d, want in sample_of(tested, sample, key=lambda p: f"coverage {p[0].file}:{p[0].line}") + \
            sample_of(untested, max(1, sample // 8), key=lambda p: f"coverage {p[0].file}:{p[0].line}"):
        text, seconds = timed(session, "code_test_coverage", {"name": d.name})
        score.judge(f"{d.name} ({d.file}:{d.line})", coverage_rows(text), want, seconds)
    return len(tested), len(untested)


class JsDefinition:
    """One definition of oracle_ts_definitions.js --ranges, read as the
    Python checks read an `ast` one."""

    def __init__(self, row):
        self.file, self.name, self.line, self.first, self.end = row["f"], row["n"], row["l"], row["s"], row["e"]
        self.kind = "class" if row["k"] in ("class", "interface") else "function"
        self.owner = row["o"]


def js_oracle(root, scratch):
    """The tree's definitions by file, and the callers of each (file, name
    line) by the TypeScript checker's calls (call_truth/oracle_ts.js)."""
    out = subprocess.run(["node", os.path.join(HERE, "..", "call_truth", "oracle_ts_definitions.js"), root, "--ranges",
                          "--js"], check=True, capture_output=True, text=True).stdout
    defs = collections.defaultdict(list)
    for line in out.splitlines():
        d = JsDefinition(json.loads(line))
        defs[d.file].append(d)
    listed = os.path.join(scratch, "files.txt")
    with open(listed, "w") as handle:
        handle.write("\n".join(f[2:] for f in ["./" + f for f in trees.walk(root, (".js",))]) + "\n")
    sites_out = os.path.join(scratch, "sites.jsonl")
    subprocess.run(["node", os.path.join(HERE, "..", "call_truth", "oracle_ts.js"), root, sites_out, "--files-from",
                    listed, "--js"], check=True, capture_output=True)
    callers = collections.defaultdict(set)
    for line in open(sites_out):
        row = json.loads(line)
        held = [d for d in defs.get(row["file"], []) if d.kind != "class"]
        for site in row["sites"]:
            if site["k"] != "in":
                continue
            around = [d for d in held if d.first <= site["s"] <= d.end]
            caller = max(around, key=lambda d: d.first) if around else row["file"]
            for target in site["t"]:
                for d in defs.get(target[0], []):
                    if d.name == target[3] and target[1] <= d.first <= target[2] or \
                            d.name == target[3] and target[1] <= d.line <= target[2]:
                        callers[(d.file, d.line)].add(caller)
    # `new Parser()` runs the class's own constructor.
    for file, found in defs.items():
        classes = {d.name: d for d in found if d.kind == "class"}
        for d in found:
            if d.name == "constructor" and d.owner in classes:
                callers[(file, d.line)] |= callers.get((file, classes[d.owner].line), set())
    return defs, callers


def check_js_coverage(args, name, scores):
    folder, kept = JS_TREES[name]
    scratch = os.path.join(args.scratch, name)
    trees.fresh_scratch(scratch)
    root = os.path.join(scratch, "tree")
    for part in kept:
        source = os.path.join(NPM, folder, part)
        if os.path.isdir(source):
            trees.link_tree(source, os.path.join(root, part))
        else:
            os.makedirs(root, exist_ok=True)
            os.link(source, os.path.join(root, part))
    defs, callers = js_oracle(root, scratch)
    counted = collections.Counter(d.name for found in defs.values() for d in found)
    asked = [d for found in defs.values() for d in found
             if d.kind != "class" and counted[d.name] == 1 and not is_js_test_file(d.file[2:]) and len(d.name) > 2]
    reached = [(d, reaching_tests(callers, d, is_js_test_file)) for d in asked]
    score = Score(f"test_coverage {name}")
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    try:
        tested = [p for p in reached if p[1]]
        untested = [p for p in reached if not p[1]]
        for d, want in sample_of(tested, args.sample, key=lambda p: f"coverage {p[0].file}:{p[0].line}") + \
                sample_of(untested, max(1, args.sample // 8), key=lambda p: f"coverage {p[0].file}:{p[0].line}"):
            text, seconds = timed(session, "code_test_coverage", {"name": d.name})
            score.judge(f"{d.name} ({d.file}:{d.line})", coverage_rows(text), want, seconds)
    finally:
        session.close()
    print(f"{name}: functions asked by name that the checker's calls reach from tests: {len(tested)}, "
          f"that none reach: {len(untested)}")
    scores.append(score)


def main():
    parser = bench_arguments("test_truth")
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--tree", action="append", choices=sorted(TREES))
    parser.add_argument("--only", choices=["test_for", "coverage"])
    parser.add_argument("--js-tree", action="append", choices=sorted(JS_TREES),
                        help="coverage of a JavaScript package's functions from its own tests")
    args = parser.parse_args()
    scores = []
    for name in args.js_tree or []:
        check_js_coverage(args, name, scores)
    for name in (args.tree or sorted(TREES)) if not args.js_tree or args.tree else []:
        scratch, root, parsed = served_tree(args, name)
        mentions, sites = run_oracles(root, scratch)
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        try:
            if args.only in (None, "test_for"):
                score, extras = Score(f"test_for lines {name}"), collections.Counter()
                check_test_for(session, root, parsed, mentions, args.sample, score, extras)
                print(f"{name}: {len(mentions['files'])} test files; test_for lines the oracle lacks: "
                      f"{dict(extras)}")
                scores.append(score)
            if args.only in (None, "coverage"):
                score = Score(f"test_coverage {name}")
                tested, untested = check_coverage(session, parsed, callers_graph(parsed, sites), args.sample, score)
                print(f"{name}: functions asked by name that jedi's calls reach from tests: {tested}, "
                      f"that none reach: {untested}")
                scores.append(score)
        finally:
            session.close()
    report(scores, args)


if __name__ == "__main__":
    main()
