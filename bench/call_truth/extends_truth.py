#!/usr/bin/python3
"""Python inheritance: cvn's EXTENDS edges against jedi. extends_truth.py TREE SCRATCH [--all]

Judges the classes with at least one base jedi resolves inside the tree (P and
R), and counts the edges cvn gives classes whose every base jedi resolves
outside it (a builtin, the standard library, an uninstalled package): each
of those is wrong. --all lists every wrong and missed link, not 15."""
import sys, os, ast, collections, jedi
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cvn_graph import CvnSession
tree, scratch = sys.argv[1], sys.argv[2]
proj = jedi.Project(tree)
show = None if "--all" in sys.argv[3:] else 15
truth = set(); unresolved = 0; outside = 0; total = 0
# classes with a base outside the tree, and with one jedi could not place
outside_src = set(); unplaced_src = set()
for root, dirs, files in os.walk(tree):
    dirs[:] = [d for d in dirs if not d.startswith(".")]
    for fn in files:
        if not fn.endswith(".py"): continue
        p = os.path.join(root, fn); rel = "./" + os.path.relpath(p, tree)
        src = open(p, encoding="utf-8", errors="replace").read()
        try: mod = ast.parse(src)
        except Exception: continue
        script = None
        for node in ast.walk(mod):
            if not isinstance(node, ast.ClassDef): continue
            for base in node.bases:
                total += 1
                tgt = base
                if isinstance(tgt, ast.Subscript): tgt = tgt.value
                if isinstance(tgt, ast.Attribute): line, col = tgt.end_lineno, tgt.end_col_offset - 1
                elif isinstance(tgt, ast.Name): line, col = tgt.lineno, tgt.col_offset
                else: continue
                if script is None: script = jedi.Script(src, path=p, project=proj)
                try: names = script.goto(line, col, follow_imports=True)
                except Exception: names = []
                names = [n for n in names if n.type == "class" and n.module_path]
                if not names: unresolved += 1; unplaced_src.add((rel, node.lineno, node.name)); continue
                n = names[0]
                mp = str(n.module_path)
                if not mp.startswith(os.path.abspath(tree) + "/"):
                    outside += 1; outside_src.add((rel, node.lineno, node.name)); continue
                truth.add((rel, node.lineno, node.name, "./" + os.path.relpath(mp, tree), n.line, n.name))
s = CvnSession(os.environ.get("CVN", "/work/main/build/src/cvn"), tree, scratch)
rows = s.query("?[sf, sl, sn, tf, tl, tn] := *code_edge{source: s, target: t, relation: 'EXTENDS'}, *code_node{id: s, file_path: sf, start_line: sl, name: sn}, *code_node{id: t, file_path: tf, start_line: tl, name: tn}")
s.close()
got = set((sf, sl + 1, sn.split("::")[-1].split(".")[-1], tf, tl + 1, tn.split("::")[-1].split(".")[-1]) for sf, sl, sn, tf, tl, tn in rows)
# judge only sources whose class jedi resolved at least one base in the project
judged_src = {(a, b, c) for a, b, c, *_ in truth}
got_j = {g for g in got if g[:3] in judged_src}
tp = len(got_j & truth)
only_outside = outside_src - judged_src - unplaced_src
got_o = {g for g in got if g[:3] in only_outside}
print(f"bases {total}, resolved in project {len(truth)}, outside {outside}, unresolved {unresolved}")
print(f"cvn EXTENDS {len(got)}; on judged classes {len(got_j)}: P {100*tp/max(1,len(got_j)):.1f} R {100*tp/max(1,len(truth)):.1f}")
print(f"classes whose every base is outside the tree {len(only_outside)}; cvn EXTENDS from them (wrong) {len(got_o)}")
for x in sorted(got_j - truth)[:show]: print("  wrong", x)
for x in sorted(got_o)[:show]: print("  wrong (base outside)", x)
for x in sorted(truth - got)[:show]: print("  missed", x)
