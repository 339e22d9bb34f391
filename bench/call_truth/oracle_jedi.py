#!/usr/bin/python3
"""Where each call of a Python tree really goes, by jedi.

    oracle_jedi.py ROOT OUT.jsonl [--jobs N] [--files-from LIST]

Finds every call site of the listed files (paths relative to ROOT, one a
line; all .py files of ROOT without a list) with Python's own `ast`: the called name of `f(...)`,
`a.b.f(...)` and of a bare decorator `@f`. Asks jedi where that name goes
(`Script.goto` following imports; for a parameter or variable, `infer`,
which says what function or class it holds) and writes one JSON line per
caller file:

    {"file": "./a/b.py", "sites": [{"l": line, "c": col, "s": start_line, "n": name,
                                    "k": kind, "t": targets, "f": form, "r": receiver,
                                    "w": why}, ...]}

`l` and `c` are the called name's (one-based line), `s` the call's first
line. `k` is "in" when jedi names functions or classes of ROOT (`t`: lists
[file, first_line, def_line, name], first_line counting the decorators),
"out" when it names something else (`w`: "local" for a parameter or
variable holding nothing of ROOT, else "outside": a builtin, a C module, a
type stub of no module of ROOT; a stub beside a module of ROOT answers for
that module's definition) and "none" when it has no answer. `f` is the call's form:
"bare" (`f()`), "self" (`self.f()`, `cls.f()`), "qualified" (`a.b.f()`),
"member" (`x().f()`, `x[0].f()`) or "decorator"; `r` the receiver as
written. Where jedi stops at a class body's `f = classmethod(f)` (or
`staticmethod`), the def `f` it wraps is the target. `v` is "infer" when the called name is a parameter or variable
and only `infer` found what it holds. A call `super(Other, self).m()` in a
class other than Other is "none": jedi answers it as `super().m()` of the
class around it; so is a call of a local whose inferred value is only a
descriptor's `__get__` or `lru_cache`'s wrapper (`f = Cls.classmethod`). Run with Debian's interpreter (`/usr/bin/python3`), whose jedi and
standard library path are the ones measured.
"""
import argparse
import ast
import json
import multiprocessing
import os
import signal
import sys

# Seconds one goto may take before the site counts as unanswered: jedi's
# inference can wander for minutes on a few dynamic sites.
SITE_SECONDS = 20

# jedi resolves the IO objects of `open()` and sockets to typeshed's
# `typing.IO`, then back to the abstract classes of typing.py: those
# methods are interfaces of C types, never what runs.
ABSTRACT_TYPING_CLASSES = {"IO", "BinaryIO", "TextIO"}


# Modules that only Windows or AIX load: where jedi names one of them and a
# module of another platform (`os.path` as ntpath and posixpath), the
# platform measured, Linux, runs the other.
OTHER_PLATFORM_MODULES = {"./ntpath.py", "./nturl2path.py", "./asyncio/windows_events.py",
                          "./asyncio/windows_utils.py", "./multiprocessing/popen_spawn_win32.py",
                          "./ctypes/_aix.py", "./_aix_support.py"}


# Where jedi keeps its type stubs of the standard library.
TYPESHED = "/typeshed/"


def descriptor_stand_in(name):
    """Whether jedi's inferred `name` is what it gives for a method or
    function read through a descriptor or cache, not the function itself:
    `classmethod.__get__` of builtins' stub (`f = Cls.method`) or
    functools' `_lru_cache_wrapper` (`f = cached_function`)."""
    if name.name == "__get__":
        return name.module_name == "builtins"
    return name.name == "_lru_cache_wrapper"

# A name that a module outside ROOT (a C module) supplies.
OUTSIDE = object()


class SiteTimeout(Exception):
    pass


def on_alarm(signum, frame):
    raise SiteTimeout()


def dotted(node):
    while isinstance(node, ast.Attribute):
        node = node.value
    return isinstance(node, ast.Name)


