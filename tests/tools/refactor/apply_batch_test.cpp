// Edit batches: the line-edit rules as a table of exact texts, and the
// whole tool on a real temp project: refusals that leave the tree
// byte-identical, one form per path, failing writes put back from the
// snapshot, links and modes kept, the re-parse check and the history caps.
#include "tools/refactor/apply_batch.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/snapshot_store.h"
#include "tools/refactor/refactor_fixture.h"

namespace {

namespace fs = std::filesystem;
using handlers_refactor::apply_file_edits;
using handlers_refactor::handle_code_apply_batch;
using refactor::EditSpec;
using refactor_testing::RefactorFixture;
using refactor_testing::report_document;

// One row of the table. A row sets `result` or `error`, and the loop picks its checks by which of
// the two is null, so a row with both would have its error ignored.
struct LineCase {
  const char* name;
  const char* text;
  std::vector<EditSpec> edits;
  const char* result;  // nullptr: the edits fail with `error`
  const char* error;
};

TEST(BatchLineEdits, TableOfCases) {
  const LineCase cases[] = {
      {"bottom-up keeps earlier lines", "a\nb\nc\n",
       {{"f", 1, "a", "A1\nA2"}, {"f", 3, "c", "C"}}, "A1\nA2\nb\nC\n", nullptr},
      {"two edits on one line apply in order", "x = 1\n", {{"f", 1, "1", "2"}, {"f", 1, "x = 2", "y = 3"}},
       "y = 3\n", nullptr},
      {"old twice on its line", "aa\n", {{"f", 1, "a", "b"}}, nullptr,
       "f:1 \u2014 old text appears 2 times on the same line; need uniqueness for safe replace"},
      {"empty old on an empty line", "a\n\nb", {{"f", 2, "", "new"}}, "a\nnew\nb", nullptr},
      {"empty old on a line of n bytes counts n + 1", "abc", {{"f", 1, "", "x"}}, nullptr,
       "f:1 \u2014 old text appears 4 times on the same line; need uniqueness for safe replace"},
      {"the final empty line can be addressed", "a\n", {{"f", 2, "", "b"}}, "a\nb", nullptr},
      {"line out of range", "a\n", {{"f", 3, "a", "b"}}, nullptr,
       "f:3 \u2014 line out of range (file has 2 lines)"},
      {"not found is quoted", "a\n", {{"f", 1, "q\"\t", "b"}}, nullptr,
       "f:1 \u2014 old text not found on line. Looking for: \"q\\\"\\t\""},
      {"CRLF multi-line old needs its carriage returns", "a\r\nb\r\n", {{"f", 1, "a\nb", "c"}}, nullptr,
       "f:1 \u2014 multi-line old not found in 2-line block starting here. Looking for: \"a\\nb\""},
      {"CRLF multi-line old with them", "a\r\nb\r\n", {{"f", 1, "a\r\nb", "c"}}, "c\r\n", nullptr},
      {"multi-line old past the end", "a\nb", {{"f", 2, "b\nc", "x"}}, nullptr,
       "f:2 \u2014 multi-line old needs 2 lines but file only has 2"},
  };
  for (const LineCase& c : cases) {
    auto prepared = apply_file_edits("f", c.text, c.edits);
    if (c.result) {
      EXPECT_TRUE(prepared.errors.empty()) << c.name;
      EXPECT_EQ(prepared.content, c.result) << c.name;
    } else {
      // Stops here unless there is exactly one message, since the next line reads element 0.
      ASSERT_EQ(prepared.errors.size(), 1u) << c.name;
      EXPECT_EQ(prepared.errors[0], c.error) << c.name;
    }
  }
}

// Wraps the edits as the tool's arguments. The explicit conversion keeps the list a JSON array,
// also when it holds a single edit.
nlohmann::json edits_of(std::initializer_list<nlohmann::json> edits) { return {{"edits", nlohmann::json(edits)}}; }
// Builds the object form of an edit; the four-element array form is written out by hand where a
// test needs it.
nlohmann::json edit(const std::string& file, int line, const std::string& old, const std::string& now) {
  return {{"file", file}, {"line", line}, {"old", old}, {"new", now}};
}

TEST(ApplyBatch, AppliedBatchIsOneHistoryLineWithItsProvenance) {
  RefactorFixture fx({{"src/a.py", "x = 1\ny = 2\n"}, {"b.md", "old\n"}});
  auto result = fx.call(handle_code_apply_batch,
                        {{"message", "bump"},
                         {"edits", {edit("./src/a.py", 2, "2", "3"), edit("src/a.py", 1, "1", "5"),
                                    nlohmann::json::array({"b.md", 1, "old", "new"})}}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(fx.read("src/a.py"), "x = 5\ny = 3\n");
  EXPECT_EQ(fx.read("b.md"), "new\n");
  const auto doc = report_document(*result);
  EXPECT_EQ(doc["status"], "ok");
  EXPECT_EQ(doc["applied"], 3);
  EXPECT_EQ(doc["files_modified"], 2);
  EXPECT_EQ(doc["verified"], "all_pass");
  const std::string op = doc["op_id"];
  EXPECT_EQ(doc["revert_command"], "code_revert(op_id=\"" + op + "\")");
  EXPECT_TRUE(result->starts_with("\u2705 APPLY_BATCH \u2014 3 edits across 2 files (op_id: " + op + ")\n"));
  auto history = snapshot::read_history(fx.root(), 10);
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ((*history)[0].op_id, op);
  EXPECT_EQ((*history)[0].message, "bump");
  auto provenance = snapshot::read_provenance_log(*base::read_file(fx.root() / ".cvn/provenance.jsonl"));
  ASSERT_EQ(provenance.size(), 1u);
  // The files are listed under their cleaned paths, b.md first although the batch names it last.
  EXPECT_EQ(provenance[0].files, (std::vector<std::string>{"b.md", "src/a.py"}));
  EXPECT_EQ(provenance[0].status, "ok");
  EXPECT_EQ(provenance[0].agent, "unknown");
  auto manifest = snapshot::load_manifest(fx.root(), op);
  EXPECT_EQ(manifest->files.size(), 2u);
}

// Covers both ways a batch is turned down: a path that may not be written is an error of the call,
// while an edit that does not fit its file is a normal answer with a failure status.
TEST(ApplyBatch, RefusedBatchesLeaveTheTreeByteIdentical) {
  RefactorFixture fx({{"a.py", "a = 1\n"}, {"secrets/k", "key\n"}});
  fx.write(".cvn/profile.json", R"([{"type":"danger_zone","config":{"patterns":["secrets/**"]}}])");
  // The link itself lies inside the root, so "out/elsewhere.txt" looks like a project path until
  // the link is followed.
  fs::create_symlink(fx.outside(), fx.root() / "out");
  fx.write("../elsewhere.txt", "x\n");
  struct Refusal {
    std::string file;
    std::string error_start;
  };
  // The danger-zone rows reach secrets/k through "a/.." and "./", and the refusal shows the
  // cleaned path, so the pattern has to be matched after the path is normalized.
  const Refusal refusals[] = {
      {"../elsewhere.txt", "Refused: ../elsewhere.txt: path is outside the project root"},
      {"/etc/hostname", "Refused: /etc/hostname: path is outside the project root"},
      {"out/elsewhere.txt", "Refused: out/elsewhere.txt: path is outside the project root"},
      {"a/../secrets/k", "Refused: danger zone violation\n\n  secrets/k  (matched: secrets/**)"},
      {"./secrets/k", "Refused: danger zone violation\n\n  secrets/k  (matched: secrets/**)"},
  };
  for (const Refusal& r : refusals) {
    // Each batch starts with a valid edit of a.py. That a.py is unchanged at the end shows that
    // one bad edit holds back the whole batch.
    auto result = fx.call(handle_code_apply_batch, edits_of({edit("a.py", 1, "1", "2"), edit(r.file, 1, "x", "y")}));
    ASSERT_FALSE(result) << r.file;
    EXPECT_TRUE(result.error().starts_with(r.error_start)) << result.error();
  }
  auto invalid = fx.call(handle_code_apply_batch, edits_of({edit("a.py", 1, "1", "2"), edit("a.py", 1, "zzz", "y")}));
  ASSERT_TRUE(invalid);
  EXPECT_EQ(report_document(*invalid)["status"], "validation_failed");
  EXPECT_EQ(fx.read("a.py"), "a = 1\n");
  EXPECT_EQ(fx.read("secrets/k"), "key\n");
  EXPECT_FALSE(fs::exists(fx.root() / ".cvn/snapshots"));
  EXPECT_FALSE(fs::exists(fx.root() / ".cvn/history.jsonl"));
}

TEST(ApplyBatch, ArgumentErrors) {
  RefactorFixture fx;
  // Arguments that are an array have no `edits` key, so this counts as missing and not as empty.
  EXPECT_EQ(fx.call(handle_code_apply_batch, nlohmann::json::array()).error(), "Missing 'edits' array");
  EXPECT_EQ(fx.call(handle_code_apply_batch, {{"edits", nlohmann::json::array()}}).error(), "'edits' array is empty");
  auto bad = fx.call(handle_code_apply_batch, edits_of({{{"file", "a"}, {"line", -1}, {"old", ""}, {"new", ""}}}));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("invalid 'edits' shape: ")) << bad.error();
}

TEST(ApplyBatch, FailingSecondWriteRestoresTheFirstAndNamesTheOperation) {
  RefactorFixture fx({{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  // The hook is asked before a file is written: a returned text makes that write fail with it, and
  // nullopt lets the write go on.
  snapshot::set_write_fault_for_testing([](const fs::path& target) -> std::optional<std::string> {
    if (target.filename() == "b.txt") return "disk full";
    return std::nullopt;
  });
  auto result = fx.call(handle_code_apply_batch, edits_of({edit("a.txt", 1, "a", "A"), edit("b.txt", 1, "b", "B")}));
  // The hook outlives the call, so it is cleared before the assertions. A failing ASSERT leaves
  // the test at once and would otherwise pass the fault on to later tests.
  snapshot::set_write_fault_for_testing(nullptr);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("write b.txt: disk full (op_id: op_"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("every file written was restored from the snapshot"), std::string::npos);
  EXPECT_EQ(fx.read("a.txt"), "a\n");
  EXPECT_EQ(fx.read("b.txt"), "b\n");
  EXPECT_FALSE(fs::exists(fx.root() / ".cvn/history.jsonl"));
}

TEST(ApplyBatch, FailingRestoreIsReportedNotHidden) {
  RefactorFixture fx({{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  // Counts the writes of a.txt: the first is the batch's own and succeeds, the second is the
  // restore after b.txt failed, and that one is refused. The hook holds this counter by reference,
  // so it must be cleared before the test ends.
  int writes_of_a = 0;
  snapshot::set_write_fault_for_testing([&](const fs::path& target) -> std::optional<std::string> {
    if (target.filename() == "b.txt") return "disk full";
    if (target.filename() == "a.txt" && ++writes_of_a > 1) return "read-only now";
    return std::nullopt;
  });
  auto result = fx.call(handle_code_apply_batch, edits_of({edit("a.txt", 1, "a", "A"), edit("b.txt", 1, "b", "B")}));
  snapshot::set_write_fault_for_testing(nullptr);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("the restore failed: write a.txt: read-only now"), std::string::npos) << result.error();
}

TEST(ApplyBatch, HistoryLogThatIsAFolderFailsNamingTheOperation) {
  RefactorFixture fx({{"a.txt", "a\n"}});
  // A folder in the log's place makes opening it for append fail whatever the user's rights, which
  // permission bits would not do for root.
  fs::create_directories(fx.root() / ".cvn/history.jsonl");
  auto result = fx.call(handle_code_apply_batch, edits_of({edit("a.txt", 1, "a", "A")}));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("history append: open history: ")) << result.error();
  EXPECT_NE(result.error().find("(op_id: op_"), std::string::npos);
  // The log is written after the files, and a failed append does not undo them: the edit stays
  // although the call reports an error.
  EXPECT_EQ(fx.read("a.txt"), "A\n");
}

// Renaming a fresh file over the path would turn link.sh into a plain file and could lose the
// execute bits of run.sh. The edit must land in the link's target.
TEST(ApplyBatch, LinksStayLinksAndModesStay) {
  RefactorFixture fx({{"real/t.sh", "echo a\n"}, {"run.sh", "echo b\n"}});
  fs::create_symlink("real/t.sh", fx.root() / "link.sh");
  fs::permissions(fx.root() / "run.sh", fs::perms(0755));
  auto result = fx.call(handle_code_apply_batch, edits_of({edit("link.sh", 1, "a", "A"), edit("run.sh", 1, "b", "B")}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::is_symlink(fx.root() / "link.sh"));
  EXPECT_EQ(fx.read("real/t.sh"), "echo A\n");
  EXPECT_EQ(fs::status(fx.root() / "run.sh").permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_EQ(fx.read("run.sh"), "echo B\n");
}

// The check compares syntax errors before and after the edit. "return (" brings an error into a
// file that had none, so the batch is undone and leaves no history line.
TEST(ApplyBatch, ReparseFailsOnlyWhenErrorsGrow) {
  RefactorFixture fx({{"ok.py", "def f():\n    return 1\n"}, {"broken.py", "def g(:\n    pass\nx = 1\n"}});
  auto broken = fx.call(handle_code_apply_batch, edits_of({edit("ok.py", 2, "return 1", "return (")}));
  ASSERT_TRUE(broken) << broken.error();
  const auto doc = report_document(*broken);
  EXPECT_EQ(doc["status"], "verify_failed_reverted");
  ASSERT_EQ(doc["errors"].size(), 1u);
  EXPECT_TRUE(doc["errors"][0].get<std::string>().starts_with("ok.py: ")) << doc;
  EXPECT_EQ(fx.read("ok.py"), "def f():\n    return 1\n");
  EXPECT_TRUE(snapshot::read_history(fx.root(), 5)->empty());
  // A file that was already broken may still be edited elsewhere.
  auto harmless = fx.call(handle_code_apply_batch, edits_of({edit("broken.py", 3, "1", "2")}));
  ASSERT_TRUE(harmless);
  EXPECT_EQ(report_document(*harmless)["status"], "ok");
}

TEST(ApplyBatch, CapOfZeroDropsTheBatchAndOffersNoRevert) {
  RefactorFixture fx({{"a.txt", "a\n"}});
  ::setenv("CVN_HISTORY_MAX_OPS", "0", 1);
  // The cap applies during this call, and the variable is unset before the assertions so that a
  // failing one cannot leave it set for other tests.
  auto result = fx.call(handle_code_apply_batch, edits_of({edit("a.txt", 1, "a", "A")}));
  ::unsetenv("CVN_HISTORY_MAX_OPS");
  ASSERT_TRUE(result) << result.error();
  const auto doc = report_document(*result);
  EXPECT_EQ(doc["status"], "ok");
  EXPECT_FALSE(doc.contains("revert_command"));
  EXPECT_TRUE(snapshot::read_history(fx.root(), 5)->empty());
  EXPECT_FALSE(fs::exists(fx.root() / ".cvn/snapshots" / doc["op_id"].get<std::string>()));
  // `is_empty` throws on a missing path, so the objects folder itself must still be there.
  EXPECT_TRUE(fs::is_empty(fx.root() / ".cvn/objects"));
}

// Each batch rewrites the whole file, so two that read the same old text would lose one of the
// edits. Every thread changes its own line and adds none, so the line numbers hold in whatever
// order the batches run.
TEST(ApplyBatch, ConcurrentBatchesOnOneFileLoseNoEdit) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += "v" + std::to_string(i) + " = 0\n";
  RefactorFixture fx({{"a.py", text}});
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // The index is captured by value because the loop changes it while the threads run.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      const std::string var = "v" + std::to_string(i);
      auto r = fx.call(handle_code_apply_batch, edits_of({edit("a.py", i + 1, var + " = 0", var + " = 1")}));
      if (!r || report_document(*r)["status"] != "ok") ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += "v" + std::to_string(i) + " = 1\n";
  EXPECT_EQ(fx.read("a.py"), expected);
  // The limit of 20 lies above the 8 expected, so surplus history lines would show too.
  EXPECT_EQ(snapshot::read_history(fx.root(), 20)->size(), 8u);
}

}  // namespace
