// Files written while a restarted server's change check reads the tree,
// taken into the graph before the check ends.
//
// The check reads and hashes every file (4-22 s on the Linux sources, the
// longer on a cold page cache) before it hands what changed to the watch
// loop, which starts only then: a file written meanwhile stayed out of
// every lookup until the check's end and the loop's start. While the check
// reads, nothing else writes the graph (it writes only after its verdict),
// so a worker of the loop's kind may: the files the early watch passes on
// are written as the loop's workers write an edit (each marked written
// since the index state before its write, so a kill leaves them for the
// next start to take in again; its own calls linked once the queue is
// empty), through the server's structure cache.
//
// `finish` comes before the check's verdict: it waits for every write to
// be in and saves the structure cache, so that the check's own writes and
// the cache's reload after it meet a finished take-in. The files it names
// are counted by the check as changed, whatever its reading of them found:
// a start that found nothing changed compares the graph's counts with the
// state's, which these writes moved, and the watcher, handed them, links
// them across the tree as any file changed at the start (finding each
// written already). Bounded: past kMostFiles (a branch switch during the
// check) the rest is left to the loop, which takes in whatever the early
// watch saw anyway.
//
// No take-in without a structure file: loading the cache would scan the
// tree then, and a cache saved from that scan would make the check and the
// loop take every file for new.
//
// Threads: `take` from the early watch's thread, `finish` from the check's.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend.h"
#include "index/structure_cache.h"
#include "index/watch/file_event.h"
#include "index/watch/file_job_queue.h"

namespace watcher {

class EarlyTakeIn {
 public:
  struct Inputs {
    const backend::Backend& backend;
    std::shared_ptr<indexing::StructureCache> cache;
    std::filesystem::path state_file;
  };
  // Nothing when the tree has no structure file.
  static std::unique_ptr<EarlyTakeIn> start(Inputs inputs);
  ~EarlyTakeIn();
  EarlyTakeIn(const EarlyTakeIn&) = delete;
  EarlyTakeIn& operator=(const EarlyTakeIn&) = delete;

  // One file event to take in; nothing: the rest cannot be judged, stop.
  // False once no more is taken.
  bool take(std::optional<FileEvent> event);
  // Waits for every write and saves the cache; the files given (stored
  // forms), each once. Later calls return nothing.
  std::vector<std::string> finish();

  static constexpr std::size_t kMostFiles = 64;

 private:
  explicit EarlyTakeIn(Inputs inputs);
  void pass_to_worker();

  Inputs inputs_;
  std::mutex mutex_;
  std::set<std::string> given_;
  bool taking_ = true;
  bool finished_ = false;
  EventQueue incoming_;
  JobQueue jobs_;
  std::atomic<std::uint32_t> jobs_done_{0};
  std::atomic<bool> cache_ready_{false};
  std::thread feeder_;
  std::thread worker_;
};

}  // namespace watcher
