// Empties a WAL-mode database file's WAL as a process leaves it.
//
// The server ends with _Exit, so that no thread's teardown runs under work
// still in flight, and so closes none of its connections: SQLite's own
// checkpoint at the last close never runs. Every frame written since the
// WAL last started over then stays in the file, copied or not, and the next
// open reads all of them again to rebuild its index of the WAL before it
// answers anything: 1.7 GB and up to 24 s on a Linux store after one
// session's writes.
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"

namespace datalog {

// Truncating checkpoints over a connection of its own that never waits on
// a lock, tried again until the WAL is empty or `limit` has passed (a write
// of another thread under way ends within it): true when the WAL was
// emptied, false when there is no such file or the WAL was still held (it
// is left as it is, which loses nothing: the next open still finds every
// frame). Once it has emptied the WAL it keeps the store's write lock until
// the process ends: every later write of the process waits on it (or fails
// as busy), so call it last, right before the process ends.
base::Result<bool> empty_wal_on_leaving(const std::string& path, std::chrono::milliseconds limit);

}  // namespace datalog
