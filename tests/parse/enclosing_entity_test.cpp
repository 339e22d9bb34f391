// The shared attribution rule: innermost function-like entity per span kind.
#include "parse/enclosing_entity.h"

#include <gtest/gtest.h>

#include "parse/file_graph.h"

namespace {

using parser::NodeKind;
using parser::ParsedEntity;

ParsedEntity entity(std::string name, NodeKind kind, std::uint64_t start, std::uint64_t end) {
  ParsedEntity e;
  e.name = std::move(name);
  e.kind = kind;
  e.start_line = start;
  e.end_line = end;
  return e;
}

std::string owner(const std::vector<ParsedEntity>& entities, std::uint64_t line,
                  graph::LineSpan span) {
  const ParsedEntity* e = graph::enclosing_entity(entities, line, span);
  return e ? e->name : "<file>";
}

TEST(EnclosingEntity, EachSpanKindDecidesContainment) {
  // Svc covers every line tested, yet is never expected: a class doesn't own a line, so 21 under
  // through_end falls to the file. inner lies within outer to show that the latest start wins
  // while both hold the line.
  const std::vector<ParsedEntity> entities = {
      entity("Svc", NodeKind::Class, 0, 40),
      entity("outer", NodeKind::Method, 2, 20),
      entity("inner", NodeKind::Function, 5, 8),
      entity("single", NodeKind::Function, 30, 30),
  };
  struct Case {
    std::uint64_t line;
    graph::LineSpan span;
    const char* expected;
  } cases[] = {
      {1, graph::LineSpan::start_only, "<file>"},
      {2, graph::LineSpan::start_only, "outer"},
      {9, graph::LineSpan::start_only, "inner"},  // end rows not consulted
      {25, graph::LineSpan::start_only, "inner"},
      {9, graph::LineSpan::through_end, "outer"},
      {20, graph::LineSpan::through_end, "outer"},
      {21, graph::LineSpan::through_end, "<file>"},
      {30, graph::LineSpan::through_end, "single"},
      {1, graph::LineSpan::row_inside, "outer"},  // start <= row + 1
      {8, graph::LineSpan::row_inside, "outer"},  // row < end of inner fails
      {30, graph::LineSpan::row_inside, "<file>"},  // one-line function misses itself
  };
  // For row 8, row_inside accepts inner's start (5 <= 9) but not its end (8 < 8 is false), leaving
  // outer; through_end would still accept inner, as its end counts.
  for (const Case& c : cases)
    EXPECT_EQ(owner(entities, c.line, c.span), c.expected) << c.line << " span "
                                                           << static_cast<int>(c.span);
}

TEST(EnclosingEntity, LaterEntityWinsOnEqualStartAndIdsMatchTheGraphWriter) {
  const std::vector<ParsedEntity> entities = {
      entity("handler", NodeKind::Function, 3, 9),
      entity("handler", NodeKind::Route, 3, 9),
  };
  // Both entries share name and lines, so comparing addresses is what tells them apart; the result
  // points into the caller's vector.
  EXPECT_EQ(graph::enclosing_entity(entities, 4, graph::LineSpan::through_end), &entities[1]);
  EXPECT_EQ(graph::enclosing_entity_id("app.py", entities, 4, graph::LineSpan::through_end),
            graph::entity_node_id("app.py", entities[1], entities));
  EXPECT_EQ(graph::enclosing_entity_id("app.py", entities, 1, graph::LineSpan::through_end),
            graph::node_id("app.py", NodeKind::File, "app.py"));
}

TEST(EnclosingEntity, RemembersIdsAcrossLookups) {
  // Two methods share a name and kind, so a remembered id must belong to one entity, not to its
  // name.
  const std::vector<ParsedEntity> entities = {
      entity("run", NodeKind::Function, 2, 9),
      entity("run", NodeKind::Method, 12, 20),
      entity("run", NodeKind::Method, 22, 30),
  };
  graph::EnclosingEntityIds ids("src/a.py", entities);
  // Repeats ask for an id already looked up; 0 and 40 lie outside every entity, and the final 0
  // checks that the file's id still comes back after others were given.
  for (std::uint64_t line : {0, 3, 3, 13, 25, 25, 40, 0})
    for (auto span : {graph::LineSpan::through_end, graph::LineSpan::row_inside})
      EXPECT_EQ(ids.id_for(line, span), graph::enclosing_entity_id("src/a.py", entities, line, span)) << line;
}

}  // namespace
