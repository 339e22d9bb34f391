// Per-file facts of the listing tools; see listing_facts.h.
#include "tools/navigation/listing_facts.h"

#include <algorithm>

namespace handlers_core {
namespace {

ListingFacts gather(const mcp::GraphTables& tables) {
  const mcp::SnapshotNodes& nodes = tables.nodes();
  ListingFacts facts;
  facts.files.resize(nodes.file_count());
  for (std::size_t file = 0; file < nodes.file_count(); ++file) {
    if (nodes.file_path(file).empty()) continue;
    FileFacts& out = facts.files[file];
    facts.sorted_files.push_back(static_cast<std::uint32_t>(file));
    for (std::uint32_t index : nodes.nodes_of_file(file)) {
      const mcp::KeptNode node = nodes.node(index);
      if (node.node_type == "FILE") continue;
      ++out.symbols;
      if (node.node_type == "FUNCTION" || node.node_type == "METHOD") ++out.functions;
      if (node.node_type == "CLASS" || node.node_type == "STRUCT") ++out.classes;
      if (node.node_type == "IMPORT") continue;
      out.listed.push_back(index);
      auto type = std::ranges::find(out.listed_types, node.node_type, &std::pair<std::string_view, std::uint64_t>::first);
      if (type == out.listed_types.end()) out.listed_types.emplace_back(node.node_type, 1);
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
