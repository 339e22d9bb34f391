#!/usr/bin/env python3
"""Does a file's own relink give the call edges a whole index gave?

    edit_each_file.py --cvn build/src/cvn --project TREE --scratch /work/scratch/me/each [--ext .ts]

A trial, never a test. TREE (TypeScript or JavaScript ES modules) is copied
into the scratch folder with a file `zz_target.EXT` at its root, and `cvn mcp`
indexes the copy (a HOME and CVN_CACHE_ROOT of its own). Then each source
file in turn, alone, gets a function appended that calls `zzTarget` of that
file through an import: the edit relinks the file's calls, and the new
function's own call edge says when that relink has been written. Every other
CALLS edge (ends, call line and later lines) must be what it was: a file
linked alone must link as the whole run linked it. Each difference is
printed with the file whose edit made it, and then taken as the state the
next edit is judged against (so one flip is counted once, and flipping
back counts again).

It found what the history replays of rxjs showed only at one step: calls
of `ajax.ts` on a union alias of the project's interfaces lost or got their
link depending on which other callers a relink read with them (four of the
249 files' edits moved them on the binary before the mend, none after).
"""
import argparse
import collections
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402

CALLS = ("?[sf, sn, sl, tf, tn, tl, line, later] := *code_edge{source: s, target: t, relation: 'CALLS', "
         "call_line: line, later_lines: later}, *code_node{id: s, file_path: sf, name: sn, start_line: sl}, "
         "*code_node{id: t, file_path: tf, name: tn, start_line: tl}")
PROBE = "zz_probe"


def edges(session):
    """Every CALLS edge by stable keys, the probes' left out."""
    return collections.Counter(tuple(row) for row in session.query(CALLS) if not row[1].startswith(PROBE))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cvn", required=True)
    parser.add_argument("--project", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--ext", default=".ts", help="the source files edited (default .ts)")
    parser.add_argument("--wait", type=float, default=30, help="seconds to wait for one relink")
    parser.add_argument("--examples", type=int, default=4)
    args = parser.parse_args()
    shutil.rmtree(args.scratch, ignore_errors=True)
    tree = os.path.join(args.scratch, "tree")
    shutil.copytree(args.project, tree, ignore=shutil.ignore_patterns(".git", ".cvn", "node_modules"), symlinks=True)
    target = "zz_target"
    with open(os.path.join(tree, target + args.ext), "w") as f:
        f.write("export function zzTarget() {}\n")
    files = sorted(os.path.relpath(os.path.join(folder, name), tree)
                   for folder, _, names in os.walk(tree) for name in names
                   if name.endswith(args.ext) and not name.endswith(".d.ts") and name != target + args.ext)
    session = CvnSession(args.cvn, tree, os.path.join(args.scratch, "session"))
    unequal = 0
    try:
        before = edges(session)
        print(f"{len(files)} files, {sum(before.values())} call edges", flush=True)
        for n, rel in enumerate(files):
            up = os.path.relpath(tree, os.path.dirname(os.path.join(tree, rel)))
            module = f"./{target}" if up == "." else f"{up}/{target}"
            with open(os.path.join(tree, rel), "a") as f:
                f.write(f"\nimport {{ zzTarget as zzTarget{n} }} from '{module}';\n"
                        f"export function {PROBE}{n}() {{ zzTarget{n}(); }}\n")
            linked = (f"?[line] := *code_edge{{source: s, relation: 'CALLS', call_line: line}}, "
                      f"*code_node{{id: s, name: '{PROBE}{n}'}}")
            deadline = time.monotonic() + args.wait
            while not session.query(linked):
                if time.monotonic() > deadline:
                    print(f"{rel}: its relink wrote no probe edge in {args.wait:.0f} s", flush=True)
                    break
                time.sleep(0.25)
            # (The other callers the relink took up are written with it.)
            time.sleep(0.5)
            now = edges(session)
            if now != before:
                unequal += 1
                extra, missing = now - before, before - now
                print(f"{rel}: {sum(extra.values())} edges extra, {sum(missing.values())} missing", flush=True)
                for key in list(extra)[:args.examples]:
                    print(f"    extra   {key}", flush=True)
                for key in list(missing)[:args.examples]:
                    print(f"    missing {key}", flush=True)
                before = now
    finally:
        session.close()
    print(f"{unequal} of {len(files)} edits moved other call edges", flush=True)
    return 1 if unequal else 0


if __name__ == "__main__":
    sys.exit(main())
