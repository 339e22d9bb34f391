#!/usr/bin/env python3
"""Does the graph after edits equal a clean index of the same files?

A trial, never a test: it clones a git repository into a scratch folder,
starts the built `cvn` on it (`cvn mcp`, whose watcher follows the edits, or
`cvn watch`), applies a sequence of real changes (function bodies edited,
functions renamed, files deleted and added, other branches checked out,
edits while the start-up index runs, a server killed part-way through its
index and started again), waits for the graph to settle and then dumps it:
every node by its stable key (file, name, kind, line) and every edge by
relation with both ends' keys. The same files, copied without `.git`, get a
clean index in a fresh CVN_CACHE_ROOT; the two dumps are compared and the
differences printed by kind. With `--interproc both` (the default) the whole
trial runs twice, with CV_TAINT_INTERPROC off and on.

    graph_equality.py --cvn build/src/cvn --project REPO --scratch /work/scratch/me/ge
    graph_equality.py ... --mode watch --steps random:12 --seed 3 --interproc on

The repository's current branch is where the trial starts; `--branch` names
another branch or commit that the checkout steps switch to and back from
(make one with changes of your own, see the README).
"""
import argparse
import collections
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import textwrap
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from cvn_graph import STILL_INDEXING, CvnError, CvnSession  # noqa: E402

NODES = ("?[id, file, name, type, start] := *code_node{id, file_path: file, name, node_type: type, "
         "start_line: start}")
# (A call edge's later lines too: a relink that kept an edge's first line
# and lost a later one would not show by the first alone.)
EDGES = ("?[s, t, rel, line, later] := *code_edge{source: s, target: t, relation: rel, call_line: line, "
         "later_lines: later}")
COUNTS = ["?[count(id)] := *code_node{id}", "?[count(s)] := *code_edge{source: s}",
          "?[count(s)] := *code_edge{source: s, relation: 'TAINTS'}"]
PROJECT_WIDE = ("sink:", "table:", "env:", "config:")
DEF = re.compile(r"^(?P<indent>[ \t]*)def (?P<name>[A-Za-z_]\w*)\((?P<params>[^)]*)\)[^:\n]*:[ \t]*$", re.M)


class Patterns:
    """Several forms of one language's definitions, found as one list in the order they stand in the text."""

    def __init__(self, *patterns):
        self.patterns = patterns

    def finditer(self, text):
        found = {m.start(): m for pattern in self.patterns for m in pattern.finditer(text)}
        return iter([found[at] for at in sorted(found)])


class Language:
    """What the edits of one language write: which files are its sources, which of them hold the functions
    edited, how a definition's line looks, and the lines an edit puts at the top of a body."""

    def __init__(self, sources, edited, definition, body_line, sink_line, name_first=False, scoped_types=False):
        self.sources, self.edited, self.definition = sources, edited, definition
        self.body_line, self.sink_line = body_line, sink_line
        # Go names a parameter before its type; the others after it (C,
        # Java) or before a colon (Python, TypeScript, Rust).
        self.name_first = name_first
        # C++ types hold colons (`std::string`) and commas (`std::map<K, V>`).
        self.scoped_types = scoped_types

    def parameters(self, found):
        """The parameters' names (C's and Java's types, Go's, TypeScript's and Rust's annotations left out)."""
        names = []
        params = found["params"] or ""
        if self.scoped_types:
            while re.search(r"<[^<>]*>", params):
                params = re.sub(r"<[^<>]*>", "", params)
        for param in params.split(","):
            param = param.split("=")[0]
            param = (param if self.scoped_types else param.split(":")[0]).strip(" *&.?")
            word = [w for w in re.findall(r"[A-Za-z_$][\w$]*", param) if w not in ("mut", "final")]
            word = word[:1] if self.name_first else word[-1:]
            if word and word[0] not in ("self", "cls", "void", "this", "_"):
                names.append(word[0])
        return names or ["request"]


LANGUAGES = {
    "python": Language(
        (".py",), (".py",), DEF,
        lambda indent, callee, arg: f"{indent}    {callee}({arg})\n",
        lambda indent, arg: f"{indent}    eval({arg})\n"),
    # A function declared at a line's start (exported, async, generic), its
    # body's brace on that line.
    # Or an arrow function given to a `const` or `let`, or a method of a
    # class (constructors left out: their first statement may be super()).
    "typescript": Language(
        (".ts", ".tsx", ".js"), (".ts",),
        Patterns(
            re.compile(r"^(?P<indent>[ \t]*)(?:export\s+)?(?:default\s+)?(?:async\s+)?function\s*\*?\s*"
                       r"(?P<name>[A-Za-z_$][\w$]*)\s*(?:<[^>\n]*>)?\((?P<params>[^)]*)\)[^{;\n]*\{[ \t]*$", re.M),
            re.compile(r"^(?P<indent>[ \t]*)(?:export\s+)?(?:const|let)\s+(?P<name>[A-Za-z_$][\w$]*)\s*(?::[^=\n]*)?="
                       r"\s*(?:async\s+)?\((?P<params>[^()]*)\)(?:\s*:\s*[^=\n]*)?\s*=>\s*\{[ \t]*$", re.M),
            re.compile(r"^(?P<indent>[ \t]+)(?:(?:public|private|protected|static|async|override)\s+)*"
                       r"(?!(?:if|for|while|switch|catch|function|return|constructor|else|do|try|new|await)\b)"
                       r"(?P<name>[A-Za-z_$][\w$]*)\s*(?:<[^>\n]*>)?\((?P<params>[^()]*)\)(?:\s*:\s*[^{;=\n]+)?"
                       r"\s*\{[ \t]*$", re.M)),
        lambda indent, callee, arg: f"{indent}  {callee}({arg});\n",
        lambda indent, arg: f"{indent}  eval({arg});\n"),
    # A definition whose body's brace opens the next line (the kernel's
    # style), never a declaration.
    "c": Language(
        (".c", ".h"), (".c",),
        re.compile(r"^(?P<indent>)(?!(?:if|for|while|switch|return|else)\b)[A-Za-z_][\w \t\*]*?\b"
                   r"(?P<name>[A-Za-z_]\w*)\((?P<params>[^;{}()]*)\)[ \t]*\n\{[ \t]*$", re.M),
        lambda indent, callee, arg: f"\t{callee}({arg});\n",
        lambda indent, arg: f"\tsystem((const char *){arg});\n"),
    # The rest: a definition on one line, its body's brace ending it.
    # (C++: a function or a method defined out of class, with a result
    # type, so no constructor; the name without its qualifier, which the
    # edits call and rename.)
    "cpp": Language(
        (".cpp", ".cc", ".h", ".hpp"), (".cpp", ".cc"),
        re.compile(r"^(?P<indent>)(?!(?:if|for|while|switch|return|else|do|case|namespace|class|struct|using|"
                   r"template|typedef)\b)[\w:<>,\*& ]*?[\w>\*&][ \t\*&]+(?:[A-Za-z_]\w*::)*"
                   r"(?P<name>[A-Za-z_]\w*)\((?P<params>[^;{}()]*)\)(?:[ \t]*(?:const|noexcept|override))*"
                   r"[ \t]*\{[ \t]*$", re.M),
        lambda indent, callee, arg: f"{indent}  {callee}({arg});\n",
        lambda indent, arg: f"{indent}  std::system({arg});\n", scoped_types=True),
    "javascript": Language(
        (".js", ".mjs", ".cjs"), (".js",),
        re.compile(r"^(?P<indent>[ \t]*)(?:export\s+)?(?:default\s+)?(?:async\s+)?function\s*\*?\s*"
                   r"(?P<name>[A-Za-z_$][\w$]*)\s*\((?P<params>[^)]*)\)\s*\{[ \t]*$", re.M),
        lambda indent, callee, arg: f"{indent}  {callee}({arg});\n",
        lambda indent, arg: f"{indent}  eval({arg});\n"),
    # Functions and methods (a receiver before the name), generic or not.
    "go": Language(
        (".go",), (".go",),
        re.compile(r"^(?P<indent>)func\s+(?:\([^()]*\)\s*)?(?P<name>[A-Za-z_]\w*)\s*(?:\[[^\]\n]*\])?"
                   r"\((?P<params>[^()]*)\)[^{\n]*\{[ \t]*$", re.M),
        lambda indent, callee, arg: f"\t{callee}({arg})\n",
        lambda indent, arg: f"\t_ = exec.Command(\"sh\", \"-c\", {arg})\n", name_first=True),
    # Methods with a result type (constructors, whose first statement may
    # have to be a super() call, left out).
    "java": Language(
        (".java",), (".java",),
        re.compile(r"^(?P<indent>[ \t]+)(?:@\w+\s+)*(?:(?:public|protected|private|static|final|synchronized|"
                   r"abstract|native|default)\s+)*(?:<[^>\n]*>\s+)?(?!(?:return|new|else|throw|record|public|protected|"
                   r"private|static|final)\b)[\w.]+(?:<[^;{}()\n]*>)?(?:\[\])*\s+"
                   r"(?!(?:if|for|while|switch|catch|synchronized|try)\b)(?P<name>[A-Za-z_]\w*)"
                   r"\((?P<params>[^()]*)\)(?:\s*throws\s+[\w., ]+)?\s*\{[ \t]*$", re.M),
        lambda indent, callee, arg: f"{indent}    {callee}({arg});\n",
        lambda indent, arg: f"{indent}    Runtime.getRuntime().exec({arg});\n"),
    "rust": Language(
        (".rs",), (".rs",),
        re.compile(r"^(?P<indent>[ \t]*)(?:pub(?:\([^)\n]*\))?\s+)?(?:const\s+)?(?:async\s+)?(?:unsafe\s+)?"
                   r"fn\s+(?P<name>[A-Za-z_]\w*)\s*(?:<[^<>\n]*>)?\((?P<params>[^()]*)\)[^{;\n]*\{[ \t]*$", re.M),
        lambda indent, callee, arg: f"{indent}    {callee}({arg});\n",
        lambda indent, arg: f"{indent}    std::process::Command::new({arg});\n"),
    # A function or method whose body's brace ends its line or opens the
    # next (the PSR style of methods), never an abstract or interface one.
    "php": Language(
        (".php",), (".php",),
        re.compile(r"^(?P<indent>[ \t]*)(?:(?:public|protected|private|static|final)\s+)*function\s+&?"
                   r"(?P<name>[A-Za-z_]\w*)\s*\((?P<params>[^()]*)\)[^{;\n]*(?:\n[ \t]*)?\{[ \t]*$", re.M),
        lambda indent, callee, arg: f"{indent}    {callee}({arg});\n",
        lambda indent, arg: f"{indent}    system({arg});\n"),
    # A method with its parameters in parentheses or none, its name a plain
    # word (no `?`, `!` or `=`, which a renamed name could not keep).
    "ruby": Language(
        (".rb",), (".rb",),
        re.compile(r"^(?P<indent>[ \t]*)def[ \t]+(?:(?:self|[A-Z]\w*)\.)?(?P<name>[A-Za-z_]\w*)"
                   r"(?:\((?P<params>[^()\n]*)\))?[ \t]*(?:#[^\n]*)?$", re.M),
        lambda indent, callee, arg: f"{indent}  {callee}({arg})\n",
        lambda indent, arg: f"{indent}  system({arg})\n"),
}


