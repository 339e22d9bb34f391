#!/usr/bin/python3
"""Where every call of a C# tree goes, as the Mono compiler resolved it.

    oracle_csharp.py TREE OUT.json [--ref ASSEMBLY ...] [--work DIR]

Compiles every `.cs` file under TREE into one library with `mcs`
(`mono-mcs`), disassembles it with `monodis` (`mono-utils`) and reads the
IL: each `call`, `callvirt` and `newobj` names the exact method the
compiler bound the call to, inside the method it is written in. The mdb
debug file is not read, so the answer is (caller method, callee method)
pairs, each by its class's simple name and its own name, not call lines.

What the source does not write as a call is left out: property and event
accessors (`get_X`, `add_E`), operators (`op_Addition`), a delegate's
`Invoke` and its construction from a method group, and a constructor's
call of its base class's or its own other constructor (`: base(..)`,
often not written at all). A lambda's, an anonymous method's and an
iterator's body, which the compiler moves into a method or class of its
own (`<Run>m__0`, `<Run>c__AnonStorey1`, `<Items>c__Iterator0`), is
counted as the method it is written in.

OUT.json: {"methods": [[class, name], ...] (every method with a body),
"pairs": [[caller class, caller name, callee class, callee name], ...]
(callees in the tree only), "out": count of calls that leave it,
"types": {class: {"kind": "class"|"interface"|"struct"|"enum"|"delegate",
"bases": [in-tree simple names]}}}.
"""
import argparse
import json
import os
import re
import subprocess
import sys

CALL = re.compile(r"^\s*IL_[0-9a-f]+:\s+(call|callvirt|newobj)\s+(.*)$")
# `new S()` of a struct without arguments runs no constructor: the IL
# clears the value in place.
CLEAR = re.compile(r"^\s*IL_[0-9a-f]+:\s+initobj\s+(?:valuetype\s+)?(\S+)$")
END_METHOD = re.compile(r"^\s*\} // end of method (.*)::(.*)$")
CLASS = re.compile(r"^\s*\.class\s+(.*)$")
EXTENDS = re.compile(r"^\s*extends\s+(.*)$")
IMPLEMENTS = re.compile(r"^\s*implements\s+(.*)$")
END_CLASS = re.compile(r"^\s*\} // end of class (.*)$")
# Names the compiler makes for a lambda, an anonymous method's closure, an
# iterator's or async method's state machine: the first <..> is the
# method the code is written in.
GENERATED = re.compile(r"^'?<([^>]*)>")


# Classes of the core library that the disassembler writes by their C# names.
BUILTIN = {"string", "object", "bool", "char", "int", "int8", "int16", "int32", "int64", "float32", "float64",
           "typedref"}


def split_top(text):
    """`A, class B`1<C, D>, E` split at its commas outside <..>."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [p for p in (x.strip() for x in parts) if p]


def strip_generic(text):
    """`Foo`1<!T>` -> `Foo`; quotes dropped."""
    text = text.strip().strip("'")
    depth, out = 0, ""
    for c in text:
        if c == "<" and out and not out.endswith("'"):
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif not depth:
            out += c
    return out.split("`")[0].strip("'")


def simple_class(qualified):
    """`dnlib.DotNet.Outer/Inner`1<class X>` -> `Inner` (a nested class by its own name)."""
    qualified = qualified.strip()
    if not qualified.endswith("'"):
        qualified = strip_generic(qualified)
    last = qualified.split("/")[-1]
    if not last.startswith("'"):
        last = last.split(".")[-1]
    return strip_generic(last)


def split_target(rest):
    """(assembly, class, method) of a call's operand, or None."""
    # The owner ends at the `::` outside any <..> or (..).
    depth = 0
    for i in range(len(rest) - 1):
        c = rest[i]
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif c == ":" and rest[i + 1] == ":" and depth == 0:
            head, tail = rest[:i], rest[i + 2:]
            break
    else:
        return None
    # The owner is the last token of head, its generic arguments included.
    depth, start = 0, len(head)
    for j in range(len(head) - 1, -1, -1):
        c = head[j]
        if c == ">":
            depth += 1
        elif c == "<":
            depth -= 1
        elif c == " " and depth == 0:
            start = j + 1
            break
    else:
        start = 0
    owner = head[start:]
    assembly = ""
    if owner.startswith("["):
        assembly, owner = owner[1:].split("]", 1)
    if tail.startswith("'"):
        method = tail[1:tail.index("'", 1)]
    else:
        method = re.split(r"[<( ]", tail, 1)[0]
    return assembly, owner, method


def written_caller(owner_qualified, method):
    """(class, method) of the source method a compiled method's body is written in."""
    parts = [p for p in re.split(r"/(?=(?:[^']*'[^']*')*[^']*$)", owner_qualified)]
    method = method.strip("'")
    # Climb out of generated classes (closures, iterators) to the class
    # that holds them, keeping the method they were made for.
    made_for = None
    while len(parts) > 1 and GENERATED.match(parts[-1]):
        made_for = made_for or GENERATED.match(parts[-1]).group(1)
        parts.pop()
    if made_for is None and GENERATED.match(method):
        made_for = GENERATED.match(method).group(1)
    if made_for is not None:
        method = made_for
    if "." in method.strip(".") and not method.startswith("."):
        method = method.rsplit(".", 1)[1]  # an explicit interface implementation, `IList<T>.Add`
    if GENERATED.match(parts[-1]) or not method or method.startswith("<"):
        return None
    return simple_class(parts[-1] if len(parts) > 1 else parts[0]), method


