#!/usr/bin/env python3
"""Round trips through `cvn mcp`'s restart supervisor, against the server
served in the launcher's own process, and what a client sees when the
server crashes. A trial, never a test: it prints figures.

Usage: round_trip.py <cvn binary> <scratch folder> [--calls N]

The project, HOME and CVN_CACHE_ROOT live in a temp folder inside the
scratch folder, removed at the end. No daemon is used (CV_NO_DAEMON=1).
"""
import json, os, select, shutil, subprocess, sys, tempfile, time

cvn, scratch = sys.argv[1], sys.argv[2]
calls = int(sys.argv[sys.argv.index("--calls") + 1]) if "--calls" in sys.argv else 300
base = tempfile.mkdtemp(prefix="relay-trip-", dir=scratch)
root = os.path.join(base, "proj")
os.makedirs(os.path.join(root, "pkg"))
with open(os.path.join(root, "pkg", "a.py"), "w") as f:
    f.write("def helper(x):\n    return x + 1\n\n\ndef main():\n    return helper(2)\n")


class Session:
    def __init__(self, env_more):
        env = dict(os.environ, HOME=os.path.join(base, "home"), CVN_CACHE_ROOT=os.path.join(base, "cache"),
                   CV_NO_DAEMON="1", CVN_NO_TELEMETRY="1")
        env.pop("CV_NO_SUPERVISE", None)
        env.update(env_more)
        os.makedirs(env["HOME"], exist_ok=True)
        self.err = open(os.path.join(base, "err.log"), "w")
        self.p = subprocess.Popen([cvn, "mcp", root], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err,
                                  env=env)
        self.buf = b""

    def send(self, message):
        self.p.stdin.write((json.dumps(message) + "\n").encode())
        self.p.stdin.flush()

    def answer(self, want, timeout=60):
        end = time.time() + timeout
        while True:
            while b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                message = json.loads(line)
                if message.get("id") == want and "method" not in message:
                    return message
            ready, _, _ = select.select([self.p.stdout], [], [], max(0, end - time.time()))
            if not ready:
                return None
            chunk = os.read(self.p.stdout.fileno(), 1 << 20)
            if not chunk:
                return None
            self.buf += chunk

    def start(self):
        self.send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                   "params": {"protocolVersion": "2024-11-05", "capabilities": {},
                              "clientInfo": {"name": "trip", "version": "1"}}})
        assert self.answer(0)
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def end(self):
        self.p.stdin.close()
        code = self.p.wait(timeout=60)
        self.err.close()
        return code


def search(i):
    return {"jsonrpc": "2.0", "id": i, "method": "tools/call",
            "params": {"name": "code_search", "arguments": {"query": "helper"}}}


def round_trips(env_more):
    session = Session(env_more)
    session.start()
    session.send(search(1))
    assert session.answer(1, 120)
    times = []
    for i in range(2, calls + 2):
        t = time.perf_counter()
        session.send(search(i))
        assert session.answer(i)
        times.append((time.perf_counter() - t) * 1000)
    session.end()
    times.sort()
    return times[len(times) // 2], times[int(len(times) * 0.9)]


try:
    for label, env_more in (("in process (no relay)", {"CV_NO_SUPERVISE": "1"}), ("supervised (relay)", {})) * 2:
        median, p90 = round_trips(env_more)
        print(f"code_search round trip, {label}: median {median:.3f} ms, p90 {p90:.3f} ms over {calls} calls")

    # A client that sends a call which kills the server, then asks on.
    session = Session({"CVN_TEST_CRASH_ON_TOOL": "code_search"})
    session.start()
    t = time.time()
    session.send(search(1))
    crashed = session.answer(1, 30)
    print(f"request the server died on: answered after {time.time() - t:.2f} s:",
          (crashed or {}).get("error", {}).get("message", "NO ANSWER")[:80])
    t = time.time()
    session.send({"jsonrpc": "2.0", "id": 2, "method": "tools/list"})
    listed = session.answer(2, 60)
    print(f"next request: answered after {time.time() - t:.2f} s with",
          len(listed["result"]["tools"]) if listed else "NO ANSWER", "tools")
    # Sent again after each error: every start of the server dies on it.
    t = time.time()
    for i in range(3, 6):
        session.send(search(i))
        if not session.answer(i, 60):
            break
    print(f"a server dying at each start: given up after {time.time() - t:.2f} s, status {session.end()}")
finally:
    shutil.rmtree(base, ignore_errors=True)
