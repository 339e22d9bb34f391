#!/usr/bin/python3
"""Precision and recall of `code_type_graph` on Python trees, part by part,
against what Python's own `ast` says each class and function writes.

    type_graph_truth.py [--cvn build/src/cvn] [--scratch /tmp/type_graph_truth] [--sample 40] [--details]
    type_graph_truth.py --package pip/_internal --package /usr/lib/python3.11/email

Each package is hard-linked at its import path in a project of its own
(`pip/_internal` at `pip/_internal`, so `from pip._internal.x import Y`
is what the tree's files write) and served by `cvn mcp -p`. The classes
asked are those whose name the tree defines once. What the tool promises
("its members (methods), and composition (types it uses, and types that
use it)") is judged; bases are `code_hierarchy`'s, and an `isinstance` or
a call that makes an object and keeps it nowhere is no composition:

- methods: the `def`s of the class's own body;
- used by types: the classes other than T one of whose methods annotates
  a parameter or its result with T, or that keep a T in a field (a class
  body's `x: T`, `x = T(...)` or `x = T`; a method's `self.x: T`,
  `self.x = T(...)`, or `self.x = y` of a parameter `y: T` or a local
  `y = T(...)`; a property returning `T(...)`);
- used by functions and variables: the functions outside any class body
  whose parameters or result are annotated with T;
- uses types: the classes of the tree T keeps in its fields, as above.

A name written is T when it is the tree's T as the file's imports say
(the file's own class, `from m import T` of a module of the tree that
defines or imports T, `m.T` of an imported module of the tree); string
annotations are parsed. A row the tool lists that the oracle does not is
"extra"; an extra row whose definition's text does not name T at all is
counted apart ("names nothing"): that one is plainly wrong.
"""
import ast
import collections
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from relation_truth import Score, find_module, module_name  # noqa: E402
from tool_truth import INDEX_SKIPPED_FOLDERS, bench_arguments, report, sample_of, timed  # noqa: E402

PACKAGES = ("pip/_internal", "django", "/usr/lib/python3.11/email", "/usr/lib/python3.11/asyncio")
PARTS = ("methods", "used by types", "used by functions and variables", "uses types")
LINE = re.compile(r"^  ([a-z ]+(?:\([a-z]+\))?): (.*)$")


class Module:
    def __init__(self, root, file):
        self.file = file
        self.name, self.package = module_name(file)
        self.tree = ast.parse(open(os.path.join(root, file[2:]), encoding="utf-8", errors="replace").read())
        self.text = None
        self.classes = {n.name: n for n in self.tree.body if isinstance(n, ast.ClassDef)}
        self.imported = {}  # local name -> ("module", dotted) | ("name", dotted module, name)
        self.star = []  # the modules `from m import *` opens
        for node in ast.walk(self.tree):
            if isinstance(node, ast.Import):
                for alias in node.names:
                    if alias.asname:
                        self.imported[alias.asname] = ("module", alias.name)
                    else:
                        head = alias.name.split(".")[0]
                        self.imported[head] = ("module", head)
            elif isinstance(node, ast.ImportFrom):
                try:
                    base = importlib.util.resolve_name("." * node.level + (node.module or ""), self.package) \
                        if node.level else node.module
                except (ImportError, ValueError):
                    continue
                for alias in node.names:
                    if alias.name != "*":
                        self.imported[alias.asname or alias.name] = ("name", base, alias.name)
                    elif base:
                        self.star.append(base)


