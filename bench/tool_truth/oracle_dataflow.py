"""The def-use pairs of a Python function by `ast` alone, as flow_truth.py
judges `code_dataflow` by: nothing here reads cvn."""
import ast


class DefUse:
    """The def-use pairs of one function by Python's own scoping, met in the
    order Python evaluates: a use reads the latest definition of its name met
    before it in that order (no control flow), a value before the target it
    is stored to. Nested functions, lambdas and classes are scopes of their
    own (what they read of this one is theirs); their decorators, defaults
    and bases are read here. A comprehension's targets live in the
    comprehension alone. `del x` reads x.

    The tool defines a name by a parameter or an assignment (a loop's,
    with's, except's, walrus's or comprehension's target included): a name
    a nested def or class or an import binds is defined too, but the uses
    that read it go to `outside`, not `pairs`."""

    def __init__(self):
        self.latest, self.pairs, self.outside = {}, set(), set()

    def define(self, name, line, by_rule=True):
        self.latest[name] = (line, by_rule)

    def use(self, name, line):
        if name in self.latest:
            at, by_rule = self.latest[name]
            (self.pairs if by_rule else self.outside).add((name, at, line))

    def target(self, node):
        if isinstance(node, ast.Name):
            self.define(node.id, node.lineno)
        elif isinstance(node, (ast.Tuple, ast.List)):
            for element in node.elts:
                self.target(element)
        elif isinstance(node, ast.Starred):
            self.target(node.value)
        else:
            self.visit(node)  # a member or an index: its names are read

    def body(self, statements):
        for statement in statements:
            self.visit(statement)

    def arguments(self, args):
        for default in args.defaults + [d for d in args.kw_defaults if d is not None]:
            self.visit(default)

    def comprehension(self, node, results):
        outer = dict(self.latest)
        for index, generator in enumerate(node.generators):
            if index > 0:
                self.visit(generator.iter)
            self.target(generator.target)
            for condition in generator.ifs:
                self.visit(condition)
        for result in results:
            self.visit(result)
        self.latest = outer

    def visit(self, node):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            for decorator in node.decorator_list:
                self.visit(decorator)
            self.arguments(node.args)
            self.define(node.name, node.lineno, by_rule=False)
        elif isinstance(node, ast.Lambda):
            self.arguments(node.args)
        elif isinstance(node, ast.ClassDef):
            for expression in node.decorator_list + node.bases + [k.value for k in node.keywords]:
                self.visit(expression)
            self.define(node.name, node.lineno, by_rule=False)
        elif isinstance(node, ast.Assign):
            self.visit(node.value)
            for target in node.targets:
                self.target(target)
        elif isinstance(node, ast.AugAssign):
            if isinstance(node.target, ast.Name):
                self.use(node.target.id, node.target.lineno)
            self.visit(node.value)
            self.target(node.target)
        elif isinstance(node, ast.AnnAssign):
            if node.value is not None:
                self.visit(node.value)
                self.target(node.target)
        elif isinstance(node, ast.NamedExpr):
            self.visit(node.value)
            self.target(node.target)
        elif isinstance(node, (ast.For, ast.AsyncFor)):
            self.visit(node.iter)
            self.target(node.target)
            self.body(node.body)
            self.body(node.orelse)
        elif isinstance(node, (ast.With, ast.AsyncWith)):
            for item in node.items:
                self.visit(item.context_expr)
                if item.optional_vars is not None:
                    self.target(item.optional_vars)
            self.body(node.body)
        elif isinstance(node, ast.ExceptHandler):
            if node.type is not None:
                self.visit(node.type)
            if node.name:
                self.define(node.name, node.lineno)
            self.body(node.body)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            for alias in node.names:
                if alias.name != "*":
                    self.define(alias.asname or alias.name.split(".")[0], node.lineno, by_rule=False)
        elif isinstance(node, (ast.ListComp, ast.SetComp, ast.GeneratorExp)):
            self.visit(node.generators[0].iter)
            self.comprehension(node, [node.elt])
        elif isinstance(node, ast.DictComp):
            self.visit(node.generators[0].iter)
            self.comprehension(node, [node.key, node.value])
        elif isinstance(node, ast.Name):
            if isinstance(node.ctx, (ast.Load, ast.Del)):
                self.use(node.id, node.lineno)
        else:
            for child in ast.iter_child_nodes(node):
                self.visit(child)


def oracle_dataflow(function):
    """The (variable, definition line, use line) pairs of a def's own body
    by the tool's rule, and those that read a def, class or import."""
    walk = DefUse()
    args = function.args
    for arg in args.posonlyargs + args.args + ([args.vararg] if args.vararg else []) + args.kwonlyargs + \
            ([args.kwarg] if args.kwarg else []):
        walk.define(arg.arg, arg.lineno)
    walk.body(function.body)
    return walk.pairs, walk.outside
