// History and revert on a real temp project: the list newest first with
// revert suffixes, reverting twice, files changed since an operation named
// and kept unless forced, older manifests without written digests,
// ids that name no snapshot, tampered manifests and damaged objects refused
// before any file changes, and appends racing a prune.
#include "tools/refactor/history_tools.h"

#include <thread>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/writer_lock.h"
#include "tools/refactor/apply_batch.h"
#include "tools/refactor/refactor_fixture.h"

namespace {

namespace fs = std::filesystem;
using handlers_refactor::handle_code_apply_batch;
using handlers_refactor::handle_code_history;
using handlers_refactor::handle_code_revert;
using refactor_testing::RefactorFixture;
using refactor_testing::report_document;

std::string apply(RefactorFixture& fx, const std::string& file, int line, const std::string& old,
                  const std::string& now, const std::string& message) {
  auto r = fx.call(handle_code_apply_batch,
                   {{"message", message}, {"edits", {{{"file", file}, {"line", line}, {"old", old}, {"new", now}}}}});
  EXPECT_TRUE(r) << r.error();
  return r ? report_document(*r)["op_id"].get<std::string>() : "";
}

TEST(HistoryTools, ListsNewestFirstAndRevertsTwice) {
  RefactorFixture fx({{"a.txt", "1\n"}});
  EXPECT_EQ(*fx.call(handle_code_history, nlohmann::json::object()),
            "\U0001f553 OPERATION HISTORY\n(empty \u2014 no apply_batch operations recorded yet)");
  const std::string a = apply(fx, "a.txt", 1, "1", "2", "A");
  const std::string b = apply(fx, "a.txt", 1, "2", "3", "B");
  // B edited the file since A wrote it: that revert must be asked for.
  auto reverted = fx.call(handle_code_revert, {{"op_id", a}, {"force", true}});
  ASSERT_TRUE(reverted) << reverted.error();
  EXPECT_EQ(fx.read("a.txt"), "1\n");
  const auto doc = report_document(*reverted);
  EXPECT_EQ(doc["files"], nlohmann::json::array({"a.txt"}));
  EXPECT_EQ(doc["files_restored"], 1);
  EXPECT_EQ(doc["original_message"], "A");
  EXPECT_EQ(doc["status"], "reverted");
  ASSERT_TRUE(fx.call(handle_code_revert, {{"op_id", a}}));

  auto listed = fx.call(handle_code_history, {{"limit", "5"}});
  ASSERT_TRUE(listed);
  const size_t first_revert = listed->find("revert of " + a + "\" \u21a9 reverts " + a);
  const size_t line_b = listed->find(b + "  1 edits / 1 files  \"B\"\n");
  const size_t line_a = listed->find(a + "  1 edits / 1 files  \"A\"\n");
  EXPECT_NE(first_revert, std::string::npos) << *listed;
  EXPECT_LT(first_revert, line_b);
  EXPECT_LT(line_b, line_a);
  EXPECT_TRUE(listed->ends_with("Use code_revert(op_id=\"...\") to roll back.\n"));
  EXPECT_EQ(*fx.call(handle_code_history, {{"limit", 0}}),
            "\U0001f553 OPERATION HISTORY\n(empty \u2014 no apply_batch operations recorded yet)");

  auto manifest = fx.call(handle_code_history, {{"op_id", b}, {"limit", 0}});
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->starts_with("\U0001f4c4 OP " + b + "\n"));
  EXPECT_NE(manifest->find("\"rel\": \"a.txt\""), std::string::npos);
}

TEST(HistoryTools, IdsThatNameNoSnapshotFailToLoad) {
  RefactorFixture fx({{"a.txt", "1\n"}});
  EXPECT_EQ(fx.call(handle_code_revert, nlohmann::json::object()).error(), "Missing 'op_id'");
  for (const std::string& id : {std::string("nosuch"), std::string("../x"), std::string(".."), std::string("a/b")}) {
    auto r = fx.call(handle_code_revert, {{"op_id", id}});
    ASSERT_FALSE(r) << id;
    EXPECT_TRUE(r.error().starts_with("load manifest: ")) << r.error();
    EXPECT_FALSE(fx.call(handle_code_history, {{"op_id", id}}));
  }
}

