#!/usr/bin/python3
"""Where the test files of a Python tree name each identifier, by `ast`.

    oracle_test_mentions.py ROOT OUT.json

A test file is a `.py` file named `test_*.py` or `*_test.py`, or one below
a test folder (`test`, `tests`, `__tests__` and the like: TEST_FOLDERS),
the files a test search is asked to read. Each is parsed with Python's own `ast`, and every
place code names an identifier is recorded on its line: a name read or
bound (`f`, `f = ...`), an attribute (`x.f`, on the line of `f` itself), a
def or class of that name, an import (`import a.f`, `from a import f as g`
names `a`, `f` and `g`) and a keyword argument (`g(f=1)`). Strings and
comments name nothing. The output:

    {"files": ["./a/test_b.py", ...], "unparsed": [...],
     "names": {"f": {"./a/test_b.py": [3, 17]}, ...}}
"""
import ast
import collections
import json
import os
import sys

TEST_FOLDERS = {"test", "tests", "spec", "__tests__"}
SKIPPED = {"__pycache__", ".git", ".cvn"}


def is_test_file(relative):
    parts = relative.split(os.sep)
    name = parts[-1]
    return name.endswith(".py") and (name.startswith("test_") or name.endswith("_test.py")
                                     or bool(TEST_FOLDERS.intersection(parts[:-1])))


def attribute_line(node, lines):
    """The line of an attribute's own name: the last line of the expression
    whose text holds it (a call chain split over lines puts `.f` below)."""
    for line in range(node.end_lineno, node.lineno - 1, -1):
        if node.attr in lines[line - 1]:
            return line
    return node.end_lineno


def mentions(text):
    """{identifier: set of lines} of one file's code."""
    tree = ast.parse(text)
    lines = text.splitlines()
    found = collections.defaultdict(set)
    for node in ast.walk(tree):
        if isinstance(node, ast.Name):
            found[node.id].add(node.lineno)
        elif isinstance(node, ast.Attribute):
            found[node.attr].add(attribute_line(node, lines))
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            # The name's own line: after the decorators, the def's.
            found[node.name].add(node.lineno)
        elif isinstance(node, ast.alias):
            for part in node.name.split("."):
                found[part].add(node.lineno)
            if node.asname:
                found[node.asname].add(node.lineno)
        elif isinstance(node, ast.ImportFrom) and node.module:
            for part in node.module.split("."):
                found[part].add(node.lineno)
        elif isinstance(node, ast.keyword) and node.arg:
            found[node.arg].add(node.lineno)
        elif isinstance(node, ast.arg):
            found[node.arg].add(node.lineno)
    return found


def main():
    root, out = sys.argv[1], sys.argv[2]
    files, unparsed = [], []
    names = collections.defaultdict(dict)
    for folder, subfolders, entries in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED)
        for entry in sorted(entries):
            relative = os.path.relpath(os.path.join(folder, entry), root)
            if not is_test_file(relative):
                continue
            file = "./" + relative
            try:
                found = mentions(open(os.path.join(root, relative), encoding="utf-8", errors="replace").read())
            except SyntaxError:
                unparsed.append(file)
                continue
            files.append(file)
            for name, at in found.items():
                names[name][file] = sorted(at)
    with open(out, "w") as handle:
        json.dump({"files": files, "unparsed": unparsed, "names": names}, handle)


if __name__ == "__main__":
    main()
