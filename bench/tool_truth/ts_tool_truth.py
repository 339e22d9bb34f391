#!/usr/bin/python3
"""What cvn's reading tools answer on TypeScript nobody here wrote, against
the TypeScript compiler's parser and checker.

    ts_tool_truth.py TREE ORACLE_ROOT [--cvn build/src/cvn] [--sample 10] [--scratch DIR] [--details]

TREE is a project holding the package's `src/` (hard-linked into the
scratch folder, as the call benches do, and served by `cvn mcp -p`);
ORACLE_ROOT is the package's root, holding its own `src/` and its
installed dependencies (`node_modules`), so the checker reads their
typings; the files are named relative to TREE (`src/...`) and read under
ORACLE_ROOT by those names, so given the `src/` folder itself the checker
reads no file. The
oracles are `call_truth`'s: `oracle_ts_definitions.js --ranges` (each
definition's lines), `oracle_ts.js` (where each call goes) and
`oracle_ts_bases.js` (what each `extends` and `implements` names). See the
README for what each check compares.
"""
import collections
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CALL_TRUTH = os.path.join(HERE, "..", "call_truth")
sys.path.insert(0, CALL_TRUTH)
sys.path.insert(0, HERE)
from cvn_graph import CvnSession  # noqa: E402
from trees import link_tree  # noqa: E402
from tool_truth import CALL_ROW, Tally, bench_arguments, sample_of, timed  # noqa: E402

# Method names the library's own types have too (Map, Set, Array, Promise):
# a call of one through an object of such a type must reach none of the
# project's methods of that name.
LIBRARY_NAMES = {"get", "set", "has", "delete", "add", "clear", "values", "keys", "entries", "forEach", "then",
                 "map", "filter", "push", "find", "some", "every", "reduce", "catch", "finally", "size", "next"}


# Set by `--js`: the tree is JavaScript, which every oracle reads with allowJs.
JS_TREE = []


def node_lines(script, *args):
    out = subprocess.run(["node", os.path.join(CALL_TRUTH, script), *args, *JS_TREE], check=True, capture_output=True,
                         text=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.strip()]


class Oracle:
    """The definitions of the tree, the calls of each and the calls of it."""

    def __init__(self, tree, oracle_root, scratch):
        self.defs = node_lines("oracle_ts_definitions.js", tree, "--ranges")
        self.bases = node_lines("oracle_ts_bases.js", tree)
        files = sorted({d["f"][2:] for d in self.defs} |
                       {os.path.relpath(os.path.join(r, f), tree) for r, _, fs in os.walk(tree)
                        if "/." not in r and "node_modules" not in r for f in fs
                        if (f.endswith(".js") if JS_TREE else f.endswith(".ts") and not f.endswith(".d.ts"))})
        listed = os.path.join(scratch, "files.txt")
        with open(listed, "w") as handle:
            handle.write("\n".join(files) + "\n")
        sites = os.path.join(scratch, "sites.jsonl")
        subprocess.run(["node", os.path.join(CALL_TRUTH, "oracle_ts.js"), oracle_root, sites, "--files-from", listed,
                        "--js" if JS_TREE else "--ts"], check=True, capture_output=True)
        self.sites = {}
        with open(sites) as handle:
            for line in handle:
                row = json.loads(line)
                self.sites[row["file"]] = row["sites"]
        self.by_file = collections.defaultdict(list)
        for d in self.defs:
            self.by_file[d["f"]].append(d)
        self.callables = [d for d in self.defs if d["k"] in ("function", "method", "arrow", "field")]

    def innermost(self, file, line):
        """The innermost function, method or function value holding a line."""
        holding = [d for d in self.by_file[file] if d["k"] in ("function", "method", "arrow", "field")
                   and d["s"] <= line <= d["e"]]
        return min(holding, key=lambda d: d["e"] - d["s"], default=None)

    def targets(self, site):
        """The definitions of the tree a call site goes to."""
        found = []
        for file, first, last, _ in site.get("t", []) if site["k"] == "in" else []:
            found += [d for d in self.by_file[file] if first <= d["l"] <= last and d["k"] != "interface"]
        return found

    def calls(self):
        """(caller definition or None, site, target definition) of every call into the tree."""
        for file, sites in self.sites.items():
            for site in sites:
                for target in self.targets(site):
                    yield self.innermost(file, site["l"]), site, target


