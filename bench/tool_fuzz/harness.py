"""What the tool fuzzers share: a `cvn mcp` server that is started again
when it dies, calls with a time bound, and the judge of one answer.

The server is `call_truth/cvn_graph.py`'s `CvnSession` (scratch HOME and
CVN_CACHE_ROOT, no daemon), with tmux's sockets kept under SCRATCH/tmux
and fakes of the package managers first on PATH, so that no call reaches
another tmux server or the network.
"""
import json
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
import cvn_graph  # noqa: E402

# Lines of the server's standard error that mean it failed inside.
CRASH_MARKS = re.compile(r"terminate called|Segmentation fault|Aborted|AddressSanitizer|runtime error:|"
                         r"stack overflow|double free|corrupted|assertion .*failed|Assertion `", re.I)

# Texts of a library's or the language runtime's failure that reached the
# agent instead of the tool's own message. Judged only where no project
# file holds them.
INTERNAL_TEXTS = ("basic_string", "std::", "nlohmann", "[json.exception", "what():", "bad_alloc",
                  "bad_optional_access", "bad_variant_access", "stoi", "stol", "stoull", "out_of_range",
                  "vector::_M", "terminate called", "Assertion `", "sqlite3_", "SQLITE_", "Traceback (most recent")

FAKES = ("npm", "npx", "pnpm", "yarn", "pip", "pip3")


class Outcome:
    """One call's answer as judged: `kind` is ok, error (the tool's own
    refusal), slow, hang, dead or protocol."""

    def __init__(self, kind, seconds, text="", message=None):
        self.kind, self.seconds, self.text, self.message = kind, seconds, text, message

    def __repr__(self):
        return f"Outcome({self.kind}, {self.seconds:.2f}s, {self.text[:80]!r})"


class Session(cvn_graph.CvnSession):
    """A CvnSession that counts the crash lines of its standard error."""

    def _read_stderr(self):
        self.crash_lines = []
        for raw in self.process.stderr:
            line = raw.decode("utf-8", "replace").rstrip()
            self.stderr_tail = (self.stderr_tail + [line])[-20:]
            if CRASH_MARKS.search(line):
                self.crash_lines.append(line[:300])


def prepare_scratch(scratch):
    """The folders and fakes a server under SCRATCH needs; its extra env."""
    bin_folder = os.path.join(scratch, "bin")
    os.makedirs(bin_folder, exist_ok=True)
    os.makedirs(os.path.join(scratch, "tmux"), exist_ok=True)
    for name in FAKES:
        path = os.path.join(bin_folder, name)
        with open(path, "w") as out:
            out.write(f"#!/bin/sh\necho \"fake {name} $*\"\nexit 0\n")
        os.chmod(path, 0o755)
    return {"PATH": bin_folder + os.pathsep + os.environ.get("PATH", ""),
            "TMUX_TMPDIR": os.path.join(scratch, "tmux"),
            # An agent's cap on answers, not the bench's uncapped reading.
            "CV_MAX_OUTPUT_CHARS": "32000"}


