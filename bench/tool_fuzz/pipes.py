#!/usr/bin/env python3
"""Bad input over the pipes of `cvn mcp`, and a server killed while it
indexes.

    pipes.py CVN SCRATCH [--seconds 20] [--linux DIR] [--json]

1. Malformed lines: each is answered with a JSON-RPC error (or, for a
   notification, not at all), nothing but JSON reaches standard output,
   and the server still answers `ping` after it.
2. Unknown methods and tools: an error that names them.
3. A broken `.cvn.json`: the client gets an error answer naming the file,
   the server ends with status 1, and the file is kept byte for byte.
4. A server killed mid-index (SIGKILL to its process group) and started
   again answers from a whole index: the same files, nodes and edges as a
   fresh index of a copy of the tree. The tree is the C files of Linux's
   lib, kernel and mm (`--linux`), or the fixture when those are absent;
   the kills come at a fifth, half and four fifths of a fresh index's time.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import fixture
import harness
import cvn_graph

BAD_LINES = [
    ("empty line", b""),
    ("blank", b"   \t"),
    ("not JSON", b"hello"),
    ("cut short", b'{"jsonrpc": "2.0", "id": 1, "method": "pi'),
    ("a number", b"42"),
    ("a string", b'"ping"'),
    ("null", b"null"),
    ("empty array", b"[]"),
    ("batch", b'[{"jsonrpc": "2.0", "id": 1, "method": "ping"}]'),
    ("empty object", b"{}"),
    ("no method", b'{"jsonrpc": "2.0", "id": 7}'),
    ("method a number", b'{"jsonrpc": "2.0", "id": 7, "method": 3}'),
    ("method null", b'{"jsonrpc": "2.0", "id": 7, "method": null}'),
    ("wrong version", b'{"jsonrpc": "1.0", "id": 7, "method": "ping"}'),
    ("no version", b'{"id": 7, "method": "ping"}'),
    ("id an object", b'{"jsonrpc": "2.0", "id": {"a": 1}, "method": "ping"}'),
    ("id an array", b'{"jsonrpc": "2.0", "id": [1], "method": "ping"}'),
    ("id a boolean", b'{"jsonrpc": "2.0", "id": true, "method": "ping"}'),
    ("id a fraction", b'{"jsonrpc": "2.0", "id": 1.5, "method": "ping"}'),
    ("id past 64 bits", b'{"jsonrpc": "2.0", "id": 123456789012345678901234567890, "method": "ping"}'),
    ("id negative", b'{"jsonrpc": "2.0", "id": -9223372036854775808, "method": "ping"}'),
    ("id a long text", b'{"jsonrpc": "2.0", "id": "' + b"i" * 100000 + b'", "method": "ping"}'),
    ("params a string", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/call", "params": "x"}'),
    ("params an array", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/call", "params": [1]}'),
    ("params null", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/list", "params": null}'),
    ("name a number", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/call", "params": {"name": 5}}'),
    ("arguments a string", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/call", '
                           b'"params": {"name": "code_overview", "arguments": "x"}}'),
    ("duplicate keys", b'{"jsonrpc": "2.0", "id": 7, "id": 8, "method": "ping", "method": "tools/list"}'),
    ("invalid UTF-8", b'{"jsonrpc": "2.0", "id": 7, "method": "\xff\xfe\xc3("}'),
    ("invalid UTF-8 in a value", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/call", '
                                 b'"params": {"name": "code_search", "arguments": {"query": "\xed\xa0\x80"}}}'),
    ("NUL byte", b'{"jsonrpc": "2.0", "id": 7, "method": "ping"\x00}'),
    ("escaped NUL in a name", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/call", '
                              b'"params": {"name": "code_overview\\u0000x", "arguments": {}}}'),
    ("lone surrogate escape", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/call", '
                              b'"params": {"name": "code_search", "arguments": {"query": "\\ud800"}}}'),
    ("deep nesting", b"[" * 1000000 + b"]" * 1000000),
    ("deep object", b'{"a":' * 200000 + b"1" + b"}" * 200000),
    ("deep params", b'{"jsonrpc": "2.0", "id": 7, "method": "tools/list", "params": {"a": '
                    + b"[" * 300000 + b"]" * 300000 + b"}}"),
    ("10 MB line", b'{"jsonrpc": "2.0", "id": 7, "method": "ping", "params": {"pad": "' + b"p" * 10_000_000 + b'"}}'),
    ("a notification of no method", b'{"jsonrpc": "2.0", "method": "notifications/zz"}'),
    ("cancel of no call", b'{"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 999}}'),
    ("cancel of a text", b'{"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": [{}]}}'),
    ("CR LF ending", b'{"jsonrpc": "2.0", "id": 7, "method": "ping"}\r'),
]

UNKNOWN = [
    ("unknown method", {"method": "zz/unknown", "params": {}}, "zz/unknown"),
    ("method near a known one", {"method": "tools/lists", "params": {}}, "tools/lists"),
    ("unknown tool", {"method": "tools/call", "params": {"name": "code_serch", "arguments": {}}}, "code_serch"),
    ("empty tool name", {"method": "tools/call", "params": {"name": "", "arguments": {}}}, None),
    ("unknown resource", {"method": "resources/read", "params": {"uri": "file:///etc/passwd"}}, None),
]


def read_answers(session, seconds):
    """Every answer that arrives within SECONDS."""
    answers, deadline = [], time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            message = session.answers.get(timeout=0.05)
        except Exception:
            continue
        if message is None:
            session.answers.put(None)
            break
        answers.append(message)
    return answers


def well_formed(message):
    return (message.get("jsonrpc") == "2.0" and "id" in message and ("result" in message) != ("error" in message)
            and ("error" not in message or (isinstance(message["error"], dict)
                                            and isinstance(message["error"].get("code"), int)
                                            and isinstance(message["error"].get("message"), str))))


def bad_lines(server, seconds):
    findings = []
    for label, line in BAD_LINES:
        session = server.session
        stray_before = len(session.stray_lines)
        try:
            session.process.stdin.write(line + b"\n")
            session.process.stdin.flush()
        except OSError:
            pass
        answers = read_answers(session, 0.5)
        if not server.alive():
            dead = session.process.poll() is not None
            findings.append((label, ("ended" if dead else "stopped answering ping") + ": "
                             + " | ".join(session.stderr_tail[-3:])))
            server.restart()
            continue
        answers += read_answers(session, 0.2)
        odd = [a for a in answers if not well_formed(a) and a.get("result") != {}]
        if odd:
            findings.append((label, f"not JSON-RPC: {json.dumps(odd[0])[:200]}"))
        if len(session.stray_lines) > stray_before:
            findings.append((label, f"not JSON on standard output: {session.stray_lines[-1][:120]!r}"))
        if server.new_crash_lines():
            findings.append((label, "crash line on standard error"))
    return findings


def unknown_calls(server, seconds):
    findings = []
    for label, request, named in UNKNOWN:
        answer = server.session.request(request["method"], request["params"], seconds)
        text = json.dumps(answer)
        refused = "error" in answer or answer.get("result", {}).get("isError") is True
        if not refused:
            findings.append((label, f"answered as success: {text[:200]}"))
        elif named and named not in text:
            findings.append((label, f"the answer does not name {named}: {text[:200]}"))
    return findings


BROKEN_CONFIGS = [
    ("cut short", b'{"name": "broken", "backend": \n'),
    ("nested too deep", b'{"name": "deep", "exclude": ' + b"[" * 5000 + b"]" * 5000 + b"}\n"),
    ("not UTF-8", b'{"name": "\xff\xfe"}\n'),
]


def broken_configs(cvn, scratch, seconds):
    findings, seen = [], {}
    for label, text in BROKEN_CONFIGS:
        found, seen[label] = broken_config(cvn, scratch, seconds, label, text)
        findings += found
    return findings, seen


def broken_config(cvn, scratch, seconds, label, broken):
    """Starts a server on a project whose .cvn.json does not parse."""
    findings = []
    project = os.path.join(scratch, "tree", "broken-config")
    shutil.rmtree(project, ignore_errors=True)
    os.makedirs(project)
    with open(os.path.join(project, "a.py"), "w") as out:
        out.write("def f():\n    return 1\n")
    config = os.path.join(project, ".cvn.json")
    with open(config, "wb") as out:
        out.write(broken)
    env = dict(os.environ, HOME=os.path.join(scratch, "broken-home"), CVN_CACHE_ROOT=os.path.join(scratch, "broken-cache"),
               CV_NO_DAEMON="1")
    os.makedirs(env["HOME"], exist_ok=True)
    env.pop("TMUX", None)
    requests = (json.dumps({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                            "params": {"protocolVersion": "2024-11-05", "capabilities": {},
                                       "clientInfo": {"name": "pipes", "version": "1"}}}) + "\n"
                + json.dumps({"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                              "params": {"name": "code_overview", "arguments": {}}}) + "\n")
    try:
        done = subprocess.run([cvn, "mcp", "-p", project], input=requests.encode(), capture_output=True, env=env,
                              timeout=seconds, start_new_session=True)
    except subprocess.TimeoutExpired:
        return [(label, f"no end in {seconds} s")], {}
    lines = [json.loads(l) for l in done.stdout.splitlines() if l.strip().startswith(b"{")]
    errors = [l for l in lines if "error" in l or l.get("result", {}).get("isError")
              or l.get("method") == "notifications/message"]
    if not any(".cvn.json" in json.dumps(l) for l in errors):
        findings.append((label, "no error answer names the file: "
                         + done.stdout.decode(errors="replace")[:300]))
    if done.returncode != 1:
        findings.append((label, f"exit status {done.returncode}, not 1"))
    with open(config, "rb") as kept:
        if kept.read() != broken:
            findings.append((label, "the file was changed"))
    aside = [n for n in os.listdir(project) if n.startswith(".cvn.json") and n != ".cvn.json"]
    return findings, {"status": done.returncode, "answers": lines, "beside": aside}


def graph_counts(session):
    files = sorted(row[0] for row in session.query(cvn_graph.FILES))
    nodes = session.query("?[count(id)] := *code_node{id}")[0][0]
    edges = session.query("?[count(s)] := *code_edge{source: s}")[0][0]
    return {"files": files, "nodes": nodes, "edges": edges}


# The Linux folders of the tree a server is killed while indexing (about
# 1,200 C files: an index of some seconds).
KILL_FOLDERS = ("lib", "kernel", "mm")


def killed_mid_index(cvn, scratch, linux, env_extra):
    tree = os.path.join(scratch, "tree", "kill")
    copy = os.path.join(scratch, "tree", "kill-copy")
    for folder in (tree, copy):
        shutil.rmtree(folder, ignore_errors=True)
    copied = 0
    for folder in KILL_FOLDERS:
        for parent, _, names in os.walk(os.path.join(linux, folder)):
            for name in names:
                if name.endswith((".c", ".h")):
                    relative = os.path.relpath(os.path.join(parent, name), linux)
                    os.makedirs(os.path.dirname(os.path.join(tree, relative)), exist_ok=True)
                    shutil.copyfile(os.path.join(parent, name), os.path.join(tree, relative))
                    copied += 1
    if not copied:
        shutil.copytree(fixture.make_project(os.path.join(scratch, "kill-fixture")), tree, symlinks=True)
    shutil.copytree(tree, copy, symlinks=True)
    for folder in ("kill-server", "kill-fresh"):
        shutil.rmtree(os.path.join(scratch, folder), ignore_errors=True)
    # A fresh index of the copy first: how long a whole index takes says
    # when a kill lands in the middle of one.
    fresh = harness.Session(cvn, copy, os.path.join(scratch, "kill-fresh"), extra_env=env_extra, index_seconds=900)
    try:
        whole = graph_counts(fresh)
        index_seconds = fresh.index_seconds
    finally:
        fresh.close()
    kills = []
    for share in (0.2, 0.5, 0.8):
        delay = index_seconds * share
        session = harness.Session(cvn, tree, os.path.join(scratch, "kill-server"), extra_env=env_extra,
                                  wait_for_index=False)
        time.sleep(delay)
        alive = session.process.poll() is None
        if alive:
            os.killpg(session.process.pid, signal.SIGKILL)
        session.process.wait()
        kills.append({"after_s": round(delay, 2), "was_running": alive})
    again = harness.Session(cvn, tree, os.path.join(scratch, "kill-server"), extra_env=env_extra, index_seconds=900)
    try:
        after = graph_counts(again)
    finally:
        again.close()
    findings = []
    if after["files"] != whole["files"]:
        missing = sorted(set(whole["files"]) - set(after["files"]))
        extra = sorted(set(after["files"]) - set(whole["files"]))
        findings.append(("killed mid-index", f"files differ: {len(missing)} missing {missing[:5]}, {len(extra)} extra"))
    for key in ("nodes", "edges"):
        if after[key] != whole[key]:
            findings.append(("killed mid-index", f"{key}: {after[key]} after the kills, {whole[key]} fresh"))
    return findings, {"index_s": round(index_seconds, 2), "kills": kills, "files": len(whole["files"]),
                      "nodes": (after["nodes"], whole["nodes"]),
                      "edges": (after["edges"], whole["edges"])}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cvn")
    parser.add_argument("scratch")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--linux", default=fixture.LINUX)
    parser.add_argument("--skip-kill", action="store_true")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    cvn = os.path.abspath(args.cvn)
    scratch = os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    project = fixture.make_project(scratch)
    server = harness.Server(cvn, project, scratch, args.seconds)
    report = {}
    try:
        report["bad lines"] = bad_lines(server, args.seconds)
        report["unknown"] = unknown_calls(server, args.seconds)
    finally:
        server.stop()
    report["broken config"], config_seen = broken_configs(cvn, scratch, args.seconds)
    report["broken config seen"] = config_seen
    if not args.skip_kill:
        report["killed"], report["killed seen"] = killed_mid_index(cvn, scratch, args.linux, server.env)
    faults = sum(len(report[k]) for k in ("bad lines", "unknown", "broken config", "killed") if k in report)
    if args.json:
        print(json.dumps(report, indent=2, default=str))
    else:
        print(f"{len(BAD_LINES)} bad lines, {len(UNKNOWN)} unknown names, {len(BROKEN_CONFIGS)} broken .cvn.json, "
              f"{'no kill' if args.skip_kill else 'kill mid-index'}: {faults} faults")
        for key in ("bad lines", "unknown", "broken config", "killed"):
            for label, detail in report.get(key, []):
                print(f"- {key} [{label}]: {detail}")
        if "killed seen" in report:
            print(f"  kill: {report['killed seen']}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
