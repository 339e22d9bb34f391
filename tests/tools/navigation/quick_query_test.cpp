// code_quick: intent detection, stop words, symbol-name extraction, which
// tool it routes to with which arguments, the search retry, and the real
// tools answering through the registered table.
#include "tools/navigation/quick_query.h"

#include <gtest/gtest.h>

#include "tools/navigation/intent_classifier.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/register_tools.h"

namespace handlers_core {
namespace {

using nlohmann::json;

// Each query is matched as plain text, and the cases where several rules could fit pin which one
// wins. "what calls doesexist" contains "does" yet must be "callers", while "what does render
// call" is "callees" and "how does auth work" is "search". The leading space in " find x" makes it
// "search", where "search login" is "find", so that verb counts only at the very start. An empty
// query falls through to "search". All the queries are lower case, so nothing here covers
// capitals.
TEST(QuickQuery, DetectsIntentsInRuleOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"what calls doesexist", "callers"}, {"who calls foo", "callers"},   {"how does auth work", "search"},
      {"what does render call", "callees"}, {"search login", "find"},     {" find x", "search"},
      {"where is the thing", "find"},       {"files in src/api", "structure"}, {"how big is this repo", "overview"},
      {"overview of the api", "overview"},  {"show parseconfig", "get"},   {"the code of x", "get"},
      {"regex for email", "grep"},          {"grep parseconfig", "grep"},  {"", "search"},
  };
  for (const auto& [query, intent] : cases) EXPECT_EQ(detect_quick_intent(query), intent) << query;
}

