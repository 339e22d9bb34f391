#!/usr/bin/env python3
"""Whether every stored line of the graph points at the line it names.

A benchmark, never a test: it serves a tree with the built `cvn mcp -p`
(through `call_truth/cvn_graph.py`: scratch HOME and CVN_CACHE_ROOT), reads
every node and every edge that carries a line through `code_query`, and
judges each line against the file text (and Python's `ast` for Python
definitions). Shown lines are taken as the tools take them: a node's
stored row plus one (the types that keep the line they read, as
`parse/line_base.h` lists them, as they are); a call's or a def-use edge's
line as it is.

    bench/tool_truth/line_base_truth.py TREE [--cvn build/src/cvn] [--details]

What is right, per kind:
- a definition (FUNCTION, METHOD, CLASS, ...): the shown line holds its
  last name segment; for Python, it is the `ast` line of its `def` or
  `class` (decorators above it are the tools' to show);
- a def-use `variable`, an environment variable or a configuration key:
  the shown line holds the name as a word; a table, its name in any case;
- a control-flow `block`: the shown line is a line of code (not blank) and,
  for a label that is a keyword (if, for, while, return, ...), holds it;
- a CALLS edge: its line holds the callee's last name segment;
- a DEF_USE edge: its line holds the variable's name as a word.
"""
import argparse
import ast
import os
import re
import sys
import tempfile
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402

# Kept in step with graph::stores_source_lines.
SOURCE_LINE_TYPES = {"table", "taint_sink", "configkey", "envvar"}
DEFINITION_TYPES = {"FUNCTION", "METHOD", "CLASS", "STRUCT", "INTERFACE", "ENUM", "TRAIT", "ROUTE", "MODULE"}
KEYWORD_LABELS = {"if", "for", "while", "return", "raise", "try", "switch", "break", "continue", "throw", "do"}


def shown_line(row, node_type):
    return row if node_type in SOURCE_LINE_TYPES else row + 1


def python_definition_lines(text):
    """(name, one-based line) of every def and class keyword."""
    lines = set()
    try:
        tree = ast.parse(text)
    except (SyntaxError, ValueError):
        return None
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            lines.add((node.name, node.lineno))
    return lines


def word_on(line_text, name):
    return re.search(r"(?<![\w$])" + re.escape(name) + r"(?![\w$])", line_text) is not None


class Files:
    def __init__(self, root):
        self.root = root
        self.cache = {}

    def lines(self, path):
        if path not in self.cache:
            try:
                with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                    self.cache[path] = f.read().split("\n")
            except OSError:
                self.cache[path] = None
        return self.cache[path]

    def line(self, path, number):
        lines = self.lines(path)
        if lines is None or number < 1 or number > len(lines):
            return None
        return lines[number - 1]


def judge(session, root, details):
    files = Files(root)
    python_defs = {}
    tally = defaultdict(lambda: [0, 0])
    wrong = defaultdict(list)

    def count(kind, right, what):
        tally[kind][0] += 1
        if right:
            tally[kind][1] += 1
        else:
            wrong[kind].append(what)

    nodes = session.query("?[id, name, t, f, s] := *code_node{id, name, node_type: t, file_path: f, start_line: s}")
    owner_file = {}
    for node_id, name, node_type, path, row in nodes:
        owner_file[node_id] = path
        if node_type not in DEFINITION_TYPES | {"variable", "block", "table", "configkey", "envvar"}:
            continue
        line_number = shown_line(row, node_type)
        text = files.line(path, line_number)
        if text is None:
            count(node_type, False, f"{path}:{line_number} {name} (no such line)")
            continue
        what = f"{path}:{line_number} {name}: {text.strip()[:80]}"
        if node_type in ("variable", "table", "configkey", "envvar"):
            if node_type == "table":
                right = name.lower() in text.lower()
            elif node_type == "variable":
                right = word_on(text, name)
            else:  # a shell's $NAME counts as well
                right = re.search(r"\b" + re.escape(name) + r"\b", text) is not None
            count(node_type, right, what)
        elif node_type == "block":
            label = name.removesuffix("_statement")
            said = [label] + (["elif", "elsif", "elseif"] if label == "if" else [])
            right = text.strip() != "" and (label not in KEYWORD_LABELS or any(word_on(text, w) for w in said))
            count("block", right, what)
        elif path.endswith(".py"):
            if path not in python_defs:
                python_defs[path] = python_definition_lines("\n".join(files.lines(path) or []))
            defs = python_defs[path]
            short = name.split(".")[-1].split("::")[-1]
            if defs is None or not any(n == short for n, _ in defs):
                continue
            count(node_type + " (ast)", (short, line_number) in defs, what)
        else:
            short = re.split(r"[.:]+", name)[-1]
            if short:
                count(node_type, short in text, what)

    edges = session.query("?[s, tn, r, l] := *code_edge{source: s, target_name: tn, relation: r, call_line: l}, "
                          "l > 0, is_in(r, ['CALLS', 'DEF_USE'])")
    for source, target_name, relation, line_number in edges:
        path = owner_file.get(source)
        if path is None or not target_name:
            continue
        text = files.line(path, line_number)
        short = re.split(r"[.:>-]+", target_name.rstrip("()"))[-1]
        if not short:
            continue
        what = f"{path}:{line_number} {target_name}: {(text or '').strip()[:80]}"
        if relation == "DEF_USE":
            count("DEF_USE edge", text is not None and word_on(text, short), what)
        else:
            count("CALLS edge", text is not None and short in text, what)

    print(f"{'kind':<22}{'checked':>9}{'right':>9}{'share':>8}")
    for kind in sorted(tally):
        checked, right = tally[kind]
        print(f"{kind:<22}{checked:>9}{right:>9}{100.0 * right / checked:>7.1f}%")
        for example in wrong[kind][: None if details else 3]:
            print(f"    wrong: {example}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tree")
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--details", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="line_base_truth-") as scratch:
        session = CvnSession(os.path.abspath(args.cvn), os.path.abspath(args.tree), scratch)
        try:
            judge(session, os.path.abspath(args.tree), args.details)
        finally:
            session.close()


if __name__ == "__main__":
    main()
