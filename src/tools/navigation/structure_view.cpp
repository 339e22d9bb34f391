// The structure view; see structure_view.h.
#include "tools/navigation/structure_view.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_lower.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/file_groups.h"

namespace handlers_core {
namespace {

constexpr std::size_t kTopFiles = 5;
constexpr std::size_t kListedFiles = 30;
constexpr std::size_t kListedEntriesPerFile = 20;

using Groups = std::unordered_map<std::string_view, std::vector<const backend::NodeRow*>>;

// Largest count first; equal counts by key, so the text is stable.
template <typename Key>
std::vector<std::pair<Key, std::uint64_t>> by_count(std::vector<std::pair<Key, std::uint64_t>> pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return pairs;
}

std::string summary_text(const std::unordered_map<std::string, std::uint64_t>& type_counts, const Groups& groups) {
  std::uint64_t total = 0;
  std::vector<std::pair<std::string, std::uint64_t>> types;
  for (const auto& [type, count] : type_counts) {
    total += count;
    types.emplace_back(type, count);
  }
  std::string text = fmt::format("Structure summary ({} items in {} files):\n\nTypes: ", total, groups.size());
  bool first = true;
  for (const auto& [type, count] : by_count(std::move(types))) {
    if (!first) text += ", ";
    first = false;
    text += fmt::format("{} {}", count, base::to_lower_unicode(type));
  }
  text += "\n\nTop files:\n";

  std::vector<std::pair<std::string_view, std::uint64_t>> files;
  for (const auto& [key, entries] : groups) files.emplace_back(key, entries.size());
  const auto ranked = by_count(std::move(files));
  for (std::size_t i = 0; i < ranked.size() && i < kTopFiles; ++i)
    text += fmt::format("  {} ({} items)\n", ranked[i].first, ranked[i].second);
  text += "\nUse code_structure without summary=true for full listing.";
  text += "\nUse code_get(name) for specific function code.";
  return text;
}

std::string full_listing(const Groups& groups) {
  std::vector<std::string_view> keys;
  keys.reserve(groups.size());
  for (const auto& [key, entries] : groups) keys.push_back(key);
  std::sort(keys.begin(), keys.end());

  std::string text;
  for (std::size_t i = 0; i < keys.size() && i < kListedFiles; ++i) {
    const auto& entries = groups.at(keys[i]);
    text += fmt::format("\n{}:\n", keys[i]);
    for (std::size_t j = 0; j < entries.size() && j < kListedEntriesPerFile; ++j) {
      const backend::NodeRow& row = *entries[j];
      text += fmt::format("  - {} ({}:{}-{})\n", row.name, base::to_lower_unicode(row.node_type),
                          graph::display_line(row.start_line, row.node_type), graph::display_line(row.end_line, row.node_type));
    }
    if (entries.size() > kListedEntriesPerFile)
      text += fmt::format("  ... and {} more\n", entries.size() - kListedEntriesPerFile);
  }
  if (keys.size() > kListedFiles) text += fmt::format("\n... and {} more files\n", keys.size() - kListedFiles);
  return text;
}

}  // namespace

mcp::ToolResult handle_code_structure(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::string filter = optional_text(arguments, "path").value_or("");
  const bool summary = boolean_or(arguments, "summary", true);

  auto graph = lock_backend(state);
  if (!graph) return std::unexpected(graph.error());
  auto nodes = (*graph)->all_nodes();
  if (!nodes) return backend_failure(nodes.error());

  std::unordered_map<std::string, std::uint64_t> type_counts;
  Groups groups;
  for (const backend::NodeRow& row : *nodes) {
    if (!path_passes_filter(row.file_path, filter)) continue;
    if (row.node_type == "FILE" || row.node_type == "IMPORT") continue;
    ++type_counts[row.node_type];
    groups[file_group_key(row.file_path)].push_back(&row);
  }
  return summary ? summary_text(type_counts, groups) : full_listing(groups);
}

}  // namespace handlers_core
