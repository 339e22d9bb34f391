// The per-file def-use pass over real parses: one variable node and one
// DEF_USE edge per variable of an owner, innermost owners, the file's node as
// the fallback, and files it skips.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "parse/cfg/fresh_parse.h"
#include "parse/dataflow/dfg_pass.h"
#include "parse/file_graph.h"
#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;

std::string id_of(const parser::ParsedFile& file, std::string_view name) {
  return graph::entity_node_id(file.file_path, *parse_testing::find_entity(file, name), file.entities);
}

std::string file_id(const parser::ParsedFile& file) {
  return graph::node_id(file.file_path, parser::NodeKind::File, file.file_path);
}

// "id name@line" per node; "source -> target name@line" per edge.
std::vector<std::string> node_rows(const cfg::PassOutput& out) {
  std::vector<std::string> rows;
  for (const auto& n : out.first) rows.push_back(n.id + " " + n.name + "@" + std::to_string(n.start_line));
  return rows;
}

std::vector<std::string> edge_rows(const cfg::PassOutput& out) {
  std::vector<std::string> rows;
  for (const auto& e : out.second)
    rows.push_back(e.source + " -> " + e.target + " " + e.target_name.value_or("-") + "@" + std::to_string(e.call_line));
  return rows;
}

TEST(DfgPass, OneVariableNodeAndEdgePerOwnerWithTheFirstDefinitionLine) {
  const std::string source =
      "def f():\n"
      "    x = 1\n"
      "    g(x)\n"
      "    x = 2\n"
      "    g(x)\n"
      "\n"
      "def outer():\n"
      "    def inner(b):\n"
      "        return b\n"
      "    return inner\n";
  parser::ParsedFile file = parse_testing::parse_ok("./src/m.py", source);
  cfg::PassOutput out = dataflow::dfg_pass(file.file_path, source, file);
  const std::string f = id_of(file, "f");
  const std::string inner = id_of(file, "inner");  // innermost of outer and inner
  // The node holds the zero-based row of the first definition, as every
  // code node does; the edge its one-based line, as call lines do.
  EXPECT_THAT(node_rows(out), ElementsAre("dfvar:" + f + ":x x@1", "dfvar:" + inner + ":b b@7"));
  EXPECT_THAT(edge_rows(out), ElementsAre(f + " -> dfvar:" + f + ":x x@2", inner + " -> dfvar:" + inner + ":b b@8"));
  for (const auto& n : out.first) {
    EXPECT_EQ(n.node_type, "variable");
    EXPECT_EQ(n.file_path, "./src/m.py");
    EXPECT_EQ(n.end_line, n.start_line);
    EXPECT_EQ(n.start_col, 0u);
    EXPECT_FALSE(n.signature || n.return_type || n.framework_role);
  }
  for (const auto& e : out.second) EXPECT_EQ(e.relation, parser::EdgeRelation::DefUse);
}

TEST(DfgPass, ADefinitionInsideNoEntityBelongsToTheFile) {
  // The one-based definition line 1 lies past the zero-based last row 0 of
  // the one-line function's entity.
  const std::string source = "def f(a): return a\n";
  parser::ParsedFile file = parse_testing::parse_ok("./one.py", source);
  cfg::PassOutput out = dataflow::dfg_pass(file.file_path, source, file);
  EXPECT_THAT(node_rows(out), ElementsAre("dfvar:" + file_id(file) + ":a a@0"));
  EXPECT_THAT(edge_rows(out), ElementsAre(file_id(file) + " -> dfvar:" + file_id(file) + ":a a@1"));
}

TEST(DfgPass, PathsWithoutATableOrLanguageGiveNothingAndAHeldTreeIsUsed) {
  parser::ParsedFile file;
  const std::string source = "def f(a):\n    return a\n";
  for (const char* path : {"bin/run", "./Main.hs", "./a.ex", "./notes.txt"})
    EXPECT_TRUE(dataflow::dfg_pass(path, source, file).first.empty()) << path;

  parser::ParsedFile parsed = parse_testing::parse_ok("./two.py", source);
  cfg::PassOutput fresh = dataflow::dfg_pass(parsed.file_path, source, parsed);
  ASSERT_EQ(fresh.first.size(), 1u);
  cfg::OwnedTree tree = cfg::parse_fresh(parser::Language::Python, source);
  EXPECT_EQ(node_rows(dataflow::dfg_pass(parsed.file_path, source, parsed, tree.get())), node_rows(fresh));
}

}  // namespace
