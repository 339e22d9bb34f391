#!/usr/bin/python3
"""How true cvn's Lua call edges are, judged by the calls running programs
made (oracle_lua_trace.lua: a debug.sethook "call" hook on every
Lua-to-Lua call).

    bench/call_truth/lua_trace_truth.py [--cvn PATH] [--details DIR] [--fetched-debian DIR]

The tree is the Lua code Debian's lua-penlight, lua-busted, lua-luassert,
lua-say, lua-cliargs, lua-mediator, lua-dkjson, lua-term, lua-system,
lua-argparse, lua-ldoc and lua-markdown install in /usr/share/lua/5.1
(LDoc's `builtin` folder, the standard library written out as
documentation, left out), unpacked from the packages by `dpkg -x` under
--fetched-debian, never installed. What runs under the trace, on Debian's
lua5.4 with that folder first on Lua's path: Penlight's own tests (its
source package's `tests/*.lua`, each a program), busted running the test
folders of Penlight, luassert and argparse (their source packages), and
LDoc writing the documentation of Penlight's sources.

A traced call is (call site file and line, the function entered, given by
its file and first line), how the call names it, and the name it uses.
The callee is cvn's function node of that file starting on that line; the
caller is cvn's innermost function node around the site (the file for code
outside any). Calls the code writes by no name are left out: metamethods
Lua runs itself (`__index`, `__add`, a `for` loop's iterator), `t[i](x)`
and `f()()` (counted apart), as are tail calls (`return f(x)`), whose
site the hook cannot see.

Recall: traced (caller, callee) pairs whose callee is a cvn node, found as
a CALLS edge of the caller to the callee (cvn keeps one edge per caller and
callee). Precision, over cvn's CALLS edges from a line that ran a traced
call of the target's name (the name the call uses or the callee's): right
when the target is a function that line entered, else wrong; an edge from
a line that ran no Lua call of its name (a C function, or the line never
ran) tells nothing. Pairs are same-file or cross-file by the site's and
the callee's files.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from call_truth import debian_sources  # noqa: E402
from trace_join import indexed_tree, judge_traced, print_judged, trace_judge_arguments, write_details  # noqa: E402
from trees import fresh_scratch, judge_named_trees, link_tree  # noqa: E402

ORACLE = os.path.join(HERE, "oracle_lua_trace.lua")
LIBRARIES = ["lua-penlight", "lua-busted", "lua-luassert", "lua-say", "lua-cliargs", "lua-mediator", "lua-dkjson",
             "lua-term", "lua-system", "lua-filesystem", "lua-argparse", "lua-ldoc", "lua-markdown"]
# Source packages whose tests run: (package, version, whether busted runs its
# default test folder there, the folder of test programs lua runs).
SOURCES = [("lua-penlight", "1.13.1-3", True, "tests"), ("lua-luassert", "1.9.0-1", True, None),
           ("lua-argparse", "0.7.1-2", True, None)]
TREES = {"lua-libs": None}
NAMED = {"global", "local", "method", "field", "upvalue", "constant"}
RUN_SECONDS = 300


def short(name):
    """The name a call uses of cvn's name of a function or of a call as
    written: `append` of `List:append`, `pl.utils.assert_arg`."""
    return re.split(r"[.:]", name)[-1]


def unpacked_libraries(into):
    """The binary packages' files under `into`/root, unpacked once."""
    root = os.path.join(into, "root")
    if os.path.isdir(root):
        return root
    debs = os.path.join(into, "debs")
    os.makedirs(debs, exist_ok=True)
    subprocess.run(["apt-get", "download", *LIBRARIES], cwd=debs, check=True, capture_output=True)
    partial = root + ".partial"
    for deb in sorted(os.listdir(debs)):
        subprocess.run(["dpkg", "-x", os.path.join(debs, deb), partial], check=True)
    os.rename(partial, root)
    return root


def runs(root, sources):
    """(argv, folder) of every program run under the trace."""
    busted = os.path.join(root, "usr", "bin", "busted")
    ldoc = os.path.join(root, "usr", "bin", "ldoc")
    made = []
    for source, (_, _, runs_busted, tests) in zip(sources, SOURCES):
        if runs_busted:
            made.append((["lua5.4", busted], source))
        if tests:
            made += [(["lua5.4", os.path.join(tests, test)], source)
                     for test in sorted(os.listdir(os.path.join(source, tests))) if test.endswith(".lua")]
    made.append((["lua5.4", ldoc, "-d", "{out}", "lua/pl"], sources[0]))
    return made


