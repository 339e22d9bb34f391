// The SQL statement expressions; see sql_patterns.h.
#include "analysis/lineage/sql_patterns.h"

#include <array>
#include <string>

namespace db_lineage {
namespace {

// A double-quoted, backquoted, bracketed or plain name.
constexpr std::string_view kNamePart = R"((?:"[^"]+"|`[^`]+`|\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_$]*))";

struct StatementRow {
  bool is_write;
  // Optional parts of a prefix use non-capturing (?:...) groups, because the table name appended
  // after it must remain capture group 1.
  std::string_view prefix;
  std::string_view kind;
  std::string_view keyword;
};

// The flag picks the list and kind labels the access, so the ddl rows also land in writes. Those
// run first and claim the name's position: in DELETE FROM t the DELETE row takes t, and the FROM
// row then skips it.
constexpr std::array<StatementRow, 9> kStatements{{
    {true, R"(\bINSERT\s+INTO\s+)", "write", "INSERT"},
    {true, R"(\bUPDATE\s+)", "write", "UPDATE"},
    {true, R"(\bDELETE\s+FROM\s+)", "write", "DELETE"},
    {true, R"(\bCREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?)", "ddl", "CREATE"},
    {true, R"(\bALTER\s+TABLE\s+)", "ddl", "ALTER"},
    {true, R"(\bDROP\s+TABLE\s+(?:IF\s+EXISTS\s+)?)", "ddl", "DROP"},
    {true, R"(\bTRUNCATE\s+(?:TABLE\s+)?)", "ddl", "TRUNCATE"},
    {false, R"(\bFROM\s+)", "read", "FROM"},
    {false, R"(\bJOIN\s+)", "read", "JOIN"},
}};

// Yields one group holding a name and at most one dotted part after it: public."users" is captured
// whole, while a.b.c gives a.b.
std::string table_name_expression() {
  return "(" + std::string(kNamePart) + R"((?:\.)" + std::string(kNamePart) + ")?)";
}

}  // namespace

SqlPatterns build_sql_patterns() {
  const std::string table_name = table_name_expression();
  SqlPatterns patterns;
  for (const StatementRow& row : kStatements) {
    auto regex = base::Regex::compile(std::string(row.prefix) + table_name);
    if (!regex) continue;
    (row.is_write ? patterns.writes : patterns.reads).push_back({std::move(*regex), row.kind, row.keyword});
  }
  return patterns;
}

const SqlPatterns& sql_patterns() {
  static const SqlPatterns patterns = build_sql_patterns();
  return patterns;
}

}  // namespace db_lineage
