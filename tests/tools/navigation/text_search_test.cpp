// code_grep over the fixture project with the real rg (and grep when rg
// cannot be started): ranked and unranked layouts, kinds, bad patterns,
// patterns that look like options, and how exit status 2 is read.
#include "tools/navigation/text_search.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/process.h"
#include "base/text.h"
#include "support/rg_counts.h"
#include "support/unprivileged.h"
#include "support/temp_dir.h"
#include "tools/navigation/grep_definitions.h"
#include "tools/navigation/nav_fixture.h"

namespace handlers_core {
namespace {

using nlohmann::json;
using testing_support::rg_match_count;

// Two rankings agree hit for hit: file, line, text, kind and score.
bool same(const std::vector<GrepHit>& a, const std::vector<GrepHit>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].file != b[i].file || a[i].text != b[i].text || a[i].kind != b[i].kind || a[i].line != b[i].line ||
        a[i].score != b[i].score)
      return false;
  return true;
}

class CodeGrep : public ::testing::Test {
 protected:
  nav_testing::NavFixture fixture;
  void SetUp() override { fixture.write("src/main.rs", "fn main() {\n    let cfg = parse_config(\"x\");\n}\n"); }
  mcp::ToolResult grep(const json& arguments) { return handle_code_grep(fixture.root(), arguments); }
};

const std::string kDefinitionHit = "1. [fn def] ./src/worker.rs:12\n   pub fn parse_config(path: &str) -> usize {\n\n";

TEST_F(CodeGrep, RanksDefinitionsFirstAndFiltersByKind) {
  struct Case {
    json arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"pattern", "parse_config"}},
       "Found 2 matches for 'parse_config' (showing top 2):\n\n" + kDefinitionHit +
           "2. [usage] ./src/main.rs:2\n   let cfg = parse_config(\"x\");\n\n"},
      {{{"pattern", "parse_config"}, {"max_results", 1}},
       "Found 2 matches for 'parse_config' (showing top 1):\n\n" + kDefinitionHit},
      {{{"pattern", "parse_config"}, {"kind", "def"}, {"path", "worker"}},
       "Found 1 matches for 'parse_config' (showing top 1):\n\n" + kDefinitionHit},
      // The line calls parse_config: it defines cfg.
      {{{"pattern", "parse_config"}, {"kind", "usage"}},
       "Found 1 matches for 'parse_config' (showing top 1):\n\n1. [usage] ./src/main.rs:2\n"
       "   let cfg = parse_config(\"x\");\n\n"},
      {{{"pattern", "zzz_nowhere"}}, "No matches found for pattern 'zzz_nowhere'"},
      // A pattern that begins with a hyphen is a pattern, not an option.
      {{{"pattern", "-> usize"}, {"context", 0}},
       "Found 1 matches for '-> usize' (showing top 1):\n\n1. [fn def] ./src/worker.rs:12\n"
       "   pub fn parse_config(path: &str) -> usize {\n\n"},
      {{{"pattern", "parse_config"}, {"ranked", false}, {"max_results", 1}, {"path", "worker"}},
       "Found matches for 'parse_config' (max 1):\n\n./src/worker.rs-10-}\n./src/worker.rs-11-\n"
       "./src/worker.rs:12:pub fn parse_config(path: &str) -> usize {\n... (truncated)"},
      {{{"pattern", "parse_config"}, {"ranked", false}, {"context", 0}, {"path", "worker"}},
       "Found matches for 'parse_config' (max 20):\n\n./src/worker.rs:12:pub fn parse_config(path: &str) -> usize {"},
      // A negative max_results shows every hit.
      {{{"pattern", "parse_config"}, {"max_results", -1}},
       "Found 2 matches for 'parse_config' (showing top 2):\n\n" + kDefinitionHit +
           "2. [usage] ./src/main.rs:2\n   let cfg = parse_config(\"x\");\n\n"},
  };
  for (const Case& c : cases) {
    auto result = grep(c.arguments);
    ASSERT_TRUE(result) << c.arguments.dump() << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
}

