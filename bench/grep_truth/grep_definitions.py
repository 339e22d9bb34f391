#!/usr/bin/env python3
"""How well `code_grep` tells a name's definitions from its uses.

A benchmark, never a test. Each tree is copied into a scratch folder and
served by the built `cvn mcp` (temporary HOME and cache, see
bench/call_truth/cvn_graph.py). Universal-ctags lists the definitions
(functions, methods, classes, structs, enums, typedefs and macros; Python
and JavaScript members included, variables and prototypes left out). For a
fixed sample of those names it asks `code_grep` twice and prints:

- top hit: the share of names whose first ranked hit is a definition line;
- kind=def recall: the share of ctags' definition lines of the name that
  `kind: "def"` lists;
- kind=def precision: the share of `kind: "def"` hits that stand on a
  definition line of any name. Variables count against it, since ctags'
  kinds above leave them out, so it reads low on code with many locals.

    bench/grep_truth/grep_definitions.py --tree /work/corpora/linux-source-6.1/fs/ext4
    bench/grep_truth/grep_definitions.py --cvn other/build/src/cvn --tree some/project --sample 300
"""
import argparse
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402

LEFT_OUT = {"enumerator", "variable", "local", "header", "parameter", "externvar", "prototype", "namespace",
            "property", "constant"}
HIT = re.compile(r"^\d+\. \[[^\]]+\] (\S+):(\d+)$", re.M)


def ctags_definitions(tree):
    out = subprocess.run(["ctags", "-R", "-x", "--_xformat=%N\t%K\t%F\t%n",
                          "--languages=C,C++,Python,JavaScript,TypeScript,Go,Java",
                          "--exclude=.git", "--exclude=.cvn", "--exclude=.claude", "."],
                         cwd=tree, capture_output=True, text=True, check=True).stdout
    by_name = collections.defaultdict(set)
    for line in out.splitlines():
        name, kind, path, number = line.split("\t")
        # A member is a Python or JavaScript method, but a C struct's field.
        if kind in LEFT_OUT or (kind == "member" and not path.endswith((".py", ".js"))):
            continue
        by_name[name].add(("./" + path.removeprefix("./"), int(number)))
    return by_name


def measure(cvn, tree, scratch, sample):
    copy = os.path.join(scratch, "tree")
    shutil.copytree(tree, copy, ignore=shutil.ignore_patterns(".git", ".cvn"), symlinks=True)
    definitions = ctags_definitions(copy)
    every_line = set().union(*definitions.values()) if definitions else set()
    names = sorted(n for n in definitions if len(n) >= 4 and not n.startswith(("__anon", "Anonymous"))
                   and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", n))
    picked = random.Random(7).sample(names, min(sample, len(names)))
    session = CvnSession(cvn, copy, scratch)
    top = found = wanted = right = listed = 0
    try:
        for name in picked:
            first = HIT.search(session.tool("code_grep", {"pattern": name, "max_results": 1, "context": 0}))
            top += bool(first and (first.group(1), int(first.group(2))) in every_line)
            text = session.tool("code_grep", {"pattern": name, "max_results": 1000000, "context": 0, "kind": "def"})
            hits = {(path, int(number)) for path, number in HIT.findall(text)}
            wanted += len(definitions[name])
            found += len(definitions[name] & hits)
            listed += len(hits)
            right += len(hits & every_line)
    finally:
        session.close()
    print(f"{tree}: {len(picked)} names; top hit a definition {top}/{len(picked)}; "
          f"kind=def recall {found}/{wanted}; kind=def precision {right}/{listed}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cvn", default=os.path.join(here, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--tree", action="append", required=True)
    parser.add_argument("--sample", type=int, default=150)
    args = parser.parse_args()
    for tree in args.tree:
        with tempfile.TemporaryDirectory(prefix="grep_truth-") as scratch:
            measure(os.path.abspath(args.cvn), os.path.abspath(tree), scratch, args.sample)


if __name__ == "__main__":
    main()
