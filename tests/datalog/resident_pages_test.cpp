// The interior pages of a store's B-trees kept in the page cache: the walk
// finds exactly SQLite's own interior pages (dbstat), upper levels first
// under a cap, survives pages that are not what they seem, and what is
// kept survives the file being dropped from the cache, cut shorter or
// replaced.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "datalog/database.h"
#include "datalog/insert_siblings.h"
#include "datalog/resident_pages.h"
#include "datalog/write_read_ahead.h"
#include "small_graph_tables.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using datalog::ResidentPages;

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
}

std::string three_rows_a_file(int row) { return fmt::format("./drivers/some/long/folder/file_{:05}.c", row / 3); }

// A store of small pages whose index on paths is three levels of interior
// pages deep, and its tree's root. `path_of` gives each row's path.
std::uint32_t make_store(const fs::path& path, int rows, std::string (*path_of)(int) = three_rows_a_file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  exec(db, "PRAGMA page_size=512");
  exec(db, "CREATE TABLE node (id TEXT PRIMARY KEY, file_path TEXT) WITHOUT ROWID");
  exec(db, "CREATE INDEX by_path ON node (file_path)");
  exec(db, "BEGIN");
  for (int row = 0; row < rows; ++row)
    exec(db, fmt::format("INSERT INTO node VALUES ('id_{:06}', '{}')", row, path_of(row)));
  exec(db, "COMMIT");
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'by_path'", -1, &stmt, nullptr);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const auto root = static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return root;
}

// SQLite's own account of a tree's interior pages, by depth.
std::map<std::uint32_t, int> interior_by_dbstat(const fs::path& path, const std::string& tree) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT pageno, path FROM dbstat WHERE name = ?1 AND pagetype = 'internal'", -1,
                               &stmt, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(stmt, 1, tree.c_str(), -1, SQLITE_TRANSIENT);
  std::map<std::uint32_t, int> pages;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const std::string where = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    pages[static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0))] =
        static_cast<int>(std::count(where.begin(), where.end(), '/')) - 1;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return pages;
}

auto file_reader(const fs::path& path, std::size_t page_size) {
  return [path, page_size](std::uint32_t page) -> std::optional<std::string> {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string bytes(page_size, '\0');
    std::fseek(file, static_cast<long>((page - 1) * page_size), SEEK_SET);
    const std::size_t got = std::fread(bytes.data(), 1, page_size, file);
    std::fclose(file);
    if (got != page_size) return std::nullopt;
    return bytes;
  };
}

TEST(ResidentPages, TheWalkFindsEveryInteriorPageUpperLevelsFirst) {
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "store.db";
  const std::uint32_t root = make_store(path, 6000);
  const std::map<std::uint32_t, int> expected = interior_by_dbstat(path, "by_path");
  std::map<int, std::size_t> per_depth;
  for (const auto& [page, depth] : expected) ++per_depth[depth];
  ASSERT_GE(per_depth.size(), 3u) << "the fixture's index is not deep enough";

  // Each level is asked for before its pages are read, never a level of
  // leaves (nearly the whole tree).
  std::set<std::uint32_t> asked;
  auto reader = file_reader(path, 512);
  std::size_t read_unasked = 0;
  const std::vector<std::uint32_t> all = datalog::interior_pages(
      [&](std::uint32_t page) {
        if (!asked.contains(page)) ++read_unasked;
        return reader(page);
      },
      {root}, 100000, [&](const std::vector<std::uint32_t>& level) { asked.insert(level.begin(), level.end()); });
  std::set<std::uint32_t> found(all.begin(), all.end());
  EXPECT_EQ(found.size(), all.size());
  std::set<std::uint32_t> wanted;
  for (const auto& [page, depth] : expected) wanted.insert(page);
  EXPECT_EQ(found, wanted);
  EXPECT_EQ(asked, wanted);
  // (The first page of each level, read to tell whether it is one of
  // leaves, and the leaves' first.)
  EXPECT_EQ(read_unasked, per_depth.size() + 1);

  // A cap keeps whole upper levels and part of the next, never a page
  // below one it left out.
  const std::size_t cap = per_depth[0] + per_depth[1] + 2;
  const std::vector<std::uint32_t> capped = datalog::interior_pages(file_reader(path, 512), {root}, cap);
  ASSERT_EQ(capped.size(), cap);
  for (std::uint32_t page : capped) EXPECT_LE(expected.at(page), 2) << page;
}

