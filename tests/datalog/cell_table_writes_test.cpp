// A put of borrowed cells runs as one INSERT ... SELECT over the cell
// table; it must store exactly what the row import (a bind and a step per
// row) stores, cell kinds included, and refuse exactly what it refuses,
// writing nothing of a refused batch.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "datalog/database.h"
#include "support/cell_rows.h"

namespace {

using datalog::CellRef;
using datalog::Database;
using datalog::Row;
using datalog::Value;
using test_support::rows_of;

// Defaults of several kinds, a nullable column, an untyped one and a Float.
constexpr const char* kCreate =
    ":create item {id: String, part: Int => label: String default 'none', weight: Float default 1.5, "
    "count: Int default 7, flag: Bool default false, note: String?, extra: Any default 0}";

std::unique_ptr<Database> open_items() {
  auto db = Database::open("mem");
  EXPECT_TRUE(db);
  EXPECT_TRUE((*db)->run_script(kCreate));
  return std::move(*db);
}

// Each stored row as text with every cell's kind, so 2 and 2.0 differ.
std::vector<std::string> stored(Database& db) {
  auto read = db.run_script(
      "?[id, part, label, weight, count, flag, note, extra] := "
      "*item{id, part, label, weight, count, flag, note, extra}");
  EXPECT_TRUE(read) << (read ? "" : read.error().message());
  std::vector<std::string> rows;
  if (!read) return rows;
  for (const Row& row : read->rows) {
    std::string text;
    for (const Value& cell : row) text += std::string(cell.kind_name()) + ":" + cell.to_text() + " ";
    rows.push_back(std::move(text));
  }
  return rows;
}

CellRef text(const char* t) { return CellRef::of_text(t); }
CellRef integer(std::int64_t i) { return CellRef::of_int(i); }

struct Case {
  const char* what;
  std::vector<std::string> headers;
  std::vector<CellRef> cells;
};

// Imports the case's cells into one store and its rows into another, both
// on their own and inside an open scope, and compares what each stored.
void expect_same_rows(const Case& c) {
  SCOPED_TRACE(c.what);
  for (bool in_scope : {false, true}) {
    SCOPED_TRACE(in_scope ? "in a scope" : "on its own");
    auto by_cells = open_items();
    auto by_rows = open_items();
    // A row stored before: the batch replaces it where a key repeats.
    const std::vector<std::string> first_headers = {"id", "part", "label"};
    const std::vector<CellRef> first = {text("a"), integer(1), text("before")};
    ASSERT_TRUE(by_cells->import_cells("item", first_headers, first));
    ASSERT_TRUE(by_rows->import_rows("item", first_headers, rows_of(first, first_headers.size())));
    if (in_scope) {
      auto cells_scope = by_cells->begin_transaction();
      auto rows_scope = by_rows->begin_transaction();
      ASSERT_TRUE(cells_scope && rows_scope);
      ASSERT_TRUE(by_cells->import_cells("item", c.headers, c.cells));
      ASSERT_TRUE(by_rows->import_rows("item", c.headers, rows_of(c.cells, c.headers.size())));
      ASSERT_TRUE(cells_scope->commit());
      ASSERT_TRUE(rows_scope->commit());
    } else {
      ASSERT_TRUE(by_cells->import_cells("item", c.headers, c.cells));
      ASSERT_TRUE(by_rows->import_rows("item", c.headers, rows_of(c.cells, c.headers.size())));
    }
    EXPECT_EQ(stored(*by_cells), stored(*by_rows));
  }
}

TEST(CellTableWrites, StoreWhatTheRowByRowWriteStores) {
  const std::string empty;
  const std::vector<Case> cases = {
      {"keys only: every other column from its default", {"id", "part"}, {text("b"), integer(1)}},
      {"an Int into a Float column, a Float and an Int into an untyped one",
       {"id", "part", "weight", "extra"},
       {text("b"), integer(1), integer(2), CellRef::of_float(2.5), text("c"), integer(1), CellRef::of_float(0.25),
        integer(3)}},
      {"null into the nullable column and the untyped one, an empty text",
       {"id", "part", "note", "extra", "label"},
       {text("b"), integer(1), CellRef{}, CellRef{}, CellRef::of_text(empty)}},
      {"columns in another order than the relation's",
       {"note", "count", "part", "id"},
       {text("n"), integer(9), integer(4), text("z")}},
      {"a key repeated in the batch and with the stored row: the last row wins",
       {"id", "part", "label", "count"},
       {text("a"), integer(1), text("one"), integer(1), text("b"), integer(1), text("other"), integer(2),
        text("a"), integer(1), text("two"), integer(3), text("a"), integer(2), text("part two"), integer(4),
        text("a"), integer(1), text("three"), integer(5)}},
  };
  for (const Case& c : cases) expect_same_rows(c);
}

TEST(CellTableWrites, ALargeBatchWithManyRepeatedKeysKeepsTheLastOfEach) {
  // Enough rows for SQLite to fill and split many pages within the one
  // statement, the keys drawn from a few hundred so most repeat.
  std::mt19937 random(7);
  std::vector<std::string> ids, labels;
  const std::size_t rows = 20'000;
  for (std::size_t i = 0; i < rows; ++i) {
    ids.push_back("id" + std::to_string(random() % 300));
    labels.push_back("label " + std::to_string(i));
  }
  Case c{"large batch", {"id", "part", "label", "weight"}, {}};
  for (std::size_t i = 0; i < rows; ++i) {
    c.cells.push_back(CellRef::of_text(ids[i]));
    c.cells.push_back(integer(static_cast<std::int64_t>(i % 2)));
    c.cells.push_back(CellRef::of_text(labels[i]));
    c.cells.push_back(integer(static_cast<std::int64_t>(i)));
  }
  expect_same_rows(c);
}

TEST(CellTableWrites, ARefusedBatchWritesNoneOfItsRowsAndSaysWhatTheRowWriteSays) {
  struct Refused {
    const char* what;
    std::vector<std::string> headers;
    std::vector<CellRef> cells;
    // The row import's error for the same rows, unless given here (rows
    // cannot be ragged).
    const char* error = nullptr;
  };
  // Each starts with good rows; the bad one comes last.
  const std::vector<Refused> cases = {
      {"text into Int", {"id", "part", "count"},
       {text("g"), integer(1), integer(1), text("h"), integer(1), text("3")}},
      {"Float into Int key", {"id", "part"}, {text("g"), integer(1), text("h"), CellRef::of_float(1.5)}},
      {"null into a column that is not nullable", {"id", "part", "label"},
       {text("g"), integer(1), text("l"), text("h"), integer(1), CellRef{}}},
      {"Int into a Bool column", {"id", "part", "flag"}, {text("g"), integer(1), integer(1)}},
      {"cells not filling rows", {"id", "part"}, {text("g"), integer(1), text("h")},
       "3 values do not fill rows of 2 columns of 'item'"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = c.error ? c.error : "";
    if (!c.error) {
      auto by_rows = open_items();
      auto rows_error = by_rows->import_rows("item", c.headers, rows_of(c.cells, c.headers.size()));
      ASSERT_FALSE(rows_error);
      expected = rows_error.error().message();
    }
    for (bool in_scope : {false, true}) {
      SCOPED_TRACE(in_scope ? "in a scope" : "on its own");
      auto db = open_items();
      std::optional<datalog::Transaction> scope;
      if (in_scope) {
        auto begun = db->begin_transaction();
        ASSERT_TRUE(begun);
        scope.emplace(std::move(*begun));
      }
      auto refused = db->import_cells("item", c.headers, c.cells);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().message(), expected);
      if (scope) ASSERT_TRUE(scope->commit());  // a refused batch leaves the scope good
      EXPECT_TRUE(stored(*db).empty());
    }
  }
}

TEST(CellTableWrites, KeysThatCompareEqualInAnotherFormKeepTheLastForm) {
  // 1 and 1.0 (an untyped key), 0.0 and -0.0 (a Float key) are one key to
  // SQLite; the row written last gives the key its stored form.
  for (const char* key_type : {"Any", "Float"}) {
    SCOPED_TRACE(key_type);
    auto db = Database::open("mem");
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(fmt::format(":create keyed {{k: {} => v: Int}}", key_type)));
    const std::vector<CellRef> first = {CellRef::of_float(0.0), integer(1)};
    const std::vector<CellRef> second = {std::string(key_type) == "Any" ? integer(0) : CellRef::of_float(-0.0),
                                         integer(2)};
    ASSERT_TRUE((*db)->import_cells("keyed", {"k", "v"}, first));
    ASSERT_TRUE((*db)->import_cells("keyed", {"k", "v"}, second));
    auto read = (*db)->run_script("?[k, v] := *keyed{k, v}");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rows.size(), 1u);
    EXPECT_EQ(read->rows[0][0].to_text(), second[0].to_value().to_text());
    EXPECT_EQ(read->rows[0][1], Value(2));
  }
}

