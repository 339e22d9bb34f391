#!/usr/bin/python3
"""How many of `code_dead`'s entries are really dead, judged by real tools.

    bench/dead_truth/dead_truth.py                     # cpp and python
    bench/dead_truth/dead_truth.py --corpus cpp --details /tmp/dead-details
    bench/dead_truth/dead_truth.py --corpus linux-c --linux-folder fs/ext4 --linux-folder mm

Indexes a tree with the built `cvn` (as `cvn mcp -p`, see
../call_truth/cvn_graph.py), takes every entry of `code_dead`'s
"Potentially Dead Code" list and asks a real tool whether anything uses it;
prints "dead and truly unreferenced" and "listed but referenced", the
latter split by what makes it live. See README.md.
"""
import argparse
import collections
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
import cvn_graph  # noqa: E402
from trees import DIST_PACKAGES, SETUPTOOLS_PACKAGES, link_tree  # noqa: E402
import linux_truth  # noqa: E402
import call_truth  # noqa: E402

REPOSITORY = os.path.abspath(os.path.join(HERE, "..", ".."))
FILE_LINE = re.compile(r"^\*\*(.+)\*\*$")
ENTRY_LINE = re.compile(r"^  \u2022 (\S+) `(.+)` \(line (\d+)\)(?: \[.*\])?$")


def listed_entries(text):
    """The entries of `code_dead`'s sections: (file, line, name, label,
    section), the section "dead" for the "Potentially Dead Code" list,
    else the title of the section apart ("Reached through a called name",
    "Referenced, never called by name", "Framework Callbacks")."""
    entries, file, section = [], None, "dead"
    for line in text.split("\n"):
        if line.startswith("## ") and not line.startswith("## Potentially Dead Code"):
            section = line[3:].split(" \u2014")[0]
        elif match := FILE_LINE.match(line):
            file = match.group(1)
        elif (match := ENTRY_LINE.match(line)) and file:
            entries.append((file, int(match.group(3)), match.group(2), match.group(1), section))
    return entries


def code_dead(args, name, root, below, linked=False):
    project = root if linked else os.path.join(args.scratch, f"{name}-tree")
    if not linked:
        shutil.rmtree(project, ignore_errors=True)
        for folder in below:
            link_tree(root, project, folder)
    # A graph another build stored would be answered from as it stands.
    state = os.path.join(args.scratch, f"{name}-cvn")
    shutil.rmtree(state, ignore_errors=True)
    session = cvn_graph.CvnSession(args.cvn, project, state)
    try:
        text = session.tool("code_dead", {"limit": 1000000})
    finally:
        session.close()
    entries = [e for e in listed_entries(text) if e[4] in args.sections]
    counts = collections.Counter(e[4] for e in entries)
    print(f"[{name}] cvn: indexed in {session.index_seconds:.1f} s; code_dead lists "
          + ", ".join(f"{count} {section!r}" for section, count in counts.items()), flush=True)
    return entries


def report(name, verdicts, details):
    """verdicts: (entry, cause), the cause None for an entry nothing uses,
    "unmatched" for one the tool knows no definition of."""
    for section in sorted({e[4] for e, _ in verdicts}, key=lambda s: s != "dead"):
        listed = [(e, c) for e, c in verdicts if e[4] == section]
        dead = [e for e, c in listed if c is None]
        unmatched = [e for e, c in listed if c == "unmatched"]
        live = [(e, c) for e, c in listed if c not in (None, "unmatched")]
        judged = len(dead) + len(live)
        title = "Potentially Dead Code" if section == "dead" else section
        print(f"[{name}] {title}: {len(listed)} listed, {judged} judged "
              f"({len(unmatched)} with no definition the tool knows)")
        print(f"[{name}]   dead and truly unreferenced: {len(dead)} ({100.0 * len(dead) / max(judged, 1):.1f}%)")
        print(f"[{name}]   listed but referenced:       {len(live)}")
        causes = collections.Counter(c for _, c in live)
        for cause, count in causes.most_common():
            example = next(e for e, c in live if c == cause)
            print(f"[{name}]     {count:5d}  {cause:36s} e.g. {example[2]} ({example[0]}:{example[1]})")
    if details:
        os.makedirs(details, exist_ok=True)
        with open(os.path.join(details, f"{name}.tsv"), "w") as out:
            for entry, cause in verdicts:
                out.write("\t".join([entry[4], cause or "dead", entry[0], str(entry[1]), entry[2], entry[3]]) + "\n")