class Mixed:
    """Two or more languages' edits in one tree: each file edited through its own language's."""

    def __init__(self, names):
        self.names = names
        self.by_name = [LANGUAGES[name] for name in names]
        self.sources = tuple(ext for language in self.by_name for ext in language.sources)
        self.edited = tuple(ext for language in self.by_name for ext in language.edited)

    def of(self, path):
        """The language whose files `path` is, and its name (the first whose edited files it is one of)."""
        for name, language in zip(self.names, self.by_name):
            if path.endswith(language.edited):
                return name, language
        return self.names[0], self.by_name[0]


def added_source(language, names, stem="ge_added", package="main"):
    """A new file whose handler calls three functions of the project, and one that runs a command (Go's
    file in its folder's package, Java's class named after its file)."""
    if language == "java":
        body = "".join(f"        {name}(request);\n" for name in names)
        return (f"{'package ' + package + ';' if package else ''}\n\npublic class {stem} {{\n"
                f"    static Object handle(Object request) {{\n{body}        return request;\n    }}\n\n"
                f"    static void run(String cmd) throws java.io.IOException {{\n"
                f"        Runtime.getRuntime().exec(cmd);\n    }}\n}}\n")
    handle = added_function(language, "handle", names)
    if language == "python":
        return f"import os\n\n\n{handle}\n\ndef run(cmd):\n    os.system(cmd)\n"
    if language == "typescript":
        return f"{handle}\nexport function run(cmd: string) {{\n  eval(cmd);\n}}\n"
    if language == "javascript":
        return f"{handle}\nfunction run(cmd) {{\n  eval(cmd);\n}}\n\nmodule.exports = {{ handle, run }};\n"
    if language == "go":
        return (f"package {package}\n\nimport \"os/exec\"\n\n{handle}\n"
                f"func run(cmd string) {{\n\t_ = exec.Command(\"sh\", \"-c\", cmd)\n}}\n")
    if language == "rust":
        return f"{handle}\npub fn run(cmd: &str) {{\n    std::process::Command::new(cmd);\n}}\n"
    if language == "php":
        return (f"<?php\n\n{'namespace ' + package + ';' if package and package != 'main' else ''}\n\n"
                f"{handle}\nfunction run($cmd)\n{{\n    system($cmd);\n}}\n")
    if language == "ruby":
        return f"{handle}\ndef run(cmd)\n  system(cmd)\nend\n"
    if language == "cpp":
        return f"#include <cstdlib>\n\n{handle}\nvoid run(const char* cmd) {{\n  std::system(cmd);\n}}\n"
    return f"#include <stdlib.h>\n\n{handle}\nvoid run(const char *cmd)\n{{\n\tsystem(cmd);\n}}\n"


# A parameter a changed signature gains, in each language's form.
EXTRA_PARAMETER = {"python": "ge_extra=None", "typescript": "geExtra?: any", "javascript": "geExtra", "c": "int ge_extra",
                   "cpp": "int ge_extra", "go": "geExtra int", "java": "int geExtra", "rust": "ge_extra: i32",
                   "php": "$geExtra = null", "ruby": "ge_extra = nil"}
# Languages whose bodies close with a brace: a function can be cut out whole by counting them.
BRACED = ("typescript", "javascript", "c", "cpp", "go", "java", "rust", "php")


# Each language's form of a function that calls the project's functions with its one parameter and returns it:
# its head ({name}), one call ({callee}) and its tail.
FUNCTION_FORMS = {
    "python": ("def {name}(request):\n", "    {callee}(request)\n", "    return request\n"),
    "typescript": ("export function {name}(request: any) {{\n", "  {callee}(request);\n", "  return request;\n}}\n"),
    "javascript": ("function {name}(request) {{\n", "  {callee}(request);\n", "  return request;\n}}\n"),
    "php": ("function {name}($request)\n{{\n", "    {callee}($request);\n", "    return $request;\n}}\n"),
    "go": ("func {name}(request string) string {{\n", "\t{callee}(request)\n", "\treturn request\n}}\n"),
    "rust": ("pub fn {name}(request: &str) -> &str {{\n", "    {callee}(request);\n", "    request\n}}\n"),
    "ruby": ("def {name}(request)\n", "  {callee}(request)\n", "  request\nend\n"),
    "cpp": ("long {name}(long request) {{\n", "  {callee}(request);\n", "  return request;\n}}\n"),
    "c": ("long {name}(long request)\n{{\n", "\t{callee}(request);\n", "\treturn request;\n}}\n"),
}


