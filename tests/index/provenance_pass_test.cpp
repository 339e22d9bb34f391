// The provenance pass through the per-file pass list, on a real temp
// project: agents named in the provenance log mark the files they wrote
// (log paths in any form), repeats and other authors add nothing, and an
// edited log is read again.
#include "index/provenance_pass.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "index/file_passes.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> authors_of(const fs::path& root, const std::string& rel) {
  const std::string content = "fn main() {}\n";
  auto parsed = parser::parse_source_file("./" + rel, content);
  EXPECT_TRUE(parsed);
  graph::FileGraph file = graph::build_file_graph(*parsed);
  indexing::append_file_passes(root / rel, content, *parsed, file);
  std::vector<std::string> found;
  for (const auto& edge : file.edges)
    if (edge.relation == parser::EdgeRelation::AuthoredBy) {
      found.push_back(edge.target);
      EXPECT_EQ(edge.source, graph::node_id(parsed->file_path, parser::NodeKind::File, parsed->file_path));
    }
  return found;
}

std::string line(const std::string& author_type, const std::string& agent, const std::string& file) {
  return R"({"ts":"t","tool":"apply_batch","op_id":"op","author_type":")" + author_type + R"(","agent":")" + agent +
         R"(","session":"s","message":"m","files":[")" + file + R"("],"edit_count":1,"status":"ok"})" "\n";
}

TEST(ProvenancePass, AgentsMarkTheFilesTheyWrote) {
  testing_support::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / ".git");
  dir.write("src/a.rs", "fn main() {}\n");
  dir.write("src/b.rs", "fn main() {}\n");
  dir.write(".cvn/provenance.jsonl", line("agent", "builder", "src/a.rs") + line("agent", "builder", "./src/a.rs") +
                                         line("human", "someone", "src/b.rs") + "not json\n");
  EXPECT_EQ(authors_of(root, "src/a.rs"), std::vector<std::string>{"author:agent:builder"});
  EXPECT_TRUE(authors_of(root, "src/b.rs").empty());

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  dir.write(".cvn/provenance.jsonl", line("agent", "fixer", "src/b.rs"));
  EXPECT_EQ(authors_of(root, "src/b.rs"), std::vector<std::string>{"author:agent:fixer"});
  EXPECT_TRUE(authors_of(root, "src/a.rs").empty());
}

}  // namespace
