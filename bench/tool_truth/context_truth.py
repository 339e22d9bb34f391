#!/usr/bin/python3
"""What `code_context`, `code_error_context` and `code_trace` answer on
Python code nobody here wrote: the definition code_context shows, its
"Called by" and its "Calls"; the definition code_error_context says a line
is inside; the functions code_trace reaches. Each against what `ast` and
jedi say.

    context_truth.py [--packages jedi --packages parso --packages pygments] [--sample 30] [--details]

code_context:

Three kinds of question, as an agent asks them: `Owner.method` alone (a
class and method pair the tree holds once), a top-level function's bare
name (a name the tree defines once), and a name the tree defines in
several files given with the `file` that holds one of them (named once in
that file). Each answer is judged in three parts:

- definition: the `// File: path:first-end` header and the lines shown
  are the definition's, decorators included, byte for byte (`ast`);
- called by: the (name, file) rows that are definitions of the tree equal
  jedi's callers of that definition (`tool_truth.jedi_callers`: project-
  wide references that are calls, less those the tool leaves out and
  counts: its own file, test files, a caller of its own name), a call in a
  class's own body having the class for its caller;
- calls: the rows equal where jedi's goto takes each call of its own body
  (`tool_truth.jedi_callees`).

A part jedi fails on is not judged. Precision and recall are over the rows.
jedi reads at most 30 files for a name's project-wide references (its
`_PARSED_FILE_LIMIT`), which left most callers of a widely called function
(pygments' `using`, called from 60 lexers) out of the oracle: the limit is
lifted here.

code_error_context(file, line) of a line in a definition's body, or at the
top of a file outside every definition: its "Inside KIND 'name'" line
names `ast`'s innermost def or class holding the line (`method` for a def
of a class body, "of class 'C'" for the innermost class around it), and
says nothing for a line outside them.

code_trace(Owner.method or a function named once, depth 2, down): every
function it shows (name, file's last part, first line) is one jedi's goto
reaches from the calls of the start's own body or of a body reached at
level 1 (`jedi_callees` on each); and every one of those is shown, where
the trace says no "... and N more".

Rows jedi does not give are mostly calls on values nothing types
(`names[0].get_safe_value()`), where jedi has no answer at all. With
`--trace`, the calls a run of the same packages made
(call_truth/oracle_python_trace.py) say which of those rows ran: a
"calls" row the definition's body called, a "called by" row that called
the definition, a code_trace row reached in two steps. A run only shows
what it ran: a row it did not see is not shown wrong.
"""
import collections
import functools
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from tool_truth import (CALL_ROW, PACKAGES, Tally, bench_arguments, python_tree,  # noqa: E402
                        jedi_callees, jedi_callers, report, sample_of, timed)

HEADER = re.compile(r"^// File: (\S+):(\d+)-(\d+)", re.M)


def sections(text):
    """The definition, "Called by" and "Calls" parts of an answer."""
    head, _, rest = text.partition("\n--- Called by")
    callers, _, rest = rest.partition("\n--- Calls")
    callees = re.split(r"\n--- (?:Knowledge|Smelted Insights|Biography) ---", rest)[0]
    return head, callers, callees


def rows(section, defined):
    got = {(m[1].split(".")[-1].split("::")[-1], m[2]) for m in map(CALL_ROW.match, section.splitlines()) if m}
    return got & defined


class Rows:
    """Row counts of one part over every answer: precision and recall, and
    of the rows jedi does not give, those a traced run saw (`ran`)."""

    def __init__(self):
        self.right = self.got = self.want = self.ran = 0

    def add(self, got, want, ran=frozenset()):
        self.right += len(got & want)
        self.got += len(got)
        self.want += len(want)
        self.ran += len((got - want) & ran)

    def line(self, name):
        p = 100.0 * self.right / self.got if self.got else 100.0
        r = 100.0 * self.right / self.want if self.want else 100.0
        line = f"{name:18} rows: P {p:5.1f} ({self.right}/{self.got})  R {r:5.1f} ({self.right}/{self.want})"
        if RAN:
            extra = self.got - self.right
            with_run = 100.0 * (self.right + self.ran) / self.got if self.got else 100.0
            line += f"; of {extra} rows jedi does not give, the run saw {self.ran}: P {with_run:5.1f}"
        return line


# What a traced run of the tree's code called (`--trace`, the calls
# call_truth/oracle_python_trace.py wrote over the same packages): caller
# definition -> callee definition, each (name, file) as `ast` has them.
RAN = collections.defaultdict(set)


