#!/usr/bin/python3
"""Time and memory of the tools that read the whole graph, one call each.

Starts `cvn mcp` on PROJECT through bench/call_truth's CvnSession (HOME
and CVN_CACHE_ROOT under SCRATCH: pass the folder an indexed store already
lives under, or it indexes the tree first), makes one navigation call and
waits --warm seconds so that the server holds its kept copies, then makes
each call of the list and prints its seconds (and the CPU seconds the
server spent on it), the serving process's RSS
before it, its peak while it ran (VmHWM, reset before each call through
/proc/PID/clear_refs) and its RSS after, with the answer's length and a
digest of it. --save-answers DIR writes each answer to a file, to compare
two builds' answers call by call. The server is killed if its RSS passes
--kill-above GB.

  whole_graph_calls.py CVN PROJECT SCRATCH [--calls FILE] [--warm S]
                       [--save-answers DIR] [--kill-above GB]

A calls file holds one call a line: a tool name and its JSON arguments.

Figures on the Linux 6.1 tree (11.7M nodes, 15.6M edges; the server at
1.1-2.4 GB warm; a shared machine at load 20-40; each pair run back to
back on one store, whose answers were byte-identical), seconds and peak
above the RSS before the call, before -> after the mends that came with
this script:
  code_dead {}                       16.2-17.6 s +2.3-2.6 GB -> 10.5-15 s +1.9-2.4 GB
  code_dead {"path": "fs/ext4"}      13.9-15.8 s +1.1-1.3 GB -> 8.0-10.8 s +0.4-1.0 GB
  code_duplicates {}                 14.9 s +1.2-1.5 GB      -> 4.5-5.6 s +0.1-0.24 GB
                                     (RSS after: +1.1-1.4 GB kept -> given back)
  code_patterns_detected {}          7.0-7.5 s               -> 0.24 s
  code_imports {"name": "fs/ext4/inode.c"}  6.6-6.9 s        -> 3.6 s
and after the next round's (edges as node numbers, a file's lines held only
while its candidates are judged, one read of every file for its exports,
value uses and template uses; the cycles' pairs from one edge scan through
the kept node list), on the same store, warm at 0.8 GB, load 31-45, one
server per binary back to back, answers byte-identical, seconds (CPU
seconds) and peak above the RSS before the call:
  code_dead {}                       39.6 s (90 s) +3.6 GB   -> 16.5 s (45 s) +0.9 GB
                                     (a second call: +1.4 GB -> +0.3-0.6 GB)
  code_dead {"path": "fs/ext4"}      17.0 s (42 s) +0.3 GB   -> 10.3 s (25 s) +0.1 GB
  code_cycles {}                     15.7 s (20 s)           -> 3.2 s (8.6 s)
and after code_imports and code_hierarchy came to read the kept tables
(every file's imports and the inheritance edges derived once per graph
generation, the hierarchy's nodes picked from the kept list), same store,
load 30-45, answers byte-identical, seconds (CPU seconds), warm calls:
  code_imports {"name": "fs/ext4/inode.c"}     3.9-10 s (5-7 s)  -> 0.6-0.8 s (0.5-0.8 s)
  code_imports {"name": "include/linux/fs.h"}  4.9 s (7.9 s)     -> 0.25 s (0.2 s)
  code_hierarchy {"name": "inode"}             5.6-6.7 s (11-12 s), +0.31 GB -> 0.01 s, +0.00 GB
  (the first call after a start: 7.7 s, +0.84 GB -> 2.8 s, the server's
  kept list and tables being laid out on it; peak 1.98 GB)
and after code_type_graph came to read the kept tables too (the type's
members, the types it uses and its users picked from the tables' edges,
the hierarchy's nodes as code_hierarchy picks them, among the pass nodes
that end a member or type-use edge as well), about 11.8M nodes and 15.8M edges,
main at 9dba11d7 (load 12-20) and the build after (load 22-33) one server
each back to back on one store, the 13 answers of the calls file below
byte-identical (diffed), seconds (CPU seconds) and peak above the RSS
before the call:
  code_type_graph {"name": "inode"}        4.4-7.0 s (8.0 s) +1.06-1.09 GB -> 0.50 s (0.5 s) +0.01 GB
  code_type_graph {"name": "task_struct"}  5.3-6.6 s (8.1 s) +0.40-0.56 GB -> 0.05 s (0.1 s) +0.01 GB
  code_type_graph {"name": "device"}       4.6-6.7 s (8.3 s) +0.31-0.57 GB -> 0.20 s (0.2 s) +0.04 GB
  (RSS after the first: 0.75-0.79 GB more kept -> 0.01 GB)
The others, unchanged by it (main, load 12-20): code_dead {} 12.6 s (27.7 s)
+0.81 GB as the session's first whole-graph call, 5.4 s (22.8 s) +0.10 GB
again; code_dead fs/ext4 8.4 s +0.14 GB; code_duplicates 4.2 s +0.42 GB;
code_cycles 1.8 s; code_imports 0.65 s; code_hierarchy inode 1.5 s
+0.85 GB (the kept tables laid out on the first call that needs them),
object 0.01 s; code_patterns_detected 0.18 s; code_type 1.0 s. At load
29-57 the first code_dead {} took 73.5 s (96.9 s of CPU): the start-up's
own work (change check, the watcher's first look at every file) ran
beside it. Calls file: code_dead {}, code_dead {"path": "fs/ext4"},
code_duplicates, code_cycles, code_imports fs/ext4/inode.c,
code_hierarchy inode and object, code_type_graph inode, task_struct and
device, code_patterns_detected, code_type inode, code_dead {} again.
and after code_dead came to judge each node's being called and its being
a candidate once, side by side (each asked of the set of called ids by
the whole id five times a node on one thread before), to turn most words
of the words pass away by a bitmap of the wanted names' hashes, and to
find the classes with methods through the edges' numbering (no table of
every node by id), same store, main at 9dba11d7 then this build, one
server each back to back (load 19-21), the default calls' answers
byte-identical (diffed), seconds (CPU seconds) and peak above the RSS
before the call, warm at 1.2 GB:
  code_dead {}                       9.02 s (26.1 s) +0.51 GB -> 7.83 s (20.3 s) +0.51 GB
  code_dead {"path": "fs/ext4"}      6.10 s (17.5 s) +0.15 GB -> 4.84 s (14.3 s) +0.15 GB
and two more pairs at load 6-11 (calls: code_dead {}, fs/ext4, {} again):
  mine then main, warm 0.71 / 1.14 GB: {} 7.76 s (25.6 s) -> main 6.80 s (26.8 s),
    fs/ext4 4.34 s -> 4.81 s, {} again 5.10 s (21.2 s) -> 6.66 s (25.7 s);
  main then mine, warm 1.27 / 1.29 GB:
  code_dead {}                       6.62 s (26.3 s) +0.52 GB -> 4.63 s (20.0 s) +0.50 GB
  code_dead {"path": "fs/ext4"}      4.65 s (18.0 s) +0.18 GB -> 2.97 s (14.2 s) +0.20 GB
  code_dead {} again                 6.07 s (24.8 s) +0.24 GB -> 4.45 s (20.3 s) +0.26 GB
  (a first call from a lower warm RSS lays out the kept list's lookups
  beside it: 7.76 s from 0.71 GB; peaks unchanged, within the spread)
(others unchanged but code_type_graph inode 4.99 s +1.07 GB -> 0.61 s
+0.00, burstmem's merge: code_duplicates 3.6-3.9 s +0.43 GB, code_cycles
1.7-2.0 s, code_type 1.4-1.7 s, code_hierarchy inode 0.8-1.3 s +0.85 GB
as the first call to lay out the kept tables). The same server's first
code_dead {} with the store warm at 0.4 GB (kept tables not yet laid
out, start-up work beside it, load 23-33): main 12.2 s (46.5 s) +2.18 GB,
and an answer that differed from its later calls' while the start-up's
change check ran; this build's first call from 1.25 GB warm 7.0 s (22.0 s).
The round after, everything measured again on the same store (11.8M nodes,
15.8M edges), main at 4a055343 (load 16-23, warm 2.2 GB, the session's
first calls): code_hotspots 0.06 s, code_map 0.21 s +0.29 GB, code_summary
1.13 s (3.3 s) +0.61 GB, code_overview 0.08 s, code_cycles 1.58 s (6.7 s),
code_patterns_detected 0.15 s, code_test_coverage 7.30 s (17.1 s) +1.12 GB
(0.73 GB of it still resident after), code_dead {} 8.4 s (30 s),
code_duplicates 5.4 s (13 s); `cvn diagrams --no-upload` (/usr/bin/time
-v) 8.6 s at 1.97 GB peak RSS, this build 4.6 s and 1.96 GB, the same
files but for the manifest's times (the export was not run again: 18 GB
free, its file is 6.4 GB). Then code_test_coverage, code_dead and
code_duplicates came to read the kept graph tables (the coverage walks the
tables' numbered calls, the dead-code edges are the tables' own numbering
with no scan of the store's edges nor a map of every id, the functions to
compare are the kept list's; the dead-code words pass hashes a word from
its ends, each called node enters the called sets once, and the bodies
compared are views of their files' texts), pairs alternated main then this
build, one lock turn each, --warm 40, load 31-52 (other engineers'
builds), every answer byte-identical (diffed), seconds (CPU seconds) and
peak above the RSS before the call, main -> this build:
  code_dead {}                    8.3-14.2 s (19.5-28.3 s) +0.41-0.46 GB -> 6.6-9.6 s (15.9-20.3 s) +0.38-0.55 GB
  code_dead {"path": "fs/ext4"}   5.3-8.1 s (13.3-19.2 s)                -> 3.0-3.4 s (7.9-9.9 s)
  code_duplicates {}              4.8-6.1 s (8.2-11.7 s) +0.24-0.26 GB   -> 1.9-2.0 s (4.5-5.5 s) +0.22-0.24 GB
  code_test_coverage {}           9.0-11.4 s (13.6-15.0 s) +0.82-0.89 GB -> 0.66 s (0.6-1.1 s) +0.04-0.06 GB
                                  (RSS after: +0.43-0.48 GB kept -> given back)
  code_dead {} again              11.6-13.0 s (21.0-23.7 s), peak 3.05-3.09 GB -> 7.6-8.4 s (13.2-15.2 s), peak 2.64-2.72 GB
  code_duplicates {} again        5.5-7.1 s (8.6-9.5 s)                  -> 1.8-2.2 s (4.5-4.6 s)
(calls: those six in that order). A third pair, this build then main, at
load 21-35 (the graph had moved since: both give the new answers alike):
dead {} 3.46 s (13.8 s) -> main 7.30 s (20.3 s), fs/ext4 1.82 -> 5.22 s,
duplicates 1.30 -> 3.75 s, test_coverage 0.50 -> 8.27 s (+0.23 -> +0.93
GB), dead {} again 3.52 -> 11.58 s, duplicates again 1.39 -> 7.41 s. A server whose kept tables are not yet
laid out lays them out on the first of these calls, as on the first
listing call (+0.6 GB, then kept for all of them: code_test_coverage
0.78 s +0.61 GB from a 0.35 GB warm server; main 9.0 s +1.09 GB).
code_test_coverage {"name": "kfree"} 7.09 s -> 0.31 s, {"name":
"ext4_readdir"} 5.88 s -> 0.31 s (load 27-29).
And after code_summary came to rank its core components from counts per
endpoint (a running top five, no sorted list of every endpoint) and
code_map to keep each endpoint's call targets as runs of one array (a
vector for each of 11.8M endpoints before), one server each back to back,
load 17-28, answers byte-identical: code_summary 0.99-1.17 s (1.0-2.1 s)
+0.48-0.50 GB -> 0.35-0.40 s (0.3-0.4 s) +0.18-0.19 GB; code_map {} 0.23-0.25
s +0.29-0.30 GB, all of it kept (RSS after) -> 0.14 s +0.12 GB, 0.07 GB kept;
code_map fs/ext4 and depth 5 0.00-0.01 s both (the targets kept);
code_hotspots 0.06-0.08 s and code_cycles 1.5-2.4 s (5.1-6.9 s) unchanged.
Calls: code_map {}, {"path": "fs/ext4"}, {"depth": 5}, code_summary {}.
And after code_cycles came to take its cross-file pairs from the tables'
numbered calls (file numbers made distinct, then sorted by path; no scan
of the store's edges), load 13-14, byte-identical: code_cycles {} 0.97 s
(5.6 s) -> 0.21 s (0.2 s), {"path": "fs/"} 0.90 -> 0.15 s, {"min_size": 3,
"max_cycles": 5} 0.97 -> 0.17 s. All of this round's calls once more, one
server each, main then this build, warm 1.34 GB both, load 13-16 (the
quietest of the session), answers byte-identical, seconds (CPU seconds),
peak above the RSS before:
  code_dead {}                    5.14 s (19.8 s) +0.52 GB -> 3.07 s (12.9 s) +0.45 GB
  code_dead {"path": "fs/ext4"}   3.58 s (14.1 s) +0.20 GB -> 1.82 s (7.8 s) +0.24 GB
  code_duplicates {}              3.31 s (8.4 s) +0.43 GB  -> 1.51 s (4.9 s) +0.54 GB
  code_test_coverage {}           5.97 s (14.0 s) +0.94 GB -> 0.48 s (0.5 s) +0.23 GB
  code_cycles {}                  1.25 s (6.0 s)           -> 0.18 s (0.2 s)
  code_summary {}                 1.03 s (1.1 s) +0.45 GB  -> 0.37 s (0.4 s) +0.18 GB
  code_map {}                     0.21 s (0.3 s) +0.30 GB  -> 0.13 s (0.2 s) +0.11 GB
  code_dead {} again              7.11 s (20.4 s) +0.46 GB -> 3.38 s (12.6 s) +0.22 GB
The server's RSS at the end: main 1.90 GB, this build 2.35 GB; with
code_duplicates first from a warm server without its tables laid out
(1.37 GB), this build lays them out on that call (+1.01 GB, 1.42 s) and
holds them as every listing tool's, ending at 2.47 GB after a second call
and two code_hotspots, where main (warm 2.35 GB, tables laid out at start)
ends at 2.45 GB: the same once both hold the tables.
Then code_dead came to flag each node's being called and being named as
a type by its number (one pass over the numbered edges) where it built two
sets of the ended ids on one thread. Four pairs, one server each, main
(970cf9fb) then this build alternated, load 7-22, answers byte-identical
(and identical to 4a055343's), seconds (CPU seconds), peak above the RSS
before:
  code_dead {}                    3.04-4.33 s (12.9-14.3 s) +0.44-0.61 GB -> 2.67-3.30 s (12.5-13.6 s) +0.36-0.42 GB
  code_dead {"path": "fs/ext4"}   1.66-2.08 s (7.7-8.0 s) +0.24 GB        -> 1.37-1.68 s (7.0-7.6 s) +0.21 GB
The time's ranges overlap (one pair of the four went the other way): the
gain is about 0.5 s and 1 CPU second a call, the peak's 0.1 GB is outside
the spread.
"""
import argparse
import glob
import hashlib
import json
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402

