// Id stems of a run's files; see id_stems.h.
#include "index/id_stems.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace indexing {

// Decides which file of a group with one plain id keeps its id stem, and renames the ids of the
// others. The constructor groups the run's paths by plain id, `moved_stem` asks the stored graph
// first and the run's own holders second, and `place` applies the answer to a graph and its
// summaries. `StemTurn` makes jobs of one plain id take turns through a process-wide set, so a
// turn must be taken before the question is asked.
std::string plain_file_id(std::string_view path) { return graph::node_id(path, parser::NodeKind::File, path); }

namespace {

// The plain file ids whose turn is held, process-wide.
struct HeldTurns {
  std::mutex lock;
  std::condition_variable given_back;
  std::unordered_set<std::string> held;
};

HeldTurns& held_turns() {
  static HeldTurns turns;
  return turns;
}

}  // namespace

StemTurn StemTurn::take(std::string_view path) {
  std::string id = plain_file_id(path);
  HeldTurns& turns = held_turns();
  std::unique_lock guard(turns.lock);
  turns.given_back.wait(guard, [&] { return !turns.held.contains(id); });
  turns.held.insert(id);
  return StemTurn(std::move(id));
}

// The exchange leaves `other` empty, so its destructor does not give back the turn that now lives
// here.
StemTurn::StemTurn(StemTurn&& other) noexcept : file_id_(std::exchange(other.file_id_, {})) {}

StemTurn& StemTurn::operator=(StemTurn&& other) noexcept {
  if (this != &other) {
    give_back();
    file_id_ = std::exchange(other.file_id_, {});
  }
  return *this;
}

StemTurn::~StemTurn() { give_back(); }

void StemTurn::give_back() {
  if (file_id_.empty()) return;
  HeldTurns& turns = held_turns();
  {
    std::lock_guard guard(turns.lock);
    turns.held.erase(file_id_);
  }
  file_id_.clear();
  // All waiters share one condition whatever id they wait for, so waking just one could pick a job
  // whose id is still held.
  turns.given_back.notify_all();
}

IdStems::IdStems(const std::vector<std::string>& run_paths, StoredHolder holder) : holder_(std::move(holder)) {
  std::unordered_map<std::string, std::vector<std::string_view>> by_id;
  for (const std::string& path : run_paths) by_id[plain_file_id(path)].push_back(path);
  // Of "sound/ac97/bus.c" and "sound/ac97_bus.c" the first becomes the holder, since '/' sorts
  // before '_'.
  for (auto& [id, paths] : by_id)
    if (paths.size() > 1) run_holder_.emplace(id, *std::min_element(paths.begin(), paths.end()));
}

IdStems::StoredHolder IdStems::holder_in(const backend::Backend& backend) {
  // The backend is captured by reference and must outlive the returned function.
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
