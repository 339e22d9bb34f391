// The messages of the watch loop: what happened to which file.
//
// Paths are in the stored form ("./src/a.py", relative to the project root),
// converted once where an event enters (the file-system handler, the first
// pass), so the router's choice of worker, the structure cache and the graph all
// see one spelling of a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "index/watch/blocking_queue.h"

namespace watcher {

enum class EventKind : std::uint64_t { Create = 0, Modify = 1, Remove = 2 };

struct FileEvent {
  EventKind kind = EventKind::Modify;
  std::string path;
  // What the watcher saw on disk, which tells the worker to wait for the
  // rest before it reads the file (file_workers.h): a removal (the file
  // unlinked or moved away, not one the watch's own rules made for a file
  // now ignored or inside build output), after which `git checkout` and
  // many editors write the path again at once; and a file made or written
  // whose writer has not closed it yet.
  bool unlinked = false;
  bool still_writing = false;
  // When the handler saw it and the router queued it for its worker,
  // stamped only while edits are traced (base/edit_trace.h); not part of
  // its identity.
  std::chrono::steady_clock::time_point noticed{};
  std::chrono::steady_clock::time_point dispatched{};
  friend bool operator==(const FileEvent& a, const FileEvent& b) { return a.kind == b.kind && a.path == b.path; }
};

// A queue of file events (the early watch's, the early take-in's); a file
// worker's job queue merges them (file_job_queue.h).
using EventQueue = BlockingQueue<FileEvent>;

}  // namespace watcher
