// Edit trace files: manifests saved and loaded by operation id (ids that
// are not file names refused), the history log appended, read newest first
// and rewritten, and the provenance log created on first append.
#include "snapshot/edit_history_files.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using snapshot::HistoryEntry;

// Checks the edit trace on disk by giving each test a temporary folder as project root and going
// through the save, append, rewrite and read calls. What lands in a file is mostly compared with
// the text the record formatters return, so these tests pin places, order and failures rather than
// layout. The helper below builds history records that differ in nothing but their operation id,
// which is therefore enough to check order.
HistoryEntry entry(std::string op) { return HistoryEntry{std::move(op), "t", "m", "apply", 1, 1, std::nullopt}; }

TEST(ManifestFiles, SavedUnderTheOperationAndLoadedBack) {
  testing_support::TempDir dir;
  // No a.py is written to the folder: saving a manifest does not need the files it lists.
  snapshot::Manifest m{"op_2025-03-04_10-20-30_9f3a61c2", "t", "m", {{"a.py", ""}}};
  ASSERT_TRUE(snapshot::save_manifest(dir.path(), m));
  const fs::path file = dir.path() / ".cvn/snapshots/op_2025-03-04_10-20-30_9f3a61c2/manifest.json";
  EXPECT_EQ(*base::read_file(file), snapshot::manifest_text(m));
  EXPECT_EQ(snapshot::load_manifest(dir.path(), m.op_id), m);
}

TEST(ManifestFiles, MissingUnparsableAndUnsafeIdsFail) {
  testing_support::TempDir dir;
  auto missing = snapshot::load_manifest(dir.path(), "op_x");
  ASSERT_FALSE(missing);
  // A search from position 0 that must match at 0 is a prefix test; the system's own reason
  // follows and is not pinned.
  EXPECT_EQ(missing.error().message().rfind("read manifest op_x: ", 0), 0u) << missing.error().message();
  dir.write(".cvn/snapshots/op_y/manifest.json", "{}");
  auto bad = snapshot::load_manifest(dir.path(), "op_y");
  ASSERT_FALSE(bad);
  // Column 2 is the closing brace, where the reader first knows that the field is absent.
  EXPECT_EQ(bad.error().message(), "parse manifest op_y: missing field `op_id` at line 1 column 2");
  dir.write("outside/manifest.json", R"({"op_id":"o","timestamp":"t","message":"m","files":[]})");
  // The id becomes one folder name under .cvn/snapshots, so ".." would name the parent, "a/b" a
  // nested folder and the empty id the snapshots folder itself. Saving has to refuse them as
  // loading does.
  for (std::string id : {"../../outside", "..", "a/b", ""}) {
    EXPECT_FALSE(snapshot::load_manifest(dir.path() / "project", id)) << id;
    EXPECT_FALSE(snapshot::save_manifest(dir.path(), snapshot::Manifest{id, "t", "m", {}})) << id;
  }
}

TEST(HistoryFiles, AppendedOldestFirstAndReadNewestFirst) {
  testing_support::TempDir dir;
  // A project without a log reads as an empty history, not as an error.
  EXPECT_TRUE(snapshot::read_history(dir.path(), 10)->empty());
  for (std::string op : {"op_a", "op_b", "op_c"}) ASSERT_TRUE(snapshot::append_history(dir.path(), entry(op)));
  EXPECT_EQ(*base::read_file(snapshot::history_file(dir.path())),
            snapshot::history_line(entry("op_a")) + snapshot::history_line(entry("op_b")) +
                snapshot::history_line(entry("op_c")));
  // The limit counts from the newest end: of three records, 2 gives op_c and op_b and leaves out
  // op_a.
  auto newest = snapshot::read_history(dir.path(), 2);
  ASSERT_TRUE(newest);
  ASSERT_EQ(newest->size(), 2u);
  EXPECT_EQ((*newest)[0].op_id, "op_c");
  EXPECT_EQ((*newest)[1].op_id, "op_b");
  ASSERT_TRUE(snapshot::rewrite_history(dir.path(), {entry("op_c")}));
  EXPECT_EQ(*base::read_file(snapshot::history_file(dir.path())), snapshot::history_line(entry("op_c")));
  // The rewrite leaves no shared temporary file behind.
  EXPECT_FALSE(fs::exists(dir.path() / ".cvn/history.jsonl.tmp"));
}

TEST(ProvenanceFiles, FirstAppendCreatesTheFolderAndLog) {
  testing_support::TempDir dir;
  snapshot::ProvenanceEntry e{"t", "apply_batch", "op_a", "agent", "claude@1.0", "s", "m", {}, 0, "ok"};
  ASSERT_TRUE(snapshot::append_provenance(dir.path(), e));
  ASSERT_TRUE(snapshot::append_provenance(dir.path(), e));
  auto text = base::read_file(snapshot::provenance_file(dir.path()));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, snapshot::provenance_line(e) + snapshot::provenance_line(e));
  EXPECT_NE(text->find(R"("files":[])"), std::string::npos);
}

TEST(ProvenanceFiles, AppendFailureNamesTheStep) {
  testing_support::TempDir dir;
  // A plain file under the folder's name makes creating the folder fail whatever rights the test
  // runs with.
  dir.write(".cvn", "a file where the folder should be");
  auto failed = snapshot::append_provenance(dir.path(), {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message().rfind("create .cvn: ", 0), 0u) << failed.error().message();
}

}  // namespace
