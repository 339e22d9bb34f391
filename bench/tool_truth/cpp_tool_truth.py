#!/usr/bin/python3
"""What the reading tools answer on a C++ tree, against libclang.

    cpp_tool_truth.py CVN TREE ORACLE.jsonl SYMBOLS.json SCRATCH [--sample 30] [--details]

ORACLE.jsonl and SYMBOLS.json are what `call_truth/oracle_clang.py TREE
ORACLE.jsonl --compile-commands ... --symbols SYMBOLS.json` writes (every
call site with the definitions clang bound it to; every function's and
class's extent, qualified name and bases). The tree is served by the built
`cvn mcp -p TREE` (`call_truth/cvn_graph.py`: scratch HOME and cache) and
asked, for a sample of functions picked by a digest of their USR (so a
rerun asks the same):

- `code_callers name=Class::method file=F`: the callers listed are the
  functions libclang finds calling it, less those the tool leaves out and
  counts (the definition's own file, test files, the function itself);
- `code_callees`: the functions of the tree listed are where libclang
  takes the calls of the function's own body (a lambda's calls included:
  cvn gives them to the enclosing function);
- `code_get`: the header names the definition's file and the lines from
  its first line (template line included) to its closing brace: the
  definition with its body, never the declaration in the class (of the
  name's overloads in one file, shown together, one of the file lines);
- `code_signature`: the kind line names the definition's file, its first
  line and its last;
- `code_search` of the name as asked (any kind): the definition is listed
  at its file and line;
- `code_hierarchy` of classes with a base in the tree: the names of the
  bases and of the classes deriving from it directly;
- `code_structure` of files: every row is a function or class of the file
  at its lines, and the rows with those it counts as cut are all of them;
- `code_changelog name=f file=F` (when TREE is a git work tree): the
  commits listed are the last 5 `git log -L first,last:F` gives for the
  definition's lines; half the functions asked have a name that a longer
  name of the same file holds (`ext4_map` beside `ext4_map_blocks`).

C trees (a Linux folder with kbuild's flags, `call_truth/linux_truth.py`)
are judged the same way: a C function is asked by its bare name, its
"declaration apart" is its prototype in a header.

A function is found in an answer by its file and a line between its first
line and its name's line (cvn's rows start at the template line or at the
declarator). Only definitions whose callers and callees libclang read
without an error are asked.
"""
import argparse
import collections
import hashlib
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from cvn_graph import CvnSession, CvnError  # noqa: E402

FUNCTIONS = {"FUNCTION_DECL", "CXX_METHOD", "CONSTRUCTOR", "FUNCTION_TEMPLATE", "DESTRUCTOR"}
CLASSES = {"CLASS_DECL", "STRUCT_DECL", "CLASS_TEMPLATE"}
LISTED = re.compile(r"^- (.+?) \((\./[^:]+):(\d+)")
TREE = "."  # the tree served, for reading its lines
JUDGED_ROW_KINDS = {"function", "method", "class", "struct", "union"}
HEADER = re.compile(r"^// File: (\./[^:]+):(\d+)-(\d+)", re.M)


def digest(text):
    return hashlib.sha1(text.encode()).hexdigest()


def is_test_file(path):
    name = os.path.basename(path)
    stem = os.path.splitext(name)[0]
    return "/tests/" in path or "/test/" in path or stem.endswith(("_test", "_tests")) or stem.startswith("test_")


