#!/usr/bin/python3
"""How true a member named through a class that inherits it is: `code_get
"Class.method"` for a method the class does not define itself, against
Python's `ast` and its method resolution order.

    bench/tool_truth/inherited_member_truth.py [--cvn build/src/cvn] [--scratch DIR] [--sample 300]
        [--tree /usr/lib/python3/dist-packages/werkzeug ...]

The trees (Debian's werkzeug and jinja2 by default; a second set with
--tree) are hard-linked into one project under the scratch folder and
served by `cvn mcp -p`. The oracle takes every class whose name the
project defines once, follows its bases by their written names (plain or
dotted, a generic base by the class it subscripts) through classes
defined once, in C3 order, and asks for each method a base defines and the
class does not (dunder names left out). Right when the answer's file line
names the base's file and the def's first line (its first decorator's, or
the `def` itself). Python 3, standard library only.
"""
import argparse
import ast
import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
from trees import link_tree  # noqa: E402

DEFAULT_TREES = ["/usr/lib/python3/dist-packages/werkzeug", "/usr/lib/python3/dist-packages/jinja2"]


def classes_of(root):
    classes = {}  # name -> [(file, ClassDef)]
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith(".py"):
                continue
            path = os.path.join(folder, name)
            try:
                tree = ast.parse(open(path, "rb").read())
            except (SyntaxError, ValueError):
                continue
            for node in ast.walk(tree):
                if isinstance(node, ast.ClassDef):
                    classes.setdefault(node.name, []).append((os.path.relpath(path, root), node))
    return classes


def base_names(node):
    names = []
    for base in node.bases:
        if isinstance(base, ast.Subscript):
            base = base.value
        if isinstance(base, ast.Name):
            names.append(base.id)
        elif isinstance(base, ast.Attribute):
            names.append(base.attr)
    return names


def linearization(name, classes, memo, visiting=()):
    """C3 over the classes defined once; None where it has no answer."""
    if name in memo:
        return memo[name]
    if name in visiting or len(classes.get(name, [])) != 1:
        return [name]
    bases = [b for b in base_names(classes[name][0][1]) if len(classes.get(b, [])) == 1]
    lists = [linearization(b, classes, memo, visiting + (name,)) for b in bases] + [bases]
    lists = [list(x) for x in lists if x is not None]
    order = [name]
    while any(lists):
        lists = [x for x in lists if x]
        head = next((x[0] for x in lists if not any(x[0] in other[1:] for other in lists)), None)
        if head is None:
            memo[name] = None
            return None
        order.append(head)
        lists = [x[1:] if x[0] == head else x for x in lists]
    memo[name] = order
    return order


def asks_of(classes):
    memo = {}
    asks = []
    for name, defined in classes.items():
        if len(defined) != 1:
            continue
        order = linearization(name, classes, memo)
        if not order:
            continue
        # The class's own names: its defs and what its body binds (`tag =
        # to_json` makes `tag` the class's, not its base's).
        own = {m.name for m in defined[0][1].body if isinstance(m, (ast.FunctionDef, ast.AsyncFunctionDef))}
        for statement in defined[0][1].body:
            targets = statement.targets if isinstance(statement, ast.Assign) else \
                [statement.target] if isinstance(statement, ast.AnnAssign) else []
            own |= {t.id for t in targets if isinstance(t, ast.Name)}
        seen = set(own)
        for base in order[1:]:
            if len(classes.get(base, [])) != 1:
                continue
            file, node = classes[base][0]
            for member in node.body:
                if not isinstance(member, (ast.FunctionDef, ast.AsyncFunctionDef)) or member.name in seen:
                    continue
                seen.add(member.name)
                if member.name.startswith("__"):
                    continue
                first = min([member.lineno] + [d.lineno for d in member.decorator_list])
                asks.append((name, member.name, file, {first, member.lineno}))
    return asks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--scratch", default="/tmp/inherited_member_truth")
    parser.add_argument("--sample", type=int, default=300)
    parser.add_argument("--tree", action="append")
    parser.add_argument("--details", action="store_true")
    args = parser.parse_args()
    project = os.path.join(args.scratch, "project")
    os.system(f"rm -rf '{args.scratch}'") if os.path.isdir(args.scratch) else None
    for tree in args.tree or DEFAULT_TREES:
        link_tree(tree, os.path.join(project, os.path.basename(tree.rstrip("/"))))
    asks = asks_of(classes_of(project))
    random.Random(1).shuffle(asks)
    asks = asks[:args.sample]
    session = CvnSession(args.cvn, project, os.path.join(args.scratch, "cvn"))
    right, wrong, missing = 0, [], []
    for owner, member, file, lines in asks:
        text = session.tool("code_get", {"name": f"{owner}.{member}"})
        head = text.split("\n", 1)[0]
        shown = re.match(r"// File: \./(.*):(\d+)-", head)
        if "not found in codebase" in text:
            missing.append((owner, member))
        elif shown and shown.group(1) == file and int(shown.group(2)) in lines:
            right += 1
        else:
            wrong.append((owner, member, head, file, sorted(lines)))
    session.close()
    print(f"asks {len(asks)}: right {right}, wrong {len(wrong)}, not found {len(missing)}")
    for item in (wrong + missing)[:None if args.details else 5]:
        print("   ", item)
    return 0 if not wrong and not missing else 1


if __name__ == "__main__":
    sys.exit(main())
