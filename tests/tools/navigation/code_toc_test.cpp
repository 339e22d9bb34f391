// code_toc: the compact and full forms, display names, paging with its
// wrap-around counts, and the header's counts, on hand-made graphs and on
// the parsed fixture project.
#include <string>

#include <gtest/gtest.h>

#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/table_of_contents.h"

namespace {

using nav_testing::node;
using nlohmann::json;

const std::string kRule =
    "──────────────────────────────────────────────────";
const std::string kClosing = "\nUse code_get(name) to read any symbol";

std::string call(mcp::McpServerState& state, const json& arguments) {
  auto result = handlers_core::handle_code_toc(state, arguments);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or("");
}

TEST(CodeToc, AnEmptyGraphGivesTheHeaderAndTheClosingHint) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, json::object()),
            "TABLE OF CONTENTS\nFiles: 0 | Symbols: 0 | Showing: 1-0\n" + kRule + "\n\n" + kClosing);
}

TEST(CodeToc, DisplayNamesDropTheFirstSegmentOfTheRootRelativePath) {
  EXPECT_EQ(handlers_core::toc_display_name("./src/mcp/handlers_core.rs"), "mcp/handlers_core.rs");
  EXPECT_EQ(handlers_core::toc_display_name("src/mcp/handlers_core.rs"), "mcp/handlers_core.rs");
  EXPECT_EQ(handlers_core::toc_display_name("/opt/app/main.rs"), "opt/app/main.rs");
  EXPECT_EQ(handlers_core::toc_display_name("./main.rs"), "main.rs");
  EXPECT_EQ(handlers_core::toc_display_name("main.rs"), "main.rs");
}

class CodeTocGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    nav_testing::store_graph(*state->backend, {
                                                  node("a0", "./src/b/util.rs", "FILE", "./src/b/util.rs"),
                                                  node("a1", "later", "FUNCTION", "./src/b/util.rs", 30, 40),
                                                  node("a2", "Thing", "STRUCT", "./src/b/util.rs", 2, 20),
                                                  node("a3", "Thing::new", "METHOD", "./src/b/util.rs", 2, 5),
                                                  node("a4", "std::fmt", "IMPORT", "./src/b/util.rs", 0, 0),
                                                  node("b0", "./src/a/util.rs", "FILE", "./src/a/util.rs"),
                                                  node("c0", "./src/empty.rs", "FILE", "./src/empty.rs"),
                                                  node("d1", "Shape", "CLASS", "./web/shape.py", 0, 9),
                                              });
  }
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState* state = &fixture.state();
};

TEST_F(CodeTocGraph, CompactFormCountsSymbolsPerFullPath) {
  EXPECT_EQ(call(*state, json::object()),
            "TABLE OF CONTENTS\nFiles: 4 | Symbols: 8 | Showing: 1-4\n" + kRule + "\n\n"
            "a/util.rs (0 symbols)\n"
            "b/util.rs (4 symbols)\n"
            "empty.rs (0 symbols)\n"
            "shape.py (1 symbols)\n" + kClosing);
}

TEST_F(CodeTocGraph, FullFormSortsSymbolsByLineAndKeepsListOrderOnTies) {
  EXPECT_EQ(call(*state, {{"compact", false}, {"path", "src/"}}),
            "TABLE OF CONTENTS\nFiles: 3 | Symbols: 8 | Showing: 1-3\n" + kRule + "\n\n"
            "a/util.rs\n\n"
            "b/util.rs\n"
            "    . std::fmt [1:1]\n"
            "   C Thing [3:21]\n"
            "    M Thing::new [3:6]\n"
            "   F later [31:41]\n\n"
            "empty.rs\n\n" + kClosing);
  // Only JSON false selects the full form.
  EXPECT_EQ(call(*state, {{"compact", "false"}}), call(*state, json::object()));
}

TEST_F(CodeTocGraph, PagesWithWrappingOffsetAndLimit) {
  const std::string header = "TABLE OF CONTENTS\nFiles: 4 | Symbols: 8 | ";
  EXPECT_EQ(call(*state, {{"limit", 2}}),
            header + "Showing: 1-2\n" + kRule + "\n\n" + "a/util.rs (0 symbols)\nb/util.rs (4 symbols)\n" +
                "\n... 2 more files (use offset=2 for next page)\n" + kClosing);
  EXPECT_EQ(call(*state, {{"offset", 2}, {"limit", 2}}),
            header + "Showing: 3-4\n" + kRule + "\n\n" + "empty.rs (0 symbols)\nshape.py (1 symbols)\n" + kClosing);
  EXPECT_EQ(call(*state, {{"offset", 9}}), header + "Showing: 10-9\n" + kRule + "\n\n" + kClosing);
  EXPECT_EQ(call(*state, {{"offset", 1}, {"limit", 0}}),
            header + "Showing: 2-1\n" + kRule + "\n\n" + "\n... 3 more files (use offset=1 for next page)\n" +
                kClosing);
  // A negative offset or limit counts as 0.
  EXPECT_EQ(call(*state, {{"offset", -1}}), call(*state, json::object()));
  EXPECT_EQ(call(*state, {{"offset", 1}, {"limit", -1}}), call(*state, {{"offset", 1}, {"limit", 0}}));
  // Ill-typed counts take their defaults.
  EXPECT_EQ(call(*state, {{"offset", "2"}, {"limit", 2.0}}), call(*state, json::object()));
}

TEST(CodeToc, ListsTheParsedFixture) {
  nav_testing::NavFixture fixture;
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, {{"compact", false}}),
            "TABLE OF CONTENTS\nFiles: 3 | Symbols: 12 | Showing: 1-3\n" + kRule + "\n\n"
            "payments.py\n"
            "    . import os [1:1]\n"
            "   C PaymentService [4:14]\n"
            "    M process_payment [7:14]\n"
            "   F charge [17:18]\n\n"
            "worker.rs\n"
            "   C Worker [1:3]\n"
            "    M run [6:9]\n"
            "   F parse_config [12:14]\n\n"
            "app.js\n"
            "   F renderPage [1:3]\n"
            "   F handler [5:5]\n\n" + kClosing);
  EXPECT_EQ(call(state, {{"limit", 1}, {"path", "src"}}),
            "TABLE OF CONTENTS\nFiles: 2 | Symbols: 12 | Showing: 1-1\n" + kRule + "\n\n"
            "payments.py (4 symbols)\n"
            "\n... 1 more files (use offset=1 for next page)\n" + kClosing);
}

}  // namespace