class Truth:
    def __init__(self, oracle_path, symbols_path):
        with open(symbols_path) as handle:
            data = json.load(handle)
        self.bases = data["bases"]
        self.definitions = {}  # usr -> the definition's record
        for usr, records in data["symbols"].items():
            defined = [r for r in records if r["definition"] and r["file"]]
            if defined:
                self.definitions[usr] = defined[0]
        self.by_place = {}
        for usr, record in self.definitions.items():
            self.by_place[(record["file"], record["name_line"])] = usr
        self.declarations = collections.defaultdict(list)
        for usr, records in data["symbols"].items():
            for r in records:
                if not r["definition"] and r["file"]:
                    self.by_place.setdefault((r["file"], r["name_line"]), usr)
                    self.declarations[usr].append(r)
        functions_of = collections.defaultdict(list)
        for usr, record in self.definitions.items():
            if record["kind"] in FUNCTIONS:
                functions_of[record["file"]].append((record["start"], record["end"], usr))
        self.callers = collections.defaultdict(set)
        self.callees = collections.defaultdict(set)
        # (caller, target) pairs some site makes directly, not only through
        # a virtual call that may run an override.
        self.direct = set()
        self.read_files = set()
        # The names libclang saw called on each (file, line), whatever it
        # bound them to: a call cvn lists where libclang saw none lies in a
        # region this configuration does not compile (`#ifdef` inside a
        # body) or in a macro's text, and is not judged.
        self.sites_at = collections.defaultdict(set)
        unanswered = collections.defaultdict(list)
        with open(oracle_path) as handle:
            for line in handle:
                record = json.loads(line)
                self.read_files.add(record["file"])
                for site in record["sites"]:
                    self.sites_at[(record["file"], site["l"])].add(site["n"])
                    self.sites_at[(record["file"], site.get("s", site["l"]))].add(site["n"])
                spans = functions_of.get(record["file"], [])
                for site in record["sites"]:
                    if site["k"] == "none":
                        unanswered[record["file"]].append(site["l"])
                    if site["k"] != "in":
                        continue
                    holding = [s for s in spans if s[0] <= site["l"] <= s[1]]
                    if not holding:
                        continue
                    caller = min(holding, key=lambda s: s[1] - s[0])[2]
                    for target in site["t"]:
                        usr = self.by_place.get((target[0], target[2]))
                        if usr is None or usr not in self.definitions:
                            continue
                        if self.definitions[usr]["kind"] in CLASSES:
                            continue
                        self.callers[usr].add(caller)
                        self.callees[caller].add(usr)
                        if site.get("w") != "virtual" or target[2] == site["t"][0][2]:
                            self.direct.add((caller, usr))
        self.answered = self._answered(unanswered, functions_of)
        # The lines each file's definitions cover, of any kind: a region no
        # definition covers may be another configuration's code (`#else`
        # stubs), which libclang never read.
        self.covered = collections.defaultdict(list)
        for usr, records in data["symbols"].items():
            for r in records:
                if r["file"]:
                    self.covered[r["file"]].append((r["start"], r["end"]))
        self.lines_of = {}
        self.twins = {}

    def source_lines(self, tree, file):
        if file not in self.lines_of:
            try:
                with open(os.path.join(tree, file), errors="replace") as handle:
                    self.lines_of[file] = handle.read().split("\n")
            except OSError:
                self.lines_of[file] = []
        return self.lines_of[file]

    def written(self, tree, usr):
        """Whether the definition's name is written where it is declared:
        a function a macro makes (`SYSCALL_DEFINE3(...)`, a tracepoint's
        `trace_*`, `BUFFER_FNS(...)`) has no name in the text to ask by."""
        record = self.definitions[usr]
        if not record["name"]:
            return False  # an unnamed struct or union: nothing to ask by, no row to show
        lines = self.source_lines(tree, record["file"])
        line = lines[record["name_line"] - 1] if 0 < record["name_line"] <= len(lines) else ""
        return re.search(r"\b" + re.escape(record["name"]) + r"\b", line) is not None

    def has_twin(self, session, usr):
        """Whether the tree holds another definition of the function's name
        in a region libclang never read (a callers' list of one may hold
        the calls bound to the other): by cvn's own search, every kind."""
        record = self.definitions[usr]
        if usr not in self.twins:
            text = session.tool("code_search", {"query": record["name"], "type": "all", "limit": 200})
            places = [(m.group(1), int(m.group(2))) for m in re.finditer(r"(\./\S+?):(\d+)", text)]
            self.twins[usr] = any(p != (record["file"], record["name_line"]) and
                                  self.other_configuration(TREE, p[0], p[1], record["name"]) for p in places)
        return self.twins[usr]

    def covers(self, file, line):
        return any(start <= line <= end for start, end in self.covered.get(file, ()))

    def other_configuration(self, tree, file, line, name):
        """Whether a definition cvn lists at (file, line) under `name` lies
        where libclang read no definition and the name is written there:
        the other branch of an `#if` (a stub, the 32-bit header, the other
        allocator), which this configuration does not compile."""
        if any(start <= line <= end for start, end in self.covered.get(file, ())):
            return False
        lines = self.source_lines(tree, file)
        near = " ".join(lines[max(line - 1, 0):line + 2])
        return re.search(r"\b" + re.escape(name) + r"\b", near) is not None

    def _answered(self, unanswered, functions_of):
        # Functions with no call libclang left unanswered.
        answered = set()
        for file, spans in functions_of.items():
            for start, end, usr in spans:
                if file in self.read_files and not any(start <= l <= end for l in unanswered.get(file, ())):
                    answered.add(usr)
        return answered

    def judged_caller(self, file, line):
        """Whether the function starting at (file, line) is one whose calls
        libclang answered: a template's dependent calls have no answer, so a
        caller the oracle cannot see is not held against cvn."""
        for usr, record in self.definitions.items():
            if record["file"] == file and record["start"] <= line <= record["name_line"]:
                return usr in self.answered
        return False

    def asked_name(self, usr):
        """`Class::method` for a member, `name` for a free function: what a user types."""
        parts = [re.sub(r"<.*>$", "", p) for p in self.definitions[usr]["qualified"].split("::")]
        record = self.definitions[usr]
        if record["kind"] in ("CXX_METHOD", "CONSTRUCTOR", "DESTRUCTOR") and len(parts) >= 2:
            return "::".join(parts[-2:])
        return parts[-1]

    def found_in(self, usr, listed):
        """Whether the definition is among the (file, line) pairs listed."""
        record = self.definitions[usr]
        return any(f == record["file"] and record["start"] <= l <= record["name_line"] for f, l in listed)


