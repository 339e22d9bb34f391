#!/usr/bin/python3
"""What `code_context` answers on Lua code nobody here wrote, judged by the
calls running programs made (call_truth/lua_trace_truth.py's trace: a
`debug.sethook` "call" hook over Penlight's tests, busted running three
test folders and LDoc documenting Penlight).

    context_trace_truth.py [--sample 60] [--fetched-debian DIR] [--work DIR] [--details]

The tree and the trace are lua_trace_truth.py's (the same `--fetched-debian`
and `--work` reuse its packages and its trace). Each traced call is joined
to cvn's graph as that judge joins it: the callee is cvn's function node
starting on the line the hook gives, the caller cvn's innermost function
node around the call site. Of the functions that ran and that cvn holds,
`--sample` are picked by a digest of their place, and code_context is asked
as an agent asks it: the node's name with its file.

Each answer is judged in three parts:

- definition: its `// File: path:first-end` header names the file and the
  first line the running function was entered at;
- called by: of the functions the run saw call it from another file (the
  tool's "Called by" leaves the definition's own file out), those listed;
- calls: of the functions the run saw its body call, those listed under
  "Calls".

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
from call_truth import debian_sources  # noqa: E402
from cvn_graph import EDGES, CvnSession  # noqa: E402
from trace_join import NODES, TreeGraph  # noqa: E402
from trees import fresh_scratch, link_tree  # noqa: E402
from tool_truth import CALL_ROW, Tally, bench_arguments, report, sample_of, timed  # noqa: E402

HEADER = re.compile(r"^// File: (\S+):(\d+)-(\d+)", re.M)


def sections(text):
    """The "Called by" and "Calls" parts of a code_context answer."""
    _, _, rest = text.partition("\n--- Called by")
    callers, _, rest = rest.partition("\n--- Calls")
    callees = re.split(r"\n--- (?:Knowledge|Smelted Insights|Biography) ---", rest)[0]
    return callers, callees


def listed(section):
    """(name, file) of each row, paths relative to the tree's root."""
    return {(m[1], m[2].removeprefix("./")) for m in map(CALL_ROW.match, section.splitlines()) if m}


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


def main():
    parser = bench_arguments("context_trace_truth")
    parser.add_argument("--sample", type=int, default=60, help="functions that ran, asked about")
    parser.add_argument("--fetched-debian", default="/tmp/lua_trace_truth-debian")
    parser.add_argument("--work", default="/tmp/lua_trace_truth-traces", help="where lua_trace_truth.py keeps its trace")
    args = parser.parse_args()
    into = args.fetched_debian
    os.makedirs(into, exist_ok=True)
    root = lua.unpacked_libraries(into)
    sources = [debian_sources(package, version, into) for package, version, _, _ in lua.SOURCES]
    work = os.path.join(args.work, "lua-libs")
    os.makedirs(work, exist_ok=True)
    trace_file, _, _ = lua.trace(root, sources, work)
    libraries = os.path.join(root, "usr", "share", "lua", "5.1")
    fresh_scratch(args.scratch)
    tree = os.path.join(args.scratch, "tree")
    link_tree(libraries, tree)
    shutil.rmtree(os.path.join(tree, "ldoc", "builtin"))
    session = CvnSession(os.path.abspath(args.cvn), tree, os.path.join(args.scratch, "cvn"))
    tallies = {part: Tally(part) for part in ("definition", "called by", "calls")}
    rows = {"called by": Rows(), "calls": Rows()}
    try:
        graph, pairs = traced_pairs(args, session, libraries, trace_file)
        callers_of, callees_of = collections.defaultdict(set), collections.defaultdict(set)
        for caller, callee in pairs:
            callers_of[callee].add(caller)
            callees_of[caller].add(callee)
        ran = sorted(set(callers_of) | set(callees_of))
        asked = sample_of(ran, args.sample, key=lambda n: f"ctx {graph.by_id[n][1]}:{graph.by_id[n][2]}")
        print(f"lua-libs: {len(graph.by_id)} nodes, {len(pairs)} traced pairs over {len(ran)} functions that ran; "
              f"{len(asked)} asked; indexed in {session.index_seconds:.1f} s")

        def key(node):
            return graph.by_id[node][4], graph.by_id[node][1]

        for node in asked:
            name, file = key(node)
            first = graph.by_id[node][2]
            text, seconds = timed(session, "code_context", {"name": name, "file": file})
            shown = HEADER.search(text)
            place = (shown[1].removeprefix("./"), int(shown[2])) if shown else None
            tallies["definition"].judge(place == (file, first), f"{name} ({file}:{first}): got {place}", seconds)
            callers, callees = sections(text)
            for part, section, want in (
                    ("called by", callers, {key(c) for c in callers_of[node] if graph.by_id[c][1] != file}),
                    ("calls", callees, {key(c) for c in callees_of[node]})):
                got = listed(section)
                rows[part].add(got, want)
                if args.details:
                    for row in sorted(got - want):
                        print(f"    unseen {part}: {name} ({file}:{first}) <- {row}" if part == "called by"
                              else f"    unseen {part}: {name} ({file}:{first}) -> {row}")
                tallies[part].judge(want <= got, f"{name} ({file}:{first}): missing {sorted(want - got)[:4]}", seconds)
    finally:
        session.close()
    report(tallies.values(), args)
    for part, counted in rows.items():
        print(counted.line(part))


if __name__ == "__main__":
    main()