// Unranked, a negative max_results or one too large to triple takes every
// line: the bound never wraps round to a few lines.
TEST_F(CodeGrep, UnrankedWithoutABoundTakesEveryLine) {
  auto every = grep(json{{"pattern", "parse_config"}, {"ranked", false}, {"path", "worker"}, {"max_results", 1000}});
  ASSERT_TRUE(every) << every.error();
  const std::string lines = every->substr(every->find("\n\n"));
  ASSERT_GT(std::ranges::count(lines, '\n'), 3) << lines;
  for (const std::int64_t bound : {std::int64_t{-1}, std::int64_t{6148914691236517206}}) {
    auto found = grep(json{{"pattern", "parse_config"}, {"ranked", false}, {"path", "worker"}, {"max_results", bound}});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->substr(found->find("\n\n")), lines) << bound;
  }
}

// A regular expression keeps every line rg reports, whether or not it holds
// the pattern as written; context lines are never hits.
TEST_F(CodeGrep, ARegularExpressionKeepsEveryLineTheProgramMatched) {
  fixture.write("lib/errors.py",
                "class ConfigError(Exception):\n    pass\n\nclass ParseError(ValueError):\n    pass\n"
                "# class NotAnError(x): in a comment\nclass Helper:\n    pass\n");
  fixture.write("lib/deep/more.py", "class DeepError(Exception):\n    pass\n");
  for (const std::string pattern : {"^class \\w+Error\\(", "def [a-z_]+\\(", "pa.s", "Error|Helper"}) {
    const std::size_t expected = rg_match_count(fixture.root(), pattern);
    ASSERT_GT(expected, 0u) << pattern;
    auto found = grep(json{{"pattern", pattern}, {"max_results", 1000}});
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->starts_with(fmt::format("Found {} matches for '{}'", expected, pattern))) << *found;
  }
  // A line the expression matched defines what its code declares: every
  // class line stays under kind "def".
  auto classes = grep(json{{"pattern", "^class \\w+Error\\("}, {"kind", "def"}});
  ASSERT_TRUE(classes);
  EXPECT_TRUE(classes->starts_with("Found 3 matches")) << *classes;
  EXPECT_NE(classes->find("[class] ./lib/errors.py:1\n   class ConfigError(Exception):"), std::string::npos)
      << *classes;
  EXPECT_EQ(classes->find("Helper"), std::string::npos) << *classes;
}

// Counts are rg's: each matching line once, whatever the context, and at
// most the per-file cap of each file, which the answer names.
TEST_F(CodeGrep, CountsEqualRgsAndTheCapIsStated) {
  std::string many;
  for (int i = 0; i < 104; ++i) many += fmt::format("import module_{}\n", i);
  fixture.write("lib/many.py", many);
  fixture.write("lib/few.py", "import os\n\nimport sys\n");
  const std::size_t expected = rg_match_count(fixture.root(), "import");
  ASSERT_GT(expected, 102u);
  for (int context : {0, 2, 5}) {
    auto found = grep(json{{"pattern", "import"}, {"context", context}, {"max_results", 1}});
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->starts_with(fmt::format("Found {} matches for 'import'", expected))) << context << ": " << *found;
    EXPECT_TRUE(found->ends_with("\nOnly the first 100 matching lines of each file are counted; 1 file has more: "
                                 "./lib/many.py (narrow the search with path)\n"))
        << *found;
  }
  auto few = grep(json{{"pattern", "import"}, {"path", "few"}});
  ASSERT_TRUE(few);
  EXPECT_EQ(few->find("Only the first"), std::string::npos) << *few;
}