def call_sites(tree):
    """Each call site as a dict of the output's fields but the answer, in
    tree order."""
    sites = []

    def site(func, start_line, decorator=False):
        if isinstance(func, ast.Name):
            form = "decorator" if decorator else "bare"
            return {"l": func.lineno, "c": func.col_offset, "s": start_line, "n": func.id, "f": form, "r": ""}
        if isinstance(func, ast.Attribute) and func.end_lineno is not None:
            receiver = func.value
            if decorator:
                form = "decorator"
            elif isinstance(receiver, ast.Name) and receiver.id in ("self", "cls"):
                form = "self"
            else:
                form = "qualified" if dotted(receiver) else "member"
            return {"l": func.end_lineno, "c": func.end_col_offset - len(func.attr), "s": start_line,
                    "n": func.attr, "f": form, "r": ast.unparse(receiver)[:40]}
        return None

    # jedi answers `super(Other, self).m()` as the `super().m()` of the
    # class around the call, Other ignored: in parso's `Lambda(Function)`,
    # `super(Function, self).__init__(..)` runs Scope's `__init__` past
    # Function, where jedi names Function's. Such a site has no answer.
    enclosing = {}

    def note_classes(node, cls):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, ast.Call):
                enclosing[id(child)] = cls
            note_classes(child, child.name if isinstance(child, ast.ClassDef) else cls)

    note_classes(tree, None)
    for node in ast.walk(tree):
        found = None
        if isinstance(node, ast.Call):
            found = site(node.func, node.lineno)
            if found:
                receiver = node.func.value if isinstance(node.func, ast.Attribute) else None
                if isinstance(receiver, ast.Call) and isinstance(receiver.func, ast.Name) and \
                        receiver.func.id == "super" and receiver.args and isinstance(receiver.args[0], ast.Name) and \
                        receiver.args[0].id != enclosing.get(id(node)):
                    found["past"] = receiver.args[0].id
                sites.append(found)
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            for decorator in node.decorator_list:
                found = None if isinstance(decorator, ast.Call) else site(decorator, decorator.lineno, True)
                if found:
                    sites.append(found)
    return sites


