#!/usr/bin/python3
"""How true cvn's Haskell definitions are (and its call edges, where it
keeps any), judged by GHC's typechecker.

    bench/call_truth/haskell_truth.py [--corpus alex] [--cvn PATH] [--details DIR] [--fetched-debian DIR]

Each corpus is a Debian source package's Haskell program, fetched once by
`apt-get source` into --fetched-debian and hard-linked into the scratch
folder, where cvn indexes it. GHC 9.0 (Debian's `ghc`) typechecks a copy
with `-fno-code -fwrite-ide-info` (a module cabal would generate, such as
`Paths_alex`, written as a stub beside it, outside the tree), and
`oracle_hie.hs`, built once against GHC's own library, reads the `.hie`
files: every use of a value-level name, with the place GHC binds it (none
for another package's, base or containers), and whether the use is what an
application applies (`f x`, the operator of `a <> b`).

Definitions: every name GHC binds at a module's top level, in a class or
in an instance (the `def` lines of oracle_hie.hs: an equation's line, the
first of several) should be a FUNCTION or METHOD node of that name in that
file whose rows hold the line (its type signature above may start it);
and every top-level FUNCTION node of cvn should be such a name (an extra
one is no definition GHC knows). cvn reads Haskell's entities and imports
and no call sites (tools say so of a Haskell file): the call part below
then counts the applications a Haskell reader of calls would link.

A CALLS edge (caller, target, call line) is judged at the uses of the
target's name on that line: right when one of them is bound inside the
target's node, wrong target when they are bound elsewhere in the tree,
wrong outside when only another package binds them, no use when the line
uses no such name. Recall is over (caller, callee) pairs of the uses that
are applied and bound at a definition of the tree's top level, a class or
an instance: the caller is cvn's innermost node holding the use, the callee
cvn's function node holding the binding. Same-file or cross-file by the two
ends' files.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from call_truth import debian_sources  # noqa: E402
from cvn_graph import EDGES, CvnSession  # noqa: E402
from trees import fresh_scratch, link_tree  # noqa: E402

# (Debian source package, version, the folder of its sources, its main
# module, the modules cabal writes that the tree lacks: name -> text, and
# the language and extensions its cabal file sets.)
CORPORA = {
    "alex": ("alex", "3.2.7.1-3", "src", "Main.hs", {
        "Paths_alex": "module Paths_alex (version, getDataDir) where\nimport Data.Version\n"
                      "version :: Version\nversion = makeVersion [3, 2, 7, 1]\n"
                      "getDataDir :: IO FilePath\ngetDataDir = return \".\"\n"}, ["-XHaskell98", "-XCPP"]),
    "happy": ("happy", "1.20.0-1", "src", "Main.lhs", {
        "Paths_happy": "module Paths_happy (version, getDataDir) where\nimport Data.Version\n"
                       "version :: Version\nversion = makeVersion [1, 20, 0]\n"
                       "getDataDir :: IO FilePath\ngetDataDir = return \".\"\n"}, ["-XHaskell98", "-XCPP", "-XMagicHash",
                                                                 "-XFlexibleContexts"]),
}
NODES = ("?[id, file, start, end, name, type] := *code_node{id, file_path: file, start_line: start, "
         "end_line: end, name, node_type: type}, type != 'FILE', type != 'IMPORT'")
FUNCTIONS = {"FUNCTION", "METHOD"}


def oracle_binary(work):
    """oracle_hie.hs built once against GHC's library."""
    built = os.path.join(work, "oracle_hie")
    source = os.path.join(HERE, "oracle_hie.hs")
    if not os.path.exists(built) or os.path.getmtime(built) < os.path.getmtime(source):
        objects = os.path.join(work, "oracle-objects")
        os.makedirs(objects, exist_ok=True)
        subprocess.run(["ghc", "-O0", "-package", "ghc", "-outputdir", objects, "-o", built, source],
                       check=True, capture_output=True)
    return built


