#!/usr/bin/python3
"""How soon the navigation tools answer right after a one-file edit.

Starts `cvn mcp` on PROJECT, already indexed under the cache folder DIR
(as `startup_peak.py --keep-cache DIR` leaves it), waits until the server
answers from its whole graph, then edits one C file at a time: a new
function at the top of the file (a probe that calls --callee, a function
of another file: code_callers leaves out callers of the callee's own file), the file
written to a temporary sibling and renamed over the old one, so a tree
hard-linked to a corpus is never written through. After a pause that lets
the watcher take the file in, it times the first `code_get` of the probe,
the first `code_callers` of --callee and the first `code_search` of the
probe's name, checks that each answer shows the new function, and puts
the file back as it was.

  edit_first_lookup.py PROJECT DIR [--edits N] [--first K] [--pause S] [--callee NAME] [--cvn PATH]

Before the timed edits a pilot edit (a file past every sequence) is made
and put back, asked until code_get shows it and then no longer does: the
warm-up answers come before the watcher has checked the tree (a minute on
a large one after files were put back), and an edit meanwhile is not taken
in. An answer shows the new function when it holds its definition line
(code_get) or its line of the matches (code_search), not merely its name,
which a "not found" answer repeats too.

--first K shifts the sequence of files edited, so that runs one after the
other edit files whose pages no earlier run read (from 500 on, K starts
as K - 500 does, one file further). The serving process's VmHWM and VmRSS
(from /proc) are printed once warm, at the pilot edit, once the watcher
takes edits in and at the end. When the pilot edit lands before any call
graph build has begun (a restart meeting an edit), a code_search and a
code_get of the pilot are timed as soon as the server's log shows the
build of the call graph over the list the edit patched begin. Prints each edit's three
latencies, then the p50 and p90 of each tool, and the tail of the log.
An answer that does not show the new function is asked again a pause
later, to tell an edit taken in late from one lost.

A server started on a tree whose files were put back after an earlier run
(or after watch_bench's edits) finds nothing changed, but the callers of
those files are still due to be linked: the edits wait until no answer
carries the start-up's notice and the symbol index is read, since lookups
meanwhile come from the stored graph and do not show edits.

Figures on the Linux 6.1 tree (56k files, 10.3M nodes; two runs of 10
edits each on different files, 3 s pause, a shared machine at load 54-62,
ms, the runs one after the other):
                  p50           p90           max
  code_get        115.6 / 94.9  272.2 / 266.5 272.2 / 266.5
  code_callers     20.9 / 20.8   96.1 / 68.2   96.1 / 68.2
  code_search     149.1 / 191.1 271.8 / 302.7 271.8 / 302.7
code_callers is of vfs_read: the probe, a caller in another file, was
shown in 4 and 1 of the 10 first answers, 3 s later in 10 and 7 of them:
the link across files comes seconds after the file's own nodes.
With the pilot edit and the stricter check, the node list patched again
from its last patch, searches in pieces and lookups made beside a whole
call graph build (10 edits a run, runs alternated; p50 ms, load at start):
                  before (load 39 / 55 / 26)   after (load 63 / 55 / 26)
  code_get        80.1 / 200.1 / 48.2          72.2 / 44.5 / 25.6
  code_search     95.9 / 123.5 / 44.1          72.2 / 48.3 / 34.0
  code_callers    78.3 /  31.5 / 30.8         143.7 / 138.6 / 72.4
The first two "after" runs lacked the lookups made beside the whole build:
one code_get each waited 68 s / 46 s for them; the third moved that wait
(12.7 s) to the code_callers that built the call graph whole after a link
whose move the journal could not name. The slowest code_get before: 4.8 s
at load 26.
Measured during a start-up index still linking the files put back, the
first code_get after an edit took 41-50 s (the whole node list read again
from a busy store) and edits were not shown by code_get at all.

Once a call graph beyond patching (a write the journal could not name, a
node list read whole again) is built by the server's background thread
while callers and callees answer from the name's slice, a lookup by name
never reads the node list whole on its path, and copies patched with 256
files are laid out anew beside the calls (runs one after the other, 10
edits each, ms p50 / p90 / max, load at start -> end):
                  before, --pause 5            after, --pause 5
                  (load 50->38; 29->19)        (load 15->29)
  code_get        8.8 / 199 / 199; 4.6 / 13 / 13     9.4 / 33 / 33
  code_callers   14.3 /  69 /  69; 8.6 / 3138 / 3138 11.4 / 141 / 141
  code_search    20.2 / 108 / 108; 11.1 / 18 / 18    16.4 / 25 / 25
                  before, --pause 0 (load 38->40)   after, --pause 0 (load 15->18)
  code_get        60.8 / 96 / 96                    44.5 / 51 / 51
  code_callers     8.6 / 14 / 14                     8.5 / 17 / 17
  code_search     27.0 / 34 / 34                    20.3 / 32 / 32
A second pair, alternated (--pause 5, load 16->12 before, 12->16 after):
  code_get        4.3 / 15 / 15                     3.9 / 12 / 12
  code_callers    8.2 / 2042 / 2042                 5.3 / 10 / 10
  code_search    12.1 / 17 / 17                    12.3 / 24 / 24
The p50 target (100 ms) held in every run of both binaries. Before, the
first code_callers after an early edit took 2-3 s: the first patch of the
call graph the warm-up had just built whole (1.1-1.6 s between the node
list's patch and the call graph's in the log), while the idle linking ran;
after, the slowest of 20 was 141 ms. With --pause 0 the answers come before the
watcher has taken the edit in (20 and 22 answers without the new function):
they time the lookups, not the edits.

With an edit's new symbols committed before the rest of its file's write,
on a store made by the server's start-up index of the whole tree (10
edits, --pause 3, runs one after the other; --first 40 and 41 edit nine
of the same files; ms p50 / p90 / max, load at start -> end):
                  before (load 55->20)     after (load 43->17)
  code_get         9.3 / 11.3 / 11.3        7.9 / 19.5 / 19.5
  code_callers    16.6 / 32.5 / 32.5       16.2 / 25.7 / 25.7
  code_search     13.6 / 22.2 / 22.2       10.4 / 32.2 / 32.2
Within the p50 target with either binary; after a 3 s pause the write's
split is long over, so the two time the same lookups.

Taken again on the lead's store of the whole tree (56,468 files, 11.67M
nodes, 15.58M edges; main at 3d0926bf; --pause 3, two runs of 10 edits one
after the other, --first 0 then 1; a machine shared with other builds,
load 20->9 and 17->15; ms p50 / p90 / max):
  code_get         4.0 / 16.0 / 16.0        4.1 / 25.3 / 25.3
  code_callers     5.5 /  9.9 /  9.9        9.8 / 88.9 / 88.9
  code_search      7.9 / 496 / 496          9.3 / 15.2 / 15.2
Every answer showed the new function; the 496 ms search was the first
edit's, beside the call graph built whole once after the start (the other
19 call graphs were patched).

The warm-up of 65-141 s measured at the end of the round before was the
start's own linking of the callers that earlier writers left due (each
`watch_bench --tree` run of 100 edits leaves ~1,500, a run of this bench
the last edit's), made inside the change check: the watcher and the read
of the copies from the store (the kept copy file is stale after any such
write) waited for it (1,461-2,796 callers, 4.4-7.6 s a start here; the
lead's log holds 10,315 callers in 78.9 s and 10,570 in 22.8 s). The
binaries are not the cause: the lead's store, one watch_bench run (100
edits, wb-s60start) before each run, ABBA, FIRST 481-484, load at start ->
end; warm-up s, ms p50 code_get / code_callers / code_search, and the
slowest code_search (always one of the first two edits'):
  cvn-s60start (30->24)  21.2 s   4.5 / 10.0 / 12.0   324
  cvn-s59start (22->29)  16.2 s   6.2 / 10.9 / 12.0   374
  cvn-s59start (36->30)  16.5 s   5.0 / 13.6 / 16.2   631
  cvn-s60start (24->25)  15.9 s   5.0 /  8.4 /  7.2   752
The p50s above the start's in the round before (beside the CI) are inside
this spread in either binary. Now a restart that finds nothing changed
links nothing itself: the server's watcher links the due callers in its
first pass, beside the calls (FIRST 485-490, ABBA against cvn-s60start):
  after        (35->42)  11.6 s   3.3 / 14.0 / 20.7   834
  cvn-s60start (40->26)  16.1 s   4.2 /  4.2 /  8.7   756
  cvn-s60start (23->17)  10.1 s   3.9 /  3.8 /  7.6    26
  after        (16->15)   5.1 s   4.4 /  5.4 /  7.7    27
  cvn-s60start (33->29)  26.0 s   8.0 /  7.2 /  7.8   762
  after        (36->41)  16.8 s  10.0 / 18.3 / 21.0  1005
(the last pair beside a test suite's run: the start's own linking of
1,339 callers took 12.7 s; after, the change check alone took 5.5 s and
the node list 11 s).
After four watch_bench runs (404 files, ~5,540 due callers; a probe
start asking the warm-up's three calls every 5 s): cvn-s60start linked
5,555 callers in 7.6 s at the start, its watcher up at 10.4 s, warm at
15.9 s (load 17); after, the watcher up at 2.1 s, warm at 5.2 s (load
22), the 5,527 due callers linked by the watcher in 5.7 s, 26 s after
the start (answers of their callees say they are still being linked
meanwhile). Two more pairs of such probe starts after one watch_bench
run each (load 12-18, ABBA): cvn-s60start warm at 10.1 and 10.1 s, after
at 5.1 and 5.1 s; the server's peak resident size up to the watcher's
recorded state 2.87 GB before, 2.58 GB after (the linking beside the
copies' read adds no peak). What is left of the warm-up is the node list
read from the store (5-10 s).
The slow first code_search (324-1005 ms in 8 of 10 runs, both binaries) is
not a regression either: an edit that lands before the start's read ahead
has built its call graph patches the node list, and that call graph is
then built whole over the list read again whole in place, under the
snapshot's lock (about 5 s here, "past a whole read of the list" in the
log); a search meanwhile waits the call wait (750 ms) and answers with the
names the store's index gives. Laying the patched list out instead of
reading it again keeps the lock free but holds two lists for seconds (the
reason it reads again: the server's peak). That call graph is now built
over the list's base and patched, the list left in place: figures in
README.md.
"""
import argparse
import json
import os
import queue
import signal
import subprocess
import threading
import time

