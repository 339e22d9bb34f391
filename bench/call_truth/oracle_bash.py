#!/usr/bin/python3
"""A shell parser (shfmt 3's `--to-json` syntax tree) on each file named on
stdin, one JSON object a line in the shape of oracle_ruby.rb:

  {"t":"def","f":FILE,"l":LINE,"e":END,"n":NAME,"k":"function","scope":""}
  {"t":"call","f":FILE,"l":LINE,"n":NAME,"recv":"none","in":DEF_LINE}

A call is a simple command whose first word is a plain literal (`_filedir
-d`, `die "..."`), wherever it stands: in a function, a pipeline, a `$(...)`,
a condition. "in" is the first line of the innermost function holding it (0:
the script's top level). A command named by an expansion (`$cmd`, `"$@"`)
names nothing and is left out."""
import json, subprocess, sys


def emit(record):
    print(json.dumps(record))


def literal(word):
    parts = word.get("Parts") or []
    if len(parts) == 1 and parts[0].get("Type") == "Lit":
        return parts[0].get("Value")
    return None


def walk(file, node, inside):
    if isinstance(node, list):
        for child in node:
            walk(file, child, inside)
        return
    if not isinstance(node, dict):
        return
    kind = node.get("Type")
    if kind == "FuncDecl":
        line = node["Pos"]["Line"]
        emit({"t": "def", "f": file, "l": line, "e": node["End"]["Line"], "n": node["Name"]["Value"],
              "k": "function", "scope": ""})
        walk(file, node.get("Body"), line)
        return
    if kind == "CallExpr" and node.get("Args"):
        name = literal(node["Args"][0])
        if name:
            emit({"t": "call", "f": file, "l": node["Args"][0]["Pos"]["Line"], "n": name, "recv": "none", "in": inside})
    for key, value in node.items():
        if isinstance(value, (dict, list)):
            walk(file, value, inside)


for path in sys.stdin.read().splitlines():
    with open(path, "rb") as source:
        done = subprocess.run(["shfmt", "-ln", "bash", "--to-json"], stdin=source, capture_output=True, text=True,
                              errors="replace", timeout=120)
    if done.returncode != 0:
        emit({"t": "unparsed", "f": path})
        continue
    walk(path, json.loads(done.stdout), 0)
