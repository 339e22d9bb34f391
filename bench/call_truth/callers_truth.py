#!/usr/bin/python3
"""code_callers against jedi's call references on a Python tree.

    callers_truth.py CVN TREE SCRATCH [--sample N] [--truth CACHE.json] [--json OUT]

TREE holds the package folder(s) (e.g. a copy with `twisted/` in it). The
functions judged: top-level functions of non-test files whose name the tree
defines once, that jedi finds called from another non-test file (the calls
code_callers lists: not the definition's file, not a test file). Half of
them by a digest of their names, half among those with a call outside any
function (module level or a class body). A truth site is (file, line) of a
reference that is a call (the name followed by "(") or a decorator use.
"""
import argparse
import ast
import hashlib
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import jedi  # noqa: E402
from cvn_graph import CvnSession  # noqa: E402

TEST_PARTS = ("/test/", "/tests/", "/__tests__/")


def is_test(path):
    return any(part in "/" + path for part in TEST_PARTS)


def python_files(tree):
    for root, dirs, files in os.walk(tree):
        dirs[:] = [d for d in dirs if d != "__pycache__" and not d.startswith(".")]
        for name in files:
            if name.endswith(".py"):
                yield os.path.relpath(os.path.join(root, name), tree)


def definitions(tree):
    """name -> [(file, line, col)] of top-level functions; all definitions of any kind counted."""
    top, every = {}, {}
    for rel in python_files(tree):
        try:
            module = ast.parse(open(os.path.join(tree, rel), encoding="utf-8").read())
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        for node in ast.walk(module):
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                every[node.name] = every.get(node.name, 0) + 1
        for node in module.body:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)) and not is_test(rel):
                # jedi wants the name's column: after "def " / "async def ".
                # (split at newlines only: ast counts a form feed as no line break.)
                line = open(os.path.join(tree, rel), encoding="utf-8").read().split("\n")[node.lineno - 1]
                col = line.index(node.name, line.index("def"))
                top.setdefault(node.name, []).append((rel, node.lineno, col))
    return {name: spots[0] for name, spots in top.items() if len(spots) == 1 and every.get(name) == 1}


def enclosing_is_function(tree_cache, tree, rel, line):
    """Whether the line lies in a function (else: module level or a class body)."""
    if rel not in tree_cache:
        try:
            module = ast.parse(open(os.path.join(tree, rel), encoding="utf-8").read())
        except (SyntaxError, UnicodeDecodeError, ValueError):
            module = None
        spans = []
        if module is not None:
            for node in ast.walk(module):
                if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)):
                    # Decorators run where the def is: outside it.
                    spans.append((node.body[0].lineno if hasattr(node, "body") and isinstance(node.body, list)
                                  else node.lineno, node.end_lineno))
        tree_cache[rel] = spans
    return any(first <= line <= last for first, last in tree_cache[rel])


def call_references(project, tree, name, spot, lines_of):
    rel, line, col = spot
    script = jedi.Script(path=os.path.join(tree, rel), project=project)
    sites = set()
    for ref in script.get_references(line, col, scope="project"):
        if ref.module_path is None or ref.is_definition():
            continue
        ref_rel = os.path.relpath(str(ref.module_path), tree)
        if ref_rel.startswith("..") or ref_rel == rel or is_test(ref_rel):
            continue
        text = lines_of(ref_rel)[ref.line - 1]
        after = text[ref.column + len(name):].lstrip()
        before = text[:ref.column].rstrip()
        if after.startswith("(") or before.endswith("@"):
            sites.add((ref_rel, ref.line))
    return sites


CALLER_LINE = re.compile(r"^- (.*) \((.*?):(\d+)(?: → calls at :(\d+))?\)$")


def cvn_sites(answer):
    sites = set()
    for line in answer.splitlines():
        m = CALLER_LINE.match(line)
        if m and m.group(4):
            path = m.group(2)
            sites.add((path[2:] if path.startswith("./") else path, int(m.group(4))))
    return sites