def trace(root, sources, work):
    """Runs every program under the trace; returns (trace file, runs, failed)."""
    out = os.path.join(work, "trace.tsv")
    if os.path.exists(out):
        return out, None, None
    libraries = os.path.join(root, "usr", "share", "lua", "5.1")
    native = os.path.join(root, "usr", "lib", "x86_64-linux-gnu")
    home = tempfile.mkdtemp(dir=work)
    partial = out + ".partial"
    env = {"PATH": os.environ["PATH"], "HOME": home, "LANG": "C.UTF-8", "TRACE_OUT": partial,
           "LUA_INIT_5_4": "@" + ORACLE,
           # The installed files come first, so each call is traced in the
           # tree cvn indexes (the source package's own copy is not it).
           "LUA_PATH_5_4": f"{libraries}/?.lua;{libraries}/?/init.lua;./?.lua;./tests/lua/?.lua",
           "LUA_CPATH_5_4": f"{native}/lua/5.4/?.so", "LD_LIBRARY_PATH": native}
    ran = failed = 0
    for argv, folder in runs(root, sources):
        ran += 1
        argv = [a.replace("{out}", os.path.join(home, "doc")) for a in argv]
        try:
            done = subprocess.run(argv, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=RUN_SECONDS)
            failed += done.returncode != 0
        except subprocess.TimeoutExpired:
            failed += 1
    os.rename(partial, out)
    shutil.rmtree(home, ignore_errors=True)
    return out, ran, failed


def judge(name, args):
    into = args.fetched_debian
    os.makedirs(into, exist_ok=True)
    root = unpacked_libraries(into)
    sources = [debian_sources(package, version, into) for package, version, _, _ in SOURCES]
    work = os.path.join(args.work, name)
    os.makedirs(work, exist_ok=True)
    trace_file, ran, failed = trace(root, sources, work)
    libraries = os.path.join(root, "usr", "share", "lua", "5.1")
    scratch = os.path.join(args.scratch, name)
    fresh_scratch(scratch)
    tree = os.path.join(scratch, "tree")
    link_tree(libraries, tree)
    shutil.rmtree(os.path.join(tree, "ldoc", "builtin"))
    graph = indexed_tree(args.cvn, tree, scratch)
    shutil.rmtree(scratch, ignore_errors=True)

    def rel(source):
        path = os.path.normpath(source[1:]) if source.startswith("@") else ""
        return path[len(libraries) + 1:] if path.startswith(libraries + "/") and "/ldoc/builtin/" not in path else None

    calls = []
    unnamed = tails = outside = 0
    for row in open(trace_file):
        fields = row.rstrip("\n").split("\t")
        if fields[0] == "tail":
            tails += int(fields[1])
            continue
        site_source, site_line, callee_source, first_line, how, written = fields
        site_file, callee_file = rel(site_source), rel(callee_source)
        if site_file is None or callee_file is None:
            continue
        if how not in NAMED:
            unnamed += 1
            continue
        target = graph.function_starting(callee_file, int(first_line))
        if target is None:
            outside += 1
            continue
        calls.append(((site_file, int(site_line)), target, {written, short(graph.by_id[target][4])}))
    judged = judge_traced(graph, calls, short)
    ran_text = f"{ran} runs, {failed} failing" if ran is not None else "trace kept from an earlier run"
    print(f"{name}: cvn indexed in {graph.index_seconds:.1f} s; {len(graph.edges)} CALLS edges; "
          f"{judged.pairs} traced pairs ({ran_text}; {unnamed} calls by no name, {tails} tail calls, "
          f"{outside} callees cvn has no node for)")
    print_judged(judged, args.patterns)
    write_details(judged, args.details, name)


def main():
    parser = trace_judge_arguments(TREES, "lua_trace_truth")
    parser.add_argument("--fetched-debian", default="/tmp/lua_trace_truth-debian")
    judge_named_trees(parser, TREES, judge)


if __name__ == "__main__":
    main()
