#!/usr/bin/python3
"""Calls through C struct fields in a Linux folder, judged by libclang.

    field_calls_truth.py --folder drivers/net/ethernet/intel/e1000e --scratch DIR [--cvn BIN] [--sample 40]
                         [--with-include]

libclang parses each `.c` of the folder with kbuild's flags (linux_truth.py:
Debian's linux-headers of the installed sources, fetched once into
`<scratch>/fetched`) and records every call through a field whose type is
a function's pointer (`mac->ops.reset_hw(hw)`: the field and the struct
clang says it is a member of) or through a variable or parameter, and
every store of a function the tree defines in a field (`.reset_hw = f` in an initialiser,
whose struct is the initialiser's type; `ops->stop = f`, the member's
struct). cvn indexes the folder alone (a hard-linked copy under
`<scratch>`), so structs of `include/` are outside its graph.

code_callees, for a sample of the folder's functions that clang says call
through a field or a variable (picked by a digest of their name):
- calls found: clang's indirect calls (line, field or variable) that the
  answer's section lists;
- struct right / wrong / not known: of the listed field calls clang gives a
  struct for, whether the answer names that struct, another, or says it
  cannot tell;
- functions offered: for a field call named with its struct, the
  functions listed as stored there (those shown, at most 6) against those
  clang saw stored in that struct's field anywhere in the folder:
  precision over all offered, recall where the list is not cut.

code_callers, for a sample of functions clang saw stored in a field:
- the calls listed through that field (those shown, at most 5) that clang
  says are calls of that struct's field (precision), and the count the
  answer gives against clang's count of such calls in the folder.
"""
import argparse
import collections
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import clang.cindex as ci  # noqa: E402

import cvn_graph  # noqa: E402
import linux_truth  # noqa: E402
from trees import walk  # noqa: E402

LINUX = "/work/corpora/linux-source-6.1"
K = ci.CursorKind
ci.Config.set_library_file("/usr/lib/llvm-14/lib/libclang-14.so.1")


def struct_of_type(spelling):
    match = re.search(r"\b(?:struct|union)\s+(\w+)", spelling)
    return match.group(1) if match else spelling.replace("const ", "").strip()


def record_of(field):
    """The named struct a field belongs to: an unnamed member struct or
    union's fields are its holder's."""
    parent = field.semantic_parent
    while parent is not None and parent.kind in (K.STRUCT_DECL, K.UNION_DECL) and (
            parent.is_anonymous() or not parent.spelling or "anonymous" in parent.spelling):
        parent = parent.semantic_parent
    return parent.spelling if parent is not None else ""


def unwrap(cursor):
    """The expression under implicit casts and parentheses."""
    while cursor.kind in (K.UNEXPOSED_EXPR, K.PAREN_EXPR) or (
            cursor.kind == K.UNARY_OPERATOR and [t.spelling for t in cursor.get_tokens()][:1] == ["*"]):
        children = list(cursor.get_children())
        if len(children) != 1:
            break
        cursor = children[0]
    return cursor


