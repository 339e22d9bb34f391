// The pieces under the git tools: reading zero-context hunks, mapping git's
// paths into the project, the file filter of the breaking-change report,
// the regular-expression escapers for rg and git -L, and the repository
// flag computed once under concurrent first use.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/regex.h"
#include "mcp/request_context.h"
#include "support/temp_dir.h"
#include "tools/source/diff_hunks.h"
#include "tools/source/git_runner.h"
#include "tools/source/git_tools.h"
#include "tools/source/declaration_heads.h"

namespace {

using handlers_git::LineRange;

TEST(DiffHunks, NewSideRangesPerFile) {
  const std::string diff =
      "@@ -1 +1 @@\n"  // before any file: the empty key
      "diff --git a/src/a.rs b/src/a.rs\n--- a/src/a.rs\n+++ b/src/a.rs\n"
      "@@ -5,2 +6,3 @@ fn x\n+added\n@@ -20 +10 @@\r\n@@ -30,4 +29,0 @@\n@@ -1 +abc @@\n"
      "--- a/gone.rs\n+++ /dev/null\n@@ -1,3 +0,0 @@\n"
      "+++ b/my file.rs\t\n@@ -0,0 +1,2 @@\n"
      "+++ \"b/q\\\"\\303\\274.rs\"\n@@ -1 +1 @@\n"
      "+++ b/top.rs\n@@ -1,4 +0,0 @@\n";  // only its first lines deleted
  const handlers_git::ChangedRanges ranges = handlers_git::read_changed_ranges(diff);
  ASSERT_EQ(ranges.size(), 5u);
  EXPECT_EQ(ranges[3].first, "q\"ü.rs");
  EXPECT_EQ(ranges[4].first, "top.rs");
  EXPECT_TRUE(ranges[4].second.empty());
  EXPECT_EQ(ranges[0].first, "");
  EXPECT_EQ(ranges[1].first, "src/a.rs");
  EXPECT_EQ(ranges[1].second, (std::vector<LineRange>{{6, 8}, {10, 10}, {29, 29}}));
  EXPECT_EQ(ranges[2].first, "my file.rs");
  EXPECT_EQ(ranges[2].second, (std::vector<LineRange>{{1, 2}}));
  EXPECT_TRUE(handlers_git::overlaps(ranges[1].second, 8, 9));
  EXPECT_FALSE(handlers_git::overlaps(ranges[1].second, 11, 28));
  EXPECT_TRUE(handlers_git::holds_line(ranges[1].second, 7));
}

// A line of the old side moved through the hunks of a later diff: past an
// insertion, a deletion and a longer or shorter replacement, and inside one.
TEST(GitHunks, OldLinesFindTheirPlaceOnTheNewSide) {
  const handlers_git::FileHunks files =
      handlers_git::read_hunks("+++ b/a.py\n@@ -2,0 +3,4 @@\n@@ -10,2 +13,0 @@\n@@ -20,3 +22 @@\n@@ -30 +30,2 @@\n");
  ASSERT_EQ(files.size(), 1u);
  const std::vector<handlers_git::Hunk>& hunks = files[0].second;
  ASSERT_EQ(hunks.size(), 4u);
  EXPECT_EQ(hunks[1].old_start, 10u);
  EXPECT_EQ(hunks[1].old_count, 2u);
  EXPECT_EQ(hunks[2].new_count, 1u);
  EXPECT_EQ(hunks[3].old_count, 1u);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {1, 1},    // before every hunk
      {2, 2},    // the line the insertion follows
      {3, 7},    // after four inserted lines
      {11, 13},  // a deleted line: the one before the deletion
      {12, 14},  // after the deletion: + 4 - 2
      {21, 22},  // inside a replacement shorter than the old lines: its last
      {25, 25},  // + 4 - 2 - 2
      {30, 30},  // a line replaced by two: the first of them
      {40, 41},  // + 4 - 2 - 2 + 1
  };
  for (const auto& [old_line, new_line] : cases)
    EXPECT_EQ(handlers_git::line_on_new_side(hunks, old_line), new_line) << old_line;
}

