"""The lines that feed a variable's value at a line of a Python function,
by `ast` and reaching definitions: nothing here reads cvn.

A definition is (name, line of its statement's first line): a parameter
(on the def's line), an assignment's, augmented assignment's, annotated
assignment's, loop's, with's, except's or walrus's target, an import's
name. Definitions flow through the function's statements as Python runs
them: both arms of an `if`, a loop's body zero or more times (to a fixed
point), a `try` body's definitions into its handlers, `return` and
`raise` ending a path. `break` and `continue` are read as falling through
(the sets only grow). Nested defs, lambdas, classes and comprehensions are
scopes of their own: their bodies define and read nothing here.

The slice of (variable, line): the statement that starts at the line if it
defines the variable, else the definitions of the variable reaching that
statement; then, for each statement in the slice, the definitions reaching
it of every name it reads, until nothing is added. The answer is the set
of those statements' first lines. An import defines its names but is no
line of the slice: the tool names imports, as parameters, as where a value
comes from without listing them.
"""
import ast

SCOPES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.Lambda, ast.ListComp, ast.SetComp,
          ast.DictComp, ast.GeneratorExp)


def reads_of(node):
    """The names a statement's own expressions read (not its nested
    statements' bodies, not nested scopes)."""
    found = set()

    def visit(n):
        if isinstance(n, SCOPES):
            # Defaults and decorators run here; the body does not.
            if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)):
                for d in n.args.defaults + [d for d in n.args.kw_defaults if d]:
                    visit(d)
            if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                for d in n.decorator_list:
                    visit(d)
            if isinstance(n, (ast.ListComp, ast.SetComp, ast.GeneratorExp, ast.DictComp)):
                visit(n.generators[0].iter)
            return
        if isinstance(n, ast.Name) and isinstance(n.ctx, (ast.Load, ast.Del)):
            found.add(n.id)
        for child in ast.iter_child_nodes(n):
            if isinstance(child, ast.stmt):
                continue
            visit(child)

    for child in ast.iter_child_nodes(node):
        if not isinstance(child, ast.stmt):
            visit(child)
    if isinstance(node, ast.AugAssign) and isinstance(node.target, ast.Name):
        found.add(node.target.id)
    return found


def targets_of(node):
    names = set()

    def target(t):
        if isinstance(t, ast.Name):
            names.add(t.id)
        elif isinstance(t, (ast.Tuple, ast.List)):
            for e in t.elts:
                target(e)
        elif isinstance(t, ast.Starred):
            target(t.value)

    if isinstance(node, ast.Assign):
        for t in node.targets:
            target(t)
    elif isinstance(node, (ast.AugAssign, ast.AnnAssign)) and node.value is not None or isinstance(node, ast.AugAssign):
        target(node.target)
    elif isinstance(node, (ast.For, ast.AsyncFor)):
        target(node.target)
    elif isinstance(node, (ast.With, ast.AsyncWith)):
        for item in node.items:
            if item.optional_vars is not None:
                target(item.optional_vars)
    elif isinstance(node, (ast.Import, ast.ImportFrom)):
        for alias in node.names:
            names.add((alias.asname or alias.name).split(".")[0])
    for n in ast.walk(node) if not isinstance(node, (ast.If, ast.While, ast.For, ast.AsyncFor, ast.Try,
                                                          ast.With, ast.AsyncWith)) else ():
        if isinstance(n, ast.NamedExpr) and isinstance(n.target, ast.Name):
            names.add(n.target.id)
    return names


class Flow:
    def __init__(self):
        self.reaching = {}  # statement's first line: set of (name, line) reaching it
        self.reads = {}     # statement's first line: names it reads
        self.defines = {}   # statement's first line: names it defines

    def note(self, node, incoming):
        line = node.lineno
        self.reaching.setdefault(line, set()).update(incoming)
        self.reads.setdefault(line, set()).update(reads_of(node))
        self.defines.setdefault(line, set()).update(targets_of(node))

    @staticmethod
    def kill(incoming, names, line):
        return {d for d in incoming if d[0] not in names} | {(n, line) for n in names}

    def block(self, statements, incoming):
        current = set(incoming)
        for node in statements:
            if current is None:
                return None
            current = self.statement(node, current)
        return current

    def statement(self, node, incoming):
        self.note(node, incoming)
        line = node.lineno
        if isinstance(node, ast.If):
            a = self.block(node.body, incoming)
            b = self.block(node.orelse, incoming)
            return None if a is None and b is None else (a or set()) | (b or set())
        if isinstance(node, (ast.For, ast.AsyncFor, ast.While)):
            head = set(incoming)
            defined = targets_of(node)
            while True:
                entry = self.kill(head, defined, line) if defined else head
                out = self.block(node.body, entry) or set()
                grown = head | out
                if grown == head:
                    break
                head = grown
                self.note(node, head)
            after = self.block(node.orelse, head) if node.orelse else head
            return after
        if isinstance(node, ast.Try) or (hasattr(ast, "TryStar") and isinstance(node, ast.TryStar)):
            body = self.block(node.body, incoming)
            everything = set(incoming) | set().union(*(self.reaching.get(s.lineno, set()) for s in ast.walk(node)
                                                      if isinstance(s, ast.stmt) and s is not node)) | (body or set())
            outs = [self.block(node.orelse, body) if body is not None else None]
            for handler in node.handlers:
                start = self.kill(everything, {handler.name}, handler.lineno) if handler.name else everything
                outs.append(self.block(handler.body, start))
            joined = [o for o in outs if o is not None]
            merged = set().union(*joined) if joined else None
            if node.finalbody:
                return self.block(node.finalbody, merged if merged is not None else everything)
            return merged
        if isinstance(node, (ast.With, ast.AsyncWith)):
            return self.block(node.body, self.kill(incoming, targets_of(node), line))
        if hasattr(ast, "Match") and isinstance(node, ast.Match):
            outs = [self.block(case.body, incoming) for case in node.cases]
            joined = [o for o in outs if o is not None]
            return set().union(*joined, incoming) if joined else set(incoming)
        if isinstance(node, (ast.Return, ast.Raise)):
            return None
        defined = targets_of(node)
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            defined = {node.name}
        return self.kill(incoming, defined, line) if defined else set(incoming)


def function_flow(function):
    flow = Flow()
    arguments = function.args
    params = [a.arg for a in arguments.posonlyargs + arguments.args + arguments.kwonlyargs]
    params += [a.arg for a in (arguments.vararg, arguments.kwarg) if a]
    start = {(p, function.lineno) for p in params}
    flow.block(function.body, start)
    return flow


def oracle_slice(function, variable, line):
    """The first lines of the statements feeding `variable` at the statement
    that starts at `line` of the function."""
    flow = function_flow(function)
    if line not in flow.reaching:
        return None
    found, work = set(), []
    if variable in flow.defines.get(line, set()):
        work.append(line)
    else:
        work += [d for n, d in flow.reaching[line] if n == variable and d != function.lineno]
    imports = {n.lineno for n in ast.walk(function) if isinstance(n, (ast.Import, ast.ImportFrom))}
    while work:
        at = work.pop()
        if at in found or at in imports:
            continue
        found.add(at)
        for name in flow.reads.get(at, ()):
            work += [d for n, d in flow.reaching.get(at, ()) if n == name and d != function.lineno]
    return found
