// The process-wide graph generations and their journal; see graph_generation.h.
#include "backend/graph_generation.h"

#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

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

// One move of the counters: the generations it moved to and what it was
// about. A node write names its files (none: any files); an edge write
// names the callers it relinked (none: any edges).
struct Entry {
  std::uint64_t generation = 0;
  std::uint64_t node_generation = 0;
  bool nodes = false;
  std::optional<std::set<std::string>> files;
  std::optional<std::set<std::string>> callers;
  // Edges of other relations changed besides `callers`' calls.
  bool other_relations = false;
};

// Only the latest entries are kept: a copy older than the oldest cannot be
// patched and is read again whole, as it was before there was a journal.
struct Journal {
  static constexpr std::size_t kKept = 4096;
  std::mutex mutex;
  std::deque<Entry> entries;
  std::uint64_t generation_reach = 0;  // the graph generation before the oldest entry
  std::uint64_t node_reach = 0;
};

Journal& journal() {
  static Journal kept;
  return kept;
}

struct Listener {
  std::atomic<bool> set{false};
  std::mutex mutex;
  std::function<void()> call;
};

Listener& listener() {
  static Listener kept;
  return kept;
}

void tell_listener() {
  Listener& told = listener();
  if (!told.set.load(std::memory_order_acquire)) return;
  std::function<void()> call;
  {
    std::lock_guard lock(told.mutex);
    call = told.call;
  }
  if (call) call();
}

// The counters move under the journal's lock with the entry made, so a
// reader of the journal never sees a generation without its entry. The
// node counter moves first: a reader that sees the new graph generation
// also sees the node generation it goes with.
std::uint64_t bump_in_journal(Entry entry) {
  Journal& kept = journal();
  std::lock_guard lock(kept.mutex);
  if (entry.nodes) node_counter().fetch_add(1, std::memory_order_acq_rel);
  const std::uint64_t generation = counter().fetch_add(1, std::memory_order_acq_rel) + 1;
  entry.generation = generation;
  entry.node_generation = node_counter().load(std::memory_order_acquire);
  kept.entries.push_back(std::move(entry));
  while (kept.entries.size() > Journal::kKept) {
    kept.generation_reach = kept.entries.front().generation;
    kept.node_reach = kept.entries.front().node_generation;
    kept.entries.pop_front();
  }
  return generation;
}

std::uint64_t bump(Entry entry) {
  const std::uint64_t generation = bump_in_journal(std::move(entry));
  tell_listener();
  return generation;
}

}  // namespace

std::uint64_t graph_generation() { return counter().load(std::memory_order_acquire); }

std::uint64_t node_generation() { return node_counter().load(std::memory_order_acquire); }

std::uint64_t bump_graph_generation() { return bump({.nodes = true}); }

std::uint64_t bump_graph_generation_for_file(std::string_view file_path) {
  // An empty path here is a caller that knows no file: it counts as any.
  if (file_path.empty()) return bump({.nodes = true});
  return bump({.nodes = true, .files = std::set<std::string>{std::string(file_path)}});
}

std::uint64_t bump_graph_generation_for_files(const std::set<std::string>& file_paths) {
  if (file_paths.size() > kMostNamedFiles) return bump({.nodes = true});
  return bump({.nodes = true, .files = file_paths});
}

std::uint64_t bump_edge_generation() { return bump({}); }

std::uint64_t bump_edge_generation_for_callers(const std::set<std::string>& source_ids) {
  return bump({.callers = source_ids});
}

std::uint64_t bump_edge_generation_for_other_relations() {
  return bump({.callers = std::set<std::string>(), .other_relations = true});
}

std::optional<std::set<std::string>> files_written_since(std::uint64_t since) {
  Journal& kept = journal();
  std::lock_guard lock(kept.mutex);
  if (since < kept.node_reach) return std::nullopt;
  std::set<std::string> files;
  for (const Entry& entry : kept.entries) {
    if (!entry.nodes || entry.node_generation <= since) continue;
    if (!entry.files) return std::nullopt;
    files.insert(entry.files->begin(), entry.files->end());
  }
  return files;
}

std::optional<WrittenSince> written_since_generation(std::uint64_t since) {
  return written_between_generations(since, std::numeric_limits<std::uint64_t>::max());
}

std::optional<WrittenSince> written_between_generations(std::uint64_t since, std::uint64_t until) {
  Journal& kept = journal();
  std::lock_guard lock(kept.mutex);
  if (since < kept.generation_reach) return std::nullopt;
  WrittenSince written;
  for (const Entry& entry : kept.entries) {
    if (entry.generation <= since) continue;
    if (entry.generation > until) break;
    if (entry.nodes) {
      if (!entry.files) return std::nullopt;
      written.files.insert(entry.files->begin(), entry.files->end());
    } else {
      if (!entry.callers) return std::nullopt;
      if (entry.other_relations) written.unnamed_edges = true;
      written.callers.insert(entry.callers->begin(), entry.callers->end());
    }
  }
  return written;
}

JournalTail journal_tail(std::size_t most) {
  Journal& kept = journal();
  std::lock_guard lock(kept.mutex);
  JournalTail tail;
  tail.generation = graph_generation();
  const std::size_t skipped = kept.entries.size() > most ? kept.entries.size() - most : 0;
  tail.reach = skipped == 0 ? kept.generation_reach : kept.entries[skipped - 1].generation;
  for (std::size_t i = skipped; i < kept.entries.size(); ++i) {
    const Entry& entry = kept.entries[i];
    tail.moves.push_back({.generation = entry.generation,
                          .nodes = entry.nodes,
                          .files = entry.files,
                          .callers = entry.callers,
                          .other_relations = entry.other_relations});
  }
  return tail;
}

std::uint64_t repeat_generation_move(const GenerationMove& move) {
  if (move.nodes) return move.files ? bump_graph_generation_for_files(*move.files) : bump_graph_generation();
  return bump({.callers = move.callers, .other_relations = move.other_relations});
}

void on_generation_moved(std::function<void()> call) {
  Listener& told = listener();
  std::lock_guard lock(told.mutex);
  told.call = std::move(call);
  told.set.store(static_cast<bool>(told.call), std::memory_order_release);
}

}  // namespace backend
