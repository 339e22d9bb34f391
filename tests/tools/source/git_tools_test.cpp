// The git change tools through the built server, on scripted repositories:
// which symbols a diff touches (inside, across the first or last line, a
// pure deletion, a deleted file, a nested method), the review plan, the
// breaking-change report with a rename, a project root below the top of
// its repository and one holding two repositories, a shallow clone, user
// diff settings that rewrite git's output, a non-ASCII file name, and refs
// or names that must never act as options or patterns.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "tools/source/source_project.h"

namespace {

using nlohmann::json;
using source_testing::SourceProject;

// Every line number the tests expect for app.py comes from this text: alpha spans 4 to 7, Store 10
// to 16 with load at 11 and save at 15, omega 19 to 20. omega calls alpha, which gives alpha its
// one caller. Adding or moving a line here shifts those numbers and also what each
// replace_line(kApp, n, ...) call hits.
constexpr const char* kApp =
    "import os\n"            // 1
    "\n"                     // 2
    "\n"                     // 3
    "def alpha(x):\n"        // 4
    "    a = x + 1\n"        // 5
    "    b = a * 2\n"        // 6
    "    return b\n"         // 7
    "\n"                     // 8
    "\n"                     // 9
    "class Store:\n"         // 10
    "    def load(self):\n"  // 11
    "        value = 1\n"    // 12
    "        return value\n" // 13
    "\n"                     // 14
    "    def save(self):\n"  // 15
    "        return 2\n"     // 16
    "\n"                     // 17
    "\n"                     // 18
    "def omega():\n"         // 19
    "    return alpha(3)\n"; // 20

std::string replace_line(std::string text, int line, const std::string& with) {
  size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
  const size_t end = text.find('\n', start);
  return text.replace(start, end - start + 1, with);
}

// Part of the expected answers, which are compared byte for byte, so its length and character must
// equal the rule the tools print.
constexpr const char* kRule = "──────────────────────────────────────────────────";

// Builds the whole expected answer of code_diff_context for the plain case of no deleted and no
// untracked files. Each symbol string ends in its own newline and the loop adds a second, which
// makes the blank line between entries. The symbol count is taken from the vector, so it cannot
// disagree with the list. With no symbols the file count still stands, as in a diff that touches
// only blank lines.
std::string context_text(const std::string& base, const std::string& files, const std::vector<std::string>& symbols) {
  std::string out = "📊 DIFF CONTEXT (vs " + base + ")\nChanged files: " + files +
                    "\nChanged symbols: " + std::to_string(symbols.size()) + "\n" + kRule + "\n\n";
  if (symbols.empty()) return out + "No function changes detected in diff.\n";
  out += "🔄 CHANGED FUNCTIONS:\n\n";
  for (const std::string& symbol : symbols) out += symbol + "\n";
  return out + "Use code_get(name) to see the changed code";
}

// The review plan's row of a function ("" when it has none).
std::string plan_row(const std::string& plan, const std::string& name) {
  // Two spaces before the name and one after it pick the table row: the checklist has "Verify
  // alpha" with one space before the name, and the bullet lists put a bullet there. The row comes
  // back without its newline, so callers can test its last columns with ends_with.
  const std::size_t at = plan.find("  " + name + " ");
  return at == std::string::npos ? std::string() : plan.substr(at, plan.find('\n', at) - at);
}

// One edit of kApp with the complete answers of both tools, so an extra symbol or a wrong count
// fails as surely as a missing one.
struct DiffCase {
  const char* label;
  std::string new_text;  // the working copy of src/app.py
  // Callers are switched off because context_text writes none, while alpha has omega as a caller.
  std::string context;   // code_diff_context with base HEAD, include_callers false
  // This tool gets no arguments, and its answers show that it then compares the working tree with
  // HEAD.
  std::string semantic;  // code_semantic_diff
};

TEST(GitDiffTools, ChangedSymbolsFollowEveryChangedLineOfTheWorkingTree) {
  const std::string one = "1 file(s) changed";
  const std::vector<DiffCase> cases = {
      {"a line inside a function body", replace_line(kApp, 6, "    b = a * 3\n"),
       context_text("HEAD", "1", {"  🔸 alpha (app.py:4)\n"}),
       "Semantic diff (vs HEAD)\n  1 file(s) changed · 1 symbol(s) affected · 0 signature/breaking · blast radius 1 "
       "caller(s)\n\n  FUNCTION alpha (app.py:4)\n      ← affects: omega\n"},
      {"the first line of a function", replace_line(kApp, 4, "def alpha(x, y=0):\n"),
       context_text("HEAD", "1", {"  🔸 alpha (app.py:4)\n"}),
       "Semantic diff (vs HEAD)\n  1 file(s) changed · 1 symbol(s) affected · 1 signature/breaking · blast radius 1 "
       "caller(s)\n\n  FUNCTION alpha (app.py:4)  ⚠ signature/breaking\n      ← affects: omega\n"},
      {"a hunk from above into the first line", replace_line(replace_line(kApp, 3, "# alpha\n"), 4, "def alpha(z):\n"),
       context_text("HEAD", "1", {"  🔸 alpha (app.py:4)\n"}),
       "Semantic diff (vs HEAD)\n  1 file(s) changed · 1 symbol(s) affected · 1 signature/breaking · blast radius 1 "
       "caller(s)\n\n  FUNCTION alpha (app.py:4)  ⚠ signature/breaking\n      ← affects: omega\n"},
      {"the last line of the file", replace_line(kApp, 20, "    return alpha(4)\n"),
       context_text("HEAD", "1", {"  🔸 omega (app.py:19)\n"}),
       "Semantic diff (vs HEAD)\n  1 file(s) changed · 1 symbol(s) affected · 0 signature/breaking · blast radius 0 "
       "caller(s)\n\n  FUNCTION omega (app.py:19)\n"},
      {"a nested method", replace_line(kApp, 16, "        return 5\n"),
       context_text("HEAD", "1", {"  🔸 Store (app.py:10)\n", "  🔹 save (app.py:15)\n"}),
       "Semantic diff (vs HEAD)\n  1 file(s) changed · 2 symbol(s) affected · 0 signature/breaking · blast radius 0 "
       "caller(s)\n\n  CLASS Store (app.py:10)\n  METHOD save (app.py:15)\n"},
      // The record of the new base the class line names is no symbol of its own.
      {"a base added to a class", replace_line(kApp, 10, "class Store(dict):\n"),
       context_text("HEAD", "1", {"  🔸 Store (app.py:10)\n"}),
       "Semantic diff (vs HEAD)\n  1 file(s) changed · 1 symbol(s) affected · 1 signature/breaking · blast radius 0 "
       "caller(s)\n\n  CLASS Store (app.py:10)  ⚠ signature/breaking\n"},
      // Gone from the working tree, so not in its graph: read from the base.
      {"a function removed", replace_line(replace_line(replace_line(replace_line(kApp, 19, ""), 19, ""), 18, ""), 17, ""),
       context_text("HEAD", "1", {"  🔸 Store (app.py:10)\n", "  🔹 save (app.py:15)\n"}),
       "Semantic diff (vs HEAD)\n  1 file(s) changed · 3 symbol(s) affected · 1 signature/breaking · blast radius 0 "
       "caller(s)\n\n  FUNCTION omega (app.py:19 in HEAD)  ⚠ removed/breaking\n  CLASS Store (app.py:10)\n"
       "  METHOD save (app.py:15)\n"},
      {"a pure deletion between two functions", replace_line(kApp, 8, ""),
       context_text("HEAD", "1", {}),
       "Semantic diff (vs HEAD)\n  1 file(s) changed · 0 symbol(s) affected · 0 signature/breaking · blast radius 0 "
       "caller(s)\n\nLines changed, but no tracked symbol's body was touched.\n"},
  };
  // Each case gets a project of its own, so no edit or commit of one case is part of the next
  // one's diff.
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.label);
    SourceProject project;
    project.write("src/app.py", kApp);
    // Committed and then left alone, so the expected count of changed files stays at 1.
    project.write("notes.md", "# notes\n");
    // The commit must come before the second write: it makes kApp the content of HEAD, and the
    // edit then exists in the working tree alone.
    project.commit_all("start");
    project.write("src/app.py", c.new_text);
    // Answers come back in the order of the calls, so texts[0] belongs to the first tool named and
    // texts[1] to the second. The tests below index their results the same way.
    const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}, {"include_callers", false}}},
                                      {"code_semantic_diff", json::object()}});
    EXPECT_EQ(texts[0], c.context);
    EXPECT_EQ(texts[1], c.semantic);
  }
}

