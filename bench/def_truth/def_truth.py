#!/usr/bin/python3
"""How true cvn's definitions are: the functions, methods and class-like
nodes of its graph of real code against what an outside parser finds there.

    bench/def_truth/def_truth.py --corpus rack [--corpus composer ...]
    bench/def_truth/def_truth.py --corpus all --details /tmp/def-details

For each corpus (a Debian source or binary package, fetched once into
--sources), the oracle lists every definition of each file: its name, kind,
line and the definition that encloses it. The tree is hard-linked into a
scratch folder, indexed there by the built `cvn mcp` and read back through
`code_query` (call_truth's CvnSession). Prints, per corpus, recall and
precision of the definitions, how many cvn gives the right kind, how many
callables sit in the right container, and the most common kinds of miss and
of extra node with one example each. See README.md.
"""
import argparse
import collections
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "bench", "call_truth"))

import cvn_graph  # noqa: E402
from trees import fresh_scratch, link_tree, walk  # noqa: E402

import corpora  # noqa: E402
import oracles  # noqa: E402

# The node types of cvn's graph that are definitions this bench judges.
CALLABLE_TYPES = ("FUNCTION", "METHOD")
TYPE_TYPES = ("CLASS", "INTERFACE", "STRUCT", "ENUM", "TYPE", "CONTROLLER", "SERVICE", "REPOSITORY")
INHERITANCE_LINKS = ("extends", "implements", "impl")
CONTAINER = ("?[t, sn, st] := *code_edge{source: s, target: t, relation: r}, is_in(r, ['HAS_METHOD', 'CONTAINS']), "
             "*code_node{id: s, name: sn, node_type: st}, st != 'FILE'")


def short(name):
    """The last part of a qualified name: `bar` of `Foo::bar`, `M.bar`, `M:bar`;
    without spaces, since one oracle writes `operator +` and cvn `operator+`."""
    if not name.startswith("operator"):
        for separator in ("::", ".", ":", "\\", "#"):
            if separator in name and not name.endswith(separator):
                name = name.rsplit(separator, 1)[1]
    return name.replace(" ", "")


def cvn_definitions(cvn, project, scratch):
    session = cvn_graph.CvnSession(cvn, project, scratch)
    try:
        types = cvn_graph.quoted_list(CALLABLE_TYPES + TYPE_TYPES)
        nodes = session.query(cvn_graph.NODES_OF_TYPES.replace("$types", types))
        containers = {row[0]: (row[1], row[2]) for row in session.query(CONTAINER)}
        files = {row[0] for row in session.query(cvn_graph.FILES)}
    finally:
        session.close()
    found = collections.defaultdict(list)
    for node_id, file, start, end, name, node_type, *_ in nodes:
        # `Owner::extends::Base` holds an inheritance link, not a definition.
        if any(f"::{link}::" in name for link in INHERITANCE_LINKS):
            continue
        container = containers.get(node_id)
        found[file].append({"name": short(name), "full": name, "type": node_type, "start": start + 1, "end": end + 1,
                            "scope": short(container[0]) if container else ""})
    return found, files


def group_of(kind):
    return "callable" if kind in oracles.CALLABLE_KINDS else "type"


def cvn_group(node_type):
    return "callable" if node_type in CALLABLE_TYPES else "type"


def match_file(truth, found):
    """Pairs each oracle definition with the cvn node of its name whose rows
    hold its line, nearest start first; returns (pairs, missed, extra).
    cvn keeps a function written in clauses (Elixir's `def f(0)` / `def
    f(n)`, Haskell's equations) as one node over them all, where an oracle
    lists each clause: a clause with no node of its own is paired with the
    node of the clause just before it, when that node holds its line too."""
    pairs, missed = [], []
    free = list(found)
    last = None
    for d in sorted(truth, key=lambda d: d["line"]):
        best = None
        for node in free:
            if node["name"] != d["name"] or not node["start"] <= d["line"] <= node["end"]:
                continue
            if best is None or (d["line"] - node["start"], node["end"]) < (d["line"] - best["start"], best["end"]):
                best = node
        if best is None and last and last[1]["name"] == d["name"] and last[1]["start"] <= d["line"] <= last[1]["end"] \
                and last[0].get("scope") == d.get("scope"):
            best = last[1]
        if best is None:
            missed.append(d)
        else:
            if any(node is best for node in free):
                free.remove(best)
            pairs.append((d, best))
            last = (d, best)
    return pairs, missed, free


