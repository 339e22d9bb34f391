// Registration of every navigation tool family; see register_tools.h.
// Each family keeps its own registration function beside its handlers and
// adds one line here.
#include "tools/navigation/register_tools.h"

#include "tools/navigation/biography.h"
#include "tools/navigation/intent_tool.h"
#include "tools/navigation/listing_tools.h"
#include "tools/navigation/quick_query.h"
#include "tools/navigation/symbol_graph_tools.h"
#include "tools/navigation/symbol_search.h"
#include "tools/navigation/symbol_source.h"
#include "tools/navigation/text_search.h"

namespace handlers_core {

void register_navigation_tools(mcp::ToolTable& table) {
  register_symbol_source_tools(table);
  register_symbol_search_tool(table);
  register_text_search_tool(table);
  register_biography_tool(table);
  register_intent_tool(table);
  register_quick_query_tool(table);
  register_symbol_graph_tools(table);
  register_listing_tools(table);
}

}  // namespace handlers_core
