// Every way into a relation the store does not hold (reads, scans, writes,
// index upkeep, a script's read and write) refuses with the one text
// callers match on, "Stored relation 'nothing' not found", and leaves the
// store as it was: the relation it does hold still reads the same.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "small_graph_tables.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Value;

// The error text of a failed call; "" when the call succeeded.
template <typename Result>
std::string refusal(const Result& result) {
  return result ? std::string() : result.error().message();
}

TEST(MissingRelation, EveryWayInRefusesWithTheSameText) {
  testing_support::TempDir dir;
  auto opened = Database::open((dir.path() / "graph.datalog").string());
  ASSERT_TRUE(opened) << opened.error().message();
  Database& db = **opened;
  datalog_testing::run(db, datalog_testing::kSmallNodeTable);
  ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value("n0"), Value("f0")}}));

  const std::string missing = "nothing";
  auto no_cells = [](Database::ScannedCells) {};
  const std::vector<std::pair<const char*, std::function<std::string()>>> calls = {
      {"row count", [&] { return refusal(db.row_count(missing)); }},
      {"has rows", [&] { return refusal(db.has_rows(missing)); }},
      {"import", [&] { return refusal(db.import_rows(missing, {"id"}, {{Value("x")}})); }},
      {"text scan", [&] { return refusal(db.scan_text_columns(missing, {"id"}, [](Database::ScannedTexts) {})); }},
      {"cell scan", [&] { return refusal(db.scan_columns(missing, {"id"}, no_cells)); }},
      {"scan in pieces",
       [&] { return refusal(db.scan_columns_in_pieces(missing, {"id"}, 2, [&](std::size_t) { return no_cells; })); }},
      {"secondary index", [&] { return refusal(db.build_secondary_index(missing, "name")); }},
      {"index check", [&] { return refusal(db.any_secondary_index_missing(missing)); }},
      {"kept counts", [&] { return refusal(db.keep_row_counts({"code_node", missing})); }},
      {"rekey", [&] { return refusal(db.rekey_relation(missing, {"id"})); }},
      {"frequent values", [&] { return refusal(db.build_frequent_value_index(missing, 2)); }},
      {"frequent rows", [&] { return refusal(db.rows_of_frequent_values(missing, {"x"})); }},
      {"qualified names", [&] { return refusal(db.keys_qualifying(missing, "name", "a::b")); }},
      {"case variants", [&] { return refusal(db.case_variants(missing, "name", {"x"})); }},
      {"script read", [&] { return refusal(db.run_script("?[id] := *nothing{id}")); }},
      {"script write", [&] { return refusal(db.run_script("?[id] <- [['x']] :put nothing {id}")); }},
      {"script columns", [&] { return refusal(db.run_script("::columns nothing")); }},
  };
  for (const auto& [what, call] : calls)
    EXPECT_EQ(call(), "Stored relation 'nothing' not found") << what;

  auto rows = db.run_script("?[id, name] := *code_node{id, name}");
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->rows.size(), 1u);
  EXPECT_EQ(rows->rows[0][1].as_string(), "f0");
}

}  // namespace
