#!/usr/bin/env python3
"""How long a restarted server's first whole code_search answers take.

Serves the lead's indexed Linux tree with `--cvn`, asks code_search for
`--query` every 0.3 s from the start, and prints the times of the first
`--answers` answers that hold every match ("Found N matches ..."): the
first pays whatever the node list still has to build for a search. The
answers before those ("The symbol index is still loading") are not timed.
Run it inside the tree's lock:

    flock /work/scratch/linux-slot.lock bench/first_search/first_search.py --cvn build/src/cvn
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvn", required=True)
    parser.add_argument("--tree", default="/work/scratch/lead/linux")
    parser.add_argument("--store", default="/work/scratch/lead/p99", help="holds the tree's home and cache folders")
    parser.add_argument("--query", default="kmalloc")
    parser.add_argument("--answers", type=int, default=4)
    args = parser.parse_args()
    session = CvnSession(args.cvn, args.tree, args.store, index_seconds=1200)
    whole = []
    try:
        for _ in range(200):
            started = time.monotonic()
            text = "".join(session.tool_items("code_search", {"query": args.query}))
            took = 1000 * (time.monotonic() - started)
            if text.startswith("Found"):
                whole.append(took)
                if len(whole) >= args.answers:
                    break
            time.sleep(0.3)
    finally:
        session.close()
    print(f"{os.path.basename(args.cvn)}: first whole answers (ms): " + " ".join(f"{ms:.0f}" for ms in whole))


if __name__ == "__main__":
    main()
