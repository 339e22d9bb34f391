// The listing tables read back from a kept copy answer as the tables they
// were written from, and a copy whose edges point outside is refused.
#include "mcp/graph_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "mcp/kept_copy_file.h"
#include "support/temp_dir.h"

namespace {

using backend::EdgeRow;
using backend::NodeRow;

std::shared_ptr<const mcp::GraphTables> built_tables() {
  const std::vector<NodeRow> rows = {
      {"a.py", "a.py", "FILE", "a.py", 1, 9},   {"a.py::run", "run", "FUNCTION", "a.py", 2, 4},
      {"a.py::run", "run", "METHOD", "a.py", 5, 6}, {"b.py::go", "go", "FUNCTION", "b.py", 1, 3},
      {"sink:sql", "sink:sql", "taint_sink", "", 0, 0},
  };
  const std::vector<EdgeRow> edges = {
      {"a.py", "a.py::run", "CONTAINS"},   {"a.py::run", "b.py::go", "CALLS"},
      {"a.py::run", "call_missing", "CALLS"}, {"b.py::go", "call_other", "CALLS"},
      {"b.py::go", "call_missing", "CALLS"},
  };
  auto built = mcp::GraphTables::build(
      mcp::SnapshotNodes::build(rows),
      [&](const std::function<void(const backend::EdgeView&)>& visit) -> base::Status {
        for (const EdgeRow& edge : edges) visit({edge.source, edge.target, edge.relation});
        return {};
      },
      {5, 5});
  EXPECT_TRUE(built);
  return *built;
}

std::filesystem::path write_copy(const mcp::GraphTables& tables, const std::filesystem::path& folder) {
  mcp::KeptCopyWriter writer;
  tables.nodes().save(writer);
  tables.save(writer);
  const auto path = folder / "copy";
  EXPECT_TRUE(writer.write(path, "stamp"));
  return path;
}

TEST(GraphTables, TablesReadFromACopyAnswerAsTheTablesWritten) {
  testing_support::TempDir dir;
  const auto built = built_tables();
  auto reader = mcp::KeptCopyReader::open(write_copy(*built, dir.path()), "stamp");
  ASSERT_TRUE(reader && *reader);
  auto nodes = mcp::SnapshotNodes::load(**reader);
  ASSERT_TRUE(nodes);
  auto loaded = mcp::GraphTables::load(**reader, *nodes);
  ASSERT_TRUE(loaded) << loaded.error().message();
  const mcp::GraphTables& copy = **loaded;

  EXPECT_EQ(copy.relations(), built->relations());
  EXPECT_EQ(copy.counts(), built->counts());
  ASSERT_EQ(copy.edges().size(), built->edges().size());
  for (std::size_t i = 0; i < copy.edges().size(); ++i) {
    EXPECT_EQ(copy.edges()[i].source, built->edges()[i].source);
    EXPECT_EQ(copy.edges()[i].target, built->edges()[i].target);
    EXPECT_EQ(copy.edges()[i].relation, built->edges()[i].relation);
  }
  // Two nodes share an id; the placeholders are edge-only endpoints.
  ASSERT_EQ(copy.endpoint_count(), 6u);
  ASSERT_EQ(built->endpoint_count(), 6u);
  for (std::uint32_t i = 0; i < copy.endpoint_count(); ++i) {
    EXPECT_EQ(copy.endpoint(i).id, built->endpoint(i).id);
    EXPECT_EQ(copy.endpoint(i).first_node, built->endpoint(i).first_node);
    EXPECT_EQ(copy.endpoint(i).last_node, built->endpoint(i).last_node);
  }
  EXPECT_EQ(copy.endpoint(1).first_node, 1u);
  EXPECT_EQ(copy.endpoint(1).last_node, 2u);
  EXPECT_EQ(copy.endpoint(4).id, "call_missing");
  EXPECT_EQ(copy.endpoint(4).first_node, std::nullopt);
  for (std::size_t node = 0; node < copy.nodes().size(); ++node)
    EXPECT_EQ(copy.endpoint_of_node(node), built->endpoint_of_node(node));
}

TEST(GraphTables, ACopyWhoseEdgesPointOutsideIsRefused) {
  testing_support::TempDir dir;
  const auto path = write_copy(*built_tables(), dir.path());
  std::string whole;
  {
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string tag = "tables.edges";
  const std::size_t at = whole.find(tag);
  ASSERT_NE(at, std::string::npos);
  // The records start after the tag and its padding to eight bytes.
  const std::size_t records = at + tag.size() + (8 - tag.size() % 8) % 8;
  std::memset(whole.data() + records + 4, 0x7f, 4);  // the first edge's target
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << whole;
  }
  auto reader = mcp::KeptCopyReader::open(path, "stamp");
  ASSERT_TRUE(reader && *reader);
  auto nodes = mcp::SnapshotNodes::load(**reader);
  ASSERT_TRUE(nodes);
  EXPECT_FALSE(mcp::GraphTables::load(**reader, *nodes));
}

}  // namespace
