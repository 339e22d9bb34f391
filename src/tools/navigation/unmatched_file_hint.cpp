// The note of a `file` hint that matched no definition; see
// unmatched_file_hint.h.
#include "tools/navigation/unmatched_file_hint.h"

#include <algorithm>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/graph_snapshot_nodes.h"
#include "mcp/path_matching.h"
#include "parse/call_rules.h"

namespace handlers_core {
namespace {

// Where the note says the name is defined: a few files, then a count.
constexpr std::size_t kPlacesShown = 3;

}  // namespace

std::string unmatched_file_hint_note(const backend::Backend& graph, std::string_view name, std::string_view hint,
                                     HintedAnswer answered) {
  if (hint.empty() || name.empty()) return {};
  std::vector<std::string> names{std::string(name)};
  const std::string_view last_part = parser::short_callee_name(name);
  if (!last_part.empty() && last_part != name) names.emplace_back(last_part);
  auto rows = graph.nodes_named_or_with_ids(names, {});
  if (!rows) return {};
  std::set<std::string> defined_in;
  for (const backend::NodeRow& row : *rows) {
    // A variable of a pass (a local, a parameter) defines nothing callers
    // are asked of.
    if (std::ranges::find(names, row.name) == names.end() || mcp::is_pass_node_type(row.node_type)) continue;
    if (mcp::file_matches_hint(row.file_path, hint)) return {};
    defined_in.insert(row.file_path);
  }
  const std::string outcome =
      answered == HintedAnswer::listed ? fmt::format("the list below is of every '{}' the graph holds", name)
      : answered == HintedAnswer::only_own_file
          ? fmt::format("every caller found of any '{}' is one a callers list leaves out (in its definition's own "
                        "file, or a test), counted below",
                        name)
      : answered == HintedAnswer::only_hidden
          ? fmt::format("every call found of any '{}' is one a callees list hides, counted below", name)
      : answered == HintedAnswer::only_notes
          ? fmt::format("no caller is linked to any '{}' either; the notes below name the code that may reach it",
                        name)
          : fmt::format("nothing was found for any '{}' either", name);
  auto files = graph.file_paths();
  if (!files) return {};
  const bool names_a_file =
      std::ranges::any_of(*files, [&](const std::string& file) { return mcp::file_matches_hint(file, hint); });
  // No definition anywhere, yet the hint names files: the answer tells of
  // the name itself.
  if (defined_in.empty() && names_a_file) return {};
  std::string where;
  if (!defined_in.empty()) {
    std::vector<std::string> places(defined_in.begin(), defined_in.end());
    const std::string more =
        places.size() > kPlacesShown ? fmt::format(" and {} more", places.size() - kPlacesShown) : std::string();
    places.resize(std::min(places.size(), kPlacesShown));
    where = fmt::format(" ('{}' is defined in {}{})", name, fmt::join(places, ", "), more);
  }
  if (!names_a_file)
    return fmt::format("Note: `file` '{}' matches no indexed file{}, so it was not applied: {}.\n\n", hint, where,
                       outcome);
  return fmt::format("Note: no file matching `file` '{}' defines '{}'{}, so it was not applied: {}.\n\n", hint, name,
                     where, outcome);
}

}  // namespace handlers_core