// One project is taken through four states in turn: clean, one file deleted, a further edit on
// top, and the deleted function back in a new file. Each step builds on the one before, so their
// order matters.
TEST(GitDiffTools, DeletedFilesCleanTreesAndCallers) {
  SourceProject project;
  project.write("src/app.py", kApp);
  project.write("src/gone.py", "def gone():\n    return 1\n");
  project.commit_all("start");
  const auto clean = project.serve({{"code_diff_context", {{"base", "HEAD"}}}, {"code_semantic_diff", json::object()}});
  // A clean tree is no error here: the answer keeps its header with 0 files and 0 symbols.
  EXPECT_EQ(clean[0], context_text("HEAD", "0", {}));
  EXPECT_EQ(clean[1], "No changes vs HEAD (working tree is clean or matches base).");

  // A deletion alone is a change, and what the file declared is gone.
  project.remove("src/gone.py");
  // The calls are swapped against the clean run above: here index 0 is the semantic answer and
  // index 1 the context answer.
  const auto only_deleted =
      project.serve({{"code_semantic_diff", json::object()}, {"code_diff_context", {{"base", "HEAD"}}}});
  // The function can no longer be found in the working tree, so its place is given as it was in
  // the base, "gone.py:1 in HEAD". The deleted file counts as a changed file and its function as
  // one breaking change.
  EXPECT_EQ(only_deleted[0],
            "Semantic diff (vs HEAD)\n  1 file(s) changed · 1 symbol(s) affected · 1 signature/breaking · blast radius "
            "0 caller(s)\n\n  FUNCTION gone (gone.py:1 in HEAD)  ⚠ removed/breaking\n");
  // context_text has no section for deleted files, so this expected text is put together here. The
  // two {} are placeholders for the counts, as the same header serves two states.
  const std::string header = "📊 DIFF CONTEXT (vs HEAD)\nChanged files: {}\nChanged symbols: {}\n" + std::string(kRule) +
                             "\n\n🗑 DELETED FILES:\n  src/gone.py\n\n";
  // Works on a copy of the header, so it can be used again. The first {} is the file count; once
  // that is replaced, the same search finds the second one, the symbol count. The arguments must
  // therefore come in that order.
  auto filled = [&](const char* files, const char* symbols) {
    std::string text = header;
    text.replace(text.find("{}"), 2, files);
    text.replace(text.find("{}"), 2, symbols);
    return text;
  };
  // One changed file but no changed symbol: this tool counts the symbols that the working tree
  // still has, and points to the other tool for those that are gone.
  EXPECT_EQ(only_deleted[1], filled("1", "0") + "No changed function in the working tree; code_semantic_diff lists "
                                                "what the deleted files declared.\n");

  project.write("src/app.py", replace_line(kApp, 5, "    a = x + 2\n"));
  const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}}}});
  // The call leaves out include_callers, and the answer lists omega under alpha: callers are shown
  // unless they are switched off.
  EXPECT_EQ(texts[0], filled("2", "1") + "🔄 CHANGED FUNCTIONS:\n\n  🔸 alpha (app.py:4)\n     ← called by:\n       • "
                                         "omega\n\nUse code_get(name) to see the changed code");

  // Moved to another file with its head unchanged: not removed.
  project.write("src/gone_too.py", "def gone():\n    return 1\n");
  const auto moved = project.serve({{"code_semantic_diff", json::object()}});
  // Searching for the bare word covers both the "removed/breaking" flag and any other mention of a
  // removal. The stream after the check prints the whole answer when it fails.
  EXPECT_EQ(moved[0].find("removed"), std::string::npos) << moved[0];
}

// `git diff` leaves out a file nobody has `git add`ed yet, yet it is the
// newest work of all: a new code file is changed in every line. A file git
// or the index leaves out, a file the graph does not hold and a range of
// commits add nothing.
TEST(GitDiffTools, AFileNotYetTrackedIsWhollyNew) {
  SourceProject project;
  project.write("src/app.py", kApp);
  project.write(".gitignore", "build/\n");
  project.commit_all("start");
  project.write("src/extra.py", "from app import alpha\n\n\ndef beta():\n    return alpha(1)\n");
  project.write("build/generated.py", "def generated():\n    return 0\n");
  project.write("todo.txt", "beta\n");
  project.write("node_modules/dep/index.js", "function dep() {}\n");
  // The third call compares two commits. Its range is empty, and since the working tree has no
  // part in it, src/extra.py must not turn up there although the first two calls report it.
  const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}}},
                                    {"code_semantic_diff", json::object()},
                                    {"code_semantic_diff", {{"base", "HEAD..HEAD"}}}});
  EXPECT_EQ(texts[0], "📊 DIFF CONTEXT (vs HEAD)\nChanged files: 1\nChanged symbols: 1\n" + std::string(kRule) +
                          "\n\n🆕 NEW FILES (not yet tracked by git):\n  src/extra.py\n\n🔄 CHANGED FUNCTIONS:\n\n"
                          "  🔸 beta (extra.py:4)\n\nUse code_get(name) to see the changed code");
  // A new function carries "(new)" and adds nothing to the breaking count, since no caller can
  // have relied on it before.
  EXPECT_EQ(texts[1],
            "Semantic diff (vs HEAD)\n  1 file(s) changed · 1 symbol(s) affected · 0 signature/breaking · blast radius "
            "0 caller(s)\n\n  FUNCTION beta (extra.py:4)  (new)\n");
  EXPECT_EQ(texts[2], "No changes vs HEAD..HEAD (working tree is clean or matches base).");
}

// A file renamed and edited has no base text under its new name: its
// declarations are read from the name git pairs it with.
TEST(GitDiffTools, ARenamedFileIsComparedWithItsFormerSelf) {
  SourceProject project;
  project.write("src/app.py", kApp);
  project.commit_all("start");
  project.git({"mv", "src/app.py", "src/main_app.py"});
  project.write("src/main_app.py", replace_line(kApp, 4, "def alpha(x, y=0):\n"));
  const auto texts = project.serve({{"code_semantic_diff", json::object()}});
  EXPECT_EQ(texts[0],
            "Semantic diff (vs HEAD)\n  1 file(s) changed · 1 symbol(s) affected · 1 signature/breaking · blast radius 1 "
            "caller(s)\n\n  FUNCTION alpha (main_app.py:4)  ⚠ signature/breaking\n      ← affects: omega\n");
}

