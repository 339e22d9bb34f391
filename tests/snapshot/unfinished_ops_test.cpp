// Operations a kill cut short: the next writer lock puts back every file
// that holds the operation's new content, removes the dead writer's
// temporary files and records the rollback; a file changed since is left
// alone and the operation stays listed, tried, for the user to settle.
#include "snapshot/unfinished_ops.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/sha256.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/op_id.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/writer_lock.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Batch {
  std::string op_id = snapshot::new_op_id();
  pid_t writer = 0;  // the process that ran it, ended
};

// A batch killed after writing `written` (and, with `stray`, the temporary
// file of the next one): a child process snapshots and marks it, writes,
// and ends without clearing the mark, as a killed server would.
Batch killed_batch(const fs::path& root, const std::map<std::string, std::string>& new_contents,
                   const std::vector<std::string>& written, const std::string& stray = {}) {
  Batch batch;
  pid_t child = ::fork();
  if (child == 0) {
    std::vector<std::string> files;
    std::map<std::string, std::string> digests;
    for (const auto& [rel, content] : new_contents) {
      files.push_back(rel);
      digests[rel] = base::sha256_hex(content);
    }
    bool ok = snapshot::create(root, batch.op_id, "edits", files) && snapshot::mark_unfinished(root, batch.op_id, digests);
    for (const auto& rel : written) ok = ok && snapshot::write_project_file(root / rel, new_contents.at(rel));
    if (!stray.empty())
      ok = ok && base::write_file_atomically(root / fmt::format("{}.tmp.{}.7", stray, ::getpid()), new_contents.at(stray));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  batch.writer = child;
  return batch;
}

TEST(UnfinishedOperations, TheNextWriterPutsBackWhatAKilledBatchWrote) {
  testing_support::TempDir dir;
  const fs::path root = dir.path();
  dir.write("a.py", "a = 1\n");
  dir.write("b.py", "b = 1\n");
  dir.write("sub/c.py", "c = 1\n");
  Batch batch = killed_batch(root, {{"a.py", "a = 2\n"}, {"b.py", "b = 2\n"}, {"sub/c.py", "c = 2\n"}},
                             {"a.py", "sub/c.py"}, "b.py");
  const std::string stray = fmt::format("b.py.tmp.{}.7", batch.writer);
  ASSERT_TRUE(fs::exists(root / stray));
  dir.write("b.py.tmp.notanumber", "someone else's");

  ASSERT_TRUE(snapshot::WriterLock::acquire(root));
  EXPECT_EQ(*base::read_file(root / "a.py"), "a = 1\n");
  EXPECT_EQ(*base::read_file(root / "b.py"), "b = 1\n");
  EXPECT_EQ(*base::read_file(root / "sub" / "c.py"), "c = 1\n");
  EXPECT_FALSE(fs::exists(root / stray));
  EXPECT_TRUE(fs::exists(root / "b.py.tmp.notanumber"));
  EXPECT_TRUE(snapshot::unfinished_operations(root).empty());
  auto history = snapshot::read_history(root, 10);
  ASSERT_TRUE(history);
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ((*history)[0].kind, "revert");
  EXPECT_EQ((*history)[0].reverts, batch.op_id);
  EXPECT_EQ((*history)[0].file_count, 2u);
  // Nothing left to do: the next lock changes nothing.
  ASSERT_TRUE(snapshot::WriterLock::acquire(root));
  EXPECT_EQ(snapshot::read_history(root, 10)->size(), 1u);
}

TEST(UnfinishedOperations, AFileChangedSinceIsLeftAndTheOperationStaysListed) {
  testing_support::TempDir dir;
  const fs::path root = dir.path();
  dir.write("a.py", "a = 1\n");
  dir.write("b.py", "b = 1\n");
  Batch batch = killed_batch(root, {{"a.py", "a = 2\n"}, {"b.py", "b = 2\n"}}, {"a.py", "b.py"});
  dir.write("b.py", "b = 'the user typed this after the kill'\n");

  auto outcomes = snapshot::recover_unfinished(root);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].finished);
  EXPECT_EQ(*base::read_file(root / "a.py"), "a = 1\n");
  EXPECT_EQ(*base::read_file(root / "b.py"), "b = 'the user typed this after the kill'\n");
  auto listed = snapshot::unfinished_operations(root);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].op_id, batch.op_id);
  EXPECT_TRUE(listed[0].tried);
  EXPECT_EQ(listed[0].left, std::vector<std::string>{"b.py"});
  // Tried once: a later writer does not touch it again.
  EXPECT_TRUE(snapshot::recover_unfinished(root).empty());
  EXPECT_EQ(*base::read_file(root / "b.py"), "b = 'the user typed this after the kill'\n");
}

TEST(UnfinishedOperations, ABatchThatFinishedKeepsItsEditsWhenOnlyItsMarkWasLeft) {
  testing_support::TempDir dir;
  const fs::path root = dir.path();
  dir.write("a.py", "a = 1\n");
  Batch batch = killed_batch(root, {{"a.py", "a = 2\n"}}, {"a.py"});
  ASSERT_TRUE(snapshot::append_history(root, {batch.op_id, "t", "edits", "apply", 1, 1, std::nullopt}));
  ASSERT_TRUE(snapshot::WriterLock::acquire(root));
  EXPECT_EQ(*base::read_file(root / "a.py"), "a = 2\n");
  EXPECT_TRUE(snapshot::unfinished_operations(root).empty());
}

}  // namespace
