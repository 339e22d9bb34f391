#!/usr/bin/python3
"""How soon a restarted server answers its first navigation call.

Starts `cvn mcp` on PROJECT, already indexed under the cache folder DIR
(as `startup_peak.py --keep-cache DIR` leaves it), with the navigation
tools' kept-copy file removed first unless --keep-copy-file, sends
`initialize` and one tools/call at once, as a client that starts the
server for its first question does, and prints the seconds from the
process's start to the answer (and the call's own share).

  restart_first_call.py PROJECT DIR [--tool code_callers] [--name kfree]
                        [--cvn PATH] [--keep-copy-file | --set-copy-file-aside]
                        [--set-names-file-aside] [--type KIND]
                        [--trace] [--cold] [--save-answer PATH] [--linger S] [--runs N]

With --runs N the server is started N times, one after the other.
The server's log (stderr) of the last run is printed after the figures.
--set-copy-file-aside starts the server without the kept-copy file but
puts the file back after the run (unless the server wrote a new one), so
that runs with and without it can alternate without a server's minutes of
writing it again. --set-names-file-aside does the same for the search names file
(navigation.names), which a search answers from while the node list is
still to be read; --type passes code_search a kind to keep to.
--trace has the server tell its start-up moments
(CVN_START_TRACE) and prints them from its log after each run. Each line
gives the system's load average of the last minute at the run's start.
--cold evicts the store's files and the cvn binary from the page cache
before each start (after the previous server has ended), as after a
reboot or after the user's builds pushed them out, without emptying the
rest of the machine's cache as drop_caches would; it prints the pages
left resident after the eviction (fincore), which should be none.

Figures on the Linux 6.1 tree (56k files, 10.3M nodes, a 10 GB store;
seconds from the start to the answer, runs one after the other, a shared
machine at load 37-56), name kfree:
                   kept-copy file   no kept-copy file
  code_callers     1.31, 1.04       2.01-5.02 (8 runs; 2.87, 3.48, 2.92
                                    on a warm page cache)
  code_get         1.12, 1.04       0.71, 0.88
  code_search      1.07, 0.84       1.40, 1.23 (the exact names and those
                                    beginning with the query; the rest
                                    once the symbol index is read)
  code_callees     1.08, 1.06       0.91, 0.89, 0.81
  code_signature   1.18, 0.91       0.80, 0.49, 0.74
Taken again (a 12 GB store of 10.4M nodes and 13.6M edges written by the
server's own index, 432 s at load ~50; one run each, seconds from the
start), name kfree:
                   kept-copy file                  no kept-copy file
                   before (load 40, 8) / after (8)   before (55) / after (19)
  code_callers     1.56, 0.47 / 0.58               0.91 / 0.47
  code_get         0.57, 0.37 / 0.31               0.24 / 0.17
  code_search      0.68, 0.35 / 0.32               1.05 / 0.91 (the names
                                                   beginning with the query)
  code_callees     0.78, 0.30 / 0.32               0.35 / 0.16
  code_signature   0.52, 0.29 / 0.31               0.42 / 0.19
A server restarted with no kept-copy file on the unchanged tree peaked at
3.83 GB (VmHWM through /usr/bin/time, run 90 s, load 52).
With copies from the store read once the change detection has found
nothing to take in (and each copy's scratch handed back before the next),
no kept-copy file, name kfree, load 23, one run each, before / after:
code_get 0.30 / 0.15 s, code_callers 0.54 / 0.42 s, code_search 0.95 /
0.93 s (the names beginning with the query).
Without the file, code_callers of a name called from twenty thousand
places waits for its read ahead of the name's slice (the store reads, the
rows' sort and the slice's call graph) beside the server's read of the
whole node list on eight threads.
With the file, a first code_get, code_signature or code_callees waited
for the read ahead's load of it (0.5-2.2 s for the 1.9 GB file at load
32-37) where the store's rows of the name answer in a few tenths; they now
answer from the store while the read ahead takes the file in (code_callers
and code_search still take the file). A store written by the server's own
index (10.4M nodes), binaries alternated per tool, load 15-18, name kfree,
seconds from the start, before / after:
                   kept-copy file                      no kept-copy file
  code_get         2.29, 0.53, 0.53 / 0.26, 0.21, 0.24  0.35, 0.28, 0.29 / 0.23, 0.25, 0.23
  code_callers     3.41, 0.91, 0.93 / 0.87, 0.81, 0.98  1.65, 1.17, 1.16 / 0.96, 0.94, 1.14
  code_search      0.62, 0.51, 0.47 / 0.49, 0.44, 0.57  1.00, 0.95, 0.96 / 0.97, 1.01, 1.22
  code_callees     0.38, 0.78, 0.65 / 0.37, 0.30, 0.55  0.39, 0.33, 0.25 / 0.33, 0.35, 0.21
  code_signature   0.60, 1.96, 2.87 / 1.66, 0.37, 0.30  0.20, 0.31, 0.26 / 0.21, 0.32, 0.22
(the first code_callers before read the file cold). A server writes the
file once its copies are built from a store that stayed unwritten
meanwhile: 119 s after a start that took in 11 files, 481 s after one
that first linked every call across files again; one ended sooner (or
killed, as this script kills them) writes none.
Taken again on a store of the server's own index (11.6M nodes, 15.3M
edges), its kept copy file written by a server that found no change (46 s
after its start), --keep-copy-file --runs 3, code_callers kfree, seconds
from the start, load 11-12: main 2.15, 1.31, 1.27; the build that takes
files written during the change check in before its end 1.29, 1.37, 1.53.
Taken again with --trace on a store of the server's own index (12.09M
nodes, 15.94M edges), name kfree, seconds from the start, one run per
hold of the store's lock, main / this build, load from /proc/loadavg:
  code_callers, kept-copy file    load 2: 0.83, 0.83 / 0.72, 0.75
                                  load 10-23: 1.70, 1.78, 1.44, 1.56 /
                                  1.46, 1.23, 1.35, 1.27, 1.27, 1.30, 0.98, 1.25
  code_callers, no kept-copy file load 2-4: 0.80 / 0.66, 0.57, 0.58, 0.60
                                  load 11-23: 1.67, 1.51, 1.67, 1.33 /
                                  1.27, 1.20, 1.22, 1.22, 1.18, 1.15, 1.22, 0.88
  code_search, kept-copy file     load 2: 0.59 / 0.58, 0.54; load 13-23: 1.11 / 0.96, 0.99, 0.78
  code_get, code_callees, code_signature, this build: 0.48-0.54 at load
  2-4, 0.70-1.09 at load 12-23.
Before, on main at load 26-35: code_callers 2.24 s with the file, 2.85 and
3.76 s without. The trace showed where: the load of the kept-copy file
(0.75 s, the call waiting for it; its checks now run over several threads:
0.08-0.14 s quiet, 0.37 s at load 10), then 0.95 s of the answer's notes
on unlinked, interface and still-linked calls (each an index read of
thousands of kfree's records; now the calls on objects alone, one read
for two notes, and the due callers first, beside the list). What is left
is the start-up gate's second: the early watch (0.4-1.6 s on this tree)
runs before the change check, so the check's pace is not known within it.
Taken again with --cold (the store's files and the binary out of the page
cache before each start; no drop_caches) on a store of the server's own
index (11.6M nodes, kept-copy file current), name kfree, one hold of the
store's lock per few runs, seconds from the start, load 9-21:
                   main                          this build
  code_callers     file: 3.01, 2.14 (cold)       file: 1.28, 0.92, 1.46, 1.34 (cold)
                         2.08 (warm)                   0.88 (warm)
                   no file: 2.79, 2.16 (cold)    no file: 0.82, 0.72, 0.81, 0.72 (cold)
                            1.00 (warm)                   0.72 (warm)
  code_search      file: 1.11, 1.06 (cold)       file: 0.85, 1.09 (cold), 0.62 (warm)
  code_get, code_callees, code_signature, this build: 0.57-0.67 cold,
  0.46-0.54 warm; main's code_get 0.83 cold.
  At load 23, cold: main's code_callers 3.91 (file) and 4.01 (no file);
  this build's 1.16, 1.11 (file) and 0.83 (no file), code_search 0.82,
  code_callees 0.53, code_signature 0.49.
Main's cold code_callers waited 0.95-1.66 s for its notes on calls on
objects: the read of kfree's 27,558 recorded calls by name fetched every
row for the line numbers, a random page each. They are now read from the
name's index alone (it holds every key column, the evidence among them),
and the rows only of the calls made on objects (none for kfree): 2-6 ms
cold. The start-up gate waits for the early watch (its walks of the tree:
0.35 s of processor on this tree, 1.0-1.2 s at load 20-32), now 0.14 s:
the ignore files are found from the listing's entry types without a stat
of each entry, and both walks run on a few threads (early_watch_bench).
Without the kept-copy file, a first code_search answered only the exact
names and those beginning with the query, saying the symbol index was
still loading, until the whole node list was read. A server now keeps
the search's names in a file of their own beside the kept-copy file
(navigation.names, 210 MB for 11.6M nodes, written in 2.6 s once the
copies are in place, read only for the store's stamp it was written for
and checked against its digests), and answers from it in full.
Store of the server's own index (11.6M nodes), files current, code_search
kfree, seconds from the start, 5 holds of the lock, load 2-21; "before"
is this build with the names file set aside (--set-names-file-aside),
which is main's path:
                    before                             after
  no kept-copy file cold 1.23, 1.20, 1.09, 1.19, 0.99  0.64, 0.50, 0.40, 0.43, 0.35
                    (partial: "still loading")         (the whole answer)
                    warm 1.27, 1.14, 1.05, 1.10, 0.96  0.56, 0.37, 0.35, 0.37, 0.25
  kept-copy file    cold 0.94, 0.89, 0.69, 0.60, 0.54  0.85, 0.88, 0.63, 0.52, 0.52
                    warm 0.64, 0.54, 0.38, 0.32, 0.23  0.60, 0.46, 0.37, 0.33, 0.23
The other tools' first call, cold, kept-copy file, with the names file
there (nothing written) / set aside (written beside the call), load 5-12:
code_callers 0.67, 0.68 / 0.72, 0.63; code_get 0.34, 0.41 / 0.38, 0.38;
code_callees 0.31, 0.33 / 0.33, 0.32; code_signature 0.27, 0.31 / 0.31, 0.36.
24 queries (exact names, prefixes, substrings, other cases, kinds, the
empty query's 11.5M matches, "e"'s 8.6M, no match) gave the same text from
the names file as from the kept copies' list, but for the progress count
of the "being checked" notice; "" and "e" took 1.01 and 0.88 s.
On a store whose relinking a killed server cut short (657,896 callers
due, 26,021 of them among kfree's records; its kept-copy file older than
the store, so both modes answer from the store's slice), a first
code_callers waited 0.55-1.1 s for its note on callers being linked:
each due caller's node read from the store (0.3 s of processor, the rest
a cold disk and, on a busy machine, a processor to run on). They are now
told by file and name through the list the answer was read from, the
store only for those it lacks: 0.1 s beside the list, 12 ms after it.
Binaries alternated, --cold, name kfree, 25 busy loops at nice 19 beside
other people's builds, seconds from the start, main / this build:
  code_callers, kept-copy file     1.11, 1.04 / 0.59, 0.52 (load 45-47)
                                   1.95 / 0.72 (load 51)
  code_callers, no kept-copy file  1.52, 1.25 / 0.56, 0.63 (load 47)
  code_search (either)             1.06-1.14 / 1.07-1.20 (partial: the
                                   names file too is older than the store)
  code_get, code_callees, code_signature 0.40-0.44 / 0.42-0.46 (load 51)
With 25 busy loops at nice 0 (as a user's own build competes), the first
call waited at the start-up gate for the early watch (0.98 s, 0.73 s of
it for a processor) and the pace; with autogroup the server's session has
one share for all its threads, and the watch's and the check's (digests
on every core) took it from the call's read ahead (174 ms run, 1108 ms
waiting). A tree whose last index saw 40,000 files or more is now served
at once, its watch and check run at nice 19, and calls no longer wait for
copies held behind that check. Binaries alternated, --cold, name kfree,
seconds from the start, load 25-81 (others' work too), main / this build:
  code_callers, kept-copy file     2.35, 2.33, 2.66, 2.60, 2.28 / 1.41, 1.90, 1.36, 1.76, 1.29
  code_callers, no kept-copy file  2.52, 2.27, 2.39, 2.59 / 1.80, 1.24, 1.58, 1.44
  code_search, kept-copy file      1.48, 1.92, 1.64, 1.98, 1.62 / 0.26, 0.37
  code_search, no kept-copy file   1.93, 1.90, 1.39, 1.64 / 0.38, 0.21 (both
                                   partial, "still loading": old names file)
  code_get, kept-copy file         1.17, 1.20, 1.21, 0.97 / 0.43, 0.29, 0.48, 0.57
  code_get, no kept-copy file      1.04, 1.03, 0.81, 0.91 / 0.68, 0.22, 0.38, 0.54
code_hotspots is asked with no arguments, code_files of the folder --name
names (--name fs/ext4). Taken again on the lead's store of the server's
own index (11.67M nodes, 15.58M edges, 42 files left out for their size),
the kept-copy file written by a server left running (--linger 200) in the
same hold of the store's lock, seconds from the start, main at 255f206e:
  warm, load 64-70, two runs each (kept-copy file older than the store,
  set aside):
    code_callers 0.66, 0.66 / 0.90, 0.84; code_get 0.38, 0.27 / 0.26, 0.37;
    code_callees 0.30, 0.48 / 0.26, 0.17; code_signature 0.28, 0.33 / 0.27,
    0.16; code_search 0.22, 0.17 / 0.39, 0.37 (partial: names file older
    than the store); code_hotspots 0.31, 0.20 / 0.38, 0.31 ("still
    loading"); code_files 8.66, 8.47 / 8.80, 9.24 ("still loading")
  --cold, load 52-54, kept-copy file current / set aside:
    code_callers 1.85 / 0.81; code_search 1.18 / 0.77 (whole); code_get
    0.67 / 0.29; code_callees 0.37 / 0.22; code_signature 0.60 / 0.40;
    code_hotspots 1.11 / 0.34 ("still loading"); code_files 23.41 / 18.96
    ("still loading")
Before its cache of the tree's files was loaded, a first code_files read
every stored node's path to count the graph's files (the trace: "tool's
own answer" 8.5 s, 7.2 s of it on the processor), then answered from the
kept copies or said the graph was loading. A restarted server of a tree
whose last index saw 40,000 files or more now counts from the cache, as
it did once the tables were built. This build, --cold, load 23, kept-copy
file current / set aside: code_files 1.16 (the listing) / 0.21 ("still
loading"); code_hotspots 1.08 / 0.27; code_search 0.84 / 0.46 (whole);
code_callers 1.05 / 0.52; code_get 0.38 / 0.18; warm, load 26-30:
code_files 0.76 / 0.60. Each of the three starts of the unchanged tree
logged "All 56468 files already indexed": none of the files left out for
their size was queued again.
"""
import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import time


