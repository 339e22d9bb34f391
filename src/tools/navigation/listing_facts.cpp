// Per-file facts of the listing tools; see listing_facts.h.
#include "tools/navigation/listing_facts.h"

#include <algorithm>
#include <future>
#include <string>
#include <unordered_map>

#include "parse/code_records.h"
#include "tools/navigation/file_groups.h"

namespace handlers_core {
namespace {

// The facts of the files [first, last) with their node types numbered in
// order of first use within that range (`types`, `type_of`): one range per
// thread, the numbers made the whole list's afterwards. Each file's FILE
// nodes go to `file_nodes`.
struct FileRange {
  std::vector<std::string_view> types;
  std::vector<std::uint32_t> file_nodes;
};

void gather_files(const mcp::SnapshotNodes& nodes, std::size_t first, std::size_t last, ListingFacts& facts,
                  FileRange& range) {
  std::unordered_map<std::string_view, std::uint32_t> type_of;
  for (std::size_t file = first; file < last; ++file) {
    if (nodes.file_path(file).empty()) continue;
    FileFacts& out = facts.files[file];
    for (std::uint32_t index : nodes.nodes_of_file(file)) {
      const mcp::KeptNode node = nodes.node(index);
      if (node.node_type == "FILE") range.file_nodes.push_back(index);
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
      auto [kind, new_kind] = type_of.try_emplace(node.node_type, static_cast<std::uint32_t>(range.types.size()));
      if (new_kind) range.types.push_back(node.node_type);
      auto type = std::ranges::find(out.listed_types, kind->second, &std::pair<std::uint32_t, std::uint64_t>::first);
      if (type == out.listed_types.end()) out.listed_types.emplace_back(kind->second, 1);
      else ++type->second;
    }
  }
}

// Files per thread below which one thread does them all.
constexpr std::size_t kFilesPerThread = 4096;

}  // namespace

ListingFacts gather_listing_facts(const mcp::GraphTables& tables, std::size_t threads) {
  const mcp::SnapshotNodes& nodes = tables.nodes();
  ListingFacts facts;
  facts.files.resize(nodes.file_count());
  std::unordered_map<std::string_view, std::uint32_t> group_of;
  std::unordered_map<std::string_view, std::uint32_t> files_of_base_name;
  for (std::size_t file = 0; file < nodes.file_count(); ++file)
    if (const std::string_view path = nodes.file_path(file); !path.empty()) ++files_of_base_name[file_group_key(path)];
  for (std::size_t file = 0; file < nodes.file_count(); ++file) {
    const std::string_view path = nodes.file_path(file);
    if (path.empty()) continue;
    facts.sorted_files.push_back(static_cast<std::uint32_t>(file));
    const std::string_view key = file_listing_key(path, files_of_base_name[file_group_key(path)] > 1);
    auto [group, added] = group_of.try_emplace(key, static_cast<std::uint32_t>(facts.group_keys.size()));
    if (added) {
      facts.group_keys.push_back(group->first);
      facts.group_files.emplace_back();
    }
    facts.files[file].group = group->second;
    facts.group_files[group->second].push_back(static_cast<std::uint32_t>(file));
  }
  // Every node is visited once, through the list's view and patch: on the
  // Linux tree (12M nodes) one thread took most of the time the tables
  // wait for before they answer again after each patch of an edit burst.
  // Each thread writes only the facts of its own files.
  const std::size_t file_count = nodes.file_count();
  threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(file_count, 1));
  std::vector<FileRange> ranges(threads);
  {
    std::vector<std::future<void>> beside;
    for (std::size_t at = 1; at < threads; ++at)
      beside.push_back(std::async(std::launch::async, [&, at] {
        gather_files(nodes, file_count * at / threads, file_count * (at + 1) / threads, facts, ranges[at]);
      }));
    gather_files(nodes, 0, file_count / threads, facts, ranges[0]);
    for (std::future<void>& done : beside) done.get();
  }
  // The types numbered in order of first use over all files, as one pass
  // in file order numbers them.
  std::unordered_map<std::string_view, std::uint32_t> type_of;
  for (std::size_t at = 0; at < threads; ++at) {
    std::vector<std::uint32_t> renumbered;
    renumbered.reserve(ranges[at].types.size());
    for (std::string_view type : ranges[at].types) {
      auto [kind, new_kind] = type_of.try_emplace(type, static_cast<std::uint32_t>(facts.types.size()));
      if (new_kind) facts.types.push_back(type);
      renumbered.push_back(kind->second);
    }
    for (std::size_t file = file_count * at / threads; file < file_count * (at + 1) / threads; ++file)
      for (auto& [type, count] : facts.files[file].listed_types) type = renumbered[type];
    facts.file_nodes.insert(facts.file_nodes.end(), ranges[at].file_nodes.begin(), ranges[at].file_nodes.end());
  }
  std::ranges::sort(facts.file_nodes);
  std::ranges::sort(facts.sorted_files, {}, [&](std::uint32_t file) { return nodes.file_path(file); });
  return facts;
}

namespace {

ListingFacts gather(const mcp::GraphTables& tables) {
  const std::size_t threads = std::clamp<std::size_t>(tables.nodes().file_count() / kFilesPerThread, 1,
                                                      std::max<std::size_t>(mcp::graph_read_threads(), 1));
  return gather_listing_facts(tables, threads);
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
