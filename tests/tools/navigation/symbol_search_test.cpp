// code_search over the fixture project and over hand-made rows: scores,
// ties in list order, kinds, limits and the fixed texts.
#include "tools/navigation/symbol_search.h"

#include <gtest/gtest.h>

#include "tools/navigation/nav_fixture.h"

namespace handlers_core {
namespace {

using nlohmann::json;

// Checks the exact texts code_search gives, headers, order and line numbers included. This helper
// adapts the handler, which takes no request context, to the fixture's call, and the tests send
// their queries through it. Some tests search an indexed project of small source files; one adds
// rows by hand to an empty project, so that list order and kinds are fully under its control. Most
// cases sit in tables of arguments and expected text, with the arguments printed on a mismatch.
mcp::ToolResult search(nav_testing::NavFixture& fixture, const json& arguments) {
  return fixture.call([](mcp::McpServerState& state, const json& args,
                         mcp::RequestContext&) { return handle_code_search(state, args); },
                      arguments);
}

TEST(CodeSearch, ListsMatchesBestFirstWithOneBasedLines) {
  nav_testing::NavFixture fixture;
  struct Case {
    json arguments;
    std::string expected;
  };
  // Letter case is ignored in the query but not in the type: PAYMENT finds both names, while
  // Method finds nothing where method finds one. The query is plain text, so r(.*) does not act as
  // a pattern. The header counts the matches before the limit cuts the list, so limit 0 still
  // reports 2 and then says 2 more. A fractional limit is accepted.
  const std::vector<Case> cases = {
      {{{"query", "PAYMENT"}},
       "Found 2 matches for 'PAYMENT':\n  PaymentService (class) ./src/payments.py:4\n"
       "  process_payment (method) ./src/payments.py:7\n"},
      {{{"query", "payment"}, {"type", "method"}}, "Found 1 matches for 'payment':\n  process_payment (method) ./src/payments.py:7\n"},
      {{{"query", "payment"}, {"type", "Method"}}, "No matches for 'payment'"},
      {{{"query", "os"}, {"type", "import"}}, "No matches for 'os'"},
      {{{"query", "app.js"}}, "No matches for 'app.js'"},  // FILE rows never match
      {{{"query", "r(.*)"}}, "No matches for 'r(.*)'"},
      {{{"query", "payment"}, {"limit", 0}}, "Found 2 matches for 'payment':\n... 2 more (use limit param to see more)\n"},
      {{{"query", "payment"}, {"limit", 2.5}},
       "Found 2 matches for 'payment':\n  PaymentService (class) ./src/payments.py:4\n  process_payment (method) ./src/payments.py:7\n"},
  };
  for (const Case& c : cases) {
    auto result = search(fixture, c.arguments);
    // Fatal, because the next line reads a value that a failed result does not hold.
    ASSERT_TRUE(result) << c.arguments.dump() << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
  EXPECT_EQ(search(fixture, json{{"type", "all"}}).error(), "Missing 'query' argument");
}

TEST(CodeSearch, ScoresThenKeepsListOrderAmongEqualScores) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{});
  // The last two numbers of a row are zero-based first and last lines: parse is stored at 4 and
  // printed as 5. The weaker matches come first here, so an answer in plain list order would fail.
  fixture.add_rows("src/nested/", {{"", "do_parse", "FUNCTION", "", 0, 1},
                                   {"", "Parser", "CLASS", "", 2, 3},
                                   {"", "parse", "FUNCTION", "", 4, 5},
                                   {"", "reparse", "FUNCTION", "", 6, 7},
                                   {"", "reparse::extends::Parser", "TYPE", "", 6, 7}});
  // The exact name leads, then Parser, which starts with the query, then do_parse and reparse,
  // which only contain it and keep their list order. The TYPE row also holds the text but is
  // neither listed nor counted, hence 4 matches from 5 rows.
  EXPECT_EQ(search(fixture, json{{"query", "Parse"}}),
            "Found 4 matches for 'Parse':\n  parse (function) src/nested/:5\n  Parser (class) src/nested/:3\n  do_parse (function) src/nested/:1\n"
            "  reparse (function) src/nested/:7\n");
  // The type filter drops Parser before counting, so the limit equals the 3 matches left and no
  // "more" line follows.
  EXPECT_EQ(search(fixture, json{{"query", "parse"}, {"limit", 3}, {"type", "function"}}),
            "Found 3 matches for 'parse':\n  parse (function) src/nested/:5\n  do_parse (function) src/nested/:1\n  reparse (function) src/nested/:7\n");
  // A negative limit lists every match; 0 lists none.
  EXPECT_EQ(search(fixture, json{{"query", "parse"}, {"limit", -1}, {"type", "function"}}),
            "Found 3 matches for 'parse':\n  parse (function) src/nested/:5\n  do_parse (function) src/nested/:1\n  reparse (function) src/nested/:7\n");
  EXPECT_EQ(search(fixture, json{{"query", "parse"}, {"limit", 0}, {"type", "function"}}),
            "Found 3 matches for 'parse':\n... 3 more (use limit param to see more)\n");
  // The limit applies after sorting: the one row kept is the exact match, though it is third in
  // the list.
  EXPECT_EQ(search(fixture, json{{"query", "parse"}, {"limit", 1}}),
            "Found 4 matches for 'parse':\n  parse (function) src/nested/:5\n... 3 more (use limit param to see more)\n");
}

// A C++ user writes a member with its qualifiers: `ns::Class::method`.
// The graph names a member defined in its class by its own name and one
// defined out of it as written, with fewer qualifiers than the query.
TEST(CodeSearch, QualifiedCppNamesFindMembersInAndOutOfTheirClass) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{
      {"src/logger.h",
       "namespace spd {\nclass Logger {\n public:\n  void flush() { flush_(); }\n  void flush_();\n};\n}\n"},
      {"src/logger.cpp", "#include \"logger.h\"\nnamespace spd {\nvoid Logger::flush_() {}\n}\n"},
      {"src/other.h", "class Other {\n public:\n  void flush() {}\n};\n"}});
  struct Case {
    json arguments;
    std::string expected;
  };
  // Logger::flush also finds Logger::flush_, whose stored name contains that text. With spd:: in
  // front, the stored name no longer contains the query, so only the member flush of Logger
  // remains. Other::flush appears in none of the answers, because its owner differs.
  const std::vector<Case> cases = {
      {{{"query", "spd::Logger::flush"}, {"type", "method"}},
       "Found 1 matches for 'spd::Logger::flush':\n  flush (method) ./src/logger.h:4\n"},
      {{{"query", "Logger::flush"}},
       "Found 2 matches for 'Logger::flush':\n  flush (method) ./src/logger.h:4\n"
       "  Logger::flush_ (method) ./src/logger.cpp:3\n"},
      {{{"query", "spd::Logger::flush_"}},
       "Found 1 matches for 'spd::Logger::flush_':\n  Logger::flush_ (method) ./src/logger.cpp:3\n"},
  };
  for (const Case& c : cases) {
    auto result = search(fixture, c.arguments);
    ASSERT_TRUE(result) << c.arguments.dump();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
}

// Python and script code write a method through its class with a dot,
// its own or one the class inherits; a dotted name that is no owner and
// member still finds only what contains it.
TEST(CodeSearch, DottedOwnerAndMemberFindTheMethod) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{
      {"web/base.py", "class Scaffold:\n    def route(self):\n        pass\n"},
      {"web/app.py", "from web.base import Scaffold\n\n\nclass Flask(Scaffold):\n    def run(self):\n        pass\n"}});
  struct Case {
    json arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"query", "Scaffold.route"}}, "Found 1 matches for 'Scaffold.route':\n  route (method) ./web/base.py:2\n"},
      {{{"query", "Flask.route"}}, "Found 1 matches for 'Flask.route':\n  route (method) ./web/base.py:2\n"},
      {{{"query", "web.app.Flask.run"}}, "Found 1 matches for 'web.app.Flask.run':\n  run (method) ./web/app.py:5\n"},
      {{{"query", "os.path"}}, "No matches for 'os.path'"},
  };
  for (const Case& c : cases) {
    auto result = search(fixture, c.arguments);
    ASSERT_TRUE(result) << c.arguments.dump();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
}

}  // namespace
}  // namespace handlers_core
