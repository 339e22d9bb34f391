#!/usr/bin/python3
"""Where each call of a C or C++ tree really goes, by libclang.

    oracle_clang.py ROOT OUT.jsonl --compile-commands FILE [--files-from LIST] [--all-units] [--jobs N]

Parses each translation unit of FILE whose source lies in ROOT, with its
own flags (plus shims of two C++23 headers that clang 14 cannot read from
libstdc++ 12, see clang_shim/), and reads from it every function, method and
class definition of ROOT (by USR) and every call of the listed files (paths
relative to ROOT): `f()`, `obj.m()`, `p->m()`, `this->m()`, `A::m()`,
constructor calls written with the class name, and macro uses. A call's
target is the definition of the function clang bound it to, wherever in
ROOT that is (another translation unit included); the in-class declaration
of a method defined out of class, and the class of a constructor, are
accepted as naming the same thing. Writes one JSON line per caller file in
the form oracle_jedi.py writes (see there); a target is [file, first line,
name line, name, "out-of-class" or "" or "declaration"]; a site inside a
function's body says whose it is (`u`, the function's name as clang spells
it), which tells apart the functions one macro invocation defines on its
line. A virtual call
made through an object (`job->run()` of a `virtual void run()` declared in
ROOT) may run the method or any method of ROOT overriding it, directly or
through other overrides: all of them are its targets (`w` "virtual") when
every translation unit of ROOT was read; where some were not (a sample),
its overrides may lie in them: it has no answer ("none", `w` "virtual"). A virtual
method of another tree (`e.what()` on a `std::exception&`) is "none" too:
what runs is the library's or an override nobody can tell.

With a list, the translation units parsed are those of the listed sources
and of the sources beside the headers that declare what they call (`x.cpp`
for `x.h`), so a sample stays quick; calls whose definition is then not
seen have no answer rather than an outside one. With --all-units every
translation unit of ROOT is parsed whatever the list (the calls of the
listed files alone are written): a project's `src/` judged while its tests,
which override its interfaces, are read too.
"""
import argparse
import collections
import ctypes
import json
import multiprocessing
import os
import re
import shlex
import sys

import clang.cindex as ci

LIBCLANG = "/usr/lib/llvm-14/lib/libclang-14.so.1"
RESOURCE_INCLUDE = "/usr/lib/llvm-14/lib/clang/14.0.6/include"
SHIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clang_shim")

K = ci.CursorKind
FUNCTION_KINDS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION,
                  K.FUNCTION_TEMPLATE}
METHOD_KINDS = {K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION}
CLASS_KINDS = {K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.UNION_DECL}
SOURCE_EXTENSIONS = (".c", ".cc", ".cpp", ".cxx")
# A called name with the qualifiers written before it (`a::b<T>::c`).
NAME_CHAIN = re.compile(r"((?:[A-Za-z_]\w*\s*(?:<[^()<>;]*>)?\s*::\s*)*)([A-Za-z_]\w*)")
TEMPLATE_ARGUMENTS = re.compile(r"^\s*<[^()<>;]*>")
IDENTIFIER_AT_END = re.compile(r"[A-Za-z_]\w*$")
KEYWORDS_BEFORE_EXPRESSIONS = {"return", "co_return", "co_yield", "throw", "new", "else", "case", "do", "and", "or",
                               "not", "sizeof"}
QUALIFIER_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:<>"
RECEIVER_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_()[]"


