#!/usr/bin/python3
"""How soon a server left to `cvn watch` answers from the watcher's writes.

Starts `cvn watch PROJECT` with its graph under DIR, waits for its first
index, then `cvn mcp -p PROJECT --no-watch` beside it, and builds that
server's copies of the graph (code_search, code_get, code_callers). Then
edits one C file at a time: a probe function at the top of the file that
calls --callee (a function of another file), written to a temporary
sibling and renamed over the old one, so a tree hard-linked to a corpus is
never written through. For each edit it times, from the watcher's commit
(the store's write stamp, read from the graph file by a read-only
connection every 5 ms), the first code_search that shows the probe and the
first code_callers of --callee that lists it, and takes the server's
processor time (user + system, /proc) over the edit, the asking included.
The file is put back and the server asked until the probe is gone before
the next edit. Last, one edit is left in while the server's answers to a
few lookups are taken, and a server started afresh (which reads the store
whole) is asked the same: the two must be the same.

  catch_up.py PROJECT DIR [--edits N] [--burst N] [--callee NAME] [--cvn PATH]

A DIR kept from an earlier run is used again (the watcher only checks the
tree), so two binaries can be timed on one store.

Prints each edit's figures, their p50 and max, and the server's lines
about how it followed the watcher (file by file or whole).

Figures on 2,749 C files copied from Linux (kernel, mm, lib, block,
net/ipv4, net/core, net/netfilter, fs/ext4, btrfs, xfs, nfs, f2fs,
security, ipc, init, drivers/net/ethernet/intel: 1.1M nodes, 1.4M edges),
8 edits, one store for both binaries, runs one after the other (ms,
p50 / max):
                                before (whole rebuild)   after (file by file)
  load 94-105 on 15 cores
  code_search after the commit  1116 / 1336              131 / 192
  code_callers after the commit 1139 / 1427              432 / 500
  server processor per edit      310 /  420               80 / 160
  load 44
  code_search after the commit   705 /  788               51 /  57
  code_callers after the commit  713 /  797              332 / 340
  server processor per edit      640 /  660               70 /  80
  server lines                   -                        33 file by file, 0 whole
  answers after a kept edit      6 of 6 the same          6 of 6 the same
A burst of 200 files saved at once (--burst 200, load 74-84), until
code_search shows every probe: before 17.4 s, 12 calls meanwhile, the
slowest 2771 ms, server processor 3240 ms; after 10.4 s, 11 calls, the
slowest 1628 ms, 960 ms (the watcher's indexing of the files sets the pace).
code_callers after waits for the watcher's linking of the probe's call
across files, which comes after the file's own nodes (about 300 ms here);
before, the whole rebuild took longer than that linking.
"""
import argparse
import os
import sqlite3
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup_peak"))
from edit_first_lookup import Client, c_files, percentile, replace  # noqa: E402


def processor_seconds(pid):
    """User and system time of the process and those it started (`cvn mcp`
    serves from a child it supervises)."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            stats[int(entry)] = (int(fields[1]), int(fields[11]) + int(fields[12]))
    family, ticks, grew = {pid}, 0, True
    while grew:
        grew = False
        for child, (parent, _) in stats.items():
            if parent in family and child not in family:
                family.add(child)
                grew = True
    ticks = sum(stats[member][1] for member in family if member in stats)
    return ticks / os.sysconf("SC_CLK_TCK")


class StampWatch:
    """The moment the store's write stamp first changed since `changed_at`
    was set to None: the watcher's first commit of an edit."""

    def __init__(self, graph_file):
        self.graph_file = graph_file
        self.changed_at = None
        self.stop = False
        threading.Thread(target=self._run, daemon=True).start()

    def _stamp(self, db):
        try:
            return tuple(db.execute('SELECT relation, stamp FROM "_dl_write_stamp" ORDER BY relation').fetchall())
        except sqlite3.Error:
            return None

    def _run(self):
        db = sqlite3.connect(f"file:{self.graph_file}?mode=ro", uri=True, timeout=1)
        last = self._stamp(db)
        while not self.stop:
            now = self._stamp(db)
            if now is not None and now != last:
                if self.changed_at is None:
                    self.changed_at = time.time()
                last = now
            time.sleep(0.005)


def find_graph_file(cache):
    for folder, _, files in os.walk(cache):
        if "graph.datalog" in files:
            return os.path.join(folder, "graph.datalog")
    return None