class Definitions:
    """Line facts of the definitions of ROOT's files, read once per file."""

    def __init__(self, root):
        self.root = root
        self.files = {}
        self.qualified_names = {}
        self.imports = {}
        self.fallbacks = {}
        self.wrapped = {}

    def by_qualified_name(self, path):
        """Qualified name inside the module (`TestCase.assertEqual`) ->
        the definition's line, for its functions and classes."""
        if path not in self.qualified_names:
            names = {}
            try:
                with open(path, encoding="utf-8-sig") as handle:
                    tree = ast.parse(handle.read())
                stack = [(node, "") for node in tree.body]
                while stack:
                    node, prefix = stack.pop()
                    if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                        names.setdefault(prefix + node.name, node.lineno)
                        if isinstance(node, ast.ClassDef):
                            stack += [(item, prefix + node.name + ".") for item in node.body]
                    elif isinstance(node, (ast.If, ast.Try)):
                        stack += [(item, prefix) for item in node.body + node.orelse]
            except (OSError, SyntaxError, ValueError, UnicodeDecodeError):
                pass
            self.qualified_names[path] = names
        return self.qualified_names[path]

    def module_file(self, parts, base=None):
        """The file of ROOT holding the module `parts` (below `base`, a
        folder, for a relative import); None when ROOT has none."""
        if base is None and parts[:2] == ["os", "path"]:
            # os binds path to the platform's module: Linux's is posixpath.
            parts = ["posixpath"] + parts[2:]
        module = os.path.join(base or self.root, *parts)
        for path in (module + ".py", os.path.join(module, "__init__.py")):
            if os.path.isfile(path):
                return path
        return None

    def from_imports(self, path):
        """Each `from m import ...` of a file: (first line, last line, the
        module's file or OUTSIDE, [(name, bound as)]), `*` for a star."""
        if path not in self.imports:
            found = []
            try:
                with open(path, encoding="utf-8-sig") as handle:
                    tree = ast.parse(handle.read())
                for node in ast.walk(tree):
                    if not isinstance(node, ast.ImportFrom):
                        continue
                    parts = node.module.split(".") if node.module else []
                    base = None
                    if node.level:
                        base = os.path.dirname(path)
                        for _ in range(node.level - 1):
                            base = os.path.dirname(base)
                    target = self.module_file(parts, base) if parts else (
                        os.path.join(base, "__init__.py") if base else None)
                    names = [(a.name, a.asname or a.name) for a in node.names]
                    found.append((node.lineno, node.end_lineno or node.lineno, target or OUTSIDE, names))
            except (OSError, SyntaxError, ValueError, UnicodeDecodeError):
                pass
            self.imports[path] = found
        return self.imports[path]

    def definition_in(self, path, qualified, depth=0):
        """The (path, line) of `qualified` defined in the module file `path`
        or taken in by its `from` imports (named or star) from a module of
        ROOT; OUTSIDE when a module outside ROOT (a C module) supplies it;
        None when neither says."""
        line = self.by_qualified_name(path).get(qualified)
        if line:
            return path, line
        if depth > 4 or "." in qualified:
            return None
        for _, _, module, names in self.from_imports(path):
            for name, bound in names:
                if bound == qualified and name != "*":
                    if module is OUTSIDE:
                        return OUTSIDE
                    return self.definition_in(module, name, depth + 1)
        for _, _, module, names in self.from_imports(path):
            if module is not OUTSIDE and ("*", "*") in names:
                found = self.definition_in(module, qualified, depth + 1)
                if found:
                    return found
        return None

    def replaced_from_outside(self, path, name, line):
        """Whether the module-level definition of `name` at `line` gives way
        to a module outside ROOT that the file imports the name from (a C
        module: `from _functools import partial` after the Python class, or
        under `try` with the definition as the `except ImportError`
        fallback): what runs is the C one."""
        if self.by_qualified_name(path).get(name) != line and line not in self.fallbacks_of(path):
            return False
        for first, _, module, names in self.from_imports(path):
            if module is OUTSIDE and any(bound == name for _, bound in names):
                if first > line or line in self.fallbacks_of(path):
                    return True
        return False

    def fallbacks_of(self, path):
        """The lines of the definitions made in `except` handlers."""
        if path not in self.fallbacks:
            lines = set()
            try:
                with open(path, encoding="utf-8-sig") as handle:
                    tree = ast.parse(handle.read())
                for node in ast.walk(tree):
                    if isinstance(node, ast.ExceptHandler):
                        lines.update(item.lineno for item in node.body
                                     if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)))
            except (OSError, SyntaxError, ValueError, UnicodeDecodeError):
                pass
            self.fallbacks[path] = lines
        return self.fallbacks[path]

    def through_import_line(self, path, line, name):
        """Where a name jedi left at a `from m import name` line of `path`
        really comes from: (path, line) in ROOT, OUTSIDE, or None when the
        line imports no such name."""
        for first, last, module, names in self.from_imports(path):
            if first <= line <= last:
                for imported, bound in names:
                    if bound == name:
                        return OUTSIDE if module is OUTSIDE else self.definition_in(module, imported, 1)
        return None

    def source_of_stub(self, full_name):
        """The (path, line) in ROOT of a definition jedi named only in a
        typeshed stub, by its full name (`unittest.case.TestCase.assertEqual`,
        `os.path.isdir` of posixpath's `from genericpath import *`); none
        for a C module's."""
        parts = (full_name or "").split(".")
        for cut in range(len(parts) - 1, 0, -1):
            path = self.module_file(parts[:cut])
            if path:
                found = self.definition_in(path, ".".join(parts[cut:]))
                return None if found is OUTSIDE else found
        return None

    def rewrapped(self, path):
        """Class-body assignments that wrap the class's def of the same name
        (`error = classmethod(error)`, written before decorators were):
        the assignment's line -> the def's. jedi's goto stops at the
        assignment, a variable; what the call runs is the def."""
        if path not in self.wrapped:
            found = {}
            try:
                with open(path, encoding="utf-8-sig") as handle:
                    tree = ast.parse(handle.read())
                for node in ast.walk(tree):
                    if not isinstance(node, ast.ClassDef):
                        continue
                    defs = {}
                    for item in node.body:
                        if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)):
                            defs[item.name] = item.lineno
                        elif (isinstance(item, ast.Assign) and len(item.targets) == 1
                              and isinstance(item.targets[0], ast.Name) and isinstance(item.value, ast.Call)
                              and isinstance(item.value.func, ast.Name)
                              and item.value.func.id in ("classmethod", "staticmethod")
                              and len(item.value.args) == 1 and isinstance(item.value.args[0], ast.Name)
                              and item.value.args[0].id == item.targets[0].id and item.targets[0].id in defs):
                            found[item.lineno] = defs[item.targets[0].id]
            except (OSError, SyntaxError, ValueError, UnicodeDecodeError):
                pass
            self.wrapped[path] = found
        return self.wrapped[path]

    def of(self, path):
        if path not in self.files:
            facts = {}
            try:
                with open(path, encoding="utf-8-sig") as handle:
                    tree = ast.parse(handle.read())
                for node in ast.walk(tree):
                    if isinstance(node, ast.ClassDef):
                        for item in node.body:
                            if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)):
                                facts.setdefault(item.lineno, {})["class"] = node.name
                    if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                        first = min([d.lineno for d in node.decorator_list] + [node.lineno])
                        facts.setdefault(node.lineno, {})["first"] = first
            except (OSError, SyntaxError, ValueError, UnicodeDecodeError):
                pass
            self.files[path] = facts
        return self.files[path]