def key(d):
    return (d["n"], d["f"])


def asked_name(d):
    return f"{d['o']}.{d['n']}" if d["k"] in ("method", "field") and d["o"] else d["n"]


def check_calls(session, oracle, chosen, tally_callers, tally_callees):
    defined = {key(d) for d in oracle.defs}
    callers, callees = collections.defaultdict(set), collections.defaultdict(set)
    for caller, site, target in oracle.calls():
        if caller is not None:
            callers[id(target)].add(key(caller))
            callees[id(caller)].add(key(target))
    for d in chosen:
        for tool, want, tally in (("code_callers", callers[id(d)], tally_callers),
                                  ("code_callees", callees[id(d)], tally_callees)):
            text, seconds = timed(session, tool, {"name": asked_name(d), "file": d["f"][2:]})
            got = {(m[1].split(".")[-1], m[2]) for m in map(CALL_ROW.match, text.splitlines()) if m} & defined
            if tool == "code_callees":
                want, got = want - {key(d)}, got - {key(d)}
            else:
                # The tool lists callers of other files and counts the rest,
                # a caller of the method's own name among them (as "self").
                want = {k for k in want if k[1] != d["f"] and not is_test_file(k[1]) and k[0] != d["n"]}
                got = {k for k in got if k[0] != d["n"]}
            tally.judge(got == want, f"{asked_name(d)} {d['f']}:{d['l']}: missing {sorted(want - got)[:4]} "
                                     f"extra {sorted(got - want)[:4]}", seconds)


def is_test_file(file):
    return re.search(r"\.(test|spec)\.tsx?$|/(test|tests|__tests__)/", file) is not None


def source_lines(tree, file):
    with open(os.path.join(tree, file[2:]), encoding="utf-8", errors="replace") as handle:
        return handle.read().split("\n")


def check_get(session, tree, chosen, tally):
    """code_get(name, file): the definition's lines, exactly as the file has them."""
    for d in chosen:
        text, seconds = timed(session, "code_get", {"name": asked_name(d), "file": d["f"][2:]})
        head = re.search(r"// File: (\S+):(\d+)-(\d+)", text)
        body = [re.sub(r"^ *\d+ \| ?", "", row, count=1) for row in text.split("\n") if re.match(r"^ *\d+ \|", row)]
        lines = source_lines(tree, d["f"])
        ok = bool(head) and head.group(1) == d["f"] and int(head.group(2)) in (d["s"], d["l"]) and \
            int(head.group(3)) == d["e"] and body == lines[int(head.group(2)) - 1:d["e"]]
        tally.judge(ok, f"{asked_name(d)} {d['f']}:{d['s']}-{d['e']} -> {head.group(0) if head else text[:120]!r}",
                    seconds)


def check_signature(session, tree, chosen, tally):
    """code_signature(name, file): the right file and first line, and the
    header's lines down to the one that opens the body."""
    for d in chosen:
        text, seconds = timed(session, "code_signature", {"name": asked_name(d), "file": d["f"][2:]})
        head = re.search(r"in (\./\S+):(\d+)", text)
        ok = bool(head) and head.group(1) == d["f"] and int(head.group(2)) in (d["s"], d["l"])
        shown = source_lines(tree, d["f"])[d["l"] - 1].strip()
        ok = ok and shown in text
        tally.judge(ok, f"{asked_name(d)} {d['f']}:{d['l']} -> {text[:160]!r}", seconds)


STRUCTURE_ROW = re.compile(r"^\s+- (\S+) \((\w+):(\d+)-(\d+)\)")
KINDS = {"function": {"function"}, "arrow": {"function"}, "method": {"method"}, "field": {"method"},
         "class": {"class"}, "interface": {"interface"}}


