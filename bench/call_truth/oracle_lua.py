#!/usr/bin/python3
"""Lua's own compiler (`luac5.4 -p -l -l`) on each file named on stdin, one
JSON object a line in the shape of oracle_ruby.rb:

  {"t":"fn","f":FILE,"l":FIRST,"e":LAST}          every function the compiler made
  {"t":"call","f":FILE,"l":LINE,"n":NAME,"recv":"none|self|const:M|other","in":FIRST,"via":"global|local"}

A call's name is what loaded the called register: a global (`print`,
GETTABUP of _ENV), a local function (GETUPVAL, MOVE of a named local), a
field (`M.f`, GETTABUP or GETFIELD: "const:M" when M is a named local,
upvalue or global) or a method (`t:m`, SELF: "self" when t is `self`). A
call of anything else (an indexed table, a call's result) names nothing and
is left out. "in" is the first line of the function holding the call (0:
the chunk); "via" says whether a call with no receiver names a global or a
local of its function or an enclosing one (a parameter, a `local`, a
`local function`), which no other file's function can be. luac's listing is read register by register in instruction
order, which holds for the load right before a call."""
import json, re, subprocess, sys

HEADER = re.compile(r"^(main|function) <(.*):(\d+),(\d+)> \(")
INSTRUCTION = re.compile(r"^\s+(\d+)\s+\[(\d+)\]\s+(\w+)\s+([-\d ]*)[a-z]*\s*(?:;\s*(.*))?$")
LOCAL = re.compile(r"^\s+\d+\s+(\S+)\s+(\d+)\s+(\d+)$")
UPVALUE = re.compile(r"^\s+(\d+)\s+(\S+)\s+\d+\s+\d+$")


def emit(record):
    print(json.dumps(record))


def functions(listing):
    """Each function of luac's listing: (first, last, instructions, locals, upvalues)."""
    current = None
    section = None
    for line in listing.splitlines():
        header = HEADER.match(line)
        if header:
            if current:
                yield current
            first = 0 if header.group(1) == "main" else int(header.group(3))
            current = {"first": first, "last": int(header.group(4)), "code": [], "locals": [], "upvalues": {}}
            section = "code"
            continue
        if current is None:
            continue
        if line.startswith("constants"):
            section = "constants"
        elif line.startswith("locals"):
            section = "locals"
        elif line.startswith("upvalues"):
            section = "upvalues"
        elif section == "code":
            match = INSTRUCTION.match(line)
            if match:
                current["code"].append((int(match.group(1)), int(match.group(2)), match.group(3),
                                        [int(x) for x in match.group(4).split()], match.group(5) or ""))
        elif section == "locals":
            match = LOCAL.match(line)
            if match:
                # Registers are given out in declaration order to the locals alive at a pc.
                current["locals"].append((match.group(1), int(match.group(2)), int(match.group(3))))
        elif section == "upvalues":
            match = UPVALUE.match(line)
            if match:
                current["upvalues"][int(match.group(1))] = match.group(2)
    if current:
        yield current


def local_name(function, register, pc):
    alive = [name for name, start, end in function["locals"] if start <= pc < end]
    return alive[register] if register < len(alive) else None


def quoted(comment):
    names = re.findall(r'"((?:[^"\\]|\\.)*)"', comment)
    return names[-1] if names else None


def sites(file, function):
    loaded = {}  # register -> (name, recv)
    named = {}   # register -> the name of what it holds (for a field's receiver)
    for pc, line, op, operands, comment in function["code"]:
        a = operands[0] if operands else None
        if op == "GETTABUP":
            table = function["upvalues"].get(operands[1])
            name = quoted(comment)
            loaded[a] = (name, "none" if table == "_ENV" else f"const:{table}", "global") if name else None
            named[a] = name if table == "_ENV" else None
        elif op == "GETUPVAL":
            name = function["upvalues"].get(operands[1])
            loaded[a] = (name, "none", "local") if name else None
            named[a] = name
        elif op == "MOVE":
            name = local_name(function, operands[1], pc)
            loaded[a] = (name, "none", "local") if name else None
            named[a] = name
        elif op in ("GETFIELD", "SELF"):
            name = quoted(comment)
            holder = named.get(operands[1])
            if op == "GETFIELD" and operands[1] != a:
                holder = local_name(function, operands[1], pc) or holder
            if op == "SELF":
                holder = local_name(function, operands[1], pc) or holder
                recv = "self" if holder == "self" else (f"const:{holder}" if holder else "other")
            else:
                recv = f"const:{holder}" if holder else "other"
            loaded[a] = (name, recv, "global") if name else None
            named[a] = None
        elif op in ("CALL", "TAILCALL"):
            target = loaded.get(a)
            if target and target[0]:
                emit({"t": "call", "f": file, "l": line, "n": target[0], "recv": target[1], "in": function["first"],
                      "via": target[2]})
            loaded.pop(a, None)
            named.pop(a, None)
        elif a is not None and op not in ("SETFIELD", "SETTABUP", "SETTABLE", "SETI", "SETUPVAL", "RETURN",
                                          "RETURN0", "RETURN1", "JMP", "TEST", "EQ", "LT", "LE", "EQK", "EQI",
                                          "LTI", "LEI", "GTI", "GEI", "FORPREP", "FORLOOP", "TFORPREP",
                                          "TFORLOOP", "TFORCALL", "CLOSE", "TBC", "EXTRAARG", "VARARGPREP"):
            loaded.pop(a, None)
            named.pop(a, None)


for path in sys.stdin.read().splitlines():
    done = subprocess.run(["luac5.4", "-p", "-l", "-l", "--", path], capture_output=True, text=True,
                          errors="replace", timeout=120)
    if done.returncode != 0:
        emit({"t": "unparsed", "f": path})
        continue
    for function in functions(done.stdout):
        if function["first"]:
            emit({"t": "fn", "f": path, "l": function["first"], "e": function["last"]})
        sites(path, function)
