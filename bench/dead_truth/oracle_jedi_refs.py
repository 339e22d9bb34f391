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


DEFINING = re.compile(r"^\s*(?:async\s+)?(?:def|class)\s+$")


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


def first_use(root, file, target, name, limit):
    """The first place of the tree where `name` goes to the definition at
    (file, target line): [file, line, column, how written], or None."""
    target_path = os.path.join(root, file[2:])
    asked = 0
    for path, number, column, body in hits_of(root, name, limit):
        if path == target_path and number == target:
            continue
        # Another class's `def name` is a definition, never a use, although
        # jedi's goto takes an override's own name to the method it
        # overrides: counted, every override of an uncalled base method
        # made its siblings look "live through dispatch".
        if DEFINING.match(body[:column]):
            continue
        asked += 1
        try:
            names = jedi.Script(path=path, project=jedi.Project(root)).goto(number, column, follow_imports=True)
        except Exception:
            continue
        for found in names:
            if found.module_path is not None and str(found.module_path) == target_path and found.line == target:
                return ["./" + os.path.relpath(path, root), number, column, how_written(body, column, name)], asked
    return None, asked


def lines_of(root, file):
    with open(os.path.join(root, file[2:]), encoding="utf-8", errors="replace") as handle:
        return handle.read().split("\n")


def indent_of(line):
    return len(line) - len(line.lstrip())


def enclosing_class(lines, line):
    """The line (one-based) and name of the class whose body holds the def
    at `line`, when the def is directly in one."""
    own = indent_of(lines[line - 1])
    for number in range(line - 1, 0, -1):
        text = lines[number - 1]
        if not text.strip() or indent_of(text) >= own:
            continue
        match = re.match(r"\s*class\s+(\w+)", text)
        return (number, match.group(1)) if match else None
    return None


def method_in_class(lines, class_line, name):
    """The line of `def name` directly in the body of the class at class_line."""
    body_indent = None
    for number in range(class_line + 1, len(lines) + 1):
        text = lines[number - 1]
        if not text.strip():
            continue
        if indent_of(text) <= indent_of(lines[class_line - 1]):
            return None
        body_indent = body_indent if body_indent is not None else indent_of(text)
        if indent_of(text) == body_indent and re.match(r"\s*(?:async\s+)?def\s+" + re.escape(name) + r"\b", text):
            return number
    return None


def bases_of(root, file, class_line):
    """The classes of the tree the class at class_line names as its bases:
    [(file, line)], by jedi at each base name of the class header."""
    lines = lines_of(root, file)
    header = lines[class_line - 1]
    open_at = header.find("(")
    if open_at < 0:
        return []
    found = []
    for match in re.finditer(r"[A-Za-z_][\w.]*", header[open_at:]):
        if "=" in header[open_at + match.end():open_at + match.end() + 1]:
            continue
        column = open_at + match.end() - 1
        try:
            names = jedi.Script(path=os.path.join(root, file[2:]), project=jedi.Project(root)).goto(
                class_line, column, follow_imports=True)
        except Exception:
            continue
        for name in names:
            path = str(name.module_path) if name.module_path else ""
            if name.type == "class" and path.startswith(root + os.sep):
                found.append(("./" + os.path.relpath(path, root), name.line))
    return found


def live_through_dispatch(root, file, line, name, limit, depth=0):
    """Why a method nothing names directly still runs: the constructor of a
    used class, or an override of a method of a base that is used (jedi
    resolves `obj.m()` to the base's definition, never to the override the
    object's class holds). None when neither holds."""
    if depth > 4:
        return None
    lines = lines_of(root, file)
    owner = enclosing_class(lines, line)
    if owner is None:
        return None
    class_line, class_name = owner
    if name in ("__init__", "__new__", "__post_init__"):
        use, _ = first_use(root, file, class_line, class_name, limit)
        if use:
            return "constructor of a used class"
    pending = bases_of(root, file, class_line)
    seen = set()
    while pending:
        base_file, base_line = pending.pop(0)
        if (base_file, base_line) in seen:
            continue
        seen.add((base_file, base_line))
        base_method = method_in_class(lines_of(root, base_file), base_line, name)
        if base_method is None:
            pending.extend(bases_of(root, base_file, base_line))
            continue
        use, _ = first_use(root, base_file, base_method, name, limit)
        if use or live_through_dispatch(root, base_file, base_method, name, limit, depth + 1):
            return "overrides a used method"
    return None


def judge(job):
    root, entry, limit = job
    file, line, name = entry
    target = definition_line(root, entry)
    if target is None:
        return {"entry": entry, "definition": None, "use": None, "asked": 0}
    use, asked = first_use(root, file, target, name, limit)
    if use is None:
        try:
            why = live_through_dispatch(root, file, target, name, limit)
        except (OSError, IndexError):
            why = None
        if why:
            use = [file, target, 0, why]
    return {"entry": entry, "definition": target, "use": use, "asked": asked}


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