# Other forms a new definition takes, drawn by `--steps edits:N`: a decorated Python function (its decorator one of
# the project's functions), an arrow function given to a const, and a method (of the last class in the file,
# Java's only form), each with the head's indent the class's body takes and the call's and tail's below it.
OTHER_FORMS = {
    "python": [("@{callee}\ndef {name}(request):\n", "    {callee}(request)\n", "    return request\n")],
    "typescript": [("export const {name} = (request: any) => {{\n", "  {callee}(request);\n",
                    "  return request;\n}};\n")],
}
METHOD_FORMS = {
    "python": [("def {name}(self, request):\n", "    {callee}(request)\n", "    return request\n"),
               ("@staticmethod\ndef {name}(request):\n", "    {callee}(request)\n", "    return request\n"),
               ("@classmethod\ndef {name}(cls, request):\n", "    {callee}(request)\n", "    return request\n")],
    "typescript": [("{name}(request: any): any {{\n", "  {callee}(request);\n", "  return request;\n}}\n"),
                   ("static async {name}(request: any) {{\n", "  {callee}(request);\n", "  return request;\n}}\n")],
    "java": [("public Object {name}(Object request) {{\n", "    {callee}(request);\n", "    return request;\n}}\n"),
             ("@Deprecated\nstatic Object {name}(Object request) {{\n", "    {callee}(request);\n",
              "    return request;\n}}\n")],
}


def added_function(language, name, names, form=None):
    """A function `name` that calls `names` of the project, in a file of `language` (None for Java, whose
    functions live in a class), in `form` (head, call, tail) where given."""
    if form is None and language not in FUNCTION_FORMS:
        return None
    head, call, tail = form or FUNCTION_FORMS[language]
    callee = names[0] if names else "request"
    return head.format(name=name, callee=callee) + "".join(call.format(callee=n) for n in names) + tail.format()


def indented(code, indent):
    return "".join(indent + line if line.strip() else line for line in code.splitlines(True))


def class_body(language, text):
    """Where a method goes in the file's last class, and the indent of its body, or None: Python's after the
    class's last line, a braced language's before the line of the class's closing brace."""
    heads = list(re.finditer(r"^(?P<indent>[ \t]*)(?:(?:export|default|abstract|public|final|static)\s+)*"
                             r"class\s+\w+" + (r"[^\n]*:" if language == "python" else r"[^{;]*\{")
                             + r"[ \t]*$", text, re.M))
    for head in reversed(heads):
        end = body_end(language, text, head)
        if end is None or end <= head.end():
            continue
        if language == "python":
            inner = re.search(r"^([ \t]+)\S", text[head.end() + 1:end], re.M)
            return end, (inner[1] if inner else head["indent"] + "    ")
        close = text.rfind("\n", 0, end - 1) + 1
        return close, head["indent"] + ("    " if language == "java" else "  ")
    return None


def definition_start(text, found):
    """The start of the line of `found`, or of the decorators or annotations just above it."""
    start = text.rfind("\n", 0, found.start()) + 1
    while start > 0:
        above = text.rfind("\n", 0, start - 1) + 1
        if not text[above:start].strip().startswith("@"):
            break
        start = above
    return start


def body_end(language, text, found):
    """Where the definition `found` ends (past its last line's newline), or None where that cannot be told: a
    braced body by its braces (strings, characters and comments skipped), Python's by its indentation."""
    if language == "python":
        indent = len(found["indent"])
        at = text.find("\n", found.end())
        while at >= 0:
            line_end = text.find("\n", at + 1)
            line = text[at + 1:line_end if line_end >= 0 else len(text)]
            if line.strip() and len(line) - len(line.lstrip()) <= indent:
                return at + 1
            if line_end < 0:
                return len(text)
            at = line_end
        return len(text)
    if language not in BRACED:
        return None
    at, depth = text.rfind("{", found.start(), found.end()), 0
    while 0 <= at < len(text):
        c = text[at]
        if text.startswith("//", at) or (language == "php" and c == "#"):
            at = text.find("\n", at)
            continue
        if text.startswith("/*", at):
            close = text.find("*/", at + 2)
            at = -1 if close < 0 else close + 2
            continue
        # (A Rust lifetime, `'a`, is no character literal.)
        quote = c in "\"`" or (c == "'" and (language != "rust" or re.match(r"'(?:\\.[^']*|[^'\\])'", text[at:at + 12])))
        if quote:
            at += 1
            while at < len(text) and text[at] != c:
                at += 2 if text[at] == "\\" and c != "`" else 1
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                line_end = text.find("\n", at)
                return len(text) if line_end < 0 else line_end + 1
        at += 1
    return None


def import_line(language, path, other, project):
    """A line of `path` that includes or imports the project's `other` file, and where it goes (after the last
    such line, else after Go's package clause, else at the top); None when the language has none here."""
    rel = os.path.relpath(other, project)
    if language in ("c", "cpp"):
        if not other.endswith((".h", ".hpp")):
            return None
        # (The kernel's include folders are searched by `<...>`; any other header by its path from `path`.)
        roots = [root for root in ("include/uapi/", "arch/x86/include/", "include/") if rel.startswith(root)]
        name = rel[len(roots[0]):] if roots else None
        line = f"#include <{name}>" if name else f'#include "{os.path.relpath(other, os.path.dirname(path))}"'
        return line, re.compile(r"^#include\b.*$", re.M)
    if language == "go":
        folder = os.path.dirname(other)
        module, root = None, folder
        while root.startswith(project):
            mod = os.path.join(root, "go.mod")
            if os.path.exists(mod):
                found = re.search(r"^module\s+(\S+)", open(mod, errors="replace").read(), re.M)
                module = found[1] if found else None
                break
            root = os.path.dirname(root)
        tail = os.path.relpath(folder, root if module else project)
        imported = "/".join(part for part in (module, tail) if part and part != ".")
        if folder == os.path.dirname(path) or not imported:
            return None
        return f'import _ "{imported}"', re.compile(r"^package\s+\w+.*$", re.M)
    if language == "rust":
        stem = os.path.splitext(os.path.basename(other))[0]
        crate = lambda p: p.split(os.sep + "src" + os.sep)[0]
        if stem in ("lib", "main", "mod") or other == path or crate(other) != crate(path):
            return None
        return f"use crate::{stem};", re.compile(r"^use\s.*;[ \t]*$", re.M)
    if language == "python":
        stem = os.path.splitext(os.path.basename(other))[0]
        if stem == "__init__" or other == path:
            return None
        return f"from . import {stem}", re.compile(r"^(?:import|from)\s.*$", re.M)
    if language == "typescript":
        # A name the other file exports, by its path from this one without the extension.
        with open(other, encoding="utf-8", errors="replace") as f:
            exported = re.findall(r"^export\s+(?:async\s+)?(?:function\s*\*?|const|let|class)\s+([A-Za-z_$][\w$]*)",
                                  f.read(), re.M)
        if other == path or not exported or not other.endswith((".ts", ".tsx")):
            return None
        spec = os.path.splitext(os.path.relpath(other, os.path.dirname(path)))[0]
        spec = spec if spec.startswith(".") else "./" + spec
        return (f"import {{ {exported[0]} }} from '{spec}';",
                # (An import's last line: a one-line import's or a braced list's close, with or without a
                # semicolon; a body's statement never matches.)
                re.compile(r"^(?:import\b[^\n]*|\}[ \t]*from[ \t]*)['\"][^'\"\n]+['\"][ \t]*;?[ \t]*$", re.M))
    if language == "java":
        package = package_of(other)
        stem = os.path.splitext(os.path.basename(other))[0]
        if other == path or not package or package == package_of(path):
            return None
        return f"import {package}.{stem};", re.compile(r"^(?:package|import)\s[^;]*;[ \t]*$", re.M)
    return None