class Tree:
    def __init__(self, root, files):
        self.root = root
        self.modules = {}
        for file in files:
            try:
                module = Module(root, file)
            except SyntaxError:
                continue
            self.modules[module.name] = module

    def class_of(self, dotted, name, depth=0):
        """The tree's class `name` of module `dotted` ((module, name)), the
        module's imports followed as a re-export, or None."""
        module = self.modules.get(dotted)
        if depth > 4:
            return None
        if module is None:
            # `from pkg import sub` where sub is a module is no class.
            return None
        if name in module.classes:
            return (dotted, name)
        held = module.imported.get(name)
        if held and held[0] == "name":
            return self.class_of(held[1], held[2], depth + 1)
        for opened in module.star:
            found = self.class_of(opened, name, depth + 1)
            if found:
                return found
        return None

    def resolve(self, module, expression):
        """The tree's class a written Name or dotted Attribute is, or None."""
        parts = []
        while isinstance(expression, ast.Attribute):
            parts.append(expression.attr)
            expression = expression.value
        if not isinstance(expression, ast.Name):
            return None
        parts.append(expression.id)
        parts.reverse()
        head = parts[0]
        if len(parts) == 1:
            return self.class_of(module.name, head)
        held = module.imported.get(head)
        if not held:
            return None
        base = held[1] if held[0] == "module" else held[1] + "." + held[2]
        dotted = ".".join([base] + parts[1:-1])
        return self.class_of(dotted, parts[-1])

    def named_classes(self, module, annotation):
        """The tree's classes an annotation names (its string parts parsed)."""
        found = set()
        if annotation is None:
            return found
        for node in ast.walk(annotation):
            if isinstance(node, ast.Constant) and isinstance(node.value, str):
                try:
                    found |= self.named_classes(module, ast.parse(node.value, mode="eval").body)
                except SyntaxError:
                    pass
            elif isinstance(node, (ast.Name, ast.Attribute)):
                target = self.resolve(module, node)
                if target:
                    found.add(target)
        return found


def signature_annotations(function):
    arguments = function.args
    every = arguments.posonlyargs + arguments.args + arguments.kwonlyargs
    every += [a for a in (arguments.vararg, arguments.kwarg) if a]
    return [a.annotation for a in every] + [function.returns]


PROPERTIES = {"property", "cached_property"}


def field_classes(tree, module, cls):
    """The classes a class keeps in its fields: in its body, annotated
    (`x: T`), made by a call (`x = T()`) or the class itself (`x = T`);
    through `self.` in its methods, annotated, made by a call, or given a
    parameter annotated with the class or a local the method made by one
    (`lock = Lock()` then `self._lock = lock`); a property (`@property`,
    `@cached_property`) that returns one made by a call, read as a field."""
    found = set()

    def made(value, names, bare=False):
        if isinstance(value, ast.Call):
            target = tree.resolve(module, value.func)
            if target:
                found.add(target)
        elif isinstance(value, ast.Name) and value.id in names:
            found.update(names[value.id])
        elif bare and isinstance(value, (ast.Name, ast.Attribute)):
            target = tree.resolve(module, value)
            if target:
                found.add(target)

    for node in cls.body:
        if isinstance(node, ast.AnnAssign):
            found |= tree.named_classes(module, node.annotation)
            made(node.value, {}, bare=True)
        elif isinstance(node, ast.Assign):
            made(node.value, {}, bare=True)
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            names = {}
            for argument in node.args.posonlyargs + node.args.args + node.args.kwonlyargs:
                names[argument.arg] = set(tree.named_classes(module, argument.annotation))
            for inner in ast.walk(node):
                if isinstance(inner, ast.Assign) and len(inner.targets) == 1 and isinstance(inner.targets[0], ast.Name) \
                        and isinstance(inner.value, ast.Call):
                    target = tree.resolve(module, inner.value.func)
                    if target:
                        names.setdefault(inner.targets[0].id, set()).add(target)
            for inner in ast.walk(node):
                if isinstance(inner, ast.AnnAssign) and is_self_attribute(inner.target):
                    found |= tree.named_classes(module, inner.annotation)
                    made(inner.value, names)
                elif isinstance(inner, ast.Assign) and any(is_self_attribute(t) for t in inner.targets):
                    made(inner.value, names)
            decorators = {d.attr if isinstance(d, ast.Attribute) else getattr(d, "id", "") for d in node.decorator_list}
            if decorators & PROPERTIES:
                for inner in ast.walk(node):
                    if isinstance(inner, ast.Return):
                        made(inner.value, {})
    return found