def stored_form(root, path):
    return "./" + os.path.relpath(path, root)


def in_tree(root, path):
    return path is not None and path.endswith(".py") and os.path.abspath(path).startswith(root + os.sep)


def targets_of(names, root, definitions):
    """The functions and classes of ROOT among jedi's names."""
    found = []
    for name in names:
        path = str(name.module_path) if name.module_path else None
        line = name.line
        # (A stub of ROOT beside its module, transitions' `core.pyi` by
        # `core.py`, declares what that module defines: jedi infers through
        # the stub and may answer its declaration.)
        stub_of_tree = path and path.endswith(".pyi") and os.path.abspath(path).startswith(root + os.sep) \
            and os.path.isfile(path[:-1])
        if name.type in ("function", "class") and path and path.endswith(".pyi") and (TYPESHED in path or stub_of_tree):
            # jedi could not take the stub back to the module's source.
            source = definitions.source_of_stub(name.full_name)
            path, line = source if source else (None, None)
        if name.type not in ("function", "class") or not in_tree(root, path) or line is None:
            continue
        if line not in definitions.of(path):
            # jedi stopped at the import that binds the name (`from _io
            # import BytesIO`, `from ._bootstrap_external import
            # cache_from_source`): what it imports is the target.
            source = definitions.through_import_line(path, line, name.name)
            if source is OUTSIDE:
                continue
            if source:
                path, line = source
        if definitions.replaced_from_outside(path, name.name, line):
            # jedi knows no stub of that C module and falls back on the
            # Python definition, which does not run.
            continue
        facts = definitions.of(path).get(line, {})
        if stored_form(root, path) == "./typing.py" and facts.get("class") in ABSTRACT_TYPING_CLASSES:
            continue
        target = [stored_form(root, path), facts.get("first", line), line, name.name]
        if target not in found:
            found.append(target)
    here = [t for t in found if t[0] not in OTHER_PLATFORM_MODULES]
    return here or found


