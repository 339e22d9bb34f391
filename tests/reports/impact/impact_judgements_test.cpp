// The judgements of the impact report on touched symbols (risk, test gap),
// the route windows, and the Markdown form with each list's cut-off.
#include <gtest/gtest.h>

#include "reports/impact/impact_builder.h"
#include "reports/impact/impact_markdown.h"
#include "reports/impact/risk_and_rules.h"
#include "reports/impact/route_traces.h"

namespace {

using analyze::TouchedSymbol;

// The result is a modified, untested function with `caller_count` set and its impact counts left
// at their defaults. Tests overwrite single fields afterwards, so a changed default here shifts
// expected text such as `file.rs` and "**no tests**" in the Markdown cases below.
TouchedSymbol symbol(std::string name, std::vector<std::string> tags = {}, std::uint64_t callers = 0) {
  TouchedSymbol s;
  s.name = std::move(name);
  s.kind = "FUNCTION";
  s.file = "src/lib/file.rs";
  s.line = 3;
  s.status = "modified";
  s.caller_count = callers;
  s.risk_tags = std::move(tags);
  return s;
}

TEST(RiskLevel, PointsReasonsAndLevels) {
  std::vector<TouchedSymbol> six;
  // Six hot symbols with 10 to 15 callers go in, but the expected reasons stop at h4. The reasons
  // therefore keep input order and are cut at five, and h5 goes unmentioned although it has the
  // most callers.
  for (int i = 0; i < 6; ++i) six.push_back(symbol("h" + std::to_string(i), {"hot-path"}, 10 + i));
  auto risk = analyze::risk_level(six);
  EXPECT_EQ(risk.level, "high");
  EXPECT_EQ(risk.reasons, (std::vector<std::string>{"h0 has 10 callers (hot path)", "h1 has 11 callers (hot path)",
                                                    "h2 has 12 callers (hot path)", "h3 has 13 callers (hot path)",
                                                    "h4 has 14 callers (hot path)"}));
  // A type-shape change alone gives medium, and its reason quotes the symbol's kind, so the kind
  // has to be set before the call.
  auto shape = symbol("S", {"type-shape-change"});
  shape.kind = "STRUCT";
  EXPECT_EQ(analyze::risk_level({shape}).level, "medium");
  EXPECT_EQ(analyze::risk_level({shape}).reasons, std::vector<std::string>{"S (STRUCT) is a type-shape change"});
  auto wide = symbol("w");
  // Twenty transitive callers add a reason without raising the level, so a report can be low and
  // still list reasons.
  wide.impact.transitive = 20;
  EXPECT_EQ(analyze::risk_level({wide}).level, "low");
  EXPECT_EQ(analyze::risk_level({wide}).reasons, std::vector<std::string>{"w affects 20 transitive callers"});
  // A new untested symbol counts towards risk once something calls it: with no callers it leaves
  // no reason, and with one caller the same tag gives medium.
  auto lonely = symbol("n", {"new-untested"});
  lonely.status = "added";
  EXPECT_TRUE(analyze::risk_level({lonely}).reasons.empty());
  auto called = symbol("c", {"new-untested"}, 1);
  EXPECT_EQ(analyze::risk_level({called}).level, "medium");
  // The shape change that gave medium by itself becomes high beside a symbol with the hot-path
  // tag.
  EXPECT_EQ(analyze::risk_level({symbol("h", {"hot-path"}, 10), shape}).level, "high");
}

TEST(TestGap, NewFirstMostCalledFirstAtMostTen) {
  std::vector<TouchedSymbol> touched;
  // Callers run from 0 to 11, so m11 has to come first. The total still counts all twelve while
  // the list is cut to ten.
  for (int i = 0; i < 12; ++i) touched.push_back(symbol("m" + std::to_string(i), {}, i));
  auto gap = analyze::test_gap(touched);
  EXPECT_EQ(gap.total_untested, 12u);
  EXPECT_EQ(gap.new_untested, 0u);
  ASSERT_EQ(gap.items.size(), 10u);
  EXPECT_EQ(gap.items.front().name, "m11");

  auto fresh = symbol("fresh");
  fresh.status = "added";
  auto tested = symbol("tested");
  tested.has_tests = true;
  auto route = symbol("route");
  route.kind = "ROUTE";
  // `old` has four callers and `fresh` none, yet `fresh` leads because being added outranks the
  // caller count. `tested` drops out through its flag and `route` through its kind, which leaves a
  // total of two.
  gap = analyze::test_gap({symbol("old", {}, 4), fresh, tested, route});
  EXPECT_EQ(gap.total_untested, 2u);
  EXPECT_EQ(gap.new_untested, 1u);
  ASSERT_EQ(gap.items.size(), 2u);
  EXPECT_EQ(gap.items[0].name, "fresh");
  EXPECT_EQ(gap.items[1].name, "old");
}

TEST(RouteFiles, MarksInThePath) {
  // The marks match whatever the case of the folder name, as `Handlers` shows, and `.routes.`
  // counts with the py and rs endings.
  for (const char* yes : {"src/routes/users.ts", "app/api.routes.py", "x/Handlers/h.go", "a.routes.rs"})
    EXPECT_TRUE(analyze::is_route_file(yes)) << yes;
  // A leading `routes/` has no slash before it and does not count as the folder mark, and the
  // `.routes.` form is refused with a js ending.
  for (const char* no : {"routes/users.ts", "src/api/users.ts", "a.routes.js"}) EXPECT_FALSE(analyze::is_route_file(no)) << no;
}

TEST(RouteNear, WindowThenNamedLines) {
  std::string source;
  for (int i = 1; i <= 40; ++i) {
    if (i == 25) source += "router.get('/users/:id', getUser);\n";
    else if (i == 5) source += "router.post(\"/users\", createUser);\n";
    else source += "// line\n";
  }
  auto hit = analyze::route_near(source, 30, "getUser");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->method, "GET");
  EXPECT_EQ(hit->path, "/users/:id");
  // Line 5 is outside the window of line 30; the whole-file scan finds it
  // only on a line that names the symbol.
  hit = analyze::route_near(source, 16, "createUser");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->method, "POST");
  EXPECT_FALSE(analyze::route_near(source, 16, "other"));
  // Far beyond the end of a shortened file: an empty window, no crash.
  EXPECT_FALSE(analyze::route_near("a\nb\n", 500, "zzz"));
  // The route stands one line above the asked line. The expected method is GET even though the
  // decorator's argument lists POST.
  auto decorated = analyze::route_near("@app.route(\"/health\", methods=[\"POST\"])\ndef health():\n", 2, "health");
  ASSERT_TRUE(decorated);
  EXPECT_EQ(decorated->method, "GET");
  EXPECT_EQ(decorated->path, "/health");
  auto go = analyze::route_near("func main() {\n\thttp.HandleFunc(\"/ping\", ping)\n}\n", 1, "main");
  ASSERT_TRUE(go);
  EXPECT_EQ(go->path, "/ping");
  // The verb in a router call is matched with its case: `Post` is no route, although the line is
  // in the window and names `h`.
  EXPECT_FALSE(analyze::route_near("router.Post('/x', h)\n", 1, "h"));
}