DEFAULT_CALLS = [
    ("code_dead", {}),
    ("code_dead", {"path": "fs/ext4"}),
    ("code_duplicates", {}),
    ("code_cycles", {}),
    ("code_imports", {"name": "fs/ext4/inode.c"}),
    ("code_hierarchy", {"name": "inode"}),
    ("code_hierarchy", {"name": "object"}),
    ("code_type_graph", {"name": "inode"}),
    ("code_patterns_detected", {}),
    ("code_type", {"name": "inode"}),
    ("code_test_coverage", {}),
]


def serving_pid(pid):
    """The server itself: the session's process or its one child."""
    children = []
    for path in glob.glob(f"/proc/{pid}/task/*/children"):
        with open(path) as f:
            children += [int(p) for p in f.read().split()]
    return children[0] if children else pid


def memory(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmHWM", "VmRSS")):
                key, value = line.split(":")
                figures[key] = int(value.split()[0]) / 1048576
    return figures


def cpu_seconds(pid):
    """User and system time of the whole process so far: on a shared
    machine a steadier figure than the wall time, which the load stretches."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def watch(session, limit_gb, stop):
    while not stop.wait(0.5):
        try:
            pid = serving_pid(session.process.pid)
            if memory(pid)["VmRSS"] > limit_gb:
                print(f"RSS above {limit_gb} GB: killing the server", flush=True)
                os.kill(pid, signal.SIGKILL)
                return
        except (OSError, KeyError):
            return


def read_calls(path):
    calls = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                name, _, arguments = line.partition(" ")
                calls.append((name, json.loads(arguments or "{}")))
    return calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cvn")
    parser.add_argument("project")
    parser.add_argument("scratch")
    parser.add_argument("--calls")
    parser.add_argument("--warm", type=float, default=30)
    parser.add_argument("--save-answers")
    parser.add_argument("--kill-above", type=float, default=9)
    options = parser.parse_args()
    calls = read_calls(options.calls) if options.calls else DEFAULT_CALLS

    session = CvnSession(options.cvn, options.project, options.scratch)
    stop = threading.Event()
    threading.Thread(target=watch, args=(session, options.kill_above, stop), daemon=True).start()
    try:
        session.tool("code_type", {"name": "inode"})
        time.sleep(options.warm)
        pid = serving_pid(session.process.pid)
        print(f"warm: RSS {memory(pid)['VmRSS']:.2f} GB", flush=True)
        if options.save_answers:
            os.makedirs(options.save_answers, exist_ok=True)
        for number, (name, arguments) in enumerate(calls, 1):
            with open(f"/proc/{pid}/clear_refs", "w") as f:
                f.write("5")
            before = memory(pid)["VmRSS"]
            cpu_before = cpu_seconds(pid)
            start = time.time()
            answer = session.tool(name, arguments)
            seconds = time.time() - start
            cpu = cpu_seconds(pid) - cpu_before
            after = memory(pid)
            text = answer if isinstance(answer, str) else json.dumps(answer)
            digest = hashlib.sha256(text.encode()).hexdigest()[:12]
            print(f"{name} {json.dumps(arguments)}: {seconds:.2f} s ({cpu:.1f} s of CPU), RSS {before:.2f} GB, "
                  f"peak {after['VmHWM']:.2f} GB "
                  f"(+{after['VmHWM'] - before:.2f}), after {after['VmRSS']:.2f} GB; {len(text)} chars {digest}",
                  flush=True)
            if options.save_answers:
                with open(os.path.join(options.save_answers, f"{number:02d}-{name}.txt"), "w") as f:
                    f.write(text)
    finally:
        stop.set()
        session.close()


if __name__ == "__main__":
    main()
