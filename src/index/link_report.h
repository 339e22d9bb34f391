// The line a linking run prints about the calls it linked across files.
// "Cross-file call resolution: 0 edges created" alone read as a run that
// did nothing (or failed) where the links were there: made by an index
// run before, or by the watcher's file linker as each file was written.
// The line says what was made, what was there already, and who made it.
#pragma once

#include <string>

#include "backend/cross_file_calls.h"

namespace indexing {

// `run`: what the run itself did. `with_files`: what the file linker did
// since the line before (the watcher's own-call linking; nothing else).
// No newline at the end.
std::string call_resolution_line(const backend::CallLinkCounts& run, const backend::CallLinkCounts& with_files = {});

}  // namespace indexing
