#!/usr/bin/python3
"""Which declarations of a Python tree one version removed or re-signed, by `ast`.

    oracle_api_diff.py OLD_DIR NEW_DIR OUT.json

A declaration is a def or class at a module's top level or in a class's
body (methods, nested classes), keyed by (file, owner, name): the owner is
the dotted path of the classes around it, "" at the top. Defs inside a
function's body are that function's own business and no declaration. A
declaration's signature is what `ast` makes of its head: `async`, the
parameters with their defaults and annotations, the return annotation and,
for a class, its bases and keywords; spelling (white space, comments,
quotes, a trailing comma) is not signature.

Removed: a key of OLD_DIR that NEW_DIR lacks, unless NEW_DIR has the same
owner, name and signature in another file (a move). Changed: a key of
both whose signatures differ. A key twice in one version (a property's
setter, a def in both branches of an `if`) is "several": not judged.

    {"removed": [[file, owner, name], ...], "changed": [...], "several": [...],
     "unparsed": [file, ...]}
"""
import ast
import collections
import json
import os
import sys


def signature(node):
    if isinstance(node, ast.ClassDef):
        return ("class", tuple(ast.dump(b) for b in node.bases), tuple(ast.dump(k) for k in node.keywords))
    return (type(node).__name__, ast.dump(node.args), ast.dump(node.returns) if node.returns else "")


def declarations(text):
    """{(owner, name): [signature, ...]} of one file."""
    found = collections.defaultdict(list)

    def visit(body, owner):
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                found[(owner, node.name)].append(signature(node))
                if isinstance(node, ast.ClassDef):
                    visit(node.body, f"{owner}.{node.name}" if owner else node.name)
            elif isinstance(node, (ast.If, ast.Try, ast.With, ast.AsyncWith, ast.For, ast.While)):
                # Declarations under a statement of the module or class body
                # are still its own (`if sys.platform ...: def f`).
                for field in ("body", "orelse", "finalbody"):
                    visit(getattr(node, field, []), owner)
                for handler in getattr(node, "handlers", []):
                    visit(handler.body, owner)
            elif hasattr(ast, "Match") and isinstance(node, ast.Match):
                for case in node.cases:
                    visit(case.body, owner)

    visit(ast.parse(text).body, "")
    return found


def tree_declarations(root, unparsed):
    out = {}
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in ("__pycache__", ".git", ".cvn"))
        for name in sorted(names):
            if not name.endswith(".py"):
                continue
            relative = "./" + os.path.relpath(os.path.join(folder, name), root)
            try:
                out[relative] = declarations(open(os.path.join(folder, name), encoding="utf-8",
                                                  errors="replace").read())
            except SyntaxError:
                unparsed.append(relative)
    return out


def main():
    old_root, new_root, out_path = sys.argv[1:4]
    unparsed = []
    old, new = tree_declarations(old_root, unparsed), tree_declarations(new_root, unparsed)
    new_anywhere = collections.defaultdict(set)
    for file, found in new.items():
        for (owner, name), signatures in found.items():
            for s in signatures:
                new_anywhere[(owner, name, s)].add(file)
    removed, changed, several = [], [], []
    for file, found in sorted(old.items()):
        after = new.get(file, {})
        for (owner, name), signatures in sorted(found.items()):
            key = [file, owner, name]
            if len(signatures) > 1 or len(after.get((owner, name), [])) > 1:
                several.append(key)
            elif (owner, name) not in after:
                if not (new_anywhere[(owner, name, signatures[0])] - {file}):
                    removed.append(key)
            elif after[(owner, name)][0] != signatures[0]:
                changed.append(key)
    with open(out_path, "w") as handle:
        json.dump({"removed": removed, "changed": changed, "several": several, "unparsed": unparsed}, handle)


if __name__ == "__main__":
    main()
