// A C function that has direct callers may also be stored in a struct's
// field (`.stop = mac_stop_public,` in an ops table) and so run wherever
// that field is called. Its callers answer lists the direct ones only
// from call edges; this note names the stores and the calls through those
// fields, so the indirect callers are not missed.
#pragma once

#include <string>
#include <string_view>

#include "mcp/request_context.h"
#include "mcp/server_state.h"

namespace handlers_core {

// "" when `definition_file` is no C file or the function is stored in no
// field. Takes the backend's lock itself, and lets it go while rg
// searches the C files.
std::string stored_too_note(mcp::McpServerState& state, const mcp::RequestContext& context, std::string_view name,
                            std::string_view definition_file, std::size_t shown);

}  // namespace handlers_core