def rg_count(tree, name, rel):
    out = subprocess.run(["rg", "-n", "--type", "py", "-e", r"\b" + re.escape(name) + r"\s*\(", "--", tree],
                         capture_output=True, text=True).stdout
    count = 0
    for line in out.splitlines():
        path = os.path.relpath(line.split(":", 1)[0], tree)
        if path != rel and not is_test(path):
            count += 1
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cvn")
    parser.add_argument("tree")
    parser.add_argument("scratch")
    parser.add_argument("--sample", type=int, default=15)
    parser.add_argument("--truth", help="cached truth JSON (made when absent)")
    parser.add_argument("--json")
    args = parser.parse_args()
    tree = os.path.abspath(args.tree)
    texts = {}

    def lines_of(rel):
        if rel not in texts:
            texts[rel] = open(os.path.join(tree, rel), encoding="utf-8", errors="replace").read().split("\n")
        return texts[rel]

    if args.truth and os.path.exists(args.truth):
        truth = {name: {"spot": v["spot"], "sites": [tuple(s) for s in v["sites"]], "outer": v["outer"]}
                 for name, v in json.load(open(args.truth)).items()}
    else:
        project = jedi.Project(tree)
        defs = definitions(tree)
        ordered = sorted(defs, key=lambda n: hashlib.sha1(n.encode()).hexdigest())
        spans = {}
        truth, plain, outer = {}, 0, 0
        for name in ordered:
            if plain >= args.sample and outer >= args.sample:
                break
            # Cheap first: a name nobody else writes is called from nowhere else.
            if rg_count(tree, name, defs[name][0]) == 0:
                continue
            sites = call_references(project, tree, name, defs[name], lines_of)
            if not sites:
                continue
            has_outer = any(not enclosing_is_function(spans, tree, f, l) for f, l in sites)
            if has_outer and outer < args.sample:
                outer += 1
            elif not has_outer and plain < args.sample:
                plain += 1
            else:
                continue
            truth[name] = {"spot": defs[name], "sites": sorted(sites), "outer": has_outer}
            print(f"truth {name}: {len(sites)} sites{' (outer)' if has_outer else ''}", file=sys.stderr)
        if args.truth:
            json.dump(truth, open(args.truth, "w"), indent=1)

    session = CvnSession(args.cvn, tree, args.scratch)
    print(f"indexed in {session.index_seconds:.1f} s", file=sys.stderr)
    rows, totals = [], {"all": [0, 0], "outer-names": [0, 0], "outer-sites": [0, 0]}
    spans = {}
    for name, entry in sorted(truth.items()):
        answer = session.tool("code_callers", {"name": name})
        found = cvn_sites(answer)
        sites = set(map(tuple, entry["sites"]))
        hit = sites & found
        outer_sites = {s for s in sites if not enclosing_is_function(spans, tree, s[0], s[1])}
        rows.append({"name": name, "truth": len(sites), "found": len(hit), "cvn_lines": len(found),
                     "rg": rg_count(tree, name, entry["spot"][0]), "outer_truth": len(outer_sites),
                     "outer_found": len(outer_sites & found), "missed": sorted(sites - found)[:3]})
        totals["all"][0] += len(hit)
        totals["all"][1] += len(sites)
        if entry["outer"]:
            totals["outer-names"][0] += len(hit)
            totals["outer-names"][1] += len(sites)
        totals["outer-sites"][0] += len(outer_sites & found)
        totals["outer-sites"][1] += len(outer_sites)
    session.close()
    for row in rows:
        print(f"{row['name']:32} truth {row['truth']:3}  found {row['found']:3}  outer {row['outer_found']}/"
              f"{row['outer_truth']}  rg {row['rg']:3}  cvn lines {row['cvn_lines']:3}  missed {row['missed']}")
    for label, (hit, all_) in totals.items():
        print(f"recall {label}: {hit}/{all_} = {hit / all_ if all_ else 0:.3f}")
    if args.json:
        json.dump({"rows": rows, "totals": totals}, open(args.json, "w"), indent=1)


if __name__ == "__main__":
    main()
