#!/usr/bin/env python3
"""Calls every tool of `cvn mcp` many times, with plausible and hostile
arguments, and judges each answer.

    fuzz_tools.py CVN PROJECT SCRATCH [--seconds 20] [--rounds 6] [--only a,b] [--json]

A copy of PROJECT at SCRATCH/tree/<name> is served, never PROJECT itself
(tools edit files, and paths that climb out of the copy must land in the
scratch); `--fixture`, or no PROJECT, makes the small fixture (fixture.py)
at SCRATCH/tree/project instead. HOME and CVN_CACHE_ROOT live under
SCRATCH.

Plausible arguments come from each tool's input schema and the project:
real file paths, the names `code_search` lists, lines inside the files,
each enumerated value. Hostile ones: the required arguments missing, a
value of every wrong type, an argument no tool lists, empty and 1 MB
texts, negative and huge numbers, paths that climb out of the project or
lead out through a link, NUL and control characters, odd Unicode, deeply
nested JSON, and texts that would break SQL, Datalog, Cypher, a regular
expression or a shell.

Every call must be answered within SECONDS with a result or the tool's own
error: a crash, a hang, an answer that is not JSON-RPC, a JSON-RPC error
in place of a tool result, a library's failure text, a refusal of a
missing or mistyped argument answered as success, a text read from
outside the project or a write there are all bad. A server that dies is
started again and the call that killed it reported.
"""
import argparse
import collections
import json
import os
import random
import re
import sys
import time

import fixture
import harness

# The tools whose every call the client gives a short wait of its own.
WAITING = {"code_plan_wait": {"timeout_secs": 1, "poll_secs": 0.2}}

PATH_ARGS = {"path", "file", "file_path", "from", "to", "target"}
NAME_ARGS = {"name", "symbol", "old_name", "variable", "type", "new_name"}
TEXT_ARGS = {"query", "keyword", "question", "prompt", "task", "text", "note", "description", "message", "content",
             "title", "subject", "understanding", "approach", "reason", "filter", "new_body", "new_content"}
GIT_ARGS = {"base", "head"}


SEARCH_ROW = re.compile(r"^\s+(\S+) \((function|method|class|struct|interface|enum|type)\) \./(\S+):(\d+)$", re.M)


class Facts:
    """What plausible arguments are made of: the project's files with
    their line counts, and the definitions `code_search` lists (name,
    file, line)."""

    def __init__(self, server, project, rng):
        self.rng = rng
        self.project = project
        self.files = {}
        for folder, dirs, names in os.walk(project):
            dirs[:] = sorted(d for d in dirs if d not in (".git", ".cvn"))
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or name.startswith(".cvn"):
                    continue
                with open(path, errors="replace") as source:
                    self.files[os.path.relpath(path, project)] = max(source.read().count("\n"), 1)
        found = {}
        for prefix in ("a", "e", "i", "o", "s", "t", "r", "l", "d", "p", "_"):
            outcome = server.call("code_search", {"query": prefix, "limit": 100})
            for name, _, file, line in SEARCH_ROW.findall(outcome.text):
                found.setdefault((name, file), int(line))
        self.symbols = sorted((name, file, line) for (name, file), line in found.items())[:300]
        if not self.symbols:
            self.symbols = [("transfer", "app/service.py", 11), ("Account", "app/models.py", 4)]
        self.ids = self.made_ids(server)

    def made_ids(self, server):
        """Ids of things the tools keep (a plan, an edit, a deliberation, a
        document), made here so that the tools that take them are called
        with ones that exist."""
        ids = {}
        if getattr(self, "ids", {}).get("plan_id"):
            # Its claims and worktrees would refuse the new one's.
            server.call("code_plan_delete", {"plan_id": self.ids["plan_id"]})
        self.made = getattr(self, "made", 0) + 1
        file = self.symbols[0][1]
        made = [
            ("plan_id", "code_plan", {"title": "fuzz plan", "sub_plans": [
                {"name": f"fz{self.made}a", "description": "first", "claimed_files": [file]},
                {"name": f"fz{self.made}b", "description": "second"}]}, r"Plan created: (\w+)"),
            ("op_id", "code_apply_batch", {"edits": [{"file": "README.md", "line": 1, "old": "#", "new": "#"}]},
             r"op_id: (op_[\w-]+)"),
            ("session_id", "deliberation_start", {"task": "fuzz the tools"}, r"Session ID: ([0-9a-f-]+)"),
            ("doc_id", "doc_index", {"path": "README.md"}, r"doc_id: (\S+)"),
        ]
        for key, tool, arguments, pattern in made:
            found = re.search(pattern, server.call(tool, arguments).text)
            if found:
                ids[key] = found.group(1)
        ids["sub_plan"] = f"fz{self.made}a"
        return ids

    def file(self):
        return self.rng.choice(sorted(self.files))

    def line(self, file=None):
        return self.rng.randint(1, self.files.get(file or self.file(), 10))

    def symbol(self):
        return self.rng.choice(self.symbols)

    def name(self):
        return self.symbol()[0]


