// Id stems of a run's files; see id_stems.h.
#include "index/id_stems.h"

#include <algorithm>

namespace indexing {

namespace {

std::string plain_file_id(std::string_view path) { return graph::node_id(path, parser::NodeKind::File, path); }

}  // namespace

IdStems::IdStems(const std::vector<std::string>& run_paths, StoredHolder holder) : holder_(std::move(holder)) {
  std::unordered_map<std::string, std::vector<std::string_view>> by_id;
  for (const std::string& path : run_paths) by_id[plain_file_id(path)].push_back(path);
  for (auto& [id, paths] : by_id)
    if (paths.size() > 1) run_holder_.emplace(id, *std::min_element(paths.begin(), paths.end()));
}

IdStems::StoredHolder IdStems::holder_in(const backend::Backend& backend) {
  return [&backend](std::string_view file_id) -> std::optional<std::string> {
    auto found = backend.file_of_node(file_id);
    return found ? *found : std::nullopt;
  };
}

std::optional<std::string> IdStems::moved_stem(std::string_view path) const {
  const std::string id = plain_file_id(path);
  if (holder_)
    if (std::optional<std::string> stored = holder_(id))
      return *stored == path ? std::nullopt : std::optional(graph::separate_id_stem(path));
  auto in_run = run_holder_.find(id);
  if (in_run == run_holder_.end() || in_run->second == path) return std::nullopt;
  return graph::separate_id_stem(path);
}

void IdStems::place(std::string_view path, graph::FileGraph& file_graph,
                    std::vector<taint::FunctionSummary>* summaries) const {
  std::optional<std::string> to = moved_stem(path);
  if (!to) return;
  const std::string from = graph::id_stem(path);
  graph::move_id_stem(file_graph, from, *to);
  if (summaries)
    for (taint::FunctionSummary& summary : *summaries) summary.id = graph::moved_id(summary.id, from, *to);
}

}  // namespace indexing
