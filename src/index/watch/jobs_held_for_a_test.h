// Tests make a worker fall behind as one does on a large tree (a checkout
// of thousands of files queued before it): with CVN_HOLD_JOBS_UNTIL naming
// a file's stored form, every worker takes no job from its queue until an
// event of that file has been routed. Events the watcher routes before it
// pile up in the queues as they would behind a long backlog; the file a
// test writes last lets them go, after everything it wrote before (the
// watcher routes the events of one watch in the order they came).
//
// Threads: both from any thread.
#pragma once

#include <string_view>

#include "index/watch/file_job_queue.h"

namespace watcher {

// Called by the router for each event it queues.
void note_routed_for_a_test(std::string_view path);
// Waits while jobs are held (see above) or until `jobs` closes.
void wait_while_jobs_held_for_a_test(const JobQueue& jobs);

}  // namespace watcher
