#!/usr/bin/python3
"""The lines `code_slice` says feed a variable, against reaching
definitions by `ast` (oracle_slice.py).

    slice_truth.py [--cvn build/src/cvn] [--package pyflakes --package /usr/lib/python3.11/email] [--sample 40]

Each package is served alone (flow_truth.py's `served_package`). From the
functions named once in their file, one question each: the last statement
that reads a name the function itself assigns, asked as
`code_slice(name, variable, line, from)`. Its data lines (those not marked
as a condition, "\u21b3") are judged against the first lines of the
statements whose values reach that variable there, followed back through
every name they read. Conditions the tool adds are counted apart.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
from flow_truth import functions_named_once, served_package  # noqa: E402
from oracle_slice import function_flow, oracle_slice  # noqa: E402
from relation_truth import Score  # noqa: E402
from tool_truth import bench_arguments, report, sample_of, timed  # noqa: E402

PACKAGES = ("/usr/lib/python3.11/email", "pyflakes")
SLICE_ROW = re.compile(r"^  (.) +(\d+): ")


def question_of(d):
    """(variable, line) of the last statement of `d` that reads a name the
    function assigns, or None."""
    flow = function_flow(d.node)
    assigned = {n for names in flow.defines.values() for n in names}
    best = None
    for line in sorted(flow.reads):
        if line == d.node.lineno:
            continue
        names = sorted(flow.reads[line] & assigned - flow.defines.get(line, set()))
        if names:
            best = (names[0], line)
    return best


def main():
    parser = bench_arguments("slice_truth")
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--package", action="append")
    args = parser.parse_args()
    scores = []
    for package in args.package or PACKAGES:
        name, scratch, root, parsed = served_package(args, package, "slice")
        asked = [(d, q) for d in functions_named_once(parsed) for q in [question_of(d)] if q]
        score, conditions = Score(f"slice lines {name}"), 0
        session = CvnSession(os.path.abspath(args.cvn), root, scratch)
        try:
            for d, (variable, line) in sample_of(asked, args.sample, key=lambda p: f"slice {p[0].file}:{p[0].line}"):
                text, seconds = timed(session, "code_slice", {"name": d.name, "variable": variable, "line": line,
                                                              "from": d.file[2:]})
                rows = [m for m in map(SLICE_ROW.match, text.splitlines()) if m]
                conditions += sum(1 for m in rows if m[1] == "\u21b3")
                got = {int(m[2]) for m in rows if m[1] != "\u21b3"}
                if "No contributing lines" in text:
                    got = set()
                elif not rows:
                    got = {-1}
                want = oracle_slice(d.node, variable, line)
                score.judge(f"{d.name} {d.file}:{d.line} `{variable}` at {line}", got, want, seconds)
        finally:
            session.close()
        print(f"{name}: {len(asked)} functions with a question; condition lines listed: {conditions}")
        scores.append(score)
    report(scores, args)


if __name__ == "__main__":
    main()
