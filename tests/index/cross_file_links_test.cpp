// The cross-file links of an index run: a fresh run, which resolves while
// its bulk load has the graph's indexes dropped (one pass over the nodes,
// beside the writer building them), and an incremental run, which
// resolves through the indexes, link calls and bases across files alike.
#include <gtest/gtest.h>

#include <map>

#include "index/index_project_fixture.h"

namespace {

class CrossFileLinks : public testing_support::IndexProjectTest {
 protected:
  // The id of the one node bearing the name.
  static std::string id_of(const backend::Backend& graph, const std::string& name) {
    std::string id;
    if (auto nodes = graph.all_nodes())
      for (const auto& node : *nodes)
        if (node.name == name && node.node_type != "IMPORT") id = node.id;
    EXPECT_FALSE(id.empty()) << name;
    return id;
  }
};

TEST_F(CrossFileLinks, FreshAndIncrementalRunsLinkCallsAndBasesAcrossFiles) {
  write("shapes.py", "class Shape:\n    pass\n\n\ndef area(s):\n    return 1\n");
  write("square.py",
        "from shapes import Shape, area\n\n\nclass Square(Shape):\n    pass\n\n\ndef measure():\n    return area(1)\n");
  for (int i = 0; i < 8; ++i)  // a few more files, so that the run is not all one batch
    write("m" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "():\n    return 0\n");
  {
    backend::Backend graph = open();
    auto run = index(graph);
    ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
    EXPECT_TRUE(has_edge(graph, id_of(graph, "measure"), id_of(graph, "area"), "CALLS")) << run.err;
    EXPECT_TRUE(has_edge(graph, id_of(graph, "Square"), id_of(graph, "Shape"), "EXTENDS")) << run.err;
  }
  // A new file: too few changes for a full run, so the indexes are there.
  write("circle.py",
        "from shapes import Shape, area\n\n\nclass Circle(Shape):\n    pass\n\n\ndef size():\n    return area(2)\n");
  backend::Backend graph = open();
  auto run = index(graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_NE(run.err.find("Incremental reindex"), std::string::npos) << run.err;
  EXPECT_TRUE(has_edge(graph, id_of(graph, "size"), id_of(graph, "area"), "CALLS")) << run.err;
  EXPECT_TRUE(has_edge(graph, id_of(graph, "Circle"), id_of(graph, "Shape"), "EXTENDS")) << run.err;
  EXPECT_TRUE(has_edge(graph, id_of(graph, "measure"), id_of(graph, "area"), "CALLS"));
}

}  // namespace
