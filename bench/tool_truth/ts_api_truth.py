#!/usr/bin/python3
"""What `code_breaking_changes` says a TypeScript release removed and
re-signed, against the TypeScript compiler's parser on both releases.

    ts_api_truth.py [--cvn build/src/cvn] [--scratch /tmp/ts_api_truth] [--details]
    ts_api_truth.py --npm zod@3.22.4,3.23.8,3.24.2 --npm PACKAGE@V1,V2[:KEEP,KEEP]

Each `--npm` makes a git repository of the package's published versions
(graph_equality/make_npm_history.py: `npm pack`, one commit a version,
the KEEP paths of each tarball, by default its `src`, `lib` and
`index.d.ts`), serves the last with the built cvn, and asks
`code_breaking_changes(base)` for each earlier version. The rows of
TypeScript files (`.ts`, `.tsx`, `.d.ts`) are judged against
oracle_ts_api_diff.js on that version's files and the last's: the (file,
owner, name) of every REMOVED and CHANGED row against the declarations
the compiler's parser finds removed (not moved to another file) and
re-signed. Keys a version holds twice (overloads) are not judged. The
rows of `.js` files are judged apart ("(js)") against the same oracle
reading the JavaScript files.
"""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from relation_truth import Score  # noqa: E402
from tool_truth import bench_arguments, breaking_rows, older_release, report, timed  # noqa: E402

# The words a TypeScript head may open with before its name.
LEADING = re.compile(r"^(?:(?:export|declare|default|abstract|async|static|public|private|protected|readonly|"
                     r"override|function\*?|class|interface|type|enum|const|let|var|namespace|module)\s+)*")
# A function a constructor stores on the object (`this.setup = (onFocus)`)
# is named by its property.
NAME = re.compile(r"^(?:this\.)?(#?[\w$]+)")
TS_FILE = re.compile(r"\.(m|c)?tsx?$")
JS_FILE = re.compile(r"\.(m|c)?jsx?$")
DEFAULT_NPM = ["zod@3.22.4,3.23.8,3.24.2"]
DEFAULT_KEEP = ["src", "lib", "index.d.ts"]


def head_name(head):
    """The declared name a row's head gives past its modifiers, or None."""
    name = NAME.match(LEADING.sub("", head))
    return name[1] if name else None


def check_history(args, history):
    package, _, versions = history.partition("@")
    if package == "" and versions:  # a scoped name: @scope/name@versions
        scoped, _, versions = versions.partition("@")
        package = "@" + scoped
    versions, _, keep = versions.partition(":")
    versions = versions.split(",")
    keep = keep.split(",") if keep else DEFAULT_KEEP
    slug = package.lstrip("@").replace("/", "-")
    scratch = trees.fresh_scratch(os.path.join(args.scratch, slug))
    root = os.path.join(scratch, "repo")
    history = [sys.executable, os.path.join(HERE, "..", "graph_equality", "make_npm_history.py"), root, package,
               *versions]
    for path in keep:
        history += ["--keep", path]
    subprocess.run(history, check=True, stdout=subprocess.DEVNULL)
    scores = {language: (Score(f"breaking removed {slug}{suffix}"), Score(f"breaking changed {slug}{suffix}"))
              for language, suffix in (("ts", ""), ("js", " (js)"))}
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    try:
        for back in range(1, len(versions)):
            base, old_root = older_release(root, back, scratch)
            text, seconds = timed(session, "code_breaking_changes", {"base": base})
            question = f"{versions[-1 - back]}..{versions[-1]}"
            for language, wanted in (("ts", TS_FILE), ("js", JS_FILE)):
                out = os.path.join(scratch, f"oracle-{back}-{language}.json")
                subprocess.run(["node", os.path.join(HERE, "oracle_ts_api_diff.js"), old_root, root, out,
                                *(["--js"] if language == "js" else [])], check=True)
                want = json.load(open(out))
                if not want["declarations"]:
                    continue
                several = {tuple(k) for k in want["several"]}
                exported = {tuple(k[:3]): k[3] for kind in ("removed", "changed") for k in want[kind]}
                got, other, unread = breaking_rows(text, head_name, wanted)
                for kind, score in zip(("removed", "changed"), scores[language]):
                    score.judge(question, got[kind.upper()] - several, {tuple(k[:3]) for k in want[kind]}, seconds)
                hidden = sum(1 for key, shown in exported.items() if not shown)
                print(f"{slug} {question} {language}: {want['declarations']} declarations, not judged (held twice) "
                      f"{len(several)}, of the oracle's not exported {hidden}; rows of other files {other}, "
                      f"rows naming nothing {len(unread)}")
                if args.details:
                    for line in unread:
                        print(f"    unread: {line}")
    finally:
        session.close()
    return [score for pair in scores.values() for score in pair if score.asked]


def main():
    parser = bench_arguments("ts_api_truth")
    parser.add_argument("--npm", action="append",
                        help="PACKAGE@V1,V2,...[:KEEP,...]: an npm package's versions, oldest first (repeatable)")
    args = parser.parse_args()
    scores = []
    for history in args.npm or DEFAULT_NPM:
        scores += check_history(args, history)
    report(scores, args)


if __name__ == "__main__":
    main()
