#!/usr/bin/python3
"""Times code_embed_index on a project against a local fake Ollama.

  embed_pass_bench.py CVN PROJECT SCRATCH [--edit FILE] [--texts FILE]

The fake answers /api/tags and /api/embed on a loopback port with one fixed
768-dimension vector per text, so the figures are cvn's own: reading the
symbols' texts, the fingerprints and the writes. The server runs with its
own HOME and cache under SCRATCH and the background embedding queue off.

Runs: a first full pass, a second pass (everything unchanged: what the
watcher's background pass costs each minute before it embeds anything),
then, with --edit, appends a function to FILE (copy the project first: the
file is changed), waits for the watcher to write it, and runs a third pass,
which must send that function's text alone.
"""
import argparse, json, os, sys, threading, time
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402

DIM = 768
VECTOR = "[" + ",".join("0.%d" % (i % 10) for i in range(DIM)) + "]"
texts_seen = []


class Fake(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, body):
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.reply('{"models":[{"name":"nomic-embed-text"}]}')

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        request = json.loads(self.rfile.read(length))
        inputs = request.get("input", [])
        texts_seen.extend(inputs)
        self.reply('{"embeddings":[' + ",".join([VECTOR] * len(inputs)) + "]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cvn")
    parser.add_argument("project")
    parser.add_argument("scratch")
    parser.add_argument("--edit")
    parser.add_argument("--texts", help="write the first pass's texts here, sorted, to compare two builds")
    options = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Fake)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env = {"OLLAMA_URL": f"http://127.0.0.1:{server.server_address[1]}", "CV_EMBED_PROVIDER": "ollama",
           "CV_EMBED_AUTO": "0", "CV_EMBED_SLOW_BATCH_S": "0"}
    session = CvnSession(options.cvn, options.project, options.scratch, extra_env=env)
    print(f"indexed in {session.index_seconds:.1f} s; load {open('/proc/loadavg').read().strip()}")

    def one_pass(label):
        before = len(texts_seen)
        started = time.monotonic()
        text = session.tool("code_embed_index", {})
        took = time.monotonic() - started
        print(f"{label}: {took:.2f} s, {len(texts_seen) - before} texts sent: {text.splitlines()[0][:150]}; "
              f"load {open('/proc/loadavg').read().strip()}")

    one_pass("first pass")
    if options.texts:
        with open(options.texts, "w") as f:
            f.write(json.dumps(sorted(texts_seen), indent=0))
    one_pass("second pass (unchanged)")
    if options.edit:
        with open(options.edit, "a") as f:
            f.write("\n\ndef embed_bench_added(value):\n    return len(value)\n")
        for _ in range(120):
            rows = session.query("?[id] := *code_node{id, name: 'embed_bench_added'}")
            if rows:
                break
            time.sleep(0.5)
        time.sleep(2)
        before = len(texts_seen)
        one_pass("after a one-file edit")
        print("texts sent after the edit:", [t.splitlines()[0] for t in texts_seen[before:]][:10])
    session.close()
    server.shutdown()


if __name__ == "__main__":
    main()
