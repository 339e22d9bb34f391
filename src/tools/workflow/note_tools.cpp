// The note and remember tools; see note_tools.h.
#include "tools/workflow/note_tools.h"

#include <chrono>

#include "memory/node_slug.h"
#include "tools/memory/session_capture.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_conductor {

namespace {

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

mcp::ToolResult note(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  const auto text = handlers_workflow::trimmed_arg(arguments, "text");
  if (!text) return std::unexpected("Missing text — what to remember");
  const std::string kind = handlers_workflow::trimmed_arg(arguments, "kind").value_or("note");
  nlohmann::json links = nullptr;
  if (const auto* array = handlers_workflow::array_arg(arguments, "links")) links = *array;
  const auto now = static_cast<std::int64_t>(now_seconds());
  if (auto given = handlers_workflow::trimmed_arg(arguments, "id"))
    return handlers_memory::session_note(state, *given, kind, *text, now, links, true, context.connection());
  // The same slug as the captured entities, so a note about "Foo_Bar" and
  // a call on "foo bar" meet in one node. A text of no ASCII letter or
  // digit has no slug: under the empty id, which no link can name, each
  // such note replaced the last; it is filed under its kind's slug.
  std::string id = session_memory::node_slug(*text);
  if (id.empty()) id = session_memory::node_slug(kind);
  if (id.empty()) id = "note";
  return handlers_memory::session_note(state, id, kind, *text, now, links, /*id_given=*/false, context.connection());
}

mcp::ToolResult remember(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  const std::uint64_t limit = handlers_workflow::clamped_count(arguments, "limit", 8, 25);
  if (auto query = handlers_workflow::trimmed_arg(arguments, "query"))
    return handlers_memory::session_remember(state, *query, limit, context.connection());
  return handlers_memory::session_dump(state, now_seconds(), limit, context.connection());
}

}  // namespace handlers_conductor
