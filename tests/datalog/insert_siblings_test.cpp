// The leaves an insert into a packed index may read: for a first column
// at the start, in the middle and past the end of an index built whole
// (its leaves full, as a bulk load leaves them), every page SQLite's
// insert of an entry under it then changes is among those found; entries
// that span several leaves bring both ends' siblings; pages that are not
// the index's give nothing rather than a wrong page.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "datalog/insert_siblings.h"
#include "support/temp_dir.h"

namespace {

constexpr std::size_t kPageSize = 1024;

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
}

std::string path_of(int file) { return fmt::format("./drivers/some/folder/file_{:05}.c", file); }

// The index's leaves and their cells, as SQLite's own dbstat sees them
// (inside the connection's transaction).
std::map<std::uint32_t, int> leaf_cells(sqlite3* db) {
  std::map<std::uint32_t, int> cells;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT pageno, ncell FROM dbstat WHERE name = 'by_path' AND pagetype = 'leaf'", -1, &stmt,
                     nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    cells[static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0))] = sqlite3_column_int(stmt, 1);
  sqlite3_finalize(stmt);
  return cells;
}

class InsertSiblings : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_.path() / "graph.datalog").string();
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
    exec(db_, fmt::format("PRAGMA page_size={}", kPageSize));
    exec(db_, "CREATE TABLE node (id TEXT PRIMARY KEY, file_path TEXT) WITHOUT ROWID");
    exec(db_, "BEGIN");
    // Three entries a file, and file 500 with enough to span leaves.
    for (int file = 0; file < 1000; ++file)
      for (int id = 0; id < (file == 500 ? 60 : 3); ++id)
        exec(db_, fmt::format("INSERT INTO node VALUES ('id_{:05}_{:03}', '{}')", file, id, path_of(file)));
    exec(db_, "COMMIT");
    // Built whole: packed leaves.
    exec(db_, "CREATE INDEX by_path ON node (file_path)");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "SELECT rootpage FROM sqlite_schema WHERE name = 'by_path'", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    root_ = static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    fd_ = ::open(path_.c_str(), O_RDONLY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    sqlite3_close(db_);
  }

  std::optional<std::string> read(std::uint32_t page) const {
    std::string bytes(kPageSize, '\0');
    const auto got = ::pread(fd_, bytes.data(), kPageSize, static_cast<off_t>(page - 1) * kPageSize);
    if (got != static_cast<ssize_t>(kPageSize)) return std::nullopt;
    return bytes;
  }

  // The index's pages above its leaves, as SQLite itself lists them.
  std::set<std::uint32_t> interior_pages() const {
    std::set<std::uint32_t> interior;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "SELECT pageno FROM dbstat WHERE name = 'by_path' AND pagetype = 'internal'", -1, &stmt,
                       nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) interior.insert(static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0)));
    sqlite3_finalize(stmt);
    return interior;
  }

  // The leaves the entries lie in and those beside them, together.
  std::vector<std::uint32_t> found(const std::string& first_column) const {
    auto leaves =
        datalog::leaves_an_insert_may_read([this](std::uint32_t page) { return read(page); }, root_, first_column);
    std::set<std::uint32_t> both(leaves.landing.begin(), leaves.landing.end());
    for (std::uint32_t page : leaves.beside) EXPECT_TRUE(both.insert(page).second) << "a leaf both landed on and beside";
    EXPECT_FALSE(leaves.landing.empty());
    return {both.begin(), both.end()};
  }

  testing_support::TempDir dir_;
  std::string path_;
  sqlite3* db_ = nullptr;
  std::uint32_t root_ = 0;
  int fd_ = -1;
};

