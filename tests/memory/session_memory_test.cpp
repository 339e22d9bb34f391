// The session memory graph on its in-memory engine: touches, texts that
// would break a quoted script, the overview, search, merging and pruning.
#include "memory/session_memory.h"

#include <gtest/gtest.h>

namespace {

using session_memory::SessionMemory;

SessionMemory open_graph() {
  auto graph = SessionMemory::open();
  EXPECT_TRUE(graph) << graph.error().one_line();
  return std::move(*graph);
}

// Returns the ids in the order in which the query yields its rows. The consolidation test compares
// the list directly and so relies on that order, in which uppercase letters sort before lowercase
// ones.
std::vector<std::string> node_ids(SessionMemory& graph) {
  std::vector<std::string> ids;
  auto rows = graph.query("?[id] := *sm_node{id}");
  EXPECT_TRUE(rows) << rows.error().one_line();
  if (rows)
    for (const auto& row : rows->rows) ids.push_back(row[0].as_string());
  return ids;
}

TEST(RelevanceScore, Cases) {
  // The expected figures fit a sum: a base by kind (decision 3, entity 1, others 1.5), the weight,
  // half a point per link, and a recency part that starts at 2 and halves every hour. Here that is
  // 3 + 1 + 0 + 2 = 6, and for the note below 1.5 + 0 + 2 + 1 = 4.5.
  EXPECT_DOUBLE_EQ(session_memory::relevance_score("decision", 100, 1, 0, 100), 6.0);
  EXPECT_DOUBLE_EQ(session_memory::relevance_score("note", 0, 0, 4, 3600), 4.5);
  EXPECT_DOUBLE_EQ(session_memory::relevance_score("entity", 200, 0, 0, 100), 3.0);  // future: now
  EXPECT_DOUBLE_EQ(session_memory::relevance_score("", 0, 0, 0, 7200), 1.5 + 0.5);
  datalog::Value forty_two(std::int64_t{42});
  EXPECT_EQ(session_memory::cell_text(nullptr), "");
  EXPECT_EQ(session_memory::cell_text(&forty_two), "42");
  datalog::Value fraction(1.5);
  datalog::Value whole(3.0);
  // A float counts as an integer only if it is whole: 1.5 gives 0 and is not rounded, 3.0 gives 3.
  EXPECT_EQ(session_memory::cell_integer(&fraction), 0);
  EXPECT_EQ(session_memory::cell_integer(&whole), 3);
}

TEST(SessionMemory, TouchesAndAwkwardTexts) {
  auto graph = open_graph();
  EXPECT_EQ(graph.dump(0, 8).value(), "Session memory is empty.");
  // Quote, backslash and line break would each end or change a quoted literal, so both the id and
  // the text must come back byte for byte.
  const std::string id = "a\"b\\c\nd";
  const std::string text = "say \"hi\" \\ then\nnewline";
  ASSERT_EQ(graph.bump_node(id, "entity", "first", 10).value(), id);
  // A second touch replaces kind, text and time and raises the weight from 1 to 2, without adding
  // a second row.
  ASSERT_TRUE(graph.bump_node(id, "fact", text, 20));
  auto row = graph.query("?[kind, text, ts, weight] := *sm_node{id: $id, kind, text, ts, weight}", {{"id", id}});
  ASSERT_TRUE(row);
  ASSERT_EQ(row->rows.size(), 1u);
  EXPECT_EQ(row->rows[0][0].as_string(), "fact");
  EXPECT_EQ(row->rows[0][1].as_string(), text);
  EXPECT_EQ(row->rows[0][2].as_int(), 20);
  EXPECT_EQ(row->rows[0][3].as_int(), 2);
  ASSERT_TRUE(graph.add_edge(id, "THEN", "x"));
  // Repeating an edge succeeds and stores nothing new. A different relation between the same nodes
  // is an edge of its own.
  ASSERT_TRUE(graph.add_edge(id, "THEN", "x"));
  ASSERT_TRUE(graph.add_edge(id, "RELATED", "x"));
  ASSERT_TRUE(graph.add_edge("x", "THEN", "x"));
  auto degrees = graph.degrees().value();
  // The figures fit counting distinct neighbours per direction. The first node has two relations
  // to x but one neighbour, so 1; x has two sources, the first node and itself, and one target,
  // itself, so 3.
  EXPECT_EQ(degrees[id], 1u);
  EXPECT_EQ(degrees["x"], 3u);
  // Removing an edge that does not exist is a success, so callers need not look first.
  ASSERT_TRUE(graph.remove_edge("nobody", "THEN", "x"));
  EXPECT_FALSE(graph.query("?[x] := *no_such{x}"));
  EXPECT_TRUE(graph.query("?[x] := *no_such{x}").error().message().starts_with("session graph query failed: "));
}

TEST(SessionMemory, OverviewAndSearch) {
  auto graph = open_graph();
  ASSERT_TRUE(graph.bump_node("fresh", "entity", "Fresh one", 7200));
  ASSERT_TRUE(graph.bump_node("old", "entity", "Old one", 3600));
  ASSERT_TRUE(graph.bump_node("d1", "decision", "Use fOO here", 7200));
  EXPECT_EQ(graph.dump(7200, 8).value(),
            "[decision] Use fOO here  (#d1, score 6.0)\n"
            "[entity] Fresh one  (#fresh, score 4.0)\n"
            "[entity] Old one  (#old, score 3.0)\n");
  // A limit of zero gives an empty text, not the sentence for an empty memory.
  EXPECT_EQ(graph.dump(7200, 0).value(), "");

  // Two touches and three links put this node ahead of the decision in the search result, although
  // its time is old. It matches by its id, d1 by its text, and both ignore case.
  ASSERT_TRUE(graph.bump_node("foo_file", "entity", "x", 1));
  ASSERT_TRUE(graph.bump_node("foo_file", "entity", "x", 1));
  ASSERT_TRUE(graph.add_edge("foo_file", "THEN", "fresh"));
  ASSERT_TRUE(graph.add_edge("old", "RELATED", "foo_file"));
  ASSERT_TRUE(graph.add_edge("foo_file", "THEN", "ghost"));  // no node: no line
  EXPECT_EQ(graph.search("Foo", 8).value(),
            "[entity] x  (#foo_file)\n"
            "    --THEN--> [entity] Fresh one\n"
            "    <--RELATED-- [entity] Old one\n"
            "[decision] Use fOO here  (#d1)\n");
  EXPECT_EQ(graph.search("Zed", 8).value(), "Nothing in session memory matches \"Zed\" yet.");
  // The query is echoed unescaped, and its quote and backslash do not disturb the search.
  EXPECT_EQ(graph.search("\"\\", 8).value(), "Nothing in session memory matches \"\"\\\" yet.");
}

TEST(SessionMemory, ConsolidationMergesNearDuplicates) {
  auto graph = open_graph();
  ASSERT_TRUE(graph.bump_node("my-file", "entity", "a", 1));
  // The three spellings have weights 1, 3 and 3. The survivor my_file carries the sum, 7, and also
  // wins the tie with myfile.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(graph.bump_node("my_file", "entity", "b", 2));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(graph.bump_node("myfile", "entity", "c", 3));
  ASSERT_TRUE(graph.bump_node("Foo", "entity", "F", 1));
  ASSERT_TRUE(graph.bump_node("foo", "entity", "f", 1));
  // Both ends of this edge merge into one node, so it would point at itself and is dropped. The
  // other two edges are moved to the surviving id. Foo and foo differ in case alone and stay
  // separate nodes.
  ASSERT_TRUE(graph.add_edge("my-file", "THEN", "my_file"));
  ASSERT_TRUE(graph.add_edge("myfile", "THEN", "Foo"));
  ASSERT_TRUE(graph.add_edge("foo", "RELATED", "my-file"));
  ASSERT_TRUE(graph.consolidate(10));
  EXPECT_EQ(node_ids(graph), (std::vector<std::string>{"Foo", "foo", "my_file"}));
  auto weight = graph.query("?[w] := *sm_node{id: \"my_file\", weight: w}")->rows.at(0).at(0).as_int();
  EXPECT_EQ(weight, 7);
  std::vector<std::string> edges;
  auto edge_rows = graph.query("?[s, r, d] := *sm_edge{src: s, rel: r, dst: d}");
  ASSERT_TRUE(edge_rows) << edge_rows.error().one_line();
  for (const auto& row : edge_rows->rows)
    edges.push_back(row[0].as_string() + " " + row[1].as_string() + " " + row[2].as_string());
  EXPECT_EQ(edges, (std::vector<std::string>{"foo RELATED my_file", "my_file THEN Foo"}));
}

TEST(SessionMemory, PruningKeepsTheBest512) {
  auto graph = open_graph();
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(graph.bump_node("n" + std::to_string(i), "decision", "t", 1000));
  // Exactly 512 nodes are within the limit, so nothing may go yet.
  ASSERT_TRUE(graph.consolidate(1000));
  EXPECT_EQ(node_ids(graph).size(), 512u);
  ASSERT_TRUE(graph.bump_node("weak", "entity", "t", 0));  // old and light: the lowest score
  // Two links raise the score of the weak node, but not enough to save it. Both edges must
  // disappear with it, or they would point to a node that is gone.
  ASSERT_TRUE(graph.add_edge("weak", "THEN", "n1"));
  ASSERT_TRUE(graph.add_edge("n2", "THEN", "weak"));
  ASSERT_TRUE(graph.consolidate(1000));
  auto ids = node_ids(graph);
  EXPECT_EQ(ids.size(), 512u);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "weak"), ids.end());
  EXPECT_TRUE(graph.query("?[s, d] := *sm_edge{src: s, dst: d}")->rows.empty());
}

}  // namespace
