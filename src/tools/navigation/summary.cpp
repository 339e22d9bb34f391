// `code_summary`; see summary.h.
#include "tools/navigation/summary.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "parse/line_base.h"
#include "mcp/graph_tables.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/list_filters.h"

namespace handlers_core {
namespace {

// Renders the project summary in two ways: `render_summary` works on dumped rows, while
// `kept_summary` works on the kept tables and is what the tool call returns. Both write the same
// sections in the same order and share these limits and the small helpers for counts, extensions
// and file names. A change to wording, ranking or tie-breaking in one has to be made in the other,
// or the texts drift apart. The sections are independent of each other, and each is computed from
// the node and edge lists alone.
constexpr std::size_t kListedLanguages = 5;
constexpr std::size_t kListedEntryPoints = 5;
constexpr std::size_t kListedComponents = 5;

// Looks the key up without inserting it, so a kind the graph lacks prints as 0.
std::uint64_t count_of(const std::map<std::string, std::uint64_t>& counts, const std::string& key) {
  auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

// Takes what follows the last dot, without the dot and with its case kept: "src/a.test.ts" counts
// as "ts" and "Makefile" as "unknown".
std::string extension_key(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "unknown";
  return std::string(path.substr(dot + 1));
}

// Returns a view into `path`, so the row that owns the path must outlive it.
std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void append_kind_lines(std::string& out, const std::vector<backend::NodeRow>& nodes) {
  std::map<std::string, std::uint64_t> kinds;
  for (const backend::NodeRow& row : nodes) ++kinds[row.node_type];
  out += fmt::format("📁 Files: {}\n", count_of(kinds, "FILE"));
  out += fmt::format("🔷 Classes/Structs: {}\n", count_of(kinds, "CLASS") + count_of(kinds, "STRUCT"));
  out += fmt::format("🔸 Functions: {}\n", count_of(kinds, "FUNCTION"));
  out += fmt::format("🔹 Methods: {}\n\n", count_of(kinds, "METHOD"));
}

void append_languages(std::string& out, const std::vector<backend::NodeRow>& nodes) {
  std::map<std::string, std::uint64_t> by_extension;
  // Only FILE rows count, otherwise a file would weigh as much as the number of symbols in it.
  for (const backend::NodeRow& row : nodes)
    if (row.node_type == "FILE") ++by_extension[extension_key(row.file_path)];
  if (by_extension.empty()) return;
  std::vector<std::pair<std::string, std::uint64_t>> ranked(by_extension.begin(), by_extension.end());
  // The map hands its entries over in key order and the stable sort keeps that order among equals:
  // cpp 4, h 4, py 9 becomes "py (9), cpp (4), h (4)".
  std::ranges::stable_sort(ranked, std::greater<>{}, &std::pair<std::string, std::uint64_t>::second);
  if (ranked.size() > kListedLanguages) ranked.resize(kListedLanguages);
  std::vector<std::string> entries;
  for (const auto& [key, count] : ranked) entries.push_back(fmt::format("{} ({})", key, count));
  out += fmt::format("📝 Languages: {}\n\n", fmt::join(entries, ", "));
}

// Tallies the CALLS edges at both ends first, since a node can be judged only once all its callers
// are known. The nodes are then taken in list order up to the limit, so these are the first five
// that qualify and not the five with the most calls.
void append_entry_points(std::string& out, const std::vector<backend::NodeRow>& nodes,
                         const std::vector<backend::EdgeRow>& edges) {
  CallCounts incoming;
  CallCounts outgoing;
  for (const backend::EdgeRow& edge : edges) {
    if (edge.relation != "CALLS") continue;
    ++incoming[edge.target];
    ++outgoing[edge.source];
  }
  std::vector<const backend::NodeRow*> entry_points;
  for (const backend::NodeRow& row : nodes) {
    if (entry_points.size() == kListedEntryPoints) break;
    if (is_entry_point(row.id, row.node_type, incoming, outgoing)) entry_points.push_back(&row);
  }
  // Without a match the heading is left out too, unlike the components section, which always
  // prints its heading.
  if (entry_points.empty()) return;
  out += "🚀 Entry Points (no callers, many calls):\n";
  for (const backend::NodeRow* row : entry_points)
    out += fmt::format("  • {} ({}:{})\n", row->name, file_name(row->file_path), graph::display_line(row->start_line, row->node_type));
  out += "\n";
}

void append_core_components(std::string& out, const std::vector<backend::NodeRow>& nodes,
                            const std::vector<backend::EdgeRow>& edges) {
  // Ids in the order they first appear, so equal counts list the same way
  // on every call over an unchanged graph.
  std::unordered_map<std::string, std::size_t> position;
  std::vector<std::pair<std::string, std::uint64_t>> connections;
  auto count = [&](const std::string& id) {
    // `position` maps an id to its place in `connections`. The size passed in is the index a new
    // entry is about to get, and it is ignored when the id is known.
    auto [it, inserted] = position.try_emplace(id, connections.size());
    if (inserted) connections.emplace_back(id, 0);
    ++connections[it->second].second;
  };
  for (const backend::EdgeRow& edge : edges) {
    // Source before target fixes the order of first meeting: edges a-b and a-c give a 2, b 1, c 1,
    // listed in that order. An edge from a node to itself adds 2.
    count(edge.source);
    count(edge.target);
  }
  // From here on the indices in `position` no longer match `connections`, so `count` must not be
  // called again.
  std::ranges::stable_sort(connections, std::greater<>{}, &std::pair<std::string, std::uint64_t>::second);

  std::unordered_map<std::string, const backend::NodeRow*> by_id;
  for (const backend::NodeRow& row : nodes) by_id[row.id] = &row;  // the last row of an id wins

  out += "🎯 Core Components (most connected):\n";
  for (std::size_t i = 0; i < connections.size() && i < kListedComponents; ++i) {
    auto it = by_id.find(connections[i].first);
    // An id that appears in edges but has no node still uses up one of the five places, so fewer
    // lines may be printed.
    if (it == by_id.end()) continue;
    const backend::NodeRow& row = *it->second;
    out += fmt::format("  • {} ({}) - {} connections ({}:{})\n", row.name, row.node_type, connections[i].second,
                       file_name(row.file_path), graph::display_line(row.start_line, row.node_type));
  }
  out += "\n";
}

// A plain, case-sensitive substring test over the whole path, folder names included.
bool any_path_contains(const std::vector<backend::NodeRow>& nodes, std::initializer_list<std::string_view> parts) {
  return std::ranges::any_of(nodes, [&](const backend::NodeRow& row) {
    return std::ranges::any_of(parts, [&](std::string_view part) { return row.file_path.find(part) != std::string::npos; });
  });
}

void append_patterns(std::string& out, const std::vector<backend::NodeRow>& nodes) {
  out += "🏗️ Patterns Detected:\n";
  if (std::ranges::any_of(nodes, [](const backend::NodeRow& row) { return row.name == "main" || row.name == "Main"; }))
    out += "  • Entry point (main)\n";
  if (any_path_contains(nodes, {"test", "spec"})) out += "  • Test suite\n";
  if (any_path_contains(nodes, {"model", "entity"})) out += "  • Data models\n";
  if (any_path_contains(nodes, {"api", "route", "handler"})) out += "  • API layer\n";
}

}  // namespace

std::string render_summary(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges,
                           const backend::GraphCounts& counts) {
  // The stored total decides this, not the length of `nodes`.
  if (counts.nodes == 0) return "Project not indexed. Run: cvn watch <path>";
  std::string out = "=== PROJECT SUMMARY ===\n\n";
  out += fmt::format("📊 Scale: {} nodes, {} edges\n", counts.nodes, counts.edges);
  append_kind_lines(out, nodes);
  append_languages(out, nodes);
  append_entry_points(out, nodes, edges);
  append_core_components(out, nodes, edges);
  append_patterns(out, nodes);
  out += "\nNext: code_hotspots, code_map, code_quick\n";
  return out;
}

namespace {

// The summary over the kept tables: the same text `render_summary` makes
// of the dumped rows, computed once per graph.
std::string kept_summary(const mcp::GraphTables& tables) {
  const backend::GraphCounts& counts = tables.counts();
  if (counts.nodes == 0) return "Project not indexed. Run: cvn watch <path>";
  const mcp::SnapshotNodes& nodes = tables.nodes();
  std::string out = "=== PROJECT SUMMARY ===\n\n";
  out += fmt::format("📊 Scale: {} nodes, {} edges\n", counts.nodes, counts.edges);

  std::map<std::string, std::uint64_t> kinds;
  std::map<std::string, std::uint64_t> by_extension;
  // One pass fills both tallies that `render_summary` gathers in two.
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const mcp::KeptNode row = nodes.node(index);
    ++kinds[std::string(row.node_type)];
    if (row.node_type == "FILE") ++by_extension[extension_key(row.file_path)];
  }
  out += fmt::format("📁 Files: {}\n", count_of(kinds, "FILE"));
  out += fmt::format("🔷 Classes/Structs: {}\n", count_of(kinds, "CLASS") + count_of(kinds, "STRUCT"));
  out += fmt::format("🔸 Functions: {}\n", count_of(kinds, "FUNCTION"));
  out += fmt::format("🔹 Methods: {}\n\n", count_of(kinds, "METHOD"));

