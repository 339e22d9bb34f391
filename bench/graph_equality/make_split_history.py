#!/usr/bin/env python3
"""Make a history that changes one file a commit, from a repository's tagged releases.

    make_split_history.py SOURCE REPO SEED TAG...

REPO is a clone of SOURCE (a git repository, never changed itself) with a
branch `split` that starts at the first TAG (tagged `s0` there) and goes
from each TAG to the next in one commit per file the release changed (its
new contents, or the file removed), in an order shuffled by SEED; each
release reached is tagged `s-TAG`. Between releases the tree holds some
files new and the others old, a state no release had: every commit asks
the graph to follow one file's rewrite while the files that call into it,
or that it calls, stay as they were. For `graph_equality.py --steps history
--history s0..split --compare-every N`, on a history `make_npm_history.py`
made or any other.
"""

import argparse
import os
import random
import subprocess
import sys


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, "-c", "user.name=history", "-c", "user.email=history@localhost", *args],
                          check=True, capture_output=True, text=True).stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source")
    parser.add_argument("repo")
    parser.add_argument("seed", type=int)
    parser.add_argument("tags", nargs="+")
    args = parser.parse_args()
    if os.path.exists(args.repo):
        sys.exit(f"{args.repo} exists already: give a new folder")
    if len(args.tags) < 2:
        sys.exit("give two tags or more")
    subprocess.run(["git", "clone", "-q", args.source, args.repo], check=True)
    git(args.repo, "checkout", "-q", "-b", "split", args.tags[0])
    git(args.repo, "tag", "s0")
    order = random.Random(args.seed)
    commits = 0
    for older, newer in zip(args.tags, args.tags[1:]):
        changes = git(args.repo, "diff", "--name-status", "--no-renames", older, newer).splitlines()
        order.shuffle(changes)
        for change in changes:
            status, path = change.split("\t", 1)
            if status == "D":
                git(args.repo, "rm", "-q", "--", path)
            else:
                git(args.repo, "checkout", newer, "--", path)
            git(args.repo, "commit", "-q", "-m", f"{newer}: {status} {path}")
            commits += 1
        git(args.repo, "tag", f"s-{newer}")
    print(f"{commits} commits on branch split")


if __name__ == "__main__":
    main()
