// See dead_code.h.
#include "quality/dead_code.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "base/regex.h"
#include "mcp/graph_snapshot_nodes.h"
#include "quality/quality_arguments.h"
#include "tools/navigation/conventions.h"

namespace handlers_quality {
namespace {

constexpr std::array<std::string_view, 25> kFrameworkPatterns = {
    "@app.route",     "@router.get",     "@router.post",   "@router.put",     "@router.delete",
    "@router.patch",  "@cli.command",    "@click.command", "@pytest.fixture", "@celery.task",
    "@property",      "command=self.",   "bind(",          ".bind(",          "app.get(",
    "app.post(",      "app.put(",        "app.delete(",    "app.patch(",      "router.use(",
    "router.get(",    "router.post(",    "router.put(",    "router.delete(",  "export default"};

struct Candidate {
  std::string_view name, file_path, label;
  std::int64_t start_line = 0;
};

bool starts_upper_case(std::string_view name) {
  static const base::Regex upper = *base::Regex::compile("^\\p{Lu}");
  return upper.is_match(name);
}

bool exported_by_name(std::string_view name) {
  if (name.empty()) return false;
  return starts_upper_case(name) || name == "main" || name == "init" || name.starts_with("test_");
}

bool registers_callbacks(const std::filesystem::path& root, std::string_view file) {
  auto text = handlers_core::read_project_file(root, file);
  if (!text) return false;
  return std::any_of(kFrameworkPatterns.begin(), kFrameworkPatterns.end(),
                     [&](std::string_view pattern) { return text->find(pattern) != std::string::npos; });
}

void append_runs(std::string& text, const std::vector<Candidate>& list, std::string_view ending) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i == 0 || list[i].file_path != list[i - 1].file_path) text += fmt::format("**{}**\n", list[i].file_path);
    text += fmt::format("  \u2022 {} `{}` (line {}{}\n", list[i].label, list[i].name, list[i].start_line + 1, ending);
    if (i + 1 == list.size() || list[i + 1].file_path != list[i].file_path) text += '\n';
  }
}

}  // namespace

bool no_cross_file_calls(const std::vector<backend::EdgeRow>& edges,
                         const std::unordered_map<std::string_view, std::string_view>& file_of) {
  bool any_call = false;
  for (const auto& edge : edges) {
    if (edge.relation != "CALLS") continue;
    any_call = true;
    auto source = file_of.find(edge.source);
    auto target = file_of.find(edge.target);
    if (source != file_of.end() && target != file_of.end() && source->second != target->second) return false;
  }
  return any_call;
}

std::string render_dead_code(const std::filesystem::path& root, const std::vector<backend::NodeRow>& nodes,
                             const std::vector<backend::EdgeRow>& edges, const DeadCodeOptions& options) {
  std::unordered_set<std::string_view> called;
  for (const auto& edge : edges)
    if (edge.relation == "CALLS") called.insert(edge.target);
  std::unordered_map<std::string_view, std::string_view> file_of;
  for (const auto& node : nodes) file_of[node.id] = node.file_path;
  const bool low_confidence = no_cross_file_calls(edges, file_of);

  std::vector<Candidate> candidates;
  for (const auto& node : nodes) {
    if (node.node_type == "IMPORT" || node.node_type == "FILE") continue;
    // The analysis passes' blocks, variables, parameters and tables are never
    // called: listing them would bury the real definitions.
    if (mcp::is_pass_node_type(node.node_type)) continue;
    if (called.contains(node.id)) continue;
    if (options.path && node.file_path.find(*options.path) == std::string::npos) continue;
    if (!options.include_exports && exported_by_name(node.name)) continue;
    candidates.push_back({node.name, node.file_path, node.node_type, node.start_line});
  }
  if (candidates.empty()) return "No potentially dead code found. All functions have callers or are exports.";
  const std::uint64_t total = candidates.size();
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.file_path != b.file_path) return a.file_path < b.file_path;
    if (a.start_line != b.start_line) return a.start_line < b.start_line;
    return a.name < b.name;
  });
  if (candidates.size() > options.limit) candidates.resize(options.limit);

  std::vector<Candidate> dead, framework;
  for (const Candidate& candidate : candidates)
    (registers_callbacks(root, candidate.file_path) ? framework : dead).push_back(candidate);

  std::string text;
  if (low_confidence)
    text +=
        "> **Low confidence** \u2014 the call graph has 0 cross-file edges, so every function used only from another "
        "file is falsely listed below. Cross-file resolution likely hasn't completed, or multiple repos share one "
        "project root. Verify `Cross-file call resolution: N edges created` (N > 0) in the daemon log and index one "
        "repo per project root before trusting these results.\n\n";
  text += fmt::format("## Potentially Dead Code ({} of {} items{})\n\n", dead.size(), total,
                      total > options.limit ? ", truncated \u2014 pass `limit` to see more" : "");
  text += "Functions with no callers (may be entry points or unused):\n\n";
  if (dead.empty()) text += "None found.\n";
  else append_runs(text, dead, ")");
  if (!framework.empty()) {
    text += fmt::format(
        "\n---\n## Framework Callbacks \u2014 not counted as dead ({} items)\nThese have no in-project callers but "
        "match framework decorator/registration patterns.\n\n",
        framework.size());
    append_runs(text, framework, ") [framework callback \u2014 may not be dead]");
  }
  text += "\n**Tip:** Use `code_callers(name)` to verify no external callers exist.";
  return text;
}

mcp::ToolResult code_dead(mcp::McpServerState& state, const nlohmann::json& arguments) {
  DeadCodeOptions options;
  options.include_exports = handlers_core::boolean_or(arguments, "include_exports", false);
  options.path = handlers_core::optional_text(arguments, "path");
  options.limit = count_or(arguments, "limit", 50);
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto nodes = access->backend->all_nodes();
  if (!nodes) return std::unexpected(nodes.error().message());
  auto edges = access->backend->all_edges();
  if (!edges) return std::unexpected(edges.error().message());
  return render_dead_code(state.root, *nodes, *edges, options);
}

}  // namespace handlers_quality