def left_out(method):
    return method.startswith(("get_", "set_", "add_", "remove_", "op_")) or method in ("Invoke", "BeginInvoke",
                                                                                      "EndInvoke", ".cctor")


def read_il(il):
    methods, pairs, types, chained = set(), set(), {}, set()
    outside = 0
    pending = []
    classes = []  # the open .class headers (nested classes inside outer ones)
    header = None
    for line in il.splitlines():
        m = CLASS.match(line)
        if m:
            words = m.group(1).split()
            name = words[-1]
            kind = "interface" if "interface" in words else "class"
            header = {"name": strip_generic(name), "kind": kind, "bases": []}
            classes.append(name)
            if header["name"].startswith("<"):
                header = None
            else:
                types.setdefault(header["name"], header)
            continue
        if header is not None:
            m = EXTENDS.match(line) or IMPLEMENTS.match(line)
            if m:
                for base in split_top(m.group(1).rstrip(" {")):
                    base = base.strip()
                    if base.startswith("class "):
                        base = base[len("class "):]
                    if base.startswith("[mscorlib]System.MulticastDelegate"):
                        header["kind"] = "delegate"
                    elif base.startswith("[mscorlib]System.ValueType"):
                        header["kind"] = "struct"
                    elif base.startswith("[mscorlib]System.Enum"):
                        header["kind"] = "enum"
                    elif not base.startswith("[") and base not in BUILTIN:
                        header["bases"].append(simple_class(base))
                continue
            if "{" in line:
                header = None
        if END_CLASS.match(line):
            if classes:
                classes.pop()
            continue
        m = CALL.match(line)
        if m:
            target = split_target(m.group(2))
            if target:
                pending.append((m.group(1), *target))
            continue
        m = CLEAR.match(line)
        if m:
            if not m.group(1).startswith("["):
                pending.append(("newobj", "", m.group(1), ".ctor"))
            continue
        m = END_METHOD.match(line)
        if m:
            # The comment names the innermost class only: the path of
            # the classes around it comes from the open headers.
            caller = written_caller("/".join(classes) or m.group(1), m.group(2))
            if caller and not left_out(caller[1]):
                methods.add(caller)
                for op, assembly, owner, method in pending:
                    if assembly or owner in BUILTIN:
                        outside += 1
                        continue
                    callee_class = simple_class(owner)
                    if left_out(method) or callee_class.startswith("<"):
                        continue
                    if method == ".ctor" and op == "call" and caller[1] == ".ctor":
                        # `: base(..)` or `: this(..)`, mostly unwritten (a
                        # struct's `new S(..)` into a local is such a call
                        # too, told apart below; out of a constructor it is
                        # only that).
                        chained.add((*caller, callee_class, method))
                        continue
                    pairs.add((*caller, callee_class, method))
            pending = []
    # A delegate type's constructor is a method group's conversion.
    delegates = {n for n, t in types.items() if t["kind"] == "delegate"}
    pairs = {p for p in pairs if p[2] not in delegates}

    def lineage(name):
        seen, todo = set(), [name]
        while todo:
            at = todo.pop()
            if at in seen:
                continue
            seen.add(at)
            todo.extend(types.get(at, {}).get("bases", []))
        return seen
    pairs |= {p for p in chained if p[2] not in lineage(p[0])}
    return methods, pairs, types, outside


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tree")
    parser.add_argument("out")
    parser.add_argument("--ref", action="append", default=[])
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    work = args.work or os.path.dirname(os.path.abspath(args.out))
    os.makedirs(work, exist_ok=True)
    sources = sorted(os.path.join(d, n) for d, _, names in os.walk(args.tree) for n in names if n.endswith(".cs"))
    library = os.path.join(work, "tree.dll")
    compiled = subprocess.run(["mcs", "-debug", "-unsafe", "-nowarn:618,612,414,169,649,219,168", "-target:library",
                               f"-out:{library}", *[f"-r:{r}" for r in args.ref], *sources],
                              capture_output=True, text=True)
    if compiled.returncode != 0:
        sys.exit("mcs failed:\n" + "\n".join(l for l in compiled.stdout.splitlines() if "error" in l)[:4000])
    il = subprocess.run(["monodis", library], capture_output=True, text=True, check=True).stdout
    methods, pairs, types, outside = read_il(il)
    with open(args.out, "w") as handle:
        json.dump({"methods": sorted(methods), "pairs": sorted(pairs), "out": outside, "types": types}, handle)
    print(f"{len(sources)} files, {len(methods)} methods, {len(pairs)} in-tree pairs, {outside} calls outside")


if __name__ == "__main__":
    main()
