// The index of the rows whose text holds a mark, and the lookup through it;
// see storage.h and Database::keys_marked.
//
// A write that changes a class's fields marks every recorded call whose
// evidence follows a field route: before this index, finding them read the
// whole table of recorded calls (hundreds of thousands of rows on a large
// tree) while the writer was held. The index holds only the marked rows, so
// the lookup reads those alone. SQLite keeps it in every write of the table,
// whichever path writes it, and it is built from SQLite's own functions, so
// an older program, which registers none of ours, still writes a store that
// has it.
#include <fmt/format.h>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/storage.h"

namespace datalog {

namespace {

struct MarkedTextHint {
  const char* relation;
  const char* column;
  // The mark as SQL's char() codes (the text holds control characters).
  const char* mark_codes;
  std::string_view mark;
};
// The field route's mark in a recorded call's evidence.
const MarkedTextHint kMarkedTextHints[] = {{"code_call_site", "evidence", "31, 30", "\x1f\x1e"}};

const MarkedTextHint* marked_text_hint(const RelationSchema& schema) {
  for (const MarkedTextHint& hint : kMarkedTextHints)
    if (schema.name == hint.relation && schema.column_index(hint.column) >= 0 && !schema.columns.empty())
      return &hint;
  return nullptr;
}

std::string marked_index_name(const MarkedTextHint& hint) {
  return fmt::format("m:{}:{}", hint.relation, hint.column);
}

// Word for word in the index and in the lookup: SQLite takes a partial
// index only for a query that says its condition holds.
std::string marked_condition(const MarkedTextHint& hint) {
  return fmt::format("instr({}, char({})) > 0", column_name(hint.column), hint.mark_codes);
}

}  // namespace

base::Result<bool> marked_text_index_missing(Connection& conn, const RelationSchema& schema) {
  const MarkedTextHint* hint = marked_text_hint(schema);
  if (hint == nullptr) return false;
  auto present = index_present(conn, marked_index_name(*hint));
  if (!present) return std::unexpected(present.error());
  return !*present;
}

base::Status ensure_marked_text_index(Connection& conn, const RelationSchema& schema) {
  const MarkedTextHint* hint = marked_text_hint(schema);
  if (hint == nullptr) return {};
  // Keyed by the relation's first column, which the lookup returns: the
  // index alone answers it.
  return conn.exec(fmt::format("CREATE INDEX IF NOT EXISTS \"{}\" ON {} ({}) WHERE {}", marked_index_name(*hint),
                               table_name(schema.name), column_name(schema.columns[0].name),
                               marked_condition(*hint)));
}

base::Result<std::optional<std::vector<std::string>>> Database::keys_marked(const std::string& relation,
                                                                            const std::string& column,
                                                                            std::string_view mark) {
  using Keys = std::optional<std::vector<std::string>>;
  auto look = [&](Connection& conn) -> base::Result<Keys> {
    auto stored = stored_schema(conn, relation);
    if (!stored) return std::unexpected(stored.error());
    const RelationSchema& schema = **stored;
    const MarkedTextHint* hint = marked_text_hint(schema);
    if (hint == nullptr || hint->column != column || hint->mark != mark)
      return base::fail("'{}' of '{}' has no index of texts holding that mark", column, relation);
    auto missing = marked_text_index_missing(conn, schema);
    if (!missing) return std::unexpected(missing.error());
    if (*missing) return Keys();
    const std::string key = column_name(schema.columns[0].name);
    auto rows = conn.query(fmt::format("SELECT DISTINCT {} FROM {} INDEXED BY \"{}\" WHERE {} ORDER BY {}", key,
                                       table_name(relation), marked_index_name(*hint), marked_condition(*hint), key),
                           {});
    if (!rows) return std::unexpected(rows.error());
    std::vector<std::string> keys;
    for (const Row& row : *rows)
      if (!row.empty() && row[0].is_string()) keys.push_back(row[0].as_string());
    return Keys(std::move(keys));
  };
  return on_reading_connection(look);
}

}  // namespace datalog