// The prefix has to end at a path separator, so `/p/q` is not cut from `/p/qr/a.py`. A path
// outside the project comes back unchanged, and for the project `.` a leading `./` is removed.
TEST(RelativePath, ProjectPrefixThenDot) {
  EXPECT_EQ(analyze::relative_path("./src/a.py", "."), "src/a.py");
  EXPECT_EQ(analyze::relative_path("/p/q/src/a.py", "/p/q"), "src/a.py");
  EXPECT_EQ(analyze::relative_path("/p/qr/a.py", "/p/q"), "/p/qr/a.py");
  EXPECT_EQ(analyze::relative_path("src/a.py", "/p"), "src/a.py");
}

// The stats stay at their defaults although the summary speaks of three files, because the
// Markdown prints the summary text as given.
analyze::ImpactReport empty_report() {
  analyze::ImpactReport r;
  r.base = "main";
  r.head = "HEAD";
  r.risk.level = "low";
  r.summary = "0 symbols changed across 3 files. Risk: low.";
  return r;
}

// With no reasons the closing risk section is left out entirely. The italic line depends on the
// touched symbols alone, so it still appears below two breaking changes.
TEST(ImpactMarkdown, NothingTouched) {
  auto r = empty_report();
  EXPECT_EQ(analyze::render_impact_markdown(r),
            "## Corvane impact report\n\n0 symbols changed across 3 files. Risk: low.\n\n"
            "_No tracked symbols changed in this diff._\n");
  // The change kind picks the wording, "signature changed in" or "removed from". Files shrink to
  // their base name, and neither the language nor the source text is printed.
  r.breaking_changes = {{"f", "fn", "src/x.rs", "rust", "pub fn f()", "signature_changed"},
                        {"g", "function", "web/v.tsx", "ts", "export function g()", "removed"}};
  EXPECT_EQ(analyze::render_impact_markdown(r),
            "## Corvane impact report\n\n0 symbols changed across 3 files. Risk: low.\n\n"
            "**Breaking changes (2):**\n- `f` (fn, signature changed in x.rs)\n- `g` (function, removed from v.tsx)\n\n"
            "_No tracked symbols changed in this diff._\n");
}

