#!/usr/bin/python3
"""What libclang knows of every definition of a C++ tree and its uses.

    oracle_clang_refs.py ROOT OUT.json --compile-commands FILE [--names-from LIST] [--cache DIR] [--jobs N]

Parses each translation unit of FILE whose source lies in ROOT and writes
one JSON object: `definitions`, each function, method and class defined in
ROOT (its USR, file, first line, name line, name, kind, the USRs of the
methods it overrides, the template it specialises, whether it is a static
method, its parent's USR), and `uses`, each USR some cursor of ROOT names
(a call, a reference to a function as a value, a type named, a template
named, an unresolved overload set in a template) with the count and the
first use (file, line, the function the use sits in, how it is used).
A declaration naming its own definition is no use.

With a list of names, only the translation units that can use one are
parsed: the sources whose text holds one of the names as a word, and the
source beside each header that does (`x.cpp` for `x.h`); a use written
only through a macro of another file is then not seen. Each unit's answer
is kept in the cache folder under a digest of its command and the tree's
sources it includes, so a rerun parses only what changed.
"""
import argparse
import ctypes
import json
import multiprocessing
import hashlib
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
import clang.cindex as ci  # noqa: E402
from oracle_clang import LIBCLANG, SHIM, flags_of, units_of  # noqa: E402

K = ci.CursorKind
DEFINED_KINDS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION,
                 K.FUNCTION_TEMPLATE, K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.UNION_DECL,
                 K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
FUNCTION_BODIES = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION,
                   K.FUNCTION_TEMPLATE, K.LAMBDA_EXPR}


def overridden_usrs(cursor):
    """The USRs of the methods `cursor` overrides (libclang 14's Python
    binding has no call for it)."""
    found, count = ctypes.POINTER(ci.Cursor)(), ctypes.c_uint()
    function = ci.conf.lib.clang_getOverriddenCursors
    function.argtypes = [ci.Cursor, ctypes.POINTER(ctypes.POINTER(ci.Cursor)), ctypes.POINTER(ctypes.c_uint)]
    function.restype = None
    function(cursor, ctypes.byref(found), ctypes.byref(count))
    usrs = [found[i].get_usr() for i in range(count.value)]
    if count.value:
        ci.conf.lib.clang_disposeOverriddenCursors(found)
    return usrs


def specialised_template(cursor):
    found = ci.conf.lib.clang_getSpecializedCursorTemplate(cursor)
    return found.get_usr() if found is not None and not found.kind.is_invalid() else ""


class Reader:
    def __init__(self, root):
        ci.Config.set_library_file(LIBCLANG) if not ci.Config.loaded else None
        self.index = ci.Index.create()
        self.root = root

    def stored(self, path):
        path = os.path.abspath(path)
        return "./" + os.path.relpath(path, self.root) if path.startswith(self.root + os.sep) else None

    def read(self, entry):
        found = {"definitions": {}, "uses": {}, "file": entry["file"], "errors": 0}
        try:
            unit = self.index.parse(entry["file"], args=flags_of(entry))
        except ci.TranslationUnitLoadError:
            found["errors"] = -1
            return found
        found["errors"] = sum(1 for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error
                              and not (d.location.file and d.location.file.name.startswith(SHIM)))
        stack = [(c, None, "") for c in unit.cursor.get_children()]
        while stack:
            cursor, parent_kind, enclosing = stack.pop()
            kind = cursor.kind
            file = cursor.location.file
            stored = self.stored(file.name) if file else None
            if stored is None and kind.is_declaration():
                continue
            if kind in DEFINED_KINDS and cursor.is_definition() and stored:
                usr = cursor.get_usr()
                if usr and usr not in found["definitions"]:
                    parent = cursor.semantic_parent
                    found["definitions"][usr] = {
                        "file": stored, "first": cursor.extent.start.line, "line": cursor.location.line,
                        "name": cursor.spelling, "kind": kind.name,
                        "overrides": overridden_usrs(cursor)
                        if kind == K.CXX_METHOD else [],
                        "template": specialised_template(cursor),
                        "static": kind == K.CXX_METHOD and cursor.is_static_method(),
                        "parent": parent.get_usr() if parent is not None else ""}
            if stored and (kind.is_reference() or kind.is_expression() or kind == K.OVERLOADED_DECL_REF):
                targets = []
                if kind == K.OVERLOADED_DECL_REF:
                    for i in range(ci.conf.lib.clang_getNumOverloadedDecls(cursor)):
                        targets.append(ci.conf.lib.clang_getOverloadedDecl(cursor, i))
                elif cursor.referenced is not None and cursor.referenced != cursor:
                    targets.append(cursor.referenced)
                for target in targets:
                    usrs = {target.get_usr(), specialised_template(target)}
                    how = "call" if parent_kind == "CALL_EXPR" or kind == K.CALL_EXPR else kind.name
                    for usr in usrs - {""}:
                        use = found["uses"].setdefault(usr, [0, [stored, cursor.location.line, enclosing, how]])
                        use[0] += 1
            inner = cursor.spelling if kind in FUNCTION_BODIES else enclosing
            if kind in FUNCTION_BODIES and cursor.semantic_parent is not None and kind != K.LAMBDA_EXPR:
                inner = cursor.semantic_parent.spelling + "::" + cursor.spelling
            stack.extend((child, kind.name, inner) for child in cursor.get_children())
        return found


