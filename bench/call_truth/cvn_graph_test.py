#!/usr/bin/python3
"""The bench's session and scratch helpers against the built cvn.

    bench/call_truth/cvn_graph_test.py [PATH-TO-CVN]

A measured answer must be the whole graph's: a tool check asked while the
server still reads the whole graph once (its hand-over, stood for here by
CVN_SLOW_TABLES_MS) is asked again until it is, and a scratch folder
serves one run at a time, a second one stopping before it removes
anything.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cvn_graph  # noqa: E402
from trees import REPO, fresh_scratch  # noqa: E402

CVN = os.path.join(REPO, "build", "src", "cvn")


class NotWholeLines(unittest.TestCase):
    def test_only_the_servers_own_lines_count(self):
        cases = [
            ("Functions that call 'f':\n- g (./a.py:1)", None),
            ("The start-up index is done (2 files indexed) and the server is reading the whole graph once. "
             "code_hierarchy reads the whole graph and answers once it is read; call it again in a little while.",
             "the server is reading the whole graph once"),
            ("Functions that call 'f':\n- g (./a.py:1)\n\n(Every call of the project is being linked again: callers "
             "of 'f' in other files may be missing from this answer. Ask again in a moment.)", "Ask again in a moment"),
            ("Hierarchy of T\n[The start-up index failed (disk full): the graph holds only what an earlier index "
             "wrote]", "The start-up index failed"),
            # A line of code the answer quotes is the project's, not a notice.
            ("def retry():\n    log('try again in a moment')\n", None),
        ]
        for text, marker in cases:
            with self.subTest(text=text[:40]):
                said = cvn_graph.not_whole(text)
                if marker is None:
                    self.assertIsNone(said)
                else:
                    self.assertIn(marker, said or "")


class SessionAnswers(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="cvn_graph_test-")
        self.tree = os.path.join(self.scratch, "tree")
        os.makedirs(self.tree)
        with open(os.path.join(self.tree, "base.py"), "w") as handle:
            handle.write("class Base:\n    pass\n")
        with open(os.path.join(self.tree, "heir.py"), "w") as handle:
            handle.write("from base import Base\n\n\nclass Heir(Base):\n    pass\n")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_a_check_asked_during_the_hand_over_gets_the_whole_answer(self):
        # The hand-over to the whole graph's copies holds on for seconds, as
        # under load: a tool that reads the whole graph answers meanwhile
        # that it is being read.
        session = cvn_graph.CvnSession(CVN, self.tree, os.path.join(self.scratch, "cvn"),
                                       extra_env={"CVN_SLOW_TABLES_MS": "8000"})
        try:
            first = "".join(session.tool_items("code_hierarchy", {"type": "Base"}))
            if cvn_graph.not_whole(first) is None:
                print("(the hand-over ended before the first ask: the wait was not needed)", file=sys.stderr)
            text = session.tool("code_hierarchy", {"type": "Base"})
        finally:
            session.close()
        self.assertIn("Heir", text)
        self.assertIsNone(cvn_graph.not_whole(text))

    def test_an_answer_that_never_becomes_whole_is_no_measure(self):
        session = cvn_graph.CvnSession(CVN, self.tree, os.path.join(self.scratch, "cvn"),
                                       extra_env={"CVN_SLOW_TABLES_MS": "60000"})
        settle, cvn_graph.SETTLE_SECONDS = cvn_graph.SETTLE_SECONDS, 1
        try:
            with self.assertRaises(cvn_graph.NotWhole) as raised:
                session.tool("code_hierarchy", {"type": "Base"})
        finally:
            cvn_graph.SETTLE_SECONDS = settle
            session.close()
        self.assertIn("reading the whole graph once", str(raised.exception))


class ScratchFolders(unittest.TestCase):
    def test_a_second_run_stops_before_it_removes_anything(self):
        parent = tempfile.mkdtemp(prefix="cvn_graph_test-")
        try:
            scratch = fresh_scratch(os.path.join(parent, "cs-tree"))
            kept = os.path.join(scratch, "tree.cs")
            with open(kept, "w") as handle:
                handle.write("class A { }\n")
            second = subprocess.run(
                [sys.executable, "-c", f"import sys; sys.path.insert(0, {HERE!r}); "
                 f"from trees import fresh_scratch; fresh_scratch({scratch!r})"],
                capture_output=True, text=True)
            self.assertNotEqual(second.returncode, 0)
            self.assertIn("another run is using the scratch folder", second.stderr)
            self.assertTrue(os.path.exists(kept))
            # The same process asking again (a judge of several trees) is
            # the same run: it empties the folder for its next tree.
            fresh_scratch(scratch)
            self.assertFalse(os.path.exists(kept))
        finally:
            shutil.rmtree(parent, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        CVN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