  if (!by_extension.empty()) {
    std::vector<std::pair<std::string, std::uint64_t>> ranked(by_extension.begin(), by_extension.end());
    std::ranges::stable_sort(ranked, std::greater<>{}, &std::pair<std::string, std::uint64_t>::second);
    if (ranked.size() > kListedLanguages) ranked.resize(kListedLanguages);
    std::vector<std::string> entries;
    for (const auto& [key, count] : ranked) entries.push_back(fmt::format("{} ({})", key, count));
    out += fmt::format("📝 Languages: {}\n\n", fmt::join(entries, ", "));
  }

  // Per endpoint: CALLS in and out, every edge's ends, and the order the
  // endpoints are first met in, which breaks ties between equal counts.
  // (Counts of 32 bits: no graph holds 4G edges. A list of every met
  // endpoint with its count, sorted, held half a GB on the Linux tree for
  // the five shown.)
  const std::optional<std::uint32_t> calls = tables.relation_index("CALLS");
  const std::size_t endpoints = tables.endpoint_count();
  std::vector<std::uint32_t> incoming(endpoints), outgoing(endpoints), connected(endpoints);
  // UINT32_MAX marks an endpoint not met yet; real ranks count up from 0.
  std::vector<std::uint32_t> first_met(endpoints, UINT32_MAX);
  std::uint32_t met = 0;
  auto count = [&](std::uint32_t endpoint) {
    if (first_met[endpoint] == UINT32_MAX) first_met[endpoint] = met++;
    ++connected[endpoint];
  };
  for (const mcp::GraphTables::Edge& edge : tables.edges()) {
    if (calls && edge.relation == *calls) {
      ++incoming[edge.target];
      ++outgoing[edge.source];
    }
    // Source first, then target, as in `append_core_components`, because this order settles the
    // ties.
    count(edge.source);
    count(edge.target);
  }
  // The most connected endpoints, more connections first, then the first met.
  auto ranks_above = [&](std::uint32_t a, std::uint32_t b) {
    return connected[a] != connected[b] ? connected[a] > connected[b] : first_met[a] < first_met[b];
  };
  std::vector<std::uint32_t> most_connected;
  for (std::uint32_t endpoint = 0; endpoint < endpoints; ++endpoint) {
    if (connected[endpoint] == 0) continue;
    // The list stays sorted and never exceeds five. With counts 9, 7, 5, 5, 3 an endpoint with 6
    // beats the last, which is popped, and goes in after the 7: 9, 7, 6, 5, 5. One that does not
    // beat the last is skipped without a search.
    if (most_connected.size() == kListedComponents && !ranks_above(endpoint, most_connected.back())) continue;
    if (most_connected.size() == kListedComponents) most_connected.pop_back();
    most_connected.insert(std::ranges::upper_bound(most_connected, endpoint, ranks_above), endpoint);
  }

