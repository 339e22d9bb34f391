// The profile, rules and patterns tools through the built `cvn mcp` on an
// indexed Rust fixture: the profile file's shapes, rules from detection
// and then from the stored notes, the dead-code footer, and the pattern
// block written into CLAUDE.md in place of the old one, through a link
// that stays in the project, never through one that leaves it.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/workflow/served_workflow.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the profile, rules and patterns tools against one live server per test and compares their
// text, mostly to the byte. Each test changes files under the project while the server runs, then
// calls a tool and checks both the answer and what is on disk. The order of calls matters in the
// rules test: `code_rules` answers from detection until `code_patterns` with `write` has stored
// the patterns, and from the stored ones afterwards. This helper reads files back in binary, so
// the comparisons see the exact newlines.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The two footers differ in their leading newlines and in wording ("at the start of a session"
// against "at session start"), so matching one as a suffix also proves which path produced the
// answer.
constexpr const char* kFooterAfterDetection =
    "\n\n---\n## MANDATORY: DeadGame Code Health\nRule: ALWAYS run `code_deadgame(action=\"scan\")` at the start of a "
    "session and review all CRITICAL/HIGH findings before marking any task complete.\nCurrent status: \u2705 All "
    "findings reviewed.\n";
constexpr const char* kFooterAfterNotes =
    "\n---\n## MANDATORY: DeadGame Code Health\nRule: ALWAYS run `code_deadgame(action=\"scan\")` at session start and "
    "review all CRITICAL/HIGH findings before marking any task complete.\nCurrent status: \u2705 All findings "
    "reviewed.\n";

// The project is the folder `p` inside the temp directory, which leaves room beside it for files
// that count as outside the project. `dir_` is declared before `served_`, so the server object is
// destroyed before the directory it works in.
class ProjectRules : public ::testing::Test {
 protected:
  // The sources are written before the server starts, so they are already there for it to index.
  void SetUp() override {
    dir_.write("p/src/lib_util.rs", "pub fn tidy(v: i32) -> i32 {\n    v + 1\n}\n");
    dir_.write("p/src/app_main.rs", "pub fn start() -> i32 {\n    tidy(1)\n}\n");
    served_ = std::make_unique<workflow_testing::ServedProject>(dir_);
    served_->start();
  }
  void TearDown() override { served_->stop(); }
  fs::path root() const { return dir_.path() / "p"; }

  testing_support::TempDir dir_;
  std::unique_ptr<workflow_testing::ServedProject> served_;
};

