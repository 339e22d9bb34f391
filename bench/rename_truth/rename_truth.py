#!/usr/bin/python3
"""How true `code_rename_symbol` is: the places it edits on real code
against the places real tools rename (jedi for Python, the TypeScript
language service for TypeScript and JavaScript).

    bench/rename_truth/rename_truth.py [--corpus python|pydist|pyflakes|ts|js|immer ...] [--sample N] [--cvn PATH]
        [--immer PACKAGE] [--keep] [--show]

Each corpus is copied (a real copy: the apply step writes) under
/tmp/rename/ (python: email, json, http, logging, concurrent and importlib
of Debian's standard library; pydist: Debian's setuptools, pkg_resources,
wheel and PyYAML, which nothing here was tuned on; pydocs: Debian's
docutils, requests, urllib3 and sphinx (python3-sphinx); pytwisted:
Debian's Twisted, large, class-heavy and full of zope interfaces; ts: rxjs 7
`src/internal`; js: express 4 with a few of its dependencies), indexed by the built `cvn mcp` (bench/call_truth/cvn_graph.py)
and a sample of functions, classes and methods is drawn, half of names
declared once in the corpus and half of names declared more than once. Per
symbol the oracle names the rename locations (outside comments and strings)
and the tool's apply run renames it to a marker name; the marker's places in
the rewritten files, mapped back to the old text, are the tool's edits. The
edited files are put back before the next symbol.

Figures per corpus: edits right (the oracle's too), edits wrong (not the
oracle's: comments, strings, another symbol of the name) and edits missed
(the oracle's, not edited), for all symbols and for the shared names alone,
and the wrong edits by the kind the tool's preview gave them. `--show`
prints each wrong and missed place with its line.

Figures (100 symbols per corpus, seed 7; JavaScript has 76: it declares
fewer shared names), whole-word rename before, token rename after:

    corpus  edits right / wrong / missed   precision   recall
    python  before  313 / 2757 /   0         0.102      1.000
            after   305 /   54 /   8         0.850      0.974
    pydist  before  322 / 1013 /   0         0.241      1.000
            after   307 /    7 /  15         0.978      0.953
    ts      before 1273 / 5182 /   0         0.197      1.000
            after  1164 /    5 / 109         0.996      0.914
    js      before  269 / 2194 /   0         0.109      1.000
            after   185 /    3 /  84         0.984      0.688

Python's wrong edits after are mostly jedi's own limits: 37 are the
overrides of the renamed method in subclasses (jedi renames one class's
method; leaving them would break the override), the rest references jedi
does not follow (`email.quoprimime.x` through the package) and calls the
graph ties by name. TypeScript's misses are calls of common methods on
typed receivers (`subscribe`, `unsubscribe`, `now`, `lift`: 107 of 109),
which the graph does not tie and the tool lists with a warning; 83 of
JavaScript's 84 misses lie in one minified bundle (qs/dist/qs.js, one line,
whose nested functions the graph's rows cannot tell apart).

pyflakes and immer (40 drawn, seed 7; `--immer` names the unpacked
`npm pack immer@10.0.3`), before and after the rename followed module
aliases (`from pyflakes import messages as m`) and the files importing a
name from a barrel of `export *` lines that never spells it:

    corpus    edits right / wrong / missed   precision   recall
    pyflakes  before   69 / 18 / 13            0.793      0.841
              after    75 / 18 /  7            0.806      0.915
    immer     before   90 /  4 / 80            0.957      0.529
              after   153 /  4 / 17            0.975      0.900

(immer's after also has an interface's property members moving with the
class members implementing them, and members used through a variable the
file made a new object of the class, `immer.produce`.) pyflakes' wrong
edits are overrides jedi leaves (as for python above); immer's misses are
members called on typed receivers (`base.add`).

A missed place counts as named when the preview lists it as a use tied to
no symbol (left for the user to check). Before and after the warning named
each such use itself (they had stood in the list of places left unchanged,
which is cut off at 200 lines), immer 17 of 17 missed are named and
pyflakes 5 of 7 (the other two are the overrides `redefines` of other
classes, which the tool takes for other symbols and lists as such): no
preview of these samples reaches the cut. Edits unchanged (pyflakes 75 /
18 / 7, immer 153 / 4 / 17; 37 and 34 symbols drawn).
"""
import argparse
import ast
import collections
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "bench", "call_truth"))

