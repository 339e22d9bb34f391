#!/usr/bin/python3
"""Definitions: the TypeScript compiler's declarations against cvn's nodes.

    ts_definitions.py TREE SCRATCH [--cvn PATH] [--all]

Every named function with a body, class, interface and method with a body
that the compiler's parser reads in TREE's .ts files (oracle_ts_definitions.js)
should be a node of cvn's graph of the tree: one of that name in that file
whose rows hold the name's line. Prints, per kind, how many are missing, and
the missing ones (15 unless --all). TREE is hard-linked into SCRATCH, where
cvn writes its project files."""
import argparse, collections, json, os, subprocess, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cvn_graph import CvnSession  # noqa: E402
from trees import link_tree  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument("tree")
parser.add_argument("scratch")
parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
parser.add_argument("--all", action="store_true")
args = parser.parse_args()

declared = [json.loads(line) for line in subprocess.run(
    ["node", os.path.join(HERE, "oracle_ts_definitions.js"), args.tree], check=True, capture_output=True,
    text=True).stdout.splitlines()]
project = os.path.join(args.scratch, "tree")
link_tree(args.tree, project)
session = CvnSession(args.cvn, project, os.path.join(args.scratch, "cvn"))
rows = session.query("?[f, n, s, e] := *code_node{file_path: f, name: n, start_line: s, end_line: e, node_type: t}, "
                     "t != 'FILE'")
session.close()
nodes = collections.defaultdict(list)
for file, name, start, end in rows:
    nodes[(file, name.split("::")[-1].split(".")[-1])].append((start + 1, end + 1))
missing = collections.defaultdict(list)
count = collections.Counter()
for d in declared:
    count[d["k"]] += 1
    if not any(start <= d["l"] <= end for start, end in nodes.get((d["f"], d["n"]), [])):
        missing[d["k"]].append(d)
for kind in sorted(count):
    print(f"{kind:10} declared {count[kind]:6}  missing {len(missing[kind]):5}")
for kind in sorted(missing):
    for d in missing[kind][:None if args.all else 15]:
        print(f"  missing {kind} {d['f']}:{d['l']} {d['n']}")
