#!/usr/bin/python3
"""What `code_closure` says a Python function needs to run, against jedi's
calls followed from it.

    closure_truth.py [--cvn build/src/cvn] [--packages pyflakes --packages /usr/lib/python3.11/json]
                     [--sample 30] [--depth 2] [--details]

The tree is the packages hard-linked into one project (as tool_truth.py
makes it). Asked: top-level functions whose name the tree defines once,
`code_closure(symbol, depth, as_json=true)`. The oracle walks the calls
as tool_truth.py's callees check does (jedi's `goto(follow_imports=True)`
on each call of a function's own body, nested defs left to themselves):
level 1 is what the function's calls reach, level n+1 what the calls of
level n's functions and methods reach and the bases of its classes (as
tool_truth.py's hierarchy check finds them). Judged: the (name, file) of the
functions, methods and classes of the tree the closure lists at a depth
up to `--depth`, against the oracle's up to that level. A class's
`__init__` the tool reaches through a call of the class counts as the
class (a call of a class runs it).
"""
import ast
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from relation_truth import Score  # noqa: E402
from tool_truth import bench_arguments, definitions_of, jedi_bases, jedi_callees, report, sample_of, timed  # noqa: E402

DEFAULT_PACKAGES = ["pyflakes", "/usr/lib/python3.11/json", "/usr/lib/python3.11/email"]


def main():
    parser = bench_arguments("closure_truth")
    parser.add_argument("--packages", action="append")
    parser.add_argument("--sample", type=int, default=30)
    parser.add_argument("--depth", type=int, default=2)
    args = parser.parse_args()
    scratch = trees.fresh_scratch(args.scratch)
    root = os.path.join(scratch, "tree")
    for package in args.packages or DEFAULT_PACKAGES:
        source = package if os.path.isabs(package) else os.path.join(trees.DIST_PACKAGES, package)
        trees.link_tree(source, os.path.join(root, os.path.basename(source.rstrip("/"))))
    files = ["./" + f for f in trees.walk(root, (".py",))]
    parsed = {f: definitions_of(root, f) for f in files}
    parsed = {f: p for f, p in parsed.items() if p}
    all_defs = [d for defs, _ in parsed.values() for d in defs]
    by_key = {}
    for d in all_defs:
        by_key.setdefault((d.name, d.file), []).append(d)
    named = {}
    for d in all_defs:
        named[d.name] = named.get(d.name, 0) + 1
    asked = [d for d in all_defs if d.owner is None and not isinstance(d.node, ast.ClassDef) and named[d.name] == 1
             and not d.name.startswith("test")]
    asked = sample_of(asked, args.sample, key=lambda d: f"closure{d.file}:{d.line}")
    cache = {}

    at_line = {(d.file, d.line): d for d in all_defs}
    bases = jedi_bases(root, parsed)

    def reached(d):
        """What running d needs next: a function's calls, a class's bases."""
        key = (d.file, d.line)
        if key not in cache:
            if isinstance(d.node, ast.ClassDef):
                cache[key] = {(at_line[b].name, b[0]) for b in bases.get(key, ()) if b in at_line}
            else:
                cache[key] = jedi_callees(root, parsed, d)
        return cache[key]

    score = Score(f"code_closure d<={args.depth}")
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    try:
        for d in asked:
            want, frontier = set(), [d]
            for _ in range(args.depth):
                found = set()
                for f in frontier:
                    found |= reached(f)
                found -= want | {(d.name, d.file)}
                want |= found
                frontier = [g for key in found for g in by_key.get(key, [])]
            text, seconds = timed(session, "code_closure", {"symbol": d.name, "depth": args.depth,
                                                            "max_nodes": 2000, "as_json": True})
            try:
                closure = json.loads(text)
            except ValueError:
                score.judge(f"{d.file}:{d.name}", {("ERROR", text[:80])}, want, seconds)
                continue
            got = set()
            for node in closure.get("nodes", []):
                file = "./" + node.get("file", "").removeprefix("./")
                name = node.get("name", "").rsplit(".", 1)[-1]
                if node.get("depth", 0) > args.depth or file not in parsed:
                    continue
                if name == "__init__":
                    owners = {g.owner for g in by_key.get(("__init__", file), [])}
                    if len(owners) == 1 and (next(iter(owners)), file) in want:
                        name = next(iter(owners))
                if (name, file) in by_key:
                    got.add((name, file))
            score.judge(f"{d.file}:{d.name}", got, want, seconds)
    finally:
        session.close()
    print(f"closure: {len(files)} files, {len(all_defs)} definitions, {len(asked)} asked")
    report([score], args)


if __name__ == "__main__":
    main()