// Pages that are not what the tree says (the file read while a checkpoint
// writes it): a child past the file's end, a child that is the page
// itself, a cell pointing outside its page, a page of another kind. Each
// ends its branch; the walk ends.
TEST(ResidentPages, TheWalkEndsOnPagesThatAreNotWhatTheyShouldBe) {
  constexpr std::size_t kPage = 512;
  auto interior = [](std::vector<std::uint32_t> children, unsigned char kind = 2) {
    std::string bytes(kPage, '\0');
    bytes[0] = static_cast<char>(kind);
    const std::uint32_t right = children.back();
    children.pop_back();
    bytes[3] = 0;
    bytes[4] = static_cast<char>(children.size());
    for (int at = 0; at < 4; ++at) bytes[8 + at] = static_cast<char>(right >> (24 - 8 * at));
    for (std::size_t cell = 0; cell < children.size(); ++cell) {
      const std::size_t where = 200 + 8 * cell;
      bytes[12 + 2 * cell] = static_cast<char>(where >> 8);
      bytes[13 + 2 * cell] = static_cast<char>(where & 0xff);
      for (int at = 0; at < 4; ++at) bytes[where + at] = static_cast<char>(children[cell] >> (24 - 8 * at));
    }
    return bytes;
  };
  std::string leaf(kPage, '\0');
  leaf[0] = 10;
  std::string cell_outside = interior({3, 4});
  cell_outside[12] = static_cast<char>(0x7f);
  struct Case {
    const char* what;
    std::map<std::uint32_t, std::string> pages;
    std::vector<std::uint32_t> found;
  };
  const std::vector<Case> cases = {
      {"a lone leaf", {{2, leaf}}, {}},
      {"a child past the end", {{2, interior({3, 99})}, {3, leaf}}, {2}},
      {"a child that is its parent", {{2, interior({2, 3})}, {3, interior({4, 5})}, {4, leaf}, {5, leaf}}, {2, 3}},
      {"a cell outside its page", {{2, cell_outside}, {3, leaf}}, {}},
      {"a page of no tree", {{2, interior({3, 4})}, {3, std::string(kPage, 'x')}, {4, leaf}}, {2}},
      {"a short page", {{2, interior({3, 4})}, {3, "\x02"}, {4, leaf}}, {2}},
  };
  for (const Case& c : cases) {
    auto read = [&](std::uint32_t page) -> std::optional<std::string> {
      auto it = c.pages.find(page);
      if (it == c.pages.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(datalog::interior_pages(read, {2}, 1000), c.found) << c.what;
  }
}

// Whether the system's page cache holds every page of the file's [offset,
// offset + length).
bool cached(const fs::path& path, std::uint64_t offset, std::size_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const long system_page = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t start = offset - offset % system_page;
  const std::size_t span = offset + length - start;
  void* mapping = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
  ::close(fd);
  if (mapping == MAP_FAILED) return false;
  std::vector<unsigned char> in((span + system_page - 1) / system_page);
  const bool ok = ::mincore(mapping, span, in.data()) == 0;
  ::munmap(mapping, span);
  return ok && std::all_of(in.begin(), in.end(), [](unsigned char page) { return (page & 1) != 0; });
}

bool may_lock(std::size_t bytes) {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 4 * bytes);
}

TEST(ResidentPages, KeptPagesStayCachedAndFollowTheFileCutShorterOrReplaced) {
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "store.db";
  const std::uint32_t root = make_store(path, 6000);
  const std::map<std::uint32_t, int> interior = interior_by_dbstat(path, "by_path");
  if (!may_lock(interior.size() * 4096)) GTEST_SKIP() << "memory may not be locked here";

  ResidentPages resident(path.string(), std::size_t{1} << 20);
  auto kept = resident.keep({root}, 512);
  ASSERT_TRUE(kept) << kept.error().message();
  // The interior pages, and page 1 (the header and the schema's root).
  EXPECT_EQ(kept->pages, interior.size() + 1);
  // Dropped from the cache as others' builds drop a store's pages: the
  // kept ones stay.
  {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  for (const auto& [page, depth] : interior) EXPECT_TRUE(cached(path, std::uint64_t{page - 1} * 512, 512)) << page;
  EXPECT_TRUE(cached(path, 0, 512));

  // Cut shorter under the kept pages: nothing faults, and the pages past
  // the end are let go.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    exec(db, "DELETE FROM node WHERE id >= 'id_000600'");
    exec(db, "VACUUM");
    sqlite3_close(db);
  }
  const auto shorter = fs::file_size(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'by_path'", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const auto new_root = static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  auto again = resident.keep({new_root}, 512);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->pages, interior_by_dbstat(path, "by_path").size() + 1);
  EXPECT_LT(again->pages, kept->pages);
  EXPECT_LE(again->pages * 512, shorter);

  // Replaced by another file (a store made anew): the new one's pages.
  const fs::path other = dir.path() / "other.db";
  const std::uint32_t other_root = make_store(other, 3000);
  fs::rename(other, path);
  auto replaced = resident.keep({other_root}, 512);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(replaced->pages, interior_by_dbstat(path, "by_path").size() + 1);

  fs::remove(path);
  EXPECT_FALSE(resident.keep({other_root}, 512));
  EXPECT_EQ(resident.kept().pages, 0u);
}

// A store whose index on paths holds long keys (every seventh path a
// thousand bytes long: two or three overflow pages of a 512-byte page
// each), with dbstat's account of its pages: the interior pages by path
// and each overflow page with its cell's page's path, the cell and its
// place in the chain ("/01a/03+000001").
struct LongKeyStore {
  std::uint32_t root = 0;
  std::map<std::string, std::uint32_t> interior_paths;
  std::vector<std::pair<std::string, std::uint32_t>> overflow;

  std::set<std::uint32_t> interior() const {
    std::set<std::uint32_t> pages;
    for (const auto& [where, page] : interior_paths) pages.insert(page);
    return pages;
  }
  // The overflow pages of interior pages' cells whose depth passes `keep`.
  std::set<std::uint32_t> chains_above_leaves(const std::function<bool(std::size_t)>& keep) const {
    std::set<std::uint32_t> pages;
    for (const auto& [where, page] : overflow) {
      const std::string holder = where.substr(0, where.rfind('/') + 1);
      if (interior_paths.contains(holder) && keep(depth(holder))) pages.insert(page);
    }
    return pages;
  }
  std::size_t lowest_interior_depth() const {
    std::size_t lowest = 0;
    for (const auto& [where, page] : interior_paths) lowest = std::max(lowest, depth(where));
    return lowest;
  }
  static std::size_t depth(const std::string& where) {
    return static_cast<std::size_t>(std::count(where.begin(), where.end(), '/')) - 1;
  }
};

LongKeyStore make_long_key_store(const fs::path& path) {
  LongKeyStore store;
  store.root = make_store(path, 3000, [](int row) {
    return fmt::format("./f_{:05}{}.c", row, std::string(row % 7 == 0 ? 1000 + row % 300 : 0, 'x'));
  });
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT pageno, path, pagetype FROM dbstat WHERE name = 'by_path'", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto page = static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0));
    const std::string where = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    if (type == "internal") store.interior_paths[where] = page;
    if (type == "overflow") store.overflow.emplace_back(where, page);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return store;
}

void drop_from_page_cache(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Every one of `pages` (of `page_size` bytes) still cached once the file
// is dropped from the page cache, as others' builds drop a store's pages.
void expect_kept_through_a_drop(const fs::path& path, const std::set<std::uint32_t>& pages, std::size_t page_size) {
  drop_from_page_cache(path);
  for (std::uint32_t page : pages)
    EXPECT_TRUE(cached(path, std::uint64_t{page - 1} * page_size, page_size)) << "page " << page;
}

// The schema's own tree is kept whole, page 1 and the leaves below it:
// a connection new to the schema reads every one of them before its first
// statement, and every connection reads page 1 after another's commit.
TEST(ResidentPages, TheSchemasPagesAreKeptWhole) {
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "store.db";
  const std::uint32_t root = make_store(path, 6000);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (int table = 0; table < 40; ++table)
      exec(db, fmt::format("CREATE TABLE t_{:02} (a_rather_long_column_name TEXT, another_one INTEGER)", table));
    sqlite3_close(db);
  }
  std::set<std::uint32_t> schema;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'sqlite_schema'", -1, &stmt, nullptr),
              SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) schema.insert(static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  ASSERT_GE(schema.size(), 3u) << "the fixture's schema fits one page";
  const std::size_t interior = interior_by_dbstat(path, "by_path").size();
  if (!may_lock((interior + schema.size()) * 4096)) GTEST_SKIP() << "memory may not be locked here";

  ResidentPages resident(path.string(), std::size_t{1} << 20);
  auto kept = resident.keep({root}, 512);
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(kept->pages, interior + schema.size());
  // (Only the kept trees' interior pages tell their leaves apart.)
  for (std::uint32_t page : schema) EXPECT_FALSE(resident.held()->contains(page)) << page;
  expect_kept_through_a_drop(path, schema, 512);
}

// A store of long keys (make_long_key_store) and its interior pages.
class ResidentPagesOfLongKeys : public testing::Test {
 protected:
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "store.db";
  const LongKeyStore store = make_long_key_store(path);
  const std::set<std::uint32_t> interior = store.interior();
};

// Long keys above the leaves: a search that passes one compares with the
// whole of it, reading its overflow pages, so those are kept as well (as
// SQLite's dbstat lists them under the interior pages' cells), while only
// the interior pages tell the tree's leaves apart; and they stay cached
// once the file is dropped from the cache.
TEST_F(ResidentPagesOfLongKeys, AreKeptAboveTheLeavesToo) {
  const std::set<std::uint32_t> above_leaves = store.chains_above_leaves([](std::size_t) { return true; });
  ASSERT_GE(above_leaves.size(), 2u) << "the fixture holds no long key above its leaves";
  ASSERT_LT(above_leaves.size(), store.overflow.size()) << "the fixture's leaves hold no long key";
  if (!may_lock((interior.size() + above_leaves.size()) * 4096)) GTEST_SKIP() << "memory may not be locked here";

  ResidentPages resident(path.string(), std::size_t{1} << 20);
  auto kept = resident.keep({store.root}, 512);
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(kept->pages, 1 + interior.size() + above_leaves.size());
  ASSERT_TRUE(resident.held());
  EXPECT_EQ(*resident.held(), interior);
  expect_kept_through_a_drop(path, above_leaves, 512);
}

// A cap the interior pages alone fill: a chain is kept with the page that
// holds its key, ahead of the pages of lower levels, so the upper levels'
// long keys stay kept and the lowest level gives way instead (taken after
// every interior page, no chain was kept at all).
TEST_F(ResidentPagesOfLongKeys, UnderACapAreKeptForTheUpperLevelsBeforeTheLowestLevel) {
  const std::size_t lowest = store.lowest_interior_depth();
  const std::set<std::uint32_t> upper_chains =
      store.chains_above_leaves([&](std::size_t depth) { return depth < lowest; });
  ASSERT_FALSE(upper_chains.empty()) << "the fixture holds no long key above its lowest interior level";
  if (!may_lock(interior.size() * 4096)) GTEST_SKIP() << "memory may not be locked here";

  ResidentPages resident(path.string(), interior.size() * 512);
  auto kept = resident.keep({store.root}, 512);
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(kept->pages, interior.size());
  ASSERT_TRUE(resident.held());
  const std::set<std::uint32_t> held = *resident.held();
  EXPECT_LT(held.size(), interior.size());
  for (std::uint32_t page : held) EXPECT_TRUE(interior.contains(page)) << page;
  // Every page above the lowest level is held.
  for (const auto& [where, page] : store.interior_paths)
    if (LongKeyStore::depth(where) < lowest) EXPECT_TRUE(held.contains(page)) << where;
  expect_kept_through_a_drop(path, upper_chains, 512);
}

// Through the database: the index on paths of the graph's node relation
// and its table are kept, and reads and writes go on as before.
TEST(ResidentPages, TheDatabaseKeepsTheIndexOnPathsOfItsNodes) {
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "graph.db";
  auto db = datalog::Database::open(path.string());
  ASSERT_TRUE(db);
  datalog_testing::run(**db, datalog_testing::kSmallNodeTable);
  std::vector<datalog::Row> rows;
  for (int row = 0; row < 20000; ++row)
    rows.push_back({datalog::Value(fmt::format("id_{:06}", row)), datalog::Value("n"),
                    datalog::Value(fmt::format("./drivers/some/long/folder/file_{:05}.c", row / 4))});
  // And a file of many rows, whose entries in the index on paths span
  // several leaves.
  for (int row = 0; row < 3000; ++row)
    rows.push_back({datalog::Value(fmt::format("big_{:06}", row)), datalog::Value("n"), datalog::Value("./big.c")});
  ASSERT_TRUE((*db)->import_rows("code_node", {"id", "name", "file_path"}, rows));
  // The walk reads the file, not the WAL: the rows copied in first. The
  // copy of frequent targets' rows joined to the nodes, as the store lays
  // it out (a table and its index on the join), is made here by hand.
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    exec(raw, "CREATE TABLE \"f:code_edge:target:rows\" (target, source, call_line, PRIMARY KEY (target, source)) "
              "WITHOUT ROWID");
    exec(raw, "CREATE INDEX \"f:code_edge:target:rows:by_source\" ON \"f:code_edge:target:rows\" (source)");
    exec(raw, "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 19999) "
              "INSERT INTO \"f:code_edge:target:rows\" SELECT 'kfree_' || (x % 7), printf('id_%06d_with_a_longer_tail', x), x "
              "FROM n");
    exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(raw);
  }
  if (!may_lock(std::size_t{1} << 20)) GTEST_SKIP() << "memory may not be locked here";

  (*db)->keep_upper_pages_resident({{"code_node", "file_path"}});
  const auto counts = (*db)->resident_counts();
  const std::size_t by_path = interior_by_dbstat(path, "i:code_node:file_path").size();
  EXPECT_EQ(counts.pages, by_path + 1);
  EXPECT_GE(counts.pages, 1u);
  EXPECT_EQ(counts.bytes, counts.pages * 16384);
  // A column without an index of its own, or no such relation: nothing
  // more. The table by its key: its pages too.
  (*db)->keep_upper_pages_resident({{"code_node", "id"}, {"no_such", "file_path"}});
  EXPECT_EQ((*db)->resident_counts().pages, by_path + 1);
  // The table by its key brings the copy joined to it, both its trees.
  (*db)->keep_upper_pages_resident({{"code_node", ""}});
  const std::size_t copy = interior_by_dbstat(path, "f:code_edge:target:rows").size();
  const std::size_t copy_by_source = interior_by_dbstat(path, "f:code_edge:target:rows:by_source").size();
  EXPECT_GE(copy, 1u);
  EXPECT_GE(copy_by_source, 1u);
  EXPECT_EQ((*db)->resident_counts().pages,
            1 + by_path + interior_by_dbstat(path, "r:code_node").size() + copy + copy_by_source);

  // A file's range of ids read ahead in the copy's index on the join: the
  // leaves its entries there lie in come into the page cache, found
  // through the kept upper pages (the file dropped from the cache first).
  std::uint32_t copy_root = 0;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_schema WHERE name = 'f:code_edge:target:rows:by_source'", -1,
                       &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    copy_root = static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
  }
  std::set<std::uint32_t> copy_interior;
  for (const auto& [page, depth] : interior_by_dbstat(path, "f:code_edge:target:rows:by_source"))
    copy_interior.insert(page);
  const std::vector<std::uint32_t> range_leaves = datalog::leaves_of_range(
      file_reader(path, 16384), copy_root, "id_012000", "id_012300",
      [&](std::uint32_t page) { return copy_interior.contains(page); }, 12);
  ASSERT_FALSE(range_leaves.empty());
  drop_from_page_cache(path);
  for (std::uint32_t page : range_leaves)
    ASSERT_FALSE(cached(path, std::uint64_t{page - 1} * 16384, 16384)) << "leaf " << page << " stayed cached";
  const std::size_t ran = (*db)->read_ahead_counts().run;
  (*db)->read_ahead_joined_copies_range("code_node", "id_012000", "id_012300", datalog::LeafUrgency::PutInto);
  EXPECT_GT((*db)->read_ahead_counts().run, ran);
  EXPECT_EQ((*db)->read_ahead_counts().failed, 0u);
  for (std::uint32_t page : range_leaves)
    EXPECT_TRUE(cached(path, std::uint64_t{page - 1} * 16384, 16384)) << "leaf " << page;

  // The same for a file's entries in the index on paths, every leaf of
  // them, the middle ones too.
  const std::uint32_t path_root = [&] {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_schema WHERE name = 'i:code_node:file_path'", -1, &stmt,
                       nullptr);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const auto root = static_cast<std::uint32_t>(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return root;
  }();
  std::set<std::uint32_t> path_interior;
  for (const auto& [page, depth] : interior_by_dbstat(path, "i:code_node:file_path")) path_interior.insert(page);
  const std::vector<std::uint32_t> file_leaves = datalog::leaves_of_range(
      file_reader(path, 16384), path_root, "./big.c", std::string("./big.c") + '\0',
      [&](std::uint32_t page) { return path_interior.contains(page); }, 12);
  ASSERT_GE(file_leaves.size(), 5u) << "the big file's entries fill fewer than three leaves";
  drop_from_page_cache(path);
  for (std::uint32_t page : file_leaves)
    ASSERT_FALSE(cached(path, std::uint64_t{page - 1} * 16384, 16384)) << "leaf " << page << " stayed cached";
  (*db)->read_ahead_index_entries("code_node", "file_path", "./big.c");
  EXPECT_EQ((*db)->read_ahead_counts().failed, 0u);
  for (std::uint32_t page : file_leaves)
    EXPECT_TRUE(cached(path, std::uint64_t{page - 1} * 16384, 16384)) << "leaf " << page;

  datalog_testing::run(**db, "?[id, name, file_path] <- [['id_x', 'x', './drivers/some/long/folder/file_00007.c']] "
                             ":put code_node {id => name, file_path}");
  auto read = (*db)->run_script("?[id] := *code_node{id, file_path: './drivers/some/long/folder/file_00007.c'}");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rows.size(), 5u);
}

}  // namespace