// Stop words are matched without regard to case, but the words kept retain theirs: "Where", "is"
// and "the" go and "ParseConfig" stays as typed. Double spaces and the tab come out as single
// spaces. "regex" is no stop word, which is why the grep route below searches for "regex email".
TEST(QuickQuery, StripsStopWordsAndExtractsNames) {
  EXPECT_EQ(strip_query_stop_words("Where is  the ParseConfig\tfunction"), "ParseConfig function");
  EXPECT_EQ(strip_query_stop_words("regex for email"), "regex email");
  // These arrays are named locals because each Case holds only a span into them; they have to
  // outlive the table.
  const std::array<std::string_view, 3> callers = {"calls", "calling", "invokes"};
  const std::array<std::string_view, 3> callees = {"does", "function", "call"};
  const std::array<std::string_view, 4> get = {"show", "get", "code", "implementation"};
  struct Case {
    std::string query;
    std::span<const std::string_view> skip;
    std::optional<std::string> name;
  };
  // Skip words are compared without case ("Calls" is skipped in "Who Calls Foo") and the trailing
  // "?" is dropped. In "what calls x" the one-letter x is not accepted and "calls" is skipped,
  // which leaves "what"; for "get it" nothing is left, so the result is nullopt rather than an
  // empty string.
  const std::vector<Case> cases = {
      {"what calls processPayment", callers, "processPayment"},
      {"Who calls handle_request?", callers, "handle_request"},
      {"show me config.load_all", get, "config.load_all"},
      {"what calls x", callers, "what"},
      {"what does it call", callees, "what"},
      {"get it", get, std::nullopt},
      {"Who Calls Foo", callers, "Foo"},
      {"show (a.b.c)", get, "a.b.c"},  // no identifier in the first pass; the second trims it
      {"show ((x))", get, "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_symbol_name(c.query, c.skip), c.name) << c.query;
}

// A fake tool runner that logs each tool name with its arguments in call order and answers with
// canned text, so routing can be checked without a store or a graph.
struct Recorded {
  std::vector<std::pair<std::string, json>> calls;
  // The default reports a match on purpose: an answer that reads as empty would trigger the
  // text-search retry and add a second call to the log.
  std::string search_answer = "Found 1 matches for 'x':\n  x (function) a.rs:1\n";
  ToolRunner runner() {
    // The lambda captures this, so the Recorded object must stay alive and in place for as long as
    // the runner is used.
    return [this](std::string_view tool, const json& arguments) -> mcp::ToolResult {
      calls.emplace_back(std::string(tool), arguments);
      if (tool == "code_search") return search_answer;
      return "answer of " + std::string(tool);
    };
  }
};

// Arguments are compared as whole JSON objects, so an extra or missing key fails the case. Names
// and patterns keep the case the user typed, a bare "find" still searches with an empty query, and
// "files in src/api" passes only the summary flag, not the path.
TEST(QuickQuery, RoutesEachIntentWithItsOwnArguments) {
  struct Case {
    std::string query;
    std::string tool;
    json arguments;
  };
  const std::vector<Case> cases = {
      {"what calls processPayment", "code_callers", {{"name", "processPayment"}}},
      {"what does render call", "code_callees", {{"name", "render"}}},
      {"show parseConfig", "code_get", {{"name", "parseConfig"}}},
      {"find", "code_search", {{"query", ""}, {"limit", 10}}},
      {"files in src/api", "code_structure", {{"summary", true}}},
      {"how big is this repo", "code_overview", json::object()},
      {"grep parseConfig", "code_grep", {{"pattern", "parseConfig"}, {"ranked", true}}},
      {"regex for email", "code_grep", {{"pattern", "regex email"}, {"ranked", true}}},
      {"login handler", "code_search", {{"query", "login handler"}, {"limit", 10}}},
  };
  for (const Case& c : cases) {
    Recorded recorded;
    auto result = handle_code_quick(json{{"query", c.query}}, recorded.runner());
    ASSERT_TRUE(result) << c.query;
    // Exactly one call proves that a search with matches is not retried.
    ASSERT_EQ(recorded.calls.size(), 1u) << c.query;
    EXPECT_EQ(recorded.calls[0].first, c.tool) << c.query;
    EXPECT_EQ(recorded.calls[0].second, c.arguments) << c.query;
    // The tool's answer must come back unchanged, with nothing wrapped around it.
    EXPECT_EQ(*result, c.tool == "code_search" ? recorded.search_answer : "answer of " + c.tool) << c.query;
  }
}

// Emptiness is read from the search tool's text: both "No matches for" and "Found 0" lead to one
// code_grep call, whose answer replaces the search's. The retry looks for a single word instead of
// the phrase, in these cases the longest one: "handler" out of "login handler", "parse_it" out of
// "a parse_it loader".
TEST(QuickQuery, RetriesAnEmptySearchAsATextSearchOnce) {
  Recorded recorded;
  recorded.search_answer = "No matches for 'login handler'";
  EXPECT_EQ(handle_code_quick(json{{"query", "login handler"}}, recorded.runner()), "answer of code_grep");
  ASSERT_EQ(recorded.calls.size(), 2u);
  EXPECT_EQ(recorded.calls[1].second, (json{{"pattern", "handler"}, {"ranked", true}, {"max_results", 5}}));

  Recorded named;
  named.search_answer = "Found 0 things";
  EXPECT_EQ(handle_code_quick(json{{"query", "a parse_it loader"}}, named.runner()), "answer of code_grep");
  EXPECT_EQ(named.calls[1].second["pattern"], "parse_it");

  Recorded failed;
  // Recorded's own runner always succeeds, so a failing one is written out here. An error is not
  // an empty result: it is passed on as it is, and the single logged call shows that no grep
  // followed.
  auto failing = [&](std::string_view tool, const json& arguments) -> mcp::ToolResult {
    failed.calls.emplace_back(std::string(tool), arguments);
    return std::unexpected(std::string("store down"));
  };
  EXPECT_EQ(handle_code_quick(json{{"query", "login handler"}}, failing).error(), "store down");
  EXPECT_EQ(failed.calls.size(), 1u);
}

// An empty query gets the help text although its intent is "search". "get it" and "does x call"
// have an intent but yield no usable name, so each gets the hint for its own intent. These are
// successful answers, not errors.
TEST(QuickQuery, FixedTextsWhenNothingCanBeRouted) {
  Recorded recorded;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Query type not detected. Try:\n• 'what calls functionName' - find callers\n• 'find className' - search "
           "for code\n• 'show functionName' - get code\n• 'project structure' - see structure\n• 'how does X work' "
           "- search for pattern"},
      {"get it", "Could not extract function name. Try: 'show functionName' or 'get functionName code'"},
      {"does x call", "Could not extract function name. Try: 'what does functionName call'"},
  };
  for (const auto& [query, text] : cases) EXPECT_EQ(handle_code_quick(json{{"query", query}}, recorded.runner()), text);
  // One Recorded serves all the cases, so this single check covers every one of them.
  EXPECT_TRUE(recorded.calls.empty());
  // A missing "query" key, unlike an empty string, is an error.
  EXPECT_EQ(handle_code_quick(json{{"q", "x"}}, recorded.runner()).error(), "Missing 'query' parameter");
}

