// What a "who calls this" answer says while some of the name's callers are
// being linked again. A file written under new ids for its nodes (a name
// defined twice carries its line in its id, so an edit above it moves them)
// loses the links into the old nodes at once, and its callers in other
// files get theirs back only when the watcher relinks them, once the edits
// pause: seconds in which the list lacks them. The answer then says which
// callers are still due and where, rather than pass for the whole list.
//
// Safe from any thread; the caller holds the backend's shared lock.
#pragma once

#include <string>
#include <string_view>

#include "backend/backend.h"
#include "backend/graph_store.h"

namespace handlers_core {

// The note for `being_linked` of `name`, "" when no caller the list would
// show is due (those in `definition_file` and in test files it leaves out)
// but missing from `answer` (the list as rendered).
std::string render_callers_being_linked(std::string_view name, const backend::CallersBeingLinked& being_linked,
                                        std::string_view definition_file, std::string_view answer);

// render_callers_being_linked over the store's due callers of `name`; ""
// when none is due or the store cannot be read (the answer stands alone).
std::string callers_being_linked_note(const backend::Backend& graph, std::string_view name,
                                      std::string_view definition_file, std::string_view answer);

// The note of a "what does it call" answer for the functions named `name`
// whose own links are due (`being_linked`), "" when none is.
std::string render_callees_being_linked(std::string_view name, const backend::CallersBeingLinked& being_linked);

// render_callees_being_linked over the store's due functions named `name`;
// "" when none is due or the store cannot be read.
std::string callees_being_linked_note(const backend::Backend& graph, std::string_view name);

}  // namespace handlers_core