def read_trace(path, parsed):
    with open(path) as handle:
        traced = json.load(handle)
    starts = {}
    for f, (defs, _) in parsed.items():
        for d in defs:
            starts[(f, d.first)] = d
    for site_file, site_line, callee_file, first_line, callee_name, _ in traced:
        site_file, callee_file = "./" + site_file, "./" + callee_file
        callee = starts.get((callee_file, first_line))
        if site_file not in parsed or callee is None or callee.name != callee_name:
            continue
        holding = [d for d in parsed[site_file][0] if d.first <= site_line <= d.end and d.kind != "class"]
        if holding:
            caller = max(holding, key=lambda d: (d.first, -d.end))
            RAN[(caller.name, site_file)].add((callee.name, callee_file))


def judge(session, root, parsed, defined, d, arguments, parts, counts):
    text, seconds = timed(session, "code_context", arguments)
    head, callers, callees = sections(text)
    asked = " ".join(f"{k}={v}" for k, v in arguments.items())
    shown = HEADER.search(head)
    lines = open(os.path.join(root, d.file[2:]), encoding="utf-8", errors="replace").read().split("\n")
    body = [re.sub(r"^ *\d+ \| ?", "", row, count=1) for row in head.split("\n")[:d.end - d.first + 3]
            if re.match(r"^ *\d+ \|", row)]
    ok = bool(shown) and (shown[1], int(shown[2]), int(shown[3])) == (d.file, d.first, d.end) and \
        body == lines[d.first - 1:d.end]
    parts["definition"].judge(ok, f"{asked}: want {d.file}:{d.first}-{d.end} got "
                                  f"{shown[0] if shown else text[:100]!r}", seconds)
    callers_of = functools.partial(jedi_callers, classes=True)
    for part, section, oracle in (("called by", callers, callers_of), ("calls", callees, jedi_callees)):
        want = oracle(root, parsed, d)
        if want is None:
            continue
        got = rows(section, defined)
        key = (d.name, d.file)
        ran = RAN.get(key, set()) if part == "calls" else {c for c, callees in RAN.items() if key in callees}
        counts[part].add(got, want, ran)
        parts[part].judge(got == want, f"{asked} ({d.file}:{d.line}): missing {sorted(want - got)[:4]} "
                                       f"extra {sorted(got - want)[:4]}", seconds)


INSIDE = re.compile(r"^Inside (\w+) '([^']*)'(?: of (\w+) '([^']*)')?$", re.M)


def check_error_context(session, parsed, files, tally):
    """Two lines a file: one in the body of a definition, one outside every
    definition (where there is one)."""
    for file in files:
        defs, module = parsed[file]
        spans = [(d.first, d.end) for d in defs]
        body_lines = sorted({n for d in defs for n in range(d.node.body[0].lineno, d.end + 1)})
        outside = [n for n in range(1, (module.body[-1].end_lineno if module.body else 0) + 1)
                   if not any(a <= n <= b for a, b in spans)]
        for line in sample_of(body_lines, 1, key=lambda n: f"{file}:{n}") + \
                sample_of(outside, 1, key=lambda n: f"out {file}:{n}"):
            holding = [d for d in defs if d.first <= line <= d.end]
            want = None
            if holding:
                inner = max(holding, key=lambda d: (d.first, -d.end))
                kind = "class" if inner.kind == "class" else "method" if inner.owner else "function"
                classes = [d for d in holding if d.kind == "class" and d is not inner]
                owner = max(classes, key=lambda d: (d.first, -d.end)) if classes else None
                want = (kind, inner.name) + (("class", owner.name) if owner else (None, None))
            text, seconds = timed(session, "code_error_context", {"file": file[2:], "line": line})
            shown = INSIDE.search(text)
            got = shown.groups() if shown else None
            tally.judge(got == want and not text.startswith("ERROR"), f"{file}:{line}: want {want} got {got}",
                        seconds)


TRACE_ROW = re.compile(r"^\s+↓─ \S+ (\S+) \((\S+):(\d+)\)$")