from startup_peak import child_of, status_of


class Client:
    def __init__(self, argv, env, err):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                                        env=env, text=True)
        self.answers = queue.Queue()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            try:
                message = json.loads(line)
            except ValueError:
                continue
            if "id" in message:
                self.answers.put(message)
        self.answers.put(None)

    def send(self, method, params=None, notify=False):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        if not notify:
            self.next_id += 1
            message["id"] = self.next_id
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()
        if notify:
            return None
        while True:
            answer = self.answers.get(timeout=600)
            if answer is None or answer.get("id") == self.next_id:
                return answer

    def call(self, tool, arguments):
        started = time.time()
        answer = self.send("tools/call", {"name": tool, "arguments": arguments})
        took = time.time() - started
        if answer and "result" in answer:
            return took, "\n".join(c.get("text", "") for c in answer["result"].get("content", []))
        return took, "ERROR " + json.dumps(answer.get("error") if answer else None)


def c_files(project, wanted, first):
    """Every .c file under 64 KB, in a fixed order, from the K-th on."""
    found = []
    for folder, subfolders, files in os.walk(project):
        subfolders[:] = sorted(s for s in subfolders if not s.startswith("."))
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith(".c") and not os.path.islink(path) and os.path.getsize(path) < 64 * 1024:
                found.append(path)
    step = max(1, len(found) // 500)
    # Past the stride's ~500 places, K goes round again one file further
    # on, so that every K still edits files no other K did (K of 510 and
    # up had found no file at all).
    places = max(1, len(found) // step)
    shift = (first // places) % step
    return found[(first % places) * step + shift::step][:wanted]


def replace(path, text):
    temporary = path + ".edit-first-lookup"
    with open(temporary, "w", encoding="utf-8", errors="surrogateescape") as out:
        out.write(text)
    os.rename(temporary, path)


def shows(tool, text, probe):
    """Whether the answer shows the probe itself: a name that is not found
    is named in the answer too ("'probe' not found", "No matches for")."""
    if tool == "code_get":
        return f"int {probe}(void)" in text
    if tool == "code_search":
        return f"  {probe} (" in text
    return probe in text


def during_first_build(client, probe, logs_at_edit):
    """Times a code_search and a code_get of the pilot as soon as the
    server begins the call graph over the list the pilot's edit patched
    (the listing tables let go of, or the build's own line): the moment a
    restart's first answers meet that build."""
    markers = ("listing tables kept without their list", "call graph built whole")
    started = time.time()
    while time.time() - started < 60:
        text = server_log_since(logs_at_edit)
        if any(marker in text for marker in markers):
            break
        time.sleep(0.05)
    else:
        print("no call graph build seen within 60 s of the pilot edit", flush=True)
        return
    waited = time.time() - started
    search_took, search = client.call("code_search", {"query": probe})
    get_took, got = client.call("code_get", {"name": probe})
    print(f"as the first call graph's build began ({waited:.1f} s after the pilot showed): "
          f"code_search {search_took * 1000:.1f} ms{'' if shows('code_search', search, probe) else ' (not shown)'}, "
          f"code_get {get_took * 1000:.1f} ms{'' if shows('code_get', got, probe) else ' (not shown)'}", flush=True)


def wait_for_watcher(client, project, pause, callee, logs=()):
    """Edits one file and puts it back, asking until code_get shows the
    edit: the warm-up answers come before the watcher has checked the
    tree (a minute on a large one), and edits meanwhile are not taken in."""
    pilot = c_files(project, 1, 499)[0]
    with open(pilot, encoding="utf-8", errors="surrogateescape") as source:
        original = source.read()
    probe = f"cvn_edit_pilot_{os.getpid()}"
    started = time.time()
    # Whether the edit lands before the start's call graph is in place:
    # then the call graph is made over the list the edit patched.
    built = server_log_since(logs).count("call graph built whole")
    print(f"pilot edit with {built} call graph build(s) begun whole before it; {server_memory(client.process)}",
          flush=True)
    logs_at_edit = [(path, os.path.getsize(path) if os.path.exists(path) else 0) for path, _ in logs]
    replace(pilot, f"int {probe}(void)\n{{\n\treturn {callee}(0, 0, 0, 0);\n}}\n\n" + original)
    try:
        while not shows("code_get", client.call("code_get", {"name": probe})[1], probe):
            time.sleep(pause)
        if built == 0 and logs:
            during_first_build(client, probe, logs_at_edit)
    finally:
        replace(pilot, original)
    while shows("code_get", client.call("code_get", {"name": probe})[1], probe):
        time.sleep(pause)
    print(f"watcher taking edits in after {time.time() - started:.1f} s; {server_memory(client.process)}",
          flush=True)


def server_memory(process):
    """The serving process's peak and current resident size, in GiB
    (`cvn mcp` serves from a child of its own)."""
    figures = status_of(child_of(process.pid, time.time() + 2) or process.pid)
    return f"VmHWM {figures.get('VmHWM', 0) / 2**30:.2f} GiB, VmRSS {figures.get('VmRSS', 0) / 2**30:.2f} GiB"


def server_log_since(paths_and_starts):
    text = ""
    for path, start in paths_and_starts:
        try:
            with open(path, errors="replace") as log:
                log.seek(start)
                text += log.read()
        except OSError:
            pass
    return text


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("dir")
    parser.add_argument("--edits", type=int, default=10)
    parser.add_argument("--first", type=int, default=0)
    parser.add_argument("--pause", type=float, default=3.0)
    parser.add_argument("--callee", default="vfs_read",
                        help="a function of another file that the probe calls; its callers are asked")
    parser.add_argument("--cvn", default=os.environ.get("CVN", "cvn"))
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(SystemExit(143)))

    env = dict(os.environ, CV_NO_DAEMON="1", CV_SESSION_TOKEN_WARN="1000000000000",
               CV_SESSION_TOKEN_BLOCK="1000000000000", CVN_CACHE_ROOT=os.path.join(options.dir, "cache"),
               HOME=os.path.join(options.dir, "home"))
    log_path = os.path.join(options.dir, "edit.err")
    server_log = os.path.join(options.project, ".cvn", "mcp.log")
    server_log_start = os.path.getsize(server_log) if os.path.exists(server_log) else 0
    err = open(log_path, "w")
    client = Client([options.cvn, "mcp", "-p", options.project], env, err)
    originals = {}
    try:
        client.send("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                                   "clientInfo": {"name": "edit_first_lookup", "version": "1"}})
        client.send("notifications/initialized", notify=True)
        # Until the start-up index is done (no answer carries its notice; a
        # restart after edits re-indexes the files put back and links them,
        # minutes on a large tree, before the watcher starts) and the copies
        # are in place: every tool answers quickly.
        started = time.time()
        while True:
            slow = False
            for tool, arguments in [("code_get", {"name": "vfs_read"}), ("code_callers", {"name": "vfs_read"}),
                                    ("code_search", {"query": "vfs_read"})]:
                took, text = client.call(tool, arguments)
                slow = slow or took > 0.5 or "start-up index" in text or "still" in text.split("\n")[0]
            if not slow:
                break
            time.sleep(5)
        print(f"warm after {time.time() - started:.1f} s; {server_memory(client.process)}", flush=True)
        wait_for_watcher(client, options.project, options.pause, options.callee,
                         [(log_path, 0), (server_log, server_log_start)])

        figures = {"code_get": [], "code_callers": [], "code_search": []}
        wrong = 0
        for number, path in enumerate(c_files(options.project, options.edits, options.first)):
            with open(path, encoding="utf-8", errors="surrogateescape") as source:
                original = source.read()
            originals[path] = original
            probe = f"cvn_edit_probe_{os.getpid()}_{number}"
            replace(path, f"int {probe}(void)\n{{\n\treturn {options.callee}(0, 0, 0, 0);\n}}\n\n" + original)
            time.sleep(options.pause)
            row = []
            missing = []
            for tool, arguments in [("code_get", {"name": probe}), ("code_callers", {"name": options.callee}),
                                    ("code_search", {"query": probe})]:
                took, text = client.call(tool, arguments)
                shown = shows(tool, text, probe)
                wrong += 0 if shown else 1
                figures[tool].append(took * 1000)
                row.append(f"{tool} {took * 1000:.1f} ms{'' if shown else ' (new function not shown)'}")
                if not shown:
                    missing.append((tool, arguments, text))
            print(f"  {os.path.relpath(path, options.project)}: " + "; ".join(row), flush=True)
            for tool, arguments, text in missing:
                # Whether it shows later: a late answer, not a lost one.
                time.sleep(options.pause)
                _, again = client.call(tool, arguments)
                print(f"    {tool} without it: {text[:160]!r}; {options.pause:.0f} s later "
                      f"{'shown' if shows(tool, again, probe) else 'still missing'}", flush=True)
            replace(path, original)
            del originals[path]
            time.sleep(options.pause)
        for tool, values in figures.items():
            print(f"{tool}: p50 {percentile(values, 0.5):.1f} ms, p90 {percentile(values, 0.9):.1f} ms, "
                  f"max {max(values, default=0):.1f} ms (n={len(values)})")
        print(f"answers without the new function: {wrong}")
        print(f"server at the end: {server_memory(client.process)}")
    finally:
        for path, original in originals.items():
            replace(path, original)
        client.process.kill()
        client.process.wait()
    with open(log_path) as log:
        text = log.read()
    print("server log tail:\n" + text[-2000:])
    # How each call graph the server made in the run came about (the
    # first one, from no kept copy, is built whole): patched from the kept
    # one, or built whole again (a write the journal could not name), as
    # its log (stderr and the project's log file) tells.
    text += server_log_since([(server_log, server_log_start)])
    print(f"call graphs: {text.count('call graph patched')} patched, {text.count('call graph built whole')} built whole")


if __name__ == "__main__":
    main()