def package_of(path):
    """The package a Go or Java file declares, or a PHP file's namespace ("" when none)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        found = re.search(r"^(?:package|namespace)\s+([\w.\\]+)", f.read(), re.M)
    return found[1] if found else ""


def git(repo, *args):
    env = dict(os.environ, GIT_TERMINAL_PROMPT="0", GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t",
               GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t", GIT_CONFIG_NOSYSTEM="1",
               GIT_CONFIG_GLOBAL="/dev/null")
    out = subprocess.run(["git", *args], cwd=repo, env=env, capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise RuntimeError(f"git {' '.join(args)}: {out.stderr.strip()}")
    return out.stdout


def query(session, script, seconds=600):
    """Rows of a query, asked again while a start-up index (one the server began after a change) still runs."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            return session.query(script)
        except CvnError as error:
            if not any(text in str(error) for text in STILL_INDEXING) or time.monotonic() > deadline:
                raise
            time.sleep(2)


class Dump:
    """A graph by stable keys: nodes and edges as multisets."""

    def __init__(self, session):
        keys = {}
        # Each node key's id (the last of a key held twice), to ask the
        # store about the ends of edges that differ.
        self.ids = {}
        self.nodes = collections.Counter()
        for node_id, file, name, kind, start in query(session, NODES):
            key = (file, name, kind, start)
            # A project-wide node (one per sink kind, table, variable...) is
            # its id at an edge's end: which file's copy gave its fields
            # shows among the nodes, not again in every edge into it.
            keys[node_id] = node_id if node_id.startswith(PROJECT_WIDE) else key
            self.ids[key] = node_id
            self.nodes[key] += 1
        self.edges = collections.defaultdict(collections.Counter)
        for source, target, relation, line, later in query(session, EDGES):
            # An end without a node keeps its id: a placeholder or a dangling edge.
            key = (keys.get(source, ("?", source)), keys.get(target, ("?", target)), line)
            self.edges[relation][key + ((later,) if later else ())] += 1



def quoted(text):
    """A Datalog string literal of `text`, escaped as the store's scripts escape theirs."""
    escaped = text.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")
    return "'" + escaped + "'"


def counts(session):
    return tuple(query(session, script)[0][0] for script in COUNTS)


def differences(got, want, examples):
    """{kind: {"extra": n, "missing": n, "examples": [...]}} for every kind that differs."""
    report = {}

    def compare(kind, have, should):
        extra, missing = have - should, should - have
        if not extra and not missing:
            return
        shown = [f"extra   {key}" for key in list(extra)[:examples]]
        shown += [f"missing {key}" for key in list(missing)[:examples]]
        report[kind] = {"extra": sum(extra.values()), "missing": sum(missing.values()), "examples": shown}

    by_type = lambda nodes, kind: collections.Counter({k: v for k, v in nodes.items() if k[2] == kind})
    for kind in sorted({k[2] for k in got.nodes} | {k[2] for k in want.nodes}):
        compare(f"node {kind}", by_type(got.nodes, kind), by_type(want.nodes, kind))
    for relation in sorted(set(got.edges) | set(want.edges)):
        compare(f"edge {relation}", got.edges.get(relation, collections.Counter()),
                want.edges.get(relation, collections.Counter()))
    return report


