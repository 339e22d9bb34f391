// The owner and policy passes through the per-file pass list on a real temp
// project: an indexed file gains OWNED_BY and GOVERNED_BY edges to shared
// `owner` and `policy` nodes, read once per root and process.
#include <gtest/gtest.h>

#include "index/file_passes.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> governance_edges(const std::filesystem::path& root, const std::string& rel) {
  const std::string content = "fn main() {}\n";
  auto parsed = parser::parse_source_file("./" + rel, content);
  EXPECT_TRUE(parsed);
  graph::FileGraph file = graph::build_file_graph(*parsed);
  indexing::append_file_passes(root / rel, content, *parsed, file);
  const std::string file_id = graph::node_id(parsed->file_path, parser::NodeKind::File, parsed->file_path);
  std::vector<std::string> found;
  for (const auto& edge : file.edges)
    if (edge.relation == parser::EdgeRelation::OwnedBy || edge.relation == parser::EdgeRelation::GovernedBy) {
      EXPECT_EQ(edge.source, file_id);
      found.push_back(std::string(parser::edge_relation_name(edge.relation)) + " " + edge.target + " " +
                      edge.target_name.value_or(""));
    }
  for (const auto& node : file.nodes)
    if (node.node_type == "owner" || node.node_type == "policy") {
      EXPECT_EQ(node.file_path, parsed->file_path);
      found.push_back(node.node_type + " " + node.name);
    }
  return found;
}

TEST(GovernancePasses, IndexedFilesGainOwnerAndPolicyEdges) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  std::filesystem::create_directories(root / ".git");
  dir.write("project/.github/CODEOWNERS", "* @all\nsrc/** @core @perf\nsrc/gen/**\n");
  dir.write("project/.cvn/policy.toml", "[[rule]]\npattern = \"src/**\"\nkind = \"frozen\"\n"
                                        "[[rule]]\npattern = \"*.rs\"\nkind = \"approval\"\n");
  dir.write("project/src/a.rs", "fn main() {}\n");
  EXPECT_EQ(governance_edges(root, "src/a.rs"),
            (std::vector<std::string>{"OWNED_BY owner:@core @core", "OWNED_BY owner:@perf @perf",
                                      "GOVERNED_BY policy:FROZEN:src/** FROZEN",
                                      "GOVERNED_BY policy:APPROVAL REQUIRED:*.rs APPROVAL REQUIRED",
                                      "owner @core", "owner @perf", "policy src/** [FROZEN]",
                                      "policy *.rs [APPROVAL REQUIRED]"}));
  // The last CODEOWNERS match names nobody: no owner, the policy still holds.
  EXPECT_EQ(governance_edges(root, "src/gen/b.rs"),
            (std::vector<std::string>{"GOVERNED_BY policy:FROZEN:src/** FROZEN",
                                      "GOVERNED_BY policy:APPROVAL REQUIRED:*.rs APPROVAL REQUIRED",
                                      "policy src/** [FROZEN]", "policy *.rs [APPROVAL REQUIRED]"}));

  // Read once per root and process: an edited file is not seen again.
  dir.write("project/.github/CODEOWNERS", "* @other\n");
  EXPECT_EQ(governance_edges(root, "main.rs"),
            (std::vector<std::string>{"OWNED_BY owner:@all @all",
                                      "GOVERNED_BY policy:APPROVAL REQUIRED:*.rs APPROVAL REQUIRED", "owner @all",
                                      "policy *.rs [APPROVAL REQUIRED]"}));

  // A root without either file adds nothing.
  const std::filesystem::path bare = dir.path() / "bare";
  std::filesystem::create_directories(bare / ".git");
  dir.write("bare/a.rs", "fn main() {}\n");
  EXPECT_TRUE(governance_edges(bare, "a.rs").empty());
}

}  // namespace
