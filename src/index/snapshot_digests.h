// The digests a watcher's snapshot of the index state records: for each
// file, the digest of the bytes its graph was taken in from, never a
// second reading of the disk on its own. A file edited while its event
// waited in the queue (or while its job read and parsed it) has new bytes
// on disk and old ones in the graph; recorded at the disk's digest it was
// current for the next start, which skipped it, and the graph kept the old
// contents until the file changed again.
//
// Pure but for the one read of each unmarked file that `digest_graph_holds`
// makes; thread-safe as the structure cache is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "index/index_state.h"
#include "index/structure_cache.h"

namespace indexing {

// The BLAKE3 of the file's bytes on disk (one read) when the structure
// cache records that the graph stands for these very bytes: indexed from
// them (the same cache digest), or left out of the graph for what they
// are (over the size limit, not text, a parse that ran out of time on
// them). Nothing otherwise: a change not taken in yet, a job under way
// (its event's entry is not indexed), a file the cache does not know.
std::optional<std::string> digest_graph_holds(const StructureCache& cache, const std::filesystem::path& disk_path);

struct SnapshotFacts {
  // The state recorded so far: each file's graph is what it says, unless
  // the file was written since (then marked).
  const IndexState& before;
  // The marks read before the graph's counts.
  const WrittenMarksReading& marks;
  // Files handed over at the start and not written yet: they keep what
  // `before` says of them.
  const std::set<std::string>& not_taken_in;
  // `digest_graph_holds` for a stored form; none where no cache is kept.
  std::function<std::optional<std::string>(const std::string& key)> held;
};

// The file digests of the snapshot over `keys` (the files the project
// holds now, stored forms). Each file gets, in this order: its old digest
// when not taken in yet; the digest its last whole write was made from
// (none when that write removed it); the digest of the bytes the graph
// holds when `held` knows it; else its old digest, or none when it had
// none (the next start then takes it for new). Files of `before` the
// project no longer lists keep their old digest unless a whole write
// removed them: the graph holds them until their removal is taken in,
// and the next start then finds them deleted.
std::map<std::string, std::string> snapshot_digests(const std::vector<std::string>& keys, const SnapshotFacts& facts);

// Writes the snapshot: the state at `state_file` recorded anew over `keys`
// with the digests above (`cache` telling the bytes each unmarked file's
// graph holds; none: the old digests alone) and the graph's counts.
IndexState save_snapshot_state(const std::filesystem::path& state_file, const std::filesystem::path& root,
                               const std::vector<std::string>& keys, const WrittenMarksReading& marks,
                               const std::set<std::string>& not_taken_in, const StructureCache* cache,
                               std::uint64_t node_count, std::uint64_t edge_count);

}  // namespace indexing
