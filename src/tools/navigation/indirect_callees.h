// The calls a C function makes that no call edge shows: through a struct's
// field (`mac->ops.reset_hw(hw)`) or a variable holding a function's
// pointer (`fn(x)`). code_callees lists them after the linked calls,
// marked for what they are, each with the functions the project stores in
// that field of that struct (or assigns to the variable) where the source
// says which struct it is, and why not where it does not.
#pragma once

#include <string>
#include <string_view>

#include "mcp/request_context.h"
#include "mcp/server_state.h"

namespace handlers_core {

// "" when the definition is no C function's or makes no such call.
// Takes the backend's lock itself, and lets it go while rg searches.
std::string indirect_callees_note(mcp::McpServerState& state, const mcp::RequestContext& context,
                                  std::string_view name, std::string_view definition_file);

}  // namespace handlers_core
