#!/usr/bin/python3
"""How long a restarted server answers from a stale graph without saying so.

PROJECT is a git repository with two branches; FILES lists (one a line,
relative to PROJECT) the files where the second branch differs, each of
which defines `cvn_burst_<n>(int value)` returning `value + <n>` and
`cvn_burst_<n>_caller` calling the next file's function (n is the line's
number from 0), as a branch switch of a few hundred files leaves them.

  restart_notice.py PROJECT DIR --index BRANCH [--cvn PATH]
  restart_notice.py PROJECT DIR --switch BRANCH --files FILES [--seconds S] [--cvn PATH]

--index checks BRANCH out and indexes it under the cache folder DIR (until
the watcher records its index state). --switch checks BRANCH out with no
server running, starts `cvn mcp`, sends `initialize` and asks, over and
over for S seconds (default 60), code_get and code_callers of the last
files' functions: each answer is right (the body the branch gives, the
caller listed), or wrong with a notice (it says the graph is being
checked or re-indexed), or wrong with none: the fault measured. Prints the
seconds to the first answer, the last wrong answer without notice, the
last answer with a notice, and the counts; then checks the first branch
out again (without a server) for the next run. With no FILES line left
over (the same branch as indexed) every answer must be right, and only
those during the change detection carry a notice.

Figures on the Linux 6.1 tree (56k files, 10.4M nodes, 13.6M edges), a
git repository of a hard-linked copy with a second branch that appends the
two functions to 200 .c files (198 of them indexed), switched back and forth
with no server running, each run 100 s; the server wrapped in
/usr/bin/time for its peak RSS; a shared machine, load at each run's start:
                         first answer  wrong w/o notice  peak RSS   load
 kept copy file matching the store
  before                 1.70 s        0                 4.06 GB    21
  after                  0.56 s        0                 2.59 GB    12
 (the same, switched back)
  after                  0.83 s        0                 2.88 GB    35
 kept copy file written for the store before the last switch
  before                 13.88, 11.27 s  0               7.39, 7.19 GB  37, 22
  after                  0.95, 0.93 s  0                 6.93, 7.00 GB  18, 16
 (the same, switched back: kfree asked, which the store holds)
  before                 0.27, 0.24 s  0                 6.91 GB    40, 27
  after                  0.28, 0.21, 0.15 s  0           7.20, 7.02, 7.18 GB  42, 12, 14
Before, a name the stored graph lacks (a function the switch adds) waited
for the whole node list read from the store when no kept copy file
matched, and a call graph asked for while the workers were still writing
the switched files was built whole again, every edge read; after, such a
name is answered at once with the notice, and the call graph is patched up
to the generation it stands for.
Taken again (a store of the server's own index, 526 s at load ~35; runs of
150 s, 100 s for the matching file, one after the other; load at start)
with copies that come from the store (no kept copy file for the store as
it is) read once the switched files are taken in and linked, instead of
beside the take-in, and each copy's scratch handed back before the next:
                         first answer  wrong w/o notice  peak RSS   load
 kept copy file written for the store before the last switch
  before                 0.93 s        0                 6.91 GB    12
  after                  0.88 s        0                 4.02 GB    16
  (read after the take-in, scratch kept: 0.89 s, 4.77 GB, load 18)
 (the same, switched back: kfree asked)
  before                 0.33 s        0                 7.35 GB    28
  after                  0.14 s        0                 3.93 GB    14
  (read after the take-in, scratch kept: 0.20 s, 4.30 GB, load 13)
 kept copy file matching the store
  before (switch)        0.34 s        0                 2.46 GB    18
  after (switched back)  1.59 s        0                 2.55 GB    14
  (a road the change leaves as it was; the file read in 1.4 s that run)
The stale-file peak came from the copies read beside the take-in: the
node list read whole, patched as files came in, then read again with the
call graph once their calls were linked (two whole lists on top of the
take-in). The copies then read once, the peak is that of one read (the
call graph built over the node list and the tables): 3.8-3.9 GB while it
runs, 3.1 GB once it is done. Calls meanwhile answer from the store's rows
of the names asked (the being-checked notice where it applies), as they
do while copies are read.
"""
import argparse
import os
import subprocess
import time

