// `code_hotspots`; see hotspots.h.
#include "tools/navigation/hotspots.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "parse/line_base.h"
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
  return std::min<std::uint64_t>(as_count(limit), available);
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

mcp::ToolResult handle_code_hotspots(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::string type = text_or(arguments, "type", "called");
  const std::int64_t limit = integer_or(arguments, "limit", 10);

  auto access = lock_backend(state);
  if (!access) return std::unexpected(std::move(access.error()));
  auto nodes = (*access)->all_nodes();
  if (!nodes) return backend_failure(nodes.error());
  auto edges = (*access)->all_edges();
  if (!edges) return backend_failure(edges.error());
  return render_hotspots(type, limit, *nodes, *edges);
}

}  // namespace handlers_core
