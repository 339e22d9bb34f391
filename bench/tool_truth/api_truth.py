#!/usr/bin/python3
"""What `code_breaking_changes` says a release removed and re-signed,
against `ast` diffing the two releases' declarations.

    api_truth.py [--cvn build/src/cvn] [--scratch /tmp/api_truth] [--details]
    api_truth.py --history asyncio --history email

Each history is a git repository of a standard library package at each
Python release pyenv holds (flow_truth.py's, one commit a release), the
last one checked out and served. `code_breaking_changes(base)` of each
earlier release is judged against oracle_api_diff.py run on that release's
files and the working tree's: the (file, owner, name) of every REMOVED
line, and of every CHANGED line, against the declarations `ast` finds
removed (not moved to another file) and re-signed. Declarations a version
holds twice are not judged (their number is printed); nor are defs inside
a function's body, which the oracle does not count as declarations: the
answer's lines for them are counted apart ("nested").
"""
import ast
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
from flow_truth import release_repository  # noqa: E402
from relation_truth import Score  # noqa: E402
from tool_truth import bench_arguments, breaking_rows, older_release, report, timed  # noqa: E402

NAME = re.compile(r"^(?:async\s+)?(?:def|class)\s+(\w+)")


def head_name(head):
    """The def's or class's name a row's head gives, or None."""
    name = NAME.match(head)
    return name[1] if name else None


def innermost(key):
    """The oracle's key with the owner the tool names: the innermost class
    (`Path`, not `DegenerateFiles.Path`)."""
    return (key[0], key[1].rsplit(".", 1)[-1], key[2])


def nested_keys(root_old, root_new, keys):
    """The (file, owner, name) keys that name a def inside a function's body
    of either version: not declarations by the oracle's rule."""
    nested = set()
    cache = {}

    def inner(root, file):
        if (root, file) not in cache:
            found = set()
            try:
                tree = ast.parse(open(os.path.join(root, file[2:]), encoding="utf-8", errors="replace").read())
            except (OSError, SyntaxError):
                tree = None
            for node in ast.walk(tree) if tree else ():
                if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                    for child in ast.walk(node):
                        if child is not node and isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef,
                                                                    ast.ClassDef)):
                            found.add(child.name)
            cache[(root, file)] = found
        return cache[(root, file)]

    for key in keys:
        if key[2] in inner(root_old, key[0]) or key[2] in inner(root_new, key[0]):
            nested.add(key)
    return nested


def check_history(args, package):
    scratch = os.path.join(args.scratch, package)
    trees.fresh_scratch(scratch)
    root = os.path.join(scratch, "repo")
    made = release_repository(root, package)
    removed, changed = Score(f"breaking removed {package}"), Score(f"breaking changed {package}")
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    try:
        for back in range(1, len(made)):
            base, old_root = older_release(root, back, scratch)
            out = os.path.join(scratch, f"oracle-{back}.json")
            subprocess.run([sys.executable, os.path.join(HERE, "oracle_api_diff.py"), old_root, root, out], check=True)
            want = json.load(open(out))
            several = {innermost(k) for k in want["several"]}
            text, seconds = timed(session, "code_breaking_changes", {"base": base})
            got, _, unread = breaking_rows(text, head_name)
            nested = nested_keys(old_root, root, (got["REMOVED"] | got["CHANGED"]) - several)
            question = f"{made[-1 - back]}..{made[-1]}"
            for kind, score in (("removed", removed), ("changed", changed)):
                shown = got[kind.upper()] - several
                score.judge(question, shown, {innermost(k) for k in want[kind]}, seconds)
            print(f"{package} {question}: not judged, held twice: {len(several)}; rows of defs inside a function: "
                  f"{len(nested)}; rows naming no def or class: {len(unread)}")
            if args.details:
                for key in sorted(nested):
                    print(f"    nested: {key}")
    finally:
        session.close()
    return [removed, changed]


def main():
    parser = bench_arguments("api_truth")
    parser.add_argument("--history", action="append",
                        help="a standard library package whose releases make the history (repeatable)")
    args = parser.parse_args()
    scores = []
    for package in args.history or ["asyncio", "email", "json"]:
        scores += check_history(args, package)
    report(scores, args)


if __name__ == "__main__":
    main()
