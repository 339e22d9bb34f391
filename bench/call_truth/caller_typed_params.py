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
  tree calls it nowhere;
- "chained": "one class" again, where a call site's argument may also be
  a parameter of the calling function that nothing annotates and the
  function never rebinds (followed to every call of that function in
  turn, up to six steps, a cycle counting as unknown), or a local the
  calling function binds once by a plain `x = value` to a call of a
  class or to such a parameter. A call that passes `**kwargs` and names
  the parameter nowhere else counts as unknown. What the plain column
  leaves out that a resolver reading the whole tree could still give.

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


def passed(argument, call, classes, files=None, depth=0, visiting=None):
    """What the call passes: ("object", C), ("class", C), or None unknown.

    Given `files`, also follows what the plain counts leave unknown (the
    "chained" column): a parameter of the calling function that nothing
    annotates, passed on, is what every call of that function passes
    there; a local the calling function binds once, to a call of a class
    of the tree or to such a parameter, is that."""
    if isinstance(argument, ast.Name) and argument.id == "self":
        cls = around(call, ast.ClassDef)
        return ("object", cls.name) if cls else None
    if isinstance(argument, ast.Call):
        name = called_name(argument)
        return ("object", name) if name in classes else None
    if files is not None and isinstance(argument, ast.Name) and depth < 6:
        function = around(call, FUNCTIONS)
        if function is not None and unannotated(function, argument.id) and \
                not binds_inside(function, argument.id, allowed=0):
            key = (id(function), argument.id)
            if key in visiting:
                return None
            seen = passed_set(function, argument.id, files, classes, depth + 1, visiting | {key})
            return next(iter(seen)) if len(seen) == 1 and None not in seen else None
        if function is not None and not any(p.arg == argument.id for p in every_parameter(function)):
            bound = bound_once(function, argument.id)
            if bound is not None:
                return passed(bound, bound, classes, files, depth + 1, visiting)
    if isinstance(argument, (ast.Name, ast.Attribute)):
        name = argument.id if isinstance(argument, ast.Name) else argument.attr
        return ("class", name) if name in classes else None
    return None


def every_parameter(function):
    arguments = function.args
    return arguments.posonlyargs + arguments.args + arguments.kwonlyargs


def assignments_of(function, name):
    """The values `name` is bound to in `function` (None for a binding
    other than a plain `name = value`)."""
    values = []
    for node in ast.walk(function):
        if isinstance(node, ast.Assign):
            for target in node.targets:
                if isinstance(target, ast.Name) and target.id == name:
                    values.append(node.value if len(node.targets) == 1 else None)
                elif any(isinstance(t, ast.Name) and t.id == name for t in ast.walk(target)):
                    values.append(None)
        elif isinstance(node, (ast.AugAssign, ast.AnnAssign, ast.For, ast.AsyncFor, ast.With, ast.AsyncWith,
                               ast.NamedExpr, ast.comprehension, ast.ExceptHandler)):
            targets = [getattr(node, "target", None), getattr(node, "name", None)]
            targets += [item.optional_vars for item in getattr(node, "items", [])]
            if any(t == name or (isinstance(t, ast.AST) and any(isinstance(n, ast.Name) and n.id == name
                                                                   for n in ast.walk(t))) for t in targets):
                values.append(None)
    return values


def binds_inside(function, name, allowed):
    return len(assignments_of(function, name)) > allowed


def bound_once(function, name):
    values = assignments_of(function, name)
    return values[0] if len(values) == 1 else None


def called_as(function, parameter):
    """The parameter's place among a call's positional arguments (None
    when it has none) and the name calls use: the class for `__init__`."""
    method = isinstance(around(function, (ast.ClassDef,) + FUNCTIONS), ast.ClassDef)
    positional = [p.arg for p in function.args.posonlyargs + function.args.args]
    index = positional.index(parameter) - (1 if method else 0) if parameter in positional else None
    owner = around(function, ast.ClassDef) if method else None
    name = owner.name if function.name == "__init__" and owner is not None else function.name
    return index, name


def argument_at(call, parameter, index):
    """What `call` passes to `parameter` (by keyword, or at its positional
    place before any `*args`), or None."""
    argument = next((k.value for k in call.keywords if k.arg == parameter), None)
    if argument is None and index is not None and index < len(call.args) and \
            not any(isinstance(a, ast.Starred) for a in call.args[:index + 1]):
        argument = call.args[index]
    return argument


def called_name(call):
    """The last name of what `call` calls (`f` of `a.f(..)`), or None."""
    called = call.func
    return called.id if isinstance(called, ast.Name) else getattr(called, "attr", None)


def named_otherwise(node, name, function):
    """Whether `node` names `function` (by `name`) without calling it: a
    reference that hands it on, whose later calls pass who knows what."""
    if not isinstance(node, (ast.Name, ast.Attribute)) or not isinstance(node.ctx, ast.Load):
        return False
    used = node.id if isinstance(node, ast.Name) else node.attr
    parent = getattr(node, "parent", None)
    return used == name and function.name != "__init__" and not (isinstance(parent, ast.Call) and parent.func is node)


def passed_set(function, parameter, files, classes, depth=0, visiting=frozenset()):
    """What every call of `function` in the tree passes at `parameter`:
    a set of what `passed` gives, ("reference", None) where the function is
    named otherwise than called; empty where nothing calls it."""
    index, name = called_as(function, parameter)
    seen = set()
    for module in files.values():
        for node in ast.walk(module):
            if isinstance(node, ast.Call):
                if called_name(node) != name:
                    continue
                argument = argument_at(node, parameter, index)
                if argument is None and any(k.arg is None for k in node.keywords):
                    seen.add(None)  # `**kwargs` may hold it
                    continue
                seen.add(passed(argument, node, classes, files, depth, visiting) if argument is not None else None)
            elif named_otherwise(node, name, function):
                seen.add(("reference", None))
    return seen


def callers_pass(function, parameter, files, classes, chained=False):
    """'one class', 'mixed or unknown' or 'no call'."""
    if chained:
        seen = passed_set(function, parameter, files, classes, 0, frozenset({(id(function), parameter)}))
        calls = len(seen - {("reference", None)})
    else:
        seen, calls = set(), 0
        index, name = called_as(function, parameter)
        for module in files.values():
            for node in ast.walk(module):
                if isinstance(node, ast.Call):
                    if called_name(node) != name:
                        continue
                    calls += 1
                    argument = argument_at(node, parameter, index)
                    seen.add(passed(argument, node, classes) if argument is not None else None)
                elif named_otherwise(node, name, function):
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
    print(f"{'corpus':14} {'scope':6} {'missed':>6} {'param':>6} {'one class':>9} {'mixed':>6} {'no call':>7} {'chained':>7}")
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
                chained = callers_pass(*behind, files, classes, chained=True)
                counts[(scope, "chained")] += chained == "one class"
                if args.list:
                    print(f"    {site} {receiver}.{name}: {behind[0].name}({behind[1]}) {verdict}"
                          f"{'; chained: one class' if chained == 'one class' else ''}")
        for scope in ("cross", "same"):
            print(f"{corpus:14} {scope:6} {counts[(scope, 'missed')]:6} {counts[(scope, 'param')]:6} "
                  f"{counts[(scope, 'one class')]:9} {counts[(scope, 'mixed or unknown')]:6} {counts[(scope, 'no call')]:7} {counts[(scope, 'chained')]:7}")


if __name__ == "__main__":
    main()