// Edits made after an operation are not reverted with it unasked: the
// revert names the files changed since and writes nothing. Asked with
// force, it keeps the files as it found them, and reverting that revert
// brings them back. A file changed and changed back again is no change.
TEST(HistoryTools, FilesChangedSinceAreNamedAndKeptUnlessForced) {
  RefactorFixture fx({{"a.txt", "1\n"}, {"b.txt", "x\n"}, {"c.txt", "p\n"}});
  auto batch = fx.call(handle_code_apply_batch,
                       {{"message", "AB"},
                        {"edits",
                         {{{"file", "a.txt"}, {"line", 1}, {"old", "1"}, {"new", "2"}},
                          {{"file", "b.txt"}, {"line", 1}, {"old", "x"}, {"new", "y"}},
                          {{"file", "c.txt"}, {"line", 1}, {"old", "p"}, {"new", "q"}}}}});
  ASSERT_TRUE(batch) << batch.error();
  const std::string op = report_document(*batch)["op_id"];
  fx.write("a.txt", "2\nlater, by hand\n");
  fx.write("c.txt", "p\n");  // back as the operation found it

  auto refused = fx.call(handle_code_revert, {{"op_id", op}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Refused: 1 file(s) changed since op " + op +
                                 " wrote them: a.txt. Nothing was reverted. code_revert(op_id=\"" + op +
                                 "\", force=true) puts the snapshot back over those edits (they are kept first, so "
                                 "that revert can itself be reverted).");
  EXPECT_EQ(fx.read("a.txt"), "2\nlater, by hand\n");
  EXPECT_EQ(fx.read("b.txt"), "y\n");
  EXPECT_EQ(snapshot::read_history(fx.root(), 1)->front().op_id, op);
  // Only a JSON true forces.
  EXPECT_FALSE(fx.call(handle_code_revert, {{"op_id", op}, {"force", "true"}}));

  auto reverted = fx.call(handle_code_revert, {{"op_id", op}, {"force", true}});
  ASSERT_TRUE(reverted) << reverted.error();
  EXPECT_EQ(fx.read("a.txt"), "1\n");
  EXPECT_EQ(fx.read("b.txt"), "x\n");
  EXPECT_EQ(report_document(*reverted)["overwritten_changes"], nlohmann::json::array({"a.txt"}));
  const std::string revert_id = snapshot::read_history(fx.root(), 1)->front().op_id;
  EXPECT_EQ(report_document(*reverted)["revert_command"], "code_revert(op_id=\"" + revert_id + "\")");

  // The revert recorded what it wrote: reverting it needs no force while
  // the files stay as it left them, and refuses once one is edited again.
  fx.write("b.txt", "z\n");
  auto again = fx.call(handle_code_revert, {{"op_id", revert_id}});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("changed since op " + revert_id + " wrote them: b.txt."), std::string::npos)
      << again.error();
  fx.write("b.txt", "x\n");
  auto undone = fx.call(handle_code_revert, {{"op_id", revert_id}});
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_FALSE(report_document(*undone).contains("overwritten_changes"));
  EXPECT_EQ(fx.read("a.txt"), "2\nlater, by hand\n");
  EXPECT_EQ(fx.read("b.txt"), "y\n");
}