def check_structure(session, oracle, files, tally):
    """code_structure of one file (summary=false): every function, method,
    class and interface the compiler reads is a row with its kind and
    lines (first line its decorators' and `export`'s or its name's)."""
    for file in files:
        text, seconds = timed(session, "code_structure", {"path": file[2:], "summary": False})
        rows = {(m[1].split(".")[-1], int(m[3]), int(m[4])): m[2] for m in map(STRUCTURE_ROW.match, text.splitlines())
                if m}
        missing = []
        for d in oracle.by_file[file]:
            if not any((d["n"], start, d["e"]) in rows for start in (d["s"], d["l"])):
                missing.append((d["k"], d["n"], d["s"], d["e"]))
        cut = re.search(r"\.\.\. and (\d+) more\n", text)
        ok = not missing or (cut and len(missing) <= int(cut.group(1)))
        tally.judge(ok, f"{file}: missing {missing[:4]}", seconds)


SEARCH_ROW = re.compile(r"^\s+(\S+) \((\w+)\) (\S+):(\d+)")


def check_search(session, oracle, chosen, tally):
    """code_search(exact name, kind): every definition of that name and kind
    listed at its file and line."""
    for d in chosen:
        kind = {"function": "function", "arrow": "function", "method": "method", "field": "method",
                "class": "class"}.get(d["k"], "all")
        text, seconds = timed(session, "code_search", {"query": d["n"], "type": kind, "limit": 500})
        got = {(m[3], int(m[4])) for m in map(SEARCH_ROW.match, text.splitlines()) if m and
               m[1].split(".")[-1] == d["n"]}
        same = [e for e in oracle.defs if e["n"] == d["n"] and KINDS[e["k"]] == KINDS[d["k"]]]
        missing = [(e["f"], e["l"]) for e in same if (e["f"], e["l"]) not in got and (e["f"], e["s"]) not in got]
        tally.judge(not missing, f"{d['n']} ({kind}): missing {missing[:4]} of {len(same)}", seconds)


HIERARCHY_LINE = re.compile(r"^\s*(extends|extended by|implements|implemented by)[^:]*: (.*)$")


def check_hierarchy(session, oracle, classes, tally):
    """code_hierarchy(class): its bases and heirs inside the tree, one step,
    by the checker's reading of each `extends` and `implements`."""
    for name in classes:
        up = {b["t"][2] for b in oracle.bases if b["n"] == name and b["t"] and b["t"][0]}
        down = {b["n"] for b in oracle.bases if b["t"] and b["t"][0] and b["t"][2] == name}
        text, seconds = timed(session, "code_hierarchy", {"type": name})
        named = set(re.findall(r"[A-Za-z_$][\w$]*", text))
        ok = up <= named and down <= named
        tally.judge(ok, f"{name}: bases {sorted(up - named)} heirs {sorted(down - named)} not named; "
                        f"{text[:200]!r}", seconds)


def check_about(session, oracle, chosen, tool, tally):
    """code_impact / code_related of a name: the answer is about that
    definition (its file named; code_impact names it without `.ts`) and
    lists its direct callers' names (code_impact those of other files)."""
    callers = collections.defaultdict(set)
    for caller, _, target in oracle.calls():
        if caller is not None and not is_test_file(caller["f"]):
            if tool != "code_impact" or caller["f"] != target["f"]:
                callers[id(target)].add(caller["n"])
    for d in chosen:
        text, seconds = timed(session, tool, {"name": asked_name(d)})
        missing = sorted(n for n in callers[id(d)] if n not in text)
        shown = d["f"][2:-3] if tool == "code_impact" else d["f"][2:]
        ok = shown in text and not missing
        tally.judge(ok, f"{asked_name(d)} {d['f']}: callers not named {missing[:4]}; {text[:160]!r}", seconds)


DEAD_FILE = re.compile(r"^\*\*(\./\S+)\*\*$")
DEAD_ITEM = re.compile(r"^  • \w+ `([^`]+)` \(line (\d+)\)$")


