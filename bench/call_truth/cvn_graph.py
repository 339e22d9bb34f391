"""The graph the built `cvn` makes of a tree, read as an agent reads it.

`CvnSession` starts `cvn mcp -p PROJECT` under a temporary HOME and
CVN_CACHE_ROOT (no daemon, no compression, no output cap or token budget), waits for its
start-up index to finish (a tool call made meanwhile is answered that the
index is still running once its request time-out passes) and then asks its
read-only `code_query` tool and the other tools over the MCP pipes. Nothing is read from the store's files
behind the program's back.

The index done, the server still settles: it reads the whole graph once
for its copies (seconds under load, while a tool that reads the whole
graph answers that it is being read), and a burst of files its watcher
takes in is linked after it is written (a callers answer says so). A read
tool's answer that says it is not the whole graph's is asked again until
it is, within SETTLE_SECONDS, and otherwise raises NotWhole with the
server's words: a bench never counts such an answer as measured.
"""
import json
import os
import queue
import subprocess
import threading
import time

# The answers to a tool call that waited for the start-up index in vain:
# the gate's own, or the request's time-out when that comes first.
STILL_INDEXING = ("start-up index is still running", "start-up index is updating the graph", "Request timed out")

# A call the program must answer within this (its own request limit is
# 120 s); a start-up index of the Linux tree takes minutes, so the wait for
# it has its own bound.
CALL_SECONDS = 300


# What the server says of an answer that is not the whole graph's: the
# hand-over to the whole graph's copies, copies or a symbol index still
# loading, calls still being linked, a failed index, or any answer that
# asks to be asked again.
NOT_WHOLE = STILL_INDEXING + (
    "the server is reading the whole graph once", "The graph is still loading", "The start-up index failed",
    "again in a moment", "again in a few seconds", "again in a little while", "again shortly")

# How long a read tool's answer may take to become whole.
SETTLE_SECONDS = 300

# Tools that only read, which may be asked again: never one that writes.
READ_TOOLS = frozenset((
    "code_callers", "code_callees", "code_hierarchy", "code_search", "code_impact", "code_get", "code_signature",
    "code_structure", "code_grep", "code_files", "code_hotspots", "code_dead", "code_type_graph", "code_changelog",
    "code_overview", "code_context", "code_deps"))


class CvnError(Exception):
    pass


class NotWhole(CvnError):
    """A read tool answered, within SETTLE_SECONDS, only that its answer is
    not the whole graph's (or with part of it and a notice saying so)."""