# --- C++: libclang over the repository's own src/ and tests/ ---------------

def cpp_tree(args):
    """A snapshot of the repository's src/ and tests/ at `--commit` and the
    compile commands (of the build folder's configuration) pointed there;
    the same commit measured with two builds of cvn compares them."""
    root = os.path.join(args.scratch, "cpp-source")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    archive = subprocess.run(["git", "-C", REPOSITORY, "archive", args.commit, "src", "tests"], capture_output=True,
                             check=True).stdout
    subprocess.run(["tar", "-x", "-C", root], input=archive, check=True)
    with open(args.compile_commands) as handle:
        entries = json.load(handle)
    moved = []
    for entry in entries:
        if not entry["file"].startswith(tuple(os.path.join(REPOSITORY, f) + os.sep for f in ("src", "tests"))):
            continue
        moved.append({key: value.replace(os.path.join(REPOSITORY, "src"), os.path.join(root, "src"))
                      .replace(os.path.join(REPOSITORY, "tests"), os.path.join(root, "tests"))
                      if isinstance(value, str) else value for key, value in entry.items()})
    commands = os.path.join(args.scratch, "cpp-compile-commands.json")
    with open(commands, "w") as out:
        json.dump(moved, out)
    return root, commands


def cpp_cause(entry, definition, usr, truth, same_name):
    """Why a definition is live, or None when nothing uses it."""
    uses, definitions = truth["uses"], truth["definitions"]
    if usr in uses:
        _, (file, line, enclosing, how) = uses[usr]
        if enclosing.endswith("::TestBody"):
            return "used in a TEST/TEST_F body"
        if same_name.get((definition["parent"], definition["name"]), 0) > 1:
            return "one of an overload set"
        if definition["static"]:
            return "static method (Class::m())"
        if definition["kind"] in ("STRUCT_DECL", "CLASS_DECL", "CLASS_TEMPLATE", "UNION_DECL"):
            return "type named"
        if how != "call":
            return "used as a value"
        return "called from another file" if file != entry[0] else "called in its own file"
    seen, todo = set(), list(definition["overrides"])
    while todo:
        base = todo.pop()
        if base in seen:
            continue
        seen.add(base)
        if base in uses:
            return "overrides a method that is called"
        todo.extend(definitions.get(base, {}).get("overrides", []))
    if definition["template"] and definition["template"] in uses:
        return "specialisation of a used template"
    if definition["kind"] == "DESTRUCTOR" and definition["parent"] in uses:
        return "destructor of a used class"
    if definition["name"] == "main":
        return "program entry"
    return None


def linux_tree(args):
    """The judged Linux folders with `include/` and `arch/x86/include`,
    hard-linked into the scratch folder (the oracle reads this copy, so a
    use in a folder left out is no use), and kbuild's compile commands of
    their `.c` files with Debian's configuration (../call_truth/linux_truth.py)."""
    root = os.path.join(args.scratch, "linux-c-tree")
    shutil.rmtree(root, ignore_errors=True)
    judged = args.linux_folder or ["kernel"]
    for folder in sorted(set(judged) | {"include", "arch/x86/include"}):
        link_tree(args.linux, root, folder)
    generated = linux_truth.kernel_headers(args.fetched)
    commands = os.path.join(args.scratch, "linux-c-compile-commands.json")
    linux_truth.compile_commands(root, generated, judged, commands)
    return root, commands, judged


