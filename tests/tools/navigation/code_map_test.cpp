// code_map: files by size, icons, callee lines and the depth caps, on
// hand-made graphs where callee ids, duplicates and unknown targets are
// chosen, and on the parsed fixture project.
#include <string>

#include <gtest/gtest.h>

#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/dependency_map.h"

namespace {

using nav_testing::calls;
using nav_testing::node;
using nlohmann::json;

// Unwraps a successful answer for comparison with the expected text. A refusal is recorded as a
// test failure with its error and becomes an empty string, so the caller's own comparison still
// runs. A test that expects a refusal has to call the handler directly.
std::string call(mcp::McpServerState& state, const json& arguments) {
  auto result = handlers_core::handle_code_map(state, arguments);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or("");
}

// The empty ProjectFiles leaves nothing to map, which pins the two fixed parts of the answer: the
// title and the totals are printed even when no file block stands between them.
TEST(CodeMap, AnEmptyGraphGivesTheTitleAndTotalsOnly) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, json::object()), "=== Dependency Map ===\n\nTotal: 0 files, 0 symbols\n");
}

// Every package has its __init__.py: each is a file of its own, named by
// its path, and the total counts files, not base names.
TEST(CodeMap, FilesOfOneBaseNameAreListedAndCountedApart) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  nav_testing::store_graph(*state.backend, {
                                               node("a1", "connect", "FUNCTION", "./db/__init__.py"),
                                               node("a2", "close", "FUNCTION", "./db/__init__.py"),
                                               node("b1", "Router", "CLASS", "./web/__init__.py"),
                                               node("c1", "main", "FUNCTION", "./app.py"),
                                           });
  // The label is the base name where it is unique, as for app.py, and the path without its leading
  // ./ where two files share it. The larger file comes first. The two files with one item each
  // follow in the order of their labels, not in the order they were stored.
  EXPECT_EQ(call(state, json::object()),
            "=== Dependency Map ===\n\n"
            "📄 db/__init__.py (2 items)\n  🔸 connect\n  🔸 close\n\n"
            "📄 app.py (1 items)\n  🔸 main\n\n"
            "📄 web/__init__.py (1 items)\n  🔷 Router\n\n"
            "Total: 3 files, 4 symbols\n");
}

// One graph shared by the tests below. It holds two functions named run, a1 and b1, so a lookup of
// callees by name instead of id would mix their arrows. The FILE node a0 and the IMPORT node a5
// are not symbols: core.rs has six nodes but counts 4 items, and the total is 4 + 4 + 2 = 10.
class CodeMapGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    nav_testing::store_graph(*state->backend,
                             {
                                 node("a0", "./src/core.rs", "FILE", "./src/core.rs"),
                                 node("a1", "run", "FUNCTION", "./src/core.rs"),
                                 node("a2", "Engine", "STRUCT", "./src/core.rs"),
                                 node("a3", "Engine::start", "METHOD", "./src/core.rs"),
                                 node("a4", "LIMIT", "VARIABLE", "./src/core.rs"),
                                 node("a5", "io", "IMPORT", "./src/core.rs"),
                                 node("b1", "run", "FUNCTION", "./lib/other.py"),
                                 node("b2", "Shape", "CLASS", "./lib/other.py"),
                                 node("c1", "helper", "FUNCTION", "./lib/helpers.py"),
                                 node("c2", "two", "FUNCTION", "./lib/helpers.py"),
                                 node("c3", "three", "FUNCTION", "./lib/helpers.py"),
                                 node("c4", "four", "FUNCTION", "./lib/helpers.py"),
                             },
                             {
                                 // Lists before the known targets (edges come sorted
                                 // by target) and must not use up a place.
                                 calls("a1", "a_unknown"),
                                 calls("a1", "c1"),
                                 calls("a1", "c2"),
                                 calls("a1", "c3"),
                                 calls("a1", "c4"),
                                 calls("b1", "a2"),
                                 calls("c1", "call_nowhere"),
                             });
  }
  // Must stay declared before state: members are initialized in declaration order, and state
  // points into this fixture.
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState* state = &fixture.state();
};

