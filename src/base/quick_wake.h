// A thread that sleeps until something comes and must take it at once (the
// file watcher, a file worker, a waiter on the store's commits) asks the
// scheduler for a short slice while it sleeps, and its usual one again
// once it runs.
//
// Linux's fair scheduler (EEVDF, 6.6 on; 6.12 on for the slice) lets a
// waking thread whose slice is shorter than the running one's take the
// processor at once rather than wait for that slice to end, and the
// process's group (a session is one, with autogroup) takes the shortest
// slice among its threads waiting. On a machine with more work than
// processors each hand-off of an edit (watcher to worker, commit to the
// query) otherwise waited up to a busy neighbour's slice: beside 25 busy
// loops a thread's wake-up came p90 4 ms and p99 8-11 ms late, against
// 0.1-1.7 and 4 ms with the short slice. The slice goes back to the usual
// one for the work itself, which a short slice kept would share out in bits among
// the neighbours (4 ms of work right after the wake-up took 8 ms at the
// median with it kept, 4-6 in one trial of the usual slice and 8 in
// another). Nothing else changes: not the thread's weight or nice value, so
// no other thread of the process or the machine loses its share, and no
// privilege is needed.
//
// Where the kernel has no such slice (older kernels, or a thread under
// another policy than the ordinary one) nothing is asked.
//
// Threads: each object belongs to the thread that made it.
#pragma once

namespace base {

class QuickWake {
 public:
  // The short slice from here until `awake` (or the end of the scope).
  QuickWake();
  ~QuickWake();
  QuickWake(const QuickWake&) = delete;
  QuickWake& operator=(const QuickWake&) = delete;

  // The usual slice again: the thread is awake and works.
  void awake();

 private:
  bool asked_ = false;
};

// Whether the calling thread now has the short slice (for tests).
bool has_quick_wake_slice();

}  // namespace base
