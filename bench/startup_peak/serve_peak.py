#!/usr/bin/python3
"""The serving process's peak memory over a few hundred navigation calls
on a store that is already indexed.

Starts `cvn mcp` on PROJECT with the cache root DIR/cache and home
DIR/home (as `startup_peak.py --keep-cache DIR` leaves them, or links to
an existing store's), waits until the server answers quickly and from its
whole graph, then sends ROUNDS rounds of navigation calls (`code_get`,
`code_signature`, `code_callers`, `code_callees`, `code_search` on each of
a list of names, and a `code_files` of a folder), sampling the serving
process's memory every 0.2 s. Writes nothing into DIR: the server's stderr
goes to --log (default a temp file).

  serve_peak.py PROJECT DIR [--rounds N] [--minutes M] [--pause S] [--whole] [--names a,b,...] [--folder F] [--cvn PATH]
                [--log FILE]

--minutes M: the rounds go on until M minutes after the start (at least
--rounds of them), so that the server's own work after its start (the
relinking of due callers, the copies and the whole call graph built
beside the calls) falls within the sampled run: the first answers come
from the store within a second, before that work has begun.

Prints each tool's p50 / p90 / max latency, the number of calls, and the
peak (VmHWM) with the largest RSS sampled before and after the warm-up.

On the lead's store of the Linux 6.1 tree (56,468 files, 11.67M nodes,
15.58M edges; main at 3d0926bf; a machine shared with other builds, ms
p50 / p90 / max):
                  --rounds 3 (load 10->11)   --minutes 3 --pause 10 (load 11->14)
  code_get         1.3 /   2.2 /   7.0        1.3 /  2.2 /   8.7
  code_signature   1.0 /   2.1 /   5.3        1.0 /  1.8 /   7.1
  code_callers    17.0 / 177   / 342          8.1 / 57.5 / 269
  code_callees     1.7 /   2.3 /   5.2        1.0 /  1.5 /   9.7
  code_search      9.1 /  17.0 / 467         13.0 / 21.8 /  39.5
  code_files       8.1 / 10,941 / 10,941      7.3 / 11.2 /  15.4
  calls, peak      303, 1.80 GiB              1,717, 2.51 GiB
The first run ended 16 s after the start, before the server's own work
after it (the warm-up answers came from the store within a second, at
40 MB of RSS); the run of three minutes takes that work in, 1.66 GiB by the
warm-up's end. The 10.9 s code_files was the listing tables' first build.
With --whole (code_hotspots and a slow code_files each round; --rounds 3,
load 16->7): 309 calls, code_hotspots 105 / 751 / 751 ms, the slow
code_files 7.7 / 839 / 839 ms, the rest as above; peak VmHWM 3.73 GiB
(4.00 GB), reached before the calls: that start found the graph 2 edges
short of the counts the state recorded (the server before it, stopped by
the edit benchmark, seems to have recorded counts with an edit's probe
still in the graph beside the digest of the file put back) and linked every call and
base across files again, 4.5 minutes on this tree; RSS over the calls
themselves stayed at 2.48 GiB.
Taken again on that store (11.67M nodes, 15.58M edges), --whole --pause 10,
ms p50 / p90 / max:
                  main 255f206e, --minutes 4     the build whose first code_files
                  (load 65->56)                  counts from the cache, --minutes 3
                                                 (load 17->18)
  code_get         1.2 /  5.7 /  24.7            1.4 /  3.0 / 180
  code_signature   0.8 /  3.9 /  24.0            1.1 /  2.0 /   8.1
  code_callers    15.0 / 95.4 / 749              9.9 / 67.9 / 1,224
  code_callees     1.0 /  6.6 /  93.1            1.1 /  2.5 /  90.2
  code_search     19.3 / 33.7 /  63.9           10.9 / 19.2 / 150
  code_files      11.3 / 26.4 /  39.1            7.0 / 10.4 /  10.8
  code_hotspots    0.8 / 751  / 1,917            1.1 / 88.1 / 751
  code_files slow 11.4 / 244  / 751              7.0 / 10.8 / 856
  calls, peak     2,060, 2.54 GiB (2.67 GB)      1,545, 2.39 GiB (2.51 GB)
Warm after 27.7 and 31.8 s.
"""
import argparse
import json
import os
import signal
import subprocess
import tempfile
import threading
import time

# The same client, sampling and percentile as the start-up and edit benches.
from startup_peak import Client, child_of
from edit_first_lookup import percentile

