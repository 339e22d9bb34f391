#!/usr/bin/python3
"""What `code_compat_check` says a target project already provides of a
closure, against `ast` on the target's files.

    compat_truth.py [--cvn build/src/cvn] [--source /root/.pyenv/versions/3.12.1/lib/python3.12/email]
                    [--target /root/.pyenv/versions/2.7.18/lib/python2.7/email] [--sample 30] [--details]

Two projects: the source (a package as one release ships it) and the
target (the same package much older: what it lacks is what a port must
bring). For top-level functions the source defines once,
`code_closure(symbol, as_json=true)` is asked of the source's server and
its JSON handed to `code_compat_check` on the target's. Right when the
dependencies listed as satisfied are exactly those whose name the
target's files define (`def` or `class`, at any depth, by `ast`; a
Python 2 file that `ast` cannot read is read by its `def`/`class` lines),
and every other dependency is listed missing.
"""
import ast
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from relation_truth import Score  # noqa: E402
from tool_truth import bench_arguments, definitions_of, report, sample_of, timed  # noqa: E402

SATISFIED = re.compile(r"^  \u2713 (\S+)")
MISSING = re.compile(r"^  \u2717 (\S+)")
DEF_LINE = re.compile(r"^\s*(?:async\s+)?(?:def|class)\s+(\w+)", re.M)


def defined_names(root):
    names = set()
    for file in trees.walk(root, (".py",)):
        text = open(os.path.join(root, file), encoding="utf-8", errors="replace").read()
        try:
            names |= {n.name for n in ast.walk(ast.parse(text))
                      if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef))}
        except SyntaxError:
            names |= set(DEF_LINE.findall(text))
    return names


def main():
    parser = bench_arguments("compat_truth")
    parser.add_argument("--source", default="/root/.pyenv/versions/3.12.1/lib/python3.12/email")
    parser.add_argument("--target", default="/root/.pyenv/versions/2.7.18/lib/python2.7/email")
    parser.add_argument("--sample", type=int, default=30)
    args = parser.parse_args()
    scratch = trees.fresh_scratch(args.scratch)
    roots = {}
    for side, folder in (("source", args.source), ("target", args.target)):
        roots[side] = os.path.join(scratch, side, "tree")
        trees.link_tree(folder, os.path.join(roots[side], os.path.basename(folder.rstrip("/"))))
    files = ["./" + f for f in trees.walk(roots["source"], (".py",))]
    parsed = {f: definitions_of(roots["source"], f) for f in files}
    all_defs = [d for p in parsed.values() if p for d in p[0]]
    named = {}
    for d in all_defs:
        named[d.name] = named.get(d.name, 0) + 1
    asked = sample_of([d for d in all_defs if d.owner is None and d.kind == "function" and named[d.name] == 1],
                      args.sample, key=lambda d: f"compat{d.file}:{d.line}")
    provided = defined_names(roots["target"])
    score = Score("code_compat_check")
    source = CvnSession(os.path.abspath(args.cvn), roots["source"], os.path.join(scratch, "source"))
    target = CvnSession(os.path.abspath(args.cvn), roots["target"], os.path.join(scratch, "target"))
    try:
        for d in asked:
            closure_text, _ = timed(source, "code_closure", {"symbol": d.name, "as_json": True})
            try:
                deps = {node["name"] for node in json.loads(closure_text).get("nodes", [])}
            except ValueError:
                continue
            text, seconds = timed(target, "code_compat_check", {"closure": closure_text})
            satisfied = {m[1] for line in text.splitlines() if (m := SATISFIED.match(line))}
            missing = {m[1] for line in text.splitlines() if (m := MISSING.match(line))}
            listed = satisfied | missing
            # A dependency listed on neither side is judged as missing.
            score.judge(f"{d.name} ({len(deps)} deps, {len(deps - listed)} unlisted)", satisfied,
                        {n for n in deps if n in provided}, seconds)
    finally:
        source.close()
        target.close()
    print(f"compat: {len(asked)} asked, target defines {len(provided)} names")
    report([score], args)


if __name__ == "__main__":
    main()