def measure_cpp(args, name="cpp"):
    if name == "linux-c":
        root, commands, judged = linux_tree(args)
        entries = code_dead(args, name, root, judged, linked=True)
        # The headers are there for the judged folders' sake: their unused
        # inlines are used by folders left out.
        entries = [e for e in entries if e[0].startswith(tuple("./" + f + "/" for f in judged))]
    else:
        root, commands = cpp_tree(args)
        entries = code_dead(args, name, root, ("src", "tests"))
    if args.sample:
        apart = [e for e in entries if e[4] != "dead"]
        if len(apart) > args.sample:
            kept = set(sorted(apart, key=lambda e: hashlib.sha256(repr(e).encode()).hexdigest())[:args.sample])
            entries = [e for e in entries if e[4] == "dead" or e in kept]
            print(f"[{name}] judging {args.sample} of the {len(apart)} entries listed apart", flush=True)
    oracle = os.path.join(HERE, "oracle_clang_refs.py")
    names = os.path.join(args.scratch, f"{name}-names.txt")
    with open(names, "w") as out:
        out.write("\n".join(sorted({re.sub(r"<.*>$", "", e[2]).split("::")[-1] for e in entries})) + "\n")
    cache = os.path.join(args.scratch, f"{name}-oracle.json")
    subprocess.run(["/usr/bin/python3", oracle, root, cache, "--compile-commands", commands, "--names-from", names,
                    "--cache", os.path.join(args.oracle_cache, f"{name}-units"), "--jobs", str(args.jobs)], check=True)
    with open(cache) as handle:
        truth = json.load(handle)
    by_place = collections.defaultdict(list)
    same_name = collections.Counter()
    for usr, definition in truth["definitions"].items():
        by_place[(definition["file"], definition["name"])].append((usr, definition))
        same_name[(definition["parent"], definition["name"])] += 1
    verdicts = []
    for entry in entries:
        file, line, listed = entry[:3]
        short = re.sub(r"<.*>$", "", listed).split("::")[-1]
        found = [(u, d) for u, d in by_place.get((file, short), []) if d["first"] <= line <= d["line"]]
        if not found:
            verdicts.append((entry, "unmatched"))
            continue
        causes = [cpp_cause(entry, d, u, truth, same_name) for u, d in found]
        verdicts.append((entry, next((c for c in causes if c), None)))
    report(name, verdicts, args.details)


# --- Python: jedi over Debian's standard library ---------------------------

# The trees judged with jedi: where each lies and the folders of it cvn
# indexes. pip (Debian's, with the packages it vendors) imports a standard
# library it does not hold, as most projects do; setuptools (with the
# packages beside it that call_truth measures too) is code nothing here was
# tuned on.
PYTHON_TREES = {"python": ("/usr/lib/python3.11", ("",)), "pip": (DIST_PACKAGES, ("pip",)),
                "setuptools": (DIST_PACKAGES, SETUPTOOLS_PACKAGES),
                # Documentation tools and HTTP clients (python3-sphinx brings them).
                "pydocs": (DIST_PACKAGES, ("docutils", "requests", "urllib3", "sphinx")),
                # Large, class-heavy, zope interfaces (python3-twisted).
                "twisted": (DIST_PACKAGES, ("twisted",)),
                # Parsers, lexers and checkers, measured before anything was
                # read on them: rule tables filled by decorators, visitors
                # found by building a method's name, lexer callbacks.
                **{p: (DIST_PACKAGES, (p,)) for p in ("parso", "jedi", "pygments", "pyflakes", "click", "jinja2", "werkzeug", "flask")}}


def sampled(args, entries):
    """`--sample` entries picked by a digest, the same for both builds."""
    if args.sample and len(entries) > args.sample:
        return sorted(entries, key=lambda e: hashlib.sha256(repr(e).encode()).hexdigest())[:args.sample]
    return entries


def judged_by_oracle(args, name, entries, oracle, command, told_alone, salt=""):
    """The verdicts of a per-entry oracle (oracle_jedi_refs.py,
    oracle_ts_refs.js) over `entries`: it is asked, as `command(listed,
    out)`, about [file, line, short name] each and answers `definition`
    (None: "unmatched") and `use` (None: nothing uses it; else [file, line,
    text, how]). A `how` that `told_alone` holds is the cause as it
    stands, any other is told with the file of the use. The answers are
    kept under --oracle-cache by a digest of the entries, the oracle's text
    and `salt`."""
    wanted = [[e[0], e[1], re.sub(r"^.*[.:]", "", re.sub(r"<.*>$", "", e[2]))] for e in entries]
    key = hashlib.sha256((json.dumps(wanted) + open(oracle).read() + salt).encode()).hexdigest()[:16]
    cache = os.path.join(args.oracle_cache, f"{name}-{key}.json")
    if not os.path.exists(cache):
        os.makedirs(args.oracle_cache, exist_ok=True)
        listed = os.path.join(args.scratch, f"{name}-entries.json")
        with open(listed, "w") as out:
            json.dump(wanted, out)
        subprocess.run(command(listed, cache), check=True)
    with open(cache) as handle:
        judged = {tuple(j["entry"]): j for j in json.load(handle)}
    verdicts = []
    for entry, asked in zip(entries, wanted):
        j = judged[tuple(asked)]
        if j["definition"] is None:
            verdicts.append((entry, "unmatched"))
        elif j["use"] is None or j["use"][3] == "import or export only":
            # (TypeScript: an import nothing reads, or a barrel's re-export
            # the package's entry does not reach, runs nothing.)
            verdicts.append((entry, None))
        elif told_alone(j["use"][3]):
            verdicts.append((entry, j["use"][3]))
        else:
            where = "own file" if j["use"][0] == entry[0] else "another file"
            verdicts.append((entry, f"{j['use'][3]} from {where}"))
    return verdicts


