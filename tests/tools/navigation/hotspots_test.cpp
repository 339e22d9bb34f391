// `code_hotspots`: the three listings, limits, unknown types, and ids that
// name no node.
#include "tools/navigation/hotspots.h"

#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "mcp/graph_tables.h"
#include "tools/navigation/callers_callees_project.h"

namespace {

using backend::EdgeRow;
using backend::NodeRow;

const std::vector<NodeRow> kNodes = {
    {"f", "a.py", "FILE", "a.py", 0, 60},          {"i", "os", "IMPORT", "a.py", 0, 0},
    {"run", "run", "FUNCTION", "a.py", 9, 49},     {"load", "load", "FUNCTION", "a.py", 50, 90},
    {"tiny", "tiny", "FUNCTION", "a.py", 10, 10},  {"back", "back", "METHOD", "a.py", 20, 5},
    {"run", "run_dup", "FUNCTION", "b.py", 0, 3},
};

std::vector<EdgeRow> edges() {
  std::vector<EdgeRow> out;
  for (int i = 0; i < 3; ++i) out.push_back({"load", "run", "CALLS", i + 1});
  out.push_back({"run", "load", "CALLS", 4});
  out.push_back({"run", "call_missing", "CALLS", 5});
  out.push_back({"run", "call_missing", "CALLS", 6});
  out.push_back({"f", "run", "CONTAINS", 0});
  out.push_back({"tiny", "tiny", "REFERENCES", 0});
  return out;
}

TEST(CodeHotspots, MostCalledSkipsUnknownIdsButUsesTheirPlace) {
  EXPECT_EQ(handlers_core::render_hotspots("called", 10, kNodes, edges()),
            "=== Most Called Functions ===\n\n"
            "  3 calls │ run (FUNCTION) │ a.py:10\n"
            "  1 calls │ load (FUNCTION) │ a.py:51\n");
  // call_missing (2 calls) sits second: with limit 2 only one line shows.
  EXPECT_EQ(handlers_core::render_hotspots("called", 2, kNodes, edges()),
            "=== Most Called Functions ===\n\n"
            "  3 calls │ run (FUNCTION) │ a.py:10\n");
}

TEST(CodeHotspots, MostConnected) {
  // call_missing (2 connections) names no node: four places, three lines.
  EXPECT_EQ(handlers_core::render_hotspots("complex", 4, kNodes, edges()),
            "=== Most Connected Code ===\n\n"
            "  7 connections (→3 ←4) │ run (FUNCTION) │ a.py:10\n"
            "  4 connections (→3 ←1) │ load (FUNCTION) │ a.py:51\n"
            "  2 connections (→1 ←1) │ tiny (FUNCTION) │ a.py:11\n");
}

TEST(CodeHotspots, LargestBlocksAndLimits) {
  const std::string all = "=== Largest Code Blocks ===\n\n"
                          "  40 lines │ run (FUNCTION) │ a.py:10\n"
                          "  40 lines │ load (FUNCTION) │ a.py:51\n"
                          "   3 lines │ run_dup (FUNCTION) │ b.py:1\n"
                          "   0 lines │ tiny (FUNCTION) │ a.py:11\n"
                          "   0 lines │ back (METHOD) │ a.py:21\n";
  EXPECT_EQ(handlers_core::render_hotspots("large", 10, kNodes, {}), all);
  // A negative limit places no bound; 0 considers no entry.
  EXPECT_EQ(handlers_core::render_hotspots("large", -1, kNodes, {}), all);
  EXPECT_EQ(handlers_core::render_hotspots("large", 0, kNodes, {}), "=== Largest Code Blocks ===\n\n");
}

TEST(CodeHotspots, CountsWiderThanTheField) {
  std::vector<EdgeRow> many(1234, EdgeRow{"load", "run", "CALLS", 1});
  EXPECT_EQ(handlers_core::render_hotspots("called", 1, kNodes, many),
            "=== Most Called Functions ===\n\n1234 calls │ run (FUNCTION) │ a.py:10\n");
}

TEST(CodeHotspots, UnknownType) {
  for (const char* type : {"Large", "CALLED", ""})
    EXPECT_EQ(handlers_core::render_hotspots(type, 10, kNodes, edges()),
              "Unknown type. Use: 'called', 'complex', or 'large'");
}

TEST(CodeHotspots, ArgumentsOnTheIndexedProject) {
  nav_testing::CallGraphProject project;
  const std::string called_two = "=== Most Called Functions ===\n\n"
                                 "  4 calls │ parse_config (FUNCTION) │ ./src/config.ts:1\n"
                                 "  2 calls │ helper (FUNCTION) │ ./tools/run.py:5\n";
  struct Case {
    nlohmann::json arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{{"limit", 2}}, called_two},
      {{{"type", 7}, {"limit", 2}}, called_two},  // a type that is no text is the default
      {{{"type", "large"}, {"limit", 1}},
       "=== Largest Code Blocks ===\n\n   4 lines │ parse_config (FUNCTION) │ ./src/config.ts:1\n"},
      {{{"type", "complex"}, {"limit", 0}}, "=== Most Connected Code ===\n\n"},
      {{{"type", "Large"}}, "Unknown type. Use: 'called', 'complex', or 'large'"},
  };
  for (const Case& c : cases) {
    auto result = handlers_core::handle_code_hotspots(project.state(), c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
  // A limit that is no integer counts as 10: the same as no limit.
  auto plain = handlers_core::handle_code_hotspots(project.state(), {{"type", "large"}});
  for (const nlohmann::json& limit : {nlohmann::json(2.5), nlohmann::json("5"), nlohmann::json(1e2)})
    EXPECT_EQ(handlers_core::handle_code_hotspots(project.state(), {{"type", "large"}, {"limit", limit}}), plain)
        << limit;
}

// The rankings kept with the tables count by buckets rather than sort:
// over graphs full of equal counts (and with one count far above the rest,
// which is sorted instead) they list what the rows' own rendering lists,
// ties in the order their ids are first met in the edges.
TEST(CodeHotspots, KeptRankingsListAsTheRowsDo) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    std::vector<NodeRow> nodes;
    const std::size_t node_count = 5 + pick(60);
    for (std::size_t i = 0; i < node_count; ++i) {
      const std::string file = fmt::format("./f{}.c", pick(4));
      const char* types[] = {"FUNCTION", "FILE", "IMPORT", "METHOD", "CLASS"};
      // A few ids stand for two nodes: the first one's row is shown.
      const std::string id = pick(8) == 0 && i > 0 ? nodes[pick(i)].id : fmt::format("n{}", i);
      const std::int64_t start = static_cast<std::int64_t>(pick(30));
      nodes.push_back({id, fmt::format("name{}", i), types[pick(5)], file, start,
                       start + static_cast<std::int64_t>(pick(4)) - 1});
    }
    std::vector<EdgeRow> edges;
    auto end = [&] { return pick(5) == 0 ? fmt::format("call_missing{}", pick(6)) : nodes[pick(nodes.size())].id; };
    const char* relations[] = {"CALLS", "CALLS", "CONTAINS", "REFERENCES"};
    for (std::size_t i = pick(120); i > 0; --i) edges.push_back({end(), end(), relations[pick(4)], 0});
    // Every fifth graph has one target called far more often than there
    // are others.
    if (seed % 5 == 0)
      for (int i = 0; i < 2000; ++i) edges.push_back({nodes[0].id, nodes[1].id, "CALLS", i});
    auto tables = mcp::GraphTables::build(
        mcp::SnapshotNodes::build(nodes),
        [&](const std::function<void(const backend::EdgeView&)>& visit) -> base::Status {
          for (const EdgeRow& edge : edges) visit({edge.source, edge.target, edge.relation, edge.call_line});
          return {};
        },
        {static_cast<std::int64_t>(nodes.size()), static_cast<std::int64_t>(edges.size())});
    ASSERT_TRUE(tables) << tables.error().one_line();
    for (const char* type : {"called", "complex", "large"})
      for (std::int64_t limit : {-1, 3})
        EXPECT_EQ(handlers_core::kept_hotspots(**tables, type, limit),
                  handlers_core::render_hotspots(type, limit, nodes, edges))
            << "seed " << seed << " " << type << " " << limit;
  }
}

}  // namespace
