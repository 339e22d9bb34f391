// The definition a name no node bears is called as: a module's default
// export imported under another name (`import getFileTypeIcon from
// './getFileTypeIcon'` of `export default function getIconByMime`). The
// linker follows the import, so each call recorded under the imported name
// has a CALLS edge from its caller, at its line, to the definition; asking
// for the imported name must find that definition rather than report the
// calls as linked to nothing.
#include "store/datalog_store.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "parse/repeated_calls.h"
#include "store/quoting.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

using datalog::Row;

std::set<std::int64_t> call_lines_of(const Row& row, std::size_t line_column) {
  const std::vector<std::int64_t> lines =
      parser::all_call_lines(int_or_zero(row, line_column), text_or_empty(row, line_column + 1));
  return {lines.begin(), lines.end()};
}

bool share_a_line(const std::set<std::int64_t>& a, const std::set<std::int64_t>& b) {
  return std::ranges::any_of(a, [&](std::int64_t line) { return b.contains(line); });
}

}  // namespace

base::Result<std::optional<NodeEntry>> DatalogStore::definition_called_as(std::string_view name, std::size_t limit) {
  bool more = false;
  auto records = call_records_of_name(name, limit, more);
  if (!records) return std::unexpected(records.error());
  // (source, callee, call_line, later_lines, evidence); only the calls
  // written as the name itself: `ns.name()` names a member of something.
  std::erase_if(*records, [&](const Row& row) { return text_or_empty(row, 1) != name; });
  if (records->empty()) return std::nullopt;
  std::set<std::string> sources;
  for (const Row& row : *records) sources.insert(text_or_empty(row, 0));
  auto edges = read_rows(
      "?[source, target, call_line, later_lines] := is_in(source, $ids), *code_edge{source, target, relation, "
      "call_line, later_lines}, relation = 'CALLS'",
      {{"ids", bound_texts(sources)}});
  if (!edges) return std::unexpected(edges.error());
  std::multimap<std::string, const Row*> edges_of;
  for (const Row& edge : *edges) edges_of.emplace(text_or_empty(edge, 0), &edge);
  // Every call must reach the same one definition: a line may hold other
  // calls too (`f(g(x))`), whose targets differ from call to call.
  std::optional<std::set<std::string>> common;
  for (const Row& record : *records) {
    const std::set<std::int64_t> lines = call_lines_of(record, 2);
    std::set<std::string> reached;
    auto [first, last] = edges_of.equal_range(text_or_empty(record, 0));
    for (auto it = first; it != last; ++it)
      if (share_a_line(lines, call_lines_of(*it->second, 2))) reached.insert(text_or_empty(*it->second, 1));
    if (!common) {
      common = std::move(reached);
    } else {
      std::set<std::string> kept;
      std::ranges::set_intersection(*common, reached, std::inserter(kept, kept.end()));
      common = std::move(kept);
    }
    if (common->empty()) return std::nullopt;
  }
  if (!common || common->size() != 1) return std::nullopt;
  auto nodes = read_rows(
      "?[id, name, node_type, file_path, start_line, end_line] := id = $id, *code_node{id, name, node_type, "
      "file_path, start_line, end_line}",
      {{"id", datalog::Value(*common->begin())}});
  if (!nodes) return std::unexpected(nodes.error());
  if (nodes->empty()) return std::nullopt;
  const Row& node = nodes->front();
  NodeEntry found{text_or_empty(node, 0),  text_or_empty(node, 1), text_or_empty(node, 2),
                  text_or_empty(node, 3),  int_or_zero(node, 4),   int_or_zero(node, 5)};
  if (found.name == name) return std::nullopt;
  return found;
}

}  // namespace datalog_store
