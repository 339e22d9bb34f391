// `code_query`: a read-only Datalog script of the agent's own against the
// project's embedded graph store, answered as the result set in JSON.
//
// Two gates keep it a read: a plain text test for the mutation operators
// before any lock is taken, then the store's read-only mode. The script
// runs under the read side of the Backend lock, bounded by what is left
// of the request (less half a second to answer), so a runaway recursion
// cannot hold the lock past the request's end. At most code_query_slots()
// scripts run at once in the process; one more is refused at once, so
// runaway scripts never take every worker of the request pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "datalog/value.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_conductor {

// The first of ":put", ":rm", ":create", ":replace", ":ensure", "::remove"
// (in this order) inside the ASCII-lower-cased query, or none.
std::optional<std::string> mutation_operator(std::string_view query);

// {"headers": […], "next": null, "rows": [[…], …]}, two-space indentation.
// The rows are kept within about `max_chars` of text: an answer past the
// server's output cap would be cut mid-row into JSON no reader parses, and
// turning millions of rows into JSON first takes gigabytes. When rows are
// left out the object says so beside them: "rows_total" (every row the
// script found), "rows_shown" and a "note" on paging with :limit/:offset.
std::string query_result_json(const datalog::QueryResult& result,
                              std::uint64_t max_chars = std::numeric_limits<std::uint64_t>::max());

// Half the request pool's workers, at least one.
std::size_t code_query_slots();
// The scripts running now, in every session of the process.
std::size_t code_queries_running();

mcp::ToolResult code_query(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);

}  // namespace handlers_conductor
