// The watch loop's cache flush task: saves the structure cache at every
// period and whenever a save is asked for (SaveRequest), until stopped.
//
// After each save it rests for nine times as long as the save took, so
// that saving takes at most a tenth of the task's time whatever the
// cache's size. A large tree's cache is written whole (69 MB of text on the
// Linux sources, 0.6-2.7 s a save on a busy machine): saved every 100 ms
// while edits came, one save followed another without a pause, each
// writing and flushing tens of MB to the disk the store reads its cold
// pages from. A small project's save takes a few ms and rests less than
// the period. What a rest delays goes with the next save, and with the
// save the loop makes when it stops.
//
// `before_save` is called before each save: the loop waits there, for a
// bounded time, until the edits have paused, so that the save's writes do
// not share the disk with the edits' cold reads.
//
// Threads: runs on the calling thread; `save` is called from it alone.
#pragma once

#include <chrono>
#include <functional>

#include "base/error.h"
#include "index/watch/save_request.h"

namespace watcher {

void cache_flush_task(const std::function<base::Status()>& save, std::chrono::milliseconds period,
                      SaveRequest& requests, const std::function<void()>& before_save = {});

}  // namespace watcher
