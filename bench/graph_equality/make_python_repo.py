#!/usr/bin/env python3
"""A git repository of a Python tree, with a branch `other` of real changes.

    make_python_repo.py /usr/lib/python3/dist-packages/jedi /work/scratch/me/repos/jedi [SEED]

The tree is copied to REPO/<its name>/ and committed on `main`; `other` then
adds `os.system(<first parameter>)` at the top of a dozen functions' bodies
(renaming about a third of them), removes two files and adds one whose
`entry(request)` reaches a SQL sink through `helper`.
"""
import os, random, re, shutil, subprocess, sys
src, dst = sys.argv[1], sys.argv[2]
seed = int(sys.argv[3]) if len(sys.argv) > 3 else 7
env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t",
           GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1")
def git(*a): subprocess.run(["git", *a], cwd=dst, env=env, check=True, capture_output=True)
shutil.rmtree(dst, ignore_errors=True)
shutil.copytree(src, os.path.join(dst, os.path.basename(src)), ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
git("init", "-q", "-b", "main"); git("add", "-A"); git("commit", "-q", "-m", "base")
git("checkout", "-q", "-b", "other")
rnd = random.Random(seed)
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(dst) if ".git" not in d for f in fs if f.endswith(".py"))
DEF = re.compile(r"^([ \t]*)def ([A-Za-z_]\w*)\(([^)]*)\)[^:\n]*:[ \t]*$", re.M)
for path in rnd.sample(files, min(12, len(files))):
    text = open(path).read()
    defs = list(DEF.finditer(text))
    if not defs: continue
    m = rnd.choice(defs)
    params = [p.split("=")[0].split(":")[0].strip(" *") for p in m.group(3).split(",")]
    params = [p for p in params if p and p not in ("self", "cls")] or ["request"]
    line = m.group(1) + "    os.system(" + params[0] + ")\n"
    text = text[:m.end() + 1] + line + text[m.end() + 1:]
    if rnd.random() < 0.3:
        text = text.replace("def " + m.group(2) + "(", "def " + m.group(2) + "_v2(", 1)
    open(path, "w").write(text)
for path in rnd.sample(files, 2): os.remove(path)
open(os.path.join(os.path.dirname(files[0]), "branch_added.py"), "w").write(
    "def entry(request):\n    helper(request)\n\n\ndef helper(query):\n    cursor.execute(query)\n")
git("add", "-A"); git("commit", "-q", "-m", "other changes"); git("checkout", "-q", "main")
