// The digests of a watcher's snapshot; see snapshot_digests.h.
#include "index/snapshot_digests.h"

#include <cstdint>

#include "base/text.h"
#include "index/content_digest.h"
#include "index/source_file_read.h"
#include "index/structure_cache_records.h"
#include "index/walk_filters.h"

namespace indexing {

namespace fs = std::filesystem;

std::optional<std::string> digest_graph_holds(const StructureCache& cache, const fs::path& disk_path) {
  const std::optional<std::string> why_left_out = cache.left_out_reason(disk_path);
  const std::optional<std::uint64_t> indexed = cache.indexed_hash(disk_path);
  if (!why_left_out && (!indexed || *indexed == 0)) return std::nullopt;
  // (Through the index's own read: a name that became a FIFO or a link
  // since it was listed must not hold the snapshot.)
  auto bytes = read_source_file(disk_path, UINT64_MAX);
  if (!bytes) return std::nullopt;
  const std::uint64_t digest = bytes_digest(*bytes);
  bool stands_for_them = indexed && *indexed == digest;
  // A file left out holds nothing in the graph, and nothing is what a
  // clean index makes of these bytes too when they are still of the kind
  // that was left out.
  if (!stands_for_them && why_left_out) {
    const bool over_size = bytes->size() > max_file_bytes();
    if (*why_left_out == kSkippedForSize) stands_for_them = over_size;
    else if (*why_left_out == kSkippedNotText) stands_for_them = !over_size && !base::is_valid_utf8(*bytes);
    else if (*why_left_out == kSkippedForParseTime) stands_for_them = cache.parse_ran_out_before(disk_path, digest);
  }
  if (!stands_for_them) return std::nullopt;
  return blake3_hex(*bytes);
}

std::map<std::string, std::string> snapshot_digests(const std::vector<std::string>& keys, const SnapshotFacts& facts) {
  const auto& old_digests = facts.before.file_hashes;
  std::map<std::string, std::string> digests;
  const auto keep_old = [&](const std::string& key) {
    if (auto old = old_digests.find(key); old != old_digests.end()) digests[key] = old->second;
  };
  // The digest the file's last whole write was made from; nothing for a
  // file not marked, or whose write is under way or was cut short.
  const auto whole_write = [&](const std::string& key) -> const std::string* {
    auto mark = facts.marks.marked.find(key);
    return mark != facts.marks.marked.end() && mark->second ? &*mark->second : nullptr;
  };
  std::set<std::string> listed;
  for (const std::string& key : keys) {
    listed.insert(key);
    if (facts.not_taken_in.contains(key)) {
      keep_old(key);
      continue;
    }
    if (const std::string* written = whole_write(key)) {
      if (*written != kRemovedFromGraph) digests[key] = *written;
      continue;
    }
    if (facts.held)
      if (auto held = facts.held(key)) {
        digests[key] = std::move(*held);
        continue;
      }
    keep_old(key);
  }
  for (const auto& [key, old] : old_digests) {
    if (listed.contains(key)) continue;
    const std::string* written = facts.not_taken_in.contains(key) ? nullptr : whole_write(key);
    if (written == nullptr) digests[key] = old;
    else if (*written != kRemovedFromGraph) digests[key] = *written;
  }
  return digests;
}

IndexState save_snapshot_state(const fs::path& state_file, const fs::path& root, const std::vector<std::string>& keys,
                               const WrittenMarksReading& marks, const std::set<std::string>& not_taken_in,
                               const StructureCache* cache, std::uint64_t node_count, std::uint64_t edge_count) {
  const IndexState before = load_index_state(state_file, root);
  std::function<std::optional<std::string>(const std::string&)> held;
  if (cache != nullptr)
    held = [cache](const std::string& key) { return digest_graph_holds(*cache, cache->disk_path(key)); };
  return save_index_state_with_hashes(
      state_file, root,
      snapshot_digests(keys, {.before = before, .marks = marks, .not_taken_in = not_taken_in, .held = held}),
      node_count, edge_count);
}

}  // namespace indexing
