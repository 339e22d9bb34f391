#!/usr/bin/python3
"""Inheritance: cvn's EXTENDS (and IMPLEMENTS) edges against a real resolver.

    extends_truth.py TREE SCRATCH [--all]         # Python, by jedi
    extends_truth.py TREE SCRATCH --ts [--all]    # TypeScript, by the checker (oracle_ts_bases.js)

Judges the classes with at least one base the resolver places inside the
tree (P and R), and counts the edges cvn gives classes whose every base it
places outside (a builtin, the standard library, a library): each of those
is wrong. --all lists every wrong and missed link, not 15."""
import sys, os, ast, json, subprocess
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cvn_graph import CvnSession
tree, scratch = sys.argv[1], sys.argv[2]
show = None if "--all" in sys.argv[3:] else 15
typescript = "--ts" in sys.argv[3:]
truth = set(); unresolved = 0; outside = 0; total = 0
# classes with a base outside the tree, and with one the resolver could not place
outside_src = set(); unplaced_src = set()


def python_bases():
    """(heir file, line, name), relation, and the base's (file, line, name) or None when unplaced."""
    import jedi
    proj = jedi.Project(tree)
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
                    tgt = base
                    if isinstance(tgt, ast.Subscript): tgt = tgt.value
                    if isinstance(tgt, ast.Attribute): line, col = tgt.end_lineno, tgt.end_col_offset - 1
                    elif isinstance(tgt, ast.Name): line, col = tgt.lineno, tgt.col_offset
                    else: continue
                    if script is None: script = jedi.Script(src, path=p, project=proj)
                    try: names = script.goto(line, col, follow_imports=True)
                    except Exception: names = []
                    names = [n for n in names if n.type == "class" and n.module_path]
                    if not names: yield (rel, node.lineno, node.name), "EXTENDS", None; continue
                    n = names[0]
                    mp = str(n.module_path)
                    inside = mp.startswith(os.path.abspath(tree) + "/")
                    yield (rel, node.lineno, node.name), "EXTENDS", (
                        "./" + os.path.relpath(mp, tree) if inside else None, n.line, n.name)


def typescript_bases():
    oracle = os.path.join(os.path.dirname(os.path.abspath(__file__)), "oracle_ts_bases.js")
    lines = subprocess.run(["node", oracle, tree], check=True, capture_output=True, text=True).stdout
    for line in lines.splitlines():
        d = json.loads(line)
        yield (d["f"], d["l"], d["n"]), d["r"], tuple(d["t"]) if d["t"] else None


for heir, relation, base in (typescript_bases() if typescript else python_bases()):
    total += 1
    if base is None: unresolved += 1; unplaced_src.add(heir); continue
    if base[0] is None: outside += 1; outside_src.add(heir); continue
    truth.add(heir + base + (relation,))
s = CvnSession(os.environ.get("CVN", "/work/main/build/src/cvn"), tree, scratch)
rows = s.query("?[sf, sl, sn, tf, tl, tn, r] := *code_edge{source: s, target: t, relation: r}, "
               "(r = 'EXTENDS' or r = 'IMPLEMENTS'), *code_node{id: s, file_path: sf, start_line: sl, name: sn}, "
               "*code_node{id: t, file_path: tf, start_line: tl, name: tn}")
s.close()
short = lambda name: name.split("::")[-1].split(".")[-1]
got = set((sf, sl + 1, short(sn), tf, tl + 1, short(tn), r) for sf, sl, sn, tf, tl, tn, r in rows)
# judge only sources whose class the resolver placed at least one base of in the project
judged_src = {t[:3] for t in truth}
got_j = {g for g in got if g[:3] in judged_src}
tp = len(got_j & truth)
only_outside = outside_src - judged_src - unplaced_src
got_o = {g for g in got if g[:3] in only_outside}
print(f"bases {total}, resolved in project {len(truth)}, outside {outside}, unresolved {unresolved}")
print(f"cvn links {len(got)}; on judged classes {len(got_j)}: P {100*tp/max(1,len(got_j)):.1f} R {100*tp/max(1,len(truth)):.1f}")
print(f"classes whose every base is outside the tree {len(only_outside)}; cvn links from them (wrong) {len(got_o)}")
for x in sorted(got_j - truth)[:show]: print("  wrong", x)
for x in sorted(got_o)[:show]: print("  wrong (base outside)", x)
for x in sorted(truth - got)[:show]: print("  missed", x)
