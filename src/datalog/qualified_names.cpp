// The index on the last part of qualified names, and the lookup through it;
// see storage.h and Database::keys_qualifying.
//
// The names ending with "::" and a text (`Worker::run`, `a::b::run` for
// run) are no range of the index on names: before this index, a lookup read
// that index end to end, 1–2 s warm and 10–20 s cold on a graph of ten
// million nodes. SQLite keeps this one itself in every write of the table,
// whichever path writes it (a file's graph, a removal, a merge, a script),
// so it can never disagree with the rows; and it is built from SQLite's own
// functions, so that an older program, which registers none of ours, still
// writes a store that has it.
#include <algorithm>

#include <fmt/format.h>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/storage.h"

namespace datalog {

namespace {

struct QualifiedNameHint {
  const char* relation;
  const char* column;
};
const QualifiedNameHint kQualifiedNameHints[] = {{"code_node", "name"}};

// The index of the relation's qualified names, quoted; none when the hints
// give it none.
std::optional<std::pair<std::string, const char*>> qualified_name_index(const RelationSchema& schema) {
  for (const QualifiedNameHint& hint : kQualifiedNameHints)
    if (schema.name == hint.relation && schema.column_index(hint.column) >= 0)
      return std::pair{fmt::format("\"q:{}:{}\"", hint.relation, hint.column), hint.column};
  return std::nullopt;
}

// A text is qualified when it holds "::"; only those rows are indexed, so
// the index of a C tree stays nearly empty.
std::string qualified_condition(std::string_view column) { return fmt::format("instr({}, '::') > 0", column); }

}  // namespace

// The text after the last ':' among the last 64 characters of `operand`
// (all 64 when none is a ':'). Of a text ending with "::" and a name, it is
// the value of "::" and the name itself: that suffix holds a ':', so the
// last ':' of the text lies in it, and its last 64 characters are the
// text's whenever the suffix is as long. Bounded, because SQLite's rtrim
// compares every trimmed character with each one of its set.
std::string qualified_tail_sql(std::string_view operand) {
  const std::string last = fmt::format("substr({}, -64)", operand);
  return fmt::format("substr({0}, length(rtrim({0}, replace({0}, ':', ''))) + 1)", last);
}

base::Result<bool> qualified_name_index_missing(Connection& conn, const RelationSchema& schema) {
  auto index = qualified_name_index(schema);
  if (!index) return false;
  auto present = index_present(conn, index->first);
  if (!present) return std::unexpected(present.error());
  return !*present;
}

base::Status ensure_qualified_name_index(Connection& conn, const RelationSchema& schema) {
  auto index = qualified_name_index(schema);
  if (!index) return {};
  const std::string column = column_name(index->second);
  return conn.exec(fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} ({}) WHERE {}", index->first,
                               table_name(schema.name), qualified_tail_sql(column), qualified_condition(column)));
}

base::Result<std::optional<std::vector<std::string>>> Database::keys_qualifying(const std::string& relation,
                                                                                const std::string& column,
                                                                                std::string_view name) {
  using Keys = std::optional<std::vector<std::string>>;
  auto look = [&](Connection& conn) -> base::Result<Keys> {
    auto found = stored_schema(conn, relation);
    if (!found) return std::unexpected(found.error());
    const RelationSchema& schema = **found;
    auto index = qualified_name_index(schema);
    if (!index || index->second != column) return base::fail("'{}' of '{}' has no index of qualified names", column, relation);
    auto missing = qualified_name_index_missing(conn, schema);
    if (!missing) return std::unexpected(missing.error());
    if (*missing) return Keys();
    // The condition repeats the index's own, word for word: SQLite takes a
    // partial index only for a query that says it holds.
    const std::string quoted = column_name(column);
    const std::string suffix = fmt::format("::{}", name);
    auto rows = conn.query(fmt::format("SELECT {}, {} FROM {} WHERE {} AND {} = {}", column_name(schema.columns[0].name),
                                       quoted, table_name(relation), qualified_condition(quoted),
                                       qualified_tail_sql(quoted), qualified_tail_sql("?1")),
                           {Value(suffix)});
    if (!rows) return std::unexpected(rows.error());
    // Rows of the same last part whose text does not end with the suffix
    // ("b::run" beside "a::b::run" when asked for "a::b::run").
    std::vector<std::string> keys;
    for (const Row& row : *rows)
      if (row.size() == 2 && row[0].is_string() && row[1].is_string() && row[1].as_string().ends_with(suffix))
        keys.push_back(row[0].as_string());
    std::sort(keys.begin(), keys.end());
    return Keys(std::move(keys));
  };
  return on_reading_connection(look);
}

}  // namespace datalog