TEST_F(CodeMapGraph, DrawsIconsAndTheFirstThreeKnownCalleesOfEachSymbolById) {
  // The first run has five call edges: a_unknown is skipped, helper, two and three fill the three
  // places, and four is left out. The function helper calls nothing but an unknown target, so it
  // gets no arrow line at all. LIMIT is a VARIABLE, a kind drawn without an icon but still
  // counted. core.rs and helpers.py tie at 4 items and follow label order.
  EXPECT_EQ(call(*state, json::object()),
            "=== Dependency Map ===\n\n"
            "📄 core.rs (4 items)\n"
            "  🔸 run\n"
            "      └→ helper, two, three\n"
            "  🔷 Engine\n"
            "  🔹 Engine::start\n"
            "     LIMIT\n"
            "\n"
            "📄 helpers.py (4 items)\n"
            "  🔸 helper\n"
            "  🔸 two\n"
            "  🔸 three\n"
            "  🔸 four\n"
            "\n"
            "📄 other.py (2 items)\n"
            "  🔸 run\n"
            "      └→ Engine\n"
            "  🔷 Shape\n"
            "\n"
            "Total: 3 files, 10 symbols\n");
}

// Depth 1 draws at most three symbols of a file, so the fourth ones, LIMIT in core.rs and four in
// helpers.py, disappear. The totals are taken before the caps: depth 0 draws no file and still
// reports 3 files and 10 symbols.
TEST_F(CodeMapGraph, DepthCapsFilesAndSymbolsAndZeroDrawsNothing) {
  const std::string one = call(*state, {{"depth", 1}});
  EXPECT_NE(one.find("  🔷 Engine\n  🔹 Engine::start\n\n📄 helpers.py"), std::string::npos) << one;
  EXPECT_EQ(one.find("LIMIT"), std::string::npos);
  // The blank line right after three shows that the block of helpers.py ends there, without four.
  EXPECT_NE(one.find("  🔸 three\n\n"), std::string::npos);
  EXPECT_EQ(call(*state, {{"depth", 0}}), "=== Dependency Map ===\n\nTotal: 3 files, 10 symbols\n");
  // A huge depth draws everything rather than a wrapped-around cap.
  EXPECT_EQ(call(*state, {{"depth", 18446744073709551615ull}}), call(*state, {{"depth", 1000}}));
  // Ill-typed and negative depths are refused, not read as the default or 0.
  for (const json& bad : {json(2.5), json("1"), json(-1)}) {
    // Calls the handler itself, because the helper above would count the expected refusal as a
    // failure and drop its message.
    auto refused = handlers_core::handle_code_map(*state, {{"depth", bad}});
    // Has to be an ASSERT: reading error() from a result that holds a value is undefined behavior,
    // so the test must stop here if the depth was accepted.
    ASSERT_FALSE(refused) << bad.dump();
    EXPECT_TRUE(refused.error().starts_with("Invalid 'depth' argument: expected ")) << refused.error();
  }
}

// Engine is defined in src/core.rs, which the filter leaves out, yet the arrow of run still names
// it: callee names are resolved against the whole graph. Unlike the depth caps, the filter does
// lower the totals, here to 1 file and 2 symbols.
TEST_F(CodeMapGraph, ThePathFilterLimitsFilesButNotCalleeNames) {
  EXPECT_EQ(call(*state, {{"path", "lib/other"}}),
            "=== Dependency Map ===\n\n"
            "📄 other.py (2 items)\n"
            "  🔸 run\n"
            "      └→ Engine\n"
            "  🔷 Shape\n"
            "\n"
            "Total: 1 files, 2 symbols\n");
}

// The default fixture brings its own project files, so symbols and call edges come from parsing
// instead of hand-made nodes. The two files with 3 items come before app.js with 2, and 3 + 3 + 2
// gives the 8 symbols.
TEST(CodeMap, DrawsTheParsedFixture) {
  nav_testing::NavFixture fixture;
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, json::object()),
            "=== Dependency Map ===\n\n"
            "📄 payments.py (3 items)\n"
            "  🔷 PaymentService\n"
            "  🔸 charge\n"
            "  🔹 process_payment\n"
            "      └→ charge\n"
            "\n"
            "📄 worker.rs (3 items)\n"
            "  🔸 parse_config\n"
            "  🔹 run\n"
            "  🔷 Worker\n"
            "\n"
            "📄 app.js (2 items)\n"
            "  🔸 handler\n"
            "      └→ renderPage\n"
            "  🔸 renderPage\n"
            "\n"
            "Total: 3 files, 8 symbols\n");
  // Filter and depth together: app.js has two symbols, below the three that depth 1 allows, so its
  // block is the same as in the full map and just the totals shrink.
  EXPECT_EQ(call(state, {{"path", "web/"}, {"depth", 1}}),
            "=== Dependency Map ===\n\n"
            "📄 app.js (2 items)\n"
            "  🔸 handler\n"
            "      └→ renderPage\n"
            "  🔸 renderPage\n"
            "\n"
            "Total: 1 files, 2 symbols\n");
}

}  // namespace