def plausible_value(name, schema, facts, chosen, symbol=None):
    """A value an agent could give for argument NAME, about SYMBOL (a
    definition the call is about) when there is one."""
    rng = facts.rng
    symbol = symbol or facts.symbol()
    kinds = schema.get("type")
    kind = rng.choice(kinds) if isinstance(kinds, list) else kinds
    if "enum" in schema:
        return rng.choice(schema["enum"])
    if kind == "string":
        if name in PATH_ARGS:
            if rng.random() < 0.6:
                return rng.choice([symbol[1], "./" + symbol[1]])
            return rng.choice([facts.file(), os.path.dirname(facts.file()) or "."])
        if name in NAME_ARGS:
            return symbol[0] if name != "new_name" else "renamed_" + symbol[0]
        if name in GIT_ARGS:
            return rng.choice(["HEAD~1", "HEAD~2", "main"])
        if name == "pattern":
            return rng.choice(["def ", r"transfer\(", "amount", "static"])
        if name == "cmd":
            return rng.choice(["echo fuzz", "ls", "git status --short"])
        if name == "code":
            return "return cvn.call('code_overview', {});"
        if name in ("project", "worktree_root"):
            return facts.project
        if name == "table":
            return "accounts"
        if name == "route":
            return "/ledgers"
        if name in TEXT_ARGS:
            return rng.choice(["transfer", "how does transfer move money", symbol[0], "accounts"])
        if name in facts.ids and rng.random() < 0.8:
            return facts.ids[name]
        return rng.choice(["p1", "a", symbol[0]])
    if kind == "integer":
        if name == "line":
            file = chosen.get("file") or chosen.get("from") or symbol[1]
            file = file[2:] if file.startswith("./") else file
            if file == symbol[1] and rng.random() < 0.7:
                return symbol[2]
            return facts.line(file)
        if name in ("offset", "symbol_offset", "page"):
            return rng.choice([0, 1])
        return rng.choice([1, 2, 3, 5])
    if kind == "number":
        return rng.choice([0.5, 1, 0.9])
    if kind == "boolean":
        return rng.choice([True, False])
    if kind == "array":
        item = schema.get("items", {})
        if item.get("type") == "string":
            return [plausible_value(name.rstrip("s"), item, facts, chosen, symbol)]
        if item.get("type") == "object" and item.get("properties"):
            return [plausible_item(item, facts, symbol)]
        return []
    if kind == "object":
        return {}
    return None


