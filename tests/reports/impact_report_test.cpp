// The impact report's JSON: all eleven keys even for an empty range, the
// nested orders, `line` as a string only in breaking changes, and the rule
// level's lower-case text.
#include "reports/impact_report.h"

#include <gtest/gtest.h>

namespace {

using namespace analyze;

// Only four fields are set, so the zero counts and empty lists come from the defaults. The schema
// version is written without being set here. The comparison is exact, including the two-space
// indent and the absence of a final newline.
TEST(ImpactReport, EmptyRangeStillHasEveryKey) {
  ImpactReport report;
  report.base = "origin/main";
  report.head = "HEAD";
  report.risk.level = "low";
  report.summary = "No indexed symbols changed.";
  EXPECT_EQ(report.to_json(), R"({
  "schema_version": 1,
  "base": "origin/main",
  "head": "HEAD",
  "stats": {
    "files_changed": 0,
    "symbols_changed": 0,
    "symbols_added": 0,
    "symbols_modified": 0
  },
  "touched_symbols": [],
  "risk": {
    "level": "low",
    "reasons": []
  },
  "test_gap": {
    "total_untested": 0,
    "new_untested": 0,
    "items": []
  },
  "breaking_changes": [],
  "route_traces": [],
  "rule_violations": [],
  "summary": "No indexed symbols changed."
})");
}

// The records are filled by position. Swapping two fields of the same type in a struct would still
// compile, and this exact text is what would show it.
TEST(ImpactReport, NestedRecordsInOrderWithLineKinds) {
  ImpactReport report;
  report.base = "a";
  report.head = "b";
  // The order is files, symbols, added and modified; the one added and one modified symbol make up
  // the two.
  report.stats = {1, 2, 1, 1};
  // The caller count of 1 matches the single caller listed. The triple after it reads direct 1,
  // transitive 3 and files affected 2, followed by the tests flag.
  report.touched_symbols.push_back(TouchedSymbol{
      "login", "Function", "src/auth.ts", 12, "modified", {{"handler", "src/app.ts", 40}}, 1, {1, 3, 2}, false,
      {"hot-path"}});
  report.risk = {"high", {"3 transitive callers"}};
  report.test_gap = {1, 0, {{"login", "Function", "src/auth.ts", 12, "modified"}}};
  // The fifth value is text, so it comes out quoted as "30", while the other records print their
  // lines as the bare numbers 12, 40 and 13.
  report.breaking_changes.push_back({"logout", "Function", "src/auth.ts", "typescript", "30", "removed"});
  report.route_traces.push_back(
      {"/login", "POST", "handler", "src/app.ts", 40, {{"login", "Function", "src/auth.ts", 12}}});
  report.rule_violations.push_back({"no-eval", RuleLevel::Warning, "avoid eval", "login", "src/auth.ts", 13});
  report.summary = "s";
  // Adjacent raw strings join without a separator, so the breaks between the pieces add nothing to
  // the expected text. The compact form has no spaces between tokens.
  EXPECT_EQ(records::to_compact(report),
            R"({"schema_version":1,"base":"a","head":"b","stats":{"files_changed":1,"symbols_changed":2,)"
            R"("symbols_added":1,"symbols_modified":1},"touched_symbols":[{"name":"login","kind":"Function",)"
            R"("file":"src/auth.ts","line":12,"status":"modified","callers":[{"name":"handler","file":"src/app.ts",)"
            R"("line":40}],"caller_count":1,"impact":{"direct":1,"transitive":3,"files_affected":2},)"
            R"("has_tests":false,"risk_tags":["hot-path"]}],"risk":{"level":"high","reasons":["3 transitive callers"]},)"
            R"("test_gap":{"total_untested":1,"new_untested":0,"items":[{"name":"login","kind":"Function",)"
            R"("file":"src/auth.ts","line":12,"status":"modified"}]},"breaking_changes":[{"name":"logout",)"
            R"("kind":"Function","file":"src/auth.ts","lang":"typescript","line":"30","change":"removed"}],)"
            R"("route_traces":[{"route":"/login","method":"POST","handler":"handler","handler_file":"src/app.ts",)"
            R"("handler_line":40,"call_chain":[{"name":"login","kind":"Function","file":"src/auth.ts","line":12}]}],)"
            R"("rule_violations":[{"rule_id":"no-eval","level":"warning","message":"avoid eval","symbol":"login",)"
            R"("file":"src/auth.ts","line":13}],"summary":"s"})");
  // Together with the warning above, this covers the three level names, and it shows that a bare
  // list can be written without a surrounding record.
  EXPECT_EQ(records::to_compact(std::vector<RuleLevel>{RuleLevel::Info, RuleLevel::Error}), R"(["info","error"])");
}

}  // namespace
