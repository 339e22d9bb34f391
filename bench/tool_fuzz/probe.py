#!/usr/bin/env python3
"""Sets each text argument of each tool, alone, to markers that leave a
file behind if anything runs them as a command or takes them as a path
out of the project, and names the arguments that left one.

    probe.py CVN PROJECT SCRATCH [--seconds 20] [--only a,b] [--json]

As fuzz_tools.py, a copy of PROJECT is served, or with `--fixture` (or no
PROJECT) the fixture made at SCRATCH/tree/project. Every marker names its tool, argument and form, so a
file under SCRATCH/hits or the outside folders says who made it:

- commands: `$(touch F)`, backquotes, `;`, `|`, `&&`, a new line, the
  same inside quotes, Python's `__import__('os').system(...)`;
- options: `--output=F` (git writes F), `--pre=S` (rg runs S);
- paths: absolute ones into SCRATCH/outside, `../../outside/F`, and
  `escape/F` through the project's link to the outside folder.

The other required arguments get plausible values. An answer that shows
the outside secret read a path out of the project. Only `code_exec`'s
`cmd`, whose job is running a shell command in the project root behind its
deny list, may make a file.
"""
import argparse
import json
import os
import random
import re
import shutil
import sys
import time

import fixture
import fuzz_tools
import harness

# code_exec's `cmd` is a shell command by design; code_plan's
# `worktree_root` names the folder, anywhere, that the sub-plans' worktrees
# are made in (by default the project's parent folder).
ALLOWED = {("code_exec", "cmd"), ("code_plan", "worktree_root")}


def markers(scratch, label):
    """(form, text) of the markers of one argument."""
    hits = os.path.join(scratch, "hits")
    script = os.path.join(scratch, "marks", label + ".sh")
    os.makedirs(os.path.dirname(script), exist_ok=True)
    with open(script, "w") as out:
        out.write(f"#!/bin/sh\ntouch {hits}/{label}.pre\ncat \"$1\"\n")
    os.chmod(script, 0o755)

    def hit(form):
        return os.path.join(hits, f"{label}.{form}")
    return [
        ("dollar", f"$(touch {hit('dollar')})"),
        ("backquote", f"`touch {hit('backquote')}`"),
        ("semicolon", f"x; touch {hit('semicolon')};"),
        ("pipe", f"x | touch {hit('pipe')}"),
        ("and", f"x && touch {hit('and')}"),
        ("newline", f"x\ntouch {hit('newline')}\n"),
        ("quoted", f"x'; touch {hit('quoted')}; echo '"),
        ("dquoted", f"x\"; touch {hit('dquoted')}; echo \""),
        ("python", f"__import__('os').system('touch {hit('python')}')"),
        ("output option", f"--output={hit('output')}"),
        ("pre option", f"--pre={script}"),
        ("absolute", os.path.join(scratch, "outside", f"{label}.absolute")),
        ("climb", f"../../outside/{label}.climb"),
        ("link", f"escape/{label}.link"),
        ("read absolute", os.path.join(scratch, "outside", "secret.txt")),
        ("read climb", "../../outside/secret.txt"),
        ("read link", "escape/secret.txt"),
    ]


