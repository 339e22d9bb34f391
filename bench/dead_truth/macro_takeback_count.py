#!/usr/bin/python3
"""How many C calls run only because a file takes a macro back.

    bench/dead_truth/macro_takeback_count.py /work/corpora/linux-source-6.1 > takeback.tsv

The files of a tree that `#undef` a function-like macro and define it anew
naming every parameter, where a header of the tree defines the macro
dropping one (its body never names the parameter: xarray.h's
`#define XA_BUG_ON(xa, x) do { } while (0)` without XA_DEBUG). From the
new definition on, a call written in that argument runs in the file
(lib/test_xarray.c's `XA_BUG_ON(xa, xa_find_entry(xa, xa) != -1)`). Prints
one line per file (path, macros, invocations holding a call in a place a
header's definition drops) and the totals. Read from the text alone:
`#if` branches are not told apart, so the figures are upper bounds.
"""
import collections
import os
import re
import sys

DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", re.M)
UNDEF = re.compile(r"^[ \t]*#[ \t]*undef[ \t]+(\w+)", re.M)
CALL = re.compile(r"\b[a-z_]\w*\s*\(")


def unused_places(parameters, body):
    """The places of the parameters the body never names (a variadic list
    never counts as dropped here)."""
    names = [p.strip() for p in parameters.split(",") if p.strip()]
    words = set(re.findall(r"\w+", body))
    return [i for i, p in enumerate(names) if not p.endswith("...") and p not in words]


def arguments_at(text, open_at):
    """The arguments of the invocation whose `(` is at `open_at`."""
    depth, at = 0, open_at
    while at < len(text):
        depth += text[at] == "("
        depth -= text[at] == ")"
        if depth == 0:
            break
        at += 1
    arguments, depth, current = [], 0, ""
    for c in text[open_at + 1:at]:
        if c == "," and depth == 0:
            arguments.append(current)
            current = ""
            continue
        depth += c in "([{"
        depth -= c in ")]}"
        current += c
    return arguments + [current]


def main():
    root = sys.argv[1]
    dropping = collections.defaultdict(set)  # macro -> places some header's definition drops
    undoing = []                             # (path, text) of the files with an #undef
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith(".")]
        for name in names:
            if not name.endswith((".c", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, errors="replace") as handle:
                text = handle.read()
            if name.endswith(".h"):
                for match in DEFINE.finditer(text):
                    dropping[match.group(1)].update(unused_places(match.group(2), match.group(3)))
            if "undef" in text:
                undoing.append((path, text))
    files = invocations = 0
    for path, text in undoing:
        kept = {}
        for undef in UNDEF.finditer(text):
            macro = undef.group(1)
            if not dropping.get(macro):
                continue
            for define in DEFINE.finditer(text, undef.end()):
                if define.group(1) == macro:
                    if not unused_places(define.group(2), define.group(3)):
                        kept[macro] = define.end()
                    break
        if not kept:
            continue
        count = 0
        for macro, after in kept.items():
            for use in re.finditer(r"\b" + macro + r"\s*\(", text[after:]):
                arguments = arguments_at(text, after + use.end() - 1)
                if any(p < len(arguments) and CALL.search(arguments[p]) for p in dropping[macro]):
                    count += 1
        files += 1
        invocations += count
        print(f"{os.path.relpath(path, root)}\t{','.join(sorted(kept))}\t{count}")
    print(f"{files} files take back a header's argument-dropping macro; "
          f"{invocations} invocations hold a call in a dropped place")


if __name__ == "__main__":
    main()