TEST(CellTableWrites, TheWidestRowsTheTableServesAndWiderOnes) {
  // 64 cells a row is the table's width; a 65th column goes row by row.
  for (std::size_t width : {64u, 65u}) {
    SCOPED_TRACE(width);
    std::string create = ":create wide {k: Int => ";
    for (std::size_t i = 1; i < width; ++i) create += (i > 1 ? ", v" : "v") + std::to_string(i) + ": Int";
    create += "}";
    auto db = Database::open("mem");
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(create));
    std::vector<std::string> headers = {"k"};
    for (std::size_t i = 1; i < width; ++i) headers.push_back("v" + std::to_string(i));
    std::vector<CellRef> cells;
    for (std::int64_t row = 0; row < 3; ++row)
      for (std::size_t i = 0; i < width; ++i) cells.push_back(integer(row * 1000 + static_cast<std::int64_t>(i)));
    ASSERT_TRUE((*db)->import_cells("wide", headers, cells));
    std::string last = "v" + std::to_string(width - 1);
    auto read = (*db)->run_script(fmt::format("?[k, {0}] := *wide{{k, {0}}}", last));
    ASSERT_TRUE(read);
    const std::int64_t w = static_cast<std::int64_t>(width) - 1;
    EXPECT_EQ(read->rows, (std::vector<Row>{{Value(0), Value(w)}, {Value(1000), Value(1000 + w)},
                                            {Value(2000), Value(2000 + w)}}));
  }
}

}  // namespace