def flags_of(entry):
    """The compile command's flags without the output, the source and the
    compiler, for clang 14 (which names C++23 c++2b)."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for word in words[1:]:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = word != "-c"
            continue
        if word == entry["file"] or word.startswith(("-W", "-fdiagnostics", "-MD", "-MMD")):
            continue
        kept.append("-std=c++2b" if word in ("-std=c++23", "-std=gnu++23") else word)
    return ["-isystem", SHIM, "-isystem", RESOURCE_INCLUDE, "-Wno-everything"] + kept


class Locations:
    """The spelling place of a source location (inside a macro argument, the
    argument's text, not the macro's use)."""

    def __init__(self):
        self.spelling = ci.conf.lib.clang_getSpellingLocation
        self.spelling.argtypes = [ci.SourceLocation, ctypes.POINTER(ci.c_object_p), ctypes.POINTER(ctypes.c_uint),
                                  ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
        self.spelling.restype = None

    def of(self, location):
        file, line, column, offset = ci.c_object_p(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        self.spelling(location, ctypes.byref(file), ctypes.byref(line), ctypes.byref(column), ctypes.byref(offset))
        if not file:
            return None, 0, 0
        return ci.conf.lib.clang_getFileName(ci.File(file)), line.value, column.value


class Reader:
    """What one worker reads of the translation units it is given."""

    def __init__(self, root, callers):
        ci.Config.set_library_file(LIBCLANG) if not ci.Config.loaded else None
        self.index = ci.Index.create()
        self.root = root
        self.callers = callers
        self.locations = Locations()
        self.overridden = ci.conf.lib.clang_getOverriddenCursors
        self.overridden.argtypes = [ci.Cursor, ctypes.POINTER(ctypes.POINTER(ci.Cursor)), ctypes.POINTER(ctypes.c_uint)]
        self.overridden.restype = None
        self.dispose_overridden = ci.conf.lib.clang_disposeOverriddenCursors
        self.dispose_overridden.argtypes = [ctypes.POINTER(ci.Cursor)]
        self.dispose_overridden.restype = None
        self.lines = {}
        self.walked = set()
        self.self_named = {}

    def stored(self, path):
        path = os.path.abspath(path)
        return "./" + os.path.relpath(path, self.root) if path.startswith(self.root + os.sep) else None

    def text_line(self, path, line):
        if path not in self.lines:
            try:
                with open(path, encoding="utf-8", errors="replace") as handle:
                    self.lines[path] = handle.read().split("\n")
            except OSError:
                self.lines[path] = []
        lines = self.lines[path]
        return lines[line - 1] if 0 < line <= len(lines) else ""

    def read(self, entry):
        found = {"definitions": [], "declarations": [], "sites": [], "errors": 0, "declared_in": [],
                 "overrides": [], "symbols": [], "bases": [], "file": entry["file"]}
        try:
            unit = self.index.parse(entry["file"], args=flags_of(entry),
                                    options=ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD)
        except ci.TranslationUnitLoadError:
            found["errors"] = -1
            return found
        errors = [d for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error
                  and not (d.location.file and d.location.file.name.startswith(SHIM))]
        found["errors"] = len(errors)
        if any(d.severity == ci.Diagnostic.Fatal for d in errors):
            found["errors"] = -1  # a missing header: what follows it was never parsed
            return found
        error_lines = {(self.stored(d.location.file.name), d.location.line) for d in errors if d.location.file}
        bodies = []
        self.unit_file = entry["file"]
        # Each cursor with the function whose body holds it: one macro's
        # invocation may define several functions, whose calls all stand at
        # the invocation, told apart by their caller.
        stack = [(c, None) for c in unit.cursor.get_children()]
        while stack:
            cursor, caller = stack.pop()
            kind = cursor.kind
            written = len(found["sites"])
            file = cursor.location.file
            stored = self.stored(file.name) if file else None
            # Declarations of other trees are skipped whole; inside a body an
            # implicit node may sit in a library header (a conversion
            # operator's reference) with the tree's calls below it.
            if stored is None and (kind.is_declaration() or kind == K.MACRO_INSTANTIATION):
                continue
            if kind in FUNCTION_KINDS or kind in CLASS_KINDS:
                self.definition(cursor, stored, found)
                if cursor.is_definition() and kind in FUNCTION_KINDS:
                    if stored in self.callers:
                        bodies.append((stored, cursor.extent.start.line, cursor.extent.end.line))
                    # (By name too: the functions one macro invocation
                    # defines all stand at the invocation.)
                    key = (stored, cursor.location.line, cursor.location.column, cursor.spelling)
                    if key in self.walked:
                        continue
                    self.walked.add(key)
            elif kind == K.CALL_EXPR:
                self.call(cursor, found)
            elif kind == K.CXX_FUNCTIONAL_CAST_EXPR:
                self.functional_cast(cursor, found)
            elif kind == K.MACRO_INSTANTIATION and stored in self.callers and not self.names_itself(cursor):
                found["sites"].append((stored, {"l": cursor.location.line, "c": cursor.location.column - 1,
                                                "s": cursor.location.line, "n": cursor.spelling, "f": "bare",
                                                "r": "", "k": "out", "t": [], "w": "macro"}))
            if caller:
                for _, site in found["sites"][written:]:
                    site["u"] = caller
            if kind in FUNCTION_KINDS and cursor.is_definition():
                caller = cursor.spelling
            stack.extend((child, caller) for child in cursor.get_children())
        # Only calls of functions libclang read without an error are judged:
        # inside a broken body its binding of a call is a guess.
        broken = [(f, first, last) for f, first, last in bodies
                  if any((f, line) in error_lines for line in range(first, last + 1))]
        found["functions"] = len(bodies)
        found["broken_functions"] = len(broken)
        found["clean_bodies"] = [b for b in bodies if b not in broken]
        found["broken_bodies"] = broken
        if broken:
            found["sites"] = [(stored, site) for stored, site in found["sites"]
                              if not any(stored == f and first <= site["l"] <= last for f, first, last in broken)]
        return found

    def names_itself(self, cursor):
        """Whether the macro used is `#define f f`: the kernel's way for an
        arch header to say it defines `f` (`pmd_young`), so the call under
        it goes to the function, which the call's own site names."""
        definition = cursor.referenced
        if definition is None or definition.location.file is None:
            return False
        key = (definition.location.file.name, definition.location.line, definition.spelling)
        if key not in self.self_named:
            tokens = [t.spelling for t in definition.get_tokens()]
            self.self_named[key] = tokens == [definition.spelling, definition.spelling]
        return self.self_named[key]

    def unit_usr(self, cursor):
        """A cursor's USR, told apart per translation unit when it has
        internal linkage in a source file: two `static` functions of one
        name in files of one base name share a USR."""
        usr = cursor.get_usr()
        file = cursor.location.file
        if usr and file and file.name.endswith(SOURCE_EXTENSIONS) and cursor.linkage == ci.LinkageKind.INTERNAL:
            return usr + "@" + self.unit_file
        return usr

    def overrides_of(self, cursor):
        """The USRs of the methods `cursor` overrides directly."""
        listed, count = ctypes.POINTER(ci.Cursor)(), ctypes.c_uint()
        self.overridden(cursor, ctypes.byref(listed), ctypes.byref(count))
        usrs = [self.unit_usr(listed[i]) for i in range(count.value)]
        if count.value:
            self.dispose_overridden(listed)
        return [u for u in usrs if u]

    def definition(self, cursor, stored, found):
        usr = self.unit_usr(cursor)
        if not usr:
            return
        if cursor.kind == K.CXX_METHOD and cursor.is_virtual_method():
            overridden = self.overrides_of(cursor)
            if overridden:
                found["overrides"].append((usr, overridden))
        place = [stored, cursor.extent.start.line, cursor.location.line, cursor.spelling]
        found["symbols"].append((usr, {"file": stored, "start": cursor.extent.start.line,
                                       "end": cursor.extent.end.line, "name_line": cursor.location.line,
                                       "name": cursor.spelling, "qualified": qualified_name(cursor),
                                       "kind": cursor.kind.name, "definition": cursor.is_definition()}))
        if cursor.kind in CLASS_KINDS and cursor.is_definition():
            for child in cursor.get_children():
                if child.kind == K.CXX_BASE_SPECIFIER:
                    base = child.referenced
                    base_usr = self.unit_usr(base) if base is not None else None
                    found["bases"].append((usr, {"base": base_usr or "", "written": child.spelling,
                                                 "virtual": "virtual" in [t.spelling for t in child.get_tokens()]}))
        if cursor.is_definition():
            out_of_class = (cursor.kind in METHOD_KINDS and cursor.lexical_parent is not None
                            and cursor.lexical_parent.kind not in CLASS_KINDS)
            found["definitions"].append((usr, place + ["out-of-class" if out_of_class else ""]))
            # libclang 14 gives a definition whose parameter is declared
            # `const` (`f(const bool b)`) a USR of its own ("#1b", the
            # declaration's "#b"), so calls, bound to the declaration, would
            # find no definition: it is kept under the first declaration's
            # USR too.
            canonical = cursor.canonical
            first = self.unit_usr(canonical) if canonical is not None else None
            if first and first != usr:
                found["definitions"].append((first, place + ["out-of-class" if out_of_class else ""]))
        elif cursor.kind in METHOD_KINDS or cursor.kind == K.FUNCTION_TEMPLATE:
            found["declarations"].append((usr, place + ["declaration"]))

    def callee_name_location(self, cursor):
        """Where the called name is written: the member or declaration
        reference that the call's callee expression comes down to (a call's
        own location is its callee's start, `obj` in `obj.m()`). A
        constructor's call has no callee expression, its first child being
        its first argument (`options` in `new DBImpl(options, name)`): its
        own location is the class's name."""
        referenced = cursor.referenced
        if referenced is not None and referenced.kind == K.CONSTRUCTOR:
            return cursor.location
        children = list(cursor.get_children())
        node = children[0] if children else None
        while node is not None and node.kind == K.UNEXPOSED_EXPR:
            inner = list(node.get_children())
            node = inner[0] if inner else None
        if node is not None and node.kind == K.MEMBER_REF_EXPR and not node.spelling:
            # A member of a dependent type (`queue.size()` in a template):
            # the reference starts at the object; the name is its last word.
            names = [t for t in node.get_tokens() if t.kind == ci.TokenKind.IDENTIFIER]
            return names[-1].location if names else cursor.location
        if node is not None and node.kind in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR, K.OVERLOADED_DECL_REF):
            return node.location
        return cursor.location

    def cast_callee(self, cursor):
        """The reference to a function that a call's callee comes down to
        through parentheses and explicit casts (`((btf_f)____f)(..)`, the
        wrapper Linux's BPF_CALL_x writes): the call runs that function,
        though libclang binds the call itself to nothing. None for any
        other callee (a variable's or field's pointer stays a pointer)."""
        children = list(cursor.get_children())
        node = children[0] if children else None
        cast = False
        while node is not None and node.kind in (K.UNEXPOSED_EXPR, K.PAREN_EXPR, K.CSTYLE_CAST_EXPR):
            cast = cast or node.kind == K.CSTYLE_CAST_EXPR
            inner = list(node.get_children())
            node = inner[-1] if inner else None
        if (cast and node is not None and node.kind == K.DECL_REF_EXPR and node.referenced is not None
                and node.referenced.kind == K.FUNCTION_DECL):
            return node
        return None

    def functional_cast(self, cursor, found):
        """`T(x)` with one argument: a construction of T written as a call."""
        path, line, column = self.locations.of(cursor.location)
        stored = self.stored(path) if path else None
        if stored is None or stored not in self.callers:
            return
        chain = NAME_CHAIN.match(self.text_line(path, line), column - 1)
        declaration = cursor.type.get_declaration()
        if chain is None or declaration is None or declaration.kind.is_invalid():
            return
        site = {"l": line, "c": chain.start(2), "s": line, "n": chain.group(2),
                "f": "qualified" if chain.group(1) else "bare", "r": re.sub(r"\s+", "", chain.group(1)),
                "usrs": [declaration.get_usr()], "virtual": False,
                "declared_in_root": declaration.location.file is not None
                and self.stored(declaration.location.file.name) is not None}
        found["sites"].append((stored, site))

    @staticmethod
    def written_construction(text, column, chain):
        """Whether a constructor call is written as one: the class name
        followed by its arguments, not a declared variable's name."""
        after = TEMPLATE_ARGUMENTS.sub("", text[chain.end():], count=1).lstrip()
        if not after.startswith(("(", "{")):
            return False
        before = text[:chain.start()].rstrip()
        if before.endswith((">", "*", "&")) and not before.endswith(("->", "&&")):
            return False  # after a type: `std::atomic<int> n{0}`, `T* p(q)`
        previous = IDENTIFIER_AT_END.search(before)
        return previous is None or previous.group(0) in KEYWORDS_BEFORE_EXPRESSIONS

    def call(self, cursor, found):
        name = cursor.spelling
        referenced = cursor.referenced
        named_at = self.callee_name_location(cursor)
        if referenced is None and (cast := self.cast_callee(cursor)) is not None:
            name, referenced, named_at = cast.referenced.spelling, cast.referenced, cast.location
        path, line, column = self.locations.of(named_at)
        stored = self.stored(path) if path else None
        if stored is None or stored not in self.callers:
            self.macro_argument_call(cursor, path, found)
            return
        text = self.text_line(path, line)
        chain = NAME_CHAIN.match(text, column - 1)
        if chain is None:
            return  # an operator or an implicit call (a conversion, a copy) written nowhere
        written = chain.group(2)
        constructor = referenced is not None and referenced.kind == K.CONSTRUCTOR
        if constructor and not self.written_construction(text, column, chain):
            return  # a variable's construction (`T name(args)`, `T name;`): no call is written
        if name == "operator()":
            name, referenced = written, None  # a callable object: a variable of the caller
        elif (name and name != written and referenced is not None
              and ((not constructor and referenced.kind == K.FUNCTION_DECL)
                   or (not self.unit_file.endswith(".c")
                       and ((constructor and self.written_construction(text, column, chain))
                            or (referenced.kind == K.CXX_METHOD and referenced.is_static_method()))))):
            # A call a macro's body makes where the file uses the macro
            # (`pr_info(..)` is `_printk(..)`, C++'s `EXPECT_TRUE(ok)` calls
            # `GetBoolAssertionFailureMessage`): a site of the function at
            # the macro's name, which the use's own site says goes "out".
            # (A C++ unit's free and static functions and constructors
            # only, each a site of its own: a method run on an object the
            # body names is no function called by its name.)
            site = {"l": line, "c": chain.start(2), "s": self.locations.of(cursor.extent.start)[1] or line, "n": name,
                    "f": "bare", "r": "", "macro_body": True}
            self.function_target(site, referenced, "bare", found)
            found["sites"].append((stored, site))
            return
        elif name.startswith("operator") or (name and name != written and not constructor):
            return
        name = written
        column = chain.start(2) + 1
        before = text[:chain.start()].rstrip()
        receiver = ""
        if chain.group(1) or before.endswith("::"):
            form = "qualified"
            head = before[:-2] if before.endswith("::") else before
            receiver = (head[len(head.rstrip(QUALIFIER_CHARACTERS)):] + "::" if before.endswith("::") else "")
            receiver += re.sub(r"\s+", "", chain.group(1))
        elif before.endswith(("->", ".")):
            form = "self" if before.endswith("this->") else "member"
            separator = "->" if before.endswith("->") else "."
            head = before[:-len(separator)]
            receiver = head[len(head.rstrip(RECEIVER_CHARACTERS)):].lstrip("([") + separator
        else:
            form = "new" if before.endswith("new") else "bare"
        site = {"l": line, "c": column - 1, "s": self.locations.of(cursor.extent.start)[1] or line, "n": name,
                "f": form, "r": receiver}
        if cursor.spelling == "operator()":
            site.update({"k": "out", "t": [], "w": "local"})
            found["sites"].append((stored, site))
            return
        if referenced is not None and referenced.kind in (K.FIELD_DECL, K.VAR_DECL, K.PARM_DECL):
            # Through a function pointer (`ops->read()`, a callback
            # parameter): no function is called by name.
            site.update({"k": "out", "t": [], "w": "pointer"})
            found["sites"].append((stored, site))
            return
        if referenced is None or referenced.kind not in FUNCTION_KINDS:
            # A dependent call of a template, or a call clang could not bind.
            site.update({"k": "none", "t": [], "w": ""})
            found["sites"].append((stored, site))
            return
        self.function_target(site, referenced, form, found)
        found["sites"].append((stored, site))

    def macro_argument_call(self, cursor, spelled, found):
        """The same for a function a macro's body hands to another macro,
        which calls it (`printk(..)` is `printk_index_wrap(_printk, ..)`):
        its name is spelled in the header, the call stands where the listed
        file uses the outer macro."""
        referenced = cursor.referenced
        used = cursor.location
        if (not self.unit_file.endswith(".c") or not spelled or used.file is None or referenced is None
                or referenced.kind != K.FUNCTION_DECL):
            return
        stored = self.stored(used.file.name)
        if stored is None or stored not in self.callers or os.path.abspath(used.file.name) == os.path.abspath(spelled):
            return
        site = {"l": used.line, "c": used.column - 1, "s": used.line, "n": referenced.spelling, "f": "bare", "r": "",
                "macro_body": True}
        self.function_target(site, referenced, "bare", found)
        found["sites"].append((stored, site))

    def function_target(self, site, referenced, form, found):
        """Gives a call's site the function clang bound it to, to be
        answered once every unit is read."""
        template = ci.conf.lib.clang_getSpecializedCursorTemplate(referenced)
        usrs = [self.unit_usr(referenced)]
        # Through unit_usr, as definitions are kept: a class or template of
        # an unnamed namespace has internal linkage.
        if template is not None and not template.kind.is_invalid() and template.get_usr():
            usrs.append(self.unit_usr(template))
        if referenced.kind == K.CONSTRUCTOR and referenced.semantic_parent is not None:
            usrs.append(self.unit_usr(referenced.semantic_parent))
        virtual = referenced.kind == K.CXX_METHOD and referenced.is_virtual_method() and form != "qualified"
        declared = referenced.location.file
        in_root = declared is not None and self.stored(declared.name) is not None
        site.update({"usrs": usrs, "virtual": virtual, "declared_in_root": in_root})
        if in_root:
            found["declared_in"].append(self.stored(declared.name))