def oracle(folder, generated, also=()):
    """Indirect calls and stores in fields of the folder's units, in its
    files and in those of the folders `also` (the headers cvn indexes too)."""
    index = ci.Index.create()
    calls, stores = [], []
    seen_calls, seen_stores = set(), set()
    walked = set()  # a header's declarations, walked in the first unit that reads them
    defined = set()  # functions the tree defines: only those can be offered
    for source in walk(LINUX, (".c",), folder):
        unit = index.parse(os.path.join(LINUX, source), args=linux_truth.kbuild_flags(LINUX, generated, source))
        roots = tuple(os.path.join(LINUX, f) + "/" for f in (folder, *also))
        stack = [(unit.cursor, None, None)]  # cursor, enclosing function, innermost initialiser list
        while stack:
            cursor, function, init_list = stack.pop()
            location = cursor.location
            if location.file is None or not location.file.name.startswith(roots):
                if cursor.kind != K.TRANSLATION_UNIT:
                    continue
            path = os.path.relpath(location.file.name, LINUX) if location.file else ""
            kind = cursor.kind
            if cursor.semantic_parent is not None and cursor.semantic_parent.kind == K.TRANSLATION_UNIT and \
                    path.endswith(".h"):
                key = (path, cursor.extent.start.offset, cursor.kind.value)
                if key in walked:
                    continue
                walked.add(key)
            if kind == K.FUNCTION_DECL and cursor.is_definition():
                function = cursor.spelling
                defined.add(function)
            if kind == K.INIT_LIST_EXPR:
                init_list = cursor
            # (A call through a pointer refers to the field, variable or
            # parameter holding it, not a function.)
            if kind == K.CALL_EXPR and function and (cursor.referenced is None or cursor.referenced.kind in (
                    K.FIELD_DECL, K.PARM_DECL, K.VAR_DECL)):
                children = list(cursor.get_children())
                if children:
                    callee = unwrap(children[0])
                    record = None
                    if callee.kind == K.MEMBER_REF_EXPR and callee.referenced is not None:
                        record = {"field": callee.spelling, "struct": record_of(callee.referenced)}
                    elif callee.kind == K.DECL_REF_EXPR and callee.referenced is not None and \
                            callee.referenced.kind in (K.PARM_DECL, K.VAR_DECL):
                        record = {"variable": callee.spelling}
                    if record:
                        record.update(file=path, line=location.line, caller=function)
                        key = json.dumps(record, sort_keys=True)
                        if key not in seen_calls:
                            seen_calls.add(key)
                            calls.append(record)
            if kind == K.BINARY_OPERATOR:
                children = list(cursor.get_children())
                tokens = [t.spelling for t in cursor.get_tokens()]
                if len(children) == 2 and "=" in tokens:
                    left, right = unwrap(children[0]), unwrap(children[1])
                    if right.kind == K.UNARY_OPERATOR:
                        inner = list(right.get_children())
                        right = unwrap(inner[0]) if inner else right
                    if left.kind == K.MEMBER_REF_EXPR and left.referenced is not None and \
                            right.kind == K.DECL_REF_EXPR and right.referenced is not None and \
                            right.referenced.kind == K.FUNCTION_DECL:
                        stores.append({"file": path, "line": location.line, "field": left.spelling,
                                       "struct": record_of(left.referenced), "function": right.spelling})
            if kind == K.DECL_REF_EXPR and init_list is not None and cursor.referenced is not None and \
                    cursor.referenced.kind == K.FUNCTION_DECL:
                with open(location.file.name, errors="replace") as handle:
                    line = handle.read().splitlines()[location.line - 1]
                match = re.search(r"\.\s*(\w+)\s*=\s*&?\s*" + re.escape(cursor.spelling) + r"\b", line)
                if match:
                    key = (path, location.line, match.group(1))
                    if key not in seen_stores:
                        seen_stores.add(key)
                        stores.append({"file": path, "line": location.line, "field": match.group(1),
                                       "struct": struct_of_type(init_list.type.get_canonical().spelling),
                                       "function": cursor.spelling})
            for child in reversed(list(cursor.get_children())):
                stack.append((child, function, None if kind in (K.CALL_EXPR, K.BINARY_OPERATOR) else init_list))
    # (A function the tree does not define is no node of cvn's graph.)
    return calls, [store for store in stores if store["function"] in defined]


SECTION = "Calls through a field or a function pointer ("
LISTED = re.compile(r"^- (\S+) \(called at :(\d+)\): (.*)$")
NAMED = re.compile(r"field `(\w+)` of struct (\w+), (?:stored there: (.*)|no function stored there found)")
OFFERED = re.compile(r"(\w+) \(\./")
# (Or by the field's name alone, as an answer that cannot tell the struct,
# and every answer before structs were read, words it.)
CALLS_OF = re.compile(r"Calls through (?:field `\w+` of struct [\w ]+?|a field named `\w+`), in (\d+) places?")
SHOWN = re.compile(r"^  • \./(\S+?):(\d+): ")


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()


def judge_callees(session, prefix, calls, stores, sample):
    stored = collections.defaultdict(set)
    for store in stores:
        stored[(store["struct"], store["field"])].add(store["function"])
    by_caller = collections.defaultdict(list)
    for call in calls:
        by_caller[(call["file"], call["caller"])].append(call)
    picked = sorted(by_caller, key=lambda key: digest(key[1]))[:sample]
    tally = collections.Counter()
    for file, caller in picked:
        text = session.tool("code_callees", {"name": caller, "file": os.path.relpath(file, prefix)})
        listed = {}
        if SECTION in text:
            for line in text[text.index(SECTION):].splitlines()[1:]:
                matched = LISTED.match(line)
                if matched:
                    callee, at, rest = matched.groups()
                    listed.setdefault((int(at), re.split(r"->|\.", callee)[-1]), rest)
        for call in by_caller[(file, caller)]:
            name = call.get("field") or call.get("variable")
            tally["calls"] += 1
            rest = listed.get((call["line"], name))
            if rest is None:
                print(f"  not listed: {caller} :{call['line']} {name}")
                continue
            tally["found"] += 1
            if "field" not in call:
                continue
            named = NAMED.search(rest)
            if not named:
                print(f"  struct not known: {caller} :{call['line']} {name} ({call['struct']}): {rest[:160]}")
                tally["struct not known"] += 1
                continue
            if named.group(2) != call["struct"]:
                tally["struct wrong"] += 1
                print(f"  struct wrong: {caller} :{call['line']} {name}: cvn {named.group(2)}, clang {call['struct']}")
                continue
            tally["struct right"] += 1
            offered = set(OFFERED.findall(named.group(3) or ""))
            truth = stored[(call["struct"], call["field"])]
            tally["offered"] += len(offered)
            tally["offered right"] += len(offered & truth)
            for wrong in sorted(offered - truth):
                print(f"  offered wrongly: {caller} :{call['line']} {call['struct']}.{name}: {wrong}")
            if " more" not in (named.group(3) or ""):
                for missed in sorted(truth - offered):
                    print(f"  not offered: {caller} :{call['line']} {call['struct']}.{name}: {missed}")
                tally["truth stored"] += len(truth)
                tally["truth offered"] += len(offered & truth)
    return tally