def check_dead(session, oracle, tree, folder, tally):
    """code_dead under one folder: no item listed that another file calls or
    imports by name."""
    text, seconds = timed(session, "code_dead", {"path": folder, "limit": 500})
    imported = collections.defaultdict(set)
    for file in oracle.by_file:
        for line in source_lines(tree, file):
            for names in re.findall(r"import\s+(?:type\s+)?\{([^}]*)\}", line):
                for name in names.split(","):
                    imported[name.split(" as ")[0].strip()].add(file)
    called_from = collections.defaultdict(set)
    for caller, site, target in oracle.calls():
        called_from[id(target)].add(caller["f"] if caller else None)
    # Only the dead list: the section of names used as values follows it.
    listed, file = [], None
    for row in text.split("\n## Referenced")[0].splitlines():
        if m := DEAD_FILE.match(row):
            file = m[1]
        elif (m := DEAD_ITEM.match(row)) and file:
            listed.append((file, int(m[2])))
    for file, line in listed:
        d = next((e for e in oracle.by_file[file] if line in (e["s"], e["l"])), None)
        if d is None:
            continue
        used = {f for f in called_from[id(d)] if f != file} | {f for f in imported[d["n"]] if f != file}
        tally.judge(not used, f"{d['n']} {file}:{line} used by {sorted(str(f) for f in used)[:3]}", seconds)


LISTED_CALL = re.compile(r"^- \S+ \((\./\S+?):\d+ → calls at :(\d+)\)$")
UNLINKED_CALLS = re.compile(r"^  (\./\S+):((?:\d+, )*\d+)$")


def asked_oracle(tree, scratch, callers_of, importers_of):
    """The checker's answers to the asked questions (oracle_ts_asked.js)."""
    args = [a for name in callers_of for a in ("--member-calls", name)] + \
           [a for file in importers_of for a in ("--importers", file)]
    if not args:
        return {}
    return {row["question"]: row for row in node_lines("oracle_ts_asked.js", tree, *args)}


def check_interface_callers(session, answers, names, tally):
    """code_callers("Interface.member"): the call sites listed as callers,
    against those the checker binds to the interface's member (through a
    value of the interface, or of one extending it). The sites the tool
    names as unlinked calls are counted apart: admitted, not listed."""
    for name in names:
        want = {(f, line) for f, line in answers[f"member-calls {name}"]["sites"]}
        text, seconds = timed(session, "code_callers", {"name": name})
        listed = {(m[1], int(m[2])) for m in map(LISTED_CALL.match, text.splitlines()) if m}
        unlinked = {(m[1], int(n)) for m in map(UNLINKED_CALLS.match, text.splitlines()) if m for n in m[2].split(", ")}
        tally.judge(listed == want, f"{name}: checker {len(want)} sites, listed {len(listed & want)}, "
                                    f"named unlinked {len(unlinked & want)}, missing {sorted(want - listed - unlinked)[:4]}"
                                    f", listed wrongly {len(listed - want)} {sorted(listed - want)[:4]}", seconds)


IMPORTER_ROW = re.compile(r"^  📄 (\S+)$")


def check_importers(session, answers, files, tally):
    """code_imports(module): the files importing it (or handing it on,
    `export * from`), as the checker resolves each module specifier."""
    for file in files:
        want = set(answers[f"importers {file}"]["files"])
        stem = os.path.splitext(os.path.basename(file))[0]
        text, seconds = timed(session, "code_imports", {"name": stem})
        got = {"./" + m[1] for m in map(IMPORTER_ROW.match, text.splitlines()) if m}
        # (A name shared by modules of several folders is asked by its stem:
        # only the importers of other modules of that stem are left aside.)
        tally.judge(want <= got, f"{file}: checker {len(want)}, missing {sorted(want - got)[:4]}, "
                                 f"also listed {sorted(got - want)[:4]}", seconds)