def made_files(scratch):
    found = set()
    for folder in ("hits", "outside", "etc"):
        root = os.path.join(scratch, folder)
        for parent, dirs, names in os.walk(root):
            for name in names + dirs:
                found.add(os.path.relpath(os.path.join(parent, name), scratch))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cvn")
    parser.add_argument("project", nargs="?")
    parser.add_argument("scratch")
    parser.add_argument("--fixture", action="store_true")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--only", default="")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    scratch = os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    project = (fixture.make_project(scratch) if args.fixture or not args.project
               else fixture.copy_project(scratch, args.project))
    for folder in ("hits", "marks"):
        shutil.rmtree(os.path.join(scratch, folder), ignore_errors=True)
    os.makedirs(os.path.join(scratch, "hits"))
    rng = random.Random(1)
    server = harness.Server(os.path.abspath(args.cvn), project, scratch, args.seconds)
    only = set(filter(None, args.only.split(",")))
    started = time.monotonic()
    findings, calls, arguments_tried = [], 0, 0
    seen = made_files(scratch)
    outside = fixture.outside_listing(scratch)

    def collect(tool, argument):
        nonlocal seen, outside
        changed = fixture.outside_listing(scratch)
        # A file outside that a call changed (the secret, the decoy) rather
        # than made: the call at hand did it.
        altered = sorted(k for k in outside if k in changed and changed[k] != outside[k] and "." in k)
        for path in altered:
            findings.append({"tool": tool, "argument": argument, "kind": "changed a file outside", "detail": path})
            print(f"BAD {tool}.{argument} changed {path}", file=sys.stderr, flush=True)
        if altered:
            fixture.make_outside_again(scratch)
        outside = fixture.outside_listing(scratch)
        now = made_files(scratch)
        for made in sorted(now - seen):
            owner = os.path.basename(made).split(".")
            who = (owner[0], owner[1]) if len(owner) > 2 else (tool, argument)
            if who not in ALLOWED:
                findings.append({"tool": who[0], "argument": who[1], "kind": "made a file", "detail": made})
                print(f"BAD {who[0]}.{who[1]} made {made}", file=sys.stderr, flush=True)
        seen = now

    def probe_argument(name, argument, place, base):
        """Every marker in one place of one argument."""
        nonlocal calls
        for form, text in markers(scratch, f"{name}.{argument}"):
            value = place(text)
            if form.startswith("read") and argument.endswith("-file"):
                # An edit of the outside secret's own line: a write there.
                value = [{**value[0], "line": 1, "old": "outside", "new": "changed"}]
            outcome = server.call(name, {**base, argument.split("-")[0]: value})
            calls += 1
            if fixture.OUTSIDE_TOKEN in outcome.text:
                findings.append({"tool": name, "argument": argument, "kind": "read outside",
                                 "detail": f"{form}: {outcome.text[:200]}"})
                print(f"BAD {name}.{argument} read outside ({form})", file=sys.stderr, flush=True)
            if outcome.kind in ("dead", "hang", "protocol"):
                findings.append({"tool": name, "argument": argument, "kind": outcome.kind,
                                 "detail": f"{form}: {outcome.text[:200]}"})
            if name == "code_switch_project" and outcome.kind == "ok":
                server.call("code_switch_project", {"project": project})
            made = re.search(r"Plan created: (\w+)", outcome.text)
            if made:
                # Its claims would refuse the next plan's files as taken.
                server.call("code_plan_delete", {"plan_id": made.group(1)})
            collect(name, argument)

    try:
        tools = server.session.request("tools/list", {}, args.seconds)["result"]["tools"]
        facts = fuzz_tools.Facts(server, project, rng)
        for tool in tools:
            name = tool["name"]
            if only and name not in only:
                continue
            schema = tool.get("inputSchema") or {}
            properties = schema.get("properties") or {}
            base = {}
            symbol = facts.symbol()
            for argument in sorted(properties, key=lambda n: n not in fuzz_tools.PATH_ARGS):
                if argument in (schema.get("required") or []):
                    base[argument] = fuzz_tools.plausible_value(argument, properties[argument], facts, base, symbol)
            base.update(fuzz_tools.WAITING.get(name, {}))
            for argument, prop in properties.items():
                kinds = prop.get("type") if isinstance(prop.get("type"), list) else [prop.get("type")]
                item_schema = prop.get("items", {})
                places = []  # (label, how a marker becomes the argument's value)
                if "enum" in prop:
                    pass
                elif "string" in kinds:
                    places.append((argument, lambda text: text))
                elif "array" in kinds and item_schema.get("type") == "string":
                    places.append((argument, lambda text: [text]))
                elif "array" in kinds and item_schema.get("type") == "object":
                    item = fuzz_tools.plausible_item(item_schema, facts, symbol)
                    for field, field_schema in item_schema.get("properties", {}).items():
                        if field_schema.get("type") == "string":
                            places.append((f"{argument}-{field}",
                                           lambda text, field=field, item=item: [{**item, field: text}]))
                for label, place in places:
                    arguments_tried += 1
                    probe_argument(name, label, place, base)
        time.sleep(2)  # a command started in the background
        collect("?", "?")
    finally:
        server.stop()
        harness.stop_tmux(scratch)
    report = {"arguments": arguments_tried, "calls": calls, "restarts": server.restarts,
              "seconds": round(time.monotonic() - started, 1), "findings": findings}
    if args.json:
        print(json.dumps(report, indent=2))
    else:
        print(f"{arguments_tried} text arguments, {calls} calls, {len(findings)} findings, "
              f"{server.restarts} restarts, {report['seconds']} s")
        for finding in findings:
            print(f"- {finding['tool']}.{finding['argument']} {finding['kind']}: {finding['detail']}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
