// The table of contents; see table_of_contents.h.
#include "tools/navigation/table_of_contents.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "parse/line_base.h"
#include "mcp/graph_tables.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/listing_facts.h"

namespace handlers_core {
namespace {

std::string_view marker_of(std::string_view node_type) {
  if (node_type == "FUNCTION") return " F";
  if (node_type == "CLASS" || node_type == "STRUCT") return " C";
  if (node_type == "METHOD") return "  M";
  return "  .";
}

std::string rule() {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "─";
  return text;
}

}  // namespace

std::string toc_display_name(std::string_view file_path) {
  std::string_view path = file_path;
  while (path.starts_with("./")) path.remove_prefix(2);
  const auto slash = path.find('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return std::string(path);
  return std::string(path.substr(slash + 1));
}

mcp::ToolResult handle_code_toc(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::optional<std::string> filter = optional_text(arguments, "path");
  const bool compact = boolean_or(arguments, "compact", true);
  // A negative count is 0 (see as_count).
  const std::uint64_t offset = as_count(integer_or(arguments, "offset", 0));
  const std::uint64_t limit = as_count(integer_or(arguments, "limit", 30));

  auto tables = mcp::load_graph_tables(state, {});
  if (!tables) return std::unexpected(tables.error());
  const mcp::SnapshotNodes& nodes = (*tables)->nodes();
  const std::shared_ptr<const ListingFacts> facts = listing_facts(**tables);

  std::vector<std::uint32_t> files;
  for (std::uint32_t file : facts->sorted_files)
    if (!filter || nodes.file_path(file).find(*filter) != std::string_view::npos) files.push_back(file);

  const std::uint64_t file_count = files.size();
  const std::uint64_t first = std::min(offset, file_count);
  const std::uint64_t page = std::min(limit, file_count - first);

  std::string text = "TABLE OF CONTENTS\n";
  text += fmt::format("Files: {} | Symbols: {} | Showing: {}-{}\n", file_count, nodes.size(), offset + 1,
                      offset + page);
  text += rule() + "\n\n";
  for (std::uint64_t i = first; i < first + page; ++i) {
    const std::string name = toc_display_name(nodes.file_path(files[i]));
    if (compact) {
      text += fmt::format("{} ({} symbols)\n", name, facts->files[files[i]].symbols);
      continue;
    }
    // Only the shown files' symbols are put in line order.
    std::vector<mcp::KeptNode> list;
    for (std::uint32_t index : nodes.nodes_of_file(files[i]))
      if (nodes.node(index).node_type != "FILE") list.push_back(nodes.node(index));
    std::stable_sort(list.begin(), list.end(),
                     [](const mcp::KeptNode& a, const mcp::KeptNode& b) { return a.start_line < b.start_line; });
    text += name + "\n";
    for (const mcp::KeptNode& row : list)
      text += fmt::format("  {} {} [{}:{}]\n", marker_of(row.node_type), row.name,
                          graph::display_line(row.start_line, row.node_type), graph::display_line(row.end_line, row.node_type));
    text += "\n";
  }
  if (offset + page < file_count)
    text += fmt::format("\n... {} more files (use offset={} for next page)\n", file_count - offset - page,
                        offset + limit);
  text += "\nUse code_get(name) to read any symbol";
  return text;
}

}  // namespace handlers_core