// A pattern of a megabyte cannot be an argument of rg (Linux refuses one
// above 128 KiB) and would take rg minutes to match: it is refused with a
// clear message that repeats only its start. One at the limit is searched:
// mostly blanks that verbose mode drops, as 16 KiB of letters take rg a
// second of processor time to compile, past the search's bound on a
// loaded machine.
TEST_F(CodeGrep, APatternOverTheLimitIsRefusedClearly) {
  const std::string pattern(1 << 20, 'q');
  auto refused = grep(json{{"pattern", pattern}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid search pattern '" + std::string(200, 'q') +
                                 "… (1048576 bytes)': it is longer than 16384 bytes; search for a shorter part of it");
  const std::string word = "limit_reached_here";
  std::string longest = word + "(?x)";
  longest.resize(16 * 1024, ' ');
  fixture.write("lib/q.txt", "a " + word + "\n");
  auto found = grep(json{{"pattern", longest}, {"max_results", 0}});
  ASSERT_TRUE(found) << found.error().substr(0, 300);
  EXPECT_EQ(*found, "Found 1 matches for '" + longest.substr(0, 200) + "… (16384 bytes)' (showing top 0):\n\n");
}

// `path` names a folder or a part of a file name in any of the forms a
// path argument takes.
TEST_F(CodeGrep, ThePathLimitIsReadInEveryPathForm) {
  fixture.write("lib/deep/more.py", "class DeepError(Exception):\n    pass\n");
  fixture.write("lib/deep_note.txt", "DeepError\n");
  // lib/deep/more.py and lib/deep_note.txt: both paths hold "lib/deep".
  const auto under = grep(json{{"pattern", "DeepError"}, {"path", "lib/deep"}});
  ASSERT_TRUE(under) << under.error();
  EXPECT_TRUE(under->starts_with("Found 2 matches for 'DeepError'")) << *under;
  EXPECT_NE(under->find("./lib/deep/more.py:1\n"), std::string::npos) << *under;
  for (const std::string& path : std::vector<std::string>{"lib/deep/", "./lib/deep", "./lib/deep/",
                                                          (fixture.root() / "lib/deep").string()}) {
    auto found = grep(json{{"pattern", "DeepError"}, {"path", path}});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, *under) << path;
  }
  auto folder = grep(json{{"pattern", "DeepError"}, {"path", "deep/"}});
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->starts_with("Found 2 matches for 'DeepError'")) << *folder;
  auto nowhere = grep(json{{"pattern", "DeepError"}, {"path", "src"}});
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(*nowhere, "No matches found for pattern 'DeepError'");
  auto worker = grep(json{{"pattern", "parse_config"}, {"path", "./src/worker.rs"}});
  ASSERT_TRUE(worker);
  EXPECT_TRUE(worker->starts_with("Found 1 matches for 'parse_config'")) << *worker;
}

