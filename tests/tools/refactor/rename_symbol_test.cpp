// Rename on an indexed temp project with the real rg: previews that write
// nothing, whole-word rewrites with exact report texts, names that look
// like options or hold "$", outside locations listed as errors, danger
// zones and a run where every file fails.
#include "tools/refactor/rename_symbol.h"

#include <gtest/gtest.h>

#include "snapshot/snapshot_store.h"
#include "tools/refactor/refactor_fixture.h"

namespace {

namespace fs = std::filesystem;
using handlers_refactor::handle_code_rename_symbol;
using refactor_testing::RefactorFixture;

const refactor_testing::Files kFiles = {
    {"src/a.ts", "export function load(x: number) {\n  return x;\n}\nconst loader = load(1);\n"},
    {"src/b.ts", "import { load } from './a';\nload(2); load(3);\n// load later\n"},
    {"docs/n.md", "load\n"},
};

TEST(RenameSymbol, ArgumentsAndDryRun) {
  RefactorFixture fx(kFiles, true);
  EXPECT_EQ(fx.call(handle_code_rename_symbol, nlohmann::json::array()).error(), "Missing old_name");
  EXPECT_EQ(fx.call(handle_code_rename_symbol, {{"old_name", ""}, {"new_name", "x"}}).error(), "Missing old_name");
  EXPECT_EQ(fx.call(handle_code_rename_symbol, {{"old_name", "load"}}).error(), "Missing new_name");
  auto preview = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", "false"}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_NE(preview->find("Mode: DRY RUN (preview)\n"), std::string::npos);
  EXPECT_NE(preview->find("## src/a.ts\n"), std::string::npos) << *preview;
  EXPECT_NE(preview->find("## src/b.ts\n"), std::string::npos) << *preview;
  EXPECT_NE(preview->find("  \u2022 Line 3, Col 3 [source]\n"), std::string::npos) << *preview;
  EXPECT_TRUE(preview->ends_with("\u26a0\ufe0f  DRY RUN - No changes made.\nSet dry_run=false to apply changes.\n"));
  EXPECT_EQ(fx.read("src/b.ts"), kFiles.at("src/b.ts"));
}

TEST(RenameSymbol, AppliesWholeWordsAndCountsOccurrences) {
  RefactorFixture fx(kFiles, true);
  auto applied = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "$fetch"}, {"dry_run", false}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(fx.read("src/a.ts"), "export function $fetch(x: number) {\n  return x;\n}\nconst loader = $fetch(1);\n");
  EXPECT_EQ(fx.read("src/b.ts"), "import { $fetch } from './a';\n$fetch(2); $fetch(3);\n// $fetch later\n");
  EXPECT_EQ(fx.read("docs/n.md"), "load\n");  // outside the searched kinds and not in the graph
  EXPECT_NE(applied->find("\u2705 APPLIED \u2014 2 file(s) edited:\n  \u2022 src/a.ts (2 occurrences)\n  \u2022 src/b.ts (4 occurrences)\n"),
            std::string::npos)
      << *applied;
  EXPECT_TRUE(applied->ends_with("\nReindex with `cvn watch .` (or restart MCP) to refresh the graph.\n"));
  auto again = fx.call(handle_code_rename_symbol, {{"old_name", "$fetch"}, {"new_name", "$fetch"}, {"dry_run", false}});
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ends_with("\u26a0\ufe0f  No files were modified \u2014 symbol may already use the new name.\n"))
      << *again;
}

TEST(RenameSymbol, OptionLikeNamesAreSearchedNotObeyed) {
  RefactorFixture fx({{"a.py", "x = 1\n"}});
  auto r = fx.call(handle_code_rename_symbol, {{"old_name", "--pre=sh"}, {"new_name", "y"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->find("\u274c No references found for symbol.\n"), std::string::npos);
}

TEST(RenameSymbol, DangerZoneRefusesAndWritesNothing) {
  RefactorFixture fx(kFiles, true);
  fx.write(".cvn/profile.json", R"([{"type":"danger_zone","config":{"patterns":["src/b.ts"]}}])");
  auto r = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", false}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Refused: danger zone violation\n\n  src/b.ts  (matched: src/b.ts)"));
  EXPECT_EQ(fx.read("src/a.ts"), kFiles.at("src/a.ts"));
}

TEST(RenameSymbol, EveryFileFailingIsNotApplied) {
  RefactorFixture fx(kFiles, true);
  snapshot::set_write_fault_for_testing([](const fs::path&) { return std::optional<std::string>("no space"); });
  auto r = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}, {"dry_run", false}});
  snapshot::set_write_fault_for_testing(nullptr);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->find("\u274c NOT APPLIED \u2014 0 file(s) edited:\n\n\u274c Errors:\n  \u2022 src/a.ts: no space\n"),
            std::string::npos)
      << *r;
  EXPECT_FALSE(fs::exists(fx.root() / ".cvn/provenance.jsonl"));
}

TEST(RenameSymbol, OutsideGraphLocationsAreErrorsNeverWritten) {
  RefactorFixture fx({{"a.py", "def calc():\n    return 1\n"}}, true);
  const std::string victim = "def calc():\n    return 2\n\ndef g():\n    return calc()\n";
  fx.write("../victim.py", victim);
  fx.index({{"../victim.py", victim}});
  auto r = fx.call(handle_code_rename_symbol, {{"old_name", "calc"}, {"new_name", "total"}, {"dry_run", false}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fx.read("../victim.py"), victim);
  EXPECT_NE(r->find("\u274c Errors:\n  \u2022 ./../victim.py: path is outside the project root\n"), std::string::npos)
      << *r;
  EXPECT_EQ(fx.read("a.py"), "def total():\n    return 1\n");
}

}  // namespace
