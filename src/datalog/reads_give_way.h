// Reads that give way to other work of the process. Background work (the
// watch loop's relinking of calls across files) reads seconds' worth of
// pages on a large graph, statement after statement; an edit written
// meanwhile found its own pages pushed out of the caches and the processor
// shared with those reads. A thread that holds a ReadsGiveWay scope has
// `give_way` called before each statement it runs on a reader connection
// that holds no transaction, and the hook waits there while the other
// work goes first. Never inside a statement or a transaction: a read
// paused midway held its snapshot of the WAL, and the
// checkpoints copied nothing past it for as long (on the Linux sources,
// in two runs of three, most checkpoints then copied nothing).
// Statements on the writer never call it: a hook that waited there would
// hold the writer from the very work it waits for (a thread's reads inside
// its own transaction scope run on the writer).
//
// The hook runs inside the store's read: it must not use the store
// itself, and it must return (a bounded wait), or the read never ends.
//
// Threads: a scope belongs to the thread that made it; work it hands to
// another thread gives way only if that thread makes a scope of its own
// (with current_give_way()). The readers' list may be changed and read
// from any thread.
#pragma once

#include <functional>

namespace datalog {

using GiveWay = std::function<void()>;

class ReadsGiveWay {
 public:
  // Nothing is installed for a null or empty hook.
  explicit ReadsGiveWay(const GiveWay* give_way);
  ~ReadsGiveWay();
  ReadsGiveWay(const ReadsGiveWay&) = delete;
  ReadsGiveWay& operator=(const ReadsGiveWay&) = delete;

 private:
  const GiveWay* previous_;
};

// The calling thread's hook, or null.
const GiveWay* current_give_way();

// Kept by the database and its connections: the reader connections, the
// only ones whose statements give way.
void note_reader_connection(const void* connection);
void forget_connection(const void* connection);

// The hook a statement of the calling thread on `connection` calls, or
// null (no hook, or not a reader). Without a hook, one thread-local read.
const GiveWay* give_way_on(const void* connection);

}  // namespace datalog