class Trial:
    def __init__(self, args, interproc):
        self.args = args
        self.interproc = interproc
        self.folder = os.path.join(args.scratch, "interproc-" + ("on" if interproc else "off"))
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.project = os.path.join(self.folder, "proj")
        git(args.scratch, "clone", "-q", os.path.abspath(args.project), self.project)
        # What cvn keeps in the project stays out of the stashes the checkouts make.
        with open(os.path.join(self.project, ".git", "info", "exclude"), "a") as f:
            # (`cvn watch` writes its settings and ignore file beside them, through temporary siblings that a
            # `git add -A` of the day's commits would list and then not find.)
            f.write(".cvn/\n.cvn.json\n.cvnignore\n.cvn.json.tmp.*\n.cvnignore.tmp.*\n")
        self.history = []
        if args.history:
            # A stretch of the repository's own history, oldest first, along
            # its first parents: the commits a user on that branch pulled.
            start = args.history.split("..")[0]
            self.history = git(self.project, "rev-list", "--reverse", "--first-parent", args.history).split()
            if not self.history:
                raise RuntimeError(f"no commits in {args.history}")
            git(self.project, "checkout", "-q", "-B", "ge-replay", start)
        if args.steps == "day":
            git(self.project, "checkout", "-q", "-B", "ge-work", args.day_from)
        self.replayed = 0
        self.start_branch = git(self.project, "rev-parse", "--abbrev-ref", "HEAD").strip()
        self.random = random.Random(args.seed)
        self.language = Mixed(args.language.split("+"))
        self.env = {"CV_TAINT_INTERPROC": "1" if interproc else "0"}
        self.session = None
        self.watch = None
        self.clean_runs = 0
        self.log = []

    # ---- the program under trial ----

    def start(self, during_index=None):
        """The server (or `cvn watch`) on the project; `during_index` runs while its start-up index does."""
        helper = None
        if during_index:
            helper = threading.Thread(target=lambda: (time.sleep(0.3), during_index()))
            helper.start()
        if self.args.mode == "server":
            self.session = CvnSession(self.args.cvn, self.project, os.path.join(self.folder, "live"),
                                      extra_env=self.env)
        else:
            log = os.path.join(self.folder, "watch.log")
            self.watch_mark = os.path.getsize(log) if os.path.exists(log) else 0
            self.watch = subprocess.Popen([self.args.cvn, "watch", self.project], env=self.session_env("live"),
                                          stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.folder, "watch.log"), "a"),
                                          start_new_session=True)
        if helper:
            helper.join()

    def session_env(self, name):
        home = os.path.join(self.folder, name, "home")
        os.makedirs(home, exist_ok=True)
        return dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                    XDG_CONFIG_HOME=os.path.join(home, ".config"),
                    CVN_CACHE_ROOT=os.path.join(self.folder, name, "cache"), CV_NO_DAEMON="1", **self.env)

    def stop(self):
        if self.session:
            self.session.close()
            self.session = None
        if self.watch:
            self.watch.send_signal(signal.SIGINT)
            try:
                self.watch.wait(timeout=120)
            except subprocess.TimeoutExpired:
                os.killpg(self.watch.pid, signal.SIGKILL)
                self.watch.wait()
            self.watch = None

    def reader(self):
        """A session that reads the live graph: the server itself, or one that neither indexes nor watches."""
        if self.session:
            return self.session, False
        return CvnSession(self.args.cvn, self.project, os.path.join(self.folder, "live"), extra_args=["--no-watch"],
                          extra_env=self.env), True

    def settle(self):
        """Waits until the graph's counts hold still over the idle work's period."""
        if self.watch:
            # First the idle work's run after the changes, to its end (the
            # snapshot of the index state it writes last: after a first
            # index of a few thousand C files its work went on for minutes
            # after the call resolution's line, writing nothing to the log,
            # and the trial stopped it midway), then the log holding still.
            log = os.path.join(self.folder, "watch.log")
            with open(log, errors="replace") as f:
                f.seek(self.watch_mark)
                seen = f.read()
            deadline = time.monotonic() + 900
            while "Index state snapshot" not in seen and time.monotonic() < deadline:
                time.sleep(1)
                with open(log, errors="replace") as f:
                    f.seek(self.watch_mark)
                    seen = f.read()
        # `cvn watch` is read only once stopped: its log, which the idle
        # work writes a line to at each of its runs, holds still instead.
        probe = (lambda: counts(self.session)) if self.session else \
            (lambda: os.path.getsize(os.path.join(self.folder, "watch.log")))
        while True:
            last, still_since = None, time.monotonic()
            while time.monotonic() - still_since < self.args.settle:
                now = probe()
                if now != last:
                    last, still_since = now, time.monotonic()
                time.sleep(2)
            # A server's watcher run may hold still longer than that between
            # writing a checkout's hundreds of files and linking their calls
            # (the resolver reads before it writes); a callers answer says
            # when the files just written still owe links.
            # (Asked once: this loop is the wait, however long the linking.)
            if not self.session or "still being linked" not in "".join(
                    self.session.tool_items("code_callers", {"name": "main"})):
                return

    # ---- changes ----

    def sources(self):
        found = []
        for folder, dirs, files in os.walk(self.project):
            dirs[:] = [d for d in dirs if d not in (".git", ".cvn")]
            found += [os.path.join(folder, f) for f in files if f.endswith(self.language.sources)]
        return sorted(found)

    def functions(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        return text, list(self.language.of(path)[1].definition.finditer(text))

    def pick_function(self):
        edited = [path for path in self.sources() if path.endswith(self.language.edited)]
        for _ in range(200):
            path = self.random.choice(edited)
            text, defs = self.functions(path)
            if defs:
                return path, text, self.random.choice(defs)
        raise RuntimeError("no function found")

    def write(self, path, text):
        temp = path + ".ge-tmp"
        with open(temp, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temp, path)

    def edit_body(self):
        """A line at the top of a function's body: a sink on a parameter, or a call of another function with one."""
        path, text, found = self.pick_function()
        language = self.language.of(path)[1]
        params = language.parameters(found)
        if self.random.random() < 0.5:
            line = language.sink_line(found["indent"], self.random.choice(params))
        else:
            _, other, callee = self.pick_function()
            line = language.body_line(found["indent"], callee["name"], self.random.choice(params))
        at = found.end() + 1
        self.write(path, text[:at] + line + text[at:])
        return f"edit body of {found['name']} in {self.rel(path)}"

    def rename_function(self):
        path, text, found = self.pick_function()
        start = found.start("name")
        self.write(path, text[:start] + found["name"] + "_renamed" + text[found.end("name"):])
        return f"rename {found['name']} in {self.rel(path)}"

    def picked_body(self):
        """A function picked whose whole definition can be cut out: its file, text, match, end and language's
        name (None where the language's bodies cannot be told)."""
        for _ in range(20):
            path, text, found = self.pick_function()
            name = self.language.of(path)[0]
            end = body_end(name, text, found)
            if end is None:
                return None
            if end > found.end():
                return path, text, found, end, name
        return None

    def remove_function(self):
        """A function's definition cut out whole (its callers left as they are)."""
        picked = self.picked_body()
        if not picked:
            return self.edit_body()
        path, text, found, end, _ = picked
        start = definition_start(text, found)
        self.write(path, text[:start] + text[end:])
        return f"remove {found['name']} from {self.rel(path)}"

    def change_signature(self):
        """A parameter added to a function's definition (its callers left passing what they did)."""
        path, text, found = self.pick_function()
        name = self.language.of(path)[0]
        at = found.end("params") if found["params"] is not None else None
        if at is None:
            return self.edit_body()
        extra = EXTRA_PARAMETER[name]
        self.write(path, text[:at] + (", " if found["params"].strip() else "") + extra + text[at:])
        return f"signature of {found['name']} in {self.rel(path)}: + {extra}"

    def move_function(self):
        """A function's definition moved to the end of another file of its language (one of its own folder where
        there is one: a Go package is its folder)."""
        picked = self.picked_body()
        if not picked:
            return self.rename_function()
        path, text, found, end, name = picked
        edited = [p for p in self.sources() if p != path and self.language.of(p)[0] == name
                  and p.endswith(self.language.edited)]
        beside = [p for p in edited if os.path.dirname(p) == os.path.dirname(path)]
        if not (beside or (edited and name != "go")):
            return self.rename_function()
        to = self.random.choice(beside or edited)
        start = definition_start(text, found)
        with open(to, encoding="utf-8", errors="replace") as f:
            there = f.read()
        moved = textwrap.dedent(text[start:end]) if name in ("python", "typescript", "java") else text[start:end]
        # A method goes into the other file's last class (a Java method has nowhere else to go); a Python one
        # with no class there becomes a function of its own.
        into = class_body(name, there) if found["indent"] and name in ("python", "typescript", "java") else None
        if found["indent"] and name in ("typescript", "java") and into is None:
            return self.rename_function()
        self.write(path, text[:start] + text[end:])
        if into:
            at, indent = into
            self.write(to, there[:at] + ("" if there[:at].endswith("\n") else "\n") + indented(moved, indent)
                       + there[at:])
        else:
            self.write(to, there + ("" if there.endswith("\n") else "\n") + "\n" + moved)
        return f"move {found['name']} from {self.rel(path)} to {self.rel(to)}"

    def add_function(self):
        """A new function appended to a file, calling two of the project's."""
        path = self.pick_function()[0]
        names = [self.pick_function()[2]["name"] for _ in range(2)]
        new = f"ge_fn_{len(self.log)}"
        name = self.language.of(path)[0]
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        forms = [None] * (name in FUNCTION_FORMS) + OTHER_FORMS.get(name, [])
        into = class_body(name, text) if name in METHOD_FORMS else None
        forms += METHOD_FORMS[name] if into else []
        if not forms:
            return self.add_file()
        form = self.random.choice(forms)
        code = added_function(name, new, names, form)
        if form in METHOD_FORMS.get(name, []):
            at, indent = into
            self.write(path, text[:at] + ("" if text[:at].endswith("\n") else "\n") + indented(code, indent)
                       + "\n" + text[at:])
            return f"add method {new} to {self.rel(path)}"
        self.write(path, text + ("" if text.endswith("\n") else "\n") + "\n" + code)
        return f"add {new} to {self.rel(path)}"

    def add_import(self):
        """An include or import of another of the project's files, put among the file's own."""
        path = self.pick_function()[0]
        name = self.language.of(path)[0]
        others = [p for p in self.sources() if self.language.of(p)[0] == name]
        for other in self.random.sample(others, min(20, len(others))):
            made = import_line(name, path, other, self.project)
            if made:
                break
        else:
            return self.edit_body()
        line, after = made
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        placed = list(after.finditer(text))
        at = placed[-1].end() + 1 if placed else 0
        self.write(path, text[:at] + line + "\n" + text[at:])
        return f"{line} in {self.rel(path)}"

    def delete_file(self):
        path = self.random.choice(self.sources())
        os.remove(path)
        return f"delete {self.rel(path)}"

    def add_file(self):
        names = [self.pick_function()[2]["name"] for _ in range(3)]
        beside = self.random.choice(self.sources())
        stem = f"ge_added_{len(self.log)}"
        name, language = self.language.of(beside)
        path = os.path.join(os.path.dirname(beside), stem + language.edited[0])
        self.write(path, added_source(name, names, stem, package_of(beside) or "main"))
        return f"add {self.rel(path)}"

    def checkout(self):
        if not self.args.branch:
            return self.edit_body()
        git(self.project, "stash", "-q", "--include-untracked")
        current = git(self.project, "rev-parse", "--abbrev-ref", "HEAD").strip()
        to = self.args.branch if current == self.start_branch else self.start_branch
        git(self.project, "checkout", "-q", to)
        return f"checkout {to} (local changes stashed)"

    def edits_during_index(self):
        self.stop()
        done = []
        self.start(during_index=lambda: done.extend([self.edit_body(), self.rename_function()]))
        return "restart with edits during the start-up index: " + "; ".join(done)

    def killed_mid_index(self):
        """A server killed part-way through an index of changes, then started again."""
        self.stop()
        shutil.rmtree(os.path.join(self.folder, "live", "cache"), ignore_errors=True)
        env = self.session_env("live")
        process = subprocess.Popen([self.args.cvn, "mcp", "-p", self.project], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                                   start_new_session=True)
        time.sleep(self.args.kill_after)
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        self.start()
        return f"server killed {self.args.kill_after} s into a full index, restarted"

    def short(self, commit):
        return git(self.project, "log", "-1", "--format=%h %s", commit).strip()[:90]

    def next_commit(self):
        """The history's next commit: a merge replayed as `git merge` of its other parent (what a user who
        pulls one gets), any other commit checked out on the replay branch (a fast-forward's files)."""
        commit = self.history[self.replayed]
        self.replayed += 1
        parents = git(self.project, "rev-list", "--parents", "-n", "1", commit).split()[1:]
        # (After a merge replayed so, HEAD is a commit of its own with the
        # recorded merge's files: the next merge starts from the same tree.)
        here = git(self.project, "rev-parse", "HEAD^{tree}", parents[0] + "^{tree}").split()
        if len(parents) > 1 and here[0] == here[1]:
            try:
                git(self.project, "merge", "-q", "--no-ff", "--no-edit", *parents[1:])
                changed = git(self.project, "diff", "--name-only", commit, "HEAD").split()
                return (f"merge {self.short(parents[1])[:8]} -> {self.short(commit)}"
                        + (f" ({len(changed)} files unlike the recorded merge)" if changed else ""))
            except RuntimeError:
                # A merge whose conflicts were resolved by hand: its files as recorded.
                git(self.project, "merge", "--abort")
                git(self.project, "checkout", "-q", "-B", "ge-replay", commit)
                return f"commit {self.short(commit)} (its merge conflicts: checked out as recorded)"
        git(self.project, "checkout", "-q", "-B", "ge-replay", commit)
        return f"commit {self.short(commit)}"

    def older_branch(self):
        """`git checkout` of a branch some commits back, then (the next step) of the replay branch again."""
        back = self.history[max(0, self.replayed - 1 - self.args.jump_back)]
        git(self.project, "checkout", "-q", "-B", "ge-older", back)
        return f"checkout older branch at {self.short(back)}"

    def replay_branch(self):
        git(self.project, "checkout", "-q", "ge-replay")
        return f"checkout ge-replay again at {self.short('HEAD')}"

    def history_steps(self):
        steps = []
        for number in range(1, len(self.history) + 1):
            steps.append("next_commit")
            if self.args.jump_every and number % self.args.jump_every == 0 and number < len(self.history):
                steps += ["older_branch", "replay_branch"]
        return steps

    # ---- a user's day: branches, stashes, merges, a rebase (`--steps day`) ----

    def unmerged(self):
        return git(self.project, "diff", "--name-only", "--diff-filter=U").split()

    def commit_all(self, message):
        git(self.project, "add", "-A")
        git(self.project, "commit", "-q", "--no-verify", "-m", message)

    def work_commit(self):
        """Hand edits on the work branch (made from `--from` at the start), committed."""
        done = [self.edit_body(), self.edit_body(), self.rename_function()]
        self.commit_all("work")
        return "commit on ge-work: " + "; ".join(done)

    def stash(self):
        done = [self.edit_body(), self.add_file()]
        git(self.project, "stash", "push", "-q", "--include-untracked")
        return "stash of: " + "; ".join(done)

    def commit_if_changed(self, message):
        """A user commits what is in hand before switching branches."""
        if git(self.project, "status", "--porcelain").strip():
            self.commit_all(message)

    def switch_newer(self):
        self.commit_if_changed("before the switch")
        git(self.project, "checkout", "-q", "-B", "ge-newer", self.args.branch)
        return f"checkout -B ge-newer {self.args.branch}"

    def stash_pop(self):
        try:
            git(self.project, "stash", "pop", "-q")
            return "stash pop"
        except RuntimeError:
            return f"stash pop, conflicts left in {len(self.unmerged())} file(s)"

    def take_theirs(self):
        """Each conflicted file as the other side has it (removed where that side deleted it)."""
        files = self.unmerged()
        for path in files:
            try:
                git(self.project, "checkout", "--theirs", "--", path)
            except RuntimeError:
                git(self.project, "rm", "-q", "--", path)
        return files

    def resolve(self, commit):
        """Each conflicted file as the other side had it (the stash's, the merged branch's)."""
        files = self.take_theirs()
        if commit:
            self.commit_all("merge resolved")
        else:
            git(self.project, "reset", "-q")
            git(self.project, "stash", "drop", "-q")
        return len(files)

    def resolve_pop(self):
        if not self.unmerged():
            self.commit_all("stash popped")
            return "commit of the popped changes"
        return f"{self.resolve(False)} conflict(s) of the pop taken from the stash, the stash dropped"

    def merge_work(self):
        try:
            git(self.project, "merge", "-q", "--no-ff", "--no-edit", "ge-work")
            return "merge ge-work into ge-newer"
        except RuntimeError:
            return f"merge ge-work into ge-newer, conflict markers left in {len(self.unmerged())} file(s)"

    def resolve_merge(self):
        if not self.unmerged():
            return "(the merge went through) " + self.edit_body()
        return f"merge resolved: {self.resolve(True)} conflict(s) taken from ge-work"

    def rebase_work(self):
        self.commit_if_changed("before the rebase")
        git(self.project, "checkout", "-q", "ge-work")
        try:
            git(self.project, "rebase", "-q", "-X", "theirs", self.args.branch)
            return f"rebase ge-work onto {self.args.branch}"
        except RuntimeError:
            pass
        # What -X cannot settle (a file changed on one side and deleted on the other): each commit's side,
        # commit by commit, as a user resolving by hand would.
        for _ in range(50):
            files = self.take_theirs()
            git(self.project, "add", "-A")
            try:
                git(self.project, "-c", "core.editor=true", "rebase", "--continue")
                return f"rebase ge-work onto {self.args.branch}, conflicts resolved by hand"
            except RuntimeError:
                # A commit left empty by the resolution is dropped.
                if not self.unmerged() and not git(self.project, "diff", "--cached", "--name-only").strip():
                    try:
                        git(self.project, "rebase", "--skip")
                        return f"rebase ge-work onto {self.args.branch}, conflicts resolved by hand"
                    except RuntimeError:
                        continue
        git(self.project, "rebase", "--abort")
        return f"rebase ge-work onto {self.args.branch} failed, aborted"

    def rename_folder(self):
        folders = sorted({os.path.dirname(path) for path in self.sources()} - {self.project})
        folder = self.random.choice(folders)
        moved = folder.rstrip("/") + "_moved"
        git(self.project, "mv", folder, moved)
        self.commit_all("folder renamed")
        return f"git mv {self.rel(folder)} {self.rel(moved)}, committed"

    def delete_only(self):
        self.removed = self.random.choice(self.sources())
        os.remove(self.removed)
        return f"rm {self.rel(self.removed)}"

    def restore_file(self):
        git(self.project, "checkout", "-q", "--", self.rel(self.removed))
        return f"git checkout -- {self.rel(self.removed)}"

    def recreate_file(self):
        """A file removed and written again a moment later, changed (an editor's save by rename, a generator)."""
        path, text, found = self.pick_function()
        os.remove(path)
        time.sleep(0.5)
        start = found.start("name")
        self.write(path, text[:start] + found["name"] + "_again" + text[found.end("name"):])
        return f"rm and write again {self.rel(path)} with {found['name']} renamed"

    def detached_older(self):
        self.commit_if_changed("before the checkout")
        git(self.project, "checkout", "-q", "--detach", self.args.day_from)
        return f"checkout --detach {self.args.day_from}"

    def quick_flips(self):
        """Three checkouts back to back, none waited for: the watcher sees their events together."""
        self.commit_if_changed("before the flips")
        here = git(self.project, "rev-parse", "--abbrev-ref", "HEAD").strip()
        git(self.project, "checkout", "-q", "--detach", self.args.day_from)
        git(self.project, "checkout", "-q", here)
        git(self.project, "checkout", "-q", "--detach", self.args.day_from)
        return f"checkout {self.args.day_from}, {here}, {self.args.day_from} back to back"

    def stash_and_pop_at_once(self):
        """An edit stashed and popped at once: the files come back as they were, newly written."""
        done = self.edit_body()
        git(self.project, "stash", "push", "-q", "--include-untracked")
        git(self.project, "stash", "pop", "-q")
        return f"stash and pop at once of: {done}"

    def merge_abort(self):
        """A merge of the older line started and given up: its conflicts' files written, then put back."""
        self.commit_if_changed("before the merge")
        try:
            git(self.project, "merge", "-q", "--no-edit", "ge-work")
            return "merge of ge-work went through"
        except RuntimeError:
            conflicts = len(self.unmerged())
            git(self.project, "merge", "--abort")
            return f"merge of ge-work with {conflicts} conflict(s), aborted"

    def folder_there_and_back(self):
        """A folder renamed and at once renamed back (a tool's move undone)."""
        folder = self.random.choice(sorted({os.path.dirname(path) for path in self.sources()} - {self.project}))
        os.rename(folder, folder + "_tmp")
        os.rename(folder + "_tmp", folder)
        return f"mv {self.rel(folder)} away and back"

    def file_to_folder(self):
        """A module split: a.ts becomes a/index.ts (a.py: a/__init__.py), text unchanged."""
        path = self.random.choice([p for p in self.sources() if p.endswith(self.language.edited)])
        stem, suffix = os.path.splitext(path)
        index = os.path.join(stem, "__init__.py" if suffix == ".py" else "index" + suffix)
        os.makedirs(stem, exist_ok=True)
        os.rename(path, index)
        return f"{self.rel(path)} moved to {self.rel(index)}"

    def closed_switch(self):
        """The editor closed, the branch switched and a stash popped meanwhile, the editor opened again."""
        self.stop()
        done = self.edit_body()
        git(self.project, "stash", "push", "-q", "--include-untracked")
        here = git(self.project, "rev-parse", "--abbrev-ref", "HEAD").strip()
        to = "ge-work" if here != "ge-work" else "ge-newer"
        git(self.project, "checkout", "-q", to)
        try:
            git(self.project, "stash", "pop", "-q")
            popped = "popped"
        except RuntimeError:
            self.resolve(False)
            popped = "popped with conflicts, taken from the stash"
        self.start()
        return f"stopped; {done}; stashed; checkout {to}; {popped}; started again"

    def switch_then_killed(self):
        """A checkout of the other line, the program killed a second into taking it in, started again."""
        self.commit_if_changed("before the switch")
        here = git(self.project, "rev-parse", "--abbrev-ref", "HEAD").strip()
        to = self.args.branch if here != "ge-newer" else self.args.day_from
        git(self.project, "checkout", "-q", "--detach", to)
        time.sleep(1)
        process = self.session.process if self.session else self.watch
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        self.session = None
        self.watch = None
        self.start()
        return f"checkout --detach {to}, killed (SIGKILL) a second later, started again"

    def killed_then_switch(self):
        """The program killed (a crash, the machine's OOM killer), a checkout made, the program started again."""
        process = self.session.process if self.session else self.watch
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        if self.session:
            self.session = None
        self.watch = None
        self.commit_if_changed("after the crash")
        git(self.project, "checkout", "-q", "--detach", self.args.day_from)
        self.start()
        return f"killed (SIGKILL), checkout --detach {self.args.day_from}, started again"

    DAY = ["work_commit", "stash", "switch_newer", "stash_pop", "resolve_pop", "merge_work", "resolve_merge",
           "rebase_work", "rename_folder", "delete_only", "restore_file", "recreate_file", "detached_older",
           "switch_newer", "stash_and_pop_at_once", "quick_flips", "merge_abort", "folder_there_and_back",
           "file_to_folder", "closed_switch", "killed_then_switch", "switch_newer", "switch_then_killed",
           "switch_then_killed"]

    STEPS = ["edit_body", "edit_body", "rename_function", "delete_file", "add_file", "checkout"]
    # `--steps edits:N`: those and the edits of a function's whole definition and of a file's imports.
    EDITS = STEPS + ["remove_function", "change_signature", "move_function", "add_function", "add_import"]
    SCRIPT = ["edit_body", "rename_function", "delete_file", "add_file", "checkout", "edit_body", "checkout",
              "edits_during_index", "killed_mid_index", "edit_body"]

    def rel(self, path):
        return os.path.relpath(path, self.project)

    # ---- the comparison ----

    def answer_names(self):
        """A few functions of the tree as it is now, for the tools' answers (their own draw: the steps' stay
        as they were)."""
        draw = random.Random(self.args.seed * 1000 + len(self.log))
        names = set()
        for _ in range(200):
            if len(names) >= self.args.answers:
                break
            path = draw.choice(self.sources())
            defs = self.functions(path)[1]
            if defs:
                names.add(draw.choice(defs)["name"])
        return sorted(names)

    def answers(self, session, names):
        """What an agent reads: the navigation tools' answers, by (tool, name), without the notices a session
        adds once (a fresh session's first answer has them, a long-lived one's not)."""
        def tool(name, arguments):
            text = session.tool(name, arguments)
            notice = text.rfind("\n\n---\nDeadGame:")
            return text if notice < 0 else text[:notice]
        found = {("code_files", ""): tool("code_files", {})}
        for name in names:
            found[("code_callers", name)] = tool("code_callers", {"name": name})
            found[("code_callees", name)] = tool("code_callees", {"name": name})
            found[("code_search", name)] = tool("code_search", {"query": name})
        return found

    def export(self, project, scratch):
        """`cvn export` of a session's store: every field of every node and edge, and the diagrams."""
        home = os.path.join(scratch, "home")
        out = os.path.join(scratch, "export.json")
        env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), CVN_CACHE_ROOT=os.path.join(scratch, "cache"),
                   CV_NO_DAEMON="1", **self.env)
        done = subprocess.run([self.args.cvn, "export", "-p", project, "-o", out], env=env, capture_output=True,
                              text=True, timeout=600)
        if done.returncode != 0:
            raise CvnError(f"cvn export: {done.stderr.strip()[-400:]}")
        with open(out) as f:
            exported = json.load(f)
        os.remove(out)
        rows = lambda items: collections.Counter(json.dumps(item, sort_keys=True) for item in items)
        return {"nodes": rows(exported["nodes"]), "edges": rows(exported["edges"]),
                "diagrams": rows(exported.get("diagrams", []))}

    def clean_dump(self, names=()):
        self.clean_runs += 1
        clean = os.path.join(self.folder, f"clean-{self.clean_runs}")
        shutil.rmtree(clean, ignore_errors=True)
        copy = os.path.join(clean, "proj")
        shutil.copytree(self.project, copy, ignore=shutil.ignore_patterns(".git", ".cvn"), symlinks=True)
        session = CvnSession(self.args.cvn, copy, os.path.join(clean, "session"), extra_env=self.env)
        try:
            exported = self.export(copy, os.path.join(clean, "session")) if self.args.export else None
            return Dump(session), self.answers(session, names), exported
        finally:
            session.close()
            shutil.rmtree(clean, ignore_errors=True)

    def unequal_evidence(self, got, want, label):
        """What the live store says of an unequal step, kept for whoever looks into it: the server's log
        copied beside the trial, and how many sources of the call edges that differ are still due."""
        evidence = {}
        log = os.path.join(self.project, ".cvn", "mcp.log")
        if os.path.exists(log):
            kept = os.path.join(self.folder, "logs", label.replace(" ", "-") + "-mcp.log")
            os.makedirs(os.path.dirname(kept), exist_ok=True)
            shutil.copyfile(log, kept)
            evidence["server log"] = {"extra": 0, "missing": 0, "examples": [kept]}
        live, clean = got.edges.get("CALLS", collections.Counter()), want.edges.get("CALLS", collections.Counter())
        sources = {key[0] for key in (live - clean) + (clean - live)}
        ids = sorted({got.ids[source] for source in sources if source in got.ids})
        if ids:
            listed = ", ".join(quoted(node_id) for node_id in ids)
            due = {row[0] for row in query(self.session, f"?[s] := *code_link_due{{source: s}}, is_in(s, [{listed}])")}
            evidence["sources of unequal calls still due"] = {
                "extra": 0, "missing": 0,
                "examples": [f"{len(due)} of {len(ids)} callers found live"] + sorted(due)[:self.args.examples]}
        return evidence

    def compare(self, label):
        names = self.answer_names() if self.args.answers else []
        reader, own = self.reader()
        try:
            got = Dump(reader)
            got_answers = self.answers(reader, names)
            got_export = self.export(self.project, os.path.join(self.folder, "live")) if self.args.export else None
        finally:
            if own:
                reader.close()
        want, want_answers, want_export = self.clean_dump(names)
        report = differences(got, want, self.args.examples)
        if report and self.session:
            report.update(self.unequal_evidence(got, want, label))
        for part in (got_export or {}):
            extra, missing = got_export[part] - want_export[part], want_export[part] - got_export[part]
            if extra or missing:
                shown = [f"live  {row[:300]}" for row in extra][:self.args.examples]
                shown += [f"clean {row[:300]}" for row in missing][:self.args.examples]
                report[f"export {part}"] = {"extra": sum(extra.values()), "missing": sum(missing.values()),
                                            "examples": shown}
        for key, text in got_answers.items():
            if text != want_answers[key]:
                live = collections.Counter(text.splitlines())
                clean = collections.Counter(want_answers[key].splitlines())
                extra, missing = live - clean, clean - live
                shown = [f"live  {line}" for line in extra][:self.args.examples]
                shown += [f"clean {line}" for line in missing][:self.args.examples]
                if not extra and not missing:
                    # The same lines in another order: where the two first part.
                    lines = list(zip(text.splitlines(), want_answers[key].splitlines()))
                    first = next(n for n, (a, b) in enumerate(lines) if a != b)
                    shown = [f"order from line {first + 1}"] + [f"live  {a}" for a, _ in lines[first:first + 4]]
                    shown += [f"clean {b}" for _, b in lines[first:first + 4]]
                report[f"answer {key[0]} {key[1]}".rstrip()] = {"extra": sum(extra.values()),
                                                                "missing": sum(missing.values()), "examples": shown}
        return {"after": label, "differences": report}

    def run(self):
        if self.args.steps == "history":
            steps = self.history_steps()
        elif self.args.steps == "day":
            steps = self.DAY
        elif self.args.steps == "script":
            steps = self.SCRIPT
        else:
            kinds = self.EDITS if self.args.steps.startswith("edits:") else self.STEPS
            steps = [self.random.choice(kinds) for _ in range(int(self.args.steps.split(":")[1]))]
        self.start()
        results = []
        try:
            for number, step in enumerate(steps, 1):
                if self.watch:
                    self.watch_mark = os.path.getsize(os.path.join(self.folder, "watch.log"))
                what = getattr(self, step)()
                self.log.append(what)
                print(f"  step {number}: {what}", flush=True)
                if number % self.args.compare_every == 0 or number == len(steps):
                    # `cvn watch` is read once stopped, after it settled.
                    self.settle()
                    if self.args.mode == "watch":
                        self.stop()
                    results.append(self.compare(f"step {number}"))
                    print_report(results[-1])
                    if self.args.mode == "watch":
                        self.start()
        finally:
            self.stop()
        return results