// Each list is filled past its limit to show where it stops: five breaking changes, ten touched
// symbols, five gap items and eight violations. The gap list is the one cut without an "and more"
// line, since its heading already gives the total.
TEST(ImpactMarkdown, EveryListWithItsCutOff) {
  auto r = empty_report();
  r.summary = "13 symbols changed across 2 files. Risk: high.";
  r.risk = {"high", {"a reason", "another"}};
  for (int i = 0; i < 6; ++i)
    r.breaking_changes.push_back({"b" + std::to_string(i), "fn", "src/x.rs", "rust", "pub fn", "removed"});
  // A count of one caller prints as "1 caller", the singular form, and the tested flag replaces
  // the bold warning.
  auto first = symbol("one", {}, 1);
  first.has_tests = true;
  first.file = "src/file.rs";
  r.touched_symbols.push_back(first);
  auto tagged = symbol("two", {"hot-path", "type-shape-change"}, 12);
  r.touched_symbols.push_back(tagged);
  // With `one` and `two` this makes 13 symbols. The ten shown end at s7, and s8 to s10 become the
  // "3 more".
  for (int i = 0; i < 11; ++i) r.touched_symbols.push_back(symbol("s" + std::to_string(i)));
  r.test_gap.total_untested = 7;
  r.test_gap.new_untested = 1;
  // Only g0 has the status `added`, so it alone is marked "(new)". Seven items against a limit of
  // five leave g5 and g6 out.
  for (int i = 0; i < 7; ++i)
    r.test_gap.items.push_back({"g" + std::to_string(i), "FUNCTION", "a/b.py", 4, i == 0 ? "added" : "modified"});
  // The chain prints as hop names on an indented second line. The other trace has no hops and must
  // not leave an empty arrow line.
  r.route_traces.push_back({"/users/:id", "GET", "getUser", "users.ts", 30,
                            {{"a", "function", "a.ts", 1}, {"b", "function", "b.ts", 2}}});
  r.route_traces.push_back({"/health", "GET", "health", "app.py", 3, {}});
  for (int i = 0; i < 9; ++i)
    r.rule_violations.push_back({"r" + std::to_string(i), i == 0 ? reports::RuleLevel::Error : reports::RuleLevel::Info,
                                 "msg", "s", "x.ts", i == 0 ? 12u : 0u});
  // Spacing is part of the contract. The breaking changes end with a blank line, whereas the
  // touched list ends with a single newline and each later section opens with its own blank line.
  EXPECT_EQ(analyze::render_impact_markdown(r),
            "## Corvane impact report\n\n13 symbols changed across 2 files. Risk: high.\n\n"
            "**Breaking changes (6):**\n"
            "- `b0` (fn, removed from x.rs)\n- `b1` (fn, removed from x.rs)\n- `b2` (fn, removed from x.rs)\n"
            "- `b3` (fn, removed from x.rs)\n- `b4` (fn, removed from x.rs)\n- _\u2026 and 1 more_\n\n"
            "**Touched symbols (13):**\n"
            "- `one` (file.rs, 1 caller, tested)\n"
            "- `two` (file.rs, 12 callers, **no tests**) \u2014 _hot-path, type-shape-change_\n"
            "- `s0` (file.rs, 0 callers, **no tests**)\n- `s1` (file.rs, 0 callers, **no tests**)\n"
            "- `s2` (file.rs, 0 callers, **no tests**)\n- `s3` (file.rs, 0 callers, **no tests**)\n"
            "- `s4` (file.rs, 0 callers, **no tests**)\n- `s5` (file.rs, 0 callers, **no tests**)\n"
            "- `s6` (file.rs, 0 callers, **no tests**)\n- `s7` (file.rs, 0 callers, **no tests**)\n"
            "- _\u2026 and 3 more_\n"
            "\n**Test gap:** 7 changed symbols lack tests (1 new)\n"
            "- `g0` (FUNCTION, b.py:4) (new)\n- `g1` (FUNCTION, b.py:4)\n- `g2` (FUNCTION, b.py:4)\n"
            "- `g3` (FUNCTION, b.py:4)\n- `g4` (FUNCTION, b.py:4)\n"
            "\n**Routes touched (2):**\n"
            "- `GET /users/:id` \u2014 `getUser` (users.ts:30)\n  \u2192 `a` \u2192 `b`\n"
            "- `GET /health` \u2014 `health` (app.py:3)\n"
            "\n**Custom rule violations (9):**\n"
            "- `Error` [r0] msg (x.ts:12)\n- `Info` [r1] msg\n- `Info` [r2] msg\n- `Info` [r3] msg\n"
            "- `Info` [r4] msg\n- `Info` [r5] msg\n- `Info` [r6] msg\n- `Info` [r7] msg\n- _\u2026 and 1 more_\n"
            "\n**Risk: high**\n- a reason\n- another\n");
}

