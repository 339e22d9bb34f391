// The definition file the callers and callees tools judge "same file" by,
// read from the snapshot's node list.
#include "tools/navigation/call_sites.h"

#include <gtest/gtest.h>

namespace {

using backend::NodeRow;

NodeRow node(std::string id, std::string name, std::string label, std::string file) {
  return {std::move(id), std::move(name), std::move(label), std::move(file), 1, 4};
}

TEST(CallSites, DefinitionFileIsTheFirstDefinitionOfTheNameInDumpOrder) {
  // Any stored kind is a definition (VARIABLE is the parser's own label),
  // a later node of the name does not replace the first, and a pass's node
  // (a parameter named like the function) gives way to a definition after
  // it, but answers when there is none.
  const std::vector<NodeRow> nodes = {
      node("v_save", "save", "VARIABLE", "z.py"),   node("m_save", "save", "METHOD", "b.py"),
      node("p_run", "run", "parameter", "p.py"),    node("f_run", "run", "FUNCTION", "a.py"),
      node("f_run2", "run", "FUNCTION", "c.py"),    node("p_only", "only", "parameter", "q.py"),
  };
  mcp::McpServerState state;
  state.graph_snapshot = mcp::build_graph_snapshot(nodes, {}, "", 1);
  struct Case {
    const char* name;
    const char* file;
  };
  for (const Case& c : {Case{"save", "z.py"}, Case{"run", "a.py"}, Case{"only", "q.py"}, Case{"missing", ""}})
    EXPECT_EQ(handlers_core::definition_file_of(state, c.name), c.file) << c.name;
  // Without a node list (and here without a backend) there is no file.
  state.graph_snapshot = mcp::GraphSnapshot{};
  EXPECT_EQ(handlers_core::definition_file_of(state, "save"), "");
}

}  // namespace
