// Table accesses found in a text by the SQL statement expressions, and
// their grouping by table across files.
//
// The scan is textual: string literals, comments and code alike, upper-case
// keywords only. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace db_lineage {

struct TableAccess {
  std::string table;           // quotes, backticks and brackets removed; schema prefix kept
  std::string_view kind;       // "read", "write" or "ddl" (a built-in text)
  std::uint64_t line = 0;      // one-based line of the name's first character
  bool operator==(const TableAccess&) const = default;
};

// The accesses in text order, each (table, kind, line) once. A name right
// after a write opening is not also a read (DELETE FROM t is one write).
std::vector<TableAccess> extract_tables(std::string_view text);

// The same over a file: a .sql file without its comments; any other
// file's string literals only (comments and code are not SQL), where a
// name counts only in SQL's keyword order (UPDATE name SET, CREATE TABLE
// name (, ALTER TABLE name ADD, DROP TABLE name at the statement's end, a
// FROM after SELECT or DELETE, a JOIN after such a FROM), never as a name a
// template goes on filling, a function after FROM or a WITH clause's own.
// Anywhere, a table name is an identifier (a quoted `%s` is none).
std::vector<TableAccess> extract_tables(std::string_view text, std::string_view path);

// One site of a table: (file path, kind, line).
using TableSite = std::tuple<std::string, std::string, std::uint64_t>;

// Table name (ascending byte order) to its sites, each list sorted by file
// path, kind and line, equal neighbours removed.
std::map<std::string, std::vector<TableSite>> unique_tables(
    const std::vector<std::pair<std::string, std::vector<TableAccess>>>& files);

}  // namespace db_lineage
