#!/usr/bin/python3
"""A quick judge of `code_dead` on one Linux folder, by `rg -w` alone.

    bench/dead_truth/c_rg_probe.py lib --cvn build/src/cvn --scratch /tmp/c_rg_probe

Hard-links the folder with `include/` and `arch/x86/include` into the
scratch folder, asks the built cvn's `code_dead` (no limit), and for each
entry of the folder in "Potentially Dead Code" looks for its name as a word
anywhere in the copy but its own definition line. The cause printed is the
first that fits: a registering macro naming it (`EXPORT_SYMBOL`,
`module_init`, ...), an ops-struct field (`.open = name`), a call (a
header's prototype counts as one: this is an upper bound of the live), any
other use, or none ("unreferenced"). Minutes where libclang's
dead_truth.py --corpus linux-c takes tens of them; coarser.
"""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
import dead_truth  # noqa: E402
from trees import link_tree  # noqa: E402

REGISTERING = re.compile(r"\b(EXPORT_SYMBOL\w*|module_init|module_exit|\w*initcall\w*|__setup|core_param|"
                         r"module_param\w*|DEFINE_\w+|SYSCALL_DEFINE\d?)\s*\(")


def cause_of(name, places):
    found = "unreferenced"
    for place in places:
        text = place.split(":", 2)[2]
        if (match := REGISTERING.search(text)) and name in text[match.start():]:
            return match.group(1)
        if re.search(r"\.\w+\s*=\s*&?" + re.escape(name) + r"\b", text):
            return "ops-field"
        if re.search(r"\b" + re.escape(name) + r"\s*\(", text):
            found = "called"
        elif found == "unreferenced":
            found = "other use"
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--linux", default="/work/corpora/linux-source-6.1")
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--scratch", default="/tmp/c_rg_probe")
    args = parser.parse_args()
    root = os.path.join(args.scratch, "tree")
    shutil.rmtree(root, ignore_errors=True)
    for folder in (args.folder, "include", "arch/x86/include"):
        link_tree(args.linux, root, folder)
    args.sections = ("dead",)
    entries = [e for e in dead_truth.code_dead(args, "c-rg", root, [args.folder], linked=True)
               if e[0].startswith(f"./{args.folder}/")]
    causes, example = collections.Counter(), {}
    for file, line, listed, label, _ in entries:
        name = listed.split("::")[-1]
        hits = subprocess.run(["rg", "-n", "-w", "--no-heading", name, root], capture_output=True, text=True).stdout
        own = f"{root}/{file[2:]}:{line}:"
        cause = cause_of(name, [h for h in hits.splitlines() if not h.startswith(own)])
        causes[(label, cause)] += 1
        example.setdefault((label, cause), f"{file}:{line} {name}")
    print(f"{len(entries)} listed dead in {args.folder}/")
    for (label, cause), count in causes.most_common():
        print(f"{count:5} {label} {cause}: e.g. {example[(label, cause)]}")


if __name__ == "__main__":
    main()