def one_minute_load():
    with open("/proc/loadavg") as averages:
        return float(averages.read().split()[0])


def server_log_path(project):
    # The server moves its standard error there once it serves.
    return os.path.join(project, ".cvn", "mcp.log")


def log_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def log_since(path, offset):
    """The lines written to the log at `path` past `offset`."""
    try:
        with open(path, "rb") as log:
            log.seek(offset)
            return log.read().decode(errors="replace").splitlines()
    except OSError:
        return []


def files_under(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path


def resident_bytes(path):
    """Bytes of `path` in the page cache, by fincore (util-linux)."""
    try:
        out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES", path],
                             capture_output=True, text=True, check=True).stdout.split()
        return int(out[0]) if out else 0
    except (OSError, subprocess.CalledProcessError, ValueError):
        return -1


def evict_from_page_cache(paths):
    """Drops the clean cached pages of each file; returns the bytes still
    resident afterwards (pages mapped or dirty elsewhere stay)."""
    left = 0
    for path in paths:
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            # Dirty pages are not dropped: write them out first.
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        except OSError:
            pass
        finally:
            os.close(fd)
        resident = resident_bytes(path)
        if resident > 0:
            left += resident
    return left


def arguments_for(tool, name, search_type=None):
    if tool == "code_search":
        return {"query": name, **({"type": search_type} if search_type else {})}
    if tool in ("code_hotspots", "code_overview", "code_summary", "code_map"):
        return {}
    if tool == "code_files":
        # --name is the folder to list.
        return {"path": name}
    return {"name": name}