def oracle_uses(tree, main_module, stubs, flags, work):
    """(uses, defs): uses as (file, line, name, applied, bound file, bound
    line), defs as (file, line, name); files relative to the tree."""
    stub_folder = os.path.join(work, "stubs")
    os.makedirs(stub_folder, exist_ok=True)
    for module, text in stubs.items():
        with open(os.path.join(stub_folder, module + ".hs"), "w") as handle:
            handle.write(text)
    out = os.path.join(work, "ghc-out")
    built = subprocess.run(["ghc", "-fno-code", "-fwrite-ide-info", "-fforce-recomp", *flags, "-outputdir", out,
                            f"-i{tree}:{stub_folder}", main_module], cwd=tree, capture_output=True, text=True)
    if built.returncode != 0:
        sys.exit(f"ghc could not typecheck {tree}:\n{built.stdout[-2000:]}{built.stderr[-2000:]}")
    hies = [os.path.join(d, f) for d, _, fs in os.walk(out) for f in fs if f.endswith(".hie")]
    text = subprocess.run([oracle_binary(work), *hies], check=True, capture_output=True, text=True).stdout
    uses, defs = [], []

    def rel(path):
        path = os.path.normpath(os.path.join(tree, path))
        return path[len(tree) + 1:] if path.startswith(tree + "/") else None

    for row in text.splitlines():
        fields = row.split("\t")
        if fields[0] == "use":
            _, file, line, name, applied, bound_file, bound_line = fields
            if rel(file) is not None:
                bound = rel(bound_file) if bound_file else None
                uses.append((rel(file), int(line), name, applied == "1", bound, int(bound_line) if bound else 0))
        elif fields[0] == "def" and rel(fields[1]) is not None:
            defs.append((rel(fields[1]), int(fields[2]), fields[3]))
    return uses, defs


def short(name):
    return name.rsplit(".", 1)[-1]