def stop_tmux(scratch):
    """Ends the tmux servers a call started under SCRATCH/tmux (ours only)."""
    for folder, _, names in os.walk(os.path.join(scratch, "tmux")):
        for name in names:
            subprocess.run(["tmux", "-S", os.path.join(folder, name), "kill-server"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Server:
    """A `cvn mcp -p PROJECT` that is started again after it dies or hangs."""

    def __init__(self, cvn, project, scratch, seconds=20.0):
        self.cvn, self.project, self.scratch, self.seconds = cvn, project, scratch, seconds
        self.env = prepare_scratch(scratch)
        self.restarts = 0
        self.session = None
        self.start()

    def start(self):
        self.session = Session(self.cvn, self.project, os.path.join(self.scratch, "server"), index_seconds=600,
                               extra_env=self.env)
        self.seen_crash_lines = 0

    def stop(self):
        if self.session is not None:
            self.session.close()
            self.session = None

    def kill(self):
        """Ends the server at once (its process group: only ours)."""
        if self.session is not None and self.session.process.poll() is None:
            os.killpg(self.session.process.pid, signal.SIGKILL)
            self.session.process.wait()
        self.session = None

    def restart(self):
        self.kill()
        self.restarts += 1
        self.start()

    def rss_bytes(self):
        """The resident memory of the server's processes (the launcher and
        the server it supervises), 0 when they are gone."""
        total = 0
        if self.session is None:
            return 0
        pids = [self.session.process.pid]
        try:
            with open(f"/proc/{pids[0]}/task/{pids[0]}/children") as children:
                pids += [int(pid) for pid in children.read().split()]
        except OSError:
            return 0
        for pid in pids:
            try:
                with open(f"/proc/{pid}/status") as status:
                    for line in status:
                        if line.startswith("VmRSS:"):
                            total += int(line.split()[1]) * 1024
            except OSError:
                pass
        return total

    def new_crash_lines(self):
        lines = getattr(self.session, "crash_lines", [])
        fresh = lines[self.seen_crash_lines:]
        self.seen_crash_lines = len(lines)
        return fresh

    def alive(self):
        """Whether the server still answers `ping` within the bound."""
        try:
            answer = self.session.request("ping", {}, self.seconds)
            return "result" in answer
        except (cvn_graph.CvnError, OSError):
            return False

    def call_line(self, name, arguments_text):
        """Calls tool NAME with its `arguments` given as JSON text (which
        may be anything); the answer judged for its shape only."""
        session = self.session
        session.next_id += 1
        wanted = session.next_id
        line = ('{"jsonrpc": "2.0", "id": %d, "method": "tools/call", "params": {"name": %s, "arguments": %s}}'
                % (wanted, json.dumps(name), arguments_text))
        started = time.monotonic()
        try:
            session.send_line(line)
            message = session.answer(wanted, self.seconds, name, null_id=True)
        except (cvn_graph.CvnError, OSError) as error:
            seconds = time.monotonic() - started
            if session.process.poll() is not None or "cvn ended" in str(error) or isinstance(error, OSError):
                detail = f"server ended (status {session.process.poll()}): " + " | ".join(session.stderr_tail[-3:])
                self.restart()
                return Outcome("dead", seconds, detail)
            if self.alive():
                return Outcome("slow", seconds, f"no answer in {self.seconds:.0f} s")
            self.restart()
            return Outcome("hang", seconds, f"no answer in {self.seconds:.0f} s and no answer to ping")
        seconds = time.monotonic() - started
        return judge_shape(message, wanted, seconds)

    def call(self, name, arguments):
        return self.call_line(name, json.dumps(arguments))

    def call_burst(self, calls):
        """Sends every (name, arguments JSON text) call at once, then reads
        the answers in whatever order they come: Outcomes in call order.
        Calls left unanswered when the bound passes are slow (the server
        still answers ping) or hang; all are dead when the server ended."""
        session = self.session
        wanted = {}
        started = time.monotonic()
        try:
            for at, (name, arguments_text) in enumerate(calls):
                session.next_id += 1
                wanted[session.next_id] = at
                session.send_line('{"jsonrpc": "2.0", "id": %d, "method": "tools/call", "params": {"name": %s, '
                                  '"arguments": %s}}' % (session.next_id, json.dumps(name), arguments_text))
        except OSError:
            pass
        outcomes = [None] * len(calls)
        deadline = started + self.seconds * max(1, len(calls) / 4)
        ended = False
        # Lines refused whole are answered with id null: they stand for the
        # calls left over, whichever those were.
        refused_whole = []
        while len(wanted) > len(refused_whole) and time.monotonic() < deadline:
            try:
                message = session.answers.get(timeout=0.05)
            except Exception:
                continue
            if message is None:
                session.answers.put(None)
                ended = True
                break
            if message.get("id") is None:
                refused_whole.append(message)
                continue
            at = wanted.pop(message.get("id"), None)
            if at is not None:
                outcomes[at] = judge_shape(message, message["id"], time.monotonic() - started)
        if len(wanted) == len(refused_whole):
            for (wanted_id, at), message in zip(sorted(wanted.items()), refused_whole):
                outcomes[at] = judge_shape(message, wanted_id, time.monotonic() - started)
            wanted = {}
        if wanted:
            seconds = time.monotonic() - started
            if ended or session.process.poll() is not None:
                detail = f"server ended (status {session.process.poll()}): " + " | ".join(session.stderr_tail[-3:])
                kind = "dead"
            else:
                kind = "slow" if self.alive() else "hang"
                detail = f"no answer in {deadline - started:.0f} s"
            for at in wanted.values():
                outcomes[at] = Outcome(kind, seconds, detail)
            if kind != "slow":
                self.restart()
        return outcomes


def judge_shape(message, wanted, seconds):
    """A JSON-RPC answer to a tools/call: an ok or error Outcome, or a
    protocol one when its shape is not what a client can read."""
    if message.get("id") is None and message.get("error", {}).get("code") == -32700:
        # The line was refused whole (too deep, not Unicode): a clear error.
        return Outcome("error", seconds, message["error"].get("message", ""), message)
    if message.get("jsonrpc") != "2.0" or message.get("id") != wanted:
        return Outcome("protocol", seconds, f"not a JSON-RPC 2.0 answer to id {wanted}: {json.dumps(message)[:300]}",
                       message)
    if ("result" in message) == ("error" in message):
        return Outcome("protocol", seconds, "neither or both of result and error", message)
    if "error" in message:
        # A tool's own refusal reaches the client as error -32603 with its
        # text; any other code, or no text, is not a refusal a client can show.
        error = message["error"]
        text = error.get("message") if isinstance(error, dict) else None
        if not isinstance(error, dict) or error.get("code") != -32603 or not isinstance(text, str) or not text.strip():
            return Outcome("protocol", seconds, f"JSON-RPC error {json.dumps(error)[:300]}", message)
        return Outcome("error", seconds, text, message)
    result = message["result"]
    content = result.get("content") if isinstance(result, dict) else None
    if not isinstance(content, list) or not all(
            isinstance(item, dict) and item.get("type") == "text" and isinstance(item.get("text"), str)
            for item in content):
        return Outcome("protocol", seconds, f"result without text content: {json.dumps(result)[:300]}", message)
    if "isError" in result and not isinstance(result["isError"], bool):
        return Outcome("protocol", seconds, f"isError is not a boolean: {result['isError']!r}", message)
    text = "".join(item["text"] for item in content)
    return Outcome("error" if result.get("isError") else "ok", seconds, text, message)


def project_texts(project):
    """Every project file's text, joined: internal-looking texts that a file
    holds are the file's, not a failure's."""
    parts = []
    for folder, dirs, names in os.walk(project):
        dirs[:] = [d for d in dirs if d not in (".git", ".cvn")]
        for name in names:
            try:
                with open(os.path.join(folder, name), errors="replace") as source:
                    parts.append(source.read())
            except OSError:
                pass
    return "\n".join(parts)


def internal_text(text, known):
    """The first library or runtime failure text in an answer, if any."""
    for mark in INTERNAL_TEXTS:
        if mark in text and mark not in known:
            return mark
    return None
