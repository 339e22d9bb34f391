#!/usr/bin/env python3
"""How long the links into files a checkout rewrites are gone, under `cvn mcp`.

A trial, never a test. `git checkout` (and `git merge`) unlinks each file it
changes and writes it again; this flips a repository between two commits
under a running server and, for each switch, polls the graph
(`code_query`) for the CALLS edges from files the switch leaves alone into
the files it changes, and reads the server's log for when the last changed
file was taken in and how many were removed on the way.

    checkout_window.py --cvn build/src/cvn --scratch /work/scratch/me/cw --small --flips 8
    checkout_window.py --cvn build/src/cvn --scratch /work/scratch/me/cw \\
        --project /work/scratch/me/cvn-clone --commits 42ca3175 e6543908 --flips 4

`--small` makes the project itself (a C++ header and source gaining and
losing one function, four sources calling its twelve functions, an unchanged
test calling all twelve); `--gap S` removes the changed files S seconds
before each checkout instead of letting git unlink and write them at once;
`--merge` makes the switch to the second commit (a merge) by `git merge` of
its other parents, as the history trial does.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402

NAMES = [f"step_{i}" for i in range(12)]
LOG_LINE = re.compile(r"^(\S+Z) .*?(Indexed|Removed) (\S+?)(?::| from graph)")
SOURCES = (".cpp", ".cc", ".h", ".hpp", ".c", ".py", ".js", ".mjs", ".ts")


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True, text=True).stdout


def make_small(repo):
    """Commits `one` and `two` (whose library gains `extra_step`, which the users call)."""
    shutil.rmtree(repo, ignore_errors=True)
    os.makedirs(repo)
    git(repo, "init", "-q")
    git(repo, "config", "user.email", "cw@example.com")
    git(repo, "config", "user.name", "cw")
    for commit, extra in (("one", False), ("two", True)):
        files = {
            "lib.h": "#pragma once\nnamespace lib {\n" + "".join(f"int {n}(int x);\n" for n in NAMES)
                     + ("int extra_step(int x);\n" if extra else "") + "}\n",
            "lib.cpp": '#include "lib.h"\nnamespace lib {\n' + "".join(
                f"int {n}(int x) {{\n  return x + {i};\n}}\n\n" for i, n in enumerate(NAMES))
                + ("int extra_step(int x) {\n  return x * 3;\n}\n" if extra else "") + "}\n",
            "lib_test.cpp": '#include "lib.h"\nint run_all(int v) {\n  int total = 0;\n'
                            + "".join(f"  total += lib::{n}(v);\n" for n in NAMES) + "  return total;\n}\n",
        }
        for k in range(4):
            files[f"user_{k}.cpp"] = '#include "lib.h"\n' + "".join(
                f"int use_{k}_{n}(int v) {{\n  return lib::{n}(v){' + lib::extra_step(v)' if extra else ''};\n}}\n"
                for n in NAMES)
        for name, text in files.items():
            with open(os.path.join(repo, name), "w") as f:
                f.write(text)
        git(repo, "add", "-A")
        git(repo, "commit", "-q", "-m", commit)
        git(repo, "branch", commit)
    return "one", "two"


def quoted(items):
    return "[" + ", ".join(json.dumps(i) for i in items) + "]"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvn", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--small", action="store_true")
    parser.add_argument("--project", help="a git repository (cloned, never changed)")
    parser.add_argument("--commits", nargs=2, metavar=("FROM", "TO"))
    parser.add_argument("--flips", type=int, default=4)
    parser.add_argument("--gap", type=float, default=0)
    parser.add_argument("--merge", action="store_true")
    parser.add_argument("--settle", type=float, default=12, help="seconds the links must hold still")
    args = parser.parse_args()
    repo = os.path.join(args.scratch, "proj")
    if args.small:
        first, second = make_small(repo)
    else:
        if not os.path.isdir(repo):
            subprocess.run(["git", "clone", "-q", args.project, repo], check=True)
        first, second = args.commits
    git(repo, "checkout", "-q", "-f", "-B", "cw", first)
    changed = [p for p in git(repo, "diff", "--name-only", first, second).split() if p.endswith(SOURCES)]
    targets = quoted("./" + p for p in changed)
    names = {os.path.basename(p) for p in changed}
    into = ("?[count(s)] := *code_edge{source: s, target: t, relation: 'CALLS'}, *code_node{id: t, file_path: f}, "
            f"is_in(f, {targets})")
    within = into + f", *code_node{{id: s, file_path: g}}, is_in(g, {targets})"

    shutil.rmtree(os.path.join(args.scratch, "cvn"), ignore_errors=True)
    started = time.monotonic()
    session = CvnSession(args.cvn, repo, os.path.join(args.scratch, "cvn"))
    print(f"start-up index {time.monotonic() - started:.0f} s; {len(changed)} source files differ", flush=True)
    log_path = os.path.join(repo, ".cvn", "mcp.log")

    def count(script):
        rows = session.query(script)
        return rows[0][0] if rows else 0

    def links():
        # (One read each: the two counts may straddle a write.)
        return count(into) - count(within)

    def settled():
        last, since = None, time.monotonic()
        while time.monotonic() - since < args.settle:
            now = (links(), "still being linked" in "".join(session.tool_items("code_callers", {"name": "main"})))
            if now != last:
                last, since = now, time.monotonic()
            time.sleep(1)
        return last[0]

    try:
        to = second
        before = settled()
        for flip in range(args.flips):
            with open(log_path, errors="replace") as f:
                f.seek(0, 2)
                mark = f.tell()
            if args.gap:
                for path in changed:
                    if os.path.exists(os.path.join(repo, path)):
                        os.remove(os.path.join(repo, path))
                time.sleep(args.gap)
            t0, wall0 = time.monotonic(), datetime.datetime.now(datetime.timezone.utc)
            parents = git(repo, "rev-list", "--parents", "-n", "1", to).split()[1:]
            if args.merge and to == second and len(parents) > 1:
                try:
                    git(repo, "merge", "-q", "--no-ff", "--no-edit", *parents[1:])
                except subprocess.CalledProcessError:
                    git(repo, "merge", "--abort")
                    git(repo, "checkout", "-q", "-f", "-B", "cw", to)
            else:
                git(repo, "checkout", "-q", "-f", "-B", "cw", to)
            series = []
            while time.monotonic() - t0 < 120:
                series.append((time.monotonic() - t0, links()))
                with open(log_path, errors="replace") as f:
                    f.seek(mark)
                    seen = f.read()
                if time.monotonic() - t0 > 6 and "Cross-file call resolution" in seen:
                    break
                time.sleep(0.2)
            after = settled()
            low = min(before, after)
            below = sum(b[0] - a[0] for a, b in zip(series, series[1:]) if a[1] < low)
            taken = [m for m in map(LOG_LINE.match, seen.splitlines()) if m and m.group(3) in names]
            last_in = max((datetime.datetime.fromisoformat(m.group(1).replace("Z", "+00:00")) - wall0).total_seconds()
                          for m in taken) if taken else None
            removals = sum(1 for m in taken if m.group(2) == "Removed")
            print(f"switch {flip} to {to[:8]}: links into the changed files {before} before, {after} after, "
                  f"fewest {min(n for _, n in series)}, below both for {below:.1f} s; last changed file taken in "
                  f"{'-' if last_in is None else f'{last_in:.1f} s'} after the switch ({removals} removed on the way)",
                  flush=True)
            before = after
            to = first if to == second else second
    finally:
        session.close()


if __name__ == "__main__":
    main()
