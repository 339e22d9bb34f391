// The write journal beside the graph generations: what a kept copy made
// before a run of moves learns of them. The journal is the process's, so
// each case reads it from the moment it starts.
#include "backend/graph_generation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

using Files = std::set<std::string>;

TEST(GraphJournal, NodeWritesNameTheirFilesAndTheNodesOfNoFileUnlessTheyNameTooMany) {
  struct Case {
    const char* what;
    std::function<void()> moves;
    std::optional<Files> files;  // none: the copies are read whole
  };
  Files many;
  for (std::size_t i = 0; i <= backend::kMostNamedFiles; ++i) many.insert(fmt::format("./f{}.c", i));
  const std::vector<Case> cases = {
      {"one file, then the nodes of no file with two files",
       [] {
         backend::bump_graph_generation_for_file("./a.c");
         backend::bump_graph_generation_for_files({"", "./b.c", "./c.c"});
       },
       Files{"", "./a.c", "./b.c", "./c.c"}},
      {"a set with nothing in it", [] { backend::bump_graph_generation_for_files({}); }, Files{}},
      {"a single file named by an empty path", [] { backend::bump_graph_generation_for_file(""); }, std::nullopt},
      {"more files than a move names", [&] { backend::bump_graph_generation_for_files(many); }, std::nullopt},
      {"a named move after one that names nothing",
       [] {
         backend::bump_graph_generation();
         backend::bump_graph_generation_for_files({"./a.c"});
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::uint64_t nodes_before = backend::node_generation();
    const std::uint64_t before = backend::graph_generation();
    c.moves();
    EXPECT_EQ(backend::files_written_since(nodes_before), c.files) << c.what;
    const auto written = backend::written_since_generation(before);
    ASSERT_EQ(written.has_value(), c.files.has_value()) << c.what;
    if (written) {
      EXPECT_EQ(written->files, *c.files) << c.what;
      EXPECT_TRUE(written->callers.empty()) << c.what;
    }
  }
}

TEST(GraphJournal, EdgeMovesNameTheirCallersAndLeaveTheNodeListAlone) {
  const std::uint64_t nodes_before = backend::node_generation();
  const std::uint64_t before = backend::graph_generation();
  backend::bump_edge_generation_for_callers({"f1"});
  backend::bump_edge_generation_for_callers({});  // every link written again as it was
  backend::bump_edge_generation_for_callers({"f2", "f1"});
  auto written = backend::written_since_generation(before);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->callers, (Files{"f1", "f2"}));
  EXPECT_FALSE(written->unnamed_edges) << "only calls were relinked, each caller named";
  // Bases relinked: the calls stay patchable, a copy of every edge does not.
  const std::uint64_t bases_at = backend::graph_generation();
  backend::bump_edge_generation_for_other_relations();
  written = backend::written_since_generation(before);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->callers, (Files{"f1", "f2"}));
  EXPECT_TRUE(written->unnamed_edges);
  written = backend::written_between_generations(before, bases_at);
  ASSERT_TRUE(written);
  EXPECT_FALSE(written->unnamed_edges) << "the move after the copy's generation is the next copy's";
  EXPECT_EQ(backend::files_written_since(nodes_before), Files{});
  backend::bump_edge_generation();
  EXPECT_FALSE(backend::written_since_generation(before));
  EXPECT_EQ(backend::files_written_since(nodes_before), Files{}) << "an edge move leaves the node list patchable";
}

// A copy brought up to a generation reads only what was written up to it:
// later files, even a later move that names nothing, are the next copy's.
TEST(GraphJournal, WritesUpToAGenerationLeaveTheLaterOnesOut) {
  const std::uint64_t before = backend::graph_generation();
  backend::bump_graph_generation_for_files({"./a.c"});
  backend::bump_edge_generation_for_callers({"f1"});
  const std::uint64_t until = backend::graph_generation();
  backend::bump_graph_generation_for_files({"./b.c"});
  backend::bump_edge_generation();
  auto written = backend::written_between_generations(before, until);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->files, Files{"./a.c"});
  EXPECT_EQ(written->callers, Files{"f1"});
  EXPECT_FALSE(backend::written_between_generations(before, backend::graph_generation()));
  EXPECT_FALSE(backend::written_since_generation(before));
}

}  // namespace