def main():
    parser = bench_arguments("ts_tool_truth")
    parser.add_argument("tree")
    parser.add_argument("oracle_root")
    parser.add_argument("--sample", type=int, default=10)
    parser.add_argument("--dead", help="the folder whose code_dead is judged (default: the whole src)")
    parser.add_argument("--callers-of", action="append", default=[],
                        help="Interface.member whose code_callers is judged against the checker's calls of it")
    parser.add_argument("--hierarchy-of", action="append", default=[],
                        help="a class or interface whose code_hierarchy is judged too")
    parser.add_argument("--importers-of", action="append", default=[],
                        help="a module (a file relative to TREE) whose code_imports is judged")
    parser.add_argument("--js", action="store_true", help="the tree is JavaScript (its .js files, checked with allowJs)")
    args = parser.parse_args()
    if args.js:
        JS_TREE.append("--js")
    os.makedirs(args.scratch, exist_ok=True)
    oracle = Oracle(args.tree, args.oracle_root, args.scratch)
    project = os.path.join(args.scratch, "tree")
    shutil.rmtree(project, ignore_errors=True)
    link_tree(args.tree, project)
    session = CvnSession(args.cvn, project, os.path.join(args.scratch, "cvn"))
    names = collections.Counter(asked_name(d) + d["f"] for d in oracle.defs)
    unique = [d for d in oracle.callables if names[asked_name(d) + d["f"]] == 1]
    called = {id(t) for _, _, t in oracle.calls()}
    library_named = [d for d in unique if d["n"] in LIBRARY_NAMES]
    half = args.sample // 2
    chosen = sample_of(library_named, half, key=asked_name)
    chosen += sample_of([d for d in unique if id(d) in called and d not in chosen], args.sample - len(chosen),
                        key=lambda d: asked_name(d) + d["f"])
    tallies = [Tally(n) for n in ("code_callers", "code_callees", "code_get", "code_signature", "code_structure",
                                  "code_search", "code_hierarchy", "code_impact", "code_related", "code_dead",
                                  "code_callers (interface)", "code_hierarchy (asked)", "code_imports")]
    t = dict((tally.name, tally) for tally in tallies)
    check_calls(session, oracle, chosen, t["code_callers"], t["code_callees"])
    symbols = sample_of([d for d in oracle.defs if names[asked_name(d) + d["f"]] == 1], args.sample,
                        key=lambda d: d["f"] + asked_name(d))
    check_get(session, args.tree, symbols, t["code_get"])
    check_signature(session, args.tree, symbols, t["code_signature"])
    check_structure(session, oracle, sample_of(sorted(oracle.by_file), max(3, args.sample // 3)), t["code_structure"])
    check_search(session, oracle, symbols, t["code_search"])
    heirs = sorted({b["n"] for b in oracle.bases if b["t"] and b["t"][0]} |
                   {b["t"][2] for b in oracle.bases if b["t"] and b["t"][0]})
    check_hierarchy(session, oracle, sample_of(heirs, max(3, args.sample // 3)), t["code_hierarchy"])
    by_name = collections.Counter(asked_name(d) for d in oracle.defs)
    about = sample_of([d for d in unique if id(d) in called and by_name[asked_name(d)] == 1], max(3, args.sample // 3),
                      key=asked_name)
    check_about(session, oracle, about, "code_impact", t["code_impact"])
    check_about(session, oracle, about, "code_related", t["code_related"])
    check_dead(session, oracle, args.tree, args.dead or "src", t["code_dead"])
    answers = asked_oracle(args.tree, args.scratch, args.callers_of, args.importers_of)
    check_interface_callers(session, answers, args.callers_of, t["code_callers (interface)"])
    check_hierarchy(session, oracle, args.hierarchy_of, t["code_hierarchy (asked)"])
    check_importers(session, answers, args.importers_of, t["code_imports"])
    session.close()
    for tally in tallies:
        print(tally.line())
        for example in tally.wrong[:None if args.details else 3]:
            print("    " + example)
    if not args.keep:
        shutil.rmtree(args.scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