def listed_places(text):
    return [(m.group(2), int(m.group(3))) for m in map(LISTED.match, text.splitlines()) if m]


CALL_LINES = re.compile(r"^- (.+?) \((\./[^:]+):(\d+) (?:\u2190 called|\u2192 calls) at :(\d+)\)")


def unseen_calls(truth, text, caller_file, asked):
    """The listed places each of whose call lines libclang saw no call of
    that name on (the callees' rows name the callee, called in
    `caller_file`; the callers' rows call `asked` in their own file)."""
    seen = collections.defaultdict(bool)
    for m in map(CALL_LINES.match, text.splitlines()):
        if not m:
            continue
        place = (m.group(2), int(m.group(3)))
        name = m.group(1).split("::")[-1]
        where = caller_file if asked is None else m.group(2)
        called = name if asked is None else asked
        seen[place] |= called in truth.sites_at.get((where, int(m.group(4))), ())
    return {place for place, any_seen in seen.items() if not any_seen}


def listed_names(text):
    return {(m.group(2), int(m.group(3))): m.group(1).split("::")[-1].split(".")[-1]
            for m in map(LISTED.match, text.splitlines()) if m}


def excuse_other_configuration(truth, text, missed_usrs, extra_places):
    """The extras that are another configuration's definitions of a name
    libclang's answer holds, and the missed definitions whose name cvn
    lists at such a place: on configured code both are the same function
    to a reader of the text. Returns (missed left, extras left)."""
    names = listed_names(text)
    missed_names = {truth.definitions[u]["name"] for u in missed_usrs}
    # (A definition a macro makes, `EXT4_INODE_BIT_FNS(state, ...)` in both
    # branches of an `#if`, has its name written nowhere: it is the other
    # branch's when cvn gives it the name of one missed there.)
    alternatives = {p for p in extra_places if p in names
                    and (truth.other_configuration(TREE, p[0], p[1], names[p])
                         or (names[p] in missed_names and not truth.covers(p[0], p[1])))}
    alternative_names = {names[p] for p in alternatives}
    missed = [u for u in missed_usrs if truth.definitions[u]["name"] not in alternative_names]
    extras = [p for p in extra_places if p not in alternatives]
    return missed, extras


