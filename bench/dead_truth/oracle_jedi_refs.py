#!/usr/bin/python3
"""Whether each listed definition of a Python tree is referenced, by jedi.

    oracle_jedi_refs.py ROOT IN.json OUT.json [--jobs N] [--hits N]

IN holds [file, line, name] entries (file relative to ROOT with "./", line
one-based: the definition's first line, a decorator's included). For each,
the lines of the tree where `rg -w name` finds the name are asked where the
name there goes (`Script.goto`, following imports); the entry is referenced
when one of them lands on its definition. Writes, per entry, the first such
use (file, line, column, how it is written) or null, and how many places
were asked (at most --hits per name, so a name written thousands of times
is judged on its first places in path order).
"""
import argparse
import json
import multiprocessing
import os
import re
import subprocess

import jedi


def definition_line(root, entry):
    """The line of the `def`/`class` of the entry's name at or below its
    first line (decorators come first)."""
    file, line, name = entry
    pattern = re.compile(r"^\s*(?:async\s+)?(?:def|class)\s+" + re.escape(name) + r"\b")
    with open(os.path.join(root, file), encoding="utf-8", errors="replace") as handle:
        lines = handle.read().split("\n")
    for number in range(line, min(line + 30, len(lines) + 1)):
        if pattern.match(lines[number - 1]):
            return number
    return None


def hits_of(root, name, limit):
    found = subprocess.run(["rg", "-n", "--column", "-w", "-t", "py", "--sort", "path", "-e", name, "--", root],
                           capture_output=True, text=True, timeout=600).stdout
    hits = []
    for text in found.split("\n"):
        parts = text.split(":", 3)
        if len(parts) < 4:
            continue
        path, line, _, body = parts
        for match in re.finditer(r"(?<![\w])" + re.escape(name) + r"(?![\w])", body):
            hits.append((path, int(line), match.start(), body))
        if len(hits) >= limit:
            break
    return hits[:limit]


def how_written(body, column, name):
    before = body[:column].rstrip()
    after = body[column + len(name):].lstrip()
    receiver = "self." if before.endswith(("self.", "cls.")) else "x." if before.endswith(".") else ""
    return receiver + ("call" if after.startswith("(") else "value")


def judge(job):
    root, entry, limit = job
    file, line, name = entry
    target = definition_line(root, entry)
    if target is None:
        return {"entry": entry, "definition": None, "use": None, "asked": 0}
    target_path = os.path.join(root, file[2:])
    asked = 0
    for path, number, column, body in hits_of(root, name, limit):
        if path == target_path and number == target:
            continue
        asked += 1
        try:
            names = jedi.Script(path=path, project=jedi.Project(root)).goto(number, column, follow_imports=True)
        except Exception:
            continue
        for found in names:
            if found.module_path is not None and str(found.module_path) == target_path and found.line == target:
                return {"entry": entry, "definition": target, "asked": asked,
                        "use": ["./" + os.path.relpath(path, root), number, column, how_written(body, column, name)]}
    return {"entry": entry, "definition": target, "use": None, "asked": asked}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("entries")
    parser.add_argument("out")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--hits", type=int, default=200)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    entries = json.load(open(args.entries))
    with multiprocessing.Pool(args.jobs) as pool:
        judged = list(pool.imap(judge, [(root, e, args.hits) for e in entries], chunksize=1))
    with open(args.out + ".part", "w") as out:
        json.dump(judged, out)
    os.replace(args.out + ".part", args.out)


if __name__ == "__main__":
    main()