TEST_F(CodeGrep, BadArgumentsAndBadPatternsAreErrorTexts) {
  EXPECT_EQ(grep(json{{"pattern", 3}}).error(), "Invalid 'pattern' argument: expected a string, got integer `3`");
  EXPECT_EQ(grep(json::array()).error(), "Missing 'pattern' argument");
  auto bad = grep(json{{"pattern", "("}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Invalid search pattern '(': ")) << bad.error();
  EXPECT_GT(bad.error().size(), std::string("Invalid search pattern '(': ").size());
  // A path out of the project searches none of it, and one cut at a NUL
  // all of it: neither answers "no matches" or the whole tree's.
  for (const std::string path : {std::string("/etc"), std::string("../"), std::string("src\0", 4)}) {
    auto refused = grep(json{{"pattern", "def"}, {"path", path}});
    ASSERT_FALSE(refused) << *refused;
    EXPECT_TRUE(refused.error().starts_with("Path '" + path + "' ")) << refused.error();
  }
}

// C, C++ and Java write no keyword before a function or a method: the
// code graph tells where their names are defined. A recursive call inside
// the body, a call elsewhere and a prototype's use of the name stay usages.
TEST(CodeGrepWithGraph, DefinitionsWithoutKeywordsAreFoundWhereTheGraphPutsThem) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{
      {"kernel/lock.c",
       "static int __sched\nslow_lock(struct lock *l)\n{\n\treturn slow_lock(l->next);\n}\n\n"
       "int take(struct lock *l)\n{\n\treturn slow_lock(l);\n}\n"},
      {"src/cache.cpp",
       "#include \"cache.h\"\n\nnamespace app {\n\nint Cache::lookup(int key) const {\n  return key;\n}\n\n"
       "int use(const Cache& cache) { return cache.lookup(1); }\n\n}  // namespace app\n"},
      {"src/Box.java", "class Box {\n    public int size() {\n        return 0;\n    }\n}\n"},
  });
  struct Case {
    std::string pattern;
    std::vector<std::string> definitions;  // "[kind] file:line", best first
  };
  const std::vector<Case> cases = {
      {"slow_lock", {"[fn def] ./kernel/lock.c:2"}},
      {"lookup", {"[fn def] ./src/cache.cpp:5"}},
      {"size", {"[fn def] ./src/Box.java:2"}},
  };
  for (const Case& c : cases) {
    auto found = handle_code_grep_with_graph(fixture.state(), json{{"pattern", c.pattern}, {"kind", "def"}}, nullptr);
    ASSERT_TRUE(found) << found.error();
    std::string expected = fmt::format("Found {} matches for '{}'", c.definitions.size(), c.pattern);
    EXPECT_TRUE(found->starts_with(expected)) << *found;
    for (size_t i = 0; i < c.definitions.size(); ++i)
      EXPECT_NE(found->find(fmt::format("{}. {}\n", i + 1, c.definitions[i])), std::string::npos) << *found;
    // Ranked with the usages, the definition comes first.
    auto all = handle_code_grep_with_graph(fixture.state(), json{{"pattern", c.pattern}}, nullptr);
    ASSERT_TRUE(all) << all.error();
    EXPECT_NE(all->find("\n\n1. " + c.definitions[0] + "\n"), std::string::npos) << *all;
  }
  // Without the graph nothing tells these lines from calls.
  auto keywords_only = handle_code_grep(fixture.root(), json{{"pattern", "slow_lock"}, {"kind", "def"}});
  ASSERT_TRUE(keywords_only);
  EXPECT_EQ(*keywords_only, "No matches found for pattern 'slow_lock'");
}

