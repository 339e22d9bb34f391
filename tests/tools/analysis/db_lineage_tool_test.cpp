// `code_db_lineage` over real files: the overview's counts, one table's
// sites, exact table names, a file reached through a symlink read once,
// deleted files and paths outside the root.
#include "tools/analysis/db_lineage_tool.h"

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::node;
using nlohmann::json;

TEST(CodeDbLineage, OverviewSitesAndSymlinkReadOnce) {
  testing_support::TempDir dir;
  testing_support::TempDir outside;
  dir.write("app/query.py", "def q(cur):\n    cur.execute(\"SELECT id FROM orders\")\n");
  dir.write("db/schema.sql", "CREATE TABLE orders (id int);\n");
  outside.write("users.sql", "\nINSERT INTO users VALUES (1);\n");
  std::filesystem::create_symlink(dir.path() / "app", dir.path() / "alias");
  analysis_testing::AnalysisGraph graph(
      {node("a", "q", "FUNCTION", "./app/query.py", 0, 1), node("b", "q", "FUNCTION", "./alias/query.py", 0, 1),
       node("c", "schema.sql", "FILE", "db/schema.sql", 0, 0), node("d", "gone", "FILE", "./gone.sql", 0, 0),
       node("e", "users.sql", "FILE", (outside.path() / "users.sql").string(), 0, 0)},
      {});
  graph.set_root(dir.path());

  // "./alias/query.py" sorts before "./app/query.py" and is the one shown.
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_db_lineage, json{{"table", 5}}),
            "DB lineage: 2 table(s)\n  orders: 2 site(s) (r1 w0 d1)\n  users: 1 site(s) (r0 w1 d0)\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_db_lineage, json{{"table", "orders"}}),
            "Table 'orders' — 2 site(s):\n  [read] alias/query.py:2\n  [ddl] db/schema.sql:1\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_db_lineage, json{{"table", "users"}}),
            fmt::format("Table 'users' — 1 site(s):\n  [write] {}:2\n", (outside.path() / "users.sql").string()));
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_db_lineage, json{{"table", "Orders"}}),
            "No references to table 'Orders'. Known tables: orders, users");
}

// Words of comments and prose are no tables, nor is IF of DROP TABLE IF
// EXISTS; a quoted name in a .sql file the graph does not hold is one.
TEST(CodeDbLineage, OnlyStatementsInStringsAndSqlFilesName) {
  testing_support::TempDir dir;
  dir.write("app/store.py",
            "# Run the UPDATE query FROM the trick below.\n"
            "def load(cur):\n"
            "    \"\"\"Read rows FROM address books, JOIN let them.\"\"\"\n"
            "    cur.execute(\"SELECT name FROM people JOIN pets ON pets.owner = people.id\")\n"
            "    cur.execute('DROP TABLE IF EXISTS old_people')\n"
            "    print('Moved FROM here')\n");
  dir.write("db/schema.sql", "-- FROM comment\nCREATE TABLE \"users\" (id int);\n");
  analysis_testing::AnalysisGraph graph({node("a", "load", "FUNCTION", "./app/store.py", 1, 5)}, {});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_db_lineage, json::object()),
            "DB lineage: 4 table(s)\n  old_people: 1 site(s) (r0 w0 d1)\n  people: 1 site(s) (r1 w0 d0)\n"
            "  pets: 1 site(s) (r1 w0 d0)\n  users: 1 site(s) (r0 w0 d1)\n");
}

TEST(CodeDbLineage, NothingFound) {
  testing_support::TempDir dir;
  dir.write("a.py", "print(1)\n");
  analysis_testing::AnalysisGraph graph({node("a", "a", "FUNCTION", "a.py", 0, 0)}, {});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_db_lineage, json::object()),
            "No SQL table references found in the indexed source.");
}

}  // namespace