// A release's .d.ts: a declared function given a parameter is changed, a
// parameter only renamed is not, and a type alias declared again as an
// interface is changed, not removed. Heads are shown with their names.
TEST(GitDiffTools, BreakingChangesOfATypeScriptDeclarationFile) {
  SourceProject project;
  // Three declarations for three outcomes: parse gains a parameter, load has its parameter renamed
  // from path to file, and Ctx turns from a type alias into an interface. Just the first and the
  // last are expected in the report, which makes 2 signature changes and 0 removed.
  project.write("lib/index.d.ts",
                "export declare function parse(text: string): Node;\nexport declare function load(path: string): Node;\n"
                "export type Ctx = {\n    path: string;\n};\n");
  project.commit_all("start");
  project.write("lib/index.d.ts",
                "export declare function parse(text: string, strict?: boolean): Node;\n"
                "export declare function load(file: string): Node;\nexport interface Ctx {\n    path: string;\n}\n");
  const auto texts = project.serve({{"code_breaking_changes", {{"base", "HEAD"}}}});
  EXPECT_EQ(texts[0],
            "Breaking changes vs HEAD: 0 removed, 2 signature changes across 1 file(s).\n\n— lib/index.d.ts\n"
            "  CHANGED   function parse(text: string, strict?: boolean): Node\n"
            "            was: function parse(text: string): Node\n"
            "  CHANGED   interface Ctx\n            was: type Ctx =\n");
}

// These settings change the text git prints, which a reader of diffs must cope with: prefixes
// dropped or renamed, colour codes even when the output is no terminal, paths relative to the
// current folder, and names outside ASCII written as octal escapes in quotes. Each could make a
// path in the diff differ from the path in the graph, and the change would then go unreported.
TEST(GitDiffTools, UserDiffSettingsAndNonAsciiNamesDoNotHideChanges) {
  SourceProject project;
  project.write("src/ünïcode.py", "def wide():\n    return 1\n");
  project.commit_all("start");
  // color.diff needs "always", because the value true colours output for a terminal only and would
  // leave the piped output unchanged. The other three settings are plain switches.
  for (const char* setting : {"diff.noprefix", "diff.mnemonicPrefix", "color.diff", "diff.relative"})
    project.git({"config", setting, std::string(setting) == "color.diff" ? "always" : "true"});
  // Set explicitly, so that a setting of the user running the tests cannot switch the quoting off.
  project.git({"config", "core.quotePath", "true"});
  project.write("src/ünïcode.py", "def wide():\n    return 2\n");
  const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}}}, {"code_semantic_diff", json::object()}});
  // The name must appear decoded, as it is on disk, and not in git's escaped form. wide has no
  // callers, so there is no caller list although callers were not switched off.
  EXPECT_EQ(texts[0], context_text("HEAD", "1", {"  🔸 wide (ünïcode.py:1)\n"}));
  EXPECT_NE(texts[1].find("FUNCTION wide (ünïcode.py:1)"), std::string::npos) << texts[1];

  // A name with a double quote still comes in C quotes.
  project.write("src/we\"ird.py", "def odd():\n    return 1\n");
  // Adds and commits this one file by name instead of everything, so the edit of ünïcode.py stays
  // uncommitted. That is why the next answer counts 2 files and 2 symbols.
  project.git({"add", "src/we\"ird.py"});
  project.git({"commit", "-q", "-m", "odd"});
  project.write("src/we\"ird.py", "def odd(flag):\n    return 1\n");
  const auto quoted = project.serve({{"code_diff_context", {{"base", "HEAD"}}}, {"code_breaking_changes", {{"base", "HEAD"}}}});
  EXPECT_NE(quoted[0].find("Changed files: 2\nChanged symbols: 2\n"), std::string::npos) << quoted[0];
  EXPECT_NE(quoted[0].find("  🔸 odd (we\"ird.py:1)\n"), std::string::npos) << quoted[0];
  // Both files changed, but wide only in its body, so the breaking report names just the quoted
  // file, with the quote shown plainly in the path.
  EXPECT_EQ(quoted[1],
            "Breaking changes vs HEAD: 0 removed, 1 signature changes across 1 file(s).\n\n— src/we\"ird.py\n"
            "  CHANGED   def odd(flag)\n            was: def odd()\n");
}

TEST(GitDiffTools, RootBelowTheTopAndRootHoldingRepositoriesMapPaths) {
  {
    SCOPED_TRACE("root one folder below the top of the repository");
    // Both files named a.rs are edited, one above the project root and one in it. The third,
    // data.rs, is left alone, but its name ends in the letters "a.rs", so matching paths by their
    // last characters would confuse the two.
    SourceProject project;
    project.write("svc/a.rs", "pub fn load() -> u32 {\n    1\n}\n");
    project.write("a.rs", "pub fn outside() -> u32 {\n    1\n}\n");
    project.write("svc/src/data.rs", "pub fn data() -> u32 {\n    1\n}\n");
    project.commit_all("start");
    project.write("svc/a.rs", "pub fn load() -> u32 {\n    2\n}\n");
    project.write("a.rs", "pub fn outside() -> u32 {\n    2\n}\n");
    // The second argument of serve is the environment, empty here, and the third is the folder
    // served as the project root. The repository's top lies one level above that folder.
    // include_added is on so that a function wrongly taken as new would show up in the answer as
    // well.
    const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}}},
                                      {"code_breaking_changes", {{"base", "HEAD"}, {"include_added", true}}}},
                                     {}, project.root() / "svc");
    // a.rs above the root is no change of this project, and src/data.rs
    // is not a.rs.
    EXPECT_EQ(texts[0], context_text("HEAD", "1", {"  🔸 load (a.rs:1)\n"}));
    EXPECT_EQ(texts[1], "No breaking changes detected against HEAD (1 file scanned).");
  }
  {
    SCOPED_TRACE("root holding two repositories");
    // The project root itself is no repository here; each commit_all below is given the folder to
    // commit in. The tools have to find the repositories underneath and put their results
    // together.
    SourceProject project;
    project.write("api/x.py", "def api_call():\n    return 1\n");
    project.write("web/y.py", "def web_call():\n    return 1\n");
    project.commit_all("api", project.root() / "api");
    project.commit_all("web", project.root() / "web");
    project.write("api/x.py", "def api_call(flag):\n    return 1\n");
    const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}}},
                                      {"code_breaking_changes", {{"base", "HEAD"}}},
                                      {"code_changelog", {{"name", "api_call"}}}});
    // web/y.py was not edited after its commit, so the second repository adds nothing to the
    // counts.
    EXPECT_EQ(texts[0], context_text("HEAD", "1", {"  🔸 api_call (x.py:1)\n"}));
    // This report gives the path within the repository, "x.py", while the changelog below gives it
    // from the project root, "./api/x.py".
    EXPECT_EQ(texts[1],
              "Breaking changes vs HEAD: 0 removed, 1 signature changes across 1 file(s).\n\n— x.py\n"
              "  CHANGED   def api_call(flag)\n            was: def api_call()\n");
    EXPECT_NE(texts[2].find("## Git History: `api_call`\nFile: ./api/x.py\n\n### "), std::string::npos) << texts[2];
  }
}

