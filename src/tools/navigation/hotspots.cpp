// `code_hotspots`; see hotspots.h.
#include "tools/navigation/hotspots.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "parse/line_base.h"
#include "mcp/graph_tables.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

struct Connections {
  std::string id;
  std::uint64_t outgoing = 0;
  std::uint64_t incoming = 0;
  std::uint64_t total() const { return outgoing + incoming; }
};

// Per-id counters kept in the order the ids first appear, so that equal
// counts list the same way on every call over an unchanged graph.
class ConnectionTable {
 public:
  Connections& at(const std::string& id) {
    auto [it, inserted] = position_.try_emplace(id, entries_.size());
    if (inserted) entries_.push_back({id});
    return entries_[it->second];
  }
  std::vector<Connections> take() && { return std::move(entries_); }

 private:
  std::unordered_map<std::string, std::size_t> position_;
  std::vector<Connections> entries_;
};

const backend::NodeRow* first_row_with_id(const std::vector<backend::NodeRow>& nodes, const std::string& id) {
  auto it = std::ranges::find(nodes, id, &backend::NodeRow::id);
  return it == nodes.end() ? nullptr : &*it;
}

std::size_t considered(std::int64_t limit, std::size_t available) {
  return std::min<std::uint64_t>(as_limit(limit), available);
}

std::string most_called(std::int64_t limit, const std::vector<backend::NodeRow>& nodes,
                        const std::vector<backend::EdgeRow>& edges) {
  ConnectionTable table;
  for (const backend::EdgeRow& edge : edges)
    if (edge.relation == "CALLS") ++table.at(edge.target).incoming;
  std::vector<Connections> called = std::move(table).take();
  std::ranges::stable_sort(called, std::greater<>{}, &Connections::incoming);
  std::string out = "=== Most Called Functions ===\n\n";
  for (std::size_t i = 0; i < considered(limit, called.size()); ++i) {
    const backend::NodeRow* row = first_row_with_id(nodes, called[i].id);
    if (row == nullptr) continue;
    out += fmt::format("{:3} calls │ {} ({}) │ {}:{}\n", called[i].incoming, row->name, row->node_type,
                       row->file_path, graph::display_line(row->start_line, row->node_type));
  }
  return out;
}

std::string most_connected(std::int64_t limit, const std::vector<backend::NodeRow>& nodes,
                           const std::vector<backend::EdgeRow>& edges) {
  ConnectionTable table;
  for (const backend::EdgeRow& edge : edges) {
    ++table.at(edge.source).outgoing;
    ++table.at(edge.target).incoming;
  }
  std::vector<Connections> connected = std::move(table).take();
  std::ranges::stable_sort(connected, std::greater<>{}, &Connections::total);
  std::string out = "=== Most Connected Code ===\n\n";
  for (std::size_t i = 0; i < considered(limit, connected.size()); ++i) {
    const Connections& entry = connected[i];
    const backend::NodeRow* row = first_row_with_id(nodes, entry.id);
    if (row == nullptr) continue;
    out += fmt::format("{:3} connections (→{} ←{}) │ {} ({}) │ {}:{}\n", entry.total(), entry.outgoing,
                       entry.incoming, row->name, row->node_type, row->file_path,
                       graph::display_line(row->start_line, row->node_type));
  }
  return out;
}

std::string largest(std::int64_t limit, const std::vector<backend::NodeRow>& nodes) {
  std::vector<CodeBlock> blocks = code_blocks(nodes);
  std::ranges::stable_sort(blocks, std::greater<>{}, &CodeBlock::line_count);
  std::string out = "=== Largest Code Blocks ===\n\n";
  for (std::size_t i = 0; i < considered(limit, blocks.size()); ++i) {
    const backend::NodeRow& row = *blocks[i].row;
    out += fmt::format("{:4} lines │ {} ({}) │ {}:{}\n", blocks[i].line_count, row.name, row.node_type,
                       row.file_path, graph::display_line(row.start_line, row.node_type));
  }
  return out;
}

}  // namespace

std::vector<CodeBlock> code_blocks(const std::vector<backend::NodeRow>& nodes) {
  std::vector<CodeBlock> blocks;
  for (const backend::NodeRow& row : nodes) {
    if (row.node_type == "IMPORT" || row.node_type == "FILE") continue;
    blocks.push_back({&row, std::max<std::int64_t>(row.end_line - row.start_line, 0)});
  }
  return blocks;
}

std::string render_hotspots(std::string_view type, std::int64_t limit, const std::vector<backend::NodeRow>& nodes,
                            const std::vector<backend::EdgeRow>& edges) {
  if (type == "called") return most_called(limit, nodes, edges);
  if (type == "complex") return most_connected(limit, nodes, edges);
  if (type == "large") return largest(limit, nodes);
  return "Unknown type. Use: 'called', 'complex', or 'large'";
}

