// Writes that give way inside their statements. A write that is not what
// anyone waits for (the rest of an edit's write after its new symbols
// committed, its control-flow rows) holds the store's one writer while an
// edit of another file may come and ask for it. Asked between the write's
// steps only, one step (a file's moved rows rewritten, read from cold
// pages of a large store) held the writer for hundreds of milliseconds
// after the edit asked. A thread that holds a WritesGiveWay scope has
// `stop` asked from SQLite's progress handler while its statements run,
// and before each row a write of many rows writes; once it says so the
// running statement ends with SQLITE_INTERRUPT (a row not yet written
// fails), the transaction is to roll back, and the scope remembers that it
// stopped it.
// The caller reads that as the write having given way (nothing of it
// written) rather than as a failure.
// The writer also asks before each page it reads (give_way_vfs.h): one
// row's write reads a leaf of its table and of each index, and on a busy
// disk those reads outlasted the edit's own work. When tracing, the stop
// notes a span from the look before it (the one that let the write go on)
// to the look that stopped it: the most the write can have run on after
// an edit asked, now one page read at most.
//
// Only for a write in a transaction of its own that may be rolled back
// whole: a statement stopped outside one leaves what it did so far.
// `stop` is asked every few steps of the virtual machine while a scope is
// installed (every thousand otherwise, for the time bounds alone): one
// step may read a cold page of a large store, and at a thousand steps a
// write of control-flow blocks, each row a page of several indexes, ran
// on for 100-300 ms after the edit asked. It must be cheap, and must not
// use the store.
//
// Threads: a scope belongs to the thread that made it, and only that
// thread's statements ask its `stop`.
#pragma once

#include <chrono>
#include <functional>

namespace datalog {

class WritesGiveWay {
 public:
  // Nothing is installed for a null or empty `stop`. `armed` (may be
  // null: always) says whether `stop` may say so yet: a write whose first
  // part is what an edit waits for gives way only in its rest.
  explicit WritesGiveWay(const std::function<bool()>* stop, const std::function<bool()>* armed = nullptr);
  ~WritesGiveWay();
  WritesGiveWay(const WritesGiveWay&) = delete;
  WritesGiveWay& operator=(const WritesGiveWay&) = delete;

  // Whether a statement of this scope was stopped.
  bool stopped() const { return stopped_; }

  // For the progress handler: whether the calling thread's running
  // statement is to stop (and, if so, noted on the scope). Once a scope
  // has stopped a statement it stops every later one: a caller that reads
  // on past a stopped read (taking it for a failed hint) would otherwise
  // write what it worked out from part of the rows, and commit it, had
  // `stop` changed its mind meanwhile.
  static bool stop_now();
  // For the writer's file system (give_way_vfs.h), before it reads a page:
  // whether to end the running statement there. True once, when `stop`
  // first says so; after that the reads go on, since SQLite's own rollback
  // of the stopped write reads pages too.
  static bool stop_before_read();
  // Whether the calling thread holds a scope that may stop its statements.
  static bool installed_here();
  // For the writer's file system: whether a read of the calling thread
  // that has to go to the disk should be waited for while `stop` is asked
  // (see give_way_vfs.h): a scope is installed, armed, and has stopped
  // nothing yet.
  static bool reads_may_stop();

 private:
  const std::function<bool()>* stop_ = nullptr;
  const std::function<bool()>* armed_ = nullptr;
  WritesGiveWay* previous_ = nullptr;
  bool stopped_ = false;
  // The last look that let the write go on (zero when not tracing).
  std::chrono::steady_clock::time_point last_look_{};
};

}  // namespace datalog