class CvnSession:
    def __init__(self, cvn, project, scratch, index_seconds=3600, extra_args=(), extra_env=None, wait_for_index=True):
        home = os.path.join(scratch, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "CVN_CACHE_ROOT": os.path.join(scratch, "cache"),
            "CV_NO_DAEMON": "1",
            "CV_COMPRESS": "none",
            "CV_MAX_OUTPUT_CHARS": "2000000000",
            # The session's token budget is an agent's; the bench reads far more.
            "CV_SESSION_TOKEN_WARN": "1000000000000",
            "CV_SESSION_TOKEN_BLOCK": "1000000000000",
            "QUIET_INDEX": "1",
        })
        env.update(extra_env or {})
        env.pop("TMUX", None)
        self.started = time.monotonic()
        self.process = subprocess.Popen([cvn, "mcp", "-p", project, *extra_args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, start_new_session=True)
        self.stderr_tail = []
        # Lines on standard output that are not JSON: a client would choke on them.
        self.stray_lines = []
        self.answers = queue.Queue()
        threading.Thread(target=self._read_stderr, daemon=True).start()
        threading.Thread(target=self._read_stdout, daemon=True).start()
        self.next_id = 0
        self.wait_for_index = wait_for_index
        self._call_raw("initialize", {"protocolVersion": "2024-11-05", "capabilities": {},
                                      "clientInfo": {"name": "call_truth", "version": "1"}})
        self._send({"jsonrpc": "2.0", "method": "notifications/initialized"})
        deadline = self.started + index_seconds
        while wait_for_index:
            try:
                self.query("?[count(id)] := *code_node{id}")
                break
            except CvnError as error:
                if not any(text in str(error) for text in STILL_INDEXING) or time.monotonic() > deadline:
                    self.close()
                    raise
        self.index_seconds = time.monotonic() - self.started

    def _read_stderr(self):
        for raw in self.process.stderr:
            line = raw.decode("utf-8", "replace").rstrip()
            self.stderr_tail = (self.stderr_tail + [line])[-20:]

    def _read_stdout(self):
        for raw in self.process.stdout:
            try:
                message = json.loads(raw)
            except ValueError:
                self.stray_lines = (self.stray_lines + [raw[:200]])[-20:]
                continue
            if isinstance(message, dict) and "id" in message:
                self.answers.put(message)
        self.answers.put(None)

    def _send(self, message):
        self.send_line(json.dumps(message))

    def send_line(self, text):
        """Writes one line as it stands, valid JSON-RPC or not."""
        self.process.stdin.write(text.encode("utf-8", "surrogatepass") + b"\n")
        self.process.stdin.flush()

    def answer(self, wanted, seconds=CALL_SECONDS, what="the request", null_id=False):
        """The whole answer (`result` or `error`) with id `wanted`; answers
        to other ids (late ones of calls given up on) are passed over. With
        `null_id`, an answer of id null (a line the server could not read:
        it trusts no id of it) is taken too, as a client sending one request
        at a time takes it."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                message = self.answers.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                raise CvnError(f"cvn did not answer {what} in {seconds} s")
            if message is None:
                self.answers.put(None)  # the end stays visible to the next reader
                raise CvnError("cvn ended: " + " | ".join(self.stderr_tail[-5:]))
            if message.get("id") == wanted or (null_id and message.get("id") is None):
                return message

    def request(self, method, params, seconds=CALL_SECONDS):
        """The whole answer to one request; raises only when none comes."""
        self.next_id += 1
        wanted = self.next_id
        self._send({"jsonrpc": "2.0", "id": wanted, "method": method, "params": params})
        return self.answer(wanted, seconds, method)

    def _call_raw(self, method, params):
        message = self.request(method, params)
        if "error" in message:
            raise CvnError(f"{method}: {message['error'].get('message')}")
        return message["result"]

    def tool_items(self, name, arguments):
        """The texts of the tool's answer, one per content item; a tool error raises."""
        result = self._call_raw("tools/call", {"name": name, "arguments": arguments})
        texts = [item.get("text", "") for item in result.get("content", [])]
        if result.get("isError"):
            raise CvnError(f"{name}: {''.join(texts)}")
        return texts

    def tool(self, name, arguments):
        """The tool's text; a tool error raises. A read tool's answer that
        says it is not whole is asked again (see NOT_WHOLE), in a session
        that waited for its index; NotWhole when it stays so."""
        if not self.wait_for_index or name not in READ_TOOLS:
            return "".join(self.tool_items(name, arguments))
        deadline = time.monotonic() + SETTLE_SECONDS
        while True:
            try:
                text = "".join(self.tool_items(name, arguments))
                said = not_whole(text)
            except CvnError as error:
                said = not_whole(str(error))
                if said is None:
                    raise
            if said is None:
                return text
            if time.monotonic() > deadline:
                raise NotWhole(f"{name} {json.dumps(arguments)} gave no whole answer in {SETTLE_SECONDS} s: {said}")
            time.sleep(0.5)

    def query(self, script):
        """Rows of a read-only Datalog query."""
        # A JSON answer comes first; a notice (an index under way) may follow
        # in a content item of its own.
        texts = self.tool_items("code_query", {"query": script})
        text = texts[0] if texts else ""
        # Rows read while the start-up index runs are of a part of the graph.
        for notice in texts[1:]:
            if any(marker in notice for marker in STILL_INDEXING):
                raise CvnError(f"code_query answered during the index: {notice}")
        try:
            return json.loads(text)["rows"]
        except (ValueError, KeyError):
            raise CvnError(f"code_query answered: {text[:300]}")

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
                self.process.wait(timeout=30)
            except (OSError, subprocess.TimeoutExpired):
                os.killpg(self.process.pid, 9)
                self.process.wait()


def not_whole(text):
    """The line of `text` that says the answer is not the whole graph's;
    None when none does. Only the server's own lines count: the answer's
    first line (a progress text is the whole answer) and the notices it
    adds in brackets or parentheses, never a line of code it quotes."""
    for number, line in enumerate(text.splitlines()):
        line = line.strip()
        if (number == 0 or line.startswith(("[", "("))) and any(marker in line for marker in NOT_WHOLE):
            return line
    return None


def indexed_queries(cvn, project, scratch, *scripts):
    """Indexes `project` with `cvn` and answers each read-only query: the
    answers in order, and how long the index took."""
    session = CvnSession(cvn, project, scratch)
    try:
        answers = [session.query(script) for script in scripts]
    finally:
        session.close()
    return answers, session.index_seconds


# Every CALLS edge with both ends: the source's and target's file, lines
# (stored rows, zero-based), name and kind; the callee as written, the call
# line (one-based), the tier, confidence and extractor.
EDGES = ("?[s, t, sf, sl, se, sn, st, tf, tl, tn, tt, written, line, tier, conf, ex] := "
         "*code_edge{source: s, target: t, relation: 'CALLS', target_name: written, call_line: line, tier, "
         "confidence: conf, extractor: ex}, *code_node{id: s, file_path: sf, start_line: sl, end_line: se, name: sn, node_type: st}, "
         "*code_node{id: t, file_path: tf, start_line: tl, name: tn, node_type: tt}")
DANGLING = ("?[count(s)] := *code_edge{source: s, target: t, relation: 'CALLS'}, not *code_node{id: t}")
SOURCE_TYPES = "?[st] := *code_edge{source: s, relation: 'CALLS'}, *code_node{id: s, node_type: st}"
NODES_OF_TYPES = ("?[id, file, start, end, name, type, column] := *code_node{id, file_path: file, start_line: start, "
                  "end_line: end, name, node_type: type, start_col: column}, is_in(type, $types)")
FILES = "?[file] := *code_node{file_path: file, node_type: 'FILE'}"
NODE_COUNT = "?[count(id)] := *code_node{id}"


def quoted_list(values):
    return "[" + ", ".join(json.dumps(v) for v in values) + "]"


class Graph:
    """What the comparison needs of cvn's graph."""

    def __init__(self, session):
        self.edges = session.query(EDGES)
        self.dangling = session.query(DANGLING)[0][0]
        types = sorted({row[0] for row in session.query(SOURCE_TYPES)} | {"FILE"})
        self.callers = session.query(NODES_OF_TYPES.replace("$types", quoted_list(types)))
        self.files = {row[0] for row in session.query(FILES)}
        self.node_count = session.query(NODE_COUNT)[0][0]