// Covers two kinds of base that git cannot resolve: one cut off by the depth of the clone, and one
// that has the form of a command line option. Each tool has to answer with a message and must not
// treat the failure as an empty diff.
TEST(GitDiffTools, ShallowClonesAndRefsThatLookLikeOptions) {
  SourceProject project;
  const std::filesystem::path origin = project.dir() / "origin";
  // The path climbs out of the project root, so the source repository lies beside the project and
  // not inside it.
  project.write("../origin/a.py", "def one():\n    return 1\n");
  project.commit_all("one", origin);
  project.write("../origin/a.py", "def one():\n    return 2\n");
  project.commit_all("two", origin);
  // The clone below creates this folder itself, and git refuses to clone into one that already
  // holds files.
  std::filesystem::remove_all(project.root());
  project.git({"clone", "-q", "--depth", "1", "file://" + origin.string(), project.root().string()}, project.dir());

  // The first and third calls give no base, and their answers name HEAD~1, the default of these
  // two tools. code_semantic_diff defaults to HEAD, so it is given HEAD~1 by hand. The last four
  // bases differ in their final letter, so that a file left behind would tell which tool made it.
  const auto texts = project.serve({{"code_diff_context", json::object()},
                                    {"code_semantic_diff", {{"base", "HEAD~1"}}},
                                    {"code_breaking_changes", json::object()},
                                    {"code_diff_context", {{"base", "--output=x"}}},
                                    {"code_semantic_diff", {{"base", "--output=y"}}},
                                    {"code_breaking_changes", {{"base", "--output=z"}}},
                                    {"code_diff_plan", {{"base", "--output=w"}}}});
  EXPECT_EQ(texts[0],
            "📊 DIFF CONTEXT (vs HEAD~1)\n\nNo diff available: ref `HEAD~1` is unreachable.\n\nLikely cause: this is a "
            "shallow clone (or `HEAD~1` doesn't exist).\nFixes:\n  • `git fetch --unshallow` to deepen history\n  • or "
            "pass `base=<existing-ref>` (try `git log --oneline -3` to see what's local)");
  // Only the start is compared, up to git's own "fatal:", because the wording after it belongs to
  // git and may differ between its versions.
  EXPECT_TRUE(texts[1].starts_with("ERROR: git diff vs 'HEAD~1' failed: fatal:")) << texts[1];
  EXPECT_EQ(texts[2],
            "ERROR: git ref 'HEAD~1' not found — this is a shallow clone. Run `git fetch --unshallow` to get full "
            "history, then retry.");
  EXPECT_TRUE(texts[3].starts_with("ERROR: git diff failed: fatal:")) << texts[3];
  EXPECT_TRUE(texts[4].starts_with("ERROR: git diff vs '--output=y' failed: fatal:")) << texts[4];
  EXPECT_TRUE(texts[5].starts_with("ERROR: git ref '--output=z' not found")) << texts[5];
  EXPECT_TRUE(texts[6].starts_with("ERROR: git diff failed: fatal:")) << texts[6];
  // Had git read a base as its --output option, it would have written its diff to a file of that
  // name. The forms with "...HEAD" cover a base joined with HEAD into a range before it reaches
  // git, which would make "x...HEAD" the file name.
  for (const char* name : {"x", "y", "z", "w", "x...HEAD", "w...HEAD"})
    EXPECT_FALSE(std::filesystem::exists(project.root() / name)) << name;
}

// A repository of one commit has no HEAD~1 either, yet it is no shallow
// clone: the default base is named as missing, and the fix offered is the
// base that shows the edits made since.
TEST(GitDiffTools, ARepositoryOfOneCommitIsNoShallowClone) {
  SourceProject project;
  project.write("a.py", "def one():\n    return 1\n");
  project.commit_all("start");
  project.write("a.py", "def one():\n    return 2\n");
  // The first two calls run into the default base HEAD~1, which a single commit does not have. The
  // third uses the advice given in the first answer, base HEAD, and must then show the uncommitted
  // edit of one().
  const auto texts = project.serve({{"code_diff_context", json::object()},
                                    {"code_breaking_changes", json::object()},
                                    {"code_diff_context", {{"base", "HEAD"}}}});
  EXPECT_EQ(texts[0],
            "📊 DIFF CONTEXT (vs HEAD~1)\n\nNo diff available: ref `HEAD~1` does not exist in this repository (it is "
            "no shallow clone).\nFixes:\n  • pass `base=HEAD` for the changes not yet committed\n  • or pass "
            "`base=<existing-ref>` (try `git log --oneline -3` to see what's local)");
  EXPECT_TRUE(texts[1].starts_with("ERROR: git ref 'HEAD~1' not found: fatal:")) << texts[1];
  EXPECT_NE(texts[2].find("one (a.py:1)"), std::string::npos) << texts[2];
}

// The plan compares commits of a branch with main, its default base here, so the changes are
// committed before the tool is asked.
TEST(GitDiffTools, ReviewPlanOfABranch) {
  SourceProject project;
  project.write("src/app.py", kApp);
  // Part of the first commit, so it is no changed file. It has a test function that calls nothing,
  // and its presence alone must not make alpha count as tested.
  project.write("tests/test_app.py", "def test_omega():\n    return 1\n");
  project.commit_all("start");
  project.git({"checkout", "-q", "-b", "feature"});
  project.write("src/app.py", replace_line(kApp, 4, "def alpha(x, y=1):\n") + "\n\ndef beta():\n    return alpha(1)\n");
  project.write("README.txt", "read me\n");
  project.commit_all("feature work");
  const auto texts = project.serve({{"code_diff_plan", json::object()},
                                    {"code_diff_plan", {{"base", "no-such-branch"}}},
                                    {"code_diff_plan", {{"base", "main"}, {"path", "README"}}}});
  // The risk follows from callers and tests: alpha has 2 callers and no test, so it is MED and
  // comes first, and it is also listed under the high-risk heading. beta has no test either, but
  // nobody calls it, so it stays LOW.
  EXPECT_EQ(texts[0],
            "📋 DIFF PLAN — main vs HEAD\n" + std::string(kRule) +
                "\nChanged: 2 files · 2 functions detected\n\n## Changed files\n  • README.txt\n  • src/app.py\n\n"
                "## Changed functions (sorted by risk)\n"
                "  Function                         Callers  Tests  Risk\n"
                "  ───────────────────────────────  ───────  ─────  ────\n"
                "  alpha                                    2     no  MED\n"
                "  beta                                     0     no  LOW\n\n"
                "## ⚠ High-risk changes — callers exist, no tests\n  • alpha (2 callers — ./src/app.py)\n\n"
                "## Review checklist\n"
                "  [ ] !Verify alpha — 2 callers\n  [ ]  Add test coverage for alpha\n"
                "  [ ] Verify beta — 0 callers\n  [ ]  Add test coverage for beta\n"
                "  [ ] Run code_build() to confirm it compiles\n  [ ] Run code_test() for the affected files\n"
                "  [ ] Run code_impact() on high-risk functions above\n");
  // Unlike the other tools, this one answers an unknown base without an ERROR prefix: it reports
  // that no files were found and tells the user to check the name.
  EXPECT_EQ(texts[1],
            "📋 DIFF PLAN — no changed files found between no-such-branch and HEAD.\nMake sure 'no-such-branch' exists "
            "and has diverged from HEAD.");
  // The path "README" narrows the plan to README.txt although it is not the full file name. With
  // no function left, the high-risk section goes and the checklist has one general line in place
  // of the lines per function.
  EXPECT_EQ(texts[2],
            "📋 DIFF PLAN — main vs HEAD\n" + std::string(kRule) +
                "\nChanged: 1 files · 0 functions detected\n\n## Changed files\n  • README.txt\n\n## Review checklist\n"
                "  [ ] No function-level changes detected — review file diffs directly\n"
                "  [ ] Run code_build() to confirm it compiles\n  [ ] Run code_test() for the affected files\n");
}

