// code_toc: the compact and full forms, display names, paging (pages past
// the end, pages that fit the output cap), and the header's counts, on hand-made graphs and on
// the parsed fixture project.
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/text.h"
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
            "TABLE OF CONTENTS\nFiles: 0 | Symbols: 0 | Showing: none\n" + kRule + "\n\nNo files to list.\n" + kClosing);
}

// Every folder of the path shows: files of the same name in two folders
// stay two names.
TEST(CodeToc, DisplayNamesAreTheRootRelativePath) {
  EXPECT_EQ(handlers_core::toc_display_name("./src/mcp/handlers_core.rs"), "src/mcp/handlers_core.rs");
  EXPECT_EQ(handlers_core::toc_display_name("src/mcp/handlers_core.rs"), "src/mcp/handlers_core.rs");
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
                                                  node("a5", "Thing::impl::Display", "TYPE", "./src/b/util.rs", 2, 20),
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
            "TABLE OF CONTENTS\nFiles: 4 | Symbols: 4 | Showing: 1-4\n" + kRule + "\n\n"
            "src/a/util.rs (0 symbols)\n"
            "src/b/util.rs (3 symbols)\n"
            "src/empty.rs (0 symbols)\n"
            "web/shape.py (1 symbols)\n" + kClosing);
}

// The IMPORT row is no symbol of the file: an import node is one for the
// whole project, lineless, kept under whichever file wrote it last.
TEST_F(CodeTocGraph, FullFormSortsSymbolsByLineAndKeepsListOrderOnTies) {
  EXPECT_EQ(call(*state, {{"compact", false}, {"path", "src/"}}),
            "TABLE OF CONTENTS\nFiles: 3 | Symbols: 3 | Showing: 1-3\n" + kRule + "\n\n"
            "src/a/util.rs\n\n"
            "src/b/util.rs\n"
            "   C Thing [3:21]\n"
            "    M Thing::new [3:6]\n"
            "   F later [31:41]\n\n"
            "src/empty.rs\n\n" + kClosing);
  // Only JSON false selects the full form.
  EXPECT_EQ(call(*state, {{"compact", "false"}}), call(*state, json::object()));
}

// Paging never loops and never claims a range it does not show: a page
// past the end says so and names the last offset; a negative offset is the
// first page and a negative limit takes every remaining file.
TEST_F(CodeTocGraph, PagesNameTheOffsetThatContinuesThem) {
  const std::string header = "TABLE OF CONTENTS\nFiles: 4 | Symbols: 4 | ";
  const std::string all = "src/a/util.rs (0 symbols)\nsrc/b/util.rs (3 symbols)\nsrc/empty.rs (0 symbols)\nweb/shape.py (1 symbols)\n";
  struct Case {
    json arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{{"limit", 2}},
       header + "Showing: 1-2\n" + kRule + "\n\n" + "src/a/util.rs (0 symbols)\nsrc/b/util.rs (3 symbols)\n" +
           "\n... 2 more files (use offset=2 for next page)\n" + kClosing},
      {{{"offset", 2}, {"limit", 2}},
       header + "Showing: 3-4\n" + kRule + "\n\n" + "src/empty.rs (0 symbols)\nweb/shape.py (1 symbols)\n" + kClosing},
      {{{"offset", 9}},
       header + "Showing: none\n" + kRule + "\n\nNo files at offset=9: there are 4, the last at offset=3.\n" + kClosing},
      {{{"offset", 4}},
       header + "Showing: none\n" + kRule + "\n\nNo files at offset=4: there are 4, the last at offset=3.\n" + kClosing},
      {{{"offset", 1}, {"limit", 0}},
       header + "Showing: none\n" + kRule + "\n\nNo files shown with limit=0; use a limit above 0.\n" + kClosing},
      {{{"offset", -5}, {"limit", -1}}, header + "Showing: 1-4\n" + kRule + "\n\n" + all + kClosing},
      {{{"offset", 1}, {"limit", -1}},
       header + "Showing: 2-4\n" + kRule + "\n\n" + all.substr(all.find('\n') + 1) + kClosing},
      // Ill-typed counts take their defaults.
      {{{"offset", "2"}, {"limit", 2.0}}, header + "Showing: 1-4\n" + kRule + "\n\n" + all + kClosing},
  };
  for (const Case& c : cases) EXPECT_EQ(call(*state, c.arguments), c.expected) << c.arguments.dump();
}

// A page ends before the server's output cap would cut it, between files
// or inside one file's table, and says where the next page starts: read
// page after page, the listing holds every symbol once, in order.
TEST(CodeToc, PagesFitTheOutputCapAndReadToTheEnd) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  std::vector<parser::CodeNode> nodes;
  std::vector<std::string> expected;
  for (const char* file : {"./src/big.py", "./src/other.py"}) {
    nodes.push_back(node(std::string(file), file, "FILE", file));
    for (int i = 0; i < (std::string_view(file) == "./src/big.py" ? 400 : 30); ++i) {
      const std::string name = fmt::format("function_number_{:03}", i);
      nodes.push_back(node(std::string(file) + name, name, "FUNCTION", file, i * 3, i * 3 + 2));
      expected.push_back(fmt::format("   F {} [{}:{}]", name, i * 3 + 1, i * 3 + 3));
    }
  }
  nav_testing::store_graph(*state.backend, nodes);
  state.max_output_chars = 4000;

  std::vector<std::string> seen;
  json arguments{{"compact", false}};
  const std::regex next(R"(\(use offset=(\d+)(?: symbol_offset=(\d+))? (?:to continue|for next page)\))");
  for (int page = 0; page < 40; ++page) {
    const std::string text = call(state, arguments);
    ASSERT_LE(text.size(), state.max_output_chars) << text;
    for (std::string_view line : base::split_lines(text))
      if (line.starts_with("   F ")) seen.emplace_back(line);
    std::smatch match;
    if (!std::regex_search(text, match, next)) break;
    arguments = {{"compact", false}, {"offset", std::stoi(match[1])}};
    if (match[2].matched) arguments["symbol_offset"] = std::stoi(match[2]);
  }
  EXPECT_EQ(seen, expected);
}

TEST(CodeToc, ListsTheParsedFixture) {
  nav_testing::NavFixture fixture;
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, {{"compact", false}}),
            "TABLE OF CONTENTS\nFiles: 3 | Symbols: 8 | Showing: 1-3\n" + kRule + "\n\n"
            "src/payments.py\n"
            "   C PaymentService [4:14]\n"
            "    M process_payment [7:14]\n"
            "   F charge [17:18]\n\n"
            "src/worker.rs\n"
            "   C Worker [1:3]\n"
            "    M run [6:9]\n"
            "   F parse_config [12:14]\n\n"
            "web/app.js\n"
            "   F renderPage [1:3]\n"
            "   F handler [5:5]\n\n" + kClosing);
  EXPECT_EQ(call(state, {{"limit", 1}, {"path", "src"}}),
            "TABLE OF CONTENTS\nFiles: 2 | Symbols: 6 | Showing: 1-1\n" + kRule + "\n\n"
            "src/payments.py (3 symbols)\n"
            "\n... 1 more files (use offset=1 for next page)\n" + kClosing);
}

}  // namespace
