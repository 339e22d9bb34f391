// See file_cycles.h.
#include "quality/file_cycles.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "backend/graph_service/graph_service_store.h"
#include "backend/graph_service/reply_decoders.h"
#include "quality/intern_string.h"
#include "quality/quality_arguments.h"
#include "store/datalog_store.h"
#include "tools/navigation/conventions.h"

namespace handlers_quality {
namespace {

constexpr std::string_view kServiceStatement =
    "MATCH (src)-[:CALLS]->(tgt) WHERE src.file_path <> tgt.file_path AND src.file_path <> '' AND tgt.file_path "
    "<> '' RETURN DISTINCT src.file_path, tgt.file_path";

// The graph service's pairs; any failure reads as no pairs, as the service
// may simply be gone while the server keeps answering.
std::vector<FilePair> service_pairs(const backend::Backend& backend) {
  std::vector<FilePair> pairs;
  auto* service = dynamic_cast<backend::GraphServiceStore*>(&backend.store());
  if (service == nullptr) return pairs;
  auto reply = service->query(kServiceStatement);
  if (!reply) return pairs;
  for (const backend::ReplyValue& row : backend::reply_rows(*reply)) {
    const auto* cells = backend::row_cells(row, 2);
    if (cells == nullptr) continue;
    std::string source = backend::reply_string((*cells)[0]);
    std::string target = backend::reply_string((*cells)[1]);
    if (source.empty() || target.empty() || source == target) continue;
    pairs.push_back({std::move(source), std::move(target)});
  }
  return pairs;
}

constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::vector<std::vector<std::string>> find_file_cycles(const std::vector<FilePair>& pairs) {
  std::unordered_map<std::string, std::uint32_t> numbers;
  std::vector<std::string> paths;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> arcs;
  arcs.reserve(pairs.size());
  for (const FilePair& pair : pairs) {
    std::uint32_t from = handlers_analysis::intern_string(numbers, paths, pair.source_file);
    std::uint32_t to = handlers_analysis::intern_string(numbers, paths, pair.target_file);
    arcs.emplace_back(from, to);
  }
  const std::size_t count = paths.size();
  std::vector<std::vector<std::uint32_t>> adjacency(count);
  for (auto [from, to] : arcs) adjacency[from].push_back(to);

  std::vector<std::uint32_t> index(count, kUnset), low(count, kUnset);
  std::vector<bool> on_stack(count, false), started(count, false);
  std::vector<std::uint32_t> vertex_stack;
  struct Frame {
    std::uint32_t vertex;
    std::size_t position = 0;
    std::optional<std::uint32_t> returning_from;
  };
  std::vector<Frame> frames;
  std::vector<std::vector<std::string>> components;
  std::uint32_t counter = 0;

  for (std::uint32_t root = 0; root < count; ++root) {
    if (started[root]) continue;
    frames.push_back({root});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const std::uint32_t v = frame.vertex;
      if (!started[v]) {
        started[v] = true;
        index[v] = low[v] = counter++;
        vertex_stack.push_back(v);
        on_stack[v] = true;
      }
      if (frame.returning_from) {
        low[v] = std::min(low[v], low[*frame.returning_from]);
        frame.returning_from.reset();
      }
      if (frame.position < adjacency[v].size()) {
        const std::uint32_t w = adjacency[v][frame.position++];
        if (index[w] == kUnset) frames.push_back({w});  // `frame` may dangle from here on
        else if (on_stack[w]) low[v] = std::min(low[v], index[w]);
        continue;
      }
      if (low[v] == index[v]) {
        std::vector<std::string> component;
        while (true) {
          const std::uint32_t popped = vertex_stack.back();
          vertex_stack.pop_back();
          on_stack[popped] = false;
          component.push_back(paths[popped]);
          if (popped == v) break;
        }
        components.push_back(std::move(component));
      }
      frames.pop_back();
      if (!frames.empty()) frames.back().returning_from = v;
    }
  }
  return components;
}

std::string render_file_cycles(std::vector<FilePair> pairs, std::uint64_t min_size, std::uint64_t max_cycles,
                               const std::optional<std::string>& path) {
  if (path)
    std::erase_if(pairs, [&](const FilePair& pair) {
      return pair.source_file.find(*path) == std::string::npos && pair.target_file.find(*path) == std::string::npos;
    });
  if (pairs.empty()) {
    if (path)
      return fmt::format(
          "No cross-file CALLS edges found under path '{}'. Try a broader path or omit `path` to scan the whole "
          "project.",
          *path);
    return "No cross-file CALLS edges found in the graph \u2014 no file-level cycles to report. (The project is "
           "indexed; this is normal when few calls cross file boundaries.)";
  }
  auto components = find_file_cycles(pairs);
  std::erase_if(components, [&](const auto& component) { return component.size() < min_size; });
  std::stable_sort(components.begin(), components.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  const std::uint64_t total = components.size();
  const std::uint64_t shown = std::min(total, max_cycles);
  // A limit of 0 lists none of the cycles there are; "no cycles found"
  // would tell an agent the graph is acyclic.
  if (total > 0 && shown == 0)
    return fmt::format("Found {} file-level dependency cycle{} (none shown with max_cycles=0; the largest has {} "
                       "files). Pass max_cycles to list them.",
                       total, total == 1 ? "" : "s", components.front().size());
  if (shown == 0)
    return fmt::format(
        "No file-level cycles found (min_size={}). The cross-file CALLS graph has {} edges and is acyclic at this "
        "threshold.",
        min_size, pairs.size());
  std::string text = fmt::format("Found {} file-level dependency cycle{} (showing {} largest):\n", total,
                                 total == 1 ? "" : "s", shown);
  for (std::uint64_t i = 0; i < shown; ++i) {
    auto& files = components[i];
    std::sort(files.begin(), files.end());
    text += fmt::format("\n\u2014 Cycle {} ({} files):\n", i + 1, files.size());
    for (const std::string& file : files) text += fmt::format("  - {}\n", file);
  }
  return text;
}

mcp::ToolResult code_cycles(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::uint64_t min_size = std::max<std::uint64_t>(count_or(arguments, "min_size", 2), 2);
  const std::uint64_t max_cycles = count_or(arguments, "max_cycles", 50);
  const std::optional<std::string> path = handlers_core::optional_text(arguments, "path");
  std::vector<FilePair> pairs;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    if (datalog_store::DatalogStore* store = access->backend->embedded_store()) {
      auto listed = store->cross_file_call_pairs();
      if (!listed) return std::unexpected(listed.error().message());
      pairs = std::move(*listed);
    } else {
      pairs = service_pairs(*access->backend);
    }
  }
  return render_file_cycles(std::move(pairs), min_size, max_cycles, path);
}

}  // namespace handlers_quality
