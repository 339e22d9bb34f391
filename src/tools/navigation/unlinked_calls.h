// What a "who calls this" answer says of the calls it could not count: a
// call on an object whose type nothing in its file gives (`msg.get_payload()`
// on an untyped parameter) has no edge, since guessing one would be wrong
// as often as right; yet an answer of "no callers" then reads as "unused".
// The note counts such calls of the asked name and says where they are,
// never as callers.
//
// Safe from any thread; the caller holds the backend's shared lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "backend/graph_store.h"

namespace handlers_core {

// Whether a recorded call's evidence says it was made on an object of
// unknown type: a member call whose receiver nothing types (no class, no
// module, no route through fields or results).
bool on_object_of_unknown_type(std::string_view evidence);

// The note for the unlinked calls of `name` (already read), or "" when
// there is nothing worth saying: only calls on objects of unknown type
// count, from callers the callers list would show (not the definition's
// file, not a test file, not the function itself), and only when the
// listed callers are few (`listed`) beside them. `more`: the store held
// more records of the name than were read.
std::string render_unlinked_note(std::string_view name, const std::vector<backend::UnlinkedCall>& calls, bool more,
                                 std::string_view definition_file, std::size_t listed);

// render_unlinked_note over the store's records of `name`'s last part; ""
// when the store keeps none or cannot be read (the answer stands alone).
std::string unlinked_calls_note(const backend::Backend& graph, std::string_view name,
                                std::string_view definition_file, std::size_t listed);

// The records of `called` (a last part) that the note counts from: its
// unlinked calls on objects, as many as it reads.
base::Result<backend::UnlinkedCalls> unlinked_calls_on_objects(const backend::Backend& graph,
                                                               std::string_view called);

// For a name no node of the graph bears, the answer to "who calls it" from
// the calls recorded of it: a function defined outside the indexed files
// (a kernel subtree calling kfree, a program calling its libraries) has
// thousands of calls and no definition to link them to, and "no callers"
// reads as unused. Its plain calls (not `obj.name()`) are listed by caller,
// at most `shown` of them, with the counts of the rest; "" when none is
// recorded. `more`: the store held more records than were read. With
// `with_value_reads` (no node of any kind bears the name), a name that is
// never called but read as a value (an object-like macro: Linux's
// `current`) lists the functions reading it instead.
std::string render_undefined_callee_calls(std::string_view name, const std::vector<backend::UnlinkedCall>& calls,
                                          bool more, std::size_t shown, bool with_value_reads = false);

// render_undefined_callee_calls over the store's records of `name`; ""
// when it keeps none or cannot be read.
std::string undefined_callee_calls(const backend::Backend& graph, std::string_view name,
                                   bool with_value_reads = false);

}  // namespace handlers_core