def ask_until(client, tool, arguments, wanted, bound=120):
    started = time.time()
    while time.time() - started < bound:
        _, text = client.call(tool, arguments)
        if wanted(text):
            return time.time()
        time.sleep(0.01)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("dir")
    parser.add_argument("--edits", type=int, default=8)
    parser.add_argument("--callee", default="ipc_init_proc_interface")
    parser.add_argument("--burst", type=int, default=0, help="then save this many files at once")
    parser.add_argument("--cvn", default=os.environ.get("CVN", "cvn"))
    options = parser.parse_args()
    project = os.path.abspath(options.project)
    os.makedirs(os.path.join(options.dir, "home"), exist_ok=True)
    os.makedirs(os.path.join(options.dir, "run"), exist_ok=True)
    env = dict(os.environ, CV_NO_DAEMON="1", CVN_NO_TELEMETRY="1", CV_COMPRESS="none",
               CV_SESSION_TOKEN_WARN="1000000000000", CV_SESSION_TOKEN_BLOCK="1000000000000",
               CVN_CACHE_ROOT=os.path.join(options.dir, "cache"), HOME=os.path.join(options.dir, "home"),
               XDG_RUNTIME_DIR=os.path.join(options.dir, "run"))
    watch_log = os.path.join(options.dir, "watch.err")
    # The server logs how it followed the watcher there, after what earlier runs logged.
    mcp_log = os.path.join(project, ".cvn", "mcp.log")
    mcp_log_start = os.path.getsize(mcp_log) if os.path.exists(mcp_log) else 0
    server_log = os.path.join(options.dir, "server.err")
    watch = subprocess.Popen([options.cvn, "watch", project], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=open(watch_log, "w"))
    client = None
    originals = {}
    try:
        started = time.time()
        # Done once its log has been quiet for 10 s after its first check
        # (a tree indexed by an earlier run is only checked).
        size, quiet_since = -1, time.time()
        while True:
            if watch.poll() is not None:
                raise SystemExit("cvn watch ended:\n" + open(watch_log).read())
            text = open(watch_log).read()
            if len(text) != size:
                size, quiet_since = len(text), time.time()
            elif "Checking for files that need indexing" in text and time.time() - quiet_since > 10:
                break
            time.sleep(0.5)
        print(f"watcher indexed in {time.time() - started:.1f} s", flush=True)
        graph_file = find_graph_file(env["CVN_CACHE_ROOT"])
        client = Client([options.cvn, "mcp", "-p", project, "--no-watch"], env, open(server_log, "w"))
        client.send("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                                   "clientInfo": {"name": "catch_up", "version": "1"}})
        client.send("notifications/initialized", notify=True)
        started = time.time()
        while True:
            slow = False
            for tool, arguments in [("code_search", {"query": options.callee}), ("code_get", {"name": options.callee}),
                                    ("code_callers", {"name": options.callee})]:
                took, _ = client.call(tool, arguments)
                slow = slow or took > 0.5
            if not slow:
                break
            time.sleep(2)
        print(f"server copies built in {time.time() - started:.1f} s", flush=True)
        stamps = StampWatch(graph_file)
        pid = client.process.pid
        search_after, callers_after, processor = [], [], []
        for number, path in enumerate(c_files(project, options.edits, 3)):
            with open(path, encoding="utf-8", errors="surrogateescape") as source:
                original = source.read()
            originals[path] = original
            probe = f"cvn_catch_up_probe_{os.getpid()}_{number}"
            # The relinking after the last file put back is over.
            time.sleep(2.0)
            stamps.changed_at = None
            before = processor_seconds(pid)
            replace(path, f"int {probe}(void)\n{{\n\treturn {options.callee}(0, 0, 0, 0);\n}}\n\n" + original)
            # Asked from the edit on: an answer before the commit is not fresh.
            found = ask_until(client, "code_search", {"query": probe}, lambda text: f"  {probe} (" in text)
            listed = ask_until(client, "code_callers", {"name": options.callee}, lambda text: probe in text, 60)
            used = processor_seconds(pid) - before
            committed = stamps.changed_at
            replace(path, original)
            del originals[path]
            ask_until(client, "code_search", {"query": probe}, lambda text: f"  {probe} (" not in text)
            if found is None or committed is None:
                print(f"{os.path.relpath(path, project)}: not shown (found {found}, committed {committed})",
                      flush=True)
                continue
            search_after.append((found - committed) * 1000)
            if listed is not None:
                callers_after.append((listed - committed) * 1000)
            processor.append(used * 1000)
            print(f"{os.path.relpath(path, project)}: code_search {search_after[-1]:.0f} ms, code_callers "
                  f"{'-' if listed is None else f'{callers_after[-1]:.0f} ms'} after the commit; "
                  f"server processor {used * 1000:.0f} ms", flush=True)
        if options.burst:
            # Many files saved at once (a branch switch): asked all along,
            # until the last file's probe shows.
            paths = c_files(project, options.burst, 20)
            probes = []
            time.sleep(2.0)
            stamps.changed_at = None
            before = processor_seconds(pid)
            started = time.time()
            for number, path in enumerate(paths):
                with open(path, encoding="utf-8", errors="surrogateescape") as source:
                    original = source.read()
                originals[path] = original
                probes.append(f"cvn_catch_up_burst_{os.getpid()}_{number}")
                replace(path, f"int {probes[-1]}(void)\n{{\n\treturn 0;\n}}\n\n" + original)
            calls, slowest = 0, 0.0

            def all_shown(text):
                return all(f"  {probe} (" in text for probe in probes)

            while time.time() - started < 300:
                took, text = client.call("code_search", {"query": f"cvn_catch_up_burst_{os.getpid()}", "limit": 1000})
                calls += 1
                slowest = max(slowest, took)
                if all_shown(text):
                    break
            print(f"burst of {len(paths)} files: all shown {(time.time() - started) * 1000:.0f} ms after the "
                  f"writes began; {calls} calls meanwhile, slowest {slowest * 1000:.0f} ms; server processor "
                  f"{(processor_seconds(pid) - before) * 1000:.0f} ms", flush=True)
            for path in paths:
                replace(path, originals.pop(path))
            ask_until(client, "code_search", {"query": probes[-1]}, lambda text: f"  {probes[-1]} (" not in text)
        stamps.stop = True
        # The answers of copies patched from the watcher's writes, against
        # those of a server that reads the store whole: one edit left in.
        path = c_files(project, 1, 7)[0]
        with open(path, encoding="utf-8", errors="surrogateescape") as source:
            original = source.read()
        originals[path] = original
        probe = f"cvn_catch_up_kept_{os.getpid()}"
        replace(path, f"int {probe}(void)\n{{\n\treturn {options.callee}(0, 0, 0, 0);\n}}\n\n" + original)
        ask_until(client, "code_callers", {"name": options.callee}, lambda text: probe in text, 60)
        time.sleep(5)
        asked = [("code_search", {"query": probe}), ("code_get", {"name": probe}),
                 ("code_callers", {"name": options.callee}), ("code_callees", {"name": probe}),
                 ("code_get", {"name": options.callee})]
        stem = os.path.splitext(os.path.basename(path))[0].replace("-", "_")
        asked.append(("code_search", {"query": stem}))

        def answers(asking):
            return [asking.call(tool, arguments)[1].split("\n[session:")[0] for tool, arguments in asked]

        followed = answers(client)
        client.process.stdin.close()
        client.process.wait(timeout=60)
        client = Client([options.cvn, "mcp", "-p", project, "--no-watch"], env, open(server_log, "a"))
        client.send("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                                   "clientInfo": {"name": "catch_up", "version": "1"}})
        client.send("notifications/initialized", notify=True)
        # A first call's notices (a hint about tools not run yet) are the session's, not the graph's.
        client.call("code_search", {"query": options.callee})
        fresh = answers(client)
        same = sum(a == b for a, b in zip(followed, fresh))
        print(f"answers after a kept edit: {same} of {len(asked)} the same as a server reading the store whole")
        for (tool, arguments), a, b in zip(asked, followed, fresh):
            if a != b:
                print(f"  {tool} {arguments} differs:\n--- followed\n{a[:2000]}\n--- whole\n{b[:2000]}")
        for name, values in [("code_search after commit", search_after), ("code_callers after commit", callers_after),
                             ("server processor per edit", processor)]:
            print(f"{name}: p50 {percentile(values, 0.5):.0f} ms, max {max(values, default=0):.0f} ms "
                  f"({len(values)} edits)")
    finally:
        for path, original in originals.items():
            replace(path, original)
        if client:
            client.process.stdin.close()
            try:
                client.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                client.process.kill()
        watch.terminate()
        try:
            watch.wait(timeout=30)
        except subprocess.TimeoutExpired:
            watch.kill()
    with open(mcp_log, errors="replace") as log:
        log.seek(mcp_log_start)
        followed = [line.split("outside writes ", 1)[1].strip() for line in log if "outside writes" in line]
    print(f"server lines: {sum('file by file' in l for l in followed)} file by file, "
          f"{sum('whole' in l for l in followed)} whole")


if __name__ == "__main__":
    main()
