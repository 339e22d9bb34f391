// Change counters; see change_counts.h.
//
// The resolver lists the C headers and reads every header's includes at
// each run that links a C caller: 14,000 pages of the Linux sources' graph
// read after every edit the watcher took in, while an edit of a .c file
// changes none of them. The "includes" counter moves with every write of
// an IMPORTS edge, an import node or a file node (named by its path), so a
// copy of the listing and the includes labelled with the counter's value
// is good while the counter holds it. Only a write can be missed by no
// trigger: an update of a key column, which the engine never makes (an
// INSERT OR REPLACE that replaces a row fires the insert trigger).
//
// The "header_includes" counter moves only with the rows of C headers:
// their file nodes and the IMPORTS edges going out of them (no import
// node: its id and name are the include's text, whichever file has it).
// What the resolver makes of the headers (their includes, the closures
// resolved from them) depends on those alone, and holds while a burst of
// new .c files moves the "includes" counter at every write.
// A counter only ever grows within a store; a reader compares it for
// equality, so a store replaced by another (a backup put back) is told
// apart by the write stamp's store id, which the reader checks as well.
#include "datalog/change_counts.h"

#include <array>

#include <fmt/format.h>

#include "datalog/frequent_value_hints.h"

namespace datalog {

namespace {

constexpr const char* kCounterTable = "\"_dl_change_count\"";

struct ChangeCountHint {
  const char* counter;
  const char* relation;
  // Whether a row (NEW or OLD, as {0}) is one the counter watches.
  const char* watched;
  // The columns whose update changes what the counter watches.
  const char* updated_columns;
  // The columns the triggers read: a relation without them is not watched.
  std::array<const char*, 2> columns;
};

// Rows of C headers, as parser::is_c_header_path tells them by their
// endings: a file node named by a header's path (letter case kept), and
// an edge going out of one, whose id ends with the path cleaned and
// lower-cased (graph::node_id, under either stem). An edge of another file
// so ending moves the counter too, which only makes a reader read again.
#define CVN_HEADER_ENDINGS(column, dot)                                                                     \
  "(" column " GLOB '*" dot "h' OR " column " GLOB '*" dot "hh' OR " column " GLOB '*" dot "hpp' OR " column \
  " GLOB '*" dot "hxx' OR " column " GLOB '*" dot "inl' OR " column " GLOB '*" dot "ipp' OR " column         \
  " GLOB '*" dot "tpp' OR " column " GLOB '*" dot "tcc')"

constexpr ChangeCountHint kChangeCountHints[] = {
    {"includes", "code_edge", "{0}.\"relation\" = 'IMPORTS'", nullptr, {"relation", "relation"}},
    {"includes", "code_node", "(substr({0}.\"id\", 1, 7) = 'import_' OR substr({0}.\"name\", 1, 2) = './')", "name",
     {"id", "name"}},
    {"header_includes", "code_edge",
     "{0}.\"relation\" = 'IMPORTS' AND " CVN_HEADER_ENDINGS("{0}.\"source\"", "_"), nullptr, {"relation", "source"}},
    {"header_includes", "code_node",
     "substr({0}.\"name\", 1, 2) = './' AND " CVN_HEADER_ENDINGS("{0}.\"name\"", "."), "name", {"id", "name"}},
};
#undef CVN_HEADER_ENDINGS

std::string trigger_name(const ChangeCountHint& hint, const char* event) {
  return fmt::format("\"_dl_change_count:{}:{}:{}\"", hint.counter, hint.relation, event);
}

std::string watched(const ChangeCountHint& hint, std::string_view row) {
  return fmt::format(fmt::runtime(hint.watched), row);
}

std::size_t triggers_of(const ChangeCountHint& hint) { return hint.updated_columns ? 3 : 2; }

bool watches(const ChangeCountHint& hint, const Catalog& catalog) {
  auto it = catalog.find(hint.relation);
  if (it == catalog.end()) return false;
  for (const char* column : hint.columns)
    if (it->second.column_index(column) < 0) return false;
  return true;
}

}  // namespace

base::Status keep_change_counts(Connection& conn, const Catalog& catalog) {
  if (auto made = conn.exec(fmt::format("CREATE TABLE IF NOT EXISTS {} (counter PRIMARY KEY, counted NOT NULL) "
                                        "WITHOUT ROWID",
                                        kCounterTable));
      !made)
    return made;
  for (const ChangeCountHint& hint : kChangeCountHints) {
    if (!watches(hint, catalog)) continue;
    const std::string table = table_name(hint.relation);
    const std::string bump = fmt::format("UPDATE {} SET counted = counted + 1 WHERE counter = {};", kCounterTable,
                                         sql_text_literal(hint.counter));
    std::string statements[] = {
        // Moved on every install: writes made while the triggers were
        // missing went uncounted, so whatever was read before is stale.
        fmt::format("INSERT INTO {} (counter, counted) VALUES ({}, 0) ON CONFLICT (counter) DO UPDATE SET counted = "
                    "counted + 1",
                    kCounterTable, sql_text_literal(hint.counter)),
        fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER INSERT ON {} WHEN {} BEGIN {} END",
                    trigger_name(hint, "insert"), table, watched(hint, "NEW"), bump),
        fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER DELETE ON {} WHEN {} BEGIN {} END",
                    trigger_name(hint, "delete"), table, watched(hint, "OLD"), bump),
        hint.updated_columns
            ? fmt::format("CREATE TRIGGER IF NOT EXISTS {0} AFTER UPDATE OF \"{1}\" ON {2} WHEN ({3} OR {4}) AND "
                          "OLD.\"{1}\" IS NOT NEW.\"{1}\" BEGIN {5} END",
                          trigger_name(hint, "update"), hint.updated_columns, table, watched(hint, "OLD"),
                          watched(hint, "NEW"), bump)
            : std::string(),
    };
    for (const std::string& statement : statements)
      if (!statement.empty())
        if (auto done = conn.exec(statement); !done) return done;
  }
  return {};
}

