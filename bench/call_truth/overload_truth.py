#!/usr/bin/python3
"""What `code_get` shows and `code_signature` answers of a Python function
declared with `typing.overload` stubs, judged by Python's own `ast`.

    bench/call_truth/overload_truth.py [--tree /usr/lib/python3/dist-packages] [--cvn PATH] [--details FILE]

Every `def` of a `.py` file's scope (a module, class or function body;
the branches of an `if` or `try` inside it are of that scope) decorated
with `overload` (`@overload`, `@typing.overload`, any module's) is a stub. For each name of
a scope with stubs, its implementation is the `def` of that name in the
scope without the decorator, after the first stub. The tree is linked
(hard links) into a scratch folder and indexed by the built `cvn mcp`;
`code_get` is asked the name (a method through its class, `Class.name`)
with the stub's file as the hint. Right when the header's lines are the
implementation's (its first decorator's line to its last line); names
whose stubs have no implementation (a Protocol's, a `.pyi`'s) are counted
apart, right when a stub is shown.

`code_signature` is asked the same: right when its header's range is the
implementation's (its `def` line to its last line) and every stub's `def`
line is among the signatures it names after it; for stubs only, right
when a stub's range is answered.
"""
import argparse
import ast
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import cvn_graph  # noqa: E402
from trees import link_tree  # noqa: E402

GET_HEADER = re.compile(r"// File: (?:\./)?(\S+?):(\d+)-(\d+)")
SIGNATURE_HEADER = re.compile(r"^\w+ '[^']*' in (?:\./)?(\S+?):(\d+)-(\d+)")
NUMBERED_LINE = re.compile(r"^\s*(\d+) \| ", re.MULTILINE)


def is_overload(decorator):
    target = decorator.func if isinstance(decorator, ast.Call) else decorator
    return (isinstance(target, ast.Name) and target.id == "overload") or \
        (isinstance(target, ast.Attribute) and target.attr == "overload")


def first_line(function):
    return min([function.lineno] + [d.lineno for d in function.decorator_list])


def scope_definitions(body):
    """The `def`s of one scope's statements, branches of `if` and `try`
    included, in their order."""
    for statement in body:
        if isinstance(statement, (ast.FunctionDef, ast.AsyncFunctionDef)):
            yield statement
        elif isinstance(statement, (ast.If, ast.Try, ast.With)):
            for branch in ("body", "orelse", "handlers", "finalbody"):
                for part in getattr(statement, branch, []):
                    yield from scope_definitions(part.body if isinstance(part, ast.ExceptHandler) else [part])


def sites(tree, owner=None):
    """(asked name, first stub, implementation or None) of every overloaded
    name of the module, in every scope."""
    scopes = [(tree.body, owner)]
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef):
            scopes.append((node.body, node.name))
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            scopes.append((node.body, None))
    for body, name_of_owner in scopes:
        by_name = {}
        for definition in scope_definitions(body):
            by_name.setdefault(definition.name, []).append(definition)
        for name, definitions in by_name.items():
            stubs = [d for d in definitions if any(is_overload(x) for x in d.decorator_list)]
            if not stubs:
                continue
            after = [d for d in definitions if d not in stubs and d.lineno > stubs[0].lineno]
            asked = f"{name_of_owner}.{name}" if name_of_owner else name
            yield asked, stubs, (after[0] if after else None)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tree", default="/usr/lib/python3/dist-packages")
    parser.add_argument("--cvn", default=os.path.join(REPO, "build", "src", "cvn"))
    parser.add_argument("--scratch", default="/tmp/overload_truth")
    parser.add_argument("--details", help="write every site and what was shown to this file")
    args = parser.parse_args()
    found = []
    for folder, subfolders, names in os.walk(args.tree):
        subfolders.sort()
        for name in sorted(names):
            if not name.endswith(".py"):
                continue
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as handle:
                    module = ast.parse(handle.read())
            except (SyntaxError, ValueError):
                continue
            for asked, stubs, implementation in sites(module):
                found.append((os.path.relpath(path, args.tree), asked, stubs, implementation))
    shutil.rmtree(args.scratch, ignore_errors=True)
    tree = os.path.join(args.scratch, "tree")
    link_tree(args.tree, tree)
    session = cvn_graph.CvnSession(os.path.abspath(args.cvn), tree, os.path.join(args.scratch, "cvn"))
    counts = {"implemented": [0, 0], "stubs only": [0, 0]}
    signature_counts = {"implemented": [0, 0], "stubs only": [0, 0]}
    lines = []
    try:
        for path, asked, stubs, implementation in found:
            try:
                text = session.tool("code_get", {"name": asked, "file": "./" + path})
            except cvn_graph.CvnError as error:
                text = f"error: {error}"
            header = GET_HEADER.search(text)
            shown = (header.group(1), int(header.group(2)), int(header.group(3))) if header else None
            if implementation is not None:
                wanted = [(path, first_line(implementation), implementation.end_lineno)]
            else:
                wanted = [(path, first_line(stub), stub.end_lineno) for stub in stubs]
            kind = "implemented" if implementation is not None else "stubs only"
            right = shown in wanted
            counts[kind][0] += right
            counts[kind][1] += 1
            lines.append(f"{'right' if right else 'WRONG'}\t{kind}\t{path}\t{asked}\twanted {wanted[0][1]}-{wanted[0][2]}"
                         f"\tshown {shown[1] if shown else '-'}-{shown[2] if shown else '-'}")
            try:
                text = session.tool("code_signature", {"name": asked, "file": "./" + path})
            except cvn_graph.CvnError as error:
                text = f"error: {error}"
            header = SIGNATURE_HEADER.search(text)
            shown = (header.group(1), int(header.group(2)), int(header.group(3))) if header else None
            if implementation is not None:
                named = text.split("\nOverloads:\n", 1)
                stub_lines = {int(n) for n in NUMBERED_LINE.findall(named[1])} if len(named) == 2 else set()
                right = shown == (path, implementation.lineno, implementation.end_lineno) and \
                    all(stub.lineno in stub_lines for stub in stubs)
            else:
                right = shown in [(path, stub.lineno, stub.end_lineno) for stub in stubs]
            signature_counts[kind][0] += right
            signature_counts[kind][1] += 1
            lines.append(f"{'right' if right else 'WRONG'}\tsignature {kind}\t{path}\t{asked}"
                         f"\tanswered {shown[1] if shown else '-'}-{shown[2] if shown else '-'}")
    finally:
        session.close()
        shutil.rmtree(args.scratch, ignore_errors=True)
    for kind, (right, total) in counts.items():
        print(f"code_get {kind}: {right} / {total} names shown as wanted")
    for kind, (right, total) in signature_counts.items():
        print(f"code_signature {kind}: {right} / {total} names answered as wanted")
    if args.details:
        with open(args.details, "w") as handle:
            handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
