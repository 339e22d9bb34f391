// A page read from the disk on a thread of its own, so that the thread
// that needs it can go on asking whether to stop waiting.
//
// A write that gives way to an edit (writes_give_way.h) is asked before
// each page it reads, but a read that has gone to the disk cannot be cut
// short: on a disk others' work keeps busy the edit waited for the whole
// of it, a cold read of tens of ms ("write gave way: from the look
// before", the largest wait for the writer left in the slowest edits).
// Made on a helper instead, the read goes on without the writer, which
// gives way at once when asked; the page is in the system's cache by the
// time the write comes back to it. The writer still reads the page itself
// afterwards, through SQLite's own file: the helper's read only brings the
// bytes in, it hands nothing over.
//
// Threads: any thread may call these. The helpers start with the first
// read beside and live as long as the process.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

namespace datalog {

// Whether [offset, offset + amount) of the file open as `fd` is in the
// system's page cache, so that reading it waits for no disk. False when
// the system cannot say (a read that may wait is then made beside).
bool pages_in_cache(int fd, std::int64_t offset, int amount);

// Reads [offset, offset + amount) of the database file at `path` through
// `vfs` (as a main database file, so that whatever file system is the
// default sees it as SQLite's own read) on a helper thread, and waits
// until that read has ended or `stop` (asked every millisecond, on the
// calling thread) says so. True when it ended, read or failed (the caller
// reads the page itself either way); false when stopped, the read going
// on without a waiter.
bool read_beside_until(sqlite3_vfs* vfs, const std::string& path, std::int64_t offset, int amount,
                       const std::function<bool()>& stop);

}  // namespace datalog
