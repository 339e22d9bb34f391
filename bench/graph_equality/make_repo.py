#!/usr/bin/env python3
"""A git repository of sources in one of graph_equality's languages, with a branch `other` of real changes.

    make_repo.py typescript /work/scratch/me/repos/rxjs node_modules/rxjs/src=src node_modules/rxjs/tsconfig.json=tsconfig.json
    make_repo.py python+c /work/scratch/me/repos/scripts linux/scripts=scripts

Each SOURCE (a folder or a file) is copied to REPO/PATH (its own name when no
PATH is given) and committed on `main`; `other` then puts a sink at the top
of a dozen function bodies the trial's edits would pick (renaming about a
third of them), removes two files and adds one (seed 7).
"""
import importlib.util, os, random, shutil, subprocess, sys
# The trial's own definitions of a language's functions and edits.
spec = importlib.util.spec_from_file_location("ge", os.path.join(os.path.dirname(os.path.abspath(__file__)), "graph_equality.py"))
ge = importlib.util.module_from_spec(spec); spec.loader.exec_module(ge)
lang, dst, srcs = sys.argv[1], sys.argv[2], sys.argv[3:]
L = ge.Mixed(lang.split("+"))  # python+c: each file through its own language's edits
env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t",
           GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1")
def git(*a): subprocess.run(["git", *a], cwd=dst, env=env, check=True, capture_output=True)
shutil.rmtree(dst, ignore_errors=True); os.makedirs(dst)
for s in srcs:
    src, _, to = s.partition('=')
    target = os.path.join(dst, to or os.path.basename(src))
    if os.path.isdir(src): shutil.copytree(src, target)
    else: os.makedirs(os.path.dirname(target), exist_ok=True); shutil.copy(src, target)
git("init", "-q", "-b", "main"); git("add", "-A"); git("commit", "-q", "-m", "base"); git("checkout", "-q", "-b", "other")
rnd = random.Random(7)
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(dst) if ".git" not in d for f in fs if f.endswith(L.edited))
done = 0
for path in rnd.sample(files, min(40, len(files))):
    if done >= 12: break
    text = open(path, errors="replace").read(); own = L.of(path)[1]; defs = list(own.definition.finditer(text))
    if not defs: continue
    m = rnd.choice(defs); line = own.sink_line(m["indent"], rnd.choice(own.parameters(m)))
    text = text[:m.end() + 1] + line + text[m.end() + 1:]
    if rnd.random() < 0.3: text = text[:m.start("name")] + m["name"] + "_v2" + text[m.end("name"):]
    open(path, "w").write(text); done += 1
for path in rnd.sample(files, 2): os.remove(path)
kept = next(f for f in files if os.path.exists(f))  # (the first file may be one just removed)
first, own = L.of(kept)
open(os.path.join(os.path.dirname(kept), "branch_added" + own.edited[0]), "w").write(ge.added_source(first, ["handle", "run", "handle"], "branch_added", ge.package_of(kept) or "main"))
git("add", "-A"); git("commit", "-q", "-m", "other changes"); git("checkout", "-q", "main")
print(dst, len(files), "edited files", done)