TEST(RankGrepHits, ScoresClassifyAndEscapeThePatternForWholeWords) {
  struct Case {
    std::string line;
    std::string pattern;
    std::string kind;
    int score;  // -1: skipped
  };
  const std::vector<Case> cases = {
      {"a.rs:1:let parse_config = 1;", "parse_config", "var", 50},
      {"a.rs:2:pub fn parse_config()", "parse_config", "fn def", 70},
      {"a.rs:3:cfg = Parse_Config()", "parse_config", "usage", 5},
      // Metacharacters of the pattern are matched literally for the whole-word points.
      {"a.rs:4:x = a+b;", "a+b", "usage", 40},
      {"a.rs:5:import os", "os", "import", 45},
      {"foo.rs-12-context", "context", "", -1},
      {"--", "-", "", -1},
      {"a.rs:x:use thing::other", "thing", "import", 45},
      // Letter case is folded by Unicode rules, beyond ASCII too.
      {"a.rs:6:let ÄRGER = 1;", "ärger", "var", 15},
      {"a.rs:7:let ärger = 1;", "ÄRGER", "var", 15},
      // The kind is what the code begins with, never a word inside prose or
      // a comment, which ranks below code.
      {"fs/eventpoll.c:511: * To set the subclass of the lock", "subclass", "usage", 30},
      {"a.py:8:    \"\"\"A class to import the struct of a subclass.\"\"\"", "subclass", "usage", 30},
      {"a.py:9:    # the class Foo is imported here", "Foo", "usage", 30},
      {"a.py:10:    This class holds Foo values.", "Foo", "usage", 40},
      {"a.py:11:class Foo(Base):", "Foo", "class", 70},
      {"a.py:12:    async def fetch(self):", "fetch", "def", 70},
      {"a.ts:13:export default function render() {}", "render", "fn def", 70},
      {"a.ts:14:export interface Shape {}", "Shape", "interface", 65},
      {"a.c:15:#include <stdio.h>", "stdio", "import", 45},
      {"a.py:16:from os import path", "path", "import", 45},
      {"a.c:17:*ptr = value;", "value", "usage", 40},
      // A declaration defines the name it declares, not what its value
      // calls or the types it is written with.
      {"a.ts:18:const total = sum(xs);", "sum", "usage", 40},
      {"a.ts:19:const total = sum(xs);", "total", "var", 50},
      {"a.cpp:20:    const Request& request) {", "Request", "usage", 40},
      {"a.cpp:21:const int kLimit = 3;", "kLimit", "var", 50},
      {"a.cpp:31:static constexpr std::chrono::seconds kTimeout{30};", "kTimeout", "var", 50},
      {"a.cpp:32:constexpr int twice(int v) { return limit(v); }", "limit", "usage", 40},
      // A keyword defines the name it introduces, not the names its line
      // calls or derives from; a pattern with the keyword in it still finds it.
      {"a.js:33:  function () { parse(x); },", "parse", "usage", 40},
      {"a.go:34:func (r *Route) Match(req *Request) bool {", "Match", "fn def", 70},
      {"a.py:35:class Loader(Base):", "Base", "usage", 40},
      {"a.py:36:def validate(x):", "def validate", "def", 70},
      {"a.c:22:static struct lock_class_key __key;", "lock_class_key", "usage", 40},
      {"a.c:23:int f(struct lock_class_key *key)", "lock_class_key", "usage", 40},
      {"a.c:24:struct lock_class_key {", "lock_class_key", "struct", 70},
      {"a.rs:25:pub struct Meters(f64);", "Meters", "struct", 70},
      {"a.c:26:class = lookup(x);", "lookup", "usage", 40},
      // C nests its directives with blanks after "#"; a macro defines its
      // name, not what its body uses. Elsewhere "# text" is a comment.
      {"a.c:27:# define SPIN_INIT(x) y", "SPIN_INIT", "def", 70},
      {"a.h:28:#  include <linux/spinlock.h>", "spinlock", "import", 45},
      {"a.c:29:#define raw_lock(l) spin_lock(l)", "spin_lock", "usage", 40},
      {"a.py:30:# define SPIN_INIT here", "SPIN_INIT", "usage", 30},
  };
  for (const Case& c : cases) {
    auto hits = rank_grep_hits(c.line, c.pattern);
    if (c.score < 0) {
      EXPECT_TRUE(hits.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(hits.size(), 1u) << c.line;
    EXPECT_EQ(hits[0].kind, c.kind) << c.line;
    EXPECT_EQ(hits[0].score, c.score) << c.line;
  }
  EXPECT_EQ(rank_grep_hits("a.rs:x:use thing::other", "thing")[0].line, 0u);
  EXPECT_EQ(rank_grep_hits("a.rs:+7:use thing", "thing")[0].line, 7u);
}

// The output is searched whole for the lines that may hold the pattern;
// ranking it must give what ranking each line on its own gives, in order:
// no line skipped, none cut at the wrong place, and lines whose Unicode
// lowering differs from the ASCII one (the Kelvin sign lowers to k) kept.
TEST(RankGrepHits, SearchingTheWholeOutputMissesNoLine) {
  const std::string output =
      "./src/Parse.rs-1-// PARSE the file: parse: it\r\n"
      "./src/parse.rs:2:fn parse() {}\n"
      "--\n"
      "./parse_only_in_the_path.rs:3:nothing here\n"
      "./b.rs:x:let parse = parse(parse);\r\n"
      "./c.rs:4:pars\n"
      "e split over two lines\n"
      "./k.rs:6:\xE2\x84\xAA""elvin and \xC3\x84RGER: PaRsE\n"
      "./d.rs:5:class Parser: parse\r";
  const std::vector<std::string> patterns = {"parse", "PARSE", "kelvin", "ärger", "rs:", "e s", ": ", "\r", "d.rs:5", ""};
  for (const std::string& pattern : patterns) {
    std::vector<GrepHit> line_by_line;
    for (std::string_view line : base::split_lines(output))
      for (GrepHit& hit : rank_grep_hits(line, pattern)) line_by_line.push_back(std::move(hit));
    std::stable_sort(line_by_line.begin(), line_by_line.end(),
                     [](const GrepHit& a, const GrepHit& b) { return a.score > b.score; });
    const auto whole = rank_grep_hits(output, pattern);
    EXPECT_TRUE(same(whole, line_by_line)) << pattern << ": " << whole.size() << " vs " << line_by_line.size();
  }
  EXPECT_EQ(rank_grep_hits(output, "parse").size(), 4u);
  EXPECT_EQ(rank_grep_hits(output, "kelvin").size(), 1u);
}

// Large outputs are ranked in chunks on several threads; whatever the
// chunk size, the hits (and so the text built from them, ties, kinds and
// caps included) must be the ones a single pass gives. Every chunk size
// here puts boundaries at different lines: hits, context lines, "--"
// separators, CRLF endings, lines with non-ASCII letters and a last line
// without a line break.
TEST(RankGrepHits, ChunkedRankingEqualsOnePass) {
  const std::vector<std::string> shapes = {
      "./src/Make_{0}.rs:{0}:fn make_{0}() {{ MAKE }}\n",
      "./src/make_{0}.rs-{0}-// context that says Make once\r\n",
      "--\n",
      "./lib/{0}.py:{0}:    class Maker{0}: make = make(make)\n",
      "./inc/k{0}.h:{0}:#define \xE2\x84\xAA""ELVIN_{0} make \xC3\x84RGER\n",
      "./inc/x{0}.h-{0}-nothing to see\n",
      "./a/{0}.rs:{0}:let made = mAkE; use make;\r\n",
      "./t/{0}.ts:{0}:interface Make{0} {{}}\n",
  };
  std::string output;
  for (int i = 0; i < 240; ++i) output += fmt::format(fmt::runtime(shapes[static_cast<size_t>(i * 7 % 8)]), i);
  output += "./last.rs:999:type Make = make;\r";
  for (const std::string pattern : {"make", "MAKE", "kelvin", "ärger", "make(", ".rs:", "\r"}) {
    const auto one_pass = rank_grep_hits(output, pattern, output.size());
    for (const size_t chunk_bytes : {size_t{0}, size_t{1}, size_t{13}, size_t{64}, size_t{500}, output.size() - 1}) {
      const auto chunked = rank_grep_hits(output, pattern, chunk_bytes);
      EXPECT_TRUE(same(chunked, one_pass)) << pattern << " in chunks of " << chunk_bytes << ": " << chunked.size()
                                           << " vs " << one_pass.size();
      for (const std::string_view kind : {"def", "usage"}) {
        auto filtered_one_pass = one_pass;
        auto filtered_chunked = chunked;
        filter_hits_by_kind(filtered_one_pass, kind);
        filter_hits_by_kind(filtered_chunked, kind);
        EXPECT_TRUE(same(filtered_chunked, filtered_one_pass)) << pattern << " " << kind << " in chunks of " << chunk_bytes;
      }
    }
  }
  EXPECT_EQ(rank_grep_hits(output, "kelvin", 64).size(), 30u);
  EXPECT_EQ(rank_grep_hits(output, "make", 64).size(), 151u);
}

// The whole output is lower-cased eight bytes at a time: every letter at
// every place in a word must be found, and the bytes next to A and Z in
// the code table give no hit.
TEST(RankGrepHits, EveryUpperCaseLetterIsFoundWhereverItStands) {
  for (int offset = 0; offset < 16; ++offset) {
    const std::string filler(static_cast<size_t>(offset), '.');
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string pattern = {static_cast<char>(letter - 'A' + 'a'), 'q'};
      EXPECT_EQ(rank_grep_hits("./f:1:" + filler + letter + "q", pattern).size(), 1u) << offset << letter;
    }
    EXPECT_TRUE(rank_grep_hits("./f:1:" + filler + "@q", "`q").empty()) << offset;
    EXPECT_TRUE(rank_grep_hits("./f:1:" + filler + "[q", "{q").empty()) << offset;
  }
}

// A stand-in search program on PATH, for what the real ones do only in
// situations a test cannot arrange (an unreadable file, as root).
class FakeSearchProgram : public ::testing::Test {
 protected:
  testing_support::TempDir bin;
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  void TearDown() override { ::setenv("PATH", old_path.c_str(), 1); }
  void use_only(const std::string& name, const std::string& script) {
    const auto path = bin.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    ::setenv("PATH", bin.path().c_str(), 1);
  }
};

TEST_F(FakeSearchProgram, StatusTwoIsABadPatternOnlyWhenNothingWasPrinted) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{});
  const std::string root = fixture.root().string();
  use_only("rg", "for last; do :; done\n"
                 "case \"$*\" in *--version*) exit 0;; esac\n"
                 "echo \"$last/src/a.py:3:def unreadable_too(): pass\"\n"
                 "echo 'rg: ./locked: Permission denied (os error 13)' >&2\nexit 2\n");
  auto found = handle_code_grep(fixture.root(), json{{"pattern", "unreadable_too"}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "Found 1 matches for 'unreadable_too' (showing top 1):\n\n1. [def] ./src/a.py:3\n"
                    "   def unreadable_too(): pass\n\n");

  use_only("rg", "echo '  regex parse error  ' >&2\nexit 2\n");
  EXPECT_EQ(handle_code_grep(fixture.root(), json{{"pattern", "x"}}).error(),
            "Invalid search pattern 'x': regex parse error");
  use_only("rg", "exit 2\n");
  EXPECT_EQ(handle_code_grep(fixture.root(), json{{"pattern", "x"}}).error(),
            "Invalid search pattern 'x': the regex engine rejected the pattern (check for unbalanced parentheses or "
            "stray escapes)");
}

