#!/usr/bin/python3
"""What `code_context` answers on Lua and PHP code nobody here wrote, judged
by the calls running programs made: call_truth/lua_trace_truth.py's trace
(a `debug.sethook` "call" hook over Penlight's tests, busted running three
test folders and LDoc documenting Penlight) and call_truth/php_trace_truth.py's
(Xdebug's function trace of each package's own PHPUnit suite).

    context_trace_truth.py [--tree lua-libs|php-parser|php-monolog|php-twig|php-guzzle-psr7 ...]
                           [--sample 60] [--fetched-debian DIR] [--work DIR] [--details]

The trees and traces are those judges' (the same `--fetched-debian`, and
`--work` for Lua's, reuse their packages and traces). Each traced call is
joined to cvn's graph as that judge joins it: for Lua the callee is cvn's
function node starting on the line the hook gives and the caller cvn's
innermost function node around the call site; for PHP each traced function
is cvn's node of its name whose lines hold its first line. Of the functions
that ran and that cvn holds, `--sample` are picked by a digest of their
place, and code_context is asked as an agent asks it: the node's name with
its file (a PHP method as `Class.method`).

Each answer is judged in three parts:

- definition: its `// File: path:first-end` header names the file and the
  first line the running function was entered at;
- called by: of the functions the run saw call it from another file that
  is no test file (the tool's "Called by" leaves its own file and test
  files out, and counts them), those listed;
- calls: of the functions the run saw its body call, those listed under
  "Calls" (a PHP constructor as the class `new` makes).

Recall is over what the run saw; a listed row the run did not see is not
shown wrong (the run covers only what its programs did), so each part's
"seen" share is how many listed rows the run confirms: a floor of their
precision.
"""
import collections
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
import lua_trace_truth as lua  # noqa: E402
import php_trace_truth as php  # noqa: E402
from call_truth import debian_sources  # noqa: E402
from cvn_graph import EDGES, CvnSession  # noqa: E402
from trace_join import NODES, TreeGraph  # noqa: E402
from trees import fresh_scratch, link_tree  # noqa: E402
from tool_truth import CALL_ROW, Tally, bench_arguments, is_test_file, sample_of, timed  # noqa: E402

HEADER = re.compile(r"^// File: (\S+):(\d+)-(\d+)", re.M)


def sections(text):
    """The "Called by" and "Calls" parts of a code_context answer."""
    _, _, rest = text.partition("\n--- Called by")
    callers, _, rest = rest.partition("\n--- Calls")
    callees = re.split(r"\n--- (?:Knowledge|Smelted Insights|Biography) ---", rest)[0]
    return callers, callees


def member(name):
    """A function's own name: `write` of `Stream.write`, `List:append`, `A::b`."""
    return re.split(r"[.:]", name)[-1]


def listed(section):
    """(own name, file) of each row, paths relative to the tree's root."""
    return {(member(m[1]), m[2].removeprefix("./")) for m in map(CALL_ROW.match, section.splitlines()) if m}


class Rows:
    def __init__(self):
        self.want = self.found = self.got = self.seen = 0

    def add(self, got, want):
        self.want += len(want)
        self.found += len(got & want)
        self.got += len(got)
        self.seen += len(got & want)

    def line(self, name):
        recall = 100.0 * self.found / self.want if self.want else 100.0
        seen = 100.0 * self.seen / self.got if self.got else 100.0
        return f"{name:12} rows: R {recall:5.1f} ({self.found}/{self.want})  seen by the run {seen:5.1f} ({self.seen}/{self.got})"


def traced_pairs(args, session, libraries, trace_file):
    """(caller node, callee node) pairs the run made, over cvn's graph."""
    graph = TreeGraph(session.query(EDGES), session.query(NODES), session.index_seconds)

    def rel(source):
        path = os.path.normpath(source[1:]) if source.startswith("@") else ""
        return path[len(libraries) + 1:] if path.startswith(libraries + "/") and "/ldoc/builtin/" not in path else None

    pairs = set()
    for row in open(trace_file):
        fields = row.rstrip("\n").split("\t")
        if fields[0] == "tail" or len(fields) != 6:
            continue
        site_source, site_line, callee_source, first_line, how, _ = fields
        site_file, callee_file = rel(site_source), rel(callee_source)
        if site_file is None or callee_file is None or how not in lua.NAMED:
            continue
        target = graph.function_starting(callee_file, int(first_line))
        caller = graph.caller_of(site_file, int(site_line))
        if target is not None and caller in graph.by_id:
            pairs.add((caller, target))
    return graph, pairs


def lua_tree(args):
    """(tree, session, graph, pairs) of the Lua libraries and their trace."""
    into = args.fetched_debian
    os.makedirs(into, exist_ok=True)
    root = lua.unpacked_libraries(into)
    sources = [debian_sources(package, version, into) for package, version, _, _ in lua.SOURCES]
    work = os.path.join(args.work, "lua-libs")
    os.makedirs(work, exist_ok=True)
    trace_file, _, _ = lua.trace(root, sources, work)
    libraries = os.path.join(root, "usr", "share", "lua", "5.1")
    scratch = os.path.join(args.scratch, "lua-libs")
    fresh_scratch(scratch)
    tree = os.path.join(scratch, "tree")
    link_tree(libraries, tree)
    shutil.rmtree(os.path.join(tree, "ldoc", "builtin"))
    session = CvnSession(os.path.abspath(args.cvn), tree, os.path.join(scratch, "cvn"))
    graph, pairs = traced_pairs(args, session, libraries, trace_file)
    return session, graph, pairs


