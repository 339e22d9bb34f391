#!/usr/bin/env python3
"""How many of cvn's missed Python call pairs a parameter typed by its
callers would give, and how many under the rule that every call site of
the tree passes one class.

A benchmark's helper, never a test. It reads the `-missed.tsv` files that
`call_truth.py --details DIR` writes and the trees they were judged on
(a `DEBIAN_PY` package under `--fetched-debian`, or an `ALONE_PACKAGES`
folder), and sorts each missed pair whose call is made on an object:

- "param": the object is a plain parameter of the caller (no annotation,
  not `self` or `cls`), or a field of `self` that a method of the class
  sets from one (`self.signals = crawler.signals` in `__init__`);
- of those, "one class" when the tree holds calls of the function that
  sets it (by its name; the class's name for `__init__`) and every one
  passes the same class of the tree at that parameter (`self` in a method
  of a class, a call of a class, a class named itself), and the function's
  name is never used otherwise (a reference passes it on to callers the
  tree does not show); "mixed or unknown" otherwise; "no call" when the
  tree calls it nowhere.

Python's `ast` reads the trees: a count, not a resolver, so a call of
another function of the same name counts too (which only makes "one
class" rarer).

    bench/call_truth/caller_typed_params.py --details D --fetched-debian F [--list] CORPUS ...
"""

import argparse
import ast
import collections
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from call_truth import DEBIAN_PY  # noqa: E402
from trees import ALONE_PACKAGES  # noqa: E402

FUNCTIONS = (ast.FunctionDef, ast.AsyncFunctionDef)


def tree_of(corpus, fetched_debian):
    """(root, folder) of a corpus indexed alone."""
    if corpus in DEBIAN_PY:
        return os.path.join(fetched_debian, corpus, "usr", "lib", "python3", "dist-packages"), DEBIAN_PY[corpus][2]
    if corpus in ALONE_PACKAGES:
        return ALONE_PACKAGES[corpus]
    sys.exit(f"{corpus}: not a Python package indexed alone")


def parsed_files(root, folder):
    files = {}
    for place, dirs, names in os.walk(os.path.join(root, folder)):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(names):
            if not name.endswith(".py"):
                continue
            path = os.path.join(place, name)
            try:
                with open(path, encoding="utf-8", errors="replace") as handle:
                    module = ast.parse(handle.read())
            except (SyntaxError, ValueError):
                continue
            for node in ast.walk(module):
                for child in ast.iter_child_nodes(node):
                    child.parent = node
            files["./" + os.path.relpath(path, root)] = module
    return files


def around(node, kinds):
    node = getattr(node, "parent", None)
    while node is not None and not isinstance(node, kinds):
        node = getattr(node, "parent", None)
    return node


def innermost_function(module, line):
    best = None
    for node in ast.walk(module):
        if isinstance(node, FUNCTIONS) and node.lineno <= line <= node.end_lineno:
            if best is None or node.lineno > best.lineno:
                best = node
    return best


def unannotated(function, name):
    arguments = function.args
    every = arguments.posonlyargs + arguments.args + arguments.kwonlyargs
    return name not in ("self", "cls") and any(p.arg == name and p.annotation is None for p in every)


def parameter_behind(function, receiver):
    """(function, parameter) whose value the call's object is, or None."""
    head, _, rest = receiver.partition(".")
    if unannotated(function, head):
        return function, head
    cls = around(function, ast.ClassDef)
    if head != "self" or not rest or cls is None:
        return None
    field = rest.split(".")[0]
    for node in ast.walk(cls):
        if not isinstance(node, ast.Assign):
            continue
        if not any(isinstance(t, ast.Attribute) and t.attr == field and isinstance(t.value, ast.Name) and
                   t.value.id == "self" for t in node.targets):
            continue
        value = node.value
        while isinstance(value, ast.Attribute):
            value = value.value
        setter = around(node, FUNCTIONS)
        if isinstance(value, ast.Name) and setter is not None and unannotated(setter, value.id):
            return setter, value.id
    return None