TEST_F(ProjectRules, ProfileShapes) {
  EXPECT_TRUE(served_->call("code_profile", json::object()).starts_with("No project profile is set."));
  dir_.write("p/.cvn/profile.json", "[]");
  // The same server answers differently as soon as the file changes, so the profile is read again
  // for each call and needs no restart.
  EXPECT_EQ(served_->call("code_profile", json::object()), "Profile is empty.");
  EXPECT_EQ(served_->call("code_profile", {{"type", "persona"}}), "Profile is empty for type=\"persona\".");
  // A profile that is there but cannot be read is not reported as empty
  // without a word: its danger zones are unknown.
  const std::string unknown = ". Its danger zones and rules are unknown; fix the file before relying on them.";
  // Valid JSON of the wrong shape: an object where an array of layers is expected.
  dir_.write("p/.cvn/profile.json", R"({"type": "persona"})");
  EXPECT_EQ(served_->call("code_profile", json::object()),
            "Profile is empty.\n\u26a0 .cvn/profile.json holds no readable layers: it is not a JSON array of layers" +
                unknown);
  // The outer array is never closed, so this is a syntax error rather than a wrong shape. The
  // parser's own message lands in the middle of the answer, which is why only its start and end
  // are compared.
  dir_.write("p/.cvn/profile.json", R"([{"type": "danger_zone", "config": {"patterns": ["src/**"]}})");
  const std::string cut = served_->call("code_profile", {{"type", "danger_zone"}});
  EXPECT_TRUE(cut.starts_with("Profile is empty for type=\"danger_zone\".\n\u26a0 .cvn/profile.json holds no "
                              "readable layers: it is not valid JSON: "))
      << cut;
  EXPECT_TRUE(cut.ends_with(unknown)) << cut;
  // One layer for each rendering case: a full config, a missing config shown as `{}`, and a type
  // that is not a string shown as `?`. The last config lists `b` before `a` to show that keys come
  // out sorted.
  dir_.write("p/.cvn/profile.json",
             R"([{"type": "danger_zone", "config": {"patterns": ["src/secret/**"]}}, {"type": "persona"},
                 {"type": 5, "config": {"b": 1, "a": 2}}])");
  const std::string closing =
      " Consult these before editing files (danger zones), constructing prompts (agent persona, design system rules), "
      "or choosing models (agent layer).\n";
  // The count in the closing line covers the layers left after the filter, here 1 of 3.
  EXPECT_EQ(served_->call("code_profile", {{"type", "persona"}}),
            "=== Project Profile ===\n\n--- persona ---\n{}\n\n1 layer(s)." + closing);
  EXPECT_EQ(served_->call("code_profile", json::object()),
            "=== Project Profile ===\n\n--- danger_zone ---\n{\n  \"patterns\": [\n    \"src/secret/**\"\n  ]\n}\n\n"
            "--- persona ---\n{}\n\n--- ? ---\n{\n  \"a\": 2,\n  \"b\": 1\n}\n\n3 layer(s)." +
                closing);
  EXPECT_EQ(served_->call("code_profile", {{"type", 7}}), "Invalid 'type' argument: expected a string, got integer `7`");
}

TEST_F(ProjectRules, RulesFromDetectionThenFromStoredNotesAndTheClaudeBlock) {
  // Nothing has been stored yet, so this answer has to come from detection.
  const std::string detected = served_->call("code_rules", {{"scope", "testing"}});
  EXPECT_TRUE(detected.starts_with("=== Project Rules (testing) ===\n\n[testing/rust] ")) << detected;
  EXPECT_TRUE(detected.ends_with(std::string("\n\n1 rules total.\n") + kFooterAfterDetection)) << detected;
  // A scope without patterns still carries the footer.
  EXPECT_EQ(served_->call("code_rules", {{"scope", "frontend"}}),
            std::string("No patterns detected for scope 'frontend'.\n") + kFooterAfterDetection);

  // The old block sits between two other sections, so the test can tell replacing it from cutting
  // off the rest of the file.
  dir_.write("p/CLAUDE.md",
             "# Title\n\n## AUTO-DETECTED PROJECT PATTERNS\n\nold rules\n\n## Other\n\nkeep me\n");
  const std::string written = served_->call("code_patterns", {{"write", true}, {"claudemd", true}});
  const std::string lead =
      "Saved 2 patterns to project graph as KNOWLEDGE nodes.\nThey will auto-surface in code_context/code_related for "
      "linked code.\n\nAppended pattern rules to CLAUDE.md.\n\n";
  ASSERT_TRUE(written.starts_with(lead + "## AUTO-DETECTED PROJECT PATTERNS\n\n")) << written;
  // What follows the lead is the block itself, reused below as the expected file content and as
  // the plain answer of `code_patterns`.
  const std::string block = written.substr(lead.size());
  EXPECT_NE(block.find("### TESTING\n- **testing/rust**: "), std::string::npos) << block;
  EXPECT_NE(block.find("### NAMING\n- **naming/files**: "), std::string::npos) << block;
  EXPECT_LT(block.find("### TESTING"), block.find("### NAMING"));
  // The old section goes, from its heading up to the newline before `## Other`, which leaves three
  // newlines after the title. The new block is put at the end of the file, not in the old place.
  const std::string expected_file = "# Title\n\n\n## Other\n\nkeep me\n\n" + block;
  EXPECT_EQ(read(root() / "CLAUDE.md"), expected_file);
  served_->call("code_patterns", {{"claudemd", true}});
  EXPECT_EQ(read(root() / "CLAUDE.md"), expected_file) << "a second run keeps exactly one block";

  // The same question as at the start of the test, now answered from the patterns saved by the
  // `write` call.
  const std::string stored = served_->call("code_rules", {{"scope", "testing"}});
  EXPECT_TRUE(stored.starts_with("=== Project Rules (testing) ===\n\n[testing/rust] ")) << stored;
  EXPECT_TRUE(stored.ends_with(std::string("\n\n1 rules from project graph.\n") + kFooterAfterNotes)) << stored;
  // Without a scope both saved patterns are counted, matching "Saved 2 patterns" above.
  EXPECT_NE(served_->call("code_rules", json::object()).find("\n2 rules from project graph.\n"), std::string::npos);
  EXPECT_EQ(served_->call("code_patterns", json::object()), block);
}

TEST_F(ProjectRules, ClaudeFileWrittenThroughAnInsideLinkOnly) {
  fs::create_directories(root() / "docs");
  dir_.write("p/docs/AGENTS.md", "# Agents\n");
  // The server writes a CLAUDE.md of its own at start when there is none.
  fs::remove(root() / "CLAUDE.md");
  // A relative target is resolved from the link's own folder, so this one stays inside the
  // project.
  fs::create_symlink("docs/AGENTS.md", root() / "CLAUDE.md");
  const std::string through = served_->call("code_patterns", {{"claudemd", true}});
  EXPECT_TRUE(through.starts_with("Appended pattern rules to CLAUDE.md.\n\n")) << through;
  // The link must survive: the text goes into its target, and CLAUDE.md is not replaced by a
  // regular file.
  EXPECT_TRUE(fs::is_symlink(root() / "CLAUDE.md"));
  EXPECT_TRUE(read(root() / "docs/AGENTS.md").starts_with("# Agents\n\n## AUTO-DETECTED PROJECT PATTERNS\n\n"));

  dir_.write("outside.md", "not the project's\n");
  // Removes the link only; `docs/AGENTS.md` stays.
  fs::remove(root() / "CLAUDE.md");
  fs::create_symlink(dir_.path() / "outside.md", root() / "CLAUDE.md");
  EXPECT_TRUE(served_->call("code_patterns", {{"claudemd", true}}).starts_with("ERROR: ")) << "a link out is refused";
  // The error alone would not prove that nothing was written, so the target's content and the link
  // are checked too.
  EXPECT_EQ(read(dir_.path() / "outside.md"), "not the project's\n");
  EXPECT_TRUE(fs::is_symlink(root() / "CLAUDE.md"));
}

}  // namespace