def judge_callers(session, prefix, calls, stores, sample):
    through = collections.defaultdict(set)
    for call in calls:
        if "field" in call:
            through[(call["struct"], call["field"])].add((call["file"], call["line"]))
    functions = {}
    for store in stores:
        functions.setdefault(store["function"], store)
    tally = collections.Counter()
    for function in sorted(functions, key=digest)[:sample]:
        store = functions[function]
        truth = through[(store["struct"], store["field"])]
        text = session.tool("code_callers", {"name": function})
        tally["functions"] += 1
        counted = CALLS_OF.search(text)
        if not counted and not truth:
            tally["count right"] += 1  # nothing called through it, and nothing said
            continue
        if not counted:
            print(f"  no struct named: {function} ({store['struct']}.{store['field']} at {store['file']}:{store['line']})")
            tally["no struct named"] += 1
            continue
        section = text[counted.start():]
        shown = []
        for line in section.splitlines()[1:]:
            matched = SHOWN.match(line)
            if not matched:
                break
            shown.append((os.path.normpath(os.path.join(prefix, matched.group(1))), int(matched.group(2))))
        tally["shown"] += len(shown)
        tally["shown right"] += sum(1 for place in shown if place in truth)
        tally["count right"] += int(int(counted.group(1)) == len(truth))
        if int(counted.group(1)) != len(truth):
            print(f"  count: {function} {store['struct']}.{store['field']}: cvn {counted.group(1)}, clang {len(truth)}")
    return tally


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--with-include", action="store_true")
    args = parser.parse_args()
    generated = linux_truth.kernel_headers(os.path.join(args.scratch, "fetched"))
    also = ("include", "arch/x86/include") if args.with_include else ()
    kept = os.path.join(args.scratch, "oracle-" + args.folder.replace("/", "_") + ("-inc" if also else "") + ".json")
    if os.path.exists(kept):
        with open(kept) as handle:
            calls, stores = json.load(handle)
    else:
        calls, stores = oracle(args.folder, generated, also)
        with open(kept, "w") as handle:
            json.dump([calls, stores], handle)
    folders = [args.folder, *also]
    # (A tree of its own per folder: another folder's stores are not the
    # oracle's.)
    base = os.path.join(args.scratch, "tree-" + args.folder.replace("/", "_") + ("-inc" if args.with_include else ""))
    for folder in folders:
        if not os.path.isdir(os.path.join(base, folder)):
            os.makedirs(os.path.dirname(os.path.join(base, folder)), exist_ok=True)
            subprocess.run(["cp", "-al", os.path.join(LINUX, folder), os.path.join(base, folder)], check=True)
    tree = base if args.with_include else os.path.join(base, args.folder)
    prefix = "." if args.with_include else args.folder
    session_scratch = os.path.join(args.scratch, "session")
    shutil.rmtree(session_scratch, ignore_errors=True)
    session = cvn_graph.CvnSession(os.path.abspath(args.cvn), tree, session_scratch)
    print(f"indexed in {session.index_seconds:.0f} s")
    try:
        print(f"{args.folder}: {len(calls)} indirect calls "
              f"({sum(1 for c in calls if 'field' in c)} through fields), {len(stores)} stores in fields")
        callees = judge_callees(session, prefix, calls, stores, args.sample)
        callers = judge_callers(session, prefix, calls, stores, args.sample)
    finally:
        session.close()
        shutil.rmtree(session_scratch, ignore_errors=True)
    print("code_callees:", dict(callees))
    print("code_callers:", dict(callers))


if __name__ == "__main__":
    main()