def qualified_name(cursor):
    """`ns::Class::method` as a user writes it: the semantic parents' names,
    an unnamed namespace and the translation unit left out."""
    parts, node = [cursor.spelling], cursor.semantic_parent
    while node is not None and node.kind != K.TRANSLATION_UNIT:
        if node.spelling:
            parts.append(node.spelling)
        node = node.semantic_parent
    return "::".join(reversed(parts))


def overriding_closure(usrs, overriders):
    """`usrs` and every method overriding one of them, through overrides
    of overrides, in a stable order."""
    closure, wanted = list(usrs), list(usrs)
    while wanted:
        for usr in sorted(overriders.get(wanted.pop(), ())):
            if usr not in closure:
                closure.append(usr)
                wanted.append(usr)
    return closure


READER = None


def start_worker(root, callers):
    global READER
    READER = Reader(root, callers)


def read_unit(entry):
    return READER.read(entry)


def units_of(compile_commands, root):
    """The compile commands whose source lies in `root`, each with its
    source as an absolute path."""
    with open(compile_commands) as handle:
        entries = [e for e in json.load(handle)
                   if os.path.abspath(os.path.join(e["directory"], e["file"])).startswith(root + os.sep)]
    for entry in entries:
        entry["file"] = os.path.abspath(os.path.join(entry["directory"], entry["file"]))
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("out")
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--files-from")
    parser.add_argument("--all-units", action="store_true",
                        help="parse every translation unit of ROOT, not only those the listed files need")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--symbols", help="also write the tree's functions and classes here (JSON): every "
                        "definition's and declaration's extent and qualified name by USR, each class's bases, "
                        "and the overrides, for judging tools other than the call edges")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    ci.Config.set_library_file(LIBCLANG)
    entries = units_of(args.compile_commands, root)
    everything = sorted({"./" + os.path.relpath(e["file"], root) for e in entries})
    listed = [f for f in open(args.files_from).read().split("\n") if f] if args.files_from else None
    callers = set("./" + f for f in listed) if listed is not None else None
    by_source = {"./" + os.path.relpath(e["file"], root): e for e in entries}
    sampled = callers is not None and not set(everything) <= callers and not args.all_units

    definitions, declarations, sites, errors = {}, {}, {}, []
    overriders = collections.defaultdict(set)  # a virtual method's USR -> the USRs of those overriding it directly
    symbols, bases = collections.defaultdict(list), collections.defaultdict(list)
    functions = {"read": 0, "broken": 0, "units_failed": 0}
    clean_bodies, broken_bodies = set(), set()
    if callers is None:
        callers = set()
        for folder, _, names in os.walk(root):
            callers |= {"./" + os.path.relpath(os.path.join(folder, n), root) for n in names
                        if n.endswith(SOURCE_EXTENSIONS + (".h", ".hpp", ".hh"))}

    def absorb(found):
        for usr, place in found["definitions"]:
            definitions.setdefault(usr, []).append(place) if place not in definitions.get(usr, []) else None
        for usr, place in found["declarations"]:
            declarations.setdefault(usr, []).append(place) if place not in declarations.get(usr, []) else None
        for usr, record in found["symbols"]:
            symbols[usr].append(record) if record not in symbols[usr] else None
        for usr, record in found["bases"]:
            bases[usr].append(record) if record not in bases[usr] else None
        for usr, overridden in found["overrides"]:
            for base in overridden:
                overriders[base].add(usr)
        for stored, site in found["sites"]:
            key = (site["l"], site["c"], site["n"], site.get("u"))
            kept = sites.setdefault(stored, {}).get(key)
            # Two calls a macro's body makes of one name at one use run the
            # overloads the use's arguments pick (`ToJsonString(expected)`
            # of a text literal, `ToJsonString(actual)` of a string): one
            # site with both targets, not the last alone.
            if (kept is not None and site.get("macro_body") and kept.get("macro_body")
                    and "usrs" in site and "usrs" in kept):
                kept["usrs"] += [usr for usr in site["usrs"] if usr not in kept["usrs"]]
                continue
            sites[stored][key] = site
        if found["errors"]:
            errors.append(found["file"])
        functions["read"] += found.get("functions", 0)
        functions["broken"] += found.get("broken_functions", 0)
        functions["units_failed"] += found["errors"] == -1
        clean_bodies.update(map(tuple, found.get("clean_bodies", ())))
        broken_bodies.update(map(tuple, found.get("broken_bodies", ())))

    def parse_all(units):
        with multiprocessing.Pool(args.jobs, initializer=start_worker, initargs=(root, callers),
                                  maxtasksperchild=40) as pool:
            declared = set()
            for done, found in enumerate(pool.imap_unordered(read_unit, units, chunksize=1), 1):
                absorb(found)
                declared |= set(found["declared_in"])
                if done % 50 == 0:
                    print(f"libclang: {done}/{len(units)} translation units", file=sys.stderr, flush=True)
            return declared

    units = [by_source[f] for f in sorted(by_source) if f in callers or not sampled]
    # A sampled header is read through a source of its own folder tree.
    if sampled:
        for header in sorted(f for f in callers if not f.endswith(SOURCE_EXTENSIONS)):
            stem = os.path.splitext(header)[0]
            beside = [s for s in by_source if os.path.splitext(s)[0] == stem]
            if beside and by_source[beside[0]] not in units:
                units.append(by_source[beside[0]])
    declared = parse_all(units)
    parsed = {"./" + os.path.relpath(u["file"], root) for u in units}
    if sampled:
        more = sorted({s for d in declared for s in by_source if os.path.splitext(s)[0] == os.path.splitext(d)[0]}
                      - parsed)
        parse_all([by_source[s] for s in more])
        parsed |= set(more)
    # A virtual call's overrides are all known once every unit was read
    # (a list leaving out only sources of another language, a C test of a
    # C++ library, may still have had them all read).
    every_unit = parsed >= {s for s in by_source if not s.endswith(".c")}

    # A file is judged where some translation unit read its functions: a
    # source never compiled alone (the scheduler's files, which
    # `build_policy.c` includes) through the one that includes it. A body
    # read only with errors is left out, and so is a file no unit read.
    read_files = {f for f, _, _ in clean_bodies | broken_bodies}
    unjudged = collections.defaultdict(list)
    for body in sorted(broken_bodies - clean_bodies):
        unjudged[body[0]].append([body[1], body[2]])
    lines = []
    for stored in sorted(callers):
        if stored not in read_files:
            continue
        answered = []
        for site in sites.get(stored, {}).values():
            if "usrs" in site:
                usrs = site.pop("usrs")
                virtual = site.pop("virtual")
                declared_in_root = site.pop("declared_in_root")
                if virtual and declared_in_root and every_unit:
                    usrs = overriding_closure(usrs, overriders)
                targets = []
                for usr in usrs:
                    for place in definitions.get(usr, []) + declarations.get(usr, []):
                        if place not in targets:
                            targets.append(place)
                if virtual and (not every_unit or not declared_in_root or all(t[4] == "declaration" for t in targets)):
                    site.update({"k": "none", "t": [], "w": "virtual"})
                elif virtual:
                    site.update({"k": "in", "t": targets, "w": "virtual"})
                elif any(t[4] != "declaration" for t in targets):
                    site.update({"k": "in", "t": targets, "w": ""})
                elif sampled and declared_in_root:
                    site.update({"k": "none", "t": [], "w": ""})
                else:
                    site.update({"k": "out", "t": [], "w": "outside"})
                if site.pop("macro_body", False):
                    site["w"] = "macro body"
            answered.append(site)
        answered.sort(key=lambda s: (s["l"], s["c"]))
        record = {"file": stored, "sites": answered}
        if unjudged.get(stored):
            record["unjudged"] = unjudged[stored]
        lines.append(json.dumps(record))
    if args.symbols:
        with open(args.symbols + ".part", "w") as handle:
            json.dump({"symbols": symbols, "bases": bases,
                       "overriders": {usr: sorted(found) for usr, found in overriders.items()}}, handle)
        os.replace(args.symbols + ".part", args.symbols)
    with open(args.out + ".part", "w") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(args.out + ".part", args.out)
    print(f"libclang: {len(errors)} of {len(units)} translation units with errors, {functions['units_failed']} not "
          f"parsed (left out whole); {functions['broken']} of {functions['read']} function bodies with errors "
          f"(their calls left out)", file=sys.stderr)
    with open(args.out + ".parse.json.tmp", "w") as handle:
        json.dump(dict(functions, units=len(units), units_with_errors=len(errors),
                       files_with_errors=sorted(os.path.relpath(e, root) for e in errors)), handle)
    os.replace(args.out + ".parse.json.tmp", args.out + ".parse.json")
    print(f"libclang: {len(errors)} translation units with errors (their calls may lack answers)"
          + "".join(f"\n  {os.path.relpath(e, root)}" for e in sorted(errors)[:20]), file=sys.stderr)


if __name__ == "__main__":
    main()
