#!/usr/bin/env python3
"""Runaway `code_query` scripts beside the other tools.

    busy_queries.py CVN SCRATCH [--scripts N] [--seconds 20]

Serves the fixture (fixture.py) and sends N runaway recursions at once
(default: one more than the machine's processors, as many as would take
every worker of the server's request pool), then, a second later, a burst
of read tools. Bad when a read tool is not answered within the bound while
the scripts run, or when a script is answered other than by an error that
says why it stopped or was not started. The server is stopped once the
read tools are answered: the scripts that run end by the request's time
limit (two minutes), which is not waited for.
"""
import argparse
import json
import os
import sys
import time

import fixture
import harness

RUNAWAY = "r[x] := x = 1\nr[y] := r[x], y = x + 1\n?[count(y)] := r[y]"
READS = (("code_search", {"query": "transfer", "limit": 3}), ("code_callers", {"name": "transfer"}),
         ("code_get", {"name": "transfer"}), ("code_toc", {}), ("code_files", {}))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cvn")
    parser.add_argument("scratch")
    parser.add_argument("--scripts", type=int, default=(os.cpu_count() or 4) + 1)
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()
    os.makedirs(args.scratch, exist_ok=True)
    project = fixture.make_project(args.scratch)
    server = harness.Server(args.cvn, project, args.scratch, args.seconds)
    session = server.session
    bad = []
    try:
        scripts = {}
        for _ in range(args.scripts):
            session.next_id += 1
            scripts[session.next_id] = time.monotonic()
            session.send_line(json.dumps({"jsonrpc": "2.0", "id": session.next_id, "method": "tools/call",
                                          "params": {"name": "code_query", "arguments": {"query": RUNAWAY}}}))
        time.sleep(1)
        reads = {}
        for name, arguments in READS:
            session.next_id += 1
            reads[session.next_id] = (name, time.monotonic())
            session.send_line(json.dumps({"jsonrpc": "2.0", "id": session.next_id, "method": "tools/call",
                                          "params": {"name": name, "arguments": arguments}}))
        refused = 0
        deadline = time.monotonic() + args.seconds
        while reads and time.monotonic() < deadline:
            try:
                message = session.answers.get(timeout=0.05)
            except Exception:
                continue
            if message is None:
                bad.append("the server ended")
                break
            if message.get("id") in reads:
                name, sent = reads.pop(message["id"])
                print(f"{name}: answered in {time.monotonic() - sent:.2f} s")
            elif message.get("id") in scripts:
                scripts.pop(message["id"])
                text = json.dumps(message.get("error") or message.get("result"))
                if "were not started" in text or "was not started" in text:
                    refused += 1
                elif "time limit" not in text and "memory" not in text:
                    bad.append(f"a runaway script answered: {text[:200]}")
        for name, _ in reads.values():
            bad.append(f"{name}: no answer in {args.seconds:.0f} s while {args.scripts} scripts ran")
        print(f"{args.scripts} scripts: {refused} refused at once, {len(scripts)} still running")
    finally:
        server.kill()
        harness.stop_tmux(args.scratch)
    for line in bad:
        print("BAD", line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