// A function that a test file calls is tested, whatever the test is
// named; one only the project's own code calls is not.
TEST(GitDiffTools, ReviewPlanCountsAFunctionATestCallsAsTested) {
  SourceProject project;
  // run calls both functions, so each has one caller in the project's own code. The test file adds
  // a second caller for beta alone, and that is the whole difference between the two.
  const std::string app = "def alpha(x):\n    return x\n\n\ndef beta(x):\n    return x\n\n\n"
                          "def run():\n    return alpha(1) + beta(2)\n";
  project.write("src/app.py", app);
  project.write("tests/test_app.py", "from src.app import beta\n\n\ndef test_omega():\n    assert beta(3) == 3\n");
  // A Go test sits beside its code, named by its file alone.
  const std::string go = "package dec\n\nfunc Decode(s string) int {\n\treturn len(s)\n}\n";
  project.write("dec/decode.go", go);
  project.write("dec/decode_test.go",
                "package dec\n\nimport \"testing\"\n\nfunc TestParse(t *testing.T) {\n\tDecode(\"a\")\n}\n");
  project.commit_all("start");
  project.git({"checkout", "-q", "-b", "feature"});
  project.write("src/app.py", replace_line(replace_line(app, 2, "    return x + 1\n"), 6, "    return x + 2\n"));
  project.write("dec/decode.go", replace_line(go, 4, "\treturn len(s) + 1\n"));
  project.commit_all("feature work");
  const std::string plan = project.serve({{"code_diff_plan", json::object()}})[0];
  // The end of a row holds the number of callers, the tests column and the risk. beta has two
  // callers, run and the test, so a test's call is counted as a caller too. Decode has only its
  // test, which gives 1 and yes. alpha has run alone, which gives 1, no and MED.
  EXPECT_TRUE(plan_row(plan, "beta").ends_with(" 2    yes  LOW")) << plan;
  EXPECT_TRUE(plan_row(plan, "alpha").ends_with(" 1     no  MED")) << plan;
  EXPECT_TRUE(plan_row(plan, "Decode").ends_with(" 1    yes  LOW")) << plan;
  // A tested function must not get the checklist line that asks for a test, so the table and the
  // checklist have to agree.
  EXPECT_EQ(plan.find("Add test coverage for beta"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Add test coverage for Decode"), std::string::npos) << plan;
}

// The branch's lines are HEAD's, the graph is the working tree's: with
// uncommitted lines above a committed change, the plan still names the
// function the branch changed, not the one the edits moved to its lines.
TEST(GitDiffTools, ReviewPlanOfABranchWithUncommittedEditsAboveItsChanges) {
  SourceProject project;
  project.write("src/app.py", kApp);
  project.commit_all("start");
  project.git({"checkout", "-q", "-b", "feature"});
  project.write("src/app.py", replace_line(kApp, 12, "        value = 2\n"));
  project.commit_all("load returns 2");
  project.write("src/app.py", replace_line(replace_line(kApp, 12, "        value = 2\n"), 2,
                                           "\n\ndef gamma():\n    g = 1\n    h = 2\n    return g + h\n\n\n"));
  const auto texts = project.serve({{"code_diff_plan", json::object()}});
  // Exactly one function, load. gamma exists only in uncommitted lines, which are no part of the
  // branch, so it must not be counted.
  EXPECT_NE(texts[0].find("Changed: 1 files · 1 functions detected"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("  load     "), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0].find("alpha"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0].find("gamma"), std::string::npos) << texts[0];
}

TEST(GitDiffTools, BreakingChangesAndRenames) {
  SourceProject project;
  project.write("src/lib.ts", "export function keep(a: string) {}\nexport function drop() {}\n");
  // Five lines, of which the later edit changes just the last, so that git still recognises the
  // file under its new name.
  project.write("src/old.py", "def moved(a):\n    x = 1\n    y = 2\n    z = 3\n    return a\n");
  project.write("src/same.rs", "pub fn same() {}\n");
  project.write("docs/readme.md", "# doc\n");
  project.commit_all("start");
  project.write("src/lib.ts", "export function keep(a: string, b: number) {}\nexport function fresh() {}\n");
  project.git({"mv", "src/old.py", "src/new.py"});
  project.write("src/new.py", "def moved(a):\n    x = 1\n    y = 2\n    z = 3\n    return a + 1\n");
  // Stages the rename and the edits so far. The Markdown file is written afterwards and stays
  // unstaged, so the comparison has staged and unstaged changes before it.
  project.git({"add", "-A"});
  project.write("docs/readme.md", "# changed\n");
  const auto texts = project.serve({{"code_breaking_changes", {{"base", "HEAD"}}},
                                    {"code_breaking_changes", {{"base", "HEAD"}, {"include_added", true}}},
                                    {"code_breaking_changes", {{"base", "HEAD"}, {"path", "./src/new"}}},
                                    {"code_breaking_changes", {{"base", "HEAD"}, {"path", "docs"}}}});
  // moved() kept its head through the rename and same() was never touched, so neither appears.
  // fresh() is not mentioned at all, as additions are reported on request only.
  EXPECT_EQ(texts[0],
            "Breaking changes vs HEAD: 1 removed, 1 signature changes across 1 file(s).\n\n— src/lib.ts\n"
            "  REMOVED   function drop()\n  CHANGED   function keep(a: string, b: number)\n            was: function keep(a: string)\n");
  // include_added puts a third count in the first line and adds the ADDED row; the rest of the
  // answer stays the same.
  EXPECT_EQ(texts[1],
            "Breaking changes vs HEAD: 1 removed, 1 signature changes, 1 added across 1 file(s).\n\n— src/lib.ts\n"
            "  REMOVED   function drop()\n  CHANGED   function keep(a: string, b: number)\n            was: function keep(a: string)\n"
            "  ADDED     function fresh()\n");
  EXPECT_EQ(texts[2], "No supported source files changed between HEAD and HEAD.");
  // The only file under docs is Markdown, which is not among the supported sources, so a change to
  // it is no candidate for the report.
  EXPECT_EQ(texts[3], "No supported source files changed between HEAD and HEAD.");
}

// A closure is its function's own, and a head only reformatted keeps its
// signature: neither is a breaking change, while a new parameter still is.
TEST(GitDiffTools, ClosuresAndReformattedHeadsBreakNothing) {
  SourceProject project;
  project.write("m.py",
                "def outer(a, b):\n    def helper():\n        return a\n    return helper() + b\n\n\n"
                "def grown(a):\n    return a\n");
  project.commit_all("start");
  // outer is spread over several lines with a comment and a trailing comma but takes the same
  // parameters, and its inner helper is gone. grown gets a parameter with a default value.
  // Existing calls of grown would still work, yet it is reported, because the comparison is one of
  // signatures and not of calls.
  project.write("m.py",
                "def outer(\n    a,  # the base's\n    b,\n):\n    return a + b\n\n\n"
                "def grown(a, b=0):\n    return a + b\n");
  const auto texts = project.serve({{"code_breaking_changes", {{"base", "HEAD"}}}});
  EXPECT_EQ(texts[0],
            "Breaking changes vs HEAD: 0 removed, 1 signature changes across 1 file(s).\n\n— m.py\n"
            "  CHANGED   def grown(a, b=0)\n            was: def grown(a)\n");
}

// Two classes' methods of one name are two declarations: the one removed
// and the one changed are told apart and named with their class.
TEST(GitDiffTools, SameNamedMethodsOfTwoClassesAreToldApart) {
  SourceProject project;
  // close exists once in each class. In the new text A's is gone and B's has one more parameter.
  // Matched by name alone, the remaining close could be compared with the wrong one, or the
  // removal could be hidden by the method that is left.
  project.write("m.py", "class A:\n    def close(self):\n        pass\n\n\nclass B:\n    def close(self, force):\n        pass\n");
  project.commit_all("start");
  project.write("m.py", "class A:\n    pass\n\n\nclass B:\n    def close(self, force, wait):\n        pass\n");
  const auto texts = project.serve({{"code_breaking_changes", {{"base", "HEAD"}}}});
  EXPECT_EQ(texts[0],
            "Breaking changes vs HEAD: 1 removed, 1 signature changes across 1 file(s).\n\n— m.py\n"
            "  REMOVED   def close(self)  (in A)\n  CHANGED   def close(self, force, wait)  (in B)\n"
            "            was: def close(self, force)\n");
}

// A method is the same one elsewhere only in a class of its name: a class
// deleted from one file while another file gains a class with methods of
// the same heads (every `close(self)`) lost its methods, and the new
// class's are new; a class moved whole to another file keeps its methods.
TEST(GitDiffTools, MovesAreReadByOwnerAsWellAsHead) {
  SourceProject project;
  project.write("a.py",
                "class Wrapper:\n    def close(self):\n        return 1\n\n\n"
                "class Mover:\n    def run(self):\n        return 2\n\n\ndef keep():\n    return 0\n");
  project.write("b.py", "class Other:\n    def close(self):\n        return 2\n");
  project.commit_all("start");
  project.write("a.py", "def keep():\n    return 0\n");
  project.write("b.py",
                "class Other:\n    def close(self):\n        return 2\n\n\n"
                "class Fresh:\n    def close(self):\n        return 3\n\n\n"
                "class Mover:\n    def run(self):\n        return 2\n");
  const std::string semantic = project.serve({{"code_semantic_diff", json::object()}})[0];
  // Wrapper.close and Fresh.close have the same head, so pairing by head alone would report a move
  // and lose both the removal and the addition.
  for (const char* row : {"  CLASS Wrapper (a.py:1 in HEAD)  ⚠ removed/breaking\n",
                          "  METHOD close (a.py:2 in HEAD)  ⚠ removed/breaking\n", "  METHOD close (b.py:7)  (new)\n",
                          "  CLASS Fresh (b.py:6)  (new)\n"})
    EXPECT_NE(semantic.find(row), std::string::npos) << row << semantic;
  // Neither half of a move may be reported: Mover and run must not be listed as gone from a.py,
  // nor as new in b.py.
  for (const char* row : {"Mover (a.py", "run (a.py", "Mover (b.py:11)  (new)", "run (b.py:12)  (new)"})
    EXPECT_EQ(semantic.find(row), std::string::npos) << row << semantic;
}

// Changes the old readers missed: a parameter added to an assigned
// function (express's res.status), a removed `obj.method = function`,
// bodies changed without their first line (JavaScript and C++), a new
// function and a moved one with the same head; and a project root below
// the top of its repository that must not list the files above it.
TEST(GitDiffTools, AssignedFunctionsCppAndMovesAreReadByTheParser) {
  // Everything is committed on a branch and then read with lib as the project root, so that the
  // three tools see the same changes: JavaScript, C++ and Python files in lib, and one Python file
  // above it.
  SourceProject project;
  const std::string response =
      "var res = module.exports = {};\n"
      "res.status = function status(code) {\n  this.statusCode = code;\n  return this;\n};\n"
      "res.sendfile = function(path, options) {\n  return path;\n};\n"
      "res.location = function location(url) {\n  this.url = url;\n  return this;\n};\n";
  project.write("lib/response.js", response);
  project.write("lib/shape.cpp",
                "int area(int w, int h) {\n  return w * h;\n}\nint twice(int x) {\n  return x * 2;\n}\n");
  project.write("lib/order.py", "def first():\n    return 1\n\n\ndef second():\n    return 2\n");
  project.write("outside.py", "def far():\n    return 1\n");
  project.commit_all("start");
  project.git({"checkout", "-q", "-b", "feature"});
  project.write("lib/response.js",
                "var res = module.exports = {};\n"
                "res.status = function status(code, message) {\n  this.statusCode = code;\n  return this;\n};\n"
                "res.location = function location(url) {\n  this.url = encodeURI(url);\n  return this;\n};\n");
  project.write("lib/shape.cpp",
                "int area(int w, int h, int d) {\n  return w * h * d;\n}\nint twice(int x) {\n  return x + x;\n}\n");
  // Swaps first and second and adds third. All three have the same shape of head, so third must be
  // seen as new while the two swapped functions must not.
  project.write("lib/order.py", "def second():\n    return 2\n\n\ndef first():\n    return 1\n\n\ndef third():\n    return 3\n");
  project.write("outside.py", "def far():\n    return 2\n");
  project.commit_all("feature work");

  const auto texts = project.serve({{"code_breaking_changes", {{"base", "main"}}},
                                    {"code_semantic_diff", {{"base", "main"}}},
                                    {"code_diff_plan", json::object()}},
                                   {}, project.root() / "lib");
  // order.py is left out because swapping functions and adding one breaks nothing, so the findings
  // come from 2 files. The paths begin with lib/, counted from the top of the repository even
  // though lib is the root served.
  EXPECT_EQ(texts[0],
            "Breaking changes vs main: 1 removed, 2 signature changes across 2 file(s).\n\n— lib/response.js\n"
            "  REMOVED   res.sendfile = function(path, options)\n"
            "  CHANGED   res.status = function status(code, message)\n"
            "            was: res.status = function status(code)\n\n— lib/shape.cpp\n"
            "  CHANGED   int area(int w, int h, int d)\n            was: int area(int w, int h)\n")
      << texts[0];
  const std::string& semantic = texts[1];
  EXPECT_NE(semantic.find("FUNCTION status (response.js:2)  ⚠ signature/breaking\n"), std::string::npos) << semantic;
  EXPECT_NE(semantic.find("FUNCTION area (shape.cpp:1)  ⚠ signature/breaking\n"), std::string::npos) << semantic;
  EXPECT_NE(semantic.find("FUNCTION third (order.py:9)  (new)\n"), std::string::npos) << semantic;
  // The newline right after the closing bracket is part of the check: it proves that the row
  // carries no flag. twice and location changed in their bodies alone.
  for (const char* unflagged : {"FUNCTION twice (shape.cpp:4)\n", "FUNCTION location (response.js:6)\n"})
    EXPECT_NE(semantic.find(unflagged), std::string::npos) << unflagged << semantic;
  // Whichever of the two git shows as moved keeps its head: neither new nor
  // breaking.
  EXPECT_TRUE(semantic.find("FUNCTION second (order.py:1)\n") != std::string::npos ||
              semantic.find("FUNCTION first (order.py:5)\n") != std::string::npos)
      << semantic;
  EXPECT_NE(semantic.find("FUNCTION sendfile (response.js:6 in main)  ⚠ removed/breaking\n"), std::string::npos)
      << semantic;
  // The three are status and area with changed heads and sendfile, which was removed. The new
  // third and the moved function do not count.
  EXPECT_NE(semantic.find(" · 3 signature/breaking · "), std::string::npos) << semantic;

  const std::string& plan = texts[2];
  // Three files under lib changed. outside.py changed in the same commit, so a count of 4 would
  // mean that the project root was not respected.
  EXPECT_NE(plan.find("\nChanged: 3 files · "), std::string::npos) << plan;
  EXPECT_EQ(plan.find("outside.py"), std::string::npos) << plan;
  for (const char* name : {"location", "twice", "area", "status", "third"})
    EXPECT_NE(plan.find(std::string("Verify ") + name + " — "), std::string::npos) << name << "\n" << plan;
  EXPECT_EQ(plan.find("No function-level changes detected"), std::string::npos) << plan;
}

TEST(GitHistoryTool, ChangelogOfAFunction) {
  SourceProject project;
  project.write("src/app.py", kApp);
  // The subject holds the bar character on purpose: a tool that splits git's output at bars must
  // still show the subject whole.
  project.commit_all("add app | with a bar | and more");
  project.write("src/app.py", replace_line(kApp, 6, "    b = a * 5\n"));
  project.commit_all("tune alpha");
  project.write("src/dots.py", "def axb():\n    return 1\n");
  project.commit_all("dots");
  // Hashes and relative dates differ from run to run, so the test takes them from git instead of
  // writing them into the expected text.
  const auto dates = project.git({"log", "--format=%h|%ar"});
  std::vector<std::pair<std::string, std::string>> commits;
  // Splits the output into lines and each line at its first bar, giving pairs of hash and date.
  // git log prints the newest first, so commits[0] is "dots", commits[1] "tune alpha" and
  // commits[2] the first commit. The loop relies on every line ending in a newline, as it moves on
  // from the position of that newline.
  for (size_t start = 0; start < dates.size();) {
    const size_t end = dates.find('\n', start);
    const std::string line = dates.substr(start, end - start);
    commits.emplace_back(line.substr(0, line.find('|')), line.substr(line.find('|') + 1));
    start = end + 1;
  }
  // Stops the test here if the count is wrong, because the checks below index commits[1] and
  // commits[2].
  ASSERT_EQ(commits.size(), 3u);
  const auto texts = project.serve({{"code_changelog", {{"name", "alpha"}}},
                                    {"code_changelog", {{"name", "a.b"}}},
                                    {"code_changelog", {{"name", "a.b"}, {"file", "src/dots.py"}}},
                                    {"code_changelog", {{"name", "Store:load"}, {"file", "src/app.py"}}},
                                    {"code_changelog", json::object()},
                                    {"code_changelog", {{"name", "alpha"}, {"limit", -3}}},
                                    {"code_changelog", {{"name", "alpha"}, {"limit", 9999999999}}},
                                    {"code_changelog", {{"name", "alpha"}, {"limit", 1}}},
                                    {"code_changelog", {{"name", "a.b"}, {"file", "src/dots.py"}, {"limit", -1}}},
                                    {"code_changelog", {{"name", "alpha"}, {"limit", 0}}},
                                    {"code_changelog", {{"name", "alpha"}, {"file", "/etc/passwd"}}},
                                    {"code_changelog", {{"name", "alpha"}, {"file", (project.root() / "src/app.py").string()}}}});
  const std::string& alpha = texts[0];
  // The newest commit that touched alpha comes first. "dots" is newer still but changed another
  // file, so the history must not begin with it.
  EXPECT_TRUE(alpha.starts_with("## Git History: `alpha`\nFile: ./src/app.py\n\n### " + commits[1].first +
                                " - tune alpha (" + commits[1].second + ")\nAuthor: Ada Lovelace\n```diff\n"))
      << alpha;
  EXPECT_NE(alpha.find("### " + commits[2].first + " - add app | with a bar | and more (" + commits[2].second +
                       ")\nAuthor: Ada Lovelace\n```diff\n"),
            std::string::npos)
      << alpha;
  EXPECT_TRUE(alpha.ends_with("```\n")) << alpha;
  // "a.b" is the name, not a pattern matching axb.
  EXPECT_EQ(texts[1], "ERROR: Function 'a.b' not found in codebase");
  // With a file given, the name is searched in that file. axb() is there and would match if the
  // dot stood for any character, so an answer without history shows that the name is taken
  // literally.
  EXPECT_EQ(texts[2], "No git history found for `a.b` in `src/dots.py`.\n\nThis may be new code or the file is not tracked.");
  EXPECT_TRUE(texts[3].starts_with("No git history found for `Store:load`")) << texts[3];
  EXPECT_EQ(texts[4], "ERROR: Missing 'name' argument");
  // A negative limit places no bound, in the line-range run and in the
  // fallback, as does one beyond git's range; 1 takes the newest commit.
  EXPECT_EQ(texts[5], alpha);
  EXPECT_EQ(texts[6], alpha);
  EXPECT_NE(texts[7].find(commits[1].first), std::string::npos) << texts[7];
  EXPECT_EQ(texts[7].find(commits[2].first), std::string::npos) << texts[7];
  EXPECT_EQ(texts[8], texts[2]);
  // No commit asked for is no "no history"; a file outside the project is
  // refused, and an absolute path inside it is the project's file.
  EXPECT_EQ(texts[9], "ERROR: Invalid 'limit' argument: 0 shows no commit; pass 1 or more (a negative limit places no "
                      "bound)");
  EXPECT_TRUE(texts[10].starts_with("ERROR: File '/etc/passwd' is outside the project ")) << texts[10];
  // The absolute path leads to the same answer as the call without a file, including the heading,
  // where the path is again given as "./src/app.py".
  EXPECT_EQ(texts[11], alpha);
}

// The history is that of the definition's own lines: a function whose
// name starts a longer one defined above it is not that one, and a method
// is named through its class.
TEST(GitHistoryTool, ChangelogFollowsTheDefinitionsOwnLines) {
  SourceProject project;
  const std::string lines =
      "def get_code_lines():\n    return 1\n\n\nclass Tree:\n    def load(self):\n        return 2\n\n\n"
      "def get_code():\n    return 3\n";
  project.write("src/lines.py", lines);
  project.commit_all("add");
  project.write("src/lines.py", replace_line(lines, 2, "    return 10\n"));
  project.commit_all("tune lines");
  project.write("src/lines.py", replace_line(replace_line(lines, 2, "    return 10\n"), 11, "    return 30\n"));
  project.commit_all("tune code");
  const auto texts = project.serve({{"code_changelog", {{"name", "get_code"}, {"file", "src/lines.py"}}},
                                    {"code_changelog", {{"name", "Tree.load"}}}});
  const std::string& function = texts[0];
  EXPECT_TRUE(function.starts_with("## Git History: `get_code`\nFile: ./src/lines.py\n\n### ")) << function;
  EXPECT_NE(function.find(" - tune code ("), std::string::npos) << function;
  EXPECT_NE(function.find(" - add ("), std::string::npos) << function;
  EXPECT_EQ(function.find("tune lines"), std::string::npos) << function;
  const std::string& method = texts[1];
  EXPECT_NE(method.find(" - add ("), std::string::npos) << method;
  // Neither of the later commits touched Tree.load, so its history is the first commit alone.
  EXPECT_EQ(method.find("tune"), std::string::npos) << method;
}

// C++ operators and destructors have no definition name in the graph; their
// history still follows their own lines, found in the text: an in-class
// member (indented, which git's own function search never matches), a
// free operator written with spaces, asked with none.
TEST(GitHistoryTool, ChangelogOfOperatorsAndDestructors) {
  SourceProject project;
  const std::string box =
      "struct Point { int x; };\n"                                       // 1
      "\n"                                                               // 2
      "bool operator != (const Point& a, const Point& b) {\n"            // 3
      "  return a.x != b.x;\n"                                           // 4
      "}\n"                                                              // 5
      "\n"                                                               // 6
      "struct Box {\n"                                                   // 7
      "  int w;\n"                                                       // 8
      "  bool operator<(const Box& o) const { return w < o.w; }\n"       // 9
      "  ~Box() {\n"                                                     // 10
      "    w = 0;\n"                                                     // 11
      "  }\n"                                                            // 12
      "};\n";                                                            // 13
  project.write("src/box.cpp", box);
  project.commit_all("add box");
  project.write("src/box.cpp", replace_line(box, 11, "    w = -1;\n"));
  project.commit_all("tune destructor");
  // The destructor is asked for twice, by its bare name with a file and through its class without
  // one. Both ways have to reach the same lines, and so both must show the second commit.
  const auto texts = project.serve({{"code_changelog", {{"name", "operator!="}}},
                                    {"code_changelog", {{"name", "Box::operator<"}}},
                                    {"code_changelog", {{"name", "~Box"}, {"file", "src/box.cpp"}}},
                                    {"code_changelog", {{"name", "Box::~Box"}}}});
  for (const std::string& text : texts) {
    EXPECT_TRUE(text.starts_with("## Git History: `")) << text;
    EXPECT_NE(text.find(" - add box ("), std::string::npos) << text;
  }
  EXPECT_NE(texts[0].find("+bool operator != (const Point& a"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0].find("tune destructor"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1].find("tune destructor"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find("+  bool operator<(const Box& o)"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find(" - tune destructor ("), std::string::npos) << texts[2];
  EXPECT_NE(texts[3].find(" - tune destructor ("), std::string::npos) << texts[3];
  EXPECT_EQ(texts[2].find("operator"), std::string::npos) << texts[2];
}

// No commit_all is called, so the project folder is never made a repository. The same project
// serves both halves: first git is there but no repository, then git itself cannot be found.
TEST(GitTools, WithoutGitOrRepository) {
  SourceProject project;
  project.write("a.py", "def one():\n    return 1\n");
  const std::string hint =
      "Install git: `apt install git`  (Debian/Ubuntu)  |  `dnf install git`  (Fedora)  |  `pacman -S git`  (Arch)";
  const auto no_repo = project.serve({{"code_changelog", {{"name", "one"}, {"file", "a.py"}}},
                                      {"code_diff_context", json::object()},
                                      {"code_semantic_diff", json::object()},
                                      {"code_breaking_changes", json::object()},
                                      {"code_diff_plan", json::object()}});
  EXPECT_EQ(no_repo[0], "ERROR: Not a git repository. code_changelog requires git.");
  EXPECT_EQ(no_repo[1], "ERROR: Not a git repository. code_diff_context requires git.");
  EXPECT_EQ(no_repo[2], "ERROR: Not a git repository. code_semantic_diff requires git.");
  EXPECT_EQ(no_repo[3], "ERROR: Not a git repository. code_breaking_changes requires git.");
  // No repository is a failure, not a branch without changes.
  EXPECT_EQ(no_repo[4], "ERROR: Not a git repository. code_diff_plan requires git.");

  // PATH is replaced by a folder that offers rg alone, so the server can still search but finds no
  // git. The folder is still no repository either, so the answers also show that the absence of
  // git is reported ahead of that.
  const auto no_git = project.serve({{"code_changelog", {{"name", "one"}}},
                                     {"code_diff_plan", json::object()},
                                     {"code_diff_context", json::object()},
                                     {"code_semantic_diff", json::object()},
                                     {"code_breaking_changes", json::object()}},
                                    {{"PATH", project.bin_with({"rg"}).string()}});
  EXPECT_EQ(no_git[0], "ERROR: git is not installed. code_changelog requires git.\n" + hint);
  // The plan words its message differently from the other four, without the sentence that git is
  // not installed, but gives the same hint.
  EXPECT_EQ(no_git[1], "ERROR: code_diff_plan requires git.\n" + hint);
  EXPECT_EQ(no_git[2], "ERROR: git is not installed. code_diff_context requires git.\n" + hint);
  EXPECT_EQ(no_git[3], "ERROR: git is not installed. code_semantic_diff requires git.\n" + hint);
  EXPECT_EQ(no_git[4], "ERROR: git is not installed. code_breaking_changes requires git.\n" + hint);
}

}  // namespace

namespace {

TEST(GitDiffTools, LongCallerListsAreCut) {
  SourceProject project;
  std::string code = "def target():\n    return 1\n";
  // Eight callers are more than either tool lists, so both have to shorten their lists.
  for (int i = 1; i <= 8; ++i) code += "\n\ndef caller" + std::to_string(i) + "():\n    return target()\n";
  project.write("src/many.py", code);
  project.commit_all("start");
  // Keeps everything from the first empty line on, so the callers are carried over unchanged and
  // target alone is touched. They may move by a blank line, which lies outside every function.
  project.write("src/many.py", "def target():\n    return 2\n" + code.substr(code.find("\n\n")));
  const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}}}, {"code_semantic_diff", json::object()}});
  // A pattern is used because the order of the callers is not fixed. Five are listed and the
  // remaining three given as a number, which adds up to eight.
  EXPECT_TRUE(std::regex_search(texts[0], std::regex("  🔸 target \\(many\\.py:1\\)\n     ← called by:\n"
                                                     "(       • caller[1-8]\n){5}       \\.\\.\\. and 3 more\n\n")))
      << texts[0];
  // This tool cuts later: five names with a comma and one without make six, and "+2" brings the
  // total to the eight that the blast radius states in full.
  EXPECT_TRUE(std::regex_search(texts[1], std::regex("blast radius 8 caller\\(s\\)\n\n  FUNCTION target \\(many\\.py:1\\)\n"
                                                     "      ← affects: (caller[1-8], ){5}"
                                                     "caller[1-8] … \\+2\n$")))
      << texts[1];
}

}  // namespace

