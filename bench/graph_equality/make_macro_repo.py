#!/usr/bin/env python3
"""A git repository whose history edits the macros of a header that other files' calls go through.

    make_macro_repo.py REPO                          # a small C and C++ project of its own
    make_macro_repo.py REPO --tree SOURCE --header test/fixture.h --macro TEST_CASE

Replayed with `graph_equality.py --steps history --history base..main`, each
step changes only what a macro of a header does with the names handed to it
(its body stops calling its argument, calls it again, the macro is removed
and put back), so every edge that moves is one the includers' calls owe to
the header: after each step the live graph must equal a clean index.

With `--tree`, SOURCE is copied as the repository (a Cppcheck tree, whose
`test/fixture.h` defines `TEST_CASE`), and the header's one-line
`#define MACRO(NAME) ...` is rewritten: `NAME()` made `(void)0`, then put
back, then the definition removed, then put back.
"""
import argparse, os, re, shutil, subprocess

ENV = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t",
           GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1")

OWN = {
    "test/fixture.h": "#ifndef fixtureH\n#define fixtureH\nclass TestFixture {\npublic:\n"
                      "  bool prepareTest(const char* name);\n  virtual void run() = 0;\n};\n"
                      "#define TEST_CASE( NAME )  do { if (prepareTest(#NAME)) { NAME(); } } while (false)\n#endif\n",
    "test/testbool.cpp": "#include \"fixture.h\"\nclass TestBool : public TestFixture {\n  void run() override {\n"
                         "    TEST_CASE(bitwise);\n    TEST_CASE(increment);\n  }\n  void bitwise() {}\n"
                         "  void increment() {}\n};\n",
    "test/fixture.cpp": "#include \"fixture.h\"\nbool TestFixture::prepareTest(const char* name) { return name != nullptr; }\n",
    "src/run.h": "#pragma once\n#define TEST_CASE(fn, arg) do { if (fn(arg) != 0) return 1; } while (0)\n",
    "src/steps.c": "int setup(int n) { return n; }\n",
    "src/main.c": "#include \"run.h\"\nint main(void) {\n  TEST_CASE(setup, 2);\n  return 0;\n}\n",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("repo")
    parser.add_argument("--tree", help="copy this tree as the repository instead of the small project")
    parser.add_argument("--header", default="test/fixture.h", help="the header whose macro the history edits")
    parser.add_argument("--macro", default="TEST_CASE")
    args = parser.parse_args()
    repo = args.repo
    git = lambda *a: subprocess.run(["git", *a], cwd=repo, env=ENV, check=True, capture_output=True)
    shutil.rmtree(repo, ignore_errors=True)
    if args.tree:
        shutil.copytree(args.tree, repo, ignore=shutil.ignore_patterns(".git"))
    else:
        for path, text in OWN.items():
            os.makedirs(os.path.join(repo, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(repo, path), "w") as handle:
                handle.write(text)
    header = os.path.join(repo, args.header)
    with open(header) as handle:
        original = handle.read()
    definition = re.search(r"^[ \t]*#[ \t]*define[ \t]+" + re.escape(args.macro) + r"[ \t]*\(([^)]*)\)[^\n]*$", original, re.M)
    if definition is None:
        raise SystemExit(f"{args.header} defines no {args.macro}(...) on one line")
    parameter = definition.group(1).split(",")[0].strip()
    line = definition.group(0)
    uncalled = re.sub(r"\b" + re.escape(parameter) + r"\s*\(\s*\)", "(void)0", line)
    if uncalled == line:
        raise SystemExit(f"{args.macro} does not call {parameter}()")
    git("init", "-q", "-b", "main")
    git("add", "-A")
    git("commit", "-q", "-m", "base")
    git("tag", "base")
    for label, text in (("the macro no longer calls its argument", original.replace(line, uncalled)),
                        ("the macro calls its argument again", original),
                        ("the macro removed", original.replace(line + "\n", "")),
                        ("the macro back", original)):
        with open(header, "w") as handle:
            handle.write(text)
        git("commit", "-q", "-am", label)
    print(f"{repo}: replay with --steps history --history base..main")


if __name__ == "__main__":
    main()
