#!/usr/bin/python3
"""How soon a server restarted on a tree that changed while no server ran
answers the changed files.

With the server stopped, appends to N source files of PROJECT (already
indexed under the cache folder DIR, as `--index` leaves it) a new function
and a caller of another file's new function, each written to a temporary sibling
and renamed (the tree may be a hard-linked copy), then starts `cvn mcp`,
sends `initialize`, and asks for the last edited file's new function over
and over: the seconds from the process's start to the first code_get that
shows its body and the first code_callers that lists its caller, and to
the watcher's index state snapshot (the changed files linked across the
tree and recorded). The answers before the right one are counted, with
how many of them said the file was being re-indexed.

  changed_restart.py PROJECT DIR --index [--cvn PATH]
  changed_restart.py PROJECT DIR --files N [--runs R] [--cvn PATH]

Each run edits files no earlier run edited (the round is kept in
DIR/changed_restart.round).

Figures on fs/, kernel/, mm/, net/, include/ and drivers/net/ of Linux 6.1
(15,307 files, 3.5M nodes, 4.6M edges; a full index 348 s), no kept-copy
file, a shared machine at load 37-64; seconds from the start, runs one
after the other:
  files  code_get right   code_callers right   snapshot   first answer
  1      9.8, 12.6, 11.6  9.8, 12.6, 11.5      69-72      the same call
  10     14.8, 19.6, 10.0 14.7, 19.4, 9.7      67-122     the same call
  200    39.9, 19.8, 16.0 100.3, 49.0, 21.2    143-188    1.7, 18.2, 14.6
With 1 and 10 files, the files are in 3-6 s after the start (detection
2.4-4.4 s, the take-in a second); the first call, sent at once, answers
from the stored graph within the wait for the detection and comes back
only after 10-15 s, the next is right. With 200 the take-in runs 16-24 s
(8-12 files a second beside the watcher's first pass): 3, 224 and 62 of
the answers before the right one said the file was being re-indexed;
the others came from copies of the graph not yet patched with files
already written. code_callers waits for the idle relinking (the caller is
in another of the 200 files, a burst the workers leave to it). The
snapshot waits for the cross-file taint refresh, which parses every file
at each start (51-91 s).
"""
import argparse
import json
import os
import random
import subprocess
import time


def server(options):
    env = dict(os.environ, CV_NO_DAEMON="1", CV_SESSION_TOKEN_WARN="1000000000000",
               CV_SESSION_TOKEN_BLOCK="1000000000000", CV_NO_SUPERVISE="1", CVN_NO_TELEMETRY="1",
               CVN_CACHE_ROOT=os.path.join(options.dir, "cache"), HOME=os.path.join(options.dir, "home"))
    err = open(os.path.join(options.dir, "server.err"), "w")
    started = time.time()
    process = subprocess.Popen([options.cvn, "mcp", "-p", options.project], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=err, env=env, text=True)
    return process, started


class Client:
    def __init__(self, process):
        self.process = process
        self.next_id = 1

    def call(self, method, params=None):
        self.next_id += 1
        wanted = self.next_id
        message = {"jsonrpc": "2.0", "id": wanted, "method": method}
        if params is not None:
            message["params"] = params
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()
        while True:
            line = self.process.stdout.readline()
            if not line:
                return None
            answer = json.loads(line)
            if answer.get("id") == wanted:
                return answer

    def tool(self, name, arguments):
        answer = self.call("tools/call", {"name": name, "arguments": arguments})
        if answer is None:
            return "LOST"
        if "error" in answer:
            return "ERROR " + answer["error"].get("message", "")
        return "\n".join(c.get("text", "") for c in answer["result"].get("content", []))


def log_text(options):
    try:
        with open(os.path.join(options.project, ".cvn", "mcp.log"), errors="replace") as log:
            return log.read()
    except OSError:
        return ""


def snapshots(options):
    return log_text(options).count("Index state snapshot")