namespace {

TEST(GitDiffTools, CallersAreThoseOfTheChangedDefinitionNotOfItsName) {
  SourceProject project;
  // run is defined in two files. build_all calls the one beside it, clean_all the one in clean.py,
  // and cli the one it imports from clean.py. Collecting callers by the name alone would give the
  // changed run three callers instead of one.
  project.write("src/jobs/build.py", "def run():\n    return 1\n\n\ndef build_all():\n    return run()\n");
  project.write("src/jobs/clean.py", "def run():\n    return 0\n\n\ndef clean_all():\n    return run()\n");
  project.write("src/main.py", "from jobs.clean import run\n\n\ndef cli():\n    return run()\n");
  project.commit_all("start");
  project.write("src/jobs/build.py", "def run():\n    return 2\n\n\ndef build_all():\n    return run()\n");
  const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}}}, {"code_semantic_diff", json::object()}});
  // The caller list is passed as part of the symbol's own string, since context_text only joins
  // the strings and adds the blank line after them.
  EXPECT_EQ(texts[0], context_text("HEAD", "1", {"  🔸 run (build.py:1)\n     ← called by:\n       • build_all\n"}));
  EXPECT_TRUE(texts[1].find("blast radius 1 caller(s)") != std::string::npos) << texts[1];
  EXPECT_TRUE(texts[1].find("← affects: build_all\n") != std::string::npos) << texts[1];
  EXPECT_EQ(texts[1].find("cli"), std::string::npos) << texts[1];
}

}  // namespace