def print_report(result):
    report = result["differences"]
    if not report:
        print(f"    {result['after']}: equal to a clean index", flush=True)
        return
    for kind, found in report.items():
        print(f"    {result['after']}: {kind}: {found['extra']} extra, {found['missing']} missing", flush=True)
        for example in found["examples"]:
            print(f"        {example}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cvn", required=True)
    parser.add_argument("--project", required=True, help="a git repository (cloned, never changed)")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--branch", help="the branch or commit the checkout steps switch to")
    parser.add_argument("--mode", choices=["server", "watch"], default="server")
    parser.add_argument("--steps", default="script", help="'script', 'random:N', 'edits:N' (random, "
                        "with a function removed, moved or given a parameter, one added, an import added), 'history' or 'day'")
    parser.add_argument("--history", help="with --steps history: the commits A..B replayed (first parents, "
                        "oldest first; the trial starts at A)")
    parser.add_argument("--jump-every", type=int, default=10,
                        help="after every Nth commit replayed, an older branch checked out and then the replay's")
    parser.add_argument("--jump-back", type=int, default=6, help="how many commits back the older branch is")
    parser.add_argument("--language", default="python",
                        help="whose files the edits change (TypeScript edits .ts files, C edits .c files); "
                        "two or more joined by '+' (python+c) edit each file through its own: "
                        + ", ".join(sorted(LANGUAGES)))
    parser.add_argument("--from", dest="day_from", help="with --steps day: where the work branch starts "
                        "(--branch is the newer line it is merged into and rebased onto)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--interproc", choices=["off", "on", "both"], default="both")
    parser.add_argument("--settle", type=float, default=12, help="seconds the graph must hold still")
    parser.add_argument("--compare-every", type=int, default=1, help="compare after every Nth step")
    parser.add_argument("--kill-after", type=float, default=2.0)
    parser.add_argument("--examples", type=int, default=3)
    parser.add_argument("--export", action="store_true",
                        help="also compare `cvn export` of both stores: every field of every node and edge "
                        "(end lines, ids...), and the diagrams")
    parser.add_argument("--answers", type=int, default=0,
                        help="also compare code_files, and code_callers, code_callees and code_search of this many "
                        "functions, with the clean index's answers (lines counted for the 'extra' and 'missing')")
    parser.add_argument("--json", help="write the results here")
    args = parser.parse_args()
    if any(name not in LANGUAGES for name in args.language.split("+")):
        parser.error(f"--language: one or more of {', '.join(sorted(LANGUAGES))}, joined by '+'")
    if args.steps == "day" and not (args.day_from and args.branch):
        parser.error("--steps day needs --from and --branch")
    if (args.steps == "history") != bool(args.history):
        parser.error("--steps history and --history go together")
    args.cvn = os.path.abspath(args.cvn)
    # git runs inside the scratch folder, so a relative one would nest the clone in itself.
    args.scratch = os.path.abspath(args.scratch)
    os.makedirs(args.scratch, exist_ok=True)
    states = {"off": [False], "on": [True], "both": [False, True]}[args.interproc]
    everything = {}
    for interproc in states:
        name = "CV_TAINT_INTERPROC " + ("on" if interproc else "off")
        print(f"{name}, {args.mode} mode, project {args.project}", flush=True)
        try:
            everything[name] = Trial(args, interproc).run()
        except CvnError as error:
            print(f"  stopped: {error}", flush=True)
            everything[name] = {"error": str(error)}
    if args.json:
        with open(args.json, "w") as f:
            json.dump(everything, f, indent=1, default=str)
    unequal = sum(1 for results in everything.values() if isinstance(results, list)
                  for result in results if result["differences"])
    print(f"{unequal} comparison(s) unequal")
    return 1 if unequal else 0


if __name__ == "__main__":
    sys.exit(main())
