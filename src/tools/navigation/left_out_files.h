// What a lookup that found nothing says of the files the index left out
// for their size: a bundle or a generated compiler (TypeScript's
// typescript.js, 9 MB) holds thousands of definitions the graph never
// saw, and "not found" then reads as "does not exist". So can a source of
// Latin-1 comments, left out as not UTF-8 text. The note names the
// left-out files whose text holds the asked name, and how to reach them.
//
// Reads those files (at most a bounded number of bytes in all); safe from
// any thread that may read the structure cache.
#pragma once

#include <string>
#include <string_view>

#include "mcp/server_state.h"

namespace handlers_core {

// "\n\n'name' appears in N file(s) the index left out for their size ..."
// for the left-out files over the size limit that hold `name` as a word,
// then "... left out as not valid UTF-8 text ..." for those; "" when none
// does, or no structure cache knows of any.
std::string left_out_files_note(const mcp::McpServerState& state, std::string_view name);

}  // namespace handlers_core
