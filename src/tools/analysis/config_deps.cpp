// `code_config_deps`; see config_deps.h.
#include "tools/analysis/config_deps.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "backend/filtered_rows.h"
#include "tools/analysis/analysis_arguments.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_analysis {
namespace {

// Reports the names of the environment variables and config keys that a symbol and its near
// callees read, as the stored graph edges tell it. The handler fetches the edges and nodes under
// the backend lock and moves them into local vectors; render_config_deps then works on those
// vectors alone. It walks the CALLS edges breadth-first from the start nodes, noting the hop at
// which each id is reached, and afterwards picks out the read edges whose source was reached.
constexpr std::string_view kRule =
    "──────────────────────────────────────────────────";

using KeyList = std::vector<std::pair<std::string, std::uint32_t>>;

// 0 walks one hop, anything beyond two is two; no usable number is two.
std::uint32_t config_depth(const nlohmann::json& arguments) {
  // A missing depth or -1 gives 2, 0 gives 1, 1 stays 1 and 7 is cut to 2. Negative values leave
  // first, so the cast to unsigned never meets one.
  const auto depth = handlers_core::optional_integer(arguments, "depth");
  if (!depth || *depth < 0) return 2;
  return *depth == 0 ? 1 : static_cast<std::uint32_t>(std::min<std::int64_t>(*depth, 2));
}

// Keeps one entry per name: the hop that came with the first edge for a name stands, and later
// edges leave it alone.
void add_once(KeyList& list, const std::string& name, std::uint32_t hop) {
  for (const auto& [known, _] : list)
    if (known == name) return;
  list.emplace_back(name, hop);
}

// Hop 0 is a read by the symbol itself and gets no suffix; a key read one call away ends in "(via
// callee, 1 hop)". The secret mark goes by name, so `secrets` must be complete before this runs.
std::string key_lines(const KeyList& list, const std::set<std::string>& secrets) {
  std::string out;
  for (const auto& [name, hop] : list)
    out += fmt::format("  - {}{}{}\n", name, secrets.contains(name) ? " [secret]" : "",
                       hop > 0 ? fmt::format(" (via callee, {} hop)", hop) : std::string());
  return out;
}

}  // namespace

std::string render_config_deps(std::string_view symbol, std::uint32_t depth,
                               const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges,
                               std::string_view start_id) {
  // The maps and lists below hold views into `nodes` and `edges`, so both must stay unchanged
  // until the text is built. The returned string owns its characters.
  std::unordered_map<std::string_view, std::string_view> name_of;
  std::vector<std::string_view> starts;
  for (const backend::NodeRow& node : nodes) {
    name_of.try_emplace(node.id, node.name);
    // Several nodes may bear the same name, and all of them start the walk.
    if (node.name == symbol || (!start_id.empty() && node.id == start_id)) starts.push_back(node.id);
  }
  if (starts.empty()) return fmt::format("No symbol named '{}' in the graph.", symbol);

  std::unordered_map<std::string_view, std::vector<std::string_view>> calls;
  for (const backend::EdgeRow& edge : edges)
    if (edge.relation == "CALLS") calls[edge.source].push_back(edge.target);

  std::unordered_map<std::string_view, std::uint32_t> reached;
  // Starts are entered at hop 0 before the walk, so a recursive symbol that is reached again
  // through its callees still counts as hop 0.
  for (std::string_view id : starts) reached.try_emplace(id, 0);
  std::vector<std::string_view> frontier = starts;
  for (std::uint32_t hop = 1; hop <= depth; ++hop) {
    std::vector<std::string_view> next;
    for (std::string_view id : frontier) {
      auto found = calls.find(id);
      if (found == calls.end()) continue;
      // Only the first arrival at an id is stored and walked on, which ends cycles and keeps the
      // smallest hop. If A calls B and C, and B calls C too, C stays at hop 1.
      for (std::string_view target : found->second)
        if (reached.try_emplace(target, hop).second) next.push_back(target);
    }
    frontier = std::move(next);
  }

  KeyList env, config;
  std::set<std::string> secrets;
  for (const backend::EdgeRow& edge : edges) {
    auto source = reached.find(edge.source);
    if (source == reached.end()) continue;
    auto target = name_of.find(edge.target);
    // A key whose node was not listed is shown by its edge's target id instead of being dropped.
    const std::string name(target == name_of.end() ? std::string_view(edge.target) : target->second);
    if (edge.relation == "READS_ENV_VAR")
      add_once(env, name, source->second);
    else if (edge.relation == "READS_CONFIG")
      add_once(config, name, source->second);
    else if (edge.relation == "REFERENCES_SECRET")
      secrets.insert(name);
  }
  // Entries arrive in edge order; as names are unique within a list, comparing the pairs comes
  // down to sorting by name.
  std::ranges::sort(env);
  std::ranges::sort(config);

  const std::string_view hop_word = depth == 1 ? "hop" : "hops";
  if (env.empty() && config.empty())
    return fmt::format("'{}' (and its callees within {} {}) reads no env vars or config keys.", symbol, depth,
                       hop_word);
  std::string out = fmt::format("🔐 CONFIG DEPS: '{}' (callees ≤ {} {})\n{}\n", symbol, depth, hop_word, kRule);
  if (!env.empty()) out += "\nEnv vars:\n" + key_lines(env, secrets);
  if (!config.empty()) out += "\nConfig keys:\n" + key_lines(config, secrets);
  if (!secrets.empty())
    out += fmt::format("\n⚠ {} secret-looking key(s) flagged — names only, no values.\n", secrets.size());
  return out;
}

