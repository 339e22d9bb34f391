// SQL table lineage: table accesses found in a text, their grouping by
// table, and the lineage pass's nodes and edges on real parses.
#include "analysis/lineage/sql_lineage_pass.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/lineage/table_access.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"

namespace {

std::vector<std::string> access_rows(std::string_view text) {
  std::vector<std::string> rows;
  // This calls the form without a path, which reads the text as it stands. The tests on source
  // files below pass a path, which brings in the rules about string literals.
  for (const auto& a : db_lineage::extract_tables(text)) rows.push_back(fmt::format("{} {} {}", a.kind, a.table, a.line));
  return rows;
}

TEST(SqlLineage, TableAccessesOfStatements) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"INSERT INTO orders SELECT * FROM carts", {"write orders 1", "read carts 1"}},
      {"DELETE FROM logins WHERE id = ?", {"write logins 1"}},
      {"CREATE TABLE IF NOT EXISTS audit_log (id INT)", {"ddl audit_log 1"}},
      {"TRUNCATE TABLE t; TRUNCATE u", {"ddl t 1", "ddl u 1"}},
      {"DROP TABLE IF EXISTS tmp; ALTER TABLE `logs` ADD x", {"ddl tmp 1", "ddl logs 1"}},
      {"UPDATE public.users SET a = 1", {"write public.users 1"}},
      {R"(SELECT * FROM "Users" u JOIN [dbo].[Orders] o ON u.id = o.uid)", {"read Users 1", "read dbo.Orders 1"}},
      {"select * from users", {}},
      {"FROM where JOIN on UPDATE SET", {}},
      {R"(SELECT 1 FROM "select")", {"read select 1"}},
      {"SELECT a FROM t UNION SELECT b FROM t", {"read t 1"}},
      {"SELECT a FROM t\n\nUNION SELECT b FROM t", {"read t 1", "read t 3"}},
      {"SELECT * FROM a; INSERT INTO b VALUES (1)", {"read a 1", "write b 1"}},
      {"-- caf\xe9 (Latin-1)\nSELECT * FROM t", {"read t 2"}},  // one bad byte blinds nothing
      // A quoted "name" over several lines is prose, not a table.
      {"text from \"the typing\nmodule\"\nSELECT y FROM t", {"read t 3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(access_rows(c.text), c.expected) << c.text;
}

// In a source file a statement lies in one literal or in literals the
// language joins; a keyword and a name in two literals with code between
// them are two texts (a table of trace names in a C header: "UPDATE" then
// "ALLOC" in the next entry).
TEST(SqlLineage, AStatementSpansOnlyLiteralsTheLanguageJoins) {
  struct Case {
    const char* path;
    const char* source;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"./q.c", "const char *q = \"UPDATE \"\n    \"users SET a = 1\";\n", {"write users 2"}},
      {"./q.js", "const q = \"UPDATE \" +\n  'users SET a = 1';\n", {"write users 2"}},
      {"./t.h", "\tE_(afs_server_trace_update,\t\t\"UPDATE\")\n\n#define traces \\\n\tEM(trace_alloc,\t\"ALLOC   \") \\\n", {}},
      {"./q.py", "run(\"DELETE FROM\", table_name)\nrun(\"x\", \"logins\")\n", {}},
      {"./q.sql", "UPDATE /* the accounts */ accounts SET a = 1;\n", {"write accounts 1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    // The path decides how the source is split into texts, so the extension in each case matters
    // as much as the source does.
    for (const auto& a : db_lineage::extract_tables(c.source, c.path))
      rows.push_back(fmt::format("{} {} {}", a.kind, a.table, a.line));
    EXPECT_EQ(rows, c.want) << c.path;
  }
}

// Strings of prose hold the keywords too (error texts and docstrings of a
// database layer): a name counts only where SQL's keyword order puts a table,
// and only when it is an identifier.
TEST(SqlLineage, StringsCountOnlyInTheOrderOfAStatement) {
  struct Case {
    const char* literal;
    std::vector<std::string> want;
  };
  // A placeholder is no identifier, so `%s` gives nothing, and idx_%(table)s is not cut down to
  // idx_. A name defined by WITH is not a stored table: of the two reads in that case only
  // sqlite_master counts. unnest( is a function call, so only the joined pg_attribute is reported.
  // The case with "SELECT * FROM foo WHERE" shows that a real statement inside prose is still
  // found.
  const Case cases[] = {
      {"FOR UPDATE OF is not supported on this database backend.", {}},
      {"Return the FOR UPDATE SQL clause to lock rows.", {}},
      {"An UPDATE SQL query.", {}},
      {"Run the UPDATE query FROM the trick below.", {}},
      {"SQL for a constraint during a CREATE TABLE statement, or an ALTER TABLE statement and a list.", {}},
      {"SELECT r.`%s` FROM `%s` AS r LEFT JOIN `%s` AS d ON r.x = d.y", {}},
      {"DROP TABLE idx_%(table)s_%(column)s", {}},
      {"Used for tables in FROM clause; for example SELECT * FROM foo WHERE c", {"read foo 1"}},
      {"WITH tables AS (SELECT name FROM sqlite_master) SELECT name FROM tables", {"read sqlite_master 1"}},
      {"SELECT a FROM unnest(c.keys) JOIN pg_attribute AS ca ON a = ca.n", {"read pg_attribute 1"}},
      {"UPDATE users AS u SET a = 1 FROM orders o", {"write users 1", "read orders 1"}},
      {"UPDATE users u SET a = 1", {"write users 1"}},
      {"ALTER TABLE logs ADD COLUMN x int", {"ddl logs 1"}},
      {"CREATE TABLE copy AS SELECT * FROM src", {"ddl copy 1", "read src 1"}},
      {"DROP TABLE old; TRUNCATE t CASCADE", {"ddl old 1", "ddl t 1"}},
  };
  for (const Case& c : cases) {
    const std::string source = fmt::format("q = \"{}\"\n", c.literal);
    std::vector<std::string> rows;
    for (const auto& a : db_lineage::extract_tables(source, "./q.py"))
      rows.push_back(fmt::format("{} {} {}", a.kind, a.table, a.line));
    EXPECT_EQ(rows, c.want) << c.literal;
  }
}

TEST(SqlLineage, UniqueTablesGroupsSitesAcrossFiles) {
  using db_lineage::TableAccess;
  auto tables = db_lineage::unique_tables({
      {"./b.py", {{"users", "write", 4}, {"orders", "read", 2}}},
      {"./a.py", {{"users", "read", 9}, {"users", "read", 9}, {"users", "read", 3}}},
  });
  std::vector<std::string> rows;
  for (const auto& [table, sites] : tables)
    for (const auto& [file, kind, line] : sites) rows.push_back(fmt::format("{} {} {} {}", table, file, kind, line));
  EXPECT_EQ(rows, (std::vector<std::string>{"orders ./b.py read 2", "users ./a.py read 3", "users ./a.py read 9",
                                            "users ./b.py write 4"}));
}

struct PassRows {
  std::vector<std::string> nodes;
  std::vector<std::string> edges;
};

// Runs the pass on a real parse and flattens its nodes and edges into text rows, in the order the
// pass returns them, so a failed comparison prints readable values.
PassRows lineage_of(std::string_view path, std::string_view source) {
  auto parsed = parser::parse_source_file(path, source);
  // The ASSERT macros of GoogleTest return without a value and cannot be used in a function that
  // returns one. The failure is recorded here, and the check below returns empty rows before the
  // parse result is dereferenced.
  EXPECT_TRUE(parsed.has_value());
  PassRows rows;
  if (!parsed) return rows;
  auto [nodes, edges] = db_lineage::sql_lineage_pass(parsed->file_path, source, *parsed);
  for (const auto& n : nodes)
    rows.nodes.push_back(fmt::format("{} {} {} {} L{}-{}", n.id, n.name, n.node_type, n.file_path, n.start_line, n.end_line));
  // The relation is printed by name, so a read, a write and a change of schema on the same table
  // stay distinct rows.
  for (const auto& e : edges)
    rows.edges.push_back(fmt::format("{} -> {} {} {} L{}", e.source, e.target, parser::edge_relation_name(e.relation),
                                     e.target_name.value_or("-"), e.call_line));
  return rows;
}

// Builds the id the way the graph does. It matches an edge's source only when the path is the very
// string given to lineage_of.
std::string function_id(std::string_view path, std::string_view name) {
  return graph::node_id(path, parser::NodeKind::Function, name);
}

TEST(SqlLineage, InsertAndSelectInPythonAndJavaScript) {
  struct Case {
    const char* path;
    const char* source;
    const char* writer;
    const char* reader;
    std::uint64_t write_line;
    std::uint64_t read_line;
  } cases[] = {
      {"./app/repo.py",
       "def save_order(db, order):\n"
       "    db.execute(\"INSERT INTO orders (id) VALUES (?)\", (order.id,))\n"
       "    db.execute(\"INSERT INTO orders (id) VALUES (?)\", (order.id,))\n"
       "\n"
       "def load_orders(db):\n"
       "    return db.execute(\"SELECT * FROM orders\")\n",
       "save_order", "load_orders", 2, 6},
      {"./web/store.js",
       "async function addUser(client, name) {\n"
       "  await client.query(`INSERT INTO orders (name) VALUES ($1)`, [name]);\n"
       "  await client.query(`INSERT INTO orders (name) VALUES ($1)`, [name]);\n"
       "}\n"
       "async function findUser(client, id) {\n"
       "  return client.query('SELECT * FROM orders WHERE id = $1', [id]);\n"
       "}\n",
       "addUser", "findUser", 2, 6},
  };
  for (const Case& c : cases) {
    PassRows rows = lineage_of(c.path, c.source);
    // One node per table, carrying the first access; one edge per relation
    // and symbol, carrying its first line.
    EXPECT_EQ(rows.nodes, std::vector<std::string>{fmt::format("table:orders orders table {} L{}-{}", c.path,
                                                               c.write_line, c.write_line)})
        << c.path;
    EXPECT_EQ(rows.edges,
              (std::vector<std::string>{
                  fmt::format("{} -> table:orders WRITES_TABLE orders L{}", function_id(c.path, c.writer), c.write_line),
                  fmt::format("{} -> table:orders READS_TABLE orders L{}", function_id(c.path, c.reader), c.read_line)}))
        << c.path;
  }
}

// An access outside functions goes to the last function whose stored start row is not greater than
// the access line, or to the file when there is none. The lines count from 1 and the rows from 0,
// which moves the boundary up by one line.
TEST(SqlLineage, AttributionComparesOneBasedLinesWithStoredRows) {
  const char* path = "./jobs.py";
  PassRows rows = lineage_of(path,
                             "FAR = \"SELECT 1 FROM far\"\n"
                             "FAR2 = \"SELECT 1 FROM far2\"\n"
                             "NEAR = \"SELECT 1 FROM near\"\n"
                             "def f():\n"
                             "    return 1\n"
                             "AFTER = \"DROP TABLE after\"\n");
  // A file node uses the path twice, as the place and as the name.
  const std::string file = graph::node_id(path, parser::NodeKind::File, path);
  const std::string f = function_id(path, "f");
  EXPECT_EQ(rows.edges, (std::vector<std::string>{
                            file + " -> table:far READS_TABLE far L1",
                            file + " -> table:far2 READS_TABLE far2 L2",
                            f + " -> table:near READS_TABLE near L3",  // the line just above f's first line
                            f + " -> table:after ALTERS_TABLE after L6",
                        }));
}

}  // namespace
