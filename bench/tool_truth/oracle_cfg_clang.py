#!/usr/bin/python3
"""The control-flow graph of each C function of a tree by the rules
code_cfg states, built from libclang's cursors (nothing of cvn's): a block
per statement at its first line, an if's and a loop's own statements
descended into (a loop macro's too, headed at its call, where the body is
written after it), a nested { } read as the statements it holds, a label read
as the statement it names; a false path with no else falls through from
the if; a loop is left through its header or a break, a continue goes back
to it; a goto goes to the statement its label names (none where two labels
share the name); a return ends its path. A switch is one statement (the
tool does not descend into its cases).

    oracle_cfg_clang.py ROOT [-I DIR ...] [--include-file HEADER ...] > functions.jsonl

One JSON line per function definition: {"file": "./rel.c", "name", "line",
"blocks", "edges"}. A function clang reports an error inside (a macro or a
type its headers do not give) is left out: its tree is clang's guess.
"""
import argparse
import json
import os
import sys

import clang.cindex as ci

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from oracle_clang import LIBCLANG, RESOURCE_INCLUDE  # noqa: E402

K = ci.CursorKind


# The token a statement of each kind begins with when it is written out;
# one that begins otherwise comes from a macro (`LOG(...)` expanding to an
# if), which the tool reads as the call it is written as.
KEYWORDS = {K.IF_STMT: "if", K.FOR_STMT: "for", K.WHILE_STMT: "while", K.DO_STMT: "do", K.SWITCH_STMT: "switch",
            K.RETURN_STMT: "return", K.BREAK_STMT: "break", K.CONTINUE_STMT: "continue", K.GOTO_STMT: "goto",
            K.COMPOUND_STMT: "{"}


class MacroMade(Exception):
    """A statement a macro call expanded to nothing (`LOG(...);` as `;`):
    where it stands in the source is lost, so the function is left out."""


def graph_of(body, text):
    blocks, edges, loops = set(), set(), []
    labels, gotos = {}, []  # each label's statements; each goto with its label

    def written(cursor):
        """Whether the statement is what its text spells, not a macro's."""
        if cursor.kind == K.NULL_STMT:
            if text[:cursor.extent.start.offset].rstrip().endswith(")"):
                raise MacroMade()
            return True
        keyword = KEYWORDS.get(cursor.kind)
        if keyword is None:
            return True
        first = next(iter(cursor.get_tokens()), None)
        return first is not None and first.spelling == keyword

    def line(cursor):
        return cursor.extent.start.line

    def statements(cursor):
        return list(cursor.get_children()) if cursor.kind == K.COMPOUND_STMT else [cursor]

    def sequence(items):
        entry, pending = None, []
        for item in items:
            first, exits = build(item)
            if first is None:
                continue
            entry = first if entry is None else entry
            edges.update((p, first, "FLOWS_TO") for p in pending)
            pending = exits
        return entry, pending

    def build_if(cursor):
        at = line(cursor)
        blocks.add(at)
        children = list(cursor.get_children())
        then, other = children[1], children[2] if len(children) > 2 else None
        entry, exits = sequence(statements(then))
        if entry is not None:
            edges.add((at, entry, "TRUE_BRANCH"))
        if other is None:
            return at, exits + [at]
        first, more = build_if(other) if other.kind == K.IF_STMT else sequence(statements(other))
        if first is not None:
            edges.add((at, first, "FALSE_BRANCH"))
        return at, exits + more

    def loop(at, body):
        blocks.add(at)
        loops.append((at, []))
        entry, exits = sequence(statements(body))
        if entry is not None:
            edges.add((at, entry, "FLOWS_TO"))
        edges.update((e, at, "FLOWS_TO") for e in exits)
        return at, [at] + loops.pop()[1]

    def build(cursor):
        kind = cursor.kind
        if not written(cursor):
            first = next(iter(cursor.get_tokens()), None)
            at = first.location.line if first is not None else line(cursor)
            # A loop macro (`list_for_each_entry(pos, head, member) { .. }`)
            # whose body is written after the call is the loop it expands to,
            # headed at the call.
            # (The macro's own parts all stand at the call's start; clang may
            # give such a cursor no tokens.)
            if kind in (K.FOR_STMT, K.WHILE_STMT):
                body = list(cursor.get_children())[-1]
                if body.location.file is not None and body.extent.start.offset > cursor.extent.start.offset:
                    return loop(at, body)
            blocks.add(at)
            return at, [at]
        if kind == K.COMPOUND_STMT:
            return sequence(statements(cursor))
        if kind == K.LABEL_STMT:
            inner = list(cursor.get_children())
            first, exits = build(inner[0]) if inner else (None, [])
            if first is not None:
                labels.setdefault(cursor.spelling, []).append(first)
            return first, exits
        if kind == K.IF_STMT:
            return build_if(cursor)
        at = line(cursor)
        blocks.add(at)
        if kind in (K.FOR_STMT, K.WHILE_STMT, K.DO_STMT):
            children = list(cursor.get_children())
            return loop(at, children[0] if kind == K.DO_STMT else children[-1])
        if kind == K.CONTINUE_STMT:
            if loops:
                edges.add((at, loops[-1][0], "FLOWS_TO"))
            return at, []
        if kind == K.BREAK_STMT:
            if loops:
                loops[-1][1].append(at)
            return at, []
        if kind == K.GOTO_STMT:
            target = next((c.spelling for c in cursor.get_children() if c.kind == K.LABEL_REF), None)
            if target:
                gotos.append((at, target))
            return at, []
        if kind == K.RETURN_STMT:
            return at, []
        return at, [at]

    sequence(statements(body))
    for at, target in gotos:
        if len(labels.get(target, [])) == 1:
            edges.add((at, labels[target][0], "FLOWS_TO"))
    return sorted(blocks), sorted(edges)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("-I", dest="includes", action="append", default=[])
    parser.add_argument("-D", dest="defines", action="append", default=[])
    parser.add_argument("--include-file", action="append", default=[],
                        help="a header every unit reads first (`-include`: a configuration's kconfig.h)")
    args = parser.parse_args()
    ci.Config.set_library_file(LIBCLANG)
    index = ci.Index.create()
    flags = ["-x", "c", "-std=gnu11", "-isystem", RESOURCE_INCLUDE] + [f"-I{i}" for i in args.includes] + \
        [f"-D{d}" for d in args.defines] + [flag for f in args.include_file for flag in ("-include", f)]
    for folder, dirs, files in os.walk(args.root):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if not name.endswith(".c"):
                continue
            path = os.path.join(folder, name)
            unit = index.parse(path, flags + [f"-I{folder}"])
            text = open(path, "rb").read().decode("latin-1")
            errors = [d.location.line for d in unit.diagnostics
                      if d.severity >= ci.Diagnostic.Error and d.location.file and d.location.file.name == path]
            rel = "./" + os.path.relpath(path, args.root)
            for cursor in unit.cursor.get_children():
                if cursor.kind != K.FUNCTION_DECL or not cursor.is_definition() or \
                        cursor.location.file is None or cursor.location.file.name != path:
                    continue
                body = next((c for c in cursor.get_children() if c.kind == K.COMPOUND_STMT), None)
                if body is None:
                    continue
                first, last = cursor.extent.start.line, cursor.extent.end.line
                if any(first <= e <= last for e in errors):
                    continue
                try:
                    blocks, edges = graph_of(body, text)
                except MacroMade:
                    continue
                print(json.dumps({"file": rel, "name": cursor.spelling, "line": first, "blocks": blocks,
                                  "edges": edges}))


if __name__ == "__main__":
    main()