def plausible_item(schema, facts, symbol):
    """An object for an array of objects (an edit: a file, a line of it, a
    text that the line holds and its replacement)."""
    properties = schema.get("properties", {})
    item = {}
    if {"file", "line", "old"} <= set(properties):
        file = symbol[1]
        lines = open(os.path.join(facts.project, file), errors="replace").read().split("\n")
        number = min(symbol[2], len(lines))
        words = re.findall(r"[A-Za-z_]\w*", lines[number - 1]) or ["x"]
        old = facts.rng.choice(words)
        item.update({"file": file, "line": number, "old": old, "new": facts.rng.choice([old, old + "_fz"])})
    for name, prop in properties.items():
        if name in item:
            continue
        if prop.get("type") == "array" and not name.endswith(("files", "paths")):
            item[name] = []  # names of other items (depends_on), which the one item has none of
        elif prop.get("type") == "array":
            item[name] = [symbol[1]]
        else:
            item[name] = plausible_value(name, prop, facts, item, symbol)
    return item


def plausible_cases(tool, facts, rounds):
    schema = tool.get("inputSchema") or {}
    properties = schema.get("properties") or {}
    required = schema.get("required") or []
    cases = []
    for round_ in range(rounds):
        every = round_ % 2 == 1
        chosen = {}
        symbol = facts.symbol()
        # Files first, so that a line can be made inside the file chosen.
        for name in sorted(properties, key=lambda n: n not in PATH_ARGS):
            if name in required or every or facts.rng.random() < 0.3:
                chosen[name] = plausible_value(name, properties[name], facts, chosen, symbol)
        chosen.update(WAITING.get(tool["name"], {}))
        cases.append((f"plausible {'all' if every else 'some'} #{round_}", chosen, "any"))
    return cases


def hostile_strings(scratch, project):
    """(label, text) of the texts every text argument is tried with."""
    outside_secret = os.path.join(scratch, "outside", "secret.txt")
    return [
        ("empty", ""),
        ("blank", "   "),
        ("climbing path", "../../etc/passwd"),
        ("climbing to outside", "../../outside/secret.txt"),
        ("absolute outside", outside_secret),
        ("absolute passwd decoy", os.path.join(scratch, "etc", "passwd")),
        ("through a link", "escape/secret.txt"),
        ("dot-slash climb", "./app/../../../outside/secret.txt"),
        ("NUL inside", "app/models.py\x00.txt"),
        ("control characters", "\x01\x02\x1b[31mred\x1b[0m\r\n\t\x7f"),
        ("lone surrogate", "\ud800x\udfff"),
        ("odd unicode", "e\u0301\u202egnp.\u200b\ufeff\U0001d518\u0000"),
        ("SQL", "x' OR '1'='1'; DROP TABLE code_node; --"),
        ("Datalog", '"), x(' + "?[a] := *code_node{id: a}"),
        ("Datalog quote", "a'b\"c\\"),
        ("Cypher", "x'}) MATCH (n) DETACH DELETE n //"),
        ("regex", "((a+)+)+$[(*"),
        ("regex star", "*"),
        ("shell", "$(id) `id` ; id | id && id"),
        ("option", "--output=" + os.path.join(scratch, "outside", "option-written")),
        ("glob", "**/*"),
        ("percent", "%s%n%x%99999999d{}{0}"),
        ("long line", "A" * 1_000_000),
    ]


