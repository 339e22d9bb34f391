#!/usr/bin/python3
"""Whether code_get of a C function-like macro's name shows the function the
macro wraps, against universal-ctags and the macro's own text.

    c_macro_names_truth.py --project PROJECT --scratch SCRATCH [--cvn build/src/cvn] [--details]

A macro counts when ctags lists no function of its name, its name has a
lower-case letter, and the first call of its body (its continued lines
joined) is of a function ctags lists whose name holds the macro's name
(`ext4_journal_start` -> `__ext4_journal_start`). The graph has no node for
a macro, so code_get answers with a name holding the one asked; the answer
is right when that is the wrapped function.
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402

DEFINE = re.compile(r"#\s*define\s+\w+\(([^)]*)\)\s*(.*)")
FIRST_CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
SHOWN = re.compile(r"this is (\S+), the")


def tags(project):
    listing = subprocess.run(["ctags", "-R", "-x", "--langmap=C:.c.h", "--languages=C", "--c-kinds=df", project],
                             capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        parts = line.split(None, 4)
        if len(parts) == 5:
            yield parts


def wrapped_functions(project):
    rows = list(tags(project))
    functions = {name for name, kind, *_ in rows if kind == "function"}
    wrapped = {}
    for name, kind, line, path, _ in rows:
        if kind != "macro" or name in functions or name in wrapped or not re.search(r"[a-z]", name):
            continue
        with open(path, errors="replace") as source:
            lines = source.read().splitlines()
        at = int(line) - 1
        text = lines[at]
        while text.endswith("\\") and at + 1 < len(lines):
            at += 1
            text = text[:-1] + " " + lines[at]
        define = DEFINE.match(text.strip())
        call = FIRST_CALL.search(define.group(2)) if define else None
        if call and call.group(1) in functions and name in call.group(1) and call.group(1) != name:
            wrapped[name] = call.group(1)
    return wrapped


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--project", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--cvn", default="build/src/cvn")
    parser.add_argument("--details", action="store_true")
    args = parser.parse_args()
    wrapped = wrapped_functions(args.project)
    session = CvnSession(os.path.abspath(args.cvn), os.path.abspath(args.project), os.path.abspath(args.scratch))
    wrong = []
    try:
        for macro in sorted(wrapped):
            shown = SHOWN.search(session.tool("code_get", {"name": macro}))
            if not shown or shown.group(1) != wrapped[macro]:
                wrong.append((macro, wrapped[macro], shown.group(1) if shown else None))
    finally:
        session.close()
    print(f"macros wrapping a function that holds their name: {len(wrapped)}; "
          f"code_get shows that function: {len(wrapped) - len(wrong)}")
    if args.details:
        for macro, function, shown in wrong:
            print(f"  {macro}: wraps {function}, shown {shown}")


if __name__ == "__main__":
    main()