// Here the calls run through the real tool table instead of the fake runner, so the expected texts
// also depend on the output formats of code_get, code_search and code_grep and on the fixture's
// files and line numbers.
TEST(QuickQuery, TheRegisteredToolsAnswerOnTheFixture) {
  nav_testing::NavFixture fixture;
  mcp::ToolTable table;
  register_navigation_tools(table);
  auto quick = [&](const std::string& query) { return fixture.call(*table.find("code_quick"), json{{"query", query}}); };
  EXPECT_EQ(quick("show charge"), "// File: ./src/payments.py:17-18\n\n  17 | def charge(amount):\n  18 |     return amount * 2");
  EXPECT_EQ(quick("where is parse_config"), "Found 1 matches for 'parse_config':\n  parse_config (function) ./src/worker.rs:12\n");
  // No symbol holds the words: the text search finds the line instead.
  EXPECT_EQ(quick("receipt amount"), "Found 3 matches for 'receipt' (showing top 3):\n\n"
                                     "1. [usage] ./src/payments.py:10\n   Returns the receipt.\n\n"
                                     "2. [usage] ./src/payments.py:13\n   receipt = charge(amount)\n\n"
                                     "3. [usage] ./src/payments.py:14\n   return receipt\n\n");
}


// The word of a question that names a symbol of the graph is its subject,
// whatever words stand around it.
TEST(QuickQuery, TheWordThatNamesAGraphSymbolIsTheSubject) {
  // Stands in for a lookup in the graph: it tells whether a word is a known symbol. With it,
  // "formatdate" is picked although "defined", "internally" or "work" follows it.
  const handlers_core::SymbolNamer names = [](std::string_view word) { return word == "formatdate"; };
  struct Case {
    std::string query;
    std::string tool;
    json arguments;
  };
  for (const Case& c : {Case{"where is formatdate defined", "code_search", {{"query", "formatdate"}, {"limit", 10}}},
                        Case{"who calls formatdate internally", "code_callers", {{"name", "formatdate"}}},
                        Case{"how does formatdate work", "code_search", {{"query", "formatdate"}, {"limit", 10}}}}) {
    Recorded recorded;
    ASSERT_TRUE(handle_code_quick(json{{"query", c.query}}, recorded.runner(), names)) << c.query;
    ASSERT_FALSE(recorded.calls.empty()) << c.query;
    EXPECT_EQ(recorded.calls[0].first, c.tool) << c.query;
    EXPECT_EQ(recorded.calls[0].second, c.arguments) << c.query;
  }
  // The question's own words name no subject, even where the project
  // defines functions named call, calls, grep or work.
  const handlers_core::SymbolNamer busy = [](std::string_view word) {
    // Knows several words that also serve as question words, plus one real subject. "parse_it" and
    // "kTimeout" are left out, so those cases must find their name while "calls" and "grep" are
    // known symbols.
    return word == "call" || word == "calls" || word == "grep" || word == "work" || word == "handle_map";
  };
  // In the last case "work" is a known symbol but must not become the subject: the query stays
  // "doc indexing work" instead of shrinking to "work".
  for (const Case& c : {Case{"what does handle_map call", "code_callees", {{"name", "handle_map"}}},
                        Case{"what calls parse_it", "code_callers", {{"name", "parse_it"}}},
                        Case{"grep kTimeout", "code_grep", {{"pattern", "kTimeout"}, {"ranked", true}}},
                        Case{"how does doc indexing work", "code_search", {{"query", "doc indexing work"}, {"limit", 10}}}}) {
    Recorded recorded;
    ASSERT_TRUE(handle_code_quick(json{{"query", c.query}}, recorded.runner(), busy)) << c.query;
    ASSERT_FALSE(recorded.calls.empty()) << c.query;
    EXPECT_EQ(recorded.calls[0].first, c.tool) << c.query;
    EXPECT_EQ(recorded.calls[0].second, c.arguments) << c.query;
  }
  // These prompts go straight to the classifier, not through code_quick. The second has the symbol
  // in the middle, so taking the last word would give "helper".
  for (const char* prompt : {"blast radius of changing formatdate", "what breaks if i change the formatdate helper"}) {
    auto match = intent::classify_intent(prompt, names);
    ASSERT_TRUE(match) << prompt;
    EXPECT_EQ(match->tool, "code_impact") << prompt;
    EXPECT_EQ(match->params["name"], "formatdate") << prompt;
  }
  // Without the graph the verb is still no name.
  EXPECT_EQ(intent::classify_intent("blast radius of changing formatdate")->params["name"], "formatdate");
}

}  // namespace
}  // namespace handlers_core