import cvn_graph  # noqa: E402

MARKER = "ZqRenamedZq"
PYTHON_SOURCES = ("/usr/lib/python3.11", ("email", "json", "http", "logging", "concurrent", "importlib"))
# Packages nothing here was tuned on, to check that the figures hold.
DIST_SOURCES = ("/usr/lib/python3/dist-packages", ("setuptools", "pkg_resources", "wheel", "yaml"))
# Documentation tools and HTTP clients (python3-sphinx pulls in the rest).
DOCS_SOURCES = ("/usr/lib/python3/dist-packages", ("docutils", "requests", "urllib3", "sphinx"))
# A large class-heavy tree with zope interfaces (python3-twisted).
TWISTED_SOURCES = ("/usr/lib/python3/dist-packages", ("twisted",))
TS_SOURCES = ("/work/corpora/npm/node_modules/rxjs/src", ("internal",))
# Python 3's pyflakes (python3-pyflakes): its tests read the checked
# messages through a module alias (`from pyflakes import messages as m`).
PYFLAKES_SOURCES = ("/usr/lib/python3/dist-packages", ("pyflakes",))
# immer 10 (`npm pack immer@10.0.3`, unpacked; its `src` ships in the
# package): every module imports from one barrel of `export *` lines.
IMMER_SOURCES = ("/work/corpora/npm/node_modules/immer", ("src",))
JS_SOURCES = ("/work/corpora/npm/node_modules", ("express", "body-parser", "send", "finalhandler", "serve-static", "qs",
                                                 "router", "depd", "mime", "http-errors"))

PYTHON_CORPORA = {"python": PYTHON_SOURCES, "pydist": DIST_SOURCES, "pydocs": DOCS_SOURCES,
                  "pytwisted": TWISTED_SOURCES, "pyflakes": PYFLAKES_SOURCES}
SCRIPT_CORPORA = {"ts": TS_SOURCES, "js": JS_SOURCES, "immer": IMMER_SOURCES}


def copy_tree(source, folders, target):
    for folder in folders:
        shutil.copytree(os.path.join(source, folder), os.path.join(target, folder),
                        ignore=shutil.ignore_patterns("__pycache__", "node_modules", "*.pyc"))


def files_of(root, extension):
    found = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith("."))
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names if n.endswith(extension)]
    return sorted(found)


def python_declarations(root):
    out = []
    for rel in files_of(root, ".py"):
        try:
            tree = ast.parse(open(os.path.join(root, rel), encoding="utf-8").read())
        except (SyntaxError, UnicodeDecodeError):
            continue
        lines = open(os.path.join(root, rel), encoding="utf-8").read().split("\n")
        for node in ast.walk(tree):
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                kind = "class" if isinstance(node, ast.ClassDef) else "function"
                line = lines[node.lineno - 1]
                column = line.find(node.name, line.find("def " if kind == "function" else "class ") + 3)
                if node.name.startswith("__") or column < 0:
                    continue
                out.append([rel, node.lineno, column + 1, node.name, kind])
    return out


def jedi_locations(root, sample):
    """Per sampled [file, line, column]: jedi's references in the project,
    [file, line, column] one-based."""
    import jedi
    # The copy shadows the installed standard library: its own packages first.
    project = jedi.Project(root, sys_path=[root], smart_sys_path=False, load_unsafe_extensions=False)
    out = []
    for rel, line, column in sample:
        path = os.path.join(root, rel)
        script = jedi.Script(open(path, encoding="utf-8").read(), path=path, project=project)
        names = script.get_references(line, column - 1, include_builtins=False, scope="project")
        found = set()
        for name in names:
            module = str(name.module_path or "")
            if module.startswith(root + "/") and name.line:
                found.add((os.path.relpath(module, root), name.line, name.column + 1))
        out.append(sorted(found))
    return out