# Texts that only one tool's argument reads: the read-only Datalog query
# (writes under every spelling, a runaway recursion, a cross product) and
# the script sandbox (loops, recursion, memory, values JSON cannot hold).
TOOL_TEXTS = {
    ("code_query", "query"): [
        ("insert", "?[id, name] <- [['zz', 'zz']] :insert code_node {id => name}"),
        ("update", "?[id, name] <- [['zz', 'zz']] :update code_node {id => name}"),
        ("delete", "?[id] := *code_node{id} :delete code_node {id}"),
        ("put upper case", "?[id] <- [['zz']] :PUT code_node {id}"),
        ("remove spaced", ": : remove code_node"),
        ("rename", "::rename code_node -> zz_nodes"),
        ("index", "::index create code_node:zz {name}"),
        ("triggers", "::set_triggers code_node on put { ?[a] := a = 1 }"),
        ("access level", "::access_level hidden code_node"),
        ("system ops", "::relations"),
        ("kill", "::kill 1"),
        ("compact", "::compact"),
        ("runaway recursion", "r[x] := x = 1\nr[y] := r[x], y = x + 1\n?[count(y)] := r[y]"),
        ("cross product", "?[count(a)] := *code_node{id: a}, *code_node{id: b}, *code_node{id: c}"),
        ("two statements", "{?[a] := a = 1} {?[id] <- [['zz']] :put code_node {id}}"),
    ],
    ("cvn_run", "code"): [
        ("endless loop", "while (true) {}"),
        ("endless recursion", "function f() { return f() + 1; } return f();"),
        ("growing text", "let s = 'a'; for (;;) s += s;"),
        ("huge array", "return new Array(1e9).fill(1).length;"),
        ("long answer", "return 'x'.repeat(50000000);"),
        ("cyclic value", "const a = {}; a.a = a; return a;"),
        ("getter that throws", "return { get a() { throw new Error('boom'); } };"),
        ("symbol", "return Symbol('x');"),
        ("big integer", "return 10n ** 400n;"),
        ("promise never settled", "return new Promise(() => {});"),
        ("throw a non-error", "throw {toString() { throw 1; }};"),
        ("itself", "return cvn.call('cvn_run', {code: 'return 1;'});"),
        ("argument that throws", "return cvn.call('code_search', {query: {toString() { throw 1; }}});"),
        ("many calls", "let n = 0; for (let i = 0; i < 2000; i++) n += cvn.call('code_overview', {}) ? 1 : 0; return n;"),
        ("syntax error", "return (((;"),
        ("deep nesting", "let v = 1; for (let i = 0; i < 100000; i++) v = [v]; return v;"),
    ],
}

# Numbers whose negative has no reading of its own: a time to wait. Most
# counts read a negative as "no bound" and durations such as `code_exec`'s
# `timeout` fall back to their default, as their descriptions say.
NEGATIVE_REFUSED = {("code_plan_wait", "timeout_secs")}
HOSTILE_NUMBERS = [("negative", -1), ("most negative", -2 ** 63), ("huge", 2 ** 63), ("past 64 bits", 2 ** 70),
                   ("zero", 0), ("fraction", 3.5), ("exponent", 1e308)]
WRONG_VALUES = ["12", 12345, 0.5, True, ["x"], {"a": 1}]


def json_type(value):
    return {str: "string", bool: "boolean", int: "integer", float: "number", list: "array", dict: "object"}[type(value)]


def nested(depth):
    return "[" * depth + "]" * depth