def check_trace(session, root, parsed, asked, tally, counts):
    by_key = collections.defaultdict(list)  # a file may define a name twice (`try:` and `except:`)
    for f, (defs, _) in parsed.items():
        for d in defs:
            by_key[(d.name, f)].append(d)
    for d, name in asked:
        first = jedi_callees(root, parsed, d)
        if first is None:
            continue
        want = set(first)
        for key in first:
            for reached in by_key.get(key, []):
                if reached.kind != "class":
                    want |= jedi_callees(root, parsed, reached) or set()
        want.discard((d.name, d.file))
        text, seconds = timed(session, "code_trace", {"name": name, "depth": 2, "direction": "down"})
        shown = [m.groups() for m in map(TRACE_ROW.match, text.splitlines()) if m]
        # A row is a definition of the oracle's when the name, the file's
        # last part and a line of its header agree.
        got, unknown = set(), []
        for row_name, base, line in shown:
            match = [k for k in want if k[0] == row_name and os.path.basename(k[1]) == base and
                     any(r.first <= int(line) <= r.line for r in by_key.get(k, []))]
            if match:
                got.add(match[0])
            else:
                unknown.append((row_name, base, int(line)))
        cut = "... and " in text
        reached = set(RAN.get((d.name, d.file), ()))
        for key in list(reached):
            reached |= RAN.get(key, set())
        seen = {("?",) + u for u in unknown
                if any(n == u[0] and os.path.basename(f) == u[1] for n, f in reached)}
        counts.add(got | {("?",) + u for u in unknown}, want if not cut else want & got, seen)
        ok = not unknown and (got == want or cut) and not text.startswith("ERROR")
        tally.cut += cut
        tally.judge(ok, f"{name} ({d.file}:{d.line}): missing {sorted(want - got)[:4]} extra {unknown[:4]}"
                        f"{' (cut)' if cut else ''}", seconds)


def main():
    import jedi.inference.references
    jedi.inference.references._PARSED_FILE_LIMIT = 10 ** 6
    parser = bench_arguments("context_truth")
    parser.add_argument("--packages", action="append", help="names in dist-packages or absolute folders")
    parser.add_argument("--sample", type=int, default=30, help="questions of each kind")
    parser.add_argument("--trace", help="a traced run's calls over the same packages "
                        "(call_truth/python_trace_truth.py --work keeps one): rows jedi does not give that it saw")
    args = parser.parse_args()
    root = os.path.join(args.scratch, "tree")
    trees.fresh_scratch(args.scratch)
    files, parsed = python_tree(root, args.packages or list(PACKAGES))
    all_defs = [d for defs, _ in parsed.values() for d in defs]
    if args.trace:
        read_trace(args.trace, parsed)
    defined = {(d.name, f) for f, (defs, _) in parsed.items() for d in defs}
    pairs = collections.Counter((d.owner, d.name) for d in all_defs if d.owner)
    named = collections.Counter(d.name for d in all_defs)
    in_file = collections.Counter((d.file, d.name) for d in all_defs)
    files_of = collections.defaultdict(set)
    for d in all_defs:
        files_of[d.name].add(d.file)
    questions = []
    for d in sample_of([d for d in all_defs if d.owner and pairs[(d.owner, d.name)] == 1 and
                        not d.name.startswith("__")], args.sample, key=lambda d: f"ctx m {d.file}:{d.line}"):
        questions.append(("Owner.m", d, {"name": f"{d.owner}.{d.name}"}))
    for d in sample_of([d for d in all_defs if d.kind == "function" and named[d.name] == 1],
                       args.sample, key=lambda d: f"ctx f {d.file}:{d.line}"):
        questions.append(("function", d, {"name": d.name}))
    for d in sample_of([d for d in all_defs if d.kind != "class" and len(files_of[d.name]) > 1 and
                        in_file[(d.file, d.name)] == 1 and not d.name.startswith("__")],
                       args.sample, key=lambda d: f"ctx h {d.file}:{d.line}"):
        questions.append(("name + file", d, {"name": d.name, "file": d.file[2:]}))
    session = CvnSession(os.path.abspath(args.cvn), root, args.scratch)
    print(f"{len(files)} files, {len(all_defs)} definitions, indexed in {session.index_seconds:.1f} s")
    tallies, counts = [], {"called by": Rows(), "calls": Rows()}
    try:
        for kind in ("Owner.m", "function", "name + file"):
            parts = {part: Tally(f"{part} ({kind})") for part in ("definition", "called by", "calls")}
            for asked_kind, d, arguments in questions:
                if asked_kind == kind:
                    judge(session, root, parsed, defined, d, arguments, parts, counts)
            tallies += parts.values()
        tally = Tally("code_error_context")
        check_error_context(session, parsed, sample_of(sorted(parsed), args.sample, key=lambda f: "err" + f), tally)
        tallies.append(tally)
        tally = Tally("code_trace")
        counts["code_trace"] = Rows()
        traced = [(d, a["name"]) for kind, d, a in questions if kind in ("Owner.m", "function")]
        check_trace(session, root, parsed, traced, tally, counts["code_trace"])
        tallies.append(tally)
    finally:
        session.close()
    report(tallies, args)
    for part, rows_of in counts.items():
        print(rows_of.line(part))


if __name__ == "__main__":
    main()
