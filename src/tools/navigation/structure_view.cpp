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
#include "tools/navigation/unmatched_path.h"

namespace handlers_core {
namespace {

// Answers `code_structure` from the kept graph tables, as a short summary or as a listing by file.
// The handler reads the arguments, counts the entries that pass the path filter by file group, and
// passes those counts to one of two renderers. Groups and types are handled as indices into
// `ListingFacts`, so sorting moves small numbers and the names are looked up when text is written.
// The limits here bound the output, and where the full listing cuts something off it says how
// much.
constexpr std::size_t kTopFiles = 5;
constexpr std::size_t kListedFiles = 30;
constexpr std::size_t kListedEntriesPerFile = 20;

// Largest count first; equal counts by key, so the text is stable.
bool by_count_then_key(std::uint64_t count_a, std::string_view key_a, std::uint64_t count_b, std::string_view key_b) {
  return count_a != count_b ? count_a > count_b : key_a < key_b;
}

// Takes the counts by value because it reorders `counts.groups`; `entries` and `group_keys` are
// indexed by group number and must stay in place.
std::string summary_text(const ListingFacts& facts, GroupCounts counts) {
  std::uint64_t total = 0;
  std::vector<std::pair<std::string_view, std::uint64_t>> types;
  for (std::size_t type = 0; type < facts.types.size(); ++type) {
    // `type_totals` runs parallel to `facts.types`. A type with no entry under the filter is left
    // out instead of being shown as 0.
    if (counts.type_totals[type] == 0) continue;
    total += counts.type_totals[type];
    types.emplace_back(facts.types[type], counts.type_totals[type]);
  }
  // Ties are broken by the type's stored spelling, since lowering happens only when the text is
  // written.
  std::sort(types.begin(), types.end(),
            [](const auto& a, const auto& b) { return by_count_then_key(a.second, a.first, b.second, b.first); });
  std::string text =
      fmt::format("Structure summary ({} items in {} files):\n\nTypes: ", total, counts.groups.size());
  bool first = true;
  for (const auto& [type, count] : types) {
    if (!first) text += ", ";
    first = false;
    text += fmt::format("{} {}", count, base::to_lower_unicode(type));
  }
  text += "\n\nTop files:\n";

  // Only the first few are put in order.
  std::vector<std::uint32_t>& groups = counts.groups;
  const std::size_t shown = std::min(groups.size(), kTopFiles);
  // The middle iterator must not pass the end, hence the `min` above: with 3 groups all 3 are
  // sorted, with 400 only the first 5 places are settled.
  std::partial_sort(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(shown), groups.end(),
                    [&](std::uint32_t a, std::uint32_t b) {
                      return by_count_then_key(counts.entries[a], facts.group_keys[a], counts.entries[b],
                                               facts.group_keys[b]);
                    });
  for (std::size_t i = 0; i < shown; ++i)
    text += fmt::format("  {} ({} items)\n", facts.group_keys[groups[i]], counts.entries[groups[i]]);
  text += "\nUse code_structure without summary=true for full listing.";
  text += "\nUse code_get(name) for specific function code.";
  return text;
}

std::string full_listing(const mcp::SnapshotNodes& nodes, const ListingFacts& facts, GroupCounts counts,
                         std::string_view filter) {
  std::vector<std::uint32_t>& groups = counts.groups;
  const std::size_t shown = std::min(groups.size(), kListedFiles);
  // Here the order is by key alone, so the files shown are the first 30 by name and not the
  // busiest.
  std::partial_sort(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(shown), groups.end(),
                    [&](std::uint32_t a, std::uint32_t b) { return facts.group_keys[a] < facts.group_keys[b]; });

  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    const std::uint32_t group = groups[i];
    text += fmt::format("\n{}:\n", facts.group_keys[group]);
    // The filter is applied again because a group's count tells how many entries pass but not
    // which files they come from.
    const std::vector<std::uint32_t> files = group_files_passing(nodes, facts, group, filter);
    for (std::uint32_t index : first_listed(facts, files, kListedEntriesPerFile)) {
      const mcp::KeptNode row = nodes.node(index);
      text += fmt::format("  - {} ({}:{}-{})\n", row.name, row.lowered_type, graph::display_line(row.start_line, row.node_type),
                          graph::display_line(row.end_line, row.node_type));
    }
    // The count covers the whole group, so 27 entries give 20 rows and "... and 7 more".
    if (counts.entries[group] > kListedEntriesPerFile)
      text += fmt::format("  ... and {} more\n", counts.entries[group] - kListedEntriesPerFile);
  }
  if (groups.size() > kListedFiles) text += fmt::format("\n... and {} more files\n", groups.size() - kListedFiles);
  return text;
}

}  // namespace

mcp::ToolResult handle_code_structure(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto given = path_filter_argument(state.root, arguments);
  if (!given) return std::unexpected(std::move(given.error()));
  // An absent path becomes the empty filter, which the rest of the code treats as no filter.
  const std::string filter = given->value_or("");
  const bool summary = boolean_or(arguments, "summary", true);

  return mcp::answer_from_tables(state, "code_structure", {}, [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
    const mcp::SnapshotNodes& nodes = tables.nodes();
    const std::shared_ptr<const ListingFacts> facts = listing_facts(tables);
    GroupCounts counts = count_groups(nodes, *facts, filter);
    // Only a filter that matched nothing gets the note. An empty graph without a filter goes on to
    // the renderers, where the summary reports 0 items in 0 files.
    if (counts.groups.empty() && !filter.empty())
      return unmatched_path_note(state.root, filter, nodes, *facts);
    // `counts` is moved because both renderers sort their own copy and nothing reads it
    // afterwards.
    return summary ? summary_text(*facts, std::move(counts)) : full_listing(nodes, *facts, std::move(counts), filter);
  }, arguments.dump());
}

}  // namespace handlers_core
