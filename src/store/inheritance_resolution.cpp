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
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "store/name_folding.h"

namespace datalog_store {

namespace {

// A type node the scan kept: its id and stored file (none when that is
// not a text).
struct KeptType {
  std::string id;
  std::optional<std::string> file;
};

// The node types a base may be.
bool is_type_kind(std::string_view node_type) {
  return node_type == "CLASS" || node_type == "STRUCT" || node_type == "INTERFACE" || node_type == "TRAIT";
}

std::vector<PendingInheritance> without_repeats(const std::vector<PendingInheritance>& taken) {
  std::vector<PendingInheritance> kept;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const PendingInheritance& link : taken)
    if (seen.emplace(link.source, link.name, link.relation).second) kept.push_back(link);
  return kept;
}

}  // namespace

base::Result<std::size_t> DatalogStore::resolve_inheritance() {
  std::vector<PendingInheritance> taken;
  {
    std::lock_guard lock(pending_inheritance_->mutex);
    taken.swap(pending_inheritance_->items);
  }
  if (taken.empty()) return 0;
  std::vector<PendingInheritance> links = without_repeats(taken);

  // Only types bearing a wanted base name are kept, from one pass over
  // the nodes (no index needed, as for the calls).
  std::unordered_set<std::string_view> wanted;
  for (const PendingInheritance& link : links) wanted.insert(link.name);
  // Candidates by lower-cased name, in id order (the scan's).
  std::deque<KeptType> kept;
  std::unordered_map<std::string_view, std::vector<const KeptType*>> candidates;
  std::string buffer;
  auto scanned = scan_nodes({"id", "name", "file_path", "node_type"}, [&](datalog::Database::ScannedTexts cells) {
    if (!cells[0] || !cells[1] || cells[0]->empty() || cells[1]->empty() || !cells[3]) return;
    if (!is_type_kind(*cells[3])) return;
    auto named = wanted.find(fold_name(*cells[1], buffer));
    if (named == wanted.end()) return;
    const KeptType& type = kept.emplace_back(
        KeptType{std::string(*cells[0]), cells[2] ? std::optional<std::string>(*cells[2]) : std::nullopt});
    candidates[*named].push_back(&type);
  });
  if (!scanned) {
    pending_inheritance_->put_back(std::move(taken));
    return std::unexpected(scanned.error());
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
    for (const KeptType* type : named->second) {
      const std::string& id = type->id;
      if (id == link.source) continue;
      parser::CodeEdge edge;
      edge.source = link.source;
      edge.target = id;
      edge.target_name = link.name;
      edge.relation = relation;
      edges.push_back(std::move(edge));
      if (type->file) known.emplace(id, *type->file);
      break;
    }
  }
  if (edges.empty()) return 0;
  if (auto written = put_edges_of(edges, std::move(known)); !written) {
    pending_inheritance_->put_back(std::move(taken));
    return std::unexpected(written.error());
  }
  return edges.size();
}

}  // namespace datalog_store
