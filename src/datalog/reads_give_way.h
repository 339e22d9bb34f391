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

// `pause`, when given, is the hook for short pauses in the middle of the
// work (see pause_inside_read): called there again and again, it must
// return at once unless the other work is under way, and then wait for it
// a bounded time only.
class ReadsGiveWay {
 public:
  // Nothing is installed for a null or empty hook.
  explicit ReadsGiveWay(const GiveWay* give_way, const GiveWay* pause = nullptr);
  ~ReadsGiveWay();
  ReadsGiveWay(const ReadsGiveWay&) = delete;
  ReadsGiveWay& operator=(const ReadsGiveWay&) = delete;

 private:
  const GiveWay* previous_;
  const GiveWay* previous_pause_;
};

// The calling thread's hook, or null.
const GiveWay* current_give_way();
// The calling thread's pause hook, or null.
const GiveWay* current_pause();

// Short pauses inside the background work, for the edit that someone waits
// to see. Given way to before each statement only, the linking of calls
// went on through a whole edit: one of its reads or its matching between
// two reads outlasted the edit, and on a loaded machine the edit's parse
// waited for a processor while the linking (a thread of the same process,
// which the scheduler counts as one group) ran beside it. A pause inside a
// read holds that read's snapshot of the WAL while it waits, so it waits
// only for the short work it is made for, never for the edits to pause.
//
// From SQLite's progress handler: pauses when the calling thread has a
// pause hook and `connection` is a reader (never the writer, whose lock
// the edit needs).
void pause_inside_read(const void* connection);
// Between two steps of the work's own: the caller holds no write
// transaction (a pause there would hold the writer from the edit).
void pause_between_steps();

// Kept by the database and its connections: the reader connections, the
// only ones whose statements give way.
void note_reader_connection(const void* connection);
void forget_connection(const void* connection);

// The hook a statement of the calling thread on `connection` calls, or
// null (no hook, or not a reader). Without a hook, one thread-local read.
const GiveWay* give_way_on(const void* connection);

}  // namespace datalog
