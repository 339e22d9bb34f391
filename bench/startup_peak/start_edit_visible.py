#!/usr/bin/python3
"""How soon a file written right after a restart shows in code_get.

PROJECT is already indexed under the cache folder DIR (as
`startup_peak.py --keep-cache DIR` leaves it). With no server running,
CHANGED (a C file of PROJECT, relative) gets a function appended, so that
the start hands a file to the watcher; then `cvn mcp` starts, and a new
file beside CHANGED (`cvn_fresh_<TAG>.c`, one function) is written through
a temporary sibling and a rename: by default as soon as an answer carries
the notice that the files changed while no server ran are taken in and
being linked (the change check is over, the watcher not up yet), with
--write-at S that many seconds after the start (during the change check
on a large tree). `code_get` of the new function is then asked every 50 ms
until it shows the body; prints the seconds from the write to that answer.
CHANGED is put back and the new file removed at the end (the next start
takes both in).

  start_edit_visible.py PROJECT DIR CHANGED TAG [--write-at S] [--cvn PATH]

Figures on the Linux 6.1 tree (56k files, 11.6M nodes, 15.3M edges, a
store of the server's own index), CHANGED
drivers/net/ethernet/qlogic/qede/qede_ptp.c, binaries alternated, three
runs each, load 6-9; seconds from the write to the answer that shows it:
                                         before             after
  written at the notice                  6.42, 5.62, 8.03   0.81, 0.80, 0.81
  (first run, cold page cache)           15.85
  written 2 s after the start            9.68, 8.10, 8.93   3.29, 3.29, 4.07
Before, the watch loop set its inotify watch up only after the change
check (7-22 s) and its read of the graph's file list (4.4 s): a file
written before that was found by its first pass over the tree, 4-12 s
later. After, the server watches the tree from the start and the loop
takes what that watch saw in as soon as its own watch is up, before the
list and the first pass; a write during the change check still waits for
the check's end. Every code_get answered in 22-40 ms.

With the files the early watch sees taken in while the change check walks
and reads the tree (a worker of the loop's kind writes them; the check then
counts them as changed and hands them over with the rest), on a store of
the server's own index (11.6M nodes, 15.3M edges; no kept copy file, so
every code_get during the check took 0.81-0.85 s, most of it the wait for
the copies' read), binaries alternated, three runs each, load 13-16,
--write-at 2, seconds from the write to the answer that shows it:
  before 5.71, 3.32, 4.19            after 2.49, 1.71, 1.68
The log of the runs after: the file written 1.1 s before it is written
into the graph ("Taking in ...", then "Indexed ..." 12 ms later), nearly
all of it the structure cache's load, made with the first file taken in
(loaded sooner, the reload after the check would read it a second time);
then the next code_get, up to 0.85 s later, shows it.
"""
import argparse
import os
import subprocess
import time

import changed_restart


def replace(path, text):
    with open(path + ".cvn-edit", "w", errors="surrogateescape") as out:
        out.write(text)
    os.replace(path + ".cvn-edit", path)


class Server:
    """The server and its client as changed_restart starts and speaks them."""

    def __init__(self, options):
        self.process, self.started = changed_restart.server(options)
        self.client = changed_restart.Client(self.process)
        self.client.call("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                                        "clientInfo": {"name": "start_edit_visible", "version": "1"}})

    def tool(self, name, arguments):
        return self.client.tool(name, arguments)

    def stop(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=200)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("dir")
    parser.add_argument("changed")
    parser.add_argument("tag")
    parser.add_argument("--write-at", type=float, default=None)
    parser.add_argument("--cvn", default=os.environ.get("CVN", "cvn"))
    options = parser.parse_args()
    options.project = os.path.abspath(options.project)
    options.dir = os.path.abspath(options.dir)
    changed = os.path.join(options.project, options.changed)
    original = open(changed, errors="surrogateescape").read()
    replace(changed, original + f"\nint cvn_changed_{options.tag}(void)\n{{\n\treturn 1;\n}}\n")
    fresh = os.path.join(os.path.dirname(changed), f"cvn_fresh_{options.tag}.c")
    name = f"cvn_fresh_fn_{options.tag}"
    server = Server(options)
    try:
        if options.write_at is None:
            while "still being linked" not in server.tool("code_get", {"name": f"cvn_changed_{options.tag}"}):
                if time.time() - server.started > 300:
                    print("the linking notice never came")
                    break
                time.sleep(0.1)
        else:
            time.sleep(max(0.0, options.write_at - (time.time() - server.started)))
        replace(fresh, f"int {name}(int v)\n{{\n\treturn v * 7;\n}}\n")
        wrote = time.time()
        calls, slowest, shown = 0, 0.0, None
        while time.time() - wrote < 120:
            asked = time.time()
            text = server.tool("code_get", {"name": name})
            slowest = max(slowest, time.time() - asked)
            calls += 1
            if "v * 7" in text:
                shown = time.time() - wrote
                break
            time.sleep(0.05)
        shown_text = "never" if shown is None else f"{shown:.2f} s"
        print(f"{options.tag}: written {wrote - server.started:.2f} s after the start, shown {shown_text} after "
              f"its write ({calls} calls, slowest {slowest * 1000:.0f} ms); load "
              f"{open('/proc/loadavg').read().split()[0]}", flush=True)
    finally:
        server.stop()
        replace(changed, original)
        if os.path.exists(fresh):
            os.remove(fresh)


if __name__ == "__main__":
    main()