def passed(argument, call, classes):
    if isinstance(argument, ast.Name) and argument.id == "self":
        cls = around(call, ast.ClassDef)
        return ("object", cls.name) if cls else None
    if isinstance(argument, ast.Call):
        called = argument.func
        name = called.id if isinstance(called, ast.Name) else getattr(called, "attr", None)
        return ("object", name) if name in classes else None
    if isinstance(argument, (ast.Name, ast.Attribute)):
        name = argument.id if isinstance(argument, ast.Name) else argument.attr
        return ("class", name) if name in classes else None
    return None


def callers_pass(function, parameter, files, classes):
    """'one class', 'mixed or unknown' or 'no call'."""
    method = isinstance(around(function, (ast.ClassDef,) + FUNCTIONS), ast.ClassDef)
    positional = [p.arg for p in function.args.posonlyargs + function.args.args]
    index = positional.index(parameter) - (1 if method else 0) if parameter in positional else None
    owner = around(function, ast.ClassDef) if method else None
    name = owner.name if function.name == "__init__" and owner is not None else function.name
    calls, seen = 0, set()
    for module in files.values():
        for node in ast.walk(module):
            if isinstance(node, ast.Call):
                called = node.func
                if (called.id if isinstance(called, ast.Name) else getattr(called, "attr", None)) != name:
                    continue
                calls += 1
                argument = next((k.value for k in node.keywords if k.arg == parameter), None)
                if argument is None and index is not None and index < len(node.args) and \
                        not any(isinstance(a, ast.Starred) for a in node.args[:index + 1]):
                    argument = node.args[index]
                seen.add(passed(argument, node, classes) if argument is not None else None)
            elif isinstance(node, (ast.Name, ast.Attribute)) and isinstance(node.ctx, ast.Load):
                used = node.id if isinstance(node, ast.Name) else node.attr
                parent = getattr(node, "parent", None)
                if used == name and function.name != "__init__" and not (isinstance(parent, ast.Call) and parent.func is node):
                    seen.add(("reference", None))
    if calls == 0:
        return "no call"
    if len(seen) == 1 and None not in seen and ("reference", None) not in seen:
        return "one class"
    return "mixed or unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpora", nargs="+")
    parser.add_argument("--details", required=True, help="call_truth.py --details folder")
    parser.add_argument("--fetched-debian", default="/tmp/call_truth-debian")
    parser.add_argument("--list", action="store_true", help="every pair counted, with what its callers pass")
    args = parser.parse_args()
    print(f"{'corpus':14} {'scope':6} {'missed':>6} {'param':>6} {'one class':>9} {'mixed':>6} {'no call':>7}")
    for corpus in args.corpora:
        root, folder = tree_of(corpus, args.fetched_debian)
        files = parsed_files(root, folder)
        classes = {n.name for m in files.values() for n in ast.walk(m) if isinstance(n, ast.ClassDef)}
        counts = collections.Counter()
        with open(os.path.join(args.details, f"{corpus}-missed.tsv")) as handle:
            for row in handle:
                scope, site, kind, receiver, name = row.rstrip("\n").split("\t")[:5]
                counts[(scope, "missed")] += 1
                path, line = site.rsplit(":", 1)
                module = files.get(path)
                function = innermost_function(module, int(line)) if module is not None else None
                behind = parameter_behind(function, receiver) if function is not None and kind == "qualified" else None
                if behind is None:
                    continue
                counts[(scope, "param")] += 1
                verdict = callers_pass(*behind, files, classes)
                counts[(scope, verdict)] += 1
                if args.list:
                    print(f"    {site} {receiver}.{name}: {behind[0].name}({behind[1]}) {verdict}")
        for scope in ("cross", "same"):
            print(f"{corpus:14} {scope:6} {counts[(scope, 'missed')]:6} {counts[(scope, 'param')]:6} "
                  f"{counts[(scope, 'one class')]:9} {counts[(scope, 'mixed or unknown')]:6} {counts[(scope, 'no call')]:7}")


if __name__ == "__main__":
    main()
