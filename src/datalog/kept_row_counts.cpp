// Kept row counts; see kept_row_counts.h.
//
// The index state's snapshot asks for the number of nodes and edges after
// every run of the resolver: COUNT(*) walks the smallest index of each
// table, about 98,000 pages (1.5 GB) on the Linux sources' graph, read
// beside the edits the watcher is writing. Triggers keep the count inside
// every writing transaction instead, whichever path or binary writes, and
// a rollback takes their updates back with the rows.
//
// An insert counts in a BEFORE trigger, when no row of its key exists
// yet: an INSERT OR REPLACE over an existing row deletes that row without
// firing delete triggers (recursive triggers stay off, SQLite's default),
// an INSERT OR IGNORE or an upsert over one changes no count, and a key
// with a null column is never stored (the key columns are NOT NULL).
// Updates never change a key column, so only inserts and deletes count.
#include "datalog/kept_row_counts.h"

#include <fmt/format.h>

#include "datalog/frequent_value_hints.h"

namespace datalog {

namespace {

constexpr const char* kCountTable = "\"_dl_row_count\"";


struct TriggerNames {
  std::string on_insert, on_delete;
};

TriggerNames trigger_names(const std::string& relation) {
  return {fmt::format("_dl_row_count:{}:insert", relation), fmt::format("_dl_row_count:{}:delete", relation)};
}

}  // namespace

base::Status drop_kept_row_count(Connection& conn, const std::string& relation) {
  const TriggerNames names = trigger_names(relation);
  for (const std::string& trigger : {names.on_insert, names.on_delete})
    if (auto dropped = conn.exec(fmt::format("DROP TRIGGER IF EXISTS {}", column_name(trigger))); !dropped) return dropped;
  return {};
}

base::Status keep_row_count(Connection& conn, const RelationSchema& schema) {
  if (auto dropped = drop_kept_row_count(conn, schema.name); !dropped) return dropped;
  const TriggerNames names = trigger_names(schema.name);
  const std::string table = table_name(schema.name);
  const std::string relation = sql_text_literal(schema.name);
  std::string present, absent_key;
  for (std::size_t k = 0; k < schema.key_count; ++k) {
    const std::string key = column_name(schema.columns[k].name);
    present += fmt::format("{}{} = NEW.{}", k ? " AND " : "", key, key);
    absent_key += fmt::format("NEW.{} IS NOT NULL AND ", key);
  }
  const std::string statements[] = {
      fmt::format("CREATE TABLE IF NOT EXISTS {} (relation PRIMARY KEY, counted NOT NULL) WITHOUT ROWID", kCountTable),
      fmt::format("INSERT INTO {} (relation, counted) SELECT {}, count(*) FROM {} WHERE true ON CONFLICT (relation) DO "
                  "UPDATE SET counted = excluded.counted",
                  kCountTable, relation, table),
      fmt::format("CREATE TRIGGER {} BEFORE INSERT ON {} WHEN {}NOT EXISTS (SELECT 1 FROM {} WHERE {}) BEGIN UPDATE {} "
                  "SET counted = counted + 1 WHERE relation = {}; END",
                  column_name(names.on_insert), table, absent_key, table, present, kCountTable, relation),
      fmt::format("CREATE TRIGGER {} AFTER DELETE ON {} BEGIN UPDATE {} SET counted = counted - 1 WHERE relation = {}; END",
                  column_name(names.on_delete), table, kCountTable, relation),
  };
  for (const std::string& statement : statements)
    if (auto done = conn.exec(statement); !done) return done;
  return {};
}

base::Result<std::optional<std::int64_t>> kept_row_count(Connection& conn, const std::string& relation) {
  const TriggerNames names = trigger_names(relation);
  const std::vector<Value> triggers = {Value(names.on_insert), Value(names.on_delete)};
  // The table exists wherever the triggers do (they are made after it and
  // it is never dropped); the second statement checks them again in the
  // snapshot it reads the count in.
  auto listed = conn.query("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND name IN (?1, ?2)", triggers);
  if (!listed) return std::unexpected(listed.error());
  if (listed->empty() || listed->front().empty() || !listed->front()[0].is_int() || listed->front()[0].as_int() != 2)
    return std::nullopt;
  auto rows = conn.query(fmt::format("SELECT counted FROM {} WHERE relation = ?3 AND (SELECT count(*) FROM sqlite_schema "
                                     "WHERE type = 'trigger' AND name IN (?1, ?2)) = 2",
                                     kCountTable),
                         {triggers[0], triggers[1], Value(relation)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || rows->front().empty() || !rows->front()[0].is_int()) return std::nullopt;
  return rows->front()[0].as_int();
}

}  // namespace datalog