TEST(GitPathMap, PathsBelowAboveAndBesideTheRoot) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "top/svc");
  {
    const handlers_git::GitPathMap below(dir.path() / "top/svc", dir.path() / "top");
    EXPECT_EQ(below.project_path("svc/a.rs"), "a.rs");
    EXPECT_EQ(below.project_path("svc/src/ü.rs"), "src/ü.rs");
    EXPECT_EQ(below.project_path("a.rs"), std::nullopt);
    EXPECT_EQ(below.project_path("svcx/a.rs"), std::nullopt);
    EXPECT_EQ(below.project_path(""), std::nullopt);
  }
  {
    const handlers_git::GitPathMap holding(dir.path() / "top", dir.path() / "top/svc");
    EXPECT_EQ(holding.project_path("a.rs"), "svc/a.rs");
  }
  EXPECT_EQ(handlers_git::project_path_of_stored(dir.path(), "./src/a.rs"), "src/a.rs");
  EXPECT_EQ(handlers_git::project_path_of_stored(dir.path(), (dir.path() / "src/a.rs").string()), "src/a.rs");
  EXPECT_EQ(handlers_git::project_path_of_stored(dir.path(), "/elsewhere/a.rs"), std::nullopt);
}

TEST(DeclarationHeads, EveryParsedLanguageGivesHeadsUpToTheBody) {
  for (const char* yes : {"a.ts", "b.d.ts", "C.RS", "x/y.py", "m.mjs", "g.go", "w.cpp", "j.java", "r.rb"})
    EXPECT_TRUE(handlers_git::has_declaration_parser(yes)) << yes;
  for (const char* no : {"a.md", "", "notes.txt", "page.astro"}) EXPECT_FALSE(handlers_git::has_declaration_parser(no)) << no;
  struct Case {
    const char* path;
    const char* text;
    std::vector<std::string> heads;  // "KIND name: head"
  };
  const Case cases[] = {
      {"res.js",
       "res.status = function status(code, message) {\n  return this;\n};\nfunction plain(a,\n    b) { return a; }\n",
       {"FUNCTION status: res.status = function status(code, message)", "FUNCTION plain: function plain(a, b)"}},
      {"m.py", "class Thread(models.Model):\n    def runcode(self, code: CodeType) -> None:\n        pass\n",
       {"CLASS Thread: class Thread(models.Model)", "METHOD runcode: def runcode(self, code: CodeType) -> None"}},
      {"a.cpp", "int Foo::bar(int x) const\n{\n  return x;\n}\n",
       {"FUNCTION Foo::bar: int Foo::bar(int x) const"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& head : handlers_git::declaration_heads(c.path, c.text))
      got.push_back(head.kind + " " + head.name + ": " + head.head);
    EXPECT_EQ(got, c.heads) << c.path;
  }
}

// Two spellings of one signature compare alike (a comment in the head,
// the comma closing the parameter list, a quote inside that comment); a
// Python statement with no colon, as `alias = helper`, ends with its line;
// a def inside a function's body is marked local, unless the function
// stores it on an object (`this.email = ...` in a constructor).
TEST(DeclarationHeads, SignaturesLeaveSpellingOutAndClosuresAreLocal) {
  struct Case {
    const char* path;
    const char* text;
    std::vector<std::string> heads;  // "name: head | signature", " (local)" after a closure's
  };
  const Case cases[] = {
      {"m.py",
       "def f(a,  # it's the first\n      b,\n      ):\n    def inner():\n        pass\n    return inner\n",
       {"f: def f(a, # it's the first b, ) | def f(a, b)", "inner: def inner() | def inner() (local)"}},
      {"n.py", "def helper():\n    pass\nalias = helper\ntry:\n    import json\nexcept ImportError:\n    pass\n",
       {"helper: def helper() | def helper()", "alias: alias = helper | alias = helper"}},
      {"z.js", "class S {\n  constructor() {\n    this.email = (message) => message;\n  }\n}\n",
       {"S: class S | class S", "constructor: constructor() | constructor()",
        "email: this.email = (message) | this.email = (message)"}},
      {"g.ts", "export function g(a: string, // the text\n  b: number,\n) {\n  function h() {}\n}\n",
       {"g: function g(a: string, // the text b: number, ) | function g(a: string, b: number)",
        "h: function h() | function h() (local)"}},
      {"t.test.ts",
       "describe('cache', () => {\n  const helper = () => 1;\n  test('a', async () => {\n"
       "    await client.prefetch({ queryFn: () => 'data' });\n  });\n});\n",
       {"helper: const helper = () | const helper = () (local)",
        "queryFn: await client.prefetch({ queryFn: () => 'data' }) | await client.prefetch({ queryFn: () => 'data' }) "
        "(local)"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& head : handlers_git::declaration_heads(c.path, c.text))
      got.push_back(head.name + ": " + head.head + " | " + head.signature + (head.local ? " (local)" : ""));
    EXPECT_EQ(got, c.heads) << c.path;
  }
}

// A .d.ts file's declarations have no body: each still has its head, up
// to its end (a return type may hold braces). What two versions compare:
// in JavaScript and TypeScript a parameter's name is no signature (no
// caller writes it) unless it makes a property or a destructured key; a
// default's value, a type alias's members are; a union's leading `|` and
// the commas closing nested lists are spelling.
TEST(DeclarationHeads, BodilessTypeScriptDeclarationsAndWhatTwoVersionsCompare) {
  std::vector<std::string> got;
  for (const auto& head : handlers_git::declaration_heads(
           "t.d.ts", "export declare function f(a: string): {} | null;\nexport declare class C {\n"
                     "    m(x: number): { y: string };\n    private p;\n}\n"))
    got.push_back(head.kind + " " + head.name + " (" + head.owner + "): " + head.signature);
  EXPECT_EQ(got, (std::vector<std::string>{"FUNCTION f (): function f(a: string): {} | null", "CLASS C (): class C",
                                           "METHOD m (C): m(x: number): { y: string }"}));

  struct Case {
    const char* path;
    const char* before;
    const char* after;
    bool same;
  };
  const Case cases[] = {
      {"a.ts", "export function f(check, params = {}) {}\n", "export function f(check, _params = {}) {}\n", true},
      {"a.js", "function f(a, ...rest) {}\n", "function f(b, ...more) {}\n", true},
      {"a.py", "def f(a):\n    pass\n", "def f(b):\n    pass\n", false},
      {"a.mjs", "const f = (a, b = 1) => a;\n", "function f(a, b = 1) {\n  return a;\n}\n", true},
      {"a.ts", "const f = async (a: T) => a;\n", "async function f(a: T) {\n  return a;\n}\n", true},
      {"a.ts", "const f = (a: T) => a;\n", "function f(a: U) {\n  return a;\n}\n", false},
      {"a.ts", "function f(s = a) {}\n", "function f(s = b) {}\n", false},
      {"a.ts", "function f({ a, b }) {}\n", "function f({ a, c }) {}\n", false},
      {"a.ts", "class K {\n  constructor(private a: T) {}\n}\n", "class K {\n  constructor(private b: T) {}\n}\n",
       false},
      {"a.d.ts", "type T = {\n    a: string;\n};\n", "type T = {\n    a: string;\n    b?: number;\n};\n", false},
      {"a.d.ts", "type U = A | (B & C);\n", "type U =\n  | A\n  | (B & C);\n", true},
      {"a.d.ts", "declare class H {\n  hook(l: (a: A, b: B) => void): this;\n}\n",
       "declare class H {\n  hook(\n    l: (\n      a: A,\n      b: B,\n    ) => void,\n  ): this;\n}\n", true},
  };
  for (const Case& c : cases) {
    const auto before = handlers_git::declaration_heads(c.path, c.before);
    const auto after = handlers_git::declaration_heads(c.path, c.after);
    ASSERT_EQ(before.size(), after.size()) << c.before;
    ASSERT_FALSE(before.empty()) << c.before;
    EXPECT_EQ(before.back().compared == after.back().compared, c.same)
        << c.before << " | " << before.back().compared << " | " << after.back().compared;
  }
}

TEST(RegexEscapers, EachDialectGetsOnlyItsSpecialCharacters) {
  EXPECT_EQ(base::escape_rg_regex("a.b(c)|d:e::f-g~h#i&j"), "a\\.b\\(c\\)\\|d:e::f\\-g\\~h\\#i\\&j");
  EXPECT_EQ(base::escape_basic_regex("Foo::bar.baz[0]*^$\\"), "Foo\\:\\:bar\\.baz\\[0\\]\\*\\^\\$\\\\");
  // rg accepts the escaped text and matches it literally.
  testing_support::TempDir dir;
  dir.write("x.txt", "fn a.b(c)\nfn axb(c)\nfn a:b\n");
  for (const char* name : {"a.b(c)", "a:b"}) {
    auto ran = base::run_process(
        {.argv = {"rg", "-c", "-e", "fn " + base::escape_rg_regex(name), "--", (dir.path() / "x.txt").string()}});
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->stdout_text, "1\n") << name << ": " << ran->stderr_text;
  }
}

TEST(RepositoryFlag, ComputedOnceUnderConcurrentFirstUse) {
  testing_support::TempDir dir;
  const std::filesystem::path log = dir.path() / "git.log";
  const std::filesystem::path bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  ASSERT_TRUE(base::write_file_atomically(bin / "git", "#!/bin/sh\necho \"$*\" >> '" + log.string() +
                                                           "'\nsleep 0.2\nexec /usr/bin/git \"$@\"\n"));
  std::filesystem::permissions(bin / "git", std::filesystem::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);

  mcp::McpServerState state;
  state.root = dir.path();
  auto context = mcp::RequestContext::unlimited();
  std::vector<std::thread> threads;
  std::vector<int> answers(6, -1);
  for (size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = handlers_git::root_is_git_repo(state, context) ? 1 : 0; });
  for (auto& t : threads) t.join();
  ::setenv("PATH", saved.c_str(), 1);

  for (int answer : answers) EXPECT_EQ(answer, 0);
  auto logged = base::read_file(log);
  ASSERT_TRUE(logged);
  EXPECT_EQ(*logged, "-c core.quotePath=false rev-parse --git-dir\n");
}

}  // namespace

namespace {

TEST(ChangelogFormat, LongPatchesBarredSubjectsAndTheLastBlock) {
  std::string output = "abc1234|Ada|3 days ago|first | with bar\ndiff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n";
  for (int i = 0; i < 12; ++i) output += "+line " + std::to_string(i) + "\n";
  output += " context\ndef5678|Bob|2 weeks ago|second\n-old\n";
  const std::string text = handlers_git::format_changelog(output, "f", "./a.py");
  std::string expected = "## Git History: `f`\nFile: ./a.py\n\n### abc1234 - first | with bar (3 days ago)\nAuthor: Ada\n```diff\n--- a/x\n+++ b/x\n";
  for (int i = 0; i < 8; ++i) expected += "+line " + std::to_string(i) + "\n";
  expected += "... (4 more lines)\n```\n\n### def5678 - second (2 weeks ago)\nAuthor: Bob\n```diff\n-old\n```\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(handlers_git::format_changelog(" \n", "f", "a.py"),
            "No git history found for `f` in `a.py`.\n\nThis may be new code or the file is not tracked.");
}

}  // namespace
