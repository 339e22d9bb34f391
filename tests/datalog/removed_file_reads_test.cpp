// A database whose file is removed while it is open (a user clears the
// cache folder): a reader connection opened after that must not make the
// file anew, an empty store whose answers later reads would take for the
// graph's, and whose presence hides the removal from the checks that look
// for it.
#include <gtest/gtest.h>

#include <filesystem>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

TEST(RemovedFileReads, AReaderOpenedAfterTheRemovalMakesNoNewFileAndAnswersNothingFromOne) {
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "graph.db";
  auto opened = datalog::Database::open(file.string());
  ASSERT_TRUE(opened);
  std::unique_ptr<datalog::Database> db = std::move(*opened);
  ASSERT_TRUE(db->run_script(":create item {id: Int => note: String}"));
  ASSERT_TRUE(db->run_script("?[id, note] <- [[1, 'a']] :put item {id => note}"));
  ASSERT_TRUE(std::filesystem::remove(file));

  auto read = db->run_script("?[id, note] := *item{id, note}", {}, datalog::Mode::ReadOnly);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Either no answer at all or the open database's own row: never the
  // empty answer of a store made anew.
  if (read) {
    ASSERT_EQ(read->rows.size(), 1u);
  }
}

}  // namespace
