// Per-file facts of the listing tools; see listing_facts.h.
#include "tools/navigation/listing_facts.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "parse/code_records.h"
#include "tools/navigation/file_groups.h"

namespace handlers_core {
namespace {

ListingFacts gather(const mcp::GraphTables& tables) {
  const mcp::SnapshotNodes& nodes = tables.nodes();
  ListingFacts facts;
  facts.files.resize(nodes.file_count());
  std::unordered_map<std::string_view, std::uint32_t> type_of;
  std::unordered_map<std::string_view, std::uint32_t> group_of;
  std::unordered_map<std::string_view, std::uint32_t> files_of_base_name;
  for (std::size_t file = 0; file < nodes.file_count(); ++file)
    if (const std::string_view path = nodes.file_path(file); !path.empty()) ++files_of_base_name[file_group_key(path)];
  for (std::size_t file = 0; file < nodes.file_count(); ++file) {
    const std::string_view path = nodes.file_path(file);
    if (path.empty()) continue;
    FileFacts& out = facts.files[file];
    facts.sorted_files.push_back(static_cast<std::uint32_t>(file));
    const std::string_view key = file_listing_key(path, files_of_base_name[file_group_key(path)] > 1);
    auto [group, added] = group_of.try_emplace(key, static_cast<std::uint32_t>(facts.group_keys.size()));
    if (added) {
      facts.group_keys.push_back(group->first);
      facts.group_files.emplace_back();
    }
    out.group = group->second;
    facts.group_files[group->second].push_back(static_cast<std::uint32_t>(file));
    for (std::uint32_t index : nodes.nodes_of_file(file)) {
      const mcp::KeptNode node = nodes.node(index);
      // The flow passes' blocks, variables and parameters are statements
      // inside definitions, not entries of a file's table.
      if (node.node_type == "FILE" || nodes.is_pass_node(index)) continue;
      // Nor are the walkers' records of a class's bases ("A::extends::B").
      if (parser::is_inheritance_marker(node.name)) continue;
      if (node.node_type == "FUNCTION" || node.node_type == "METHOD") ++out.functions;
      if (node.node_type == "CLASS" || node.node_type == "STRUCT") ++out.classes;
      // An IMPORT node is one for the whole project, kept under whichever
      // file wrote it last: no count of one file's symbols.
      if (node.node_type == "IMPORT") continue;
      ++out.symbols;
      out.listed.push_back(index);
      auto [kind, new_kind] = type_of.try_emplace(node.node_type, static_cast<std::uint32_t>(facts.types.size()));
      if (new_kind) facts.types.push_back(node.node_type);
      auto type = std::ranges::find(out.listed_types, kind->second, &std::pair<std::uint32_t, std::uint64_t>::first);
      if (type == out.listed_types.end()) out.listed_types.emplace_back(kind->second, 1);
      else ++type->second;
    }
  }
  std::ranges::sort(facts.sorted_files, {}, [&](std::uint32_t file) { return nodes.file_path(file); });
  for (std::size_t index = 0; index < nodes.size(); ++index)
    if (nodes.node(index).node_type == "FILE" && !nodes.file_path(nodes.file_index_of(index)).empty())
      facts.file_nodes.push_back(static_cast<std::uint32_t>(index));
  return facts;
}

}  // namespace

std::shared_ptr<const ListingFacts> listing_facts(const mcp::GraphTables& tables) {
  return tables.derived<ListingFacts>("listing facts", gather);
}

std::string_view file_named_by(const mcp::SnapshotNodes& nodes, const ListingFacts& facts, std::string_view filter) {
  if (filter.empty()) return {};
  std::string wanted(filter);
  if (!wanted.starts_with("./")) wanted.insert(0, "./");
  const auto at = std::ranges::lower_bound(facts.sorted_files, std::string_view(wanted), {},
                                           [&](std::uint32_t file) { return nodes.file_path(file); });
  if (at == facts.sorted_files.end() || nodes.file_path(*at) != wanted) return {};
  return nodes.file_path(*at);
}

bool listing_passes(std::string_view file_path, std::string_view filter, std::string_view named) {
  return named.empty() ? path_passes_filter(file_path, filter) : file_path == named;
}

GroupCounts count_groups(const mcp::SnapshotNodes& nodes, const ListingFacts& facts, std::string_view filter) {
  const std::string_view named = file_named_by(nodes, facts, filter);
  GroupCounts counts;
  counts.entries.assign(facts.group_keys.size(), 0);
  counts.type_totals.assign(facts.types.size(), 0);
  for (std::uint32_t file = 0; file < facts.files.size(); ++file) {
    const FileFacts& file_facts = facts.files[file];
    if (file_facts.listed.empty() || !listing_passes(nodes.file_path(file), filter, named)) continue;
    if (counts.entries[file_facts.group] == 0) counts.groups.push_back(file_facts.group);
    counts.entries[file_facts.group] += file_facts.listed.size();
    for (const auto& [type, count] : file_facts.listed_types) counts.type_totals[type] += count;
  }
  return counts;
}

std::vector<std::uint32_t> group_files_passing(const mcp::SnapshotNodes& nodes, const ListingFacts& facts,
                                               std::uint32_t group, std::string_view filter) {
  const std::string_view named = file_named_by(nodes, facts, filter);
  std::vector<std::uint32_t> files;
  for (std::uint32_t file : facts.group_files[group])
    if (!facts.files[file].listed.empty() && listing_passes(nodes.file_path(file), filter, named)) files.push_back(file);
  return files;
}

std::vector<std::uint32_t> first_listed(const ListingFacts& facts, const std::vector<std::uint32_t>& files,
                                        std::uint64_t count) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t file : files) {
    const std::vector<std::uint32_t>& listed = facts.files[file].listed;
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, listed.size()));
    out.insert(out.end(), listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(taken));
  }
  std::ranges::sort(out);
  if (out.size() > count) out.resize(static_cast<std::size_t>(count));
  return out;
}

}  // namespace handlers_core
