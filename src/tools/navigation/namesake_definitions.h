// The other definitions that bear the name of the one a symbol tool shows:
// a C++ member's overloads, a C function's alternatives in preprocessor
// branches (the `#else` stub in a header), same-named static functions of
// two files, Python methods of one name in several classes. A tool that
// shows one of them says the others exist and where, and a `line` picks
// among them; otherwise an agent reads one body as the only one.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/graph_snapshot_nodes.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {

// The list a pick was made in (the store's slice of the name or the whole
// node list); null when the pick read none.
const mcp::SnapshotNodes* picked_list(const PickedNode& picked);

// The definitions stored under `shown`'s own name, other than it, of the
// same family of kinds (functions and methods together, classes and other
// types together), in list order.
std::vector<mcp::KeptNode> namesake_definitions(const mcp::SnapshotNodes& nodes, const mcp::KeptNode& shown);

// Of `shown` and its namesakes, the one in a file matching the hint (any
// file without one) whose lines (one-based, as shown) hold `line`; else
// the error text naming where the name is defined.
std::expected<mcp::KeptNode, std::string> definition_at_line(const mcp::SnapshotNodes& nodes,
                                                             const mcp::KeptNode& shown, std::string_view file_hint,
                                                             std::int64_t line);

// "\n\n// Also defined: ./a.c:12-30, ./b.h:40-41 (pass file and line to
// read another)", at most five places and a count of the rest; "" for none.
// `how_to_read` names the way to another one in the tool at hand.
std::string namesakes_note(const std::vector<mcp::KeptNode>& namesakes,
                           std::string_view how_to_read = "pass file and line to read another");

// Whether a stored name is the asked one or qualifies it ("Store.put",
// "Store::put" for "put"): not merely a name holding it.
bool names_the_symbol(std::string_view stored, std::string_view asked);

// When `shown` was found only because its name contains the asked one
// (`do_sched_yield` for "sched_yield", which the kernel defines through
// SYSCALL_DEFINE0 as sys_sched_yield): "\n\n// No definition is named ...",
// naming what was shown and up to five other definitions whose names
// contain it; "" when `shown` bears the name or qualifies it.
std::string containing_match_note(const mcp::SnapshotNodes& nodes, const mcp::KeptNode& shown,
                                  std::string_view asked);

// "Note: 3 definitions are named f (./a.go:4, ...); the `listed` below
// are of any of them. ..." before a list of callers or callees asked by a
// bare name that several definitions bear, or with a `hint` (applied)
// that several of their files match; "" when one is meant.
std::string namesakes_list_note(mcp::McpServerState& state, const std::string& name, std::string_view listed,
                                std::string_view hint);

}  // namespace handlers_core
