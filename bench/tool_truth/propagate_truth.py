#!/usr/bin/python3
"""What `code_propagate` answers on Python code nobody here wrote: the call
sites and definitions of a name an agent is about to reshape, against
Python's own `ast`.

    propagate_truth.py [--packages jedi --packages parso --packages pygments] [--sample 40] [--details]

The tree is tool_truth.py's. Asked: names of functions and methods the
tree defines, half of them a top-level function named once, half a method
name several classes share (where a name-based rewrite matters most), as
`code_propagate {"symbol": name, "limit": 100000}`. Judged over the tree's
`.py` files (the tool reads every file; the oracle only Python):

- call sites: the (file, line) of every call `ast` sees whose callee is the
  name (`name(...)`, `x.name(...)`), at the line of the name itself;
- definitions: the (file, line) of every `def` and `class` of the name.

Precision and recall are over the rows; an answer is right when both sets
are the oracle's.
"""
import ast
import collections
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from context_truth import Rows  # noqa: E402
from tool_truth import (PACKAGES, Tally, bench_arguments, python_tree, report,  # noqa: E402
                        sample_of, timed)


def call_sites(parsed):
    """name -> {(file, line)} of the calls of that name."""
    sites = collections.defaultdict(set)
    for file, (_, module) in parsed.items():
        for node in ast.walk(module):
            if isinstance(node, ast.Call):
                f = node.func
                if isinstance(f, ast.Name):
                    sites[f.id].add((file[2:], f.lineno))
                elif isinstance(f, ast.Attribute):
                    sites[f.attr].add((file[2:], f.end_lineno))
    return sites


def answer_rows(text):
    """The (file, line) of the answer's call sites and definitions (its JSON
    stands between a header line and the server's notices)."""
    try:
        answer, _ = json.JSONDecoder().raw_decode(text[text.find("{"):])
    except ValueError:
        return None, None
    sites = {(c["file"], c["line"]) for c in answer.get("callsites", []) if c.get("kind") == "call"}
    defs = {(d["file"], d["line"]) for d in answer.get("definitions", [])}
    return sites, defs


def main():
    parser = bench_arguments("propagate_truth")
    parser.add_argument("--packages", action="append", help="names in dist-packages or absolute folders")
    parser.add_argument("--sample", type=int, default=40)
    args = parser.parse_args()
    root = os.path.join(args.scratch, "tree")
    trees.fresh_scratch(args.scratch)
    files, parsed = python_tree(root, args.packages or list(PACKAGES))
    all_defs = [d for defs, _ in parsed.values() for d in defs]
    sites = call_sites(parsed)
    named = collections.Counter(d.name for d in all_defs)
    owners = collections.defaultdict(set)
    for d in all_defs:
        if d.owner:
            owners[d.name].add(d.owner)
    functions = sorted({d.name for d in all_defs if d.kind == "function" and named[d.name] == 1 and sites[d.name]})
    shared = sorted({n for n, o in owners.items() if len(o) > 1 and sites[n] and not n.startswith("__")})
    asked = sample_of(functions, args.sample // 2, key=lambda n: "fn " + n) + \
        sample_of(shared, args.sample - args.sample // 2, key=lambda n: "m " + n)
    session = CvnSession(os.path.abspath(args.cvn), root, args.scratch)
    print(f"{len(files)} files, {len(all_defs)} definitions, indexed in {session.index_seconds:.1f} s")
    tallies = {part: Tally(f"{part}") for part in ("call sites", "definitions")}
    counts = {part: Rows() for part in tallies}
    try:
        for name in asked:
            text, seconds = timed(session, "code_propagate", {"symbol": name, "limit": 100000})
            got_sites, got_defs = answer_rows(text)
            want_defs = {(d.file[2:], d.line) for d in all_defs if d.name == name}
            for part, got, want in (("call sites", got_sites, sites[name]), ("definitions", got_defs, want_defs)):
                got = {row for row in (got or set()) if row[0].endswith(".py")}
                counts[part].add(got, want)
                tallies[part].judge(got == want, f"{name}: missing {sorted(want - got)[:4]} extra "
                                                 f"{sorted(got - want)[:4]}{' ' + text[:80] if got_sites is None else ''}",
                                    seconds)
    finally:
        session.close()
    report(list(tallies.values()), args)
    for part, rows in counts.items():
        print(rows.line(part))


if __name__ == "__main__":
    main()