def resolve_file(job):
    import jedi
    from jedi.inference.gradual import typeshed

    # jedi bundles stubs of Django and reads them before Django's own
    # files: a method the stubs declare on a base (`get_source_expressions`
    # on BaseExpression) would stand for the subclass's override that
    # runs, and every other stub answer is outside the tree. Without them
    # jedi infers from the source, as it does for any other package.
    typeshed.DJANGO_INIT_PATH = typeshed.DJANGO_INIT_PATH.with_name("no-such-stub.pyi")

    root, path = job
    definitions = Definitions(root)
    try:
        # "utf-8-sig": a module may open with a byte-order mark, which
        # Python's import skips; read as plain UTF-8, `ast` refuses it and
        # every call of the file went unanswered.
        with open(path, encoding="utf-8-sig") as handle:
            source = handle.read()
        tree = ast.parse(source)
    except (OSError, SyntaxError, ValueError, UnicodeDecodeError):
        return {"file": stored_form(root, path), "sites": [], "error": "unreadable"}
    project = jedi.Project(root, sys_path=[root], smart_sys_path=False)
    script = jedi.Script(code=source, path=path, project=project)
    sites = []
    signal.signal(signal.SIGALRM, on_alarm)
    for found in call_sites(tree):
        kind, targets, why = "none", [], ""
        if found.pop("past", None):
            found.update({"k": kind, "t": targets, "w": why})
            sites.append(found)
            continue
        signal.alarm(SITE_SECONDS)
        try:
            names = script.goto(found["l"], found["c"], follow_imports=True)
            rewrapped = []
            for n in names:
                path_of = str(n.module_path) if n.module_path else None
                if n.type == "statement" and in_tree(root, path_of):
                    line = definitions.rewrapped(path_of).get(n.line)
                    if line is not None:
                        rewrapped.append([stored_form(root, path_of),
                                          definitions.of(path_of).get(line, {}).get("first", line), line, n.name])
            local = not rewrapped and any(n.type in ("param", "statement") for n in names)
            if rewrapped:
                names = []
                kind, targets = "in", rewrapped
            elif local:
                names = [n for n in names if n.type not in ("param", "statement")]
                direct = bool(targets_of(names, root, definitions))
                inferred = script.infer(found["l"], found["c"])
                # (What it infers for a local given a classmethod through
                # its class, or an `lru_cache` function, is the descriptor's
                # `__get__` or the cache's wrapper, no answer where the call
                # goes: a direct call of either is answered with the def.)
                if not names and inferred and all(descriptor_stand_in(n) for n in inferred):
                    local, inferred = False, []
                names += inferred
            if names or local:
                targets = targets_of(names, root, definitions)
                kind = "in" if targets else "out"
                why = "" if targets else "local" if local else "outside"
                if local and targets and not direct:
                    found["v"] = "infer"
        except SiteTimeout:
            pass
        except Exception:  # jedi's own faults on odd code: no answer for the site
            pass
        finally:
            signal.alarm(0)
        found.update({"k": kind, "t": targets, "w": why})
        sites.append(found)
    return {"file": stored_form(root, path), "sites": sites}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("out")
    parser.add_argument("--files-from")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    listed = open(args.files_from).read().split("\n") if args.files_from else []
    files = [os.path.join(root, f) for f in listed if f] if args.files_from else sorted(
        os.path.join(d, f) for d, _, names in os.walk(root) for f in names if f.endswith(".py"))
    temporary = args.out + ".part"
    with open(temporary, "w") as out, multiprocessing.Pool(args.jobs, maxtasksperchild=50) as pool:
        for done, result in enumerate(pool.imap_unordered(resolve_file, [(root, f) for f in files], chunksize=1), 1):
            out.write(json.dumps(result) + "\n")
            if done % 50 == 0:
                print(f"jedi: {done}/{len(files)} files", file=sys.stderr, flush=True)
    os.replace(temporary, args.out)


if __name__ == "__main__":
    main()