  std::vector<mcp::KeptNode> entry_points;
  for (std::size_t index = 0; index < nodes.size() && entry_points.size() < kListedEntryPoints; ++index) {
    const mcp::KeptNode row = nodes.node(index);
    if (row.node_type != "FUNCTION" && row.node_type != "METHOD") continue;
    const std::uint32_t endpoint = tables.endpoint_of_node(index);
    // At least three outgoing calls and no incoming one. `render_summary` asks `is_entry_point`
    // for the same section, so the two conditions must agree.
    if (incoming[endpoint] == 0 && outgoing[endpoint] > 2) entry_points.push_back(row);
  }
  if (!entry_points.empty()) {
    out += "🚀 Entry Points (no callers, many calls):\n";
    for (const mcp::KeptNode& row : entry_points)
      out += fmt::format("  • {} ({}:{})\n", row.name, file_name(row.file_path), graph::display_line(row.start_line, row.node_type));
    out += "\n";
  }

  out += "🎯 Core Components (most connected):\n";
  for (std::uint32_t endpoint : most_connected) {
    const auto last = tables.endpoint(endpoint).last_node;  // the last node of an id wins
    // Skipped only after the five were chosen, which leaves the same gap as in
    // `append_core_components`.
    if (!last) continue;
    const mcp::KeptNode row = nodes.node(*last);
    out += fmt::format("  • {} ({}) - {} connections ({}:{})\n", row.name, row.node_type, connected[endpoint],
                       file_name(row.file_path), graph::display_line(row.start_line, row.node_type));
  }
  out += "\n";

  bool has_main = false;
  for (std::size_t index = 0; index < nodes.size() && !has_main; ++index)
    has_main = nodes.node(index).name == "main" || nodes.node(index).name == "Main";
  // Walks the list of files instead of the nodes, so a path need not be searched again for each
  // symbol in the file.
  auto any_path_holds = [&](std::initializer_list<std::string_view> parts) {
    for (std::size_t file = 0; file < nodes.file_count(); ++file)
      for (std::string_view part : parts)
        if (nodes.file_path(file).find(part) != std::string_view::npos) return true;
    return false;
  };
  out += "🏗️ Patterns Detected:\n";
  if (has_main) out += "  • Entry point (main)\n";
  if (any_path_holds({"test", "spec"})) out += "  • Test suite\n";
  if (any_path_holds({"model", "entity"})) out += "  • Data models\n";
  if (any_path_holds({"api", "route", "handler"})) out += "  • API layer\n";
  out += "\nNext: code_hotspots, code_map, code_quick\n";
  return out;
}

}  // namespace

mcp::ToolResult handle_code_summary(mcp::McpServerState& state, const nlohmann::json&) {
  // `kept_summary` reads both the edges and the counts, so both must be asked for here.
  return mcp::answer_from_tables(state, "code_summary", {.edges = true, .counts = true},
                                 [](const mcp::GraphTables& tables) -> mcp::ToolResult {
                                   // The text is kept with the tables under the name "summary",
                                   // and the answer is a copy of it.
                                   return *tables.derived<std::string>("summary", kept_summary);
                                 }, "{}");
}

}  // namespace handlers_core