def judge_callers(session, truth, usr):
    record = truth.definitions[usr]
    name = truth.asked_name(usr)
    text = session.tool("code_callers", {"name": name, "file": record["file"]})
    listed = listed_places(text)
    wanted = {c for c in truth.callers[usr]
              if truth.definitions[c]["file"] != record["file"] and not is_test_file(truth.definitions[c]["file"])
              and c != usr}
    missed = [c for c in sorted(wanted) if not truth.found_in(c, listed) and (c, usr) in truth.direct]
    extra = [(f, l) for f, l in sorted(set(listed))
             if not any(f == truth.definitions[c]["file"] and truth.definitions[c]["start"] <= l
                        <= truth.definitions[c]["name_line"] for c in truth.callers[usr])
             and (truth.judged_caller(f, l) or truth.other_configuration(TREE, f, l, listed_names(text)[(f, l)]))]
    unseen = unseen_calls(truth, text, None, record["name"])
    extra = [p for p in extra if p not in unseen]
    missed, extra = excuse_other_configuration(truth, text, missed, extra)
    if missed and truth.has_twin(session, usr):
        missed = []  # the calls may be bound to the name's other-configuration definition
    missed = [truth.definitions[c]["qualified"] + "@" + truth.definitions[c]["file"] for c in missed]
    extra = [f"{f}:{l}" for f, l in extra]
    return name, not missed and not extra, missed, extra


def judge_callees(session, truth, usr):
    record = truth.definitions[usr]
    name = truth.asked_name(usr)
    text = session.tool("code_callees", {"name": name, "file": record["file"]})
    listed = listed_places(text)
    wanted = truth.callees[usr]
    missed = [c for c in sorted(wanted) if not truth.found_in(c, listed) and (usr, c) in truth.direct]
    extra = [(f, l) for f, l in listed if not any(f == truth.definitions[c]["file"] and truth.definitions[c][
        "start"] <= l <= truth.definitions[c]["name_line"] for c in wanted)]
    unseen = unseen_calls(truth, text, record["file"], None)
    extra = [p for p in extra if p not in unseen]
    missed, extra = excuse_other_configuration(truth, text, missed, extra)
    missed = [truth.definitions[c]["qualified"] + "@" + truth.definitions[c]["file"] for c in missed]
    extra = [f"{f}:{l}" for f, l in extra]
    return name, not missed and not extra, missed, extra


def judge_get(session, truth, usr):
    record = truth.definitions[usr]
    name = truth.asked_name(usr)
    text = session.tool("code_get", {"name": name, "file": record["file"]})
    if not HEADER.match(text):
        return name, False, [text[:120]], []
    # Overloads of the name in one file are shown together, each under its
    # own file line: the one asked must be among them.
    places = [(m.group(1), int(m.group(2)), int(m.group(3))) for m in HEADER.finditer(text)]
    place = places[0]
    right = (record["file"], record["start"], record["end"]) in places
    if not right and place[0] == record["file"] and truth.other_configuration(TREE, place[0], place[1], record["name"]):
        right = True  # the other `#if` branch's definition of the name, in the same file
    return name, right, [] if right else [f"{place} want {(record['file'], record['start'], record['end'])}"], []


