// The file system the store's writer connection reads through: the
// default one, with one look before each read of a page. A write that may
// give way (writes_give_way.h) was asked between rows and every few steps
// of SQLite's machine, but one row's write (its table's leaf and a leaf
// of each index, read from a disk that others' builds keep busy) ran on
// for 50-60 ms after an edit asked for the writer. Asked before each read
// as well, the write stops before the next cold read rather than after
// the row, as the progress handler stops it (the statement ends with
// SQLITE_INTERRUPT and the caller rolls the transaction back whole).
//
// Threads: registered once, on the first call, from any thread; the look
// is the calling thread's own scope's (WritesGiveWay::stop_before_read).
#pragma once

namespace datalog {

// The name to open the writer with; null when it could not be registered
// (the writer then reads through the default file system, and a write
// gives way between its rows as before). Wraps the file system that is
// the default at the first call.
const char* give_way_vfs_name();

}  // namespace datalog