TEST_F(InsertSiblings, HoldEveryLeafAnInsertUnderTheColumnChanges) {
  const std::map<std::uint32_t, int> before = leaf_cells(db_);
  ASSERT_GT(before.size(), 20u) << "a tree of several levels";
  struct Case {
    std::string first_column;
    std::string id;
  };
  const Case cases[] = {
      {path_of(0), "id_00000_999"},                  // the first leaf
      {path_of(337), "id_00337_000a"},               // mid-tree, among the file's own
      {path_of(500), "id_00500_000a"},               // a file over several leaves, at its start
      {path_of(500), "id_00500_017a"},               // further into its first leaves
      {path_of(500), "id_00500_999"},                // and at its end (its middle leaves are its own)
      {path_of(999), "id_00999_999"},                // the last leaf
      {"./drivers/some/folder/file_00337a.c", "x"},  // a path not stored, between two
      {"./zzz.c", "x"},                              // past every path
  };
  for (const Case& c : cases) {
    const std::vector<std::uint32_t> leaves = found(c.first_column);
    const std::set<std::uint32_t> predicted(leaves.begin(), leaves.end());
    EXPECT_GE(predicted.size(), 2u) << c.first_column << ": a leaf and a sibling at least";
    for (std::uint32_t leaf : predicted) EXPECT_TRUE(before.contains(leaf)) << c.first_column << ": page " << leaf;
    exec(db_, "BEGIN");
    exec(db_, fmt::format("INSERT INTO node VALUES ('{}', '{}')", c.id, c.first_column));
    const std::map<std::uint32_t, int> after = leaf_cells(db_);
    std::size_t changed = 0;
    for (const auto& [page, cells] : before) {
      auto now = after.find(page);
      if (now != after.end() && now->second == cells) continue;
      ++changed;
      EXPECT_TRUE(predicted.contains(page)) << c.first_column << ": the insert changed leaf " << page << " of " << c.id
                                            << ", found " << fmt::format("{}", fmt::join(predicted, " "));
    }
    EXPECT_GE(changed, 1u) << c.first_column;
    exec(db_, "ROLLBACK");
  }
  // A file over several leaves: both its ends' siblings.
  EXPECT_GT(found(path_of(500)).size(), found(path_of(337)).size());
  // Told which pages are interior, the walk reads no leaf and finds the same.
  const std::set<std::uint32_t> interior = interior_pages();
  for (const Case& c : cases) {
    auto told = datalog::leaves_an_insert_may_read(
        [&](std::uint32_t page) -> std::optional<std::string> {
          EXPECT_TRUE(interior.contains(page)) << "read leaf " << page;
          return read(page);
        },
        root_, c.first_column, [&](std::uint32_t page) { return interior.contains(page); });
    std::set<std::uint32_t> both(told.landing.begin(), told.landing.end());
    both.insert(told.beside.begin(), told.beside.end());
    const auto read_all = found(c.first_column);
    EXPECT_EQ(both, std::set<std::uint32_t>(read_all.begin(), read_all.end())) << c.first_column;
  }
}

TEST_F(InsertSiblings, GiveNothingForPagesThatAreNotTheIndexs) {
  // The table's root is no index page; a page past the file's end reads as nothing.
  auto nothing = [](const datalog::InsertLeaves& leaves) { return leaves.landing.empty() && leaves.beside.empty(); };
  EXPECT_TRUE(nothing(
      datalog::leaves_an_insert_may_read([this](std::uint32_t page) { return read(page); }, 1, path_of(1))));
  EXPECT_TRUE(nothing(datalog::leaves_an_insert_may_read(
      [](std::uint32_t) { return std::optional<std::string>(); }, root_, path_of(1))));
  // An interior page whose cells point past the page: nothing, not a guess.
  EXPECT_TRUE(nothing(datalog::leaves_an_insert_may_read(
      [this](std::uint32_t page) -> std::optional<std::string> {
        auto bytes = read(page);
        if (bytes && page == root_) (*bytes)[12] = static_cast<char>(0xff);
        return bytes;
      },
      root_, path_of(1))));
}

// The leaves under a range of first columns: every leaf an insert
// anywhere in a file's entries changes (its middle leaves too), found
// from the upper pages alone; a range wider than asked for gives nothing.
TEST_F(InsertSiblings, OfARangeHoldEveryLeafItsEntriesLieIn) {
  const std::set<std::uint32_t> interior = interior_pages();
  auto of_range = [&](const std::string& from, const std::string& to, std::size_t most) {
    return datalog::leaves_of_range(
        [&](std::uint32_t page) -> std::optional<std::string> {
          EXPECT_TRUE(interior.contains(page)) << "read leaf " << page;
          return read(page);
        },
        root_, from, to, [&](std::uint32_t page) { return interior.contains(page); }, most);
  };
  const std::vector<std::uint32_t> leaves = of_range(path_of(500), path_of(501), 12);
  const std::set<std::uint32_t> found(leaves.begin(), leaves.end());
  EXPECT_GE(found.size(), 4u) << "a file over several leaves and a sibling either side";
  const std::map<std::uint32_t, int> before = leaf_cells(db_);
  for (const char* id : {"id_00500_000a", "id_00500_019a", "id_00500_030a", "id_00500_045a", "id_00500_999"}) {
    exec(db_, "BEGIN");
    exec(db_, fmt::format("INSERT INTO node VALUES ('{}', '{}')", id, path_of(500)));
    const std::map<std::uint32_t, int> after = leaf_cells(db_);
    for (const auto& [page, cells] : before)
      if (auto now = after.find(page); now == after.end() || now->second != cells)
        EXPECT_TRUE(found.contains(page)) << id << ": the insert changed leaf " << page;
    exec(db_, "ROLLBACK");
  }
  EXPECT_TRUE(of_range(path_of(100), path_of(900), 12).empty()) << "more leaves than asked for";
}

}  // namespace
