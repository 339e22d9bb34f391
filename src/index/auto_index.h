// The automatic index run: brings one project's graph up to date in one go
// and returns. It collects the source files, compares their BLAKE3 digests
// with the saved index state and then does nothing, re-indexes the added
// and modified files and removes the deleted ones (changes below a quarter
// of the files), or indexes everything; it resolves calls and inheritance
// across files, raises the signature-change alert and writes the new index
// state last, so an interrupted run leaves the previous state in place.
//
// Every path it stores or compares is in the stored form ("./src/a.py").
// Progress and results go to standard error as plain lines; QUIET_INDEX
// silences the informational ones.
//
// Threads: runs on the calling thread, which is also the index pool's
// writer; the parser threads are the pool's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/watch_config.h"
#include "base/error.h"
#include "index/index_pool.h"
#include "index/index_progress.h"
#include "index/index_state.h"

namespace indexing {

// The change set of the collected files against the saved state, and the
// digest of every file that could be read (stored form -> BLAKE3 hex).
struct DetectedChanges {
  ChangeSet changes;
  std::map<std::string, std::string> digests;
};

// A file that cannot be read is counted in `total` and is in no list (so it
// is not deleted either). With an empty `file_hashes` every readable file is
// added.
// `progress`, when given, counts each file looked at (see
// IndexProgress::begin_checking).
DetectedChanges detect_changes(const std::vector<PoolFile>& files, const IndexState& state,
                               IndexProgress* progress = nullptr);

// Counts `keys` (stored forms) as changed, whatever the digests read of
// them: added or modified when `root` holds the file, deleted when it is
// gone and `state` knew it, each in one list only. Their digests go, since
// they may be of the file before a write made after it was read.
void count_as_changed(DetectedChanges& detected, const IndexState& state, const std::vector<std::string>& keys,
                      const std::filesystem::path& root);

// Appends each path and a line feed to `<root>/.cvn/bio_dirty.txt`; an empty
// list touches nothing. Errors are ignored.
void mark_bio_dirty(const std::filesystem::path& root, const std::vector<std::string>& paths);

}  // namespace indexing

namespace backend {

// The number of files whose graph was written (0 when nothing changed), or
// the error that ended the run: the walk, the structure cache's load or
// save, or counting the graph after indexing. The Backend is borrowed; the
// caller closes it.
// `progress` (optional) follows the run for readers on other threads.
// `hand_over` (optional), for a caller whose watcher takes changed files in
// one by one as it takes in edits: a change set the run would rewrite
// incrementally is written into it instead (added and modified files, and
// those deleted) and left to that caller, the run writing none of them nor
// the index state, which the watcher's snapshot records once they are in.
// Left empty when nothing changed or the run indexed itself (a first or
// full index, an older graph, a stopped run resumed).
// `beside` (optional, with `hand_over`): work that writes files into the
// graph while the run reads every file to find what changed, when nothing
// else writes it (a restart's check, after every road that writes the
// whole graph was ruled out). `begin` comes as the walk of the tree starts
// (the digests are read after it), `end` once the digests are read and
// before anything is decided or written; the files
// `end` names are counted as changed (see count_as_changed), so that the
// graph's counts, which they moved, are not compared with the state's,
// and they are handed over with the rest.
struct BesideChangeCheck {
  std::function<void()> begin;
  std::function<std::vector<std::string>()> end;
};

base::Result<std::uint64_t> auto_index(const Backend& backend, const WatchConfig& config,
                                       indexing::IndexProgress* progress = nullptr,
                                       indexing::ChangeSet* hand_over = nullptr,
                                       const BesideChangeCheck* beside = nullptr);

// Files handed over with their contents (`PoolFile::content`, a commit's
// blobs) instead of found by a walk of the root, which then holds none of
// them: nothing is read from disk for them and no change detection runs.
struct GivenFiles {
  // Every file of the project when `whole_project` (a graph's other source
  // files are dropped, as a full index drops what its walk no longer
  // finds); else the added and modified files only.
  std::vector<indexing::PoolFile> files;
  // Stored forms whose graphs go (with `whole_project` unused).
  std::vector<std::string> removed;
  bool whole_project = false;
  // False: no index state or structure file is written, and the structure
  // cache starts empty (a graph read once and dropped).
  bool keep_records = true;
};

// The same passes as `auto_index` over the given files: a full index, or
// the rewrite of the given files and removal of `removed` that an
// incremental run makes. The files written, or the error that ended it.
base::Result<std::uint64_t> index_given_files(const Backend& backend, const WatchConfig& config,
                                              const GivenFiles& given);

}  // namespace backend