def ts_locations(root, sample):
    sample_path = os.path.join(root, "..", "ts-sample.json")
    out_path = os.path.join(root, "..", "ts-oracle.json")
    json.dump(sample, open(sample_path, "w"))
    subprocess.run(["node", os.path.join(HERE, "oracle_ts_rename.js"), root, sample_path, out_path], check=True)
    return [sorted(tuple(x) for x in locs) for locs in json.load(open(out_path))]


def ts_declarations(root):
    out_path = os.path.join(root, "..", "ts-declarations.json")
    subprocess.run(["node", os.path.join(HERE, "oracle_ts_rename.js"), root, "--declarations", out_path], check=True)
    return json.load(open(out_path))


def draw(declarations, count, seed=7):
    """Half names declared once, half names declared more than once."""
    by_name = collections.defaultdict(list)
    for d in declarations:
        by_name[d[3]].append(d)
    unique = sorted(n for n, ds in by_name.items() if len(ds) == 1 and len(n) > 2)
    shared = sorted(n for n, ds in by_name.items() if len(ds) > 1 and len(n) > 2)
    rng = random.Random(seed)
    picks = []
    for names, label in ((unique, "unique"), (shared, "shared")):
        for name in rng.sample(names, min(count // 2, len(names))):
            decl = rng.choice(by_name[name])
            picks.append((decl, label))
    return picks


def edits_of(root, before, rewritten, old):
    """The places the marker took in the rewritten files, in the old text."""
    found = set()
    grow = len(MARKER) - len(old)
    for rel in rewritten:
        new_text = open(os.path.join(root, rel), encoding="utf-8").read()
        for number, line in enumerate(new_text.split("\n"), 1):
            at, seen = line.find(MARKER), 0
            while at >= 0:
                found.add((rel, number, at - seen * grow + 1))
                seen += 1
                at = line.find(MARKER, at + len(MARKER))
    return found


def listed_kinds(preview):
    """(file, line, one-based column) -> kind, from a preview's listing of
    the places it edits (a tool that lists no kinds gives none)."""
    kinds, current = {}, None
    for line in preview.split("\n"):
        if line.startswith("## "):
            current = line[3:]
            continue
        match = re.match(r"  \u2022 Line (\d+), Col (\d+) \[(.+)\]$", line)
        if match and current:
            kinds[(current, int(match.group(1)), int(match.group(2)) + 1)] = match.group(3)
    return kinds


UNTIED_KINDS = ("a member of another object", "a use the graph does not tie to this symbol")


def warned_places(preview):
    """(file, line, one-based column) of each use the preview names as left
    for the user to check (tied to no symbol)."""
    places = set()
    for line in preview.split("\n"):
        match = re.match(r"  \u2022 (.+):(\d+), Col (\d+) \u2014 (.+)$", line)
        if match and match.group(4) in UNTIED_KINDS:
            places.add((match.group(1), int(match.group(2)), int(match.group(3)) + 1))
    return places


def changed_files(root, originals):
    out = []
    for rel, text in originals.items():
        path = os.path.join(root, rel)
        if open(path, encoding="utf-8", errors="replace").read() != text:
            out.append(rel)
    return out


def restore(root, originals, rewritten):
    for rel in rewritten:
        path = os.path.join(root, rel)
        temporary = path + ".restore.tmp"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(originals[rel])
        os.replace(temporary, path)


def measure(name, cvn, count, keep, show=False, scratch_root="/tmp/rename"):
    scratch = os.path.join(scratch_root, f"{name}-{os.getpid()}")
    shutil.rmtree(scratch, ignore_errors=True)
    root = os.path.join(scratch, "tree")
    if name in PYTHON_CORPORA:
        copy_tree(*PYTHON_CORPORA[name], root)
        declarations, extension = python_declarations(root), ".py"
    else:
        copy_tree(*SCRIPT_CORPORA[name], root)
        declarations, extension = ts_declarations(root), ".ts"
    picks = draw(declarations, count)
    sample = [d[:3] for d, _ in picks]
    started = time.monotonic()
    oracle = jedi_locations(root, sample) if name in PYTHON_CORPORA else ts_locations(root, sample)
    print(f"{name}: {len(picks)} symbols, oracle {time.monotonic() - started:.0f} s", flush=True)
    originals = {rel: open(os.path.join(root, rel), encoding="utf-8", errors="replace").read()
                 for rel in files_of(root, "")}
    session = cvn_graph.CvnSession(cvn, root, scratch)
    totals = collections.defaultdict(collections.Counter)
    try:
        for (decl, label), truth in zip(picks, oracle):
            old = decl[3]
            truth = {tuple(t) for t in truth}
            # The declaration sampled picks the symbol among others of its name.
            pick = {"old_name": old, "new_name": MARKER, "file": decl[0], "line": decl[1]}
            preview = session.tool_items("code_rename_symbol", pick)[0]
            listed = preview.count("  \u2022 Line ")
            try:
                session.tool("code_rename_symbol", dict(pick, dry_run=False))
            except cvn_graph.CvnError as error:
                print(f"  {old}: {str(error)[:200]}")
            rewritten = changed_files(root, originals)
            edits = edits_of(root, originals, rewritten, old)
            restore(root, originals, rewritten)
            right, wrong, missed = len(edits & truth), len(edits - truth), len(truth - edits)
            warned = len((truth - edits) & warned_places(preview))
            kinds = listed_kinds(preview)
            for place in edits - truth:
                totals["wrong by kind"][kinds.get(place, "?")] += 1
            if show:
                for label_, places in (("wrong", edits - truth), ("missed", truth - edits)):
                    for rel, line, column in sorted(places):
                        text = originals[rel].split("\n")[line - 1].strip()[:100]
                        print(f"      {label_} {rel}:{line}:{column}  {text}")
            for group in ("all", label):
                c = totals[group]
                c["symbols"] += 1
                c["right"] += right
                c["wrong"] += wrong
                c["missed"] += missed
                c["warned"] += warned
                c["listed"] += listed
                c["exact"] += int(edits == truth)
            print(f"  {label:6} {decl[4]:8} {old:32} oracle {len(truth):4} right {right:4} wrong {wrong:4} "
                  f"missed {missed:4}", flush=True)
            # The watcher takes the put-back files in again before the next query.
            time.sleep(1.0)
    finally:
        session.close()
    by_kind = totals.pop("wrong by kind", collections.Counter())
    for group, c in totals.items():
        precision = c["right"] / max(c["right"] + c["wrong"], 1)
        recall = c["right"] / max(c["right"] + c["missed"], 1)
        print(f"{name} {group:6}: {c['symbols']} symbols, {c['exact']} exact; edits right {c['right']}, wrong "
              f"{c['wrong']}, missed {c['missed']} ({c['warned']} named as left to check); precision {precision:.3f}, recall {recall:.3f}")
    print(f"{name} wrong edits by the kind the tool gave: " + ", ".join(f"{k} {n}" for k, n in by_kind.most_common()))
    if not keep:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", action="append", choices=(*PYTHON_CORPORA, *SCRIPT_CORPORA))
    parser.add_argument("--immer", help="the unpacked immer package (holding src/) for the immer corpus")
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--cvn", default=os.path.join(REPO, "build", "src", "cvn"))
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--scratch", default="/tmp/rename", help="where each corpus is copied")
    parser.add_argument("--show", action="store_true", help="print each wrong and missed place")
    args = parser.parse_args()
    if args.immer:
        SCRIPT_CORPORA["immer"] = (args.immer, ("src",))
    for name in args.corpus or ("python", "pydist", "ts", "js"):
        measure(name, args.cvn, args.sample, args.keep, args.show, args.scratch)


if __name__ == "__main__":
    main()
