// Database::scan_columns_in_pieces: the pieces, joined in the order the
// scan gives, hold every row of the whole-table scan once and in key order,
// however the keys look where pieces are cut (long shared prefixes, keys
// one byte apart, many rows under one first key); the in-memory store scans
// one piece; a missing relation or column is an error.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Row;
using datalog::Value;

using Rows = std::vector<std::vector<std::string>>;

std::string cell_text(const datalog::ScannedCell& cell) {
  if (cell.text) return std::string(*cell.text);
  return cell.value.is_int() ? std::to_string(cell.value.as_int()) : "?";
}

// Keys of every shape the cuts meet: runs sharing a prefix longer than the
// eight bytes a cut looks at, keys that differ in their last byte only,
// prefixes of one another and bytes above 0x7f.
std::vector<Row> edge_rows() {
  std::vector<Row> rows;
  const std::string long_prefix(40, 'p');
  for (int i = 0; i < 6000; ++i) {
    const std::string n = std::to_string(i);
    const std::vector<std::string> sources = {long_prefix + n, "a" + n, "a" + n + "\x01", "\xc3\xa9" + n, n};
    for (const std::string& source : sources)
      rows.push_back({Value(source), Value("t" + std::to_string(i % 7)), Value(std::int64_t{i})});
  }
  // Many rows under one first key: a piece never cuts between them.
  for (int i = 0; i < 3000; ++i) rows.push_back({Value(std::string("m")), Value("t" + std::to_string(i)), Value(std::int64_t{i})});
  return rows;
}

std::unique_ptr<Database> open_with_edges(const std::string& path) {
  auto db = Database::open(path);
  EXPECT_TRUE(db);
  EXPECT_TRUE((*db)->run_script(":create edge {source: String, target: String => line: Int default 0}"));
  EXPECT_TRUE((*db)->import_rows("edge", {"source", "target", "line"}, edge_rows()));
  return std::move(*db);
}

Rows whole_scan(Database& db) {
  Rows rows;
  EXPECT_TRUE(db.scan_columns("edge", {"source", "target", "line"}, [&](Database::ScannedCells cells) {
    rows.push_back({cell_text(cells[0]), cell_text(cells[1]), cell_text(cells[2])});
  }));
  return rows;
}

// The pieces' rows joined in the scan's order, and how many pieces there
// were.
struct PieceRun {
  Rows joined;
  std::size_t pieces = 0;
};
base::Result<PieceRun> piece_scan(Database& db, std::size_t threads) {
  std::mutex mutex;
  std::deque<Rows> pieces;
  auto order = db.scan_columns_in_pieces(
      "edge", {"source", "target", "line"}, threads, [&](std::size_t number) -> Database::PieceRows {
        Rows* rows = nullptr;
        {
          std::lock_guard lock(mutex);
          if (pieces.size() <= number) pieces.resize(number + 1);
          rows = &pieces[number];
        }
        return [rows](Database::ScannedCells cells) {
          rows->push_back({cell_text(cells[0]), cell_text(cells[1]), cell_text(cells[2])});
        };
      });
  if (!order) return std::unexpected(order.error());
  PieceRun run;
  run.pieces = pieces.size();
  EXPECT_EQ(order->size(), pieces.size());
  for (std::size_t number : *order) {
    EXPECT_LT(number, pieces.size());
    if (number < pieces.size()) run.joined.insert(run.joined.end(), pieces[number].begin(), pieces[number].end());
  }
  return run;
}

TEST(PieceScan, JoinedPiecesAreTheWholeScan) {
  testing_support::TempDir dir;
  auto db = open_with_edges((dir.path() / "g.datalog").string());
  const Rows whole = whole_scan(*db);
  ASSERT_EQ(whole.size(), 33000u);
  for (std::size_t threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    auto run = piece_scan(*db, threads);
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->joined, whole);
    if (threads > 1) {
      EXPECT_GT(run->pieces, 1u);
    }
  }
}

TEST(PieceScan, TheInMemoryStoreScansOnePiece) {
  auto db = open_with_edges("mem");
  auto run = piece_scan(*db, 8);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->pieces, 1u);
  EXPECT_EQ(run->joined, whole_scan(*db));
}

TEST(PieceScan, RefusesWhatIsNotThere) {
  testing_support::TempDir dir;
  auto db = open_with_edges((dir.path() / "g.datalog").string());
  for (const auto& [relation, column] : std::vector<std::pair<std::string, std::string>>{
           {"no_such", "source"}, {"edge", "missing"}}) {
    auto order = db->scan_columns_in_pieces(relation, {column}, 4,
                                            [](std::size_t) { return [](Database::ScannedCells) {}; });
    EXPECT_FALSE(order) << relation << "." << column;
  }
}

}  // namespace