def php_tree(name, args):
    """(session, graph, pairs) of a PHP package and its suite's trace."""
    package, version, folders = php.TREES[name][:3]
    into = os.path.join(args.fetched_debian, name)
    os.makedirs(into, exist_ok=True)
    source = debian_sources(package, version, into)
    work = os.path.join(into, "oracle")
    os.makedirs(work, exist_ok=True)
    answer = php.oracle(name, source, work)
    scratch = os.path.join(args.scratch, name)
    fresh_scratch(scratch)
    tree = os.path.join(scratch, "tree")
    for folder in folders:
        link_tree(source, tree, folder)
    session = CvnSession(os.path.abspath(args.cvn), tree, os.path.join(scratch, "cvn"))
    graph = TreeGraph(session.query(EDGES), session.query(php.NODES), session.index_seconds)
    node = {t: php.node_of([f[0], *f[1:]], t, graph.by_file) for t, f in answer["functions"].items()}
    pairs = set()
    for caller, callee, file, line, _ in answer["pairs"]:
        if node.get(caller) and node.get(callee) and php.short(callee).lower() not in php.IMPLICIT:
            pairs.add((node[caller], node[callee]))
    return session, graph, pairs


def question(graph, node):
    """What an agent asks of a node: its name (a PHP method's with its
    class's) and its file."""
    _, file, start, end, name, kind = graph.by_id[node]
    if file.endswith(".php") and kind == "METHOD":
        around = [n for n in graph.by_file[file] if n[5] in php.TYPE_NODES and n[2] <= start and end <= n[3]]
        if around:
            name = max(around, key=lambda n: n[2])[4] + "." + name
    return {"name": name, "file": file}


def judge_tree(name, args, tallies, rows):
    session, graph, pairs = lua_tree(args) if name == "lua-libs" else php_tree(name, args)
    try:
        callers_of, callees_of = collections.defaultdict(set), collections.defaultdict(set)
        for caller, callee in pairs:
            callers_of[callee].add(caller)
            callees_of[caller].add(callee)
        ran = sorted(set(callers_of) | set(callees_of))
        asked = sample_of(ran, args.sample, key=lambda n: f"ctx {graph.by_id[n][1]}:{graph.by_id[n][2]}")
        print(f"{name}: {len(graph.by_id)} nodes, {len(pairs)} traced pairs over {len(ran)} functions that ran; "
              f"{len(asked)} asked; indexed in {session.index_seconds:.1f} s")

        def key(node):
            # (A PHP constructor is listed as the class it makes, `new Param`.)
            if member(graph.by_id[node][4]) == "__construct":
                return member(question(graph, node)["name"].rsplit(".", 1)[0]), graph.by_id[node][1]
            return member(graph.by_id[node][4]), graph.by_id[node][1]

        for node in asked:
            arguments = question(graph, node)
            file, first = graph.by_id[node][1], graph.by_id[node][2]
            text, seconds = timed(session, "code_context", arguments)
            shown = HEADER.search(text)
            place = (shown[1].removeprefix("./"), int(shown[2])) if shown else None
            asked_as = f"{arguments['name']} ({file}:{first})"
            tallies["definition"].judge(place == (file, first), f"{asked_as}: got {place}", seconds)
            callers, callees = sections(text)
            for part, section, want in (
                    ("called by", callers, {key(c) for c in callers_of[node]
                                            if graph.by_id[c][1] != file and not is_test_file("./" + graph.by_id[c][1])}),
                    ("calls", callees, {key(c) for c in callees_of[node]})):
                got = listed(section)
                rows[part].add(got, want)
                if args.details:
                    for row in sorted(got - want):
                        print(f"    unseen {part}: {asked_as} {'<-' if part == 'called by' else '->'} {row}")
                tallies[part].judge(want <= got, f"{asked_as}: missing {sorted(want - got)[:4]}", seconds)
    finally:
        session.close()


def main():
    parser = bench_arguments("context_trace_truth")
    parser.add_argument("--tree", action="append", choices=["lua-libs", *sorted(php.TREES)])
    parser.add_argument("--sample", type=int, default=60, help="functions that ran, asked about, a tree")
    parser.add_argument("--fetched-debian", default="/tmp/lua_trace_truth-debian")
    parser.add_argument("--work", default="/tmp/lua_trace_truth-traces", help="where lua_trace_truth.py keeps its trace")
    args = parser.parse_args()
    for name in args.tree or ["lua-libs"]:
        tallies = {part: Tally(f"{part}") for part in ("definition", "called by", "calls")}
        rows = {"called by": Rows(), "calls": Rows()}
        judge_tree(name, args, tallies, rows)
        for tally in tallies.values():
            print(tally.line())
            for example in tally.wrong[:None if args.details else 3]:
                print("    " + example)
        for part, counted in rows.items():
            print(counted.line(part))
    if not args.keep:
        shutil.rmtree(args.scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