def judge_signature(session, truth, usr):
    record = truth.definitions[usr]
    name = truth.asked_name(usr)
    text = session.tool("code_signature", {"name": name, "file": record["file"]})
    found = re.match(r"^\S+ '(.+?)' in (\./[^:]+):(\d+)-(\d+)", text)
    right = bool(found) and found.group(2) == record["file"] and (
        record["start"] <= int(found.group(3)) <= record["name_line"] and int(found.group(4)) == record["end"]
        or truth.other_configuration(TREE, found.group(2), int(found.group(3)), record["name"]))
    return name, right, [] if right else [text.split("\n")[0][:160]], []


def judge_search(session, truth, usr):
    record = truth.definitions[usr]
    name = truth.asked_name(usr)
    # Any kind: cvn's C++ kinds follow scope (a namespace's function is a
    # METHOD, an out-of-class member at file level a FUNCTION), so a kind
    # filter would judge that rule rather than the search.
    text = session.tool("code_search", {"query": name, "type": "all", "limit": 200})
    places = [(m.group(1), int(m.group(2))) for m in re.finditer(r"(\./\S+?):(\d+)", text)]
    right = truth.found_in(usr, places)
    return name, right, [] if right else [" | ".join(text.split("\n")[:3])[:200]], []


def judge_structure(session, truth, file):
    text = session.tool("code_structure", {"path": file.lstrip("./"), "summary": False})
    rows = [(m.group(1), m.group(2), int(m.group(3)), int(m.group(4)))
            for m in re.finditer(r"^  - (.+) \((\w+):(\d+)-(\d+)\)$", text, re.M)]
    more = re.search(r"\.\.\. and (\d+) more", text)
    defined = [u for u, r in truth.definitions.items() if r["file"] == file and r["kind"] in FUNCTIONS | CLASSES]
    # Kinds libclang's answer has no record of (an enum, a typedef) are not
    # judged; a definition in a region libclang never read (the other
    # branch of an `#if`) is right when its name is written there.
    wrong = [f"{n} {k}:{a}-{b}" for n, k, a, b in rows
             if k in JUDGED_ROW_KINDS
             and not any(truth.definitions[u]["start"] <= a <= truth.definitions[u]["name_line"]
                         and b == truth.definitions[u]["end"] for u in defined)
             and not truth.other_configuration(TREE, file, a, n.split("::")[-1].split(".")[-1])]
    defined = [u for u in defined if truth.written(TREE, u)]
    listed = len(rows) + (int(more.group(1)) if more else 0)
    missed = [] if listed >= len(defined) else [f"{len(defined) - listed} of {len(defined)} not counted"]
    return file, not wrong and not missed, missed, wrong


def judge_hierarchy(session, truth, usr):
    record = truth.definitions[usr]
    name = record["qualified"].split("::")[-1]
    text = session.tool("code_hierarchy", {"type": name})
    bases = {truth.definitions[b["base"]]["qualified"].split("::")[-1] for b in truth.bases.get(usr, [])
             if b["base"] in truth.definitions}
    derived = {truth.definitions[c]["qualified"].split("::")[-1] for c, listed in truth.bases.items()
               if c in truth.definitions and any(b["base"] == usr for b in listed)
               and not truth.definitions[c]["name"].endswith("_Test")}
    words = set(re.findall(r"[A-Za-z_]\w*", text))
    missed = sorted((bases | derived) - words)
    return name, not missed, missed, []


CHANGELOG_COMMIT = re.compile(r"^### ([0-9a-f]{7,}) - ", re.M)


def judge_changelog(session, truth, usr, tree):
    record = truth.definitions[usr]
    name = truth.asked_name(usr)
    text = session.tool("code_changelog", {"name": name, "file": record["file"][2:], "limit": 5})
    got = CHANGELOG_COMMIT.findall(text)
    log = subprocess.run(["git", "log", f"-L{record['start']},{record['end']}:{record['file'][2:]}", "--format=%h",
                          "-s", "-5"], cwd=tree, capture_output=True, text=True).stdout
    want = [row for row in log.splitlines() if row.strip()]
    right = bool(want) and got == want
    return name, right, [] if right else [f"git {want} cvn {got or text[:160]!r}"], []


