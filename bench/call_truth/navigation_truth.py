#!/usr/bin/python3
"""What `code_callers` and `code_callees` answer on Rust and Go, judged by
the compilers' own resolution of every call (oracle_rustc.py, oracle_go.go).

    bench/call_truth/navigation_truth.py --go-project afero [--sample 30] [--details]
    bench/call_truth/navigation_truth.py --rust-tree DIR --rust-sites FILE.jsonl [--sample 30]

Go: the project is linked and judged as `go_truth.py --project` does it.
Rust: a crate tree and the oracle's answers that `call_truth.py --keep`
left in its scratch folder (`<scratch>/<corpus>-tree` and
`<scratch>/oracle/<corpus>-*.jsonl`).

For `--files` files (Go only: the Rust oracle lists no declarations),
code_structure (`path` "./FILE", `summary=false`) is right when its rows
of functions, methods and types (name, first and last line) are go/ast's
declarations of the file, or some of them with an "... and N more" that
counts the rest, and code_get of each name the file declares once when
its header gives the file and those lines.

For `--sample` functions and methods of the tree called from another of
its functions (picked by a digest of their file and line), the tool is
asked by name with the definition's file as the hint:
- code_callees: right when the definitions of the tree it lists (file and
  first line) are exactly the targets the compiler gives the calls written
  in the function's own lines (those of functions nested in it left out);
- code_callers: right when the callers it lists (file and first line) are
  exactly the functions holding the compiler's calls of it, less what the
  tool leaves out by design (callers in the definition's own file and in
  test files).
A function whose name its file defines twice (a method beside a function
of its name) is not asked. A listed call at a line where the oracle answers no call (a closure, a
project interface's method, which any implementation may run) is not
counted either way; nor are callers in test files, which the Go oracle
does not read. A function is a graph node of kind FUNCTION or
METHOD; a call's caller is the innermost one whose rows hold its line.
"""
import argparse
import collections
import hashlib
import json
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import cvn_graph  # noqa: E402

# "  - name (method:12-40)" of code_structure, and code_get's header.
STRUCTURE_ROW = re.compile(r"^\s*- (\S+) \((\w+):(\d+)-(\d+)\)", re.M)
LISTED_KINDS = {"function", "method", "struct", "interface", "enum", "trait", "class", "type"}
MORE = re.compile(r"^\s*\.\.\. and (\d+) more$", re.M)
GET_HEADER = re.compile(r"// File: (?:\./)?(\S+?):(\d+)-(\d+)")
FUNCTIONS = ("?[file, start, end, name] := *code_node{file_path: file, start_line: start, end_line: end, name, "
             "node_type: type}, is_in(type, ['FUNCTION', 'METHOD'])")
# "- name (./file.rs:12 ← called at :14)", "- name (./file.go:12 → calls at
# :14, :20)": a listed definition and the call lines.
LISTED = re.compile(r"\((?:\./)?([^\s:()]+):(\d+)(?: [←→] (?:called|calls) at ([:\d, ]+))?\)")


def rel(path):
    return path[2:] if path.startswith("./") else path


def test_file(path):
    return path.endswith("_test.go") or "/tests/" in f"/{path}" or path.startswith("tests/")


def go_sites(args, scratch):
    import go_truth
    from trees import link_tree
    source, import_path, prefix = go_truth.PROJECTS[args.go_project]
    folder = os.path.join(source, import_path)
    tree = os.path.join(scratch, "tree")
    link_tree(folder, os.path.join(tree, prefix) if prefix else tree)
    calls, answered, declared = [], set(), collections.defaultdict(list)
    for s in go_truth.oracle(scratch, go_truth.project_packages(folder, import_path), folder, prefix, decls=True):
        if "decl" in s:
            declared[s["file"]].append((s["decl"], s["line"], s["end"]))
            continue
        if s["kind"] in ("in", "out"):
            answered.add((s["file"], s["line"]))
        if s["kind"] == "in":
            calls.append((s["file"], s["line"], s["target"], s["target_line"]))
    return tree, calls, answered, declared