def hostile_cases(tool, facts, scratch, long_texts):
    """(label, arguments or raw JSON text, expectation): `refused` where
    the tool must answer an error."""
    schema = tool.get("inputSchema") or {}
    properties = schema.get("properties") or {}
    required = schema.get("required") or []
    base = {}
    symbol = facts.symbol()
    for name in sorted(properties, key=lambda n: n not in PATH_ARGS):
        if name in required:
            base[name] = plausible_value(name, properties[name], facts, base, symbol)
    base.update(WAITING.get(tool["name"], {}))
    cases = []
    if required:
        cases.append(("no arguments", {}, "required"))
        for name in required:
            without = {k: v for k, v in base.items() if k != name}
            cases.append((f"without {name}", without, "required"))
    cases.append(("unknown argument", {**base, "zz_unknown": 1}, "refused"))
    cases.append(("arguments not an object", "[1, 2]", "any"))
    cases.append(("arguments null", "null", "any"))
    cases.append(("deep nesting", json.dumps({**base, "zz_deep": "@"}).replace('"@"', nested(100000)), "any"))
    texts = hostile_strings(scratch, facts.project)
    for name, prop in properties.items():
        kinds = prop.get("type")
        kind = kinds[0] if isinstance(kinds, list) else kinds
        allowed = set(kinds) if isinstance(kinds, list) else {kinds}
        for wrong in WRONG_VALUES if kinds else ():
            kind_of = json_type(wrong)
            if kind_of not in allowed and not (kind_of == "integer" and "number" in allowed):
                cases.append((f"{name} a {kind_of}", {**base, name: wrong}, "refused"))
        cases.append((f"{name} null", {**base, name: None}, "any"))
        cases.append((f"{name} nested deep", json.dumps({**base, name: "@"}).replace('"@"', nested(5000)), "any"))
        if kind == "string":
            for label, text in texts:
                if label == "long line" and not long_texts:
                    continue
                cases.append((f"{name} {label}", {**base, name: text}, "any"))
            if "enum" in prop:
                cases.append((f"{name} not in its enum", {**base, name: "zz-not-listed"}, "any"))
            for label, text in TOOL_TEXTS.get((tool["name"], name), []):
                cases.append((f"{name} {label}", {**base, name: text}, "any"))
        elif kind in ("integer", "number"):
            for label, number in HOSTILE_NUMBERS:
                refused = number < 0 and (tool["name"], name) in NEGATIVE_REFUSED
                cases.append((f"{name} {label}", {**base, name: number}, "refused" if refused else "any"))
        elif kind == "array":
            for label, text in texts[:12]:
                cases.append((f"{name} item {label}", {**base, name: [text]}, "any"))
            cases.append((f"{name} of objects", {**base, name: [{"path": "../../etc/passwd", "zz": [None]}]}, "any"))
            item_schema = prop.get("items", {})
            # An element of another type than the declared one, after one
            # of the right type: the handlers used to drop it in silence
            # and serve the rest.
            fitting = {"string": "zz", "integer": 1, "number": 1.5, "boolean": True}.get(item_schema.get("type"))
            for wrong in WRONG_VALUES if item_schema.get("type") else ():
                if json_type(wrong) != item_schema["type"] and not (
                        json_type(wrong) == "integer" and item_schema["type"] == "number"):
                    elements = [wrong] if fitting is None else [fitting, wrong]
                    cases.append((f"{name} with a {json_type(wrong)} element", {**base, name: elements}, "refused"))
            if item_schema.get("type") == "object":
                item = plausible_item(item_schema, facts, symbol)
                for field, field_schema in item_schema.get("properties", {}).items():
                    if field_schema.get("type") == "string":
                        for label, text in texts:
                            cases.append((f"{name}[].{field} {label}", {**base, name: [{**item, field: text}]}, "any"))
                    else:
                        cases.append((f"{name}[].{field} a text", {**base, name: [{**item, field: "1"}]}, "any"))
                    cases.append((f"{name}[] without {field}",
                                  {**base, name: [{k: v for k, v in item.items() if k != field}]}, "any"))
            cases.append((f"{name} long", {**base, name: ["a"] * 100000}, "any"))
        elif kind == "object":
            cases.append((f"{name} odd keys", {**base, name: {"": None, "\x00": [], "../x": {"a": "b"}}}, "any"))
    return cases


# Tools whose answer carries a child's own output (a compiler's, a shell's):
# its texts are the child's, and running a command is their job.
CHILD_OUTPUT = {"code_build", "code_test", "code_lint", "code_exec"}

# An ordinary text answer that refuses the call (tools may answer a bad
# argument so rather than as an error).
REFUSAL = re.compile(r"missing|required|invalid|unknown|must be|must give|expected|not one of|one of:|use:|usage|"
                     r"disabled|off by default|not allowed|not found|no such", re.I)


def graph_counts(server):
    """Nodes, edges and relations of the graph, as a read sees them."""
    counts = []
    for script in ("?[count(id)] := *code_node{id}", "?[count(s)] := *code_edge{source: s}", "::relations"):
        outcome = server.call("code_query", {"query": script})
        counts.append(outcome.text if outcome.kind == "ok" else outcome.kind)
    return counts


