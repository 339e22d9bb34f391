#!/usr/bin/python3
"""The calls a running Python program makes inside one tree: run as
`oracle_python_trace.py TREE OUT.json`, with the tree first on the import
path, it drives jedi, parso and pygments (whichever of them the tree
holds) through a fixed workload under `sys.setprofile` and writes every
distinct (site file, site line, callee file, callee first line, callee
name, receiver classes) whose site and callee both lie in the tree.

A site is the caller's line while the call starts (`f_back.f_lineno`);
the callee is the code object entered, its first line the first
decorator's for a decorated def (Python 3.11); for a method, the classes
of the tree its `self` (or `cls`) object's class looks names up in, by
file and name. Calls made by C code
(`map(f, xs)`, a `sorted` key) have the C function's Python caller's line
as their site, as a reader of that line sees them too.

The workload reads only the standard library's own files and texts of its
own, so the run is the same on every machine that has Python 3.11.
"""
import json
import os
import sys

STDLIB = os.path.dirname(os.__file__)
# Standard library modules the workload asks jedi about, parses with
# parso and highlights with pygments: plain classes, dataclasses,
# decorators, comprehensions and a module of many small functions each.
SAMPLES = ("json/decoder.py", "textwrap.py", "dataclasses.py", "argparse.py", "shlex.py", "fractions.py",
           "configparser.py", "string.py", "difflib.py")
SNIPPETS = (
    "import json\njson.loads('[1]').",
    "import os.path\nos.path.jo",
    "class A:\n    def f(self):\n        return [x for x in range(3)]\n\nA().f().",
    "from collections import OrderedDict\nd = OrderedDict()\nd.",
    "import textwrap\ntextwrap.dedent('  a').spl",
    "def g(a, b=1, *c, **d):\n    '''Doc.'''\n    return a\n\ng(",
)


def workload(root):
    have = {name for name in ("jedi", "parso", "pygments") if os.path.isdir(os.path.join(root, name))}
    texts = []
    for sample in SAMPLES:
        with open(os.path.join(STDLIB, sample), encoding="utf-8") as handle:
            texts.append((os.path.join(STDLIB, sample), handle.read()))
    if "parso" in have:
        import parso
        grammar = parso.load_grammar()
        for path, text in texts:
            module = grammar.parse(text)
            list(grammar.iter_errors(module))
            module.get_code()
            for leaf in list(module.iter_funcdefs())[:5] + list(module.iter_classdefs())[:5]:
                leaf.get_code()
                leaf.name.value
        grammar.parse("def broken(:\n    pass\nclass\n", error_recovery=True)
        list(grammar.iter_errors(grammar.parse("x = (1,\nf(**a, *b)\n")))
    if "jedi" in have:
        import jedi
        environment = jedi.InterpreterEnvironment()
        for text in SNIPPETS:
            lines = text.split("\n")
            script = jedi.Script(text, environment=environment)
            script.complete(len(lines), len(lines[-1]))
            script.get_signatures(len(lines), len(lines[-1]))
        for path, text in texts[:5]:
            script = jedi.Script(text, path=path, environment=environment)
            names = script.get_names(all_scopes=True, definitions=True)
            for name in names[:25]:
                script.infer(name.line, name.column)
                script.goto(name.line, name.column, follow_imports=True)
                name.docstring()
                name.type
            for name in names[:4]:
                script.get_references(name.line, name.column, scope="file")
            script.get_syntax_errors()
    if "pygments" in have:
        from pygments import highlight
        from pygments.formatters import get_formatter_by_name
        from pygments.lexers import get_lexer_by_name, guess_lexer
        samples = [text for _, text in texts[:4]]
        others = {"html": "<html><body class='a'><p>x &amp; y</p><script>var a = 1;</script></body></html>",
                  "c": "#include <stdio.h>\nint main(void) { return printf(\"%d\\n\", 1); }\n",
                  "ini": "[a]\nb = 1\n", "diff": "--- a\n+++ b\n@@ -1 +1 @@\n-x\n+y\n",
                  "rst": "Title\n=====\n\n* item ``code``\n", "sql": "SELECT a, b FROM t WHERE c = 'd';\n",
                  "js": "function f(a) { return a.map(x => x * 2); }\n", "json": "{\"a\": [1, 2, null]}\n",
                  "bash": "for f in *.txt; do echo \"$f\"; done\n", "yaml": "a:\n  - b: 1\n"}
        for formatter in ("html", "terminal256", "latex", "rtf", "svg", "raw", "bbcode", "irc", "text"):
            for text in samples[:2]:
                highlight(text, get_lexer_by_name("python"), get_formatter_by_name(formatter))
        for alias, text in others.items():
            highlight(text, get_lexer_by_name(alias), get_formatter_by_name("html"))
        guess_lexer(others["html"])


def main():
    root, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    sys.path.insert(0, root)
    prefix = root + os.sep
    seen = set()

    def profile(frame, event, _arg):
        if event != "call":
            return
        callee = frame.f_code
        if not callee.co_filename.startswith(prefix):
            return
        back = frame.f_back
        if back is None or not back.f_code.co_filename.startswith(prefix):
            return
        seen.add((back.f_code.co_filename[len(prefix):], back.f_lineno, callee.co_filename[len(prefix):],
                  callee.co_firstlineno, callee.co_name, receiver_classes(frame, callee)))

    classes_of = {}

    def receiver_classes(frame, callee):
        """The classes of the tree in the order a method's `self` (or a
        class method's `cls`) looks names up in, as (file, name) pairs: a
        method of any of them is what a checker knowing the object's
        class might answer. () for a function."""
        if not callee.co_argcount or callee.co_varnames[0] not in ("self", "cls"):
            return ()
        held = frame.f_locals.get(callee.co_varnames[0])
        cls = held if isinstance(held, type) else type(held)
        if cls not in classes_of:
            found = []
            for base in getattr(cls, "__mro__", ()):
                path = getattr(sys.modules.get(base.__module__), "__file__", None) or ""
                if path.startswith(prefix):
                    found.append((path[len(prefix):], base.__name__))
            classes_of[cls] = tuple(found)
        return classes_of[cls]

    sys.setprofile(profile)
    try:
        workload(root)
    finally:
        sys.setprofile(None)
    with open(out + ".tmp", "w") as handle:
        json.dump(sorted(seen), handle)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
