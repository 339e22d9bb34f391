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
  std::string_view prefix;
  std::string_view kind;
};

constexpr std::array<StatementRow, 9> kStatements{{
    {true, R"(\bINSERT\s+INTO\s+)", "write"},
    {true, R"(\bUPDATE\s+)", "write"},
    {true, R"(\bDELETE\s+FROM\s+)", "write"},
    {true, R"(\bCREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?)", "ddl"},
    {true, R"(\bALTER\s+TABLE\s+)", "ddl"},
    {true, R"(\bDROP\s+TABLE\s+(?:IF\s+EXISTS\s+)?)", "ddl"},
    {true, R"(\bTRUNCATE\s+(?:TABLE\s+)?)", "ddl"},
    {false, R"(\bFROM\s+)", "read"},
    {false, R"(\bJOIN\s+)", "read"},
}};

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
    (row.is_write ? patterns.writes : patterns.reads).push_back({std::move(*regex), row.kind});
  }
  return patterns;
}

const SqlPatterns& sql_patterns() {
  static const SqlPatterns patterns = build_sql_patterns();
  return patterns;
}

}  // namespace db_lineage