// A manifest of an older writer, with no digest of what was written,
// reverts as before: whole files, edits since included.
TEST(HistoryTools, OlderManifestsWithoutWrittenDigestsRevertAsBefore) {
  RefactorFixture fx({{"a.txt", "1\n"}});
  const std::string op = apply(fx, "a.txt", 1, "1", "2", "A");
  const fs::path manifest_path = fx.root() / ".cvn/snapshots" / op / "manifest.json";
  const std::string text = *base::read_file(manifest_path);
  ASSERT_NE(text.find("\"written_sha256\""), std::string::npos) << text;
  auto value = nlohmann::json::parse(text);
  for (auto& file : value["files"]) file.erase("written_sha256");
  ASSERT_TRUE(base::write_file_atomically(manifest_path, value.dump(2)));
  fx.write("a.txt", "2\nlater\n");
  auto reverted = fx.call(handle_code_revert, {{"op_id", op}});
  ASSERT_TRUE(reverted) << reverted.error();
  EXPECT_EQ(fx.read("a.txt"), "1\n");
}

TEST(HistoryTools, TamperedManifestAndDamagedObjectChangeNothing) {
  RefactorFixture fx({{"a.txt", "1\n"}, {"b.txt", "x\n"}});
  const std::string op = apply(fx, "a.txt", 1, "1", "2", "A");
  apply(fx, "b.txt", 1, "x", "y", "B");
  const fs::path manifest_path = fx.root() / ".cvn/snapshots" / op / "manifest.json";
  auto manifest = *snapshot::load_manifest(fx.root(), op);
  const snapshot::Manifest original = manifest;
  for (const std::string& rel : {std::string("../escape.txt"), std::string("/etc/passwd")}) {
    manifest.files = {{"b.txt", ""}, {rel, original.files[0].sha256}};
    ASSERT_TRUE(base::write_file_atomically(manifest_path, snapshot::manifest_text(manifest)));
    auto r = fx.call(handle_code_revert, {{"op_id", op}});
    ASSERT_FALSE(r) << rel;
    EXPECT_NE(r.error().find("path is outside the project root"), std::string::npos) << r.error();
    EXPECT_TRUE(fx.exists("b.txt"));
  }
  // A truncated object: checked before any file is written.
  ASSERT_TRUE(base::write_file_atomically(manifest_path, snapshot::manifest_text(original)));
  ASSERT_TRUE(base::write_file_atomically(fx.root() / ".cvn/objects" / original.files[0].sha256, ""));
  auto damaged = fx.call(handle_code_revert, {{"op_id", op}});
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().starts_with("restore: object ")) << damaged.error();
  EXPECT_EQ(fx.read("a.txt"), "2\n");
  // A new snapshot of the same content writes the damaged object again.
  apply(fx, "a.txt", 1, "2", "1", "back");
  apply(fx, "a.txt", 1, "1", "3", "on");
  EXPECT_EQ(*base::read_file(fx.root() / ".cvn/objects" / original.files[0].sha256), "1\n");
}

TEST(HistoryTools, AppendsRacingAPruneSurvive) {
  RefactorFixture fx;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(snapshot::append_history(fx.root(), {"op_old" + std::to_string(i), "t", "m", "apply", 1, 1, {}}));
  std::thread pruner([&] {
    for (int i = 0; i < 20; ++i) {
      auto lock = snapshot::WriterLock::acquire(fx.root());
      ASSERT_TRUE(lock);
      ASSERT_TRUE(snapshot::prune(fx.root(), 12, 1u << 30));
    }
  });
  for (int i = 0; i < 40; ++i) {
    auto lock = snapshot::WriterLock::acquire(fx.root());
    ASSERT_TRUE(lock);
    ASSERT_TRUE(snapshot::append_history(fx.root(), {"op_new" + std::to_string(i), "t", "m", "apply", 1, 1, {}}));
  }
  pruner.join();
  // Whatever the interleaving, the log is an unbroken run ending with the
  // last append: a prune never loses a line appended meanwhile.
  auto kept = *snapshot::read_history(fx.root(), 100);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front().op_id, "op_new39");
  for (size_t i = 1; i < kept.size() && kept[i].op_id.starts_with("op_new"); ++i)
    EXPECT_EQ(kept[i].op_id, "op_new" + std::to_string(39 - static_cast<int>(i)));
}

}  // namespace