def judge(corpus, args):
    package, version, folder, main_module, stubs, flags = CORPORA[corpus]
    os.makedirs(args.fetched_debian, exist_ok=True)
    source = os.path.join(debian_sources(package, version, args.fetched_debian), folder)
    scratch = os.path.join(os.path.abspath(args.scratch), corpus)
    fresh_scratch(scratch)
    tree = os.path.join(scratch, "tree")
    link_tree(source, tree)
    work = os.path.join(os.path.abspath(args.scratch), "work")
    os.makedirs(work, exist_ok=True)
    uses, defs = oracle_uses(tree, main_module, stubs, flags, os.path.join(work, corpus))
    session = CvnSession(os.path.abspath(args.cvn), tree, os.path.join(scratch, "cvn"))
    try:
        edges, nodes = session.query(EDGES), session.query(NODES)
    finally:
        session.close()
    nodes = [(n[0], n[1].removeprefix("./"), n[2] + 1, n[3] + 1, n[4], n[5]) for n in nodes]
    by_id = {n[0]: n for n in nodes}
    by_file = collections.defaultdict(list)
    for n in nodes:
        by_file[n[1]].append(n)

    def innermost(file, line, types=None):
        held = [n for n in by_file.get(file, ()) if n[2] <= line <= n[3] and (types is None or n[5] in types)]
        return min(held, key=lambda n: n[3] - n[2])[0] if held else None

    at_line = collections.defaultdict(list)
    for use in uses:
        at_line[(use[0], use[1], use[2])].append(use)
    verdicts = collections.Counter()
    examples = collections.defaultdict(list)
    edges_of = collections.defaultdict(set)
    for (s, t, sf, sl, se, sn, st, tf, tl, tn, tt, written, line, *_rest) in edges:
        sf, tf = sf.removeprefix("./"), tf.removeprefix("./")
        edges_of[s].add(t)
        target = by_id.get(t)
        where = "same" if sf == tf else "cross"
        found = at_line.get((sf, line, short(tn))) or at_line.get((sf, line, short(written))) or []
        if not found:
            verdict = "no use"
        elif target and any(u[4] == tf and target[2] <= u[5] <= target[3] for u in found):
            verdict = "right"
        elif any(u[4] is not None for u in found):
            verdict = "wrong target"
        else:
            verdict = "wrong outside"
        verdicts[(where, verdict)] += 1
        if verdict != "right":
            examples[(where, verdict)].append(f"{sf}:{line} {sn} -> {tf}:{tl + 1} {tn}")
    # Definitions: the binds written as equations (GHC also binds what a
    # `deriving` clause and a record's fields generate, at the declaration's
    # line), each named as written (`(<>)` is `<>`).
    texts = {}

    def written_at(file, line, name):
        if file not in texts:
            texts[file] = open(os.path.join(tree, file), encoding="utf-8", errors="replace").read().split("\n")
        text = texts[file][line - 1].strip() if line <= len(texts[file]) else ""
        symbol = re.escape(name)
        # (A literate module's code lines start with `>`.)
        if file.endswith(".lhs"):
            text = text.removeprefix(">").strip()
        prefix = re.match(rf"(?:{symbol}(?![\w'])|\({symbol}\))(?!\s*::)", text)
        infix = "::" not in text and re.match(rf"[^\s{{,]+\s+(?:{symbol}|`{symbol}`)\s", text)
        return bool(prefix or infix)

    # (A module alex or happy generated places its code by `{-# LINE n
    # "Scan.x" #-}` pragmas, which GHC's lines follow: left out.)
    def generated(file):
        if file not in texts:
            texts[file] = open(os.path.join(tree, file), encoding="utf-8", errors="replace").read().split("\n")
        return any(row.startswith("{-# LINE ") for row in texts[file])

    defs = [d for d in defs if not generated(d[0]) and written_at(*d)]
    functions = [(n[0], n[1], n[2], n[3], n[4].removeprefix("(").removesuffix(")") if n[4].startswith("(") else n[4],
                  n[5]) for n in nodes if n[5] in FUNCTIONS and n[1].endswith((".hs", ".lhs")) and not generated(n[1])]
    found_defs, start_off, missing = 0, 0, []
    for file, line, name in sorted(set(defs)):
        held = [n for n in functions if n[1] == file and n[4] == name and n[2] <= line <= n[3]]
        if held:
            found_defs += 1
        else:
            missing.append(f"{file}:{line} {name}" + (
                " (cvn: " + ", ".join(f"{n[2]}-{n[3]}" for n in functions if n[1] == file and n[4] == name) + ")"
                if any(n[1] == file and n[4] == name for n in functions) else ""))
    named_defs = {(f, n) for f, _, n in defs}
    extra = [f"{n[1]}:{n[2]} {n[4]}" for n in functions if n[5] == "FUNCTION" and (n[1], n[4]) not in named_defs]
    print(f"  definitions: {found_defs} of {len(set(defs))} GHC binds found as a node holding the line; "
          f"{len(extra)} top-level FUNCTION nodes GHC binds no name of in the file")
    for example in missing[:args.examples]:
        print(f"      missing: {example}")
    for example in extra[:args.examples]:
        print(f"      extra: {example}")
    examples[("all", "definition missing")] = missing
    examples[("all", "definition extra")] = extra
    top = {(f, l) for f, l, _ in defs}
    pairs = {}
    for file, line, name, applied, bound_file, bound_line in uses:
        if not applied or bound_file is None or (bound_file, bound_line) not in top:
            continue
        caller = innermost(file, line) or "file:" + file
        callee = innermost(bound_file, bound_line, FUNCTIONS)
        if callee is None or callee == caller:
            continue
        pairs.setdefault((caller, callee), (file, line, name))
    found = collections.Counter()
    total = collections.Counter()
    missed = collections.Counter()
    for (caller, callee), (file, line, name) in pairs.items():
        where = "same" if by_id[callee][1] == file else "cross"
        total[where] += 1
        if callee in edges_of.get(caller, ()):
            found[where] += 1
        else:
            missed[name] += 1
            examples[(where, "missed")].append(f"{file}:{line} {name} -> {by_id[callee][1]}:{by_id[callee][2]}")
    print(f"{corpus} ({source}): {len({u[0] for u in uses})} modules, {len(edges)} CALLS edges, "
          f"{len(uses)} uses, {len(pairs)} applied pairs, index {session.index_seconds:.1f} s")
    for where in ("same", "cross"):
        right = verdicts[(where, "right")]
        inside = right + verdicts[(where, "wrong target")]
        judged = inside + verdicts[(where, "wrong outside")] + verdicts[(where, "no use")]
        print(f"  {where}-file: P(in) {100 * right / max(inside, 1):.1f}  P {100 * right / max(judged, 1):.1f}  "
              f"R {100 * found[where] / max(total[where], 1):.1f}  (edges right {right} of {judged} judged: "
              f"{verdicts[(where, 'wrong target')]} wrong target, {verdicts[(where, 'wrong outside')]} outside, "
              f"{verdicts[(where, 'no use')]} no use; pairs {found[where]} of {total[where]})")
        for kind in ("wrong target", "wrong outside", "no use", "missed"):
            for example in examples[(where, kind)][:args.examples]:
                print(f"      {kind}: {example}")
    print("  most missed:", ", ".join(f"{n} {c}" for n, c in missed.most_common(10)))
    if args.details:
        os.makedirs(args.details, exist_ok=True)
        with open(os.path.join(args.details, corpus + ".tsv"), "w") as handle:
            for (where, kind), rows in sorted(examples.items()):
                for row in rows:
                    handle.write(f"{where}\t{kind}\t{row}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", action="append", choices=sorted(CORPORA))
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--scratch", default="/tmp/haskell_truth")
    parser.add_argument("--fetched-debian", default="/tmp/call_truth-debian")
    parser.add_argument("--details")
    parser.add_argument("--examples", type=int, default=3)
    args = parser.parse_args()
    for corpus in args.corpus or sorted(CORPORA):
        judge(corpus, args)


if __name__ == "__main__":
    main()