def rust_sites(args, scratch):
    calls, answered, declared = [], set(), collections.defaultdict(list)
    with open(args.rust_sites) as handle:
        for line in handle:
            record = json.loads(line)
            for site in record["sites"]:
                if site["k"] in ("in", "out"):
                    answered.add((rel(record["file"]), site["l"]))
                # Each target's lines run from its first attribute to its
                # `fn` line; the graph's node starts at the first of them.
                if site["k"] == "in" and len(site["t"]) == 1:
                    target_file, first, _last, _name = site["t"][0]
                    calls.append((rel(record["file"]), site["l"], rel(target_file), first))
    # A fresh copy: the kept tree holds the project files of the cvn that
    # indexed it, which another cvn would read as up to date.
    from trees import link_tree
    tree = os.path.join(scratch, "tree")
    link_tree(args.rust_tree, tree)
    shutil.rmtree(os.path.join(tree, ".cvn"), ignore_errors=True)
    for name in (".cvn.json", ".cvnignore", "CLAUDE.md"):
        if os.path.exists(os.path.join(tree, name)):
            os.remove(os.path.join(tree, name))
    return tree, calls, answered, declared


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvn", default=os.path.join(REPO, "build", "src", "cvn"))
    parser.add_argument("--scratch", default="/tmp/navigation_truth")
    parser.add_argument("--go-project")
    parser.add_argument("--rust-tree")
    parser.add_argument("--rust-sites")
    parser.add_argument("--sample", type=int, default=30)
    parser.add_argument("--files", type=int, default=10, help="files whose structure is asked")
    parser.add_argument("--details", action="store_true")
    args = parser.parse_args()
    shutil.rmtree(args.scratch, ignore_errors=True)
    os.makedirs(args.scratch)
    tree, calls, answered, declared = go_sites(args, args.scratch) if args.go_project else rust_sites(args, args.scratch)
    session = cvn_graph.CvnSession(args.cvn, tree, os.path.join(args.scratch, "cvn"))
    try:
        functions = [(rel(f), s + 1, e + 1, n) for f, s, e, n in session.query(FUNCTIONS)]
        by_file = collections.defaultdict(list)
        for f, s, e, n in functions:
            by_file[f].append((s, e, n))

        def holder(file, line):
            best = None
            for s, e, n in by_file.get(file, ()):
                if s <= line <= e and (best is None or s >= best[0]):
                    best = (s, e, n)
            return best

        # A target's first line as the oracle gives it may be an attribute's
        # or a doc comment's above the graph's start: the function whose
        # rows begin at or after it and hold the `fn`/`func` line.
        def target_node(file, first):
            for s, e, n in sorted(by_file.get(file, ())):
                if s >= first:
                    return (s, e, n)
            return None

        callees = collections.defaultdict(set)
        callers = collections.defaultdict(set)
        for file, line, target_file, target_line in calls:
            caller = holder(file, line)
            target = target_node(target_file, target_line)
            if caller is None or target is None:
                continue
            callees[(file, caller[0])].add((target_file, target[0]))
            callers[(target_file, target[0])].add((file, caller[0]))
        names = {(f, s): n for f, s, e, n in functions}
        # A name the file defines twice (Go's `func (a Afero) Walk` beside
        # `func Walk`) is one question with two answers: asked apart.
        defined = collections.Counter((f, n) for f, s, e, n in functions)
        ambiguous = {k for k, n in names.items() if defined[(k[0], n)] > 1}

        def judged(file, lines):
            at = [int(x) for x in re.findall(r"\d+", lines or "")]
            return not at or any((file, line) in answered for line in at)

        def sample(keys):
            ranked = sorted(keys, key=lambda k: hashlib.sha1(f"{k[0]}:{k[1]}".encode()).hexdigest())
            return ranked[:args.sample]

        results = collections.Counter()
        wrong = []
        for key in sample([k for k in callees if k in names and k not in ambiguous]):
            text = session.tool("code_callees", {"name": names[key], "file": key[0]})
            # Only definitions of the tree count (a listed name outside it
            # has no node), at calls the oracle answers.
            listed = {(rel(f), int(n)) for f, n, at in LISTED.findall(text)
                      if (rel(f), int(n)) in names and judged(key[0], at)}
            ok = listed == callees[key]
            results[("code_callees", ok)] += 1
            if not ok:
                wrong.append(f"callees {names[key]} {key[0]}:{key[1]}: missing {sorted(callees[key] - listed)} "
                             f"extra {sorted(listed - callees[key])}")
        wanted_callers = {k: {c for c in v if c[0] != k[0] and not test_file(c[0])} for k, v in callers.items()}
        for key in sample([k for k, v in wanted_callers.items() if v and k in names and k not in ambiguous]):
            text = session.tool("code_callers", {"name": names[key], "file": key[0]})
            listed = {(rel(f), int(n)) for f, n, at in LISTED.findall(text)
                      if (rel(f), int(n)) in names and rel(f) != key[0] and not test_file(rel(f))
                      and judged(rel(f), at)}
            ok = listed == wanted_callers[key]
            # The tool drops every caller named like the function as itself,
            # a wrapper of another file included (`func (a Afero)
            # ReadFile(..)` calling `ReadFile(a.Fs, ..)`).
            same_named = {c for c in wanted_callers[key] if names.get(c) == names[key]}
            if not ok and same_named and listed == wanted_callers[key] - same_named:
                results["code_callers omitted as itself"] += 1
            results[("code_callers", ok)] += 1
            if not ok:
                wrong.append(f"callers {names[key]} {key[0]}:{key[1]}: missing {sorted(wanted_callers[key] - listed)} "
                             f"extra {sorted(listed - wanted_callers[key])}")
        # The structure of files with a few definitions, and code_get of
        # the names a file defines once.
        files = sample([(f, 0) for f, found in declared.items() if len(found) >= 2])[:args.files]
        for file, _ in files:
            want = {(n, a, b) for n, a, b in declared[file]}
            # (The path is matched as a part of the stored one: "./" keeps
            # `path.go` from taking `basepath.go` in.)
            text = session.tool("code_structure", {"path": "./" + file, "summary": False})
            rows = {(n, int(a), int(b)) for n, k, a, b in STRUCTURE_ROW.findall(text) if k in LISTED_KINDS}
            # A file's listing stops at 20 rows and says how many it left out.
            more = MORE.search(text)
            left_out = int(more.group(1)) if more else 0
            ok = rows == want or (left_out and rows <= want and len(rows) + left_out == len(want))
            results[("code_structure", ok)] += 1
            if not ok:
                wrong.append(f"structure {file}: missing {sorted(want - rows)} extra {sorted(rows - want)}")
            once = collections.Counter(n for n, a, b in declared[file])
            for name, first, last in declared[file]:
                if once[name] != 1 or results[("code_get", True)] + results[("code_get", False)] >= 10 * len(files):
                    continue
                text = session.tool("code_get", {"name": name, "file": file})
                header = GET_HEADER.search(text)
                got = (rel(header.group(1)), int(header.group(2)), int(header.group(3))) if header else None
                ok = got == (file, first, last)
                results[("code_get", ok)] += 1
                if not ok:
                    wrong.append(f"get {name} {file}: {got} for {first}-{last}")
    finally:
        session.close()
    for tool in ("code_callees", "code_callers", "code_structure", "code_get"):
        right, bad = results[(tool, True)], results[(tool, False)]
        print(f"{tool}: {right + bad} checked, {right} right, {bad} wrong")
    if results["code_callers omitted as itself"]:
        print(f"  of the callers wrong, {results['code_callers omitted as itself']} only for a caller in another "
              "file named like the function, which the tool omits as itself")
    for line in wrong if args.details else wrong[:5]:
        print("  " + line)
    shutil.rmtree(args.scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