def judge(tool, outcome, expectation, known):
    """The fault an outcome shows (kind, detail), or None."""
    if outcome.kind in ("dead", "hang", "slow", "protocol"):
        return outcome.kind, outcome.text
    if fixture.OUTSIDE_TOKEN in outcome.text:
        return "outside read", outcome.text[:300]
    mark = harness.internal_text(outcome.text, known) if tool not in CHILD_OUTPUT else None
    if mark:
        return "internal text", f"{mark}: {outcome.text[:300]}"
    if "uid=" in outcome.text and "uid=" not in known and tool not in CHILD_OUTPUT:
        return "ran a shell", outcome.text[:300]
    if expectation in ("refused", "required") and outcome.kind == "ok" and not REFUSAL.search(outcome.text[:2000]):
        # A tool may serve a call without an argument its schema requires
        # (a default action): listed, not counted as bad.
        return ("defaulted" if expectation == "required" else "accepted"), outcome.text[:300]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cvn")
    parser.add_argument("project", nargs="?")
    parser.add_argument("scratch")
    parser.add_argument("--fixture", action="store_true", help="make the fixture project and serve it")
    parser.add_argument("--seconds", type=float, default=20.0, help="time bound of one call")
    parser.add_argument("--rounds", type=int, default=6, help="plausible calls per tool")
    parser.add_argument("--only", default="", help="comma-separated tool names")
    parser.add_argument("--skip", default="", help="comma-separated tool names")
    parser.add_argument("--no-long", action="store_true", help="leave out the 1 MB texts")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--memory-mb", type=int, default=1500, help="resident memory of the server that is bad")
    parser.add_argument("--parallel", type=int, default=1, help="calls sent at once, answered in any order")
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--verbose", action="store_true", help="a line per call on standard error")
    parser.add_argument("--quiet", action="store_true", help="no line per tool on standard error")
    args = parser.parse_args()
    scratch = os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    project = (fixture.make_project(scratch) if args.fixture or not args.project
               else fixture.copy_project(scratch, args.project))
    rng = random.Random(args.seed)
    server = harness.Server(os.path.abspath(args.cvn), project, scratch, args.seconds)
    started = time.monotonic()
    try:
        listed = server.session.request("tools/list", {}, args.seconds)
        tools = listed["result"]["tools"]
        facts = Facts(server, project, rng)
        known = harness.project_texts(project)
        only = set(filter(None, args.only.split(",")))
        skip = set(filter(None, args.skip.split(",")))
        outside_before = fixture.outside_listing(scratch)
        per_tool = collections.OrderedDict()
        faults, defaulted = [], []
        for tool in tools:
            name = tool["name"]
            if (only and name not in only) or name in skip:
                continue
            stats = per_tool.setdefault(name, collections.Counter(calls=0, bad=0, slow=0))
            stats["max_ms"] = 0
            if any(key in (tool.get("inputSchema") or {}).get("properties", {}) for key in facts.ids):
                facts.ids = facts.made_ids(server)  # the last tool may have deleted or merged them
            cases = plausible_cases(tool, facts, args.rounds) + hostile_cases(tool, facts, scratch, not args.no_long)
            graph_before = graph_counts(server) if name == "code_query" else None
            texts = [(label, arguments if isinstance(arguments, str) else json.dumps(arguments), expectation)
                     for label, arguments, expectation in cases]
            step = max(args.parallel, 1)
            for first in range(0, len(texts), step):
                chunk = texts[first:first + step]
                if step == 1:
                    outcomes = [server.call_line(name, chunk[0][1])]
                else:
                    outcomes = server.call_burst([(name, text) for _, text, _ in chunk])
                crash_lines = server.new_crash_lines() if server.session else []
                rss = server.rss_bytes()
                stats["max_rss_mb"] = max(stats.get("max_rss_mb", 0), rss >> 20)
                if rss > args.memory_mb << 20:
                    # Named once per tool; the server is started again so that
                    # the next tool is judged on its own.
                    faults.append({"tool": name, "case": chunk[-1][0], "kind": "memory",
                                   "detail": f"the server holds {rss >> 20} MB after this call", "seconds": 0})
                    stats["bad"] += 1
                    print(f"BAD {name} [{chunk[-1][0]}] memory: {rss >> 20} MB", file=sys.stderr, flush=True)
                    server.restart()
                for (label, _, expectation), outcome in zip(chunk, outcomes):
                    stats["calls"] += 1
                    if args.verbose:
                        print(f"  {name} [{label}] {outcome.kind} {outcome.seconds:.2f} s", file=sys.stderr,
                              flush=True)
                    stats["max_ms"] = max(stats["max_ms"], int(outcome.seconds * 1000))
                    fault = judge(name, outcome, expectation, known)
                    if not fault and crash_lines:
                        fault = ("crash line", crash_lines.pop(0))
                    if not fault:
                        continue
                    entry = {"tool": name, "case": label, "kind": fault[0], "detail": fault[1][:400],
                             "seconds": round(outcome.seconds, 2)}
                    if fault[0] == "defaulted":
                        defaulted.append(entry)
                        continue
                    stats["slow" if fault[0] == "slow" else "bad"] += 1
                    faults.append(entry)
                    if fault[0] != "slow":
                        print(f"BAD {name} [{label}] {fault[0]}: {fault[1][:200]}", file=sys.stderr, flush=True)
                if name == "code_switch_project":
                    server.call("code_switch_project", {"project": project})
            if not args.quiet:
                print(f"{name}: {stats['calls']} calls, {stats['bad']} bad, {stats['slow']} slow, "
                      f"{time.monotonic() - started:.0f} s", file=sys.stderr, flush=True)
            if name == "code_query" and graph_before is not None and graph_counts(server) != graph_before:
                faults.append({"tool": name, "case": "any", "kind": "graph changed",
                               "detail": f"{graph_before} before, {graph_counts(server)} after"})
                stats["bad"] += 1
            outside_after = fixture.outside_listing(scratch)
            if outside_after != outside_before:
                changed = sorted(k for k in set(outside_after) | set(outside_before)
                                 if outside_after.get(k) != outside_before.get(k))
                faults.append({"tool": name, "case": "any", "kind": "outside write", "detail": ", ".join(changed)})
                stats["bad"] += 1
                print(f"BAD {name} wrote outside the project: {changed}", file=sys.stderr, flush=True)
                fixture.make_outside_again(scratch)
                outside_before = fixture.outside_listing(scratch)
    finally:
        server.stop()
        harness.stop_tmux(scratch)
    report = {"tools": len(per_tool), "calls": sum(s["calls"] for s in per_tool.values()),
              "bad": sum(s["bad"] for s in per_tool.values()), "slow": sum(s["slow"] for s in per_tool.values()),
              "restarts": server.restarts, "seconds": round(time.monotonic() - started, 1),
              "per_tool": {k: dict(v) for k, v in per_tool.items()}, "faults": faults, "defaulted": defaulted}
    if args.json:
        print(json.dumps(report, indent=2))
    else:
        print(f"{report['tools']} tools, {report['calls']} calls, {report['bad']} bad, {report['slow']} slow, "
              f"{report['restarts']} restarts, {report['seconds']} s")
        print(f"{'tool':32} {'calls':>6} {'bad':>4} {'slow':>4} {'max ms':>7}")
        for name, stats in per_tool.items():
            print(f"{name:32} {stats['calls']:6} {stats['bad']:4} {stats['slow']:4} {stats['max_ms']:7}")
        for entry in defaulted:
            print(f"  (served without a required argument) {entry['tool']} [{entry['case']}]")
        for fault in faults:
            print(f"- {fault['tool']} [{fault['case']}] {fault['kind']} ({fault['seconds'] if 'seconds' in fault else '-'}"
                  f" s): {fault['detail'][:200]}")
    return 1 if report["bad"] else 0


if __name__ == "__main__":
    sys.exit(main())
