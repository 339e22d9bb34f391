// Inheritance resolution: EXTENDS and IMPLEMENTS links are stored pointing
// at a placeholder ("class_" + lower-cased base name, ...) because the base
// may live in another file; their source is due until the indexing queue
// is idle, and each placeholder is then tied to a real type node of that
// name.
//
// The due heirs and their placeholders are read beside the writer; the
// write takes those still due as read, removes their old links and writes
// the new ones in one transaction (see link_records.cpp). A run whose
// read or write fails writes nothing, and the heirs stay due.
#include "store/datalog_store.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "store/name_folding.h"
#include "store/touched_names.h"

namespace datalog_store {

namespace {

// A type node the scan kept: its id and stored file (none when that is
// not a text).
struct KeptType {
  std::string id;
  std::optional<std::string> file;
};

std::vector<PendingInheritance> without_repeats(const std::vector<PendingInheritance>& taken) {
  std::vector<PendingInheritance> kept;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const PendingInheritance& link : taken)
    if (seen.emplace(link.source, link.name, link.relation).second) kept.push_back(link);
  return kept;
}

}  // namespace

base::Result<std::size_t> DatalogStore::resolve_inheritance(std::size_t* removed) {
  if (removed) *removed = 0;
  auto due = read_due(LinkKind::Bases);
  if (!due) return std::unexpected(due.error());
  if (due->empty()) return 0;
  auto taken = due_bases(*due);
  if (!taken) return std::unexpected(taken.error());
  std::vector<PendingInheritance> links = without_repeats(*taken);

  // Only types bearing a wanted base name are kept, from one pass over
  // the nodes (no index needed, as for the calls).
  std::unordered_set<std::string_view> wanted;
  for (const PendingInheritance& link : links) wanted.insert(link.name);
  // Candidates by lower-cased name, in id order (the scan's).
  std::deque<KeptType> kept;
  std::unordered_map<std::string_view, std::vector<const KeptType*>> candidates;
  std::string buffer;
  auto keep = [&](datalog::Database::ScannedTexts cells) {
    if (!cells[0] || !cells[1] || cells[0]->empty() || cells[1]->empty() || !cells[3]) return;
    if (!is_base_type(*cells[3])) return;
    auto named = wanted.find(fold_name(*cells[1], buffer));
    if (named == wanted.end()) return;
    const KeptType& type = kept.emplace_back(
        KeptType{std::string(*cells[0]), cells[2] ? std::optional<std::string>(*cells[2]) : std::nullopt});
    candidates[*named].push_back(&type);
  };
  // Heirs with no placeholder left need no candidates: only their old
  // links go.
  auto scanned = links.empty() ? base::Status() : scan_nodes({"id", "name", "file_path", "node_type"}, keep);
  if (!scanned) return std::unexpected(scanned.error());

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
  // The heirs still due as read lose their old links and get the new ones
  // together, or nothing is written.
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  auto settled = settle_due(LinkKind::Bases, *due);
  if (!settled) return std::unexpected(settled.error());
  std::size_t gone = 0;
  if (auto status = remove_links_of(LinkKind::Bases, *settled, &gone); !status) return std::unexpected(status.error());
  auto writable = writable_links(std::move(edges), *settled);
  if (!writable) return std::unexpected(writable.error());
  if (!writable->empty())
    if (auto written = put_edges_of(*writable, std::move(known)); !written) return std::unexpected(written.error());
  if (scope)
    if (auto committed = scope->commit(); !committed)
      return base::fail("Datalog error: {}", committed.error().one_line());
  if (removed) *removed = gone;
  return writable->size();
}

}  // namespace datalog_store
