// The index on edge targets holds each edge's call line, so that the
// callers of a name with their call lines are one range of the index and
// no look-up of each edge; a store made with the older index on targets
// alone keeps answering through it, counts it as present (an opening
// builds nothing), and gets the new one once in its place.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/parser.h"
#include "datalog/sql_compiler.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Row;
using datalog::Value;

// The key is source, target and relation, so one source can both call a target and use it as a
// type in two separate rows. The imports below leave target_name to its default.
constexpr const char* kCreateEdge =
    ":create code_edge {source: String, target: String, relation: String => target_name: String default '', "
    "call_line: Int default 0}";
// The callers() rows and the checked plan both come from this one script, so the plan tested
// belongs to the read whose answers are compared. $ends is a list parameter that each user binds.
constexpr const char* kCallersScript =
    "?[source, target, call_line] := *code_edge{source, target, relation, call_line}, relation = \"CALLS\", "
    "is_in(target, $ends)";

// Runs SQL over a plain SQLite connection, past Database, to put a store into a state the engine
// would not make itself. Without SQLITE_OPEN_CREATE, a wrong path fails instead of making an empty
// store.
void exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // A failed statement is only recorded here, not returned on, so the connection is still closed
  // below.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Gives the whole sorted list of the table's matching indexes, so comparing it with a one-name
// vector also fails when a second index is left beside the expected one.
std::vector<std::string> edge_indexes(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE 'i:code_edge:%' ORDER BY name",
                     -1, &stmt, nullptr);
  std::vector<std::string> names;
  while (sqlite3_step(stmt) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  // The statement has to go first: sqlite3_close refuses to close a connection that still has an
  // unfinalized statement.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return names;
}

// SQLite's plan of the SQL the engine compiles the callers' read to.
std::string callers_plan(const std::string& path) {
  auto conn = datalog::Connection::open(path, 1000);
  EXPECT_TRUE(conn);
  auto catalog = datalog::load_catalog(**conn);
  EXPECT_TRUE(catalog);
  auto script = datalog::parse_script(kCallersScript);
  EXPECT_TRUE(script);
  const datalog::Params params{{"ends", Value(datalog::List{Value("t1")})}};
  datalog::CompileContext context;
  // The context holds only the addresses of catalog and params, so both must outlive the
  // compile_rule call.
  context.catalog = &*catalog;
  context.params = &params;
  auto query = datalog::compile_rule(script->blocks.at(0).rules.at(0), context);
  EXPECT_TRUE(query) << (query ? "" : query.error().message());
  // EXPLAIN QUERY PLAN describes the read without running it, so no parameter values are passed.
  auto plan = (*conn)->query("EXPLAIN QUERY PLAN " + query->sql, {});
  EXPECT_TRUE(plan);
  std::string text;
  // The last column of each plan row is SQLite's readable description of that step.
  for (const Row& row : *plan)
    if (!row.empty() && row.back().is_string()) text += row.back().as_string() + "\n";
  return text;
}

std::vector<Row> callers(Database& db) {
  auto rows = db.run_script(kCallersScript, {{"ends", Value(datalog::List{Value("t1"), Value("t2")})}});
  EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
  return rows ? rows->rows : std::vector<Row>{};
}

void put_edges(Database& db) {
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(db.import_rows("code_edge", {"source", "target", "relation", "call_line"},
                               {{Value("s" + std::to_string(i)), Value(i % 3 ? "t1" : "t2"), Value("CALLS"),
                                 Value(std::int64_t{i + 1})},
                                {Value("s" + std::to_string(i)), Value("t1"), Value("USES_TYPE"), Value(std::int64_t{0})}}));
}