def held_names(truth, functions):
    """Functions whose name a longer function name of the same file holds."""
    names_of = collections.defaultdict(set)
    for usr in functions:
        names_of[truth.definitions[usr]["file"]].add(truth.definitions[usr]["name"])
    return [u for u in functions if any(truth.definitions[u]["name"] in other and truth.definitions[u]["name"] != other
                                        for other in names_of[truth.definitions[u]["file"]])]


def sample(usrs, count):
    return sorted(usrs, key=digest)[:count]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cvn")
    parser.add_argument("tree")
    parser.add_argument("oracle")
    parser.add_argument("symbols")
    parser.add_argument("scratch")
    parser.add_argument("--sample", type=int, default=30)
    parser.add_argument("--details", action="store_true")
    args = parser.parse_args()
    global TREE
    TREE = os.path.abspath(args.tree)
    truth = Truth(args.oracle, args.symbols)
    functions = [u for u, r in truth.definitions.items()
                 if r["kind"] in FUNCTIONS and r["file"] in truth.read_files and not is_test_file(r["file"])
                 and truth.written(TREE, u)]
    called_apart = [u for u in functions
                    if any(truth.definitions[c]["file"] != truth.definitions[u]["file"] for c in truth.callers[u])]
    calling = [u for u in functions if truth.callees[u]]
    out_of_class = [u for u in functions if truth.declarations.get(u)]
    # (A test macro's class, `Suite_Case_Test`, is the framework's.)
    classes = [u for u, r in truth.definitions.items() if r["kind"] in CLASSES and not r["name"].endswith("_Test") and (
        any(b["base"] in truth.definitions for b in truth.bases.get(u, [])))]
    session = CvnSession(os.path.abspath(args.cvn), os.path.abspath(args.tree), os.path.abspath(args.scratch))
    checks = [("code_callers", judge_callers, sample(called_apart, args.sample)),
              ("code_callees", judge_callees, sample(calling, args.sample)),
              ("code_get", judge_get, sample(out_of_class, args.sample)),
              ("code_signature", judge_signature, sample(out_of_class, args.sample)),
              ("code_search", judge_search, sample(functions, args.sample)),
              ("code_hierarchy", judge_hierarchy, sample(classes, max(10, args.sample // 3))),
              ("code_structure", judge_structure, sample(sorted({truth.definitions[u]["file"] for u in functions}),
                                                         max(10, args.sample // 3)))]
    if os.path.isdir(os.path.join(args.tree, ".git")):
        half = max(1, args.sample // 2)
        held = sample(held_names(truth, functions), half)
        rest = [u for u in sample(functions, args.sample) if u not in held][:args.sample - len(held)]
        checks.append(("code_changelog", lambda s, t, u: judge_changelog(s, t, u, os.path.abspath(args.tree)),
                       held + rest))
    try:
        for tool, judge, usrs in checks:
            right, wrong = 0, []
            for usr in usrs:
                try:
                    name, ok, missed, extra = judge(session, truth, usr)
                except CvnError as error:
                    name, ok, missed, extra = str(usr), False, [str(error)[:200]], []
                right += ok
                if not ok:
                    wrong.append((name, truth.definitions[usr]["file"] if usr in truth.definitions else usr,
                                  missed, extra))
            print(f"{tool}: {right} of {len(usrs)} right")
            for name, file, missed, extra in wrong if args.details else wrong[:3]:
                print(f"  {name} ({file}): missed {missed[:6]} extra {extra[:6]}")
    finally:
        session.close()


if __name__ == "__main__":
    main()