namespace {

// One ranked entry: an endpoint (or, for "large", a node) and its counts.
struct Ranked {
  std::uint32_t index = 0;
  std::uint64_t outgoing = 0;
  std::uint64_t incoming = 0;
};
using Ranking = std::vector<Ranked>;

// Counts per endpoint in the order endpoints are first met in the edges,
// so that equal counts list the same way on every call.
Ranking count_edges(const mcp::GraphTables& tables, bool calls_only) {
  const std::optional<std::uint32_t> calls = tables.relation_index("CALLS");
  std::vector<std::uint32_t> position(tables.endpoint_count(), UINT32_MAX);
  Ranking ranking;
  auto at = [&](std::uint32_t endpoint) -> Ranked& {
    if (position[endpoint] == UINT32_MAX) {
      position[endpoint] = static_cast<std::uint32_t>(ranking.size());
      ranking.push_back({endpoint});
    }
    return ranking[position[endpoint]];
  };
  for (const mcp::GraphTables::Edge& edge : tables.edges()) {
    if (calls_only) {
      if (calls && edge.relation == *calls) ++at(edge.target).incoming;
      continue;
    }
    ++at(edge.source).outgoing;
    ++at(edge.target).incoming;
  }
  return ranking;
}

Ranking rank_called(const mcp::GraphTables& tables) {
  Ranking ranking = count_edges(tables, true);
  std::ranges::stable_sort(ranking, std::greater<>{}, &Ranked::incoming);
  return ranking;
}

Ranking rank_connected(const mcp::GraphTables& tables) {
  Ranking ranking = count_edges(tables, false);
  std::ranges::stable_sort(ranking, std::greater<>{}, [](const Ranked& entry) { return entry.outgoing + entry.incoming; });
  return ranking;
}

// Nodes by line span; `outgoing` holds the span.
Ranking rank_large(const mcp::GraphTables& tables) {
  const mcp::SnapshotNodes& nodes = tables.nodes();
  Ranking ranking;
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const mcp::KeptNode row = nodes.node(index);
    if (row.node_type == "IMPORT" || row.node_type == "FILE") continue;
    ranking.push_back({static_cast<std::uint32_t>(index),
                       static_cast<std::uint64_t>(std::max<std::int64_t>(row.end_line - row.start_line, 0)), 0});
  }
  std::ranges::stable_sort(ranking, std::greater<>{}, &Ranked::outgoing);
  return ranking;
}

std::string kept_hotspots(const mcp::GraphTables& tables, std::string_view type, std::int64_t limit) {
  const mcp::SnapshotNodes& nodes = tables.nodes();
  if (type == "called") {
    const auto ranking = tables.derived<Ranking>("hotspots called", rank_called);
    std::string out = "=== Most Called Functions ===\n\n";
    for (std::size_t i = 0; i < considered(limit, ranking->size()); ++i) {
      const Ranked& entry = (*ranking)[i];
      const auto first = tables.endpoint(entry.index).first_node;
      if (!first) continue;
      const mcp::KeptNode row = nodes.node(*first);
      out += fmt::format("{:3} calls │ {} ({}) │ {}:{}\n", entry.incoming, row.name, row.node_type, row.file_path,
                         graph::display_line(row.start_line, row.node_type));
    }
    return out;
  }
  if (type == "complex") {
    const auto ranking = tables.derived<Ranking>("hotspots complex", rank_connected);
    std::string out = "=== Most Connected Code ===\n\n";
    for (std::size_t i = 0; i < considered(limit, ranking->size()); ++i) {
      const Ranked& entry = (*ranking)[i];
      const auto first = tables.endpoint(entry.index).first_node;
      if (!first) continue;
      const mcp::KeptNode row = nodes.node(*first);
      out += fmt::format("{:3} connections (→{} ←{}) │ {} ({}) │ {}:{}\n", entry.outgoing + entry.incoming,
                         entry.outgoing, entry.incoming, row.name, row.node_type, row.file_path,
                         graph::display_line(row.start_line, row.node_type));
    }
    return out;
  }
  if (type == "large") {
    const auto ranking = tables.derived<Ranking>("hotspots large", rank_large);
    std::string out = "=== Largest Code Blocks ===\n\n";
    for (std::size_t i = 0; i < considered(limit, ranking->size()); ++i) {
      const mcp::KeptNode row = nodes.node((*ranking)[i].index);
      out += fmt::format("{:4} lines │ {} ({}) │ {}:{}\n", (*ranking)[i].outgoing, row.name, row.node_type,
                         row.file_path, graph::display_line(row.start_line, row.node_type));
    }
    return out;
  }
  return "Unknown type. Use: 'called', 'complex', or 'large'";
}

}  // namespace

mcp::ToolResult handle_code_hotspots(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::string type = text_or(arguments, "type", "called");
  const std::int64_t limit = integer_or(arguments, "limit", 10);

  return mcp::answer_from_tables(state, "code_hotspots", {.edges = true},
                                 [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
                                   return kept_hotspots(tables, type, limit);
                                 }, arguments.dump());
}

}  // namespace handlers_core