def index(options, client_name="changed_restart"):
    """Serves the project until its graph is written and linked, then stops."""
    before = snapshots(options)
    process, started = server(options)
    client = Client(process)
    client.call("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                               "clientInfo": {"name": client_name, "version": "1"}})
    while snapshots(options) == before:
        time.sleep(2)
    print(f"indexed and linked in {time.time() - started:.0f} s")
    process.stdin.close()
    process.wait()


def source_files(project):
    found = []
    for folder, dirs, files in os.walk(project):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        found.extend(os.path.join(folder, f) for f in sorted(files) if f.endswith(".c"))
    return found


def append(path, addition):
    with open(path, "rb") as source:
        text = source.read()
    temp = path + ".cvn-edit"
    with open(temp, "wb") as out:
        out.write(text + addition.encode())
    os.replace(temp, path)


def probe_name(round_number, number):
    return f"cvn_probe_{round_number}_{number}"


def edit(files, round_number):
    """Each file gets a function of its own; the caller of each is in the
    file edited before it (the first file's in the last one's), so that
    code_callers, which leaves out callers in the same file, has one to
    show once the calls across files are linked. With one file, the caller
    is in the same file, and its right answer counts that caller."""
    for number, path in enumerate(files):
        name = probe_name(round_number, number)
        callee = probe_name(round_number, (number + 1) % len(files))
        append(path, f"\n\nint {name}(int value)\n{{\n\treturn value + {number};\n}}\n\n"
                     f"int {callee}_caller(void)\n{{\n\treturn {callee}(1);\n}}\n")


def one_run(options, round_number):
    rng = random.Random(round_number)
    files = rng.sample(source_files(options.project), options.files)
    edit(files, round_number)
    probe = probe_name(round_number, len(files) - 1)
    relative = os.path.relpath(files[-1], options.project)
    before = snapshots(options)
    load = open("/proc/loadavg").read().split()[0]
    process, started = server(options)
    client = Client(process)
    client.call("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                               "clientInfo": {"name": "changed_restart", "version": "1"}})
    got_at = callers_at = first_at = None
    wrong = noticed = 0
    while got_at is None or callers_at is None:
        if got_at is None:
            text = client.tool("code_get", {"name": probe})
            first_at = first_at or time.time() - started
            if f"return value + {len(files) - 1};" in text:
                got_at = time.time() - started
            else:
                wrong += 1
                noticed += "re-indexed" in text
        if callers_at is None:
            text = client.tool("code_callers", {"name": probe})
            if f"{probe}_caller" in text or (len(files) == 1 and "1 self/same-file caller omitted" in text):
                callers_at = time.time() - started
            else:
                wrong += 1
                noticed += "re-indexed" in text
        if time.time() - started > 600:
            break
        time.sleep(0.05)
    while snapshots(options) == before and time.time() - started < 900:
        time.sleep(0.5)
    linked_at = time.time() - started
    process.stdin.close()
    process.wait()
    def seconds(at):
        return "never" if at is None else f"{at:.2f} s"

    print(f"{options.files} files ({relative}): code_get right at {seconds(got_at)}, code_callers at "
          f"{seconds(callers_at)}, snapshot at {linked_at:.1f} s; first answer at {seconds(first_at)}; "
          f"{wrong} answers before ({noticed} saying "
          f"re-indexed); load {load} at start, {open('/proc/loadavg').read().split()[0]} at end", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("dir")
    parser.add_argument("--cvn", default=os.environ.get("CVN", "cvn"))
    parser.add_argument("--index", action="store_true")
    parser.add_argument("--files", type=int, default=1)
    parser.add_argument("--runs", type=int, default=1)
    options = parser.parse_args()
    options.project = os.path.abspath(options.project)
    # The server works in the project folder: a relative cache folder would
    # put the store inside the tree it indexes.
    options.dir = os.path.abspath(options.dir)
    os.makedirs(options.dir, exist_ok=True)
    if options.index:
        index(options)
        return
    round_file = os.path.join(options.dir, "changed_restart.round")
    for _ in range(options.runs):
        round_number = int(open(round_file).read()) + 1 if os.path.exists(round_file) else 1
        with open(round_file, "w") as out:
            out.write(str(round_number))
        one_run(options, round_number)


if __name__ == "__main__":
    main()
