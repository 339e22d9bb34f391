// Registration of every navigation tool family; see register_tools.h.
// Each family keeps its own registration function beside its handlers and
// adds one line here.
#include "tools/navigation/register_tools.h"

#include "tools/navigation/listing_tools.h"
#include "tools/navigation/symbol_search.h"
#include "tools/navigation/symbol_source.h"

namespace handlers_core {

void register_navigation_tools(mcp::ToolTable& table) {
  register_symbol_source_tools(table);
  register_symbol_search_tool(table);
  register_listing_tools(table);
}

}  // namespace handlers_core
