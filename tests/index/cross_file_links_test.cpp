// The cross-file links of an index run: a fresh run, which resolves while
// its bulk load has the graph's indexes dropped (one pass over the nodes,
// beside the writer building them), and an incremental run, which
// resolves through the indexes, link calls and bases across files alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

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

// A super call whose base class lies in another file ends at that class's
// method, found through the name the EXTENDS link gives, and at nothing
// else: not a same-named method of another class, not a function of that
// name, never the calling method itself. Without a known base it stays
// unresolved.
TEST_F(CrossFileLinks, SuperCallsEndAtTheBaseClassMethodInAnyFile) {
  write("lib/base.js", "class Base {\n  next(v) {\n    return v;\n  }\n}\nmodule.exports = { Base };\n");
  write("lib/other.js", "class Other {\n  next(v) {\n    return 0;\n  }\n}\nfunction next() {}\n");
  write("app/child.js",
        "const { Base } = require('../lib/base');\nclass Child extends Base {\n  next(v) {\n"
        "    return super.next(v);\n  }\n}\n");
  write("app/remote.js",
        "class Remote extends Unknown {\n  next(v) {\n    return super.next(v);\n  }\n}\n");
  write("app/local.js",
        "class Near {}\nclass Far extends Near {\n  next(v) {\n    return super.next(v);\n  }\n}\n");
  write("py/base.py", "class Model:\n    def save(self):\n        return 1\n");
  write("py/user.py",
        "from base import Model\n\n\nclass User(Model):\n    def save(self):\n        return super().save()\n");
  backend::Backend graph = open();
  auto run = index(graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  auto nodes = graph.all_nodes();
  auto edges = graph.all_edges();
  ASSERT_TRUE(nodes && edges);
  std::map<std::string, std::string> where;  // id -> "file:name"
  for (const auto& node : *nodes) where[node.id] = node.file_path + ":" + node.name;
  std::map<std::string, std::vector<std::string>> callees;  // caller -> its CALLS targets
  for (const auto& edge : *edges)
    if (edge.relation == "CALLS" && where.contains(edge.source))
      callees[where[edge.source]].push_back(where.contains(edge.target) ? where[edge.target] : edge.target);
  EXPECT_EQ(callees["./app/child.js:next"], (std::vector<std::string>{"./lib/base.js:next"})) << run.err;
  EXPECT_EQ(callees["./py/user.py:save"], (std::vector<std::string>{"./py/base.py:save"}));
  // No base known; a base of the file's own that lacks the method.
  EXPECT_TRUE(callees["./app/remote.js:next"].empty());
  EXPECT_TRUE(callees["./app/local.js:next"].empty());
}

// What the one resolver chooses from evidence (an import through a
// re-export, a base class in another file, a require()) is the same in an
// incremental run, which reads through the graph's indexes, as in a full
// run of the same files, which reads by passes over the nodes.
TEST_F(CrossFileLinks, IncrementalRunsChooseAsAFullRunDoes) {
  write("pkg/__init__.py", "from .core import helper\n");
  write("pkg/core.py", "def helper():\n    return 1\n\n\nclass Base:\n    def close(self):\n        return 0\n");
  write("other/core.py", "def helper():\n    return 2\n\n\nclass Other:\n    def close(self):\n        return 0\n");
  write("lib/read.js", "module.exports = read\nfunction read(req) { return req }\n");
  write("lib/other.js", "function read(x) { return x }\n");
  for (int i = 0; i < 8; ++i) write("m" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "():\n    return 0\n");
  auto call_rows = [](const backend::Backend& graph) {
    std::set<std::string> rows;
    auto nodes = graph.all_nodes();
    auto edges = graph.all_edges();
    EXPECT_TRUE(nodes && edges);
    std::map<std::string, std::string> where;
    for (const auto& node : *nodes) where[node.id] = node.file_path + ":" + node.name;
    for (const auto& edge : *edges)
      if (edge.relation == "CALLS" && where.contains(edge.source) && where.contains(edge.target))
        rows.insert(where[edge.source] + " -> " + where[edge.target]);
    return rows;
  };
  std::set<std::string> incremental;
  {
    backend::Backend graph = open();
    ASSERT_TRUE(index(graph).written.has_value());
  }
  write("app/user.py",
        "from pkg import helper\nfrom pkg.core import Base\n\n\nclass User(Base):\n    def run(self):\n"
        "        helper()\n        self.close()\n");
  write("app/use.js", "var read = require('../lib/read')\nfunction use(req) { return read(req) }\n");
  {
    backend::Backend graph = open();
    auto run = index(graph);
    ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
    EXPECT_NE(run.err.find("Incremental reindex"), std::string::npos) << run.err;
    incremental = call_rows(graph);
  }
  EXPECT_TRUE(incremental.contains("./app/user.py:run -> ./pkg/core.py:helper"));
  EXPECT_TRUE(incremental.contains("./app/user.py:run -> ./pkg/core.py:close"));
  EXPECT_TRUE(incremental.contains("./app/use.js:use -> ./lib/read.js:read"));
  // The same files indexed afresh.
  std::filesystem::remove_all(root().parent_path().parent_path() / "cache");
  std::filesystem::remove_all(root() / ".cvn");
  backend::Backend graph = open();
  auto run = index(graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_EQ(run.err.find("Incremental reindex"), std::string::npos) << run.err;
  EXPECT_EQ(call_rows(graph), incremental);
}

}  // namespace

namespace {

// The "user -> type (type's file)" of every USES_TYPE edge.
std::set<std::string> type_uses(const backend::Backend& graph) {
  std::map<std::string, std::pair<std::string, std::string>> nodes;
  if (auto all = graph.all_nodes())
    for (const auto& node : *all) nodes[node.id] = {node.name, node.file_path};
  std::set<std::string> out;
  if (auto edges = graph.all_edges())
    for (const auto& edge : *edges)
      if (edge.relation == "USES_TYPE" && nodes.contains(edge.source) && nodes.contains(edge.target))
        out.insert(nodes[edge.source].first + " -> " + nodes[edge.target].first + " (" + nodes[edge.target].second + ")");
  return out;
}

}  // namespace

// A declaration that names another file's type is linked to the type its
// file can see: in C the struct of a header it includes, never a
// same-named struct of another source; in TypeScript the one it imports.
// The links follow edits: an include that goes takes its types' links
// with it.
TEST_F(CrossFileLinks, DeclarationsUseTheTypesTheirFileSees) {
  write("include/sched.h", "struct files { int n; };\nstruct task { struct files *files; };\n");
  write("kernel/fork.c", "#include \"../include/sched.h\"\nint copy(struct task *t, struct files *f) { return 0; }\n");
  write("kernel/other.c", "struct task { int pid; };\nint lone(struct files *f) { return 0; }\n");
  write("ts/types.ts", "export interface Observer { next(): void; }\nexport class Subscription {}\n");
  write("ts/stranger.ts", "export class Subscription {}\n");
  write("ts/obs.ts", "import { Observer, Subscription } from './types';\n"
                     "export function subscribe(o: Observer): Subscription { return new Subscription(); }\n");
  for (int i = 0; i < 8; ++i) write("m" + std::to_string(i) + ".c", "int f" + std::to_string(i) + "(void) { return 0; }\n");
  const std::set<std::string> linked = {
      "copy -> files (./include/sched.h)", "copy -> task (./include/sched.h)", "task -> files (./include/sched.h)",
      "subscribe -> Observer (./ts/types.ts)", "subscribe -> Subscription (./ts/types.ts)"};
  {
    backend::Backend graph = open();
    auto run = index(graph);
    ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
    // `lone` includes no header declaring `files`: it stays unlinked.
    EXPECT_EQ(type_uses(graph), linked) << run.err;
  }
  write("kernel/fork.c", "int copy(struct task *t, struct files *f) { return 0; }\n");
  backend::Backend graph = open();
  auto run = index(graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  std::set<std::string> left = linked;
  left.erase("copy -> files (./include/sched.h)");
  left.erase("copy -> task (./include/sched.h)");
  EXPECT_EQ(type_uses(graph), left) << run.err;
}