def set_files_aside(options, file_name):
    """Moves each such file of the store aside; the pairs to put back."""
    set_aside = []
    for kept in glob.glob(os.path.join(options.dir, "cache", "**", file_name), recursive=True):
        aside = f"{kept}.aside-{os.getpid()}"
        os.rename(kept, aside)
        set_aside.append((aside, kept))
    return set_aside


def one_run(options):
    env = dict(os.environ, CV_NO_DAEMON="1", CV_SESSION_TOKEN_WARN="1000000000000",
               CV_SESSION_TOKEN_BLOCK="1000000000000", CVN_CACHE_ROOT=os.path.join(options.dir, "cache"),
               HOME=os.path.join(options.dir, "home"))
    if options.trace:
        env["CVN_START_TRACE"] = "1"
    set_aside = []
    if not options.keep_copy_file:
        for copy in glob.glob(os.path.join(options.dir, "cache", "**", "navigation.copy"), recursive=True):
            if options.set_copy_file_aside:
                aside = f"{copy}.aside-{os.getpid()}"
                os.rename(copy, aside)
                set_aside.append((aside, copy))
            else:
                os.remove(copy)
    if options.set_names_file_aside:
        set_aside += set_files_aside(options, "navigation.names")
    cold_note = "warm"
    if options.cold:
        store_files = list(files_under(os.path.join(options.dir, "cache")))
        left = evict_from_page_cache(store_files + [os.path.realpath(options.cvn)])
        cold_note = f"cold, {left // 4096} pages left resident"
    load = one_minute_load()
    server_log = server_log_path(options.project)
    server_log_start = log_size(server_log)
    log_path = os.path.join(options.dir, "restart.err")
    with open(log_path, "w") as err:
        started = time.time()
        process = subprocess.Popen([options.cvn, "mcp", "-p", options.project], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=err, env=env, text=True)
        try:
            def send(message):
                process.stdin.write(json.dumps(message) + "\n")
                process.stdin.flush()

            def answer_to(wanted):
                while True:
                    line = process.stdout.readline()
                    if not line:
                        return None
                    answer = json.loads(line)
                    if answer.get("id") == wanted:
                        return answer

            send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                  "params": {"protocolVersion": "2025-03-26", "capabilities": {},
                             "clientInfo": {"name": "restart_first_call", "version": "1"}}})
            send({"jsonrpc": "2.0", "method": "notifications/initialized"})
            sent = time.time()
            send({"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                  "params": {"name": options.tool, "arguments": arguments_for(options.tool, options.name, options.type)}})
            initialized = answer_to(1)
            answer = answer_to(2)
            answered = time.time()
            # The start-up steps still under way at the answer tell their
            # ends meanwhile (with --trace).
            time.sleep(options.linger)
        finally:
            process.kill()
            process.wait()
            for aside, copy in set_aside:
                if os.path.exists(copy):
                    os.remove(aside)
                else:
                    os.rename(aside, copy)
    text = ""
    if answer and "result" in answer:
        text = "\n".join(c.get("text", "") for c in answer["result"].get("content", []))
    elif answer:
        text = "ERROR " + json.dumps(answer.get("error"))
    if options.save_answer:
        with open(options.save_answer, "w") as saved:
            saved.write(text)
    first_line = text.strip().splitlines()[0] if text.strip() else "(empty)"
    copy_file = "kept-copy file" if options.keep_copy_file else "no kept-copy file"
    print(f"{options.tool} {options.name}: answered {answered - started:.2f} s after start "
          f"({answered - sent:.2f} s after it was sent; initialize {'ok' if initialized else 'lost'}; "
          f"{copy_file}; {cold_note}; load {load:.1f}); {len(text)} chars: {first_line[:120]}")
    if options.trace:
        # The lines written before the server took its log are in its
        # standard error.
        with open(log_path, errors="replace") as early:
            lines = early.read().splitlines()
        for line in lines + log_since(server_log, server_log_start):
            if line.startswith("start trace"):
                print("  " + line)
    return log_path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("dir")
    parser.add_argument("--tool", default="code_callers")
    parser.add_argument("--name", default="kfree")
    parser.add_argument("--cvn", default=os.environ.get("CVN", "cvn"))
    copy_file = parser.add_mutually_exclusive_group()
    copy_file.add_argument("--keep-copy-file", action="store_true")
    copy_file.add_argument("--set-copy-file-aside", action="store_true")
    parser.add_argument("--set-names-file-aside", action="store_true",
                        help="start without the search names file too, and put it back after the run")
    parser.add_argument("--type", help="code_search's type argument")
    parser.add_argument("--trace", action="store_true")
    parser.add_argument("--cold", action="store_true")
    parser.add_argument("--linger", type=float, default=0, metavar="SECONDS",
                        help="keep the server this long after the answer before ending it")
    parser.add_argument("--save-answer", metavar="PATH", help="write the last run's answer text there")
    parser.add_argument("--runs", type=int, default=1)
    options = parser.parse_args()
    # The server works in the project folder: a relative cache folder would
    # put the store inside the tree it indexes.
    options.dir = os.path.abspath(options.dir)
    if options.cold:
        options.cvn = shutil.which(options.cvn) or options.cvn
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(SystemExit(143)))
    for _ in range(options.runs):
        log_path = one_run(options)
    with open(log_path) as log:
        print("server log:\n" + log.read()[-2000:])


if __name__ == "__main__":
    main()
