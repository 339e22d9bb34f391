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
#include "mcp/graph_tables.h"
#include "tools/navigation/file_groups.h"
#include "tools/navigation/listing_facts.h"

namespace handlers_core {
namespace {

constexpr std::size_t kTopFiles = 5;
constexpr std::size_t kListedFiles = 30;
constexpr std::size_t kListedEntriesPerFile = 20;

// The files of one group (same base name), as file indexes, and the
// number of their listed nodes.
struct Group {
  std::vector<std::uint32_t> files;
  std::uint64_t entries = 0;
};
using Groups = std::unordered_map<std::string_view, Group>;

// Largest count first; equal counts by key, so the text is stable.
template <typename Key>
std::vector<std::pair<Key, std::uint64_t>> by_count(std::vector<std::pair<Key, std::uint64_t>> pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return pairs;
}

std::string summary_text(const std::unordered_map<std::string_view, std::uint64_t>& type_counts, const Groups& groups) {
  std::uint64_t total = 0;
  std::vector<std::pair<std::string_view, std::uint64_t>> types;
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
  for (const auto& [key, group] : groups) files.emplace_back(key, group.entries);
  const auto ranked = by_count(std::move(files));
  for (std::size_t i = 0; i < ranked.size() && i < kTopFiles; ++i)
    text += fmt::format("  {} ({} items)\n", ranked[i].first, ranked[i].second);
  text += "\nUse code_structure without summary=true for full listing.";
  text += "\nUse code_get(name) for specific function code.";
  return text;
}

std::string full_listing(const mcp::SnapshotNodes& nodes, const ListingFacts& facts, const Groups& groups) {
  std::vector<std::string_view> keys;
  keys.reserve(groups.size());
  for (const auto& [key, group] : groups) keys.push_back(key);
  std::sort(keys.begin(), keys.end());

  std::string text;
  for (std::size_t i = 0; i < keys.size() && i < kListedFiles; ++i) {
    const Group& group = groups.at(keys[i]);
    text += fmt::format("\n{}:\n", keys[i]);
    for (std::uint32_t index : first_listed(facts, group.files, kListedEntriesPerFile)) {
      const mcp::KeptNode row = nodes.node(index);
      text += fmt::format("  - {} ({}:{}-{})\n", row.name, row.lowered_type, graph::display_line(row.start_line),
                          graph::display_line(row.end_line));
    }
    if (group.entries > kListedEntriesPerFile)
      text += fmt::format("  ... and {} more\n", group.entries - kListedEntriesPerFile);
  }
  if (keys.size() > kListedFiles) text += fmt::format("\n... and {} more files\n", keys.size() - kListedFiles);
  return text;
}

}  // namespace

mcp::ToolResult handle_code_structure(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::string filter = optional_text(arguments, "path").value_or("");
  const bool summary = boolean_or(arguments, "summary", true);

  auto tables = mcp::load_graph_tables(state, {});
  if (!tables) return std::unexpected(tables.error());
  const mcp::SnapshotNodes& nodes = (*tables)->nodes();
  const std::shared_ptr<const ListingFacts> facts = listing_facts(**tables);

  std::unordered_map<std::string_view, std::uint64_t> type_counts;
  Groups groups;
  for (std::uint32_t file = 0; file < facts->files.size(); ++file) {
    const std::string_view path = nodes.file_path(file);
    const FileFacts& file_facts = facts->files[file];
    if (file_facts.listed.empty() || !path_passes_filter(path, filter)) continue;
    for (const auto& [type, count] : file_facts.listed_types) type_counts[type] += count;
    Group& group = groups[file_group_key(path)];
    group.files.push_back(file);
    group.entries += file_facts.listed.size();
  }
  return summary ? summary_text(type_counts, groups) : full_listing(nodes, *facts, groups);
}

}  // namespace handlers_core
