#!/usr/bin/python3
"""What `code_env` answers about environment variables, against Python's own
`ast` and the TypeScript compiler's parser.

    env_truth.py [--cvn build/src/cvn] [--scratch /tmp/env_truth] [--fetched DIR] [--graph] [--untuned]
                 [--npm name@version ...] [--details] [--keep]

The trees are Debian's pip, Django and the Python 3.11 standard library
(its `test` folder left out), and the npm packages debug, dotenv, pg and
node-gyp (`npm pack`, kept under --fetched). Each is hard-linked into the
scratch folder and served by `cvn mcp -p`; `code_env {}` is asked once, and
every variable whose reads the answer cuts short again by name. A read,
set or unset counts right when the oracle finds the same variable, file,
line and kind: a read (`os.environ["X"]`, `.get`, `os.getenv`,
`"X" in os.environ`, `process.env.X`, `process.env["X"]`,
`const { X } = process.env`), a set (assignment, `.setdefault`,
`os.putenv`) or an unset (`del`, `.pop`, `os.unsetenv`, `delete`). The
oracles: `ast` with the names a file gives os and its members followed by
Python's scope rules (`import os as x`, `from os import environ as E`,
`env = os.environ`, `getenv = os.getenv`; a parameter of the name is the
caller's); oracle_env_ts.js. --graph also indexes each tree and judges its
ReadsEnvVar edges as (variable, file) pairs. --untuned measures setuptools,
werkzeug, click, flask, argcomplete, jedi, nodemon, cross-spawn and
npm-run-all instead.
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
from trees import link_tree  # noqa: E402
from tool_truth import bench_arguments  # noqa: E402

PYTHON_TREES = {"pip": ("/usr/lib/python3/dist-packages/pip", ()),
                "django": ("/usr/lib/python3/dist-packages/django", ()),
                "stdlib": ("/usr/lib/python3.11", ("test", "site-packages", "dist-packages"))}
NPM_PACKAGES = ("debug@4.3.7", "dotenv@16.4.5", "pg@8.11.3", "node-gyp@10.0.1")
# Trees measured once after the reader was written, never tuned on (--untuned).
UNTUNED_PYTHON = {n: (f"/usr/lib/python3/dist-packages/{n}", ())
                  for n in ("setuptools", "werkzeug", "click", "flask", "argcomplete", "jedi")}
UNTUNED_NPM = ("nodemon@3.0.1", "cross-spawn@7.0.3", "npm-run-all@4.1.5")
SKIPPED = {".git", ".cvn", "node_modules", "__pycache__"}


def python_truth(root):
    """(name, file, line, kind) of every environment access `ast` sees."""
    truth = set()
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if d not in SKIPPED]
        for name in files:
            if name.endswith(".py"):
                path = os.path.join(folder, name)
                try:
                    tree = ast.parse(open(path, "rb").read())
                except (SyntaxError, ValueError):
                    continue
                truth |= python_accesses(tree, os.path.relpath(path, root))
    return truth


SCOPES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda, ast.ClassDef)


def bound_names(scope):
    """name -> what each binding of it in the scope's own body gives (the
    value node of a plain `name = value`, None for any other binding: a
    parameter, a loop or `with` target, an import, a nested def)."""
    bound = {}
    if isinstance(scope, (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)):
        a = scope.args
        for arg in a.posonlyargs + a.args + a.kwonlyargs + [a.vararg, a.kwarg]:
            if arg is not None:
                bound.setdefault(arg.arg, []).append("parameter")
    body = scope.body if isinstance(scope.body, list) else [scope.body]
    stack = list(body)
    while stack:
        n = stack.pop()
        if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            bound.setdefault(n.name, []).append(None)
            stack.extend(n.decorator_list)
            continue
        if isinstance(n, ast.Lambda):
            continue
        if isinstance(n, ast.Assign) and len(n.targets) == 1 and isinstance(n.targets[0], ast.Name):
            bound.setdefault(n.targets[0].id, []).append(n.value)
            stack.append(n.value)
            continue
        if isinstance(n, ast.AnnAssign) and isinstance(n.target, ast.Name):
            bound.setdefault(n.target.id, []).append(n.value)
            if n.value is not None:
                stack.append(n.value)
            continue
        if isinstance(n, ast.Name) and isinstance(n.ctx, ast.Store):
            bound.setdefault(n.id, []).append(None)
        elif isinstance(n, (ast.Import, ast.ImportFrom)):
            for a in n.names:
                name = a.asname or a.name.split(".")[0]
                os_name = (isinstance(n, ast.ImportFrom) and n.module == "os" and a.name) or \
                    (isinstance(n, ast.Import) and (a.name == "os" or not a.asname and a.name.startswith("os.")) and "os")
                bound.setdefault(name, []).append(("os", os_name) if os_name else None)
        elif isinstance(n, (ast.Global, ast.Nonlocal)):
            for name in n.names:
                bound.setdefault(name, []).append(None)
        stack.extend(ast.iter_child_nodes(n))
    return bound


def python_accesses(tree, rel):
    """A name is os (or os's environ, getenv...) where a binding of it in
    the scope the name resolves to says so: `import os as o`, `from os
    import environ as E`, `env = os.environ`, `getenv = os.getenv`, a
    fallback beside it (`except ImportError: environ = dict()`) or not. A
    parameter of the name makes it the caller's (`env = os.environ` only
    when no `env` was passed)."""
    found = set()
    resolving = set()

    def meaning(name, stack):
        # Python's rule: the innermost function scope binding the name, class
        # bodies seen only from their own body, then the module.
        for depth in range(len(stack) - 1, -1, -1):
            scope, bound = stack[depth]
            if isinstance(scope, ast.ClassDef) and depth != len(stack) - 1:
                continue
            if name in bound:
                if (id(scope), name) in resolving:  # `x = x.y`
                    return None
                resolving.add((id(scope), name))
                values = [value_meaning(v, stack[:depth + 1]) for v in bound[name]]
                resolving.discard((id(scope), name))
                if "parameter" in bound[name]:
                    return None
                return next((v for v in values if v), None)
        return None

    def value_meaning(value, stack):
        if value is None or value == "parameter":
            return None
        if isinstance(value, tuple):
            return value[1]  # ("os", what of os the import binds)
        return of_os(value, stack)

    def instance_meaning(attr, stack):
        """What of os `self.<attr>` is in a method: the class (the innermost
        one around the method) binds the attribute to it in its body
        (`_environ = os.environ`) or in one of its methods (`self._environ =
        os.environ`); another binding beside it (a replacement passed in for
        tests) leaves it os's, as in rich's Console."""
        for depth in range(len(stack) - 1, 0, -1):
            scope = stack[depth][0]
            if not isinstance(scope, (ast.FunctionDef, ast.AsyncFunctionDef)):
                continue
            owner = stack[depth - 1][0]
            if not isinstance(owner, ast.ClassDef):
                return None
            class_stack = stack[:depth]
            for value in class_stack[-1][1].get(attr, []):
                if isinstance(value, ast.AST) and of_os(value, class_stack):
                    return of_os(value, class_stack)
            for method in owner.body:
                if not isinstance(method, (ast.FunctionDef, ast.AsyncFunctionDef)) or not method.args.args:
                    continue
                me = method.args.args[0].arg
                method_stack = class_stack + [(method, bound_names(method))]
                for n in ast.walk(method):
                    if isinstance(n, (ast.Assign, ast.AnnAssign)):
                        targets = n.targets if isinstance(n, ast.Assign) else [n.target]
                        for t in targets:
                            if isinstance(t, ast.Attribute) and t.attr == attr and isinstance(t.value, ast.Name) \
                                    and t.value.id == me and n.value is not None and of_os(n.value, method_stack):
                                return of_os(n.value, method_stack)
            return None
        return None

    def of_os(n, stack):
        """What of os the expression is: "os", "environ", "getenv"..."""
        if isinstance(n, ast.Name):
            return meaning(n.id, stack)
        if isinstance(n, ast.Attribute) and of_os(n.value, stack) == "os":
            return n.attr
        if isinstance(n, ast.Attribute) and isinstance(n.value, ast.Name) and n.value.id == "self":
            return instance_meaning(n.attr, stack)
        return None

    def const(n):
        return n.value if isinstance(n, ast.Constant) and isinstance(n.value, str) else None

    def visit(n, stack):
        if isinstance(n, ast.Subscript) and of_os(n.value, stack) == "environ":
            k = const(n.slice)
            kind = "set" if isinstance(n.ctx, ast.Store) else "unset" if isinstance(n.ctx, ast.Del) else "read"
            if k:
                found.add((k, rel, n.lineno, kind))
        elif isinstance(n, ast.Call) and n.args and const(n.args[0]):
            f, k = n.func, const(n.args[0])
            if isinstance(f, ast.Attribute) and f.attr in ("get", "pop", "setdefault") and \
                    of_os(f.value, stack) == "environ":
                found.add((k, rel, n.lineno, {"get": "read", "pop": "unset", "setdefault": "set"}[f.attr]))
            elif of_os(f, stack) in ("getenv", "getenvb", "putenv", "unsetenv"):
                found.add((k, rel, n.lineno, {"putenv": "set", "unsetenv": "unset"}.get(of_os(f, stack), "read")))
        elif isinstance(n, ast.Compare) and len(n.ops) == 1 and isinstance(n.ops[0], (ast.In, ast.NotIn)) and \
                of_os(n.comparators[0], stack) == "environ" and const(n.left):
            found.add((const(n.left), rel, n.lineno, "read"))
        if isinstance(n, SCOPES):
            # Decorators, defaults and bases belong to the scope around.
            for part in getattr(n, "decorator_list", []) + getattr(n, "bases", []):
                visit(part, stack)
            if not isinstance(n, ast.ClassDef):
                for default in n.args.defaults + [d for d in n.args.kw_defaults if d is not None]:
                    visit(default, stack)
            inner = stack + [(n, bound_names(n))]
            for child in (n.body if isinstance(n.body, list) else [n.body]):
                visit(child, inner)
            return
        for child in ast.iter_child_nodes(n):
            visit(child, stack)

    module_scope = bound_names(tree)
    module_scope.setdefault("os", [])  # a file reading os without importing it still means os
    if not module_scope["os"]:
        module_scope["os"].append(("os", "os"))
    visit(tree, [(tree, module_scope)])
    return found


def javascript_truth(root):
    out = subprocess.run(["node", os.path.join(HERE, "oracle_env_ts.js"), root], check=True,
                         capture_output=True, text=True).stdout
    return {tuple(row) for row in json.loads(out)}


KINDS = {"read": "read", "set in code": "set", "unset in code": "unset"}
ROW = re.compile(r"^  • (?:(.*) \()?([^ ()]+):(\d+)\)?$")


def answer_rows(text, only=None):
    """(name, file, line, kind) of an answer's rows, and the variables whose
    reads it cut short."""
    rows, cut, name, section = set(), set(), None, None
    for line in text.splitlines():
        if line.startswith("## "):
            name = line[3:].strip()
            continue
        if line.startswith("**Read in"):
            section = "read"
        elif line.startswith("**Defined in"):
            section = "def"
        elif line.startswith("  ... and") and name:
            cut.add(name)
        elif name and (only is None or name == only):
            m = ROW.match(line.rstrip())
            if m:
                kind = "read" if section == "read" else KINDS.get(m.group(1) or "", None)
                if kind:
                    rows.add((name, m.group(2), int(m.group(3)), kind))
    return rows, cut


def judge(label, truth, got, details):
    for kinds, title in ((("read",), "reads"), (("set", "unset"), "sets/unsets")):
        t = {r for r in truth if r[3] in kinds}
        g = {r for r in got if r[3] in kinds}
        print(f"{label:8} {title:11} truth {len(t):4} cvn {len(g):4} right {len(t & g):4} "
              f"wrong {len(g - t):3} missed {len(t - g):3}")
        for r in sorted(g - t)[:None if details else 3]:
            print("    wrong ", r)
        for r in sorted(t - g)[:None if details else 3]:
            print("    missed", r)


GRAPH_READS = ("?[t, f] := *code_edge{source: s, target: t, relation: 'READS_ENV_VAR'}, "
               "*code_node{id: s, file_path: f}")


def judge_graph(label, truth, session, details):
    """The graph's ReadsEnvVar edges (one per reader and variable) against
    the oracle as (variable, file) pairs: an edge is right when the file
    reads or sets that variable anywhere."""
    t = {(r[0], r[1]) for r in truth}
    g = {(target[len("env:"):], file[2:] if file.startswith("./") else file)
         for target, file in session.query(GRAPH_READS)}
    print(f"{label:8} {'graph':11} truth {len(t):4} cvn {len(g):4} right {len(t & g):4} "
          f"wrong {len(g - t):3} missed {len(t - g):3}")
    for r in sorted(g - t)[:None if details else 3]:
        print("    wrong ", r)


def main():
    parser = bench_arguments("env_truth")
    parser.add_argument("--fetched", default=os.path.join("/tmp", "env_truth_fetched"))
    parser.add_argument("--graph", action="store_true", help="also judge the graph's ReadsEnvVar edges (indexes)")
    parser.add_argument("--untuned", action="store_true", help="the trees nobody tuned on instead")
    parser.add_argument("--npm", action="append", help="only these npm packages (name@version), no Python tree")
    args = parser.parse_args()
    python_trees, npm_packages = (UNTUNED_PYTHON, UNTUNED_NPM) if args.untuned else (PYTHON_TREES, NPM_PACKAGES)
    if args.npm:
        python_trees, npm_packages = {}, tuple(args.npm)
    trees = [(n, s, skip, python_truth) for n, (s, skip) in python_trees.items()]
    for package in npm_packages:
        into = os.path.join(args.fetched, package)
        if not os.path.isdir(os.path.join(into, "package")):
            os.makedirs(into, exist_ok=True)
            packed = subprocess.run(["npm", "pack", package, "--silent", "--pack-destination", into], check=True,
                                    capture_output=True, text=True).stdout.split()[-1]
            subprocess.run(["tar", "xzf", os.path.join(into, packed), "-C", into], check=True)
        # (node-gyp ships gyp, in Python.)
        trees.append((package.split("@")[0], os.path.join(into, "package"), (),
                      lambda root: javascript_truth(root) | python_truth(root)))
    for name, source, skip, oracle in trees:
        root = os.path.join(args.scratch, "trees", name)
        if not os.path.isdir(root):
            link_tree(source, root)
            for folder in skip:
                subprocess.run(["rm", "-rf", os.path.join(root, folder)], check=True)
        truth = oracle(root)
        session = CvnSession(args.cvn, root, os.path.join(args.scratch, "cvn", name), wait_for_index=args.graph)
        try:
            text = session.tool("code_env", {})
            got, cut = answer_rows(text)
            for variable in sorted(cut):
                more, _ = answer_rows(session.tool("code_env", {"name": variable}), only=variable)
                got |= more
            judge(name, truth, got, args.details)
            if args.graph:
                judge_graph(name, truth, session, args.details)
        finally:
            session.close()
    if not args.keep:
        subprocess.run(["rm", "-rf", args.scratch], check=True)


if __name__ == "__main__":
    main()