namespace {

// Two classes of one file with a method of one name: the call graph keys
// them together, yet a changed method's callers are its own class's.
TEST(GitDiffTools, CallersOfAChangedMethodAreNotThoseOfItsNamesakeInTheFile) {
  SourceProject project;
  const std::string shapes = "class Circle:\n    def area(self):\n        return 3\n\n\n"
                             "class Square:\n    def area(self):\n        return 4\n";
  project.write("shapes.py", shapes);
  project.write("use_circle.py", "from shapes import Circle\n\n\ndef circle_total():\n    return Circle().area()\n");
  project.write("use_square.py",
                "from shapes import Square\n\n\ndef square_total():\n    return Square().area()\n\n\n"
                "def square_twice():\n    return Square().area() * 2\n");
  project.commit_all("start");
  project.git({"checkout", "-q", "-b", "feature"});
  project.write("shapes.py", replace_line(shapes, 8, "        return 4 + 0\n"));
  // Asked while the edit is still uncommitted, since both calls compare the working tree with
  // HEAD.
  const auto texts = project.serve({{"code_diff_context", {{"base", "HEAD"}}}, {"code_semantic_diff", json::object()}});
  EXPECT_NE(texts[0].find("  🔹 area (shapes.py:7)\n     ← called by:\n       • square_total\n       • square_twice\n\n"),
            std::string::npos)
      << texts[0];
  EXPECT_EQ(texts[0].find("circle_total"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("METHOD area (shapes.py:7)\n      ← affects: square_total, square_twice\n"),
            std::string::npos)
      << texts[1];
  EXPECT_EQ(texts[1].find("circle_total"), std::string::npos) << texts[1];

  // The plan reads the commits of the branch, so the edit has to be committed before it can appear
  // there.
  project.commit_all("square grows");
  const std::string plan = project.serve({{"code_diff_plan", {{"base", "main"}}}})[0];
  // Two callers, not three: circle_total must be kept out of the plan's count as well. No test
  // file calls the method, which gives "no" and MED.
  EXPECT_TRUE(plan_row(plan, "area").ends_with(" 2     no  MED")) << plan;
}

}  // namespace
