// The per-file passes over the tree the parse hands back share one set of
// def-use pairs: the flow pass keeps those its walk finds, and the taint
// passes read them. What is kept must be what the def-use analysis itself
// gives, and the graph must be the one the passes write without any tree
// (the watcher and the index of the whole tree both hand the passes the
// parse's own tree; for C that tree is of the text with its macros
// rewritten in place, the passes being given the text as written).
#include "index/file_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse/dataflow/def_use.h"
#include "parse/flow_ids.h"
#include "parse/parse_source_file.h"

namespace {

constexpr const char* kSource =
    "import os\n"
    "def handler(request, db):\n"
    "    q = request.args\n"
    "    name = os.environ['USER']\n"
    "    db.execute(q)\n"
    "    run(db, request)\n"
    "def run(db, text):\n"
    "    db.execute(text)\n"
    "class A:\n"
    "    def m(self, x):\n"
    "        y = x\n"
    "        return y\n";

std::vector<std::string> rows(const graph::FileGraph& graph) {
  std::vector<std::string> out;
  for (const auto& n : graph.nodes) out.push_back(n.id + " " + n.node_type + " " + n.name);
  for (const auto& e : graph.edges)
    out.push_back(e.source + " " + std::string(parser::edge_relation_name(e.relation)) + " " + e.target + "@" +
                  std::to_string(e.call_line));
  return out;
}

TEST(FilePasses, KeptPairsAreTheAnalysisOwnAndTheGraphIsUnchanged) {
  parser::ParserCache cache;
  parser::SyntaxTree tree;
  auto parsed = parser::parse_source_file(cache, "./m.py", kSource, tree);
  ASSERT_TRUE(parsed.has_value());

  indexing::FileDefUse shared(tree.get(), kSource);
  graph::FileGraph over_tree;
  indexing::append_file_passes("/nowhere/m.py", *parsed, shared, over_tree);
  const auto* kept = shared.kept(parser::Language::Python);
  ASSERT_NE(kept, nullptr);
  const auto own = dataflow::def_use_edges(kSource, parser::Language::Python);
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(*kept, own);
  EXPECT_EQ(shared.analysis()(kSource, parser::Language::Python, std::nullopt), own);
  // A question about one function, or another text, is not answered from the kept pairs.
  EXPECT_EQ(shared.analysis()(kSource, parser::Language::Python, "run"),
            dataflow::def_use_edges(kSource, parser::Language::Python, "run"));

  graph::FileGraph without_tree;
  indexing::append_file_passes("/nowhere/m.py", kSource, *parsed, without_tree);
  EXPECT_EQ(rows(over_tree), rows(without_tree));
  const auto all = rows(over_tree);
  for (const char* relation : {" DEF_USE ", " TAINTS ", " READS_ENV_VAR "})
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string& r) { return r.find(relation) != r.npos; }))
        << relation;
}

// A C file whose parse reads another text than the one written: an
// attribute macro blanked, a loop macro read as a loop.
constexpr const char* kCSource =
    "#include <linux/list.h>\n"
    "static int __init probe(struct list_head *head, int n)\n"
    "{\n"
    "\tstruct item *pos;\n"
    "\tint total = n;\n"
    "\tlist_for_each_entry(pos, head, node) {\n"
    "\t\tif (pos->v > total)\n"
    "\t\t\ttotal = pos->v;\n"
    "\t\telse\n"
    "\t\t\tcontinue;\n"
    "\t}\n"
    "\treturn register_item(head, total);\n"
    "}\n";

TEST(FilePasses, TheParseTreeGivesTheGraphOfAParseOfItsOwn) {
  struct Case {
    const char* path;
    const char* source;
  };
  for (const Case& c : {Case{"./m.py", kSource}, Case{"./drv.c", kCSource}}) {
    parser::ParserCache cache;
    parser::SyntaxTree tree;
    auto parsed = parser::parse_source_file(cache, c.path, c.source, tree);
    ASSERT_TRUE(parsed.has_value()) << c.path;
    graph::FileGraph over_tree;
    indexing::FileDefUse shared(tree.get(), c.source);
    indexing::append_file_passes(std::string("/nowhere/") + c.path, *parsed, shared, over_tree);
    graph::FileGraph without_tree;
    indexing::append_file_passes(std::string("/nowhere/") + c.path, c.source, *parsed, without_tree);
    EXPECT_EQ(rows(over_tree), rows(without_tree)) << c.path;
    // (The flow passes did run: the function's blocks are there.)
    EXPECT_GT(over_tree.nodes.size(), 3u) << c.path;
  }
}

// The watcher runs the flow passes after the others (between its two
// writes of a file): the taint passes then ask for the def-use pairs first.
// The rows must be those of one run of every pass, and the split exact:
// the flow rows all in the second group, none in the first.
TEST(FilePasses, FlowPassesRunAfterTheOthersAddTheSameRows) {
  for (const auto& [path, source] : {std::pair{"./m.py", kSource}, std::pair{"./drv.c", kCSource}}) {
    parser::ParserCache cache;
    parser::SyntaxTree tree;
    auto parsed = parser::parse_source_file(cache, path, source, tree);
    ASSERT_TRUE(parsed.has_value()) << path;
    const std::string disk = std::string("/nowhere/") + path;
    graph::FileGraph whole, split, flow;
    indexing::FileDefUse at_once(tree.get(), source);
    indexing::append_file_passes(disk, *parsed, at_once, whole);
    indexing::FileDefUse apart(tree.get(), source);
    indexing::append_file_passes(disk, *parsed, apart, split, indexing::PassGroup::AllButFlow);
    indexing::append_file_passes(disk, *parsed, apart, flow, indexing::PassGroup::FlowOnly);
    for (const auto& node : split.nodes) EXPECT_FALSE(parser::is_flow_node_id(node.id)) << node.id;
    for (const auto& node : flow.nodes) EXPECT_TRUE(parser::is_flow_node_id(node.id)) << node.id;
    EXPECT_FALSE(flow.nodes.empty()) << path;
    split.nodes.insert(split.nodes.end(), flow.nodes.begin(), flow.nodes.end());
    split.edges.insert(split.edges.end(), flow.edges.begin(), flow.edges.end());
    auto sorted = [](std::vector<std::string> rows) {
      std::sort(rows.begin(), rows.end());
      return rows;
    };
    EXPECT_EQ(sorted(rows(split)), sorted(rows(whole))) << path;
  }
}

}  // namespace