// A pull-request comment is read rendered: names that hold backticks, HTML
// or emphasis marks show as they are, in the lists and in the plain-text
// reasons and rule messages alike.
TEST(ImpactMarkdown, NamesNeverTurnIntoMarkup) {
  auto r = empty_report();
  r.summary = "3 symbols changed across 1 file. Risk: high.";
  // Reasons are plain text outside code spans, so underscores, angle brackets and ampersands need
  // a backslash, or a renderer would read them as emphasis or tags.
  r.risk = {"high", {"__init__ is new and has no tests", "Box<T> & <img src=x> changed"}};
  // A code span needs a fence longer than the backticks inside it, hence two around this name. The
  // file name stands outside the span and is escaped with backslashes instead.
  auto ticked = symbol("a`b", {}, 1);
  ticked.file = "src/__init__.py";
  // A name that starts with a backtick also needs a space inside the fence, or the backtick would
  // merge with it. The HTML name stays unescaped because a code span shows it literally.
  r.touched_symbols = {ticked, symbol("`edge", {}, 0), symbol("<img src=x>", {}, 0)};
  // The rule id is printed outside a code span too, so its square brackets are escaped. The
  // parentheses can stay, since without live brackets they form no link.
  r.rule_violations.push_back({"no-[x](y)", reports::RuleLevel::Warning, "call *fast* <b>now</b>", "s", "a.py", 0u});
  EXPECT_EQ(analyze::render_impact_markdown(r),
            "## Corvane impact report\n\n3 symbols changed across 1 file. Risk: high.\n\n"
            "**Touched symbols (3):**\n"
            "- ``a`b`` (\\_\\_init\\_\\_.py, 1 caller, **no tests**)\n"
            "- `` `edge `` (file.rs, 0 callers, **no tests**)\n"
            "- `<img src=x>` (file.rs, 0 callers, **no tests**)\n"
            "\n**Custom rule violations (1):**\n"
            "- `Warning` [no-\\[x\\](y)] call \\*fast\\* \\<b\\>now\\</b\\>\n"
            "\n**Risk: high**\n- \\_\\_init\\_\\_ is new and has no tests\n"
            "- Box\\<T\\> \\& \\<img src=x\\> changed\n");
}

// Empty lists must appear as `[]` rather than be left out, so a reader of the JSON can rely on the
// keys.
TEST(ImpactJson, EveryKeyAlwaysPresent) {
  auto json = empty_report().to_json();
  EXPECT_TRUE(json.starts_with("{\n  \"schema_version\": 1,\n  \"base\": \"main\",")) << json;
  EXPECT_NE(json.find("\"rule_violations\": []"), std::string::npos) << json;
  EXPECT_NE(json.find("\"route_traces\": []"), std::string::npos) << json;
}

}  // namespace
