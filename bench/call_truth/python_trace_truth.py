#!/usr/bin/python3
"""How true cvn's Python call edges are where no static resolver can say,
judged by the calls a running program made (oracle_python_trace.py: a
`sys.setprofile` hook over a fixed workload of jedi, parso and pygments).

    bench/call_truth/python_trace_truth.py [--cvn PATH] [--details DIR] [--work DIR] [--tree jedi-parso-pygments]

jedi leaves a call on a parameter or a value nothing types unanswered
(`names[0].get_safe_value()` of `names = list(lazy_value.infer())`), so
call_truth counts cvn's edges there as unknown and the context and trace
judges (bench/tool_truth) as extra rows. A run can tell: the tree is
Debian's jedi, parso and pygments (`/usr/lib/python3/dist-packages`),
hard-linked into the scratch folder, and the oracle runs with that folder
first on the import path, so every traced site and callee is a file of the
indexed tree.

A traced call is (site file and line, the function entered, by its file
and first line, and its name). The callee is cvn's function node of that
file starting on that line or on a line of its decorators below it; the
caller cvn's innermost function node around the site (the file for code
outside any). Class bodies, modules and comprehensions are no callees.

Recall: traced (caller, callee) pairs found as a CALLS edge of the caller
to the callee. Precision, over cvn's CALLS edges from a line that ran a
traced call of the target's name: right when the target is a function
that line entered, or a method of a class the traced object's class looks
the name up in (its `__mro__`: `self.visit(node)` in parso's Normalizer
linked to Normalizer.visit where ErrorFinder's override ran is what a
checker knowing the object's declared class answers), else wrong; an edge
from a line that ran no call of its name tells nothing. Both by scope (same-file or cross-file) and by the
edge's tier: `certain` edges follow what the caller's file holds, `may`
edges are the guesses by name on objects nothing types.
"""
import collections
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from trace_join import indexed_tree, judge_traced, print_judged, trace_judge_arguments, write_details  # noqa: E402
from trees import DIST_PACKAGES, fresh_scratch, judge_named_trees, link_tree  # noqa: E402

ORACLE = os.path.join(HERE, "oracle_python_trace.py")
TREES = {"jedi-parso-pygments": ("jedi", "parso", "pygments")}
# Lines a decorated def's first line (its first decorator) may lie above the
# line cvn's node starts on.
DECORATOR_LINES = 8


def short(name):
    return name.split(".")[-1]


def judge(name, args):
    scratch = os.path.join(args.scratch, name)
    fresh_scratch(scratch)
    tree = os.path.join(scratch, "tree")
    for package in TREES[name]:
        link_tree(os.path.join(DIST_PACKAGES, package), os.path.join(tree, package))
    # A run is not quite the same twice (what jedi's caches hold when), so
    # before and after are judged on one kept trace.
    os.makedirs(args.work, exist_ok=True)
    trace_file = os.path.abspath(os.path.join(args.work, name + ".json"))
    if not os.path.exists(trace_file):
        # The run first, before cvn writes its project files into the tree.
        subprocess.run(["/usr/bin/python3", ORACLE, tree, trace_file], check=True, cwd=scratch,
                       env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})
    with open(trace_file) as handle:
        traced = json.load(handle)
    graph = indexed_tree(args.cvn, tree, scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    calls, unnamed, outside = [], 0, 0
    receivers = collections.defaultdict(set)  # (site file, line, name): the classes its objects look names up in
    for site_file, site_line, callee_file, first_line, callee_name, classes in traced:
        if callee_name.startswith("<"):
            unnamed += 1
            continue
        receivers[(site_file, site_line, callee_name)].update(map(tuple, classes))
        target = next((t for line in range(first_line, first_line + DECORATOR_LINES)
                       if (t := graph.function_starting(callee_file, line)) and graph.by_id[t][4] == callee_name),
                      None)
        if target is None:
            outside += 1
            continue
        calls.append(((site_file, site_line), target, {callee_name}))
    def dispatched(key, target):
        """Whether the edge's target is a method of a class the traced
        object looks the name up in (an override of it ran)."""
        _, file, start, end, _, _ = graph.by_id[target]
        holder = graph.innermost(file, start, kinds={"CLASS"})
        return holder is not None and (file, graph.by_id[holder][4]) in receivers.get(key, ())

    judged = judge_traced(graph, calls, short, dispatched)
    print(f"{name}: cvn indexed in {graph.index_seconds:.1f} s; {len(graph.edges)} CALLS edges; "
          f"{judged.pairs} traced pairs ({len(traced)} traced calls; {unnamed} into modules, class bodies and "
          f"comprehensions, {outside} callees cvn has no function node for)")
    print_judged(judged, args.patterns)
    for tier in sorted({t for t, _ in judged.tiers}):
        right, wrong = judged.tiers[(tier, "right")], judged.tiers[(tier, "wrong")]
        print(f"  tier {tier}: P {100 * right / max(right + wrong, 1):.1f} (right {right}, wrong {wrong})")
    write_details(judged, args.details, name)


def main():
    parser = trace_judge_arguments(TREES, "python_trace_truth")
    judge_named_trees(parser, TREES, judge)


if __name__ == "__main__":
    main()
