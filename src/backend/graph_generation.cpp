// The process-wide graph generation counter; see graph_generation.h.
#include "backend/graph_generation.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace backend {
namespace {

std::atomic<std::uint64_t>& counter() {
  static std::atomic<std::uint64_t> value{0};
  return value;
}

std::atomic<std::uint64_t>& node_counter() {
  static std::atomic<std::uint64_t> value{0};
  return value;
}

// The files written at each node generation; an empty path stands for a
// write that named no file. Only the latest entries are kept.
struct Journal {
  static constexpr std::size_t kKept = 4096;
  std::mutex mutex;
  std::deque<std::pair<std::uint64_t, std::string>> entries;
  // The node generation before the oldest kept entry: older copies cannot
  // be patched.
  std::uint64_t reaches_back_to = 0;
};

Journal& journal() {
  static Journal kept;
  return kept;
}

std::uint64_t bump_noting(std::string_view file_path) {
  Journal& kept = journal();
  std::lock_guard lock(kept.mutex);
  const std::uint64_t nodes = node_counter().fetch_add(1, std::memory_order_acq_rel) + 1;
  kept.entries.emplace_back(nodes, std::string(file_path));
  while (kept.entries.size() > Journal::kKept) {
    kept.reaches_back_to = kept.entries.front().first;
    kept.entries.pop_front();
  }
  return counter().fetch_add(1, std::memory_order_acq_rel) + 1;
}

}  // namespace

std::uint64_t graph_generation() { return counter().load(std::memory_order_acquire); }

std::uint64_t node_generation() { return node_counter().load(std::memory_order_acquire); }

// The node counter moves first: a reader that sees the new graph
// generation also sees the node generation it goes with. The journal's
// entry is made under its lock with the node counter's move, so a reader
// of the journal never sees a generation without its entry.
std::uint64_t bump_graph_generation() { return bump_noting({}); }

std::uint64_t bump_graph_generation_for_file(std::string_view file_path) {
  // A path that cannot be told from "no file" counts as no file.
  return bump_noting(file_path);
}

std::optional<std::set<std::string>> files_written_since(std::uint64_t since) {
  Journal& kept = journal();
  std::lock_guard lock(kept.mutex);
  if (since < kept.reaches_back_to) return std::nullopt;
  std::set<std::string> files;
  for (const auto& [generation, path] : kept.entries) {
    if (generation <= since) continue;
    if (path.empty()) return std::nullopt;
    files.insert(path);
  }
  return files;
}

std::uint64_t bump_edge_generation() { return counter().fetch_add(1, std::memory_order_acq_rel) + 1; }

}  // namespace backend