def start_worker(root, cache):
    global READER, CACHE
    READER = Reader(root)
    CACHE = cache


def unit_key(entry, root):
    """A digest of the unit's command and of every source and header of the
    tree (the headers it may include are not known before parsing)."""
    return hashlib.sha256((json.dumps(entry, sort_keys=True) + TREE_DIGEST).encode()).hexdigest()[:24]


def read_unit(entry):
    path = os.path.join(CACHE, unit_key(entry, READER.root) + ".json") if CACHE else None
    if path and os.path.exists(path):
        with open(path) as handle:
            return json.load(handle)
    found = READER.read(entry)
    if path:
        with open(path + ".part", "w") as out:
            json.dump(found, out)
        os.replace(path + ".part", path)
    return found


TREE_DIGEST = ""


def tree_digest(root):
    digest = hashlib.sha256()
    for folder, subfolders, names in sorted(os.walk(root)):
        subfolders.sort()
        for name in sorted(names):
            if name.endswith((".h", ".hpp", ".hh", ".cpp", ".cc", ".cxx", ".c")):
                path = os.path.join(folder, name)
                digest.update(path.encode())
                with open(path, "rb") as handle:
                    digest.update(hashlib.sha256(handle.read()).digest())
    return digest.hexdigest()


def units_using(entries, root, names):
    """The units whose source, or whose header beside it, names one of `names`."""
    pattern = re.compile(r"\b(?:" + "|".join(re.escape(n) for n in sorted(names)) + r")\b")

    def mentions(path):
        try:
            with open(path, encoding="utf-8", errors="replace") as handle:
                return pattern.search(handle.read()) is not None
        except OSError:
            return False

    by_stem = {}
    for entry in entries:
        by_stem.setdefault(os.path.splitext(entry["file"])[0], entry)
    chosen = {e["file"]: e for e in entries if mentions(e["file"])}
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith((".h", ".hpp", ".hh")) and mentions(os.path.join(folder, name)):
                beside = by_stem.get(os.path.splitext(os.path.join(folder, name))[0])
                if beside:
                    chosen[beside["file"]] = beside
    return sorted(chosen.values(), key=lambda e: e["file"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("out")
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--names-from")
    parser.add_argument("--cache")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    global TREE_DIGEST
    root = os.path.abspath(args.root)
    ci.Config.set_library_file(LIBCLANG)
    entries = units_of(args.compile_commands, root)
    entries = list({e["file"]: e for e in entries}.values())
    if args.names_from:
        names = {n for n in open(args.names_from).read().split("\n") if n}
        entries = units_using(entries, root, names)
    TREE_DIGEST = tree_digest(root)
    if args.cache:
        os.makedirs(args.cache, exist_ok=True)
    print(f"libclang: {len(entries)} translation units to read", file=sys.stderr, flush=True)
    definitions, uses, errors = {}, {}, []
    with multiprocessing.Pool(args.jobs, initializer=start_worker, initargs=(root, args.cache), maxtasksperchild=40) as pool:
        for done, found in enumerate(pool.imap_unordered(read_unit, entries, chunksize=1), 1):
            for usr, place in found["definitions"].items():
                definitions.setdefault(usr, place)
            for usr, (count, first) in found["uses"].items():
                use = uses.setdefault(usr, [0, first])
                use[0] += count
            if found["errors"]:
                errors.append(found["file"])
            if done % 50 == 0:
                print(f"libclang: {done}/{len(entries)} translation units", file=sys.stderr, flush=True)
    with open(args.out + ".part", "w") as out:
        json.dump({"definitions": definitions, "uses": uses, "errors": sorted(errors)}, out)
    os.replace(args.out + ".part", args.out)
    print(f"libclang: {len(errors)} translation units with errors", file=sys.stderr)


if __name__ == "__main__":
    main()