def measure_python(args, name="python"):
    source, below = PYTHON_TREES[name]
    entries = sampled(args, code_dead(args, name, source, below))
    # pip's copy is read, so nothing else installed beside it counts as a
    # use; the standard library is read where the interpreter finds it.
    root = source if name == "python" else os.path.join(args.scratch, f"{name}-tree")
    oracle = os.path.join(HERE, "oracle_jedi_refs.py")
    # (A cause of several words is a dispatch, live through the reason itself.)
    report(name, judged_by_oracle(args, name, entries, oracle, lambda listed, out: [
        "/usr/bin/python3", oracle, root, listed, out, "--jobs", str(args.jobs)], lambda how: " " in how),
        args.details)


# --- TypeScript: the checker's find-all-references over npm packages ------

# Packages of call_truth's FETCHED_TS (`--corpus ts-NAME`), fetched as it
# fetches them; the oracle reads the fetched source folder itself.

def measure_typescript(args, name):
    source = call_truth.typescript_sources(name, call_truth.FETCHED_TS[name], args).root
    entries = sampled(args, code_dead(args, f"ts-{name}", source, ("",)))
    oracle = os.path.join(HERE, "oracle_ts_refs.js")
    entry = next((f for f in ("index.ts", "index.tsx") if os.path.exists(os.path.join(source, f))), None)
    report(f"ts-{name}", judged_by_oracle(args, f"ts-{name}", entries, oracle, lambda listed, out: [
        "node", oracle, source, listed, out, "--tsx", *(["--entry", entry] if entry else []),
        *(["--bundler"] if name in call_truth.BUNDLER_RESOLUTION else [])],
        lambda how: "export" in how, salt=source), args.details)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", choices=("cpp", "linux-c", "python", "pip", "setuptools", "pydocs", "twisted", "parso",
                                                   "jedi", "pygments", "pyflakes", "click", "jinja2", "werkzeug", "flask",
                                                   *(f"ts-{n}" for n in call_truth.FETCHED_TS)),
                        action="append")
    parser.add_argument("--linux", default="/work/corpora/linux-6.1", help="linux-c: the Linux 6.1 sources")
    parser.add_argument("--linux-folder", action="append",
                        help="linux-c: a folder whose code_dead entries are judged (repeatable; default: kernel)")
    parser.add_argument("--fetched", default="/tmp/call_truth-npm",
                        help="linux-c: where Debian's linux-headers package is unpacked once; ts-*: where the npm packages are")
    parser.add_argument("--cvn", default=os.path.join(REPOSITORY, "build", "src", "cvn"))
    parser.add_argument("--compile-commands", default=os.path.join(REPOSITORY, "build", "compile_commands.json"))
    parser.add_argument("--scratch", default="/tmp/dead_truth")
    parser.add_argument("--oracle-cache")
    parser.add_argument("--commit", default="HEAD", help="cpp: the commit whose src/ and tests/ are measured")
    parser.add_argument("--sections", default="dead,Reached through a called name",
                        help="code_dead's sections judged, by title, comma-separated ('dead' is the dead list)")
    parser.add_argument("--sample", type=int, default=0,
                        help="python: judge this many entries; cpp: this many of those listed apart (all dead ones)")
    parser.add_argument("--jobs", type=int, default=5)
    parser.add_argument("--details")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    args.sections = args.sections.split(",")
    args.oracle_cache = args.oracle_cache or os.path.join(args.scratch, "oracle")
    os.makedirs(args.scratch, exist_ok=True)
    try:
        for corpus in args.corpus or ["cpp", "python"]:
            if corpus in ("cpp", "linux-c"):
                measure_cpp(args, corpus)
            elif corpus.startswith("ts-"):
                measure_typescript(args, corpus[3:])
            else:
                measure_python(args, corpus)
    finally:
        if not args.keep:
            for name in os.listdir(args.scratch):
                if name != "oracle":
                    shutil.rmtree(os.path.join(args.scratch, name), ignore_errors=True)


if __name__ == "__main__":
    main()
