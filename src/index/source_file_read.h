// Reading a source file's bytes for the index: the one read that the index
// run's parser threads and the watcher's file workers share.
//
// A repository is untrusted input, and a tree changes while it is read: a
// name that was a regular file when it was listed may be a FIFO (whose
// open waits for a writer for ever), a socket, a device (`/dev/zero` reads
// without end) or a link to one, or to a file outside the project, by the
// time it is read. The read opens the name without following a link and
// without waiting, takes only a regular file, and reads at most one byte
// past the size limit, so that a file growing while it is read (a log
// written beside the code) cannot hold the index or fill the memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace indexing {

// The file's bytes, at most `most_bytes` + 1 of them (more than the limit
// tells the caller it is over it). Fails with "not a regular file (a FIFO)"
// and the like, "a symbolic link, which the index does not follow", or the
// system's reason ("Permission denied", "No such file or directory").
base::Result<std::string> read_source_file(const std::filesystem::path& path, std::uint64_t most_bytes);

}  // namespace indexing