base::Status drop_change_counts(Connection& conn, const std::string& relation) {
  for (const ChangeCountHint& hint : kChangeCountHints) {
    if (relation != hint.relation) continue;
    for (const char* event : {"insert", "delete", "update"})
      if (auto dropped = conn.exec(fmt::format("DROP TRIGGER IF EXISTS {}", trigger_name(hint, event))); !dropped)
        return dropped;
  }
  return {};
}

base::Result<std::optional<std::int64_t>> change_count(Connection& conn, const std::string& counter) {
  std::string names;
  std::size_t wanted = 0;
  for (const ChangeCountHint& hint : kChangeCountHints) {
    if (counter != hint.counter) continue;
    for (const char* event : {"insert", "delete", "update"}) {
      if (std::string_view(event) == "update" && !hint.updated_columns) continue;
      const std::string quoted = trigger_name(hint, event);
      names += (names.empty() ? "" : ", ") + sql_text_literal(quoted.substr(1, quoted.size() - 2));
    }
    wanted += triggers_of(hint);
  }
  if (wanted == 0) return base::fail("no change counter '{}'", counter);
  const std::string in_place =
      fmt::format("(SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND name IN ({})) = {}", names, wanted);
  // The table exists wherever the triggers do (they are made after it).
  auto listed = conn.query("SELECT " + in_place, {});
  if (!listed) return std::unexpected(listed.error());
  if (listed->empty() || listed->front().empty() || !listed->front()[0].is_int() || listed->front()[0].as_int() != 1)
    return std::nullopt;
  auto rows = conn.query(fmt::format("SELECT counted FROM {} WHERE counter = ?1 AND {}", kCounterTable, in_place),
                         {Value(counter)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || rows->front().empty() || !rows->front()[0].is_int()) return std::nullopt;
  return rows->front()[0].as_int();
}

}  // namespace datalog