def is_self_attribute(target):
    return isinstance(target, ast.Attribute) and isinstance(target.value, ast.Name) and target.value.id == "self"


def oracle(tree):
    """Per class (module, name): its methods, and who uses it."""
    answers = {}

    def entry(key):
        return answers.setdefault(key, {part: set() for part in PARTS})

    for module in tree.modules.values():
        for name, cls in module.classes.items():
            entry((module.name, name))["methods"] |= {
                n.name for n in cls.body if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef))}
        # Every class of the file, nested ones too, with its methods.
        class_nodes = [n for n in ast.walk(module.tree) if isinstance(n, ast.ClassDef)]
        in_class_body = set()
        for cls in class_nodes:
            used = field_classes(tree, module, cls)
            for method in cls.body:
                if isinstance(method, (ast.FunctionDef, ast.AsyncFunctionDef)):
                    in_class_body.add(id(method))
                    for annotation in signature_annotations(method):
                        used |= tree.named_classes(module, annotation)
            for target in used:
                if target[1] != cls.name:
                    entry(target)["used by types"].add(cls.name)
            if cls.name in module.classes and module.classes[cls.name] is cls:
                entry((module.name, cls.name))["uses types"] |= {
                    t[1] for t in field_classes(tree, module, cls) if t[1] != cls.name}
        for function in ast.walk(module.tree):
            if isinstance(function, (ast.FunctionDef, ast.AsyncFunctionDef)) and id(function) not in in_class_body:
                for annotation in signature_annotations(function):
                    for target in tree.named_classes(module, annotation):
                        if target[1] != function.name:
                            entry(target)["used by functions and variables"].add(function.name)
    return answers


def parsed_answer(text):
    """The tool's lines, by part: names split at ", "."""
    got = {part: set() for part in PARTS}
    for line in text.splitlines():
        match = LINE.match(line)
        if match and match.group(1) in got:
            got[match.group(1)] = {n.strip() for n in match.group(2).split(", ") if n.strip()}
    return got


def definition_texts(tree):
    """Each class's and function's source text, by name, for telling an
    extra row that names T somewhere from one that names it nowhere."""
    texts = {}
    for module in tree.modules.values():
        source = open(os.path.join(tree.root, module.file[2:]), encoding="utf-8", errors="replace").read()
        for node in ast.walk(module.tree):
            if isinstance(node, (ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)):
                texts.setdefault(node.name, []).append(ast.get_source_segment(source, node) or "")
    return texts


