// Tool-call capture and the session-graph cores; see session_capture.h.
#include "tools/memory/session_capture.h"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "base/text.h"
#include "memory/node_slug.h"

namespace handlers_memory {
namespace {

// Calls to these tools leave no trace in the trail: the next captured call is linked to the last
// one before them.
constexpr std::string_view kExcluded[] = {"note",         "cvn_run",      "remember",    "code_memory",
                                          "code_config",  "code_agenda",  "code_summary", "code_projects",
                                          "code_overview", "intent_classify", "code_checkpoint"};
// The order is the priority, as capture_entity stops at the first usable key: a call with both
// "file" and "name" is recorded under its name.
constexpr const char* kEntityArguments[] = {"name",    "symbol", "old",       "route",   "pattern", "query",
                                            "feature", "table",  "type_name", "subject", "file",    "path"};

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A daemon sees a new connection for every agent start; the graphs and
// trails of the most recent ones are kept, as connection numbers only grow.
constexpr std::size_t kKeptSessions = 64;

// The connection's graph, opened on first use; none when it cannot be
// opened. The caller holds session_graph_mutex.
session_memory::SessionMemory* open_graph(mcp::McpServerState& state, std::uint64_t connection, std::string* error) {
  auto& graphs = state.session_graphs;
  auto found = graphs.find(connection);
  if (found == graphs.end()) {
    // A failed open stores nothing, so the connection's next call tries again. `error` may be
    // null, as it is for capture, which drops the message.
    auto opened = session_memory::SessionMemory::open();
    if (!opened) {
      if (error) *error = opened.error().message();
      return nullptr;
    }
    // The trimming below takes graphs from the front and stops at this connection's own, so the
    // returned pointer stays valid. If this insertion makes 65 graphs, one is dropped.
    found = graphs.emplace(connection, std::move(*opened)).first;
    while (graphs.size() > kKeptSessions && graphs.begin()->first != connection) graphs.erase(graphs.begin());
  }
  return &found->second;
}

}  // namespace

bool session_capture_enabled() {
  const char* value = std::getenv("CV_SESSION_CAPTURE");
  // Capture is on unless it is turned off: an unset variable, or a value such as "OFF" in
  // capitals, leaves it on.
  if (!value) return true;
  const std::string_view text = value;
  return text != "0" && text != "off" && text != "false";
}

bool is_capture_excluded(std::string_view tool) {
  return std::ranges::find(kExcluded, tool) != std::end(kExcluded);
}

std::optional<std::string> capture_entity(const nlohmann::json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  for (const char* key : kEntityArguments) {
    if (!arguments.contains(key) || !arguments[key].is_string()) continue;
    const std::string_view trimmed = base::trim_white_space(arguments[key].get_ref<const std::string&>());
    // Counts bytes, not characters: "a" is passed over and the next key is tried, while a single
    // character of two bytes is accepted.
    if (trimmed.size() < 2) continue;
    std::string entity;
    std::size_t at = 0;
    // Cuts by characters, so none is split: 100 characters of two bytes each are cut to 80, which
    // is 160 bytes.
    for (int count = 0; count < 80 && at < trimmed.size(); ++count) {
      // At least one byte is taken each time, so the loop moves on even where the sequence length
      // comes back as 0.
      const std::size_t length = std::max<std::size_t>(1, base::utf8_sequence_length(trimmed, at));
      entity.append(trimmed.substr(at, length));
      at += length;
    }
    return entity;
  }
  return std::nullopt;
}

void capture_tool_call(mcp::McpServerState& state, std::string_view tool, const nlohmann::json& arguments,
                       std::uint64_t connection) {
  if (!session_capture_enabled() || is_capture_excluded(tool)) return;
  auto entity = capture_entity(arguments);
  if (!entity) return;
  const std::string id = session_memory::node_slug(*entity);
  // Text that leaves no slug gives no node id, so the call is dropped before the trail changes.
  if (id.empty()) return;
  std::optional<std::string> previous;
  {
    // This lock ends with its block, before the graph lock is taken, so the two are not held
    // together here.
    std::lock_guard lock(state.last_entity_mutex);
    auto& trails = state.last_entities;
    // Moving the old id out is fine because the next statement overwrites the entry.
    if (auto found = trails.find(connection); found != trails.end()) previous = std::move(found->second);
    trails[connection] = id;
    while (trails.size() > kKeptSessions) trails.erase(trails.begin());
  }
  // One counter for all connections, raised only by calls that got this far. It returns the value
  // before the increment, so the tidy-up below falls on 63, 127 and so on, in whichever graph that
  // call belongs to.
  const std::uint64_t count = state.capture_count.fetch_add(1);
  const std::int64_t now = unix_now();
  std::lock_guard lock(state.session_graph_mutex);
  session_memory::SessionMemory* graph = open_graph(state, connection, nullptr);
  if (!graph) return;
  if (!graph->bump_node(id, "entity", *entity, now)) return;
  // The new node is written before the edge that points to it. Repeating an entity adds no edge to
  // itself: open, open, close gives the single link open to close.
  if (previous && *previous != id && !graph->add_edge(*previous, "THEN", id)) return;
  // Every 64th capture tidies the graph, so a long session stays small.
  if ((count & 63U) == 63U) (void)graph->consolidate(static_cast<std::uint64_t>(now));
}

std::expected<std::string, std::string> session_remember(mcp::McpServerState& state, const std::string& query,
                                                         std::size_t limit, std::uint64_t connection) {
  // Held until the result has been copied out, as open_graph requires and as another connection's
  // call could evict this graph.
  std::lock_guard lock(state.session_graph_mutex);
  std::string error;
  session_memory::SessionMemory* graph = open_graph(state, connection, &error);
  if (!graph) return std::unexpected(error);
  auto found = graph->search(query, limit);
  if (!found) return std::unexpected(found.error().message());
  return *found;
}

std::expected<std::string, std::string> session_dump(mcp::McpServerState& state, std::uint64_t now,
                                                     std::size_t limit, std::uint64_t connection) {
  std::lock_guard lock(state.session_graph_mutex);
  std::string error;
  session_memory::SessionMemory* graph = open_graph(state, connection, &error);
  if (!graph) return std::unexpected(error);
  auto dumped = graph->dump(now, limit);
  if (!dumped) return std::unexpected(dumped.error().message());
  return *dumped;
}

std::expected<std::string, std::string> session_note(mcp::McpServerState& state, const std::string& given_id,
                                                     const std::string& kind, const std::string& text,
                                                     std::int64_t ts, const nlohmann::json& links,
                                                     bool id_given, std::uint64_t connection) {
  std::lock_guard lock(state.session_graph_mutex);
  std::string error;
  session_memory::SessionMemory* graph = open_graph(state, connection, &error);
  if (!graph) return std::unexpected(error);
  std::string id = given_id;
  // An id derived from the text may already belong to another note, so the graph settles which id
  // to use before anything is written.
  if (!id_given) {
    auto kept = graph->note_id_for(given_id, text);
    if (!kept) return std::unexpected(kept.error().message());
    id = std::move(*kept);
  }
  if (auto bumped = graph->bump_node(id, kind, text, ts); !bumped) return std::unexpected(bumped.error().message());
  if (links.is_array()) {
    for (const auto& link : links) {
      // Malformed links are skipped without an error, and so are those whose target is blank; the
      // others are still added.
      if (!link.is_object() || !link.contains("to") || !link["to"].is_string()) continue;
      const std::string_view to = base::trim_white_space(link["to"].get_ref<const std::string&>());
      if (to.empty()) continue;
      // A link without a string "rel" is stored as "RELATED".
      const std::string rel = link.contains("rel") && link["rel"].is_string() ? link["rel"].get<std::string>() : "RELATED";
      // The first edge that fails ends the call with its error, after the note itself has been
      // written.
      if (auto added = graph->add_edge(id, rel, std::string(to)); !added)
        return std::unexpected(added.error().message());
    }
  }
  // Reports the id finally used, which can differ from the one passed in when that was derived.
  return fmt::format("noted [{}] #{}", kind, id);
}

}  // namespace handlers_memory
