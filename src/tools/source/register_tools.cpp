// Registration of the source, schema and history tools; see register_tools.h.
#include "tools/source/register_tools.h"

#include <memory>

#include "tools/source/doc_tools.h"
#include "tools/source/embedding_tools.h"
#include "tools/source/git_tools.h"
#include "tools/source/schema_tools.h"

namespace handlers_source {

// Binds each tool name to the function that answers it. Most handlers are plain functions stored
// as they are, while the `code_smart_*` ones take the memory services as a fourth argument and are
// wrapped to fit the table's three-argument form. The wrappers share one read-only copy of those
// services.
void register_source_tools(mcp::ToolTable& table, handlers_smart::MemoryDigestServices memory) {
  table.set_handler("code_changelog", handlers_git::handle_code_changelog);
  table.set_handler("code_diff_plan", handlers_git::handle_code_diff_plan);
  table.set_handler("code_diff_context", handlers_git::handle_code_diff_context);
  table.set_handler("code_semantic_diff", handlers_git::handle_code_semantic_diff);
  table.set_handler("code_breaking_changes", handlers_git::handle_code_breaking_changes);
  table.set_handler("code_route", handlers_schema::handle_code_route);
  table.set_handler("code_schema", handlers_schema::handle_code_schema);
  table.set_handler("code_env", handlers_schema::handle_code_env);
  table.set_handler("doc_index", handlers_smart::handle_doc_index);
  table.set_handler("doc_list", handlers_smart::handle_doc_list);
  table.set_handler("doc_toc", handlers_smart::handle_doc_toc);
  table.set_handler("doc_get", handlers_smart::handle_doc_get);
  table.set_handler("doc_query", handlers_smart::handle_doc_query);
  table.set_handler("code_embed_index", handlers_smart::handle_code_embed_index);
  table.set_handler("code_semantic_search", handlers_smart::handle_code_semantic_search);
  table.set_handler("code_similar", handlers_smart::handle_code_similar);
  // `memory` is moved from here and must not be used below. The shared pointer keeps the services
  // alive as long as a wrapper in the table holds it, well after this function has returned.
  auto shared = std::make_shared<const handlers_smart::MemoryDigestServices>(std::move(memory));
  auto with_memory = [shared](auto handler) {
    // `shared` is captured by value: a reference would point at a local of this function once the
    // table calls the handler.
    return [shared, handler](mcp::McpServerState& state, const nlohmann::json& arguments,
                             mcp::RequestContext& context) { return handler(state, arguments, context, *shared); };
  };
  table.set_handler("code_smart_read", with_memory(handlers_smart::handle_code_smart_read));
  table.set_handler("code_smart_grep", with_memory(handlers_smart::handle_code_smart_grep));
  table.set_handler("code_smart_diff", with_memory(handlers_smart::handle_code_smart_diff));
  table.set_handler("code_smart_context", with_memory(handlers_smart::handle_code_smart_context));
}

}  // namespace handlers_source