def percent(part, whole):
    return f"{100 * part / whole:.1f}" if whole else "-"


def written_on_its_line(project, file, node, cache={}):
    """Whether a node's name is written on its first line: a function a
    macro defines (`EXT4_FEATURE_COMPAT_FUNCS(journal, ...)` defines
    `ext4_has_feature_journal`, `SYSCALL_DEFINE3(read, ...)` `sys_read`)
    stands on a line that names it only in part, and no lexical tagger
    lists it."""
    if file not in cache:
        try:
            with open(os.path.join(project, file), encoding="utf-8", errors="replace") as handle:
                cache[file] = handle.read().split("\n")
        except OSError:
            cache[file] = []
    lines = cache[file]
    return 0 < node["start"] <= len(lines) and node["name"] in lines[node["start"] - 1]


def judge(corpus, truth, found, indexed, details, unmodelled=None, project=None):
    """`unmodelled`: per file, the oracle's definitions of kinds cvn keeps
    no node of by design (C unions, typedefs, macros): counted apart, and a
    cvn node standing on one (`typedef struct { ... } name_t` is a STRUCT
    node for cvn, a typedef for ctags) is no extra."""
    unmodelled = unmodelled or {}
    apart = collections.Counter(d["kind"] for listed in unmodelled.values() for d in listed)
    totals = collections.Counter()
    miss_kinds, extra_kinds, wrong_kind, wrong_scope, wrong_end = (collections.Counter() for _ in range(5))
    examples = {}
    rows = []
    for file in sorted(set(truth) | {f for f in found if corpus.judges(f)}):
        pairs, missed, extra = match_file(truth.get(file, []), found.get(file, []))
        if unmodelled.get(file):
            standing, _, extra = match_file(unmodelled[file], extra)
            totals["on unmodelled"] += len(standing)
        totals["truth"] += len(truth.get(file, []))
        totals["cvn"] += len(found.get(file, []))
        totals["matched"] += len(pairs)
        totals["matched nodes"] += len({id(node) for _, node in pairs})
        # A node over several clauses ends where its last clause does.
        last_clause = {id(node): d for d, node in pairs}
        for d, node in pairs:
            # Where the oracle says where a definition ends (ctags), the
            # rows code_get shows end there too.
            if last_clause[id(node)] is d and d.get("end"):
                totals["with end"] += 1
                if node["end"] == d["end"]:
                    totals["end right"] += 1
                else:
                    key = f"{d['kind']} ends {'before' if node['end'] < d['end'] else 'after'}"
                    wrong_end[key] += 1
                    examples.setdefault(("end", key), f"{file}:{d['line']} {d['name']} ends at {d['end']}, "
                                                      f"cvn: {node['end']}")
                    rows.append(("wrong end", file, d["line"], d["name"], f"{d['end']} / {node['end']}"))
            if group_of(d["kind"]) == cvn_group(node["type"]):
                totals["kind right"] += 1
            else:
                key = f"{d['kind']} as {node['type']}"
                wrong_kind[key] += 1
                examples.setdefault(("kind", key), f"{file}:{d['line']} {d['name']}")
                rows.append(("wrong kind", file, d["line"], d["name"], key))
            if (group_of(d["kind"]) != "callable" or cvn_group(node["type"]) != "callable"
                    or not corpus.oracle_scopes()):
                continue
            totals["callables"] += 1
            if short(d["scope"]) == node["scope"]:
                totals["scope right"] += 1
            else:
                key = f"{d['kind']} in {d['scope_kind'] or 'file'}, cvn: {'a node' if node['scope'] else 'file'}"
                wrong_scope[key] += 1
                examples.setdefault(("scope", key), f"{file}:{d['line']} {d['name']} in {d['scope'] or '-'}, "
                                                    f"cvn: {node['scope'] or '-'}")
                rows.append(("wrong scope", file, d["line"], d["name"], f"{d['scope']} / {node['scope']}"))
        for d in missed:
            key = d["kind"] + (f" in {d['scope_kind']}" if d["scope_kind"] else "")
            # cvn leaves out a file that is not UTF-8 text (a Latin-1 comment).
            if file not in indexed:
                key = "(file not indexed)"
            miss_kinds[key] += 1
            examples.setdefault(("miss", key), f"{file}:{d['line']} {d['name']}")
            rows.append(("missed", file, d["line"], d["name"], key))
        for node in extra:
            key = node["type"]
            if project and corpus.language == "C" and not written_on_its_line(project, file, node):
                key += " a macro defines"
            extra_kinds[key] += 1
            examples.setdefault(("extra", key), f"{file}:{node['start']} {node['full']}")
            rows.append(("extra", file, node["start"], node["full"], key))
    print(f"\n== {corpus.name} ({corpus.language}, oracle {corpus.oracle_name()}): {len(truth)} files")
    print(f"definitions: oracle {totals['truth']}, cvn {totals['cvn']}, matched {totals['matched']}: "
          f"R {percent(totals['matched'], totals['truth'])} P {percent(totals['matched nodes'], totals['cvn'])}")
    if apart:
        print("not modelled by cvn (left out of R): " + ", ".join(f"{kind} {count}" for kind, count in apart.most_common())
              + f"; cvn nodes standing on one (left out of P): {totals['on unmodelled']}")
        totals["cvn"] -= totals["on unmodelled"]
        print(f"  R {percent(totals['matched'], totals['truth'])} P {percent(totals['matched nodes'], totals['cvn'])} "
              "without them")
    print(f"kind right {percent(totals['kind right'], totals['matched'])}; callables in the right container "
          f"{percent(totals['scope right'], totals['callables'])} of {totals['callables']}")
    if totals["with end"]:
        print(f"last line right {percent(totals['end right'], totals['with end'])} of {totals['with end']}")
    for title, counter, tag in (("missed", miss_kinds, "miss"), ("extra (oracle has none)", extra_kinds, "extra"),
                                ("wrong kind", wrong_kind, "kind"), ("wrong container", wrong_scope, "scope"),
                                ("wrong last line", wrong_end, "end")):
        if counter:
            print(f"  {title}:")
            for key, count in counter.most_common(8):
                print(f"    {count:6d}  {key:40s} e.g. {examples[(tag, key)]}")
    if details:
        os.makedirs(details, exist_ok=True)
        with open(os.path.join(details, corpus.name + ".tsv"), "w") as out:
            for row in rows:
                out.write("\t".join(str(v) for v in row) + "\n")
    return totals


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", action="append", choices=sorted(corpora.CORPORA) + ["all"])
    parser.add_argument("--cvn", default=os.path.join(REPO, "build", "src", "cvn"))
    parser.add_argument("--sources", default="/tmp/def_truth-src", help="where the Debian packages are unpacked")
    parser.add_argument("--scratch", default="/tmp/def_truth")
    parser.add_argument("--oracle", choices=["own", "ctags"], default="own",
                        help="own: the language's own parser where the corpus names one; ctags: always ctags")
    parser.add_argument("--details", help="a folder for one TSV per corpus of every miss, extra and wrong link")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    names = args.corpus or ["all"]
    if "all" in names:
        names = sorted(corpora.CORPORA)
    for name in names:
        corpus = corpora.CORPORA[name]
        if args.oracle == "ctags":
            corpus.own_oracle = None
        root = corpus.fetch(args.sources)
        scratch = os.path.join(args.scratch, name)
        fresh_scratch(scratch)
        project = os.path.join(scratch, "tree")
        corpus.link(root, project)
        files = [f for f in walk(project, corpus.extensions) if corpus.judges("./" + f)]
        truth = oracles.definitions(corpus, project, files)
        unmodelled = {}
        for file, listed in truth.items():
            for d in listed:
                d["name"] = short(d["name"])
            if corpus.language == "C":
                unmodelled[file] = [d for d in listed if d["kind"] in oracles.C_UNMODELLED]
                truth[file] = [d for d in listed if d["kind"] not in oracles.C_UNMODELLED]
        found, indexed = cvn_definitions(args.cvn, project, os.path.join(scratch, "cvn"))
        judge(corpus, truth, found, indexed, args.details, unmodelled, project)
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