TEST(EdgeTargetIndex, ACallersReadIsOneRangeOfTheIndexWithTheCallLines) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  auto db = Database::open(path);
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->run_script(kCreateEdge));
  put_edges(**db);
  EXPECT_EQ(edge_indexes(path), (std::vector<std::string>{"i:code_edge:target:call_line"}));
  // SQLite writes COVERING only when every column the read needs comes from the index, so the word
  // itself proves that no table row is looked up.
  EXPECT_NE(callers_plan(path).find("COVERING INDEX i:code_edge:target:call_line"), std::string::npos)
      << callers_plan(path);
  auto present = (*db)->has_secondary_index("code_edge", "target");
  ASSERT_TRUE(present);
  EXPECT_TRUE(*present);
  EXPECT_EQ(callers(**db).size(), 50u);
}

TEST(EdgeTargetIndex, AnOlderStoreKeepsItsIndexUntilItIsReplacedOnceWithTheSameAnswers) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  std::vector<Row> answers;
  {
    // The block closes this Database before the indexes are swapped over another connection.
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(kCreateEdge));
    put_edges(**db);
    answers = callers(**db);
  }
  // The store as an older version left it: the index on targets alone.
  exec(path, "DROP INDEX \"i:code_edge:target:call_line\"; CREATE INDEX \"i:code_edge:target\" ON \"r:code_edge\" (\"target\")");

  auto db = Database::open(path);
  ASSERT_TRUE(db);
  // Opening builds nothing: the older index answers the same reads.
  EXPECT_EQ(edge_indexes(path), (std::vector<std::string>{"i:code_edge:target"}));
  // The two questions differ on an older store: nothing counts as missing, since the old index
  // serves, yet has_secondary_index is true only once the new one exists.
  auto missing = (*db)->any_secondary_index_missing("code_edge");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  auto present = (*db)->has_secondary_index("code_edge", "target");
  ASSERT_TRUE(present);
  EXPECT_FALSE(*present);
  // Vectors are compared, so the older index must give the same rows in the same order.
  EXPECT_EQ(callers(**db), answers);
  // A write on the older store keeps its index.
  ASSERT_TRUE((*db)->import_rows("code_edge", {"source", "target", "relation", "call_line"},
                                 {{Value("s99"), Value("t2"), Value("CALLS"), Value(std::int64_t{7})}}));
  // Taken afresh as the baseline for the replacement: the 50 calls plus the one from s99.
  answers = callers(**db);
  EXPECT_EQ(answers.size(), 51u);

  ASSERT_TRUE((*db)->replace_retired_indexes());
  EXPECT_EQ(edge_indexes(path), (std::vector<std::string>{"i:code_edge:target:call_line"}));
  present = (*db)->has_secondary_index("code_edge", "target");
  ASSERT_TRUE(present);
  EXPECT_TRUE(*present);
  EXPECT_EQ(callers(**db), answers);
  // Once replaced there is nothing more to do.
  ASSERT_TRUE((*db)->replace_retired_indexes());
  EXPECT_EQ(edge_indexes(path), (std::vector<std::string>{"i:code_edge:target:call_line"}));
}

TEST(EdgeTargetIndex, ABulkLoadOnAnOlderStoreLeavesTheNewIndexOnly) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  {
    auto db = Database::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->run_script(kCreateEdge));
  }
  // The swap is made while the table is still empty, so all the rows arrive through the bulk load
  // below.
  exec(path, "DROP INDEX \"i:code_edge:target:call_line\"; CREATE INDEX \"i:code_edge:target\" ON \"r:code_edge\" (\"target\")");
  auto db = Database::open(path);
  ASSERT_TRUE(db);
  {
    auto scope = (*db)->begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE((*db)->begin_bulk_load({"code_edge"}));
    put_edges(**db);
    ASSERT_TRUE((*db)->end_bulk_load());
    // edge_indexes reads through its own connection and sees committed changes only, so the commit
    // must come before that check.
    ASSERT_TRUE(scope->commit());
  }
  EXPECT_EQ(edge_indexes(path), (std::vector<std::string>{"i:code_edge:target:call_line"}));
  EXPECT_EQ(callers(**db).size(), 50u);
}

}  // namespace
