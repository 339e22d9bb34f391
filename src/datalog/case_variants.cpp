// The indexes that find a column's texts without regard to case, and the
// lookup through them; see storage.h and Database::case_variants.
//
// The resolver matches a call's name with the stored names without regard
// to case, and with the last part of qualified ones (`Worker::Run` for
// run). A name index ordered by bytes holds no range for that, so each
// run read every distinct name: 58,700 pages of the Linux sources' graph
// after every edit the watcher took in, beside the edits that came next.
// A name that is its own lower case is found by the index on names as
// asked; the ones that are not lie in these three, each partial, so that
// code named in lower case costs them nothing:
//   - ASCII texts with a capital, keyed by their lower case;
//   - ASCII texts holding "::", keyed by the lower case of their last part
//     (what qualified_tail_sql gives);
//   - texts that are not plain ASCII (or hold a NUL), keyed as they are:
//     few in code, read whole and folded by the caller, since SQLite's own
//     lower() folds only ASCII (and a build with ICU would fold others
//     differently, which an index must never depend on).
// Built from SQLite's own functions, so an older program, which registers
// none of ours, still keeps them in every write; a bulk load drops them
// and its end builds them again.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/storage.h"

namespace datalog {

namespace {

struct CaseIndexHint {
  const char* relation;
  const char* column;
};
const CaseIndexHint kCaseIndexHints[] = {{"code_node", "name"}};

const CaseIndexHint* case_index_hint(const RelationSchema& schema) {
  for (const CaseIndexHint& hint : kCaseIndexHints)
    if (schema.name == hint.relation && schema.column_index(hint.column) >= 0) return &hint;
  return nullptr;
}

// The three indexes' names (unquoted), keys and conditions over a column.
struct CaseIndex {
  std::string name, key, condition;
};

std::string ascii_only(const std::string& column) {
  return fmt::format("length({0}) = length(CAST({0} AS BLOB))", column);
}

std::array<CaseIndex, 3> case_indexes(const CaseIndexHint& hint) {
  const std::string column = column_name(hint.column);
  const std::string base = fmt::format("{}:{}", hint.relation, hint.column);
  return {{
      {"lc:" + base, fmt::format("lower({})", column), fmt::format("{} <> lower({}) AND {}", column, column, ascii_only(column))},
      {"lq:" + base, fmt::format("lower({})", qualified_tail_sql(column)),
       fmt::format("instr({}, '::') > 0 AND {}", column, ascii_only(column))},
      {"lu:" + base, column, fmt::format("length({0}) <> length(CAST({0} AS BLOB))", column)},
  }};
}

}  // namespace

base::Result<bool> case_indexes_missing(Connection& conn, const RelationSchema& schema) {
  const CaseIndexHint* hint = case_index_hint(schema);
  if (hint == nullptr) return false;
  const auto indexes = case_indexes(*hint);
  auto rows = conn.query("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN (?1, ?2, ?3)",
                         {Value(indexes[0].name), Value(indexes[1].name), Value(indexes[2].name)});
  if (!rows) return std::unexpected(rows.error());
  return rows->empty() || rows->front().empty() || !rows->front()[0].is_int() ||
         rows->front()[0].as_int() != static_cast<std::int64_t>(indexes.size());
}

base::Status ensure_case_indexes(Connection& conn, const RelationSchema& schema) {
  const CaseIndexHint* hint = case_index_hint(schema);
  if (hint == nullptr) return {};
  for (const CaseIndex& index : case_indexes(*hint))
    // The text itself beside the key: a lookup reads the index alone.
    if (auto made = conn.exec(fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} ({}{}) WHERE {}", column_name(index.name),
                                          table_name(schema.name), index.key,
                                          index.key == column_name(hint->column) ? "" : ", " + column_name(hint->column),
                                          index.condition));
        !made)
      return made;
  return {};
}

base::Status drop_case_indexes(Connection& conn, const RelationSchema& schema) {
  const CaseIndexHint* hint = case_index_hint(schema);
  if (hint == nullptr) return {};
  for (const CaseIndex& index : case_indexes(*hint))
    if (auto dropped = conn.exec(fmt::format("DROP INDEX IF EXISTS {}", column_name(index.name))); !dropped) return dropped;
  return {};
}

base::Result<std::optional<std::vector<std::string>>> Database::case_variants(const std::string& relation,
                                                                              const std::string& column,
                                                                              const std::vector<std::string>& lower_texts) {
  using Texts = std::optional<std::vector<std::string>>;
  auto look = [&](Connection& conn) -> base::Result<Texts> {
    auto schema = stored_schema(conn, relation);
    if (!schema) return std::unexpected(schema.error());
    const CaseIndexHint* hint = case_index_hint(**schema);
    if (hint == nullptr || hint->column != column)
      return base::fail("'{}' of '{}' has no indexes for case", column, relation);
    const auto indexes = case_indexes(*hint);
    const std::string table = table_name(relation);
    // The texts asked, as one parameter; each query's condition repeats its
    // index's own word for word (SQLite takes a partial index only for a
    // query that says it holds), and all of them read in one snapshot.
    std::string asked = "[";
    for (const std::string& text : lower_texts) asked += (asked.size() > 1 ? "," : "") + Value(text).to_json();
    asked += "]";
    const std::string wanted = "(SELECT value FROM json_each(?1))";
    // A qualified text ending with "::" and a part is keyed by what the same
    // expression gives of "::" and that part (both end alike, and the key
    // reads only the end; see qualified_tail_sql), whatever its length or
    // colons.
    const std::string wanted_tails =
        fmt::format("(SELECT {} FROM json_each(?1))", qualified_tail_sql("('::' || value)"));
    const std::string statements[] = {
        fmt::format("SELECT DISTINCT {0} FROM {1} WHERE {2} IN {3} AND {4}", column_name(column), table, indexes[0].key,
                    wanted, indexes[0].condition),
        fmt::format("SELECT DISTINCT {0} FROM {1} WHERE {2} IN {3} AND {4}", column_name(column), table, indexes[1].key,
                    wanted_tails, indexes[1].condition),
        fmt::format("SELECT DISTINCT {0} FROM {1} WHERE {2}", column_name(column), table, indexes[2].condition),
    };
    const bool own_snapshot = &conn != writer_.get();
    if (own_snapshot)
      if (auto begun = conn.exec("BEGIN"); !begun) return std::unexpected(begun.error());
    auto read = [&]() -> base::Result<Texts> {
      auto missing = case_indexes_missing(conn, **schema);
      if (!missing) return std::unexpected(missing.error());
      if (*missing) return Texts();
      std::vector<std::string> texts;
      for (const std::string& sql : statements) {
        const bool bound = sql.find("?1") != std::string::npos;
        auto rows = conn.query(sql, bound ? std::vector<Value>{Value(asked)} : std::vector<Value>{});
        if (!rows) return std::unexpected(rows.error());
        for (const Row& row : *rows)
          if (!row.empty() && row[0].is_string()) texts.push_back(row[0].as_string());
      }
      std::sort(texts.begin(), texts.end());
      texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
      return Texts(std::move(texts));
    };
    auto found = read();
    if (own_snapshot) (void)conn.exec(found ? "COMMIT" : "ROLLBACK");
    return found;
  };
  return on_reading_connection(look);
}

}  // namespace datalog