// The real rg and grep, run as a user the permission bits bind, on a tree
// with a file and a folder it cannot read: a pattern found nowhere it can
// read is no match (the unreadable paths named), never an invalid pattern,
// and a pattern the engine refuses still is one.
TEST_F(FakeSearchProgram, UnreadablePathsAreNamedAndAreNoBadPattern) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{});
  const std::filesystem::path root = fixture.root();
  std::filesystem::create_directories(root / "shut");
  std::ofstream(root / "a.py") << "def readable(): pass\n";
  std::ofstream(root / "locked.py") << "def locked(): pass\n";
  std::ofstream(root / "shut" / "h.py") << "def hidden(): pass\n";
  testing_support::hand_over(root.parent_path());
  std::filesystem::permissions(root / "locked.py", std::filesystem::perms::none);
  std::filesystem::permissions(root / "shut", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // PATH holds only the stand-in, so each program is named by its path.
  std::string prefix;
  for (const std::string& word : testing_support::unprivileged_prefix())
    prefix += (prefix.empty() ? "/usr/bin/" : "") + word + " ";
  for (const std::string program : {"rg", "grep"}) {
    SCOPED_TRACE(program);
    // Only the program under test is on PATH, a PATH of its own (whether rg
    // starts is remembered by PATH): without rg the tool uses grep.
    const std::filesystem::path folder = bin.path() / program;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / program) << "#!/bin/sh\nexec " << prefix << "/usr/bin/" << program << " \"$@\"\n";
    std::filesystem::permissions(folder / program, std::filesystem::perms::owner_all);
    ::setenv("PATH", folder.c_str(), 1);
    auto none = handle_code_grep(root, json{{"pattern", "nowhere_at_all"}});
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->starts_with("No matches found for pattern 'nowhere_at_all'\n2 files or folders could not be "
                                  "read and were not searched: "))
        << *none;
    EXPECT_NE(none->find("./locked.py"), std::string::npos) << *none;
    EXPECT_NE(none->find("./shut"), std::string::npos) << *none;
    auto found = handle_code_grep(root, json{{"pattern", "readable"}});
    ASSERT_TRUE(found) << found.error();
    EXPECT_NE(found->find("./a.py:1"), std::string::npos) << *found;
    EXPECT_NE(found->find("\n2 files or folders could not be read"), std::string::npos) << *found;
    auto refused = handle_code_grep(root, json{{"pattern", "(unclosed"}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Invalid search pattern '(unclosed': ")) << refused.error();
  }
  std::filesystem::permissions(root / "shut", std::filesystem::perms::owner_all);
}