NAMES = ("vfs_read,vfs_write,kmalloc,kfree,schedule,mutex_lock,spin_lock,printk,copy_from_user,"
         "alloc_pages,wake_up_process,tcp_sendmsg,ext4_readdir,pci_enable_device,netif_rx,"
         "dev_queue_xmit,kthread_create_on_node,do_sys_open,memcpy,list_add")


def status_of(pid):
    figures = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, value = line.partition(":")
                if key in ("VmHWM", "VmRSS"):
                    figures[key] = int(value.split()[0])
    except OSError:
        pass
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("dir")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--minutes", type=float, default=0.0)
    parser.add_argument("--pause", type=float, default=0.0, help="seconds between rounds")
    parser.add_argument("--names", default=NAMES)
    parser.add_argument("--whole", action="store_true",
                        help="each round also asks code_hotspots and a slow code_files, which read the whole graph")
    parser.add_argument("--folder", default="fs/ext4")
    parser.add_argument("--cvn", default=os.environ.get("CVN", "cvn"))
    parser.add_argument("--log", default="")
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(SystemExit(143)))
    env = dict(os.environ, CV_NO_DAEMON="1", CV_SESSION_TOKEN_WARN="1000000000000",
               CV_SESSION_TOKEN_BLOCK="1000000000000", CVN_CACHE_ROOT=os.path.join(options.dir, "cache"),
               HOME=os.path.join(options.dir, "home"))
    log_path = options.log or tempfile.mkstemp(prefix="serve_peak-", suffix=".err")[1]
    err = open(log_path, "w")
    started = time.time()
    client = Client([options.cvn, "mcp", "-p", options.project], env, err)
    server = child_of(client.process.pid, started + 30) or client.process.pid
    samples = []
    done = threading.Event()

    def sample():
        while not done.is_set():
            figures = status_of(server)
            if figures:
                samples.append((time.time() - started, figures.get("VmRSS", 0), figures.get("VmHWM", 0)))
            time.sleep(0.2)

    threading.Thread(target=sample, daemon=True).start()
    names = [n for n in options.names.split(",") if n]
    latencies = {}
    rounds = 0
    try:
        client.send("initialize", {"protocolVersion": "2025-03-26", "capabilities": {},
                                   "clientInfo": {"name": "serve_peak", "version": "1"}})
        client.send("notifications/initialized", notify=True)
        while True:  # until the start-up work is over and answers come from the whole graph
            slow = False
            for tool, arguments in [("code_get", {"name": names[0]}), ("code_callers", {"name": names[0]}),
                                    ("code_search", {"query": names[0]})]:
                took, text = client.call(tool, arguments)
                slow = slow or took > 0.5 or "start-up index" in text or "still" in text.split("\n")[0]
            if not slow:
                break
            time.sleep(5)
        warm = time.time() - started
        print(f"warm after {warm:.1f} s", flush=True)
        while rounds < options.rounds or time.time() - started < options.minutes * 60:
            if rounds:
                time.sleep(options.pause)
            rounds += 1
            for name in names:
                for tool, arguments in [("code_get", {"name": name}), ("code_signature", {"name": name}),
                                        ("code_callers", {"name": name}), ("code_callees", {"name": name}),
                                        ("code_search", {"query": name})]:
                    took, _ = client.call(tool, arguments)
                    latencies.setdefault(tool, []).append(took * 1000)
            listing = [("code_files", {"path": options.folder})]
            if options.whole:
                listing += [("code_hotspots", {}), ("code_files", {"path": options.folder, "fast": False})]
            for tool, arguments in listing:
                took, _ = client.call(tool, arguments)
                key = tool if arguments.get("fast", True) else "code_files (slow)"
                latencies.setdefault(key, []).append(took * 1000)
        time.sleep(0.5)
        final = status_of(server)
    finally:
        done.set()
        client.process.kill()
        client.process.wait()
    calls = sum(len(v) for v in latencies.values())
    for tool, values in latencies.items():
        print(f"{tool}: p50 {percentile(values, 0.5):.1f} ms, p90 {percentile(values, 0.9):.1f} ms, "
              f"max {max(values):.1f} ms (n={len(values)})")
    before = max((s[1] for s in samples if s[0] <= warm), default=0)
    after = max((s[1] for s in samples if s[0] > warm), default=0)
    print(f"{calls} calls in {rounds} rounds; peak VmHWM {final.get('VmHWM', 0) / 1048576:.2f} GiB; largest RSS sampled "
          f"{before / 1048576:.2f} GiB up to the warm-up, {after / 1048576:.2f} GiB over the calls; "
          f"server log {log_path}")


if __name__ == "__main__":
    main()
