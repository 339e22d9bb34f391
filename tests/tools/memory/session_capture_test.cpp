// The trail of tool calls in the session graph: which calls are captured,
// which argument names the entity, the "THEN" edges, and the note core.
#include "tools/memory/session_capture.h"

#include <gtest/gtest.h>

#include "memory/node_slug.h"
#include "tools/memory/memory_state.h"

namespace {

using nlohmann::json;

// Checks how tool calls leave a trail in the session graph: which argument names the entity, how a
// name becomes a slug, and which nodes get linked. `capture_tool_call` works on one shared state
// with a counter, the last entities and the graph, so the order of calls within a test decides the
// edges.
TEST(SessionCapture, EntityArgumentsAndSlugs) {
  EXPECT_EQ(handlers_memory::capture_entity({{"query", "x"}, {"path", "src/lib.rs"}}), "src/lib.rs");
  EXPECT_EQ(handlers_memory::capture_entity({{"name", "  Foo_Bar Baz!  "}}), "Foo_Bar Baz!");
  EXPECT_FALSE(handlers_memory::capture_entity(json::array()));
  EXPECT_EQ(session_memory::node_slug("Foo_Bar Baz!"), "foo-bar-baz");
  EXPECT_EQ(session_memory::node_slug("!!"), "");
  EXPECT_TRUE(handlers_memory::is_capture_excluded("code_memory"));
  EXPECT_FALSE(handlers_memory::is_capture_excluded("code_get"));
}

TEST(SessionCapture, ConsecutiveEntitiesAreLinkedOnce) {
  memory_testing::MemoryState memory;
  auto& state = memory.state();
  handlers_memory::capture_tool_call(state, "code_get", {{"name", "parse"}});
  handlers_memory::capture_tool_call(state, "code_get", {{"name", "parse"}});
  handlers_memory::capture_tool_call(state, "code_memory", {{"name", "ignored"}});
  handlers_memory::capture_tool_call(state, "code_callers", {{"name", "lex"}});
  // Three of the four calls count: `parse` twice and `lex` once. The excluded code_memory call
  // does not.
  EXPECT_EQ(state.capture_count.load(), 3u);
  EXPECT_EQ(state.last_entities[0], "lex");
  const std::string found = *handlers_memory::session_remember(state, "parse", 10);
  EXPECT_NE(found.find("parse"), std::string::npos) << found;
  EXPECT_EQ(found.find("ignored"), std::string::npos);
  auto edges = state.session_graphs.at(0).query("?[src, rel, dst] := *sm_edge{src, rel, dst}");
  ASSERT_TRUE(edges);
  // Repeating `parse` makes no edge to itself, and the excluded call does not break the chain, so
  // only the step between `parse` and `lex` remains.
  EXPECT_EQ(edges->rows.size(), 1u);

  memory.env().set("CV_SESSION_CAPTURE", "off");
  handlers_memory::capture_tool_call(state, "code_get", {{"name", "other"}});
  EXPECT_EQ(state.capture_count.load(), 3u);
  // The switch is case-sensitive: "OFF" does not turn capture off, so the count goes from 3 to 4.
  memory.env().set("CV_SESSION_CAPTURE", "OFF");
  handlers_memory::capture_tool_call(state, "code_get", {{"name", "other"}});
  EXPECT_EQ(state.capture_count.load(), 4u);
}

TEST(SessionCapture, NotesLinkOnlyUsableTargets) {
  memory_testing::MemoryState memory;
  const json links = json::parse(R"([{"to":"foo"},{"to":" ","rel":"X"},"bar",{"to":"baz","rel":"CALLS"}])");
  EXPECT_EQ(*handlers_memory::session_note(memory.state(), "n1", "note", "text", 1, links), "noted [note] #n1");
  auto edges = memory.state().session_graphs.at(0).query("?[src, rel, dst] := *sm_edge{src, rel, dst}");
  ASSERT_TRUE(edges);
  // Four entries give two edges; a blank target, for one, is dropped without failing the note.
  EXPECT_EQ(edges->rows.size(), 2u);
}

}  // namespace
