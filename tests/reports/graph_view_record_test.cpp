// The graph view body: one compact line with every key in table order.
#include "reports/graph_view_record.h"

#include <gtest/gtest.h>

namespace {

using reports::GraphView;

TEST(GraphViewRecord, EmptyProjectGivesEmptyListsAndZeroCountsOnOneLine) {
  // A default record still writes its lists and counts, so a reader of the body finds the same
  // keys for an empty project.
  EXPECT_EQ(GraphView{}.to_json(),
            R"({"nodes":[],"edges":[],"stats":{"total_nodes":0,"total_edges":0,"files":0,"functions":0,)"
            R"("classes":0,"methods":0}})");
}

TEST(GraphViewRecord, NodesAndEdgesInTableOrderWithEscapedTexts) {
  // The record writes its stats as given: they say 2 nodes although one is listed.
  GraphView view{{{"./a.py:run", "run \"main\"", "FUNCTION", "./a.py", -1, 12}},
                 {{"./a.py:run", "./b.py:go", "CALLS"}},
                 {2, 1, 2, 2, 0, 0}};
  EXPECT_EQ(view.to_json(),
            R"({"nodes":[{"id":"./a.py:run","label":"run \"main\"","type":"FUNCTION","file_path":"./a.py",)"
            R"("start_line":-1,"end_line":12}],"edges":[{"from":"./a.py:run","to":"./b.py:go","label":"CALLS"}],)"
            R"("stats":{"total_nodes":2,"total_edges":1,"files":2,"functions":2,"classes":0,"methods":0}})");
}

// The streaming writer the server uses gives the record's text.
TEST(GraphViewRecord, TheStreamingWriterWritesTheSameDocument) {
  GraphView view{{{"./a.py:run", "run \"main\"\n", "FUNCTION", "./a.py", 1, 12}, {"./b.py", "b.py", "FILE", "./b.py", 1, 3}},
                 {{"./a.py:run", "./b.py:go", "CALLS"}},
                 {2, 1, 1, 1, 0, 0}};
  reports::GraphViewWriter writer;
  for (const auto& node : view.nodes)
    writer.node(node.id, node.label, node.type, node.file_path, node.start_line, node.end_line);
  for (const auto& edge : view.edges) writer.edge(edge.from, edge.to, edge.label);
  // The two totals are passed as 0 but come out as 2 and 1, because the writer counts its node and
  // edge calls. The other four numbers are taken from the argument. finish is called on a moved
  // writer, which must not be used afterwards.
  EXPECT_EQ(std::move(writer).finish({0, 0, 1, 1, 0, 0}), view.to_json());
  // Without any node or edge call the writer still has to produce both empty lists.
  EXPECT_EQ(reports::GraphViewWriter().finish({}), GraphView{}.to_json());
}

}  // namespace
