#!/usr/bin/python3
"""Whether clean indexes of one tree agree: index the tree N times, each in
a fresh cache, and compare the stored CALLS, EXTENDS and IMPLEMENTS edges.

    bench/call_truth/clean_repeats.py TREE SCRATCH [--runs 4] [--below FOLDER ...] [--cvn PATH]

TREE is linked (hard links) into SCRATCH once, since cvn writes its project
files into the tree it indexes; each run indexes it with a cache of its own
and its project files removed. Prints each run's edge count and every edge
that some runs hold and others do not, with the runs that hold it. Exit 1
when the runs disagree.
"""
import argparse
import collections
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import cvn_graph  # noqa: E402
from trees import link_tree  # noqa: E402

EDGES = ("?[sf, sn, sl, relation, tf, tn, tl] := *code_edge{source: s, target: t, relation}, "
         "is_in(relation, ['CALLS', 'EXTENDS', 'IMPLEMENTS']), "
         "*code_node{id: s, file_path: sf, name: sn, start_line: sl}, "
         "*code_node{id: t, file_path: tf, name: tn, start_line: tl}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tree")
    parser.add_argument("scratch")
    parser.add_argument("--runs", type=int, default=4)
    parser.add_argument("--below", action="append", default=None, help="index only these folders of TREE")
    parser.add_argument("--cvn", default=os.path.join(REPO, "build", "src", "cvn"))
    parser.add_argument("--show", type=int, default=40, help="differing edges to print")
    args = parser.parse_args()
    project = os.path.join(args.scratch, "tree")
    shutil.rmtree(project, ignore_errors=True)
    for below in args.below or [""]:
        link_tree(args.tree, project, below)
    runs = []
    for run in range(args.runs):
        shutil.rmtree(os.path.join(project, ".cvn"), ignore_errors=True)
        cache = os.path.join(args.scratch, f"run{run}")
        shutil.rmtree(cache, ignore_errors=True)
        session = cvn_graph.CvnSession(args.cvn, project, cache)
        try:
            edges = {tuple(row) for row in session.query(EDGES)}
        finally:
            session.close()
        shutil.rmtree(cache, ignore_errors=True)
        runs.append(edges)
        kinds = collections.Counter(edge[3] for edge in edges)
        print(f"run {run}: {len(edges)} edges ({', '.join(f'{k} {n}' for k, n in sorted(kinds.items()))}) "
              f"in {session.index_seconds:.1f} s", flush=True)
    every = set().union(*runs)
    differing = sorted(edge for edge in every if not all(edge in run for run in runs))
    for edge in differing[:args.show]:
        holders = [str(i) for i, run in enumerate(runs) if edge in run]
        sf, sn, sl, relation, tf, tn, tl = edge
        print(f"  runs {','.join(holders)}: {sf}:{sl + 1} {sn} -{relation}-> {tf}:{tl + 1} {tn}")
    print(f"{len(differing)} edges differ between runs")
    shutil.rmtree(project, ignore_errors=True)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
