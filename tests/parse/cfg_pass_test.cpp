// The per-file control-flow pass over real parses: owners, block nodes,
// unique numbering when functions share an owner, and files it skips.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

#include "parse/cfg/cfg_pass.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/file_graph.h"
#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// "id label@line" per node.
std::vector<std::string> node_rows(const cfg::PassOutput& out) {
  std::vector<std::string> rows;
  for (const auto& n : out.first) rows.push_back(n.id + " " + n.name + "@" + std::to_string(n.start_line));
  return rows;
}

std::vector<std::string> edge_rows(const cfg::PassOutput& out) {
  std::vector<std::string> rows;
  for (const auto& e : out.second)
    rows.push_back(e.source + " " + std::string(parser::edge_relation_name(e.relation)) + " " + e.target);
  return rows;
}

const char* const kServiceSource =
    "class Svc {\n"
    "  run(items) {\n"
    "    items.forEach((x) => {\n"
    "      if (x) { g(x); }\n"
    "    });\n"
    "    return items;\n"
    "  }\n"
    "}\n"
    "function solo() { a(); }\n";

TEST(CfgPass, FunctionsSharingAnOwnerGetDistinctBlocks) {
  // The arrow function is no entity, so its blocks hang under the method that
  // encloses it; they continue the method's numbering instead of reusing it,
  // so its TRUE_BRANCH edge joins its own blocks. The one-line function is
  // not matched by its own entity and falls to the file's node.
  parser::ParsedFile file = parse_testing::parse_ok("./svc.js", kServiceSource);
  cfg::PassOutput out = cfg::cfg_pass(file.file_path, kServiceSource, file);
  const std::string run = "cfgblk:" + graph::entity_node_id(file.file_path, *parse_testing::find_entity(file, "run"), file.entities);
  const std::string at_file = "cfgblk:" + graph::node_id(file.file_path, parser::NodeKind::File, file.file_path);
  // Each block at the zero-based row of its statement, as code nodes are.
  EXPECT_THAT(node_rows(out), ElementsAre(run + ":0 call_expression@2", run + ":1 return@5", run + ":2 if@3",
                                          run + ":3 call_expression@3", at_file + ":0 call_expression@8"));
  EXPECT_THAT(edge_rows(out), ElementsAre(run + ":0 FLOWS_TO " + run + ":1", run + ":2 TRUE_BRANCH " + run + ":3"));

  std::set<std::string> ids;
  for (const auto& n : out.first) {
    EXPECT_TRUE(ids.insert(n.id).second) << n.id;
    EXPECT_EQ(n.node_type, "block");
    EXPECT_EQ(n.file_path, "./svc.js");
    EXPECT_EQ(n.end_line, n.start_line);
    EXPECT_EQ(n.start_col, 0u);
    EXPECT_TRUE(n.decorators.empty());
    EXPECT_FALSE(n.signature || n.return_type || n.framework_role);
  }
  for (const auto& e : out.second) {
    EXPECT_FALSE(e.target_name.has_value());
    EXPECT_EQ(e.call_line, 0u);
  }
}

TEST(CfgPass, RepeatedFileOwnerNumbersOnAndSingleOwnersKeepTheirIds) {
  // Two one-line functions both fall to the file's node; a multi-line one
  // owns its blocks under its own id, numbered from 0. (Blank lines keep the
  // functions apart: the owner test compares a zero-based row plus one with
  // the next entity's start row.)
  const std::string source =
      "def a(): x()\n"
      "\n\n"
      "def b(): y()\n"
      "\n\n"
      "def c():\n"
      "    z()\n";
  parser::ParsedFile file = parse_testing::parse_ok("./pkg/m.py", source);
  cfg::PassOutput out = cfg::cfg_pass(file.file_path, source, file);
  const std::string at_file = "cfgblk:" + graph::node_id(file.file_path, parser::NodeKind::File, file.file_path);
  const std::string c = "cfgblk:" + graph::entity_node_id(file.file_path, *parse_testing::find_entity(file, "c"), file.entities);
  EXPECT_THAT(node_rows(out), ElementsAre(at_file + ":0 call@0", at_file + ":1 call@3", c + ":0 call@7"));
  EXPECT_TRUE(out.second.empty());
}

TEST(CfgPass, PathsWithoutATableOrLanguageGiveNothing) {
  parser::ParsedFile file;
  for (const char* path : {"bin/run", "./a.b/run", "./tool.sh", "./Main.hs", "./notes.txt"})
    EXPECT_TRUE(cfg::cfg_pass(path, "function f() { if (a) { b(); } }\n", file).first.empty()) << path;
}

TEST(CfgPass, AHeldTreeGivesTheSameResultAndAForeignOneIsIgnored) {
  parser::ParsedFile file = parse_testing::parse_ok("./svc.js", kServiceSource);
  cfg::PassOutput fresh = cfg::cfg_pass(file.file_path, kServiceSource, file);
  cfg::OwnedTree tree = cfg::parse_fresh(parser::Language::JavaScript, kServiceSource);
  ASSERT_TRUE(tree);
  EXPECT_EQ(node_rows(cfg::cfg_pass(file.file_path, kServiceSource, file, tree.get())), node_rows(fresh));
  cfg::OwnedTree python = cfg::parse_fresh(parser::Language::Python, kServiceSource);
  ASSERT_TRUE(python);
  cfg::PassOutput ignored = cfg::cfg_pass(file.file_path, kServiceSource, file, python.get());
  EXPECT_THAT(node_rows(ignored), ElementsAreArray(node_rows(fresh)));
  EXPECT_THAT(edge_rows(ignored), ElementsAreArray(edge_rows(fresh)));
}

// An interface whose generic signatures stand one a line: the blocks of the
// function after it are there whether the pass parses afresh (a watcher's
// pass) or takes the walker's tree (an index run's).
TEST(CfgPass, AFreshParseReadsTypeScriptSignatureLinesAsTheWalkerDoes) {
  const char* source =
      "export interface Factory extends Annotation {\n    // one\n    <T extends Function | undefined>(fn: T): T\n"
      "    // two\n    <T extends Function>(name: string, fn: T): T\n\n    bound: Annotation\n}\n\n"
      "function createFactory(auto: boolean): Factory {\n  if (auto) { return make(auto) }\n  return make(1)\n}\n";
  parser::SyntaxTree kept;
  parser::ParserCache cache;
  auto file = parser::parse_source_file(cache, "./a.ts", source, kept);
  ASSERT_TRUE(file);
  cfg::PassOutput held = cfg::cfg_pass(file->file_path, source, *file, kept.get());
  cfg::PassOutput fresh = cfg::cfg_pass(file->file_path, source, *file);
  EXPECT_FALSE(node_rows(fresh).empty());
  EXPECT_EQ(node_rows(fresh), node_rows(held));
  EXPECT_EQ(edge_rows(fresh), edge_rows(held));
}

}  // namespace
