"""The join of a running program's traced calls to cvn's graph, for the
trace judges: a tree indexed by the built `cvn mcp`, its function nodes
found by file and line, and traced calls scored against its CALLS edges.

A traced call is (site, callee node, names): the call site as (file,
line), cvn's node of the function it entered, and the names a reader of
the site's line may link it by (as written, and the callee's own). The
caller is cvn's innermost function node around the site (the file for
code outside any).

Recall: traced (caller, callee) pairs found as a CALLS edge of the caller
to the callee (cvn keeps one edge per caller and callee, at its first call
line, so pairs are counted by caller, not by line). Precision: cvn's
CALLS edges from a site that ran a traced call of the target's name, right
when the target is a callee that site entered, else wrong; an edge from a
site that ran no traced call of its name tells nothing. Same-file or
cross-file by the site's and the callee's files.
"""
import collections
import os
from dataclasses import dataclass, field

import cvn_graph
from trees import tree_judge_arguments

FUNCTION_NODES = {"FUNCTION", "METHOD"}
NODES = ("?[id, file, start, end, name, type] := *code_node{id, file_path: file, start_line: start, "
         "end_line: end, name, node_type: type}, type != 'FILE', type != 'IMPORT'")


class TreeGraph:
    """cvn's nodes and CALLS edges of one indexed tree, paths relative to
    its root and node lines one-based."""

    def __init__(self, edges, nodes, index_seconds):
        self.index_seconds = index_seconds
        self.nodes = [[n[0], n[1].removeprefix("./"), n[2] + 1, n[3] + 1, n[4], n[5]] for n in nodes]
        self.edges = [[*e[:2], e[2].removeprefix("./"), *e[3:7], e[7].removeprefix("./"), *e[8:]] for e in edges]
        self.by_file = collections.defaultdict(list)
        self.by_id = {}
        for n in self.nodes:
            self.by_file[n[1]].append(n)
            self.by_id[n[0]] = n

    def innermost(self, file, line, kinds=FUNCTION_NODES, name=None):
        """The innermost node of one of `kinds` (and `name`, if given) whose
        lines hold `line`, or None."""
        held = [n for n in self.by_file.get(file, ()) if n[5] in kinds and n[2] <= line <= n[3] and
                (name is None or n[4] == name)]
        return min(held, key=lambda n: n[3] - n[2])[0] if held else None

    def function_starting(self, file, line):
        """The innermost function node that starts on `line`, or None."""
        held = [n for n in self.by_file.get(file, ()) if n[5] in FUNCTION_NODES and n[2] == line]
        return min(held, key=lambda n: n[3] - n[2])[0] if held else None

    def caller_of(self, file, line):
        return self.innermost(file, line) or "file:" + file

    def file_of(self, node):
        return node.removeprefix("file:") if node.startswith("file:") else self.by_id[node][1]


def indexed_tree(cvn, tree, scratch):
    (edges, nodes), index_seconds = cvn_graph.indexed_queries(cvn, tree, scratch, cvn_graph.EDGES, NODES)
    return TreeGraph(edges, nodes, index_seconds)


@dataclass
class Judged:
    pairs: int = 0
    verdicts: collections.Counter = field(default_factory=collections.Counter)  # (where, right|wrong)
    found: collections.Counter = field(default_factory=collections.Counter)     # where: pairs found
    total: collections.Counter = field(default_factory=collections.Counter)     # where: pairs traced
    missed: collections.Counter = field(default_factory=collections.Counter)    # callee name: pairs missed
    tiers: collections.Counter = field(default_factory=collections.Counter)     # (tier, right|wrong)
    details: list = field(default_factory=list)


def judge_traced(graph, calls, short=lambda name: name, dispatched=None):
    """Scores `calls` against the graph's edges; `short` gives the name a
    site's traced call is keyed by from cvn's name of a node or of a call
    as written (`List:append`, `self:append`: Lua's `append`). With
    `dispatched(site key, target)`, an edge to a method the traced object's
    class inherits (where an override of it ran) is right too, as a
    checker that knows the object's declared class would answer."""
    entered = collections.defaultdict(set)     # (site file, line, name): callees it entered by that name
    traced = {}                                # (caller, callee): its first site traced
    for site, target, names in calls:
        for name in names:
            entered[(*site, name)].add(target)
        traced.setdefault((graph.caller_of(*site), target), site)
    judged = Judged(pairs=len(traced))
    edges_of = collections.defaultdict(set)
    for (s, t, sf, sl, se, sn, st, tf, tl, tn, tt, written, line, tier, conf, ex) in graph.edges:
        edges_of[s if st in FUNCTION_NODES else "file:" + sf].add(t)
        if tt not in FUNCTION_NODES:
            continue
        key = (sf, line, short(tn)) if (sf, line, short(tn)) in entered else (sf, line, short(written))
        ran = entered.get(key)
        if not ran:
            continue
        where = "same" if sf == tf else "cross"
        # (Not through `super(..)`, which names where the search starts.)
        right = t in ran or (dispatched is not None and not written.startswith("super") and dispatched(key, t))
        judged.verdicts[(where, "right" if right else "wrong")] += 1
        judged.tiers[(tier, "right" if right else "wrong")] += 1
        if not right:
            went = ", ".join(sorted(f"{graph.by_id[n][1]}:{graph.by_id[n][2]} {graph.by_id[n][4]}" for n in ran))
            judged.details.append(f"wrong\t{sf}:{line}\t{written}\t-> {tf}:{tl + 1} {tn}\tran: {went}")
    for (caller, target), (site_file, site_line) in traced.items():
        caller_file, (_, target_file, target_line, _, target_name, _) = graph.file_of(caller), graph.by_id[target]
        where = "same" if caller_file == target_file else "cross"
        judged.total[where] += 1
        if target in edges_of.get(caller, ()):
            judged.found[where] += 1
        else:
            judged.missed[target_name] += 1
            caller_name = graph.by_id[caller][4] if caller in graph.by_id else ""
            judged.details.append(f"missed\t{site_file}:{site_line} {caller_name}\t-> {target_file}:{target_line} {target_name}")
    return judged


def print_judged(judged, patterns):
    for where in ("cross", "same"):
        right, wrong = judged.verdicts[(where, "right")], judged.verdicts[(where, "wrong")]
        print(f"  {where}: P {100 * right / max(right + wrong, 1):.1f}  "
              f"R {100 * judged.found[where] / max(judged.total[where], 1):.1f}"
              f"  (right {right}, wrong {wrong}; pairs {judged.found[where]} of {judged.total[where]})")
    print("  most missed:", ", ".join(f"{n} {c}" for n, c in judged.missed.most_common(patterns)))


def write_details(judged, folder, name):
    if folder:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".tsv"), "w") as handle:
            handle.write("\n".join(sorted(judged.details)) + "\n")


def trace_judge_arguments(trees, name):
    """The arguments of a trace judge called `name`: those of a judge of
    named trees, where traces are kept between runs, how many missed
    callee names to list."""
    parser = tree_judge_arguments(trees, f"/tmp/{name}")
    parser.add_argument("--work", default=f"/tmp/{name}-traces", help="where traces are kept between runs")
    parser.add_argument("--patterns", type=int, default=12, help="most missed callee names to list")
    return parser
