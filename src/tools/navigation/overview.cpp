// `code_overview`; see overview.h.
#include "tools/navigation/overview.h"

#include <cstdlib>
#include <system_error>

#include "base/text.h"
#include "mcp/graph_tables.h"
#include "store/datalog_store.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

// Builds the `code_overview` answer as one JSON object, by one of two routes. When the backend is
// a graph service, the handler takes its counts, then its whole node list, and counts kinds with
// one pass over that list per kind. Otherwise it settles semantic search while it holds the
// backend, lets go, and answers from the graph tables, whose kinds are tallied in a single pass.
// Either route gives the empty object when the graph has no nodes, and the renderers all finish in
// `compact`, so the answers share one format.
std::int64_t count_kind(const std::vector<backend::NodeRow>& nodes, std::string_view kind) {
  std::int64_t count = 0;
  for (const backend::NodeRow& row : nodes)
    if (row.node_type == kind) ++count;
  return count;
}

// nlohmann's object keeps its keys sorted by byte order, which is the order
// the answer is written in; the texts are our own UTF-8, written as is.
std::string compact(const nlohmann::json& object) {
  // Indent -1 keeps everything on one line, and `false` leaves characters such as ⚠ unescaped.
  // With the `replace` handler a byte that is not valid UTF-8 becomes U+FFFD; the default handler
  // would throw.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool semantic_search_available(const std::filesystem::path& root) {
  if (const char* provider = std::getenv("CV_EMBED_PROVIDER"); provider != nullptr && base::is_valid_utf8(provider))
    return true;
  // The `error_code` form does not throw: a missing index, or one whose status cannot be read,
  // both give false.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(root / ".cvn" / "embed_index.bin", ec);
  return !ec && std::filesystem::exists(status);
}

bool semantic_search_available(const std::filesystem::path& root, const backend::Backend& graph) {
  // The environment and file checks come first, so the store is queried only when both fail.
  if (semantic_search_available(root)) return true;
  datalog_store::DatalogStore* store = graph.embedded_store();
  if (!store) return false;
  // One row is enough to prove that embeddings exist, hence the limit. A failed query counts as
  // none.
  auto any = store->run_script("?[symbol_id] := *embedding{symbol_id} :limit 1", datalog::Mode::ReadOnly);
  return any && !any->rows.empty();
}

namespace {

// The overview's kinds counted over the node list.
struct KindCounts {
  std::int64_t classes = 0, files = 0, functions = 0, methods = 0, structs = 0;
};

// Node types outside these five are passed over, so the kinds may add up to less than `nodes`.
KindCounts count_kinds(const mcp::GraphTables& tables) {
  KindCounts kinds;
  const mcp::SnapshotNodes& nodes = tables.nodes();
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const std::string_view type = nodes.node(index).node_type;
    if (type == "CLASS") ++kinds.classes;
    else if (type == "FILE") ++kinds.files;
    else if (type == "FUNCTION") ++kinds.functions;
    else if (type == "METHOD") ++kinds.methods;
    else if (type == "STRUCT") ++kinds.structs;
  }
  return kinds;
}

// Must keep the same keys as `render_overview`, since which of the two runs depends only on the
// backend.
std::string render_object(const backend::GraphCounts& counts, const KindCounts& kinds, bool semantic_search) {
  nlohmann::json object = {
      {"classes", kinds.classes}, {"edges", counts.edges},         {"files", kinds.files},
      {"functions", kinds.functions}, {"indexed", true},           {"methods", kinds.methods},
      {"nodes", counts.nodes},    {"structs", kinds.structs},
  };
  // The key is present only when search is unavailable; its absence means it can be used.
  if (!semantic_search)
    object["semantic_search"] = "⚠ Unavailable — run code_embed_index to enable code_semantic_search and code_similar";
  return compact(object);
}

}  // namespace

std::string render_overview(const backend::GraphCounts& counts, const std::vector<backend::NodeRow>& nodes,
                            bool semantic_search) {
  nlohmann::json object = {
      {"classes", count_kind(nodes, "CLASS")},   {"edges", counts.edges},
      {"files", count_kind(nodes, "FILE")},      {"functions", count_kind(nodes, "FUNCTION")},
      {"indexed", true},                         {"methods", count_kind(nodes, "METHOD")},
      {"nodes", counts.nodes},                   {"structs", count_kind(nodes, "STRUCT")},
  };
  if (!semantic_search)
    object["semantic_search"] = "⚠ Unavailable — run code_embed_index to enable code_semantic_search and code_similar";
  return compact(object);
}

std::string render_empty_overview() {
  // Each two-element list that starts with a string becomes a key and its value, so the braces
  // make an object, not an array.
  return compact({
      {"classes", 0}, {"edges", 0}, {"files", 0}, {"functions", 0}, {"indexed", false},
      {"message", "Graph is empty — run `cvn watch <path>` to index the project."},
      {"methods", 0}, {"nodes", 0}, {"structs", 0},
  });
}

mcp::ToolResult handle_code_overview(mcp::McpServerState& state, const nlohmann::json&) {
  bool semantic_search = false;
  {
    // The graph service, whose dumps are fresh per call, is counted first,
    // so an empty graph costs no dump.
    auto access = lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    if ((*access)->is_graph_service()) {
      auto counts = (*access)->counts();
      if (!counts) return backend_failure(counts.error());
      if (counts->nodes == 0) return render_empty_overview();
      auto nodes = (*access)->all_nodes();
      if (!nodes) return backend_failure(nodes.error());
      return render_overview(*counts, *nodes, semantic_search_available(state.root));
    }
    // Asked inside the block because it reads through the locked backend; `access` ends with the
    // block, before the tables are used.
    semantic_search = semantic_search_available(state.root, **access);
  }
  return mcp::answer_from_tables(state, "code_overview", {.counts = true},
                                 [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
                                   const backend::GraphCounts& counts = tables.counts();
                                   // This route has not looked at the counts until now, so it
                                   // needs its own check for an empty graph.
                                   if (counts.nodes == 0) return render_empty_overview();
                                   const auto kinds = tables.derived<KindCounts>("overview kinds", count_kinds);
                                   return render_object(counts, *kinds, semantic_search);
                                 }, "{}");
}

}  // namespace handlers_core
