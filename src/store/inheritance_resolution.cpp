// Inheritance resolution: EXTENDS and IMPLEMENTS links are stored pointing
// at a placeholder ("class_" + lower-cased base name, ...) because the base
// may live in another file; each also waits in the pending list until the
// indexing queue is idle, and is then tied to a real type node of that name.
//
// The list is taken under its mutex and released at once; a run whose type
// read or write fails puts the links it took back for the next run.
#include "store/datalog_store.h"

#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "store/name_folding.h"

namespace datalog_store {

namespace {

using datalog::Row;

std::vector<PendingInheritance> without_repeats(const std::vector<PendingInheritance>& taken) {
  std::vector<PendingInheritance> kept;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const PendingInheritance& link : taken)
    if (seen.emplace(link.source, link.name, link.relation).second) kept.push_back(link);
  return kept;
}

}  // namespace

void DatalogStore::restore_pending_inheritance(std::vector<PendingInheritance> taken) {
  std::lock_guard lock(pending_inheritance_->mutex);
  // Links recorded during the run stay after the older ones.
  taken.insert(taken.end(), std::make_move_iterator(pending_inheritance_->items.begin()),
               std::make_move_iterator(pending_inheritance_->items.end()));
  pending_inheritance_->items = std::move(taken);
}

base::Result<std::size_t> DatalogStore::resolve_inheritance() {
  std::vector<PendingInheritance> taken;
  {
    std::lock_guard lock(pending_inheritance_->mutex);
    taken.swap(pending_inheritance_->items);
  }
  if (taken.empty()) return 0;
  std::vector<PendingInheritance> links = without_repeats(taken);

  auto rows = read_rows(
      "?[id, name, file_path, node_type] := *code_node{id, name, file_path, node_type: node_type}, (node_type = "
      "'CLASS' or node_type = 'STRUCT' or node_type = 'INTERFACE' or node_type = 'TRAIT')");
  if (!rows) {
    restore_pending_inheritance(std::move(taken));
    return std::unexpected(rows.error());
  }
  // Candidates by lower-cased name, in row (id) order; views into `rows`.
  std::unordered_map<std::string_view, std::vector<const Row*>> candidates;
  std::deque<std::string> folded;  // lower-cased names that differ from the stored ones
  std::string buffer;
  for (const Row& row : *rows) {
    if (row.size() < 3 || !row[0].is_string() || !row[1].is_string()) continue;
    if (row[0].as_string().empty() || row[1].as_string().empty()) continue;
    std::string_view lower = fold_name(row[1].as_string(), buffer);
    // A name that folds to another text is kept: the buffer is reused.
    if (lower.data() != row[1].as_string().data()) lower = folded.emplace_back(lower);
    candidates[lower].push_back(&row);
  }

  std::vector<parser::CodeEdge> edges;
  // The files of the candidates were just read: the write need not look
  // them up again.
  std::map<std::string, std::string> known;
  for (const PendingInheritance& link : links) {
    parser::EdgeRelation relation;
    if (link.relation == "EXTENDS") relation = parser::EdgeRelation::Extends;
    else if (link.relation == "IMPLEMENTS") relation = parser::EdgeRelation::Implements;
    else continue;
    auto named = candidates.find(link.name);
    if (named == candidates.end()) continue;
    for (const Row* row : named->second) {
      const std::string& id = (*row)[0].as_string();
      if (id == link.source) continue;
      parser::CodeEdge edge;
      edge.source = link.source;
      edge.target = id;
      edge.target_name = link.name;
      edge.relation = relation;
      edges.push_back(std::move(edge));
      if ((*row)[2].is_string()) known.emplace(id, (*row)[2].as_string());
      break;
    }
  }
  if (edges.empty()) return 0;
  if (auto written = put_edges_of(edges, std::move(known)); !written) {
    restore_pending_inheritance(std::move(taken));
    return std::unexpected(written.error());
  }
  return edges.size();
}

}  // namespace datalog_store
