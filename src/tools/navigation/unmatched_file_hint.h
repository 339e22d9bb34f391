// What a callers or callees answer says of a `file` hint that matched no
// definition of the name: the list then holds every definition's callers
// (or nothing), and read without a word it passed for the hinted file's.
// The note says the hint was not applied and why: no indexed file matches
// it, or the files that do define no symbol of the name (and where the
// name is defined instead).
//
// Reads the store through the backend given; the caller holds its lock.
#pragma once

#include <string>
#include <string_view>

#include "backend/backend.h"

namespace handlers_core {

// What the answer after the note holds, which the note's last words tell:
// a list, only a count of callers in the definitions' own files (left
// out of every callers list), only a count of calls of JavaScript's
// built-ins (hidden from a callees list), only notes on code that may
// reach the name without a link to it (calls on objects of unknown type),
// or nothing.
enum class HintedAnswer { listed, only_own_file, only_hidden, only_notes, nothing };

// "" when the hint is empty, when a definition of `name` (or of its last
// part, for `Owner.member`) lies in a file the hint matches, or when the
// store cannot be read.
std::string unmatched_file_hint_note(const backend::Backend& graph, std::string_view name, std::string_view hint,
                                     HintedAnswer answered);

}  // namespace handlers_core
