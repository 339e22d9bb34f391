// The callers and callees of a member named through its owner
// ("Parser.parse", "Registry::find", "pkg.mod.Owner.member") where no node
// bears the whole name: Python and JavaScript store a method under its own
// name, so a lookup by name alone answers for every function so named.
// The owner picks the definition (the lookup code_get uses), and only that
// node's own CALLS edges are read, so two methods of one name in one file
// (same-named methods of two classes in one module, overloads) stay apart.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "mcp/call_graph.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "tools/navigation/call_sites.h"

namespace handlers_core {

// Renders the member's sites; `member` is its stored name, which a caller
// that is the member itself bears.
using RenderMemberSites = std::function<std::string(const NamedSites& found, std::string_view member)>;

// The answer for `name` when it names a member through its owner: the
// rendered sites of the members one class-like node of that name holds (a
// property's getter and setter together), or, where classes of that name
// in several files hold one, a list of them to pick from with `file`.
// None when the name has no owner, a node bears or qualifies it whole, or
// no owner of that name holds such a member: then the lookup by name
// answers. None too while the start-up index defers a read of every node.
std::optional<mcp::ToolResult> owner_member_answer(mcp::McpServerState& state, mcp::CallDirection direction,
                                                   std::string_view name, std::string_view file_hint,
                                                   const RenderMemberSites& render);

}  // namespace handlers_core