def python_checks(args, package):
    source = package if os.path.isabs(package) else os.path.join(trees.DIST_PACKAGES, package)
    name = package.strip("/") if not os.path.isabs(package) else os.path.basename(source.rstrip("/"))
    scratch = os.path.join(args.scratch, "py-" + name.replace("/", "-"))
    root = os.path.join(scratch, "tree")
    trees.fresh_scratch(scratch)
    trees.link_tree(source, os.path.join(root, name))
    files = ["./" + f for f in trees.walk(root, (".py",))
             if not INDEX_SKIPPED_FOLDERS.intersection(f.split(os.sep)[:-1])]
    tree = Tree(root, files)
    answers = oracle(tree)
    texts = definition_texts(tree)
    defined = {}
    for module in tree.modules.values():
        for cls in module.classes:
            defined[cls] = defined.get(cls, 0) + 1
    every_class = [n for m in tree.modules.values() for n in ast.walk(m.tree) if isinstance(n, ast.ClassDef)]
    named_twice = {n for n in (c.name for c in every_class) if sum(c.name == n for c in every_class) > 1}
    # Half asked among classes something uses, half among all: a class no
    # one names only tests the methods line.
    unique = sorted(k for k in answers if defined.get(k[1]) == 1 and k[1] not in named_twice)
    used = [k for k in unique if answers[k]["used by types"] or answers[k]["used by functions and variables"]]
    asked = sample_of(used, args.sample // 2, key=lambda k: "used " + ".".join(k))
    asked += [k for k in sample_of(unique, args.sample, key=lambda k: "any " + ".".join(k)) if k not in asked]
    asked = asked[:args.sample]
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    print(f"{name}: {len(files)} files, {len(unique)} classes named once, indexed in {session.index_seconds:.1f} s")
    scores = {part: Score(f"{part} {name}") for part in PARTS}
    plainly_wrong = Score(f"names nothing {name}")
    try:
        for key in asked:
            text, seconds = timed(session, "code_type_graph", {"type": key[1]})
            got = parsed_answer(text)
            for part in PARTS:
                want = answers[key][part]
                scores[part].judge(f"{'.'.join(key)}", got[part], want, seconds)
                if part == "methods":
                    continue
                for extra in got[part] - want:
                    # (T's fields name what it uses; a user names T.)
                    holder, named = (key[1], extra) if part == "uses types" else (extra, key[1])
                    word = re.compile(r"\b" + re.escape(named) + r"\b")
                    if not any(word.search(t) for t in texts.get(holder, [])):
                        plainly_wrong.wrong.append(f"{'.'.join(key)}: {part} lists {extra}")
            plainly_wrong.asked += 1
    finally:
        session.close()
    return list(scores.values()) + [plainly_wrong]


def typescript_checks(args, source):
    """The same parts of the answer on a TypeScript tree (a copy of
    `source` made a git work tree), against `oracle_ts_type_graph.js`:
    methods (a constructor as `constructor`), the classes and interfaces
    whose members' parameters, results or properties write T, the
    functions outside a class whose signature writes it, and the types T's
    own properties write."""
    name = os.path.basename(source.rstrip("/")) if os.path.basename(source.rstrip("/")) != "src" \
        else os.path.basename(os.path.dirname(source.rstrip("/")))
    scratch = os.path.join(args.scratch, "ts-" + name)
    root = os.path.join(scratch, "tree")
    trees.fresh_scratch(scratch)
    shutil.copytree(source, root)
    subprocess.run(["git", "init", "-q"], cwd=root, check=True)
    out = subprocess.run(["node", os.path.join(HERE, "oracle_ts_type_graph.js"), root], check=True,
                         capture_output=True, text=True).stdout
    answers = [json.loads(line) for line in out.splitlines()]
    named = collections.Counter(a["t"][2] for a in answers)
    unique = [a for a in answers if named[a["t"][2]] == 1]
    used = [a for a in unique if a["types"] or a["functions"]]
    asked = sample_of(used, args.sample // 2, key=lambda a: "used " + repr(a["t"]))
    asked += [a for a in sample_of(unique, args.sample, key=lambda a: "any " + repr(a["t"])) if a not in asked]
    asked = asked[:args.sample]
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    print(f"{name}: {len(answers)} types, {len(unique)} named once, indexed in {session.index_seconds:.1f} s")
    keys = {"methods": "methods", "used by types": "types", "used by functions and variables": "functions",
            "uses types": "uses"}
    scores = {part: Score(f"{part} {name}") for part in PARTS}
    try:
        for answer in asked:
            text, seconds = timed(session, "code_type_graph", {"type": answer["t"][2]})
            got = parsed_answer(text)
            for part in PARTS:
                scores[part].judge(answer["t"][2], got[part], set(answer[keys[part]]), seconds)
    finally:
        session.close()
    return list(scores.values())


def main():
    parser = bench_arguments("type_graph_truth")
    parser.add_argument("--package", action="append", help="a dist-packages path or an absolute folder")
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--ts", action="append", default=[], help="a TypeScript package's src folder")
    args = parser.parse_args()
    scores = []
    for package in args.package or ([] if args.ts else PACKAGES):
        scores += python_checks(args, package)
    for source in args.ts:
        scores += typescript_checks(args, source)
    for score in scores:
        if score.name.startswith("names nothing"):
            print(f"{score.name:28} {len(score.wrong)} rows of {score.asked} answers name a definition whose text never"
                  " writes the type")
            for example in score.wrong[:None if args.details else 3]:
                print("    " + example)
    report([s for s in scores if not s.name.startswith("names nothing")], args)


if __name__ == "__main__":
    main()