// White space before the first line is cut before the root is replaced.
TEST_F(FakeSearchProgram, OutputBecomesUtf8AndTheRootIsReplacedEverywhere) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{});
  use_only("rg", "for last; do :; done\n"
                 "case \"$*\" in *--version*) exit 0;; esac\n"
                 "printf '\\n  %s/a.py:3:p = \"%s\" + \"%s/x\" \\377 debug\\n' \"$last\" \"$last\" \"$last\"\n");
  auto found = handle_code_grep(fixture.root(), json{{"pattern", "debug"}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "Found 1 matches for 'debug' (showing top 1):\n\n1. [usage] ./a.py:3\n"
                    "   p = \".\" + \"./x\" \xEF\xBF\xBD debug\n\n");
}

// The output check skips ASCII in words; it must give the byte-wise
// decoder's verdict wherever the odd sequence stands.
TEST_F(FakeSearchProgram, OutputIsDecodedAsTheByteWiseDecoderDoes) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{});
  const std::vector<std::string> outputs = {
      "a.py:1:plain ascii line that is longer than a word",
      "a.py:1:caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 valid",
      "a.py:1:0123456\x80 lone continuation byte",
      "a.py:1:01234567\xC3",                // cut short at the end
      "a.py:1:\xE0\x80\xAF overlong \xED\xA0\x80 surrogate",
      "a.py:1:x\xF4\x90\x80\x80 above the last code point \xFF",
  };
  const auto printed = bin.path() / "printed";
  use_only("rg", "case \"$*\" in *--version*) exit 0;; esac\n/bin/cat '" + printed.string() + "'\n");
  for (const std::string& output : outputs) {
    std::ofstream(printed, std::ios::binary) << output;
    auto found = handle_code_grep(fixture.root(), json{{"pattern", "a"}, {"ranked", false}});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, "Found matches for 'a' (max 20):\n\n" + base::lossy_utf8(output)) << output;
  }
}

TEST_F(FakeSearchProgram, GrepAnswersWhenRgCannotStart) {
  nav_testing::NavFixture fixture;
  std::filesystem::create_symlink("/usr/bin/grep", bin.path() / "grep");
  ::setenv("PATH", bin.path().c_str(), 1);
  auto found = handle_code_grep(fixture.root(), json{{"pattern", "-> usize"}, {"path", "worker"}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "Found 1 matches for '-> usize' (showing top 1):\n\n1. [fn def] ./src/worker.rs:12\n"
                    "   pub fn parse_config(path: &str) -> usize {\n\n");
  std::filesystem::remove(bin.path() / "grep");
  EXPECT_TRUE(handle_code_grep(fixture.root(), json{{"pattern", "x"}}).error().starts_with("Failed to run grep: "));
}

}  // namespace
}  // namespace handlers_core