# The server, its client and the count of index state snapshots in its log.
import changed_restart
from changed_restart import Client, server

NOTICE_MARKS = ("re-indexed", "being checked", "being linked", "start-up index")


def git(options, *args):
    subprocess.run(["git", "-C", options.project, *args], check=True)


def index(options):
    git(options, "checkout", "-q", options.index)
    changed_restart.index(options, "restart_notice")


def switch(options):
    back = subprocess.run(["git", "-C", options.project, "rev-parse", "--abbrev-ref", "HEAD"], check=True,
                          capture_output=True, text=True).stdout.strip()
    files = [line for line in open(options.files).read().split("\n") if line] if options.files else []
    git(options, "checkout", "-q", options.switch)
    changed = back != options.switch and bool(files)
    # The last three files' functions: the caller of n is in file n-1.
    probes = [len(files) - 1 - k for k in range(3)] if changed else []
    load = open("/proc/loadavg").read().split()[0]
    process, started = server(options)
    if options.verbose:
        print("started at", time.strftime("%H:%M:%S", time.gmtime(started)) + f".{int(started % 1 * 1000):03d} UTC")
    client = Client(process)
    client.call("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                               "clientInfo": {"name": "restart_notice", "version": "1"}})
    first_at = last_silent = last_notice = None
    counts = {"right": 0, "noticed": 0, "silent": 0}
    timeline = []
    while time.time() - started < options.seconds:
        asks = []
        for n in probes:
            asks.append(("code_get", {"name": f"cvn_burst_{n}"}, f"return value + {n};"))
            asks.append(("code_callers", {"name": f"cvn_burst_{n}"}, f"cvn_burst_{n - 1}_caller"))
        if not probes:
            asks.append(("code_get", {"name": "kfree"}, "kfree"))
        for tool, arguments, right in asks:
            text = client.tool(tool, arguments)
            at = time.time() - started
            if first_at is None:
                first_at = at
                if options.verbose:
                    print(f"first answer ({tool}): {text[-400:]}")
            noticed = any(mark in text for mark in NOTICE_MARKS)
            if noticed:
                last_notice = at
            if right in text:
                kind = "right"
            elif noticed:
                kind = "noticed"
            else:
                kind = "silent"
                last_silent = at
            counts[kind] += 1
            timeline.append(f"{at:6.2f} {tool} {arguments['name']}: {kind}{' +notice' if noticed and kind == 'right' else ''}")
        time.sleep(0.05)
    process.stdin.close()
    process.wait()
    git(options, "checkout", "-q", back)

    def seconds(at):
        return "never" if at is None else f"{at:.2f} s"

    if options.verbose:
        print("\n".join(timeline))
    print(f"{len(files) if changed else 0} files changed: first answer at {seconds(first_at)}; last wrong answer "
          f"without notice at {seconds(last_silent)}; last notice at {seconds(last_notice)}; {counts['right']} right, "
          f"{counts['noticed']} wrong with a notice, {counts['silent']} wrong without; load {load} at start",
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("dir")
    parser.add_argument("--cvn", default=os.environ.get("CVN", "cvn"))
    parser.add_argument("--index")
    parser.add_argument("--switch")
    parser.add_argument("--files")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()
    options.project = os.path.abspath(options.project)
    # The server works in the project folder: a relative cache folder would
    # put the store inside the tree it indexes.
    options.dir = os.path.abspath(options.dir)
    os.makedirs(options.dir, exist_ok=True)
    if options.index:
        index(options)
    elif options.switch:
        switch(options)


if __name__ == "__main__":
    main()
