// DatalogStore::sweep_orphan_edges_by_reader: the orphan sweep with its
// search on a reader. The one-script sweep searches every edge on the
// writer and holds it meanwhile; this one finds the edges without a source
// node beside the writer's work and takes the writer only to remove what
// it found, if anything.
#include "store/datalog_store.h"

#include <optional>
#include <set>

namespace datalog_store {

base::Status DatalogStore::sweep_orphan_edges_by_reader() {
  auto orphans = read_rows(
      "?[source, target, relation] := *code_edge{source, target, relation}, not *code_node{id: source}");
  if (!orphans) return std::unexpected(orphans.error());
  if (orphans->empty()) return {};
  // The edges found are removed by their keys alone: an edge written since
  // the search (a resolved call or base from the same missing node) is the
  // writer's to keep, as if the sweep had run first. Their source nodes are
  // looked for once more in the removal's transaction: a node stored since
  // the search keeps its edges.
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  std::set<std::string> sources;
  for (const datalog::Row& row : *orphans)
    if (row.size() >= 3 && row[0].is_string()) sources.insert(row[0].as_string());
  datalog::List listed(sources.begin(), sources.end());
  auto stored = read_rows("?[id] := is_in(id, $ids), *code_node{id}", {{"ids", datalog::Value(std::move(listed))}});
  if (!stored) return std::unexpected(stored.error());
  for (const datalog::Row& row : *stored)
    if (!row.empty() && row[0].is_string()) sources.erase(row[0].as_string());
  std::vector<datalog::Row> keys;
  for (datalog::Row& row : *orphans)
    if (row.size() >= 3 && row[0].is_string() && sources.contains(row[0].as_string())) keys.push_back(std::move(row));
  if (!keys.empty())
    if (auto removed = import_rows("-code_edge", {"source", "target", "relation"}, keys); !removed) return removed;
  if (!scope) return {};
  if (auto committed = scope->commit(); !committed) return base::fail("Datalog error: {}", committed.error().one_line());
  return {};
}

}  // namespace datalog_store
