// The dependency map; see dependency_map.h.
#include "tools/navigation/dependency_map.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tools/navigation/conventions.h"
#include "mcp/graph_tables.h"
#include "tools/navigation/file_groups.h"
#include "tools/navigation/listing_facts.h"

namespace handlers_core {
namespace {

constexpr std::size_t kCalleesShown = 3;

std::string_view icon_of(std::string_view node_type) {
  if (node_type == "FUNCTION") return "🔸";
  if (node_type == "METHOD") return "🔹";
  if (node_type == "CLASS" || node_type == "STRUCT") return "🔷";
  return "  ";
}

// The CALLS targets of each endpoint (by endpoint index), in edge order:
// the run of `targets` from starts[source] to starts[source + 1]. Kept for
// as long as the tables (and derived again for each graph); a list of
// its own for every endpoint held 0.3 GB on the Linux tree, these 75 MB.
struct CallTargets {
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> targets;
  std::span<const std::uint32_t> of_source(std::uint32_t source) const {
    if (starts.empty()) return {};
    return std::span(targets).subspan(starts[source], starts[source + 1] - starts[source]);
  }
};

CallTargets gather_call_targets(const mcp::GraphTables& tables) {
  CallTargets targets;
  const std::optional<std::uint32_t> calls = tables.relation_index("CALLS");
  if (!calls) return targets;
  targets.starts.assign(tables.endpoint_count() + 1, 0);
  for (const mcp::GraphTables::Edge& edge : tables.edges())
    if (edge.relation == *calls) ++targets.starts[edge.source + 1];
  for (std::size_t i = 1; i < targets.starts.size(); ++i) targets.starts[i] += targets.starts[i - 1];
  targets.targets.resize(targets.starts.back());
  std::vector<std::uint32_t> next(targets.starts.begin(), targets.starts.end() - 1);
  for (const mcp::GraphTables::Edge& edge : tables.edges())
    if (edge.relation == *calls) targets.targets[next[edge.source]++] = edge.target;
  return targets;
}

// "      └→ a, b, c\n" with the first callees that name a node (the name
// of the last node of that id), or nothing.
std::string callee_line(const mcp::GraphTables& tables, const CallTargets& targets, std::uint32_t node) {
  const std::span<const std::uint32_t> calls = targets.of_source(tables.endpoint_of_node(node));
  std::vector<std::string_view> named;
  for (std::uint32_t target : calls) {
    if (named.size() == kCalleesShown) break;
    if (auto last = tables.endpoint(target).last_node) named.push_back(tables.nodes().node(*last).name);
  }
  if (named.empty()) return {};
  return fmt::format("      └→ {}\n", fmt::join(named, ", "));
}

std::string draw_map(const mcp::GraphTables& tables, const std::string& filter, std::uint64_t depth) {
  const mcp::SnapshotNodes& nodes = tables.nodes();
  const std::shared_ptr<const ListingFacts> facts = listing_facts(tables);

  GroupCounts counts = count_groups(nodes, *facts, filter);
  std::vector<std::uint32_t>& keys = counts.groups;
  // Largest group first; equal sizes by key, so the text is stable.
  auto larger = [&](std::uint32_t a, std::uint32_t b) {
    const auto size_a = counts.entries[a];
    const auto size_b = counts.entries[b];
    return size_a != size_b ? size_a > size_b : facts->group_keys[a] < facts->group_keys[b];
  };

  std::string text = "=== Dependency Map ===\n\n";
  // A huge depth draws every file and symbol, not a wrapped product.
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t max_files = depth > kMost / 5 ? kMost : 5 * depth;
  const std::uint64_t max_symbols = depth > kMost / 3 ? kMost : 3 * depth;
  std::uint64_t symbols = 0;
  for (std::uint32_t key : keys) symbols += counts.entries[key];
  if (depth != 0) {
    // Only the drawn groups are put in order.
    const std::size_t drawn = static_cast<std::size_t>(std::min<std::uint64_t>(keys.size(), max_files));
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(drawn), keys.end(), larger);
    std::shared_ptr<const CallTargets> targets;
    for (std::size_t i = 0; i < drawn; ++i) {
      const std::uint32_t group = keys[i];
      text += fmt::format("📄 {} ({} items)\n", facts->group_keys[group], counts.entries[group]);
      if (!targets) targets = tables.derived<CallTargets>("map call targets", gather_call_targets);
      const std::vector<std::uint32_t> files = group_files_passing(nodes, *facts, group, filter);
      for (std::uint32_t index : first_listed(*facts, files, max_symbols)) {
        const mcp::KeptNode entry = nodes.node(index);
        text += fmt::format("  {} {}\n", icon_of(entry.node_type), entry.name);
        text += callee_line(tables, *targets, index);
      }
      text += "\n";
    }
  }
  text += fmt::format("Total: {} files, {} symbols\n", keys.size(), symbols);
  return text;
}

}  // namespace

mcp::ToolResult handle_code_map(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::string filter = optional_text(arguments, "path").value_or("");
  const auto given_depth = depth_argument(arguments, "depth", 2);
  if (!given_depth) return std::unexpected(given_depth.error());
  const std::uint64_t depth = *given_depth;
  return mcp::answer_from_tables(state, "code_map", {.edges = true}, [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
    return draw_map(tables, filter, depth);
  }, arguments.dump());
}

}  // namespace handlers_core