mcp::ToolResult handle_code_config_deps(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& /*context*/) {
  const std::optional<std::string> symbol = symbol_argument(arguments);
  if (!symbol) return std::unexpected(handlers_core::missing_argument("symbol"));
  const std::uint32_t depth = config_depth(arguments);

  std::vector<backend::NodeRow> nodes;
  std::vector<backend::EdgeRow> edges;
  {
    // Only the listings need the graph; the walk runs unlocked.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    // The calls and the reads alone, and of the nodes only the symbol's and
    // the keys read: the rest of a large graph (its blocks, variables and
    // data flow) is never held.
    auto listed_edges = backend::edges_of(**access, {"CALLS", "READS_ENV_VAR", "READS_CONFIG", "REFERENCES_SECRET"});
    if (!listed_edges) return std::unexpected(fmt::format("query_all_edges failed: {}", listed_edges.error().message()));
    std::vector<std::string> key_ids;
    for (const backend::EdgeRow& edge : *listed_edges)
      if (edge.relation != "CALLS") key_ids.push_back(edge.target);
    // std::unique drops only neighbouring repeats, so the ids are sorted first; a key read from
    // many places is then asked for once.
    std::ranges::sort(key_ids);
    key_ids.erase(std::unique(key_ids.begin(), key_ids.end()), key_ids.end());
    // Callees get no node here unless they also match: the walk needs just their ids, and names
    // are printed only for keys.
    auto listed_nodes = (*access)->nodes_named_or_with_ids({*symbol}, key_ids);
    if (!listed_nodes) return std::unexpected(fmt::format("query_all_nodes failed: {}", listed_nodes.error().message()));
    nodes = std::move(*listed_nodes);
    edges = std::move(*listed_edges);
  }
  // "Owner.member" names a method stored under its own name (Python,
  // JavaScript): its node starts the walk when no node bears the name.
  std::optional<std::string> member;
  // `member` is assigned inside the condition, so it stays empty when a node already bears the
  // name. The first lock was released with its block, and the member's node is fetched under a new
  // one.
  if (std::ranges::none_of(nodes, [&](const backend::NodeRow& node) { return node.name == *symbol; }) &&
      (member = handlers_core::owned_member_id(state, *symbol))) {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto own = (*access)->nodes_named_or_with_ids({}, {*member});
    if (!own) return std::unexpected(fmt::format("query_all_nodes failed: {}", own.error().message()));
    nodes.insert(nodes.end(), own->begin(), own->end());
  }
  // Without a member the start id is empty, which render_config_deps takes as none. The temporary
  // string behind the view lives until the call returns.
  return render_config_deps(*symbol, depth, nodes, edges, member.value_or(""));
}

}  // namespace handlers_analysis
