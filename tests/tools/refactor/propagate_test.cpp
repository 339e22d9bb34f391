// The call-site scan with the real rg: hits sorted into calls, method
// definitions, definitions and mentions, multi-line argument texts, the
// limit, the compact form, a symbol with "$", and no rg on PATH.
#include "tools/refactor/propagate.h"

#include <set>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tools/refactor/refactor_fixture.h"

namespace {

using namespace handlers_refactor;
using refactor_testing::RefactorFixture;
using refactor_testing::report_document;

// classify_hit gets one line and the zero-based column where the name starts, with no file or
// neighbouring lines to help. In "x(); // foo()" the name starts at column 8, after the comment
// marker.
TEST(Propagate, ClassifyHit) {
  struct Case {
    const char* line;
    std::size_t column;
    HitClass expected;
  };
  // The pairs differ by little: "  foo(a) {" is a method definition while "foo(a);" is a call, so
  // what follows the argument list matters as well as what stands before the name. The comment and
  // string rows leave their opener unclosed, and the hit must still count as inside it.
  const Case cases[] = {
      {"function foo(a) {", 9, HitClass::Definition}, {"  foo(a) {", 2, HitClass::MethodDef},
      {"public foo(a) {", 7, HitClass::MethodDef},     {"    public foo(a) {", 11, HitClass::MethodDef},
      {"foo(a);", 0, HitClass::Call},                  {"x(); // foo()", 8, HitClass::InComment},
      {"# foo()", 2, HitClass::InComment},             {"a /* foo()", 5, HitClass::InComment},
      {"s = \"foo(", 5, HitClass::InString},           {"async fn foo() {", 9, HitClass::Definition},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_hit(c.line, c.column), c.expected) << c.line;
  // A document is known by a bare name such as README or by its extension in either case. A name
  // that is nothing but ".md" has no stem before the dot and is not one.
  EXPECT_TRUE(is_doc_file("README"));
  EXPECT_TRUE(is_doc_file("docs/guide.MD"));
  EXPECT_TRUE(is_doc_file("LICENSE.txt"));
  EXPECT_FALSE(is_doc_file(".md"));
  EXPECT_FALSE(is_doc_file("src/a.ts"));
}

TEST(Propagate, CallSitesWithArgumentsAndMentions) {
  RefactorFixture fx({{"src/a.ts",
                       "import { calc } from './b';\n"
                       "calc(1, 2);\n"
                       "const y = calc(\n  3,\n  4\n);\n"
                       "// calc(9)\n"
                       "const s = \"calc(\";\n"
                       "calc.call(null, 5);\n"},
                      {"src/b.ts", "export function calc(a, b) {\n  return a + b;\n}\n"},
                      {"README.md", "Use calc(x).\n"}},
                     true);
  auto r = fx.call(handle_code_propagate, {{"symbol", "calc"}, {"context_lines", 1}});
  ASSERT_TRUE(r) << r.error();
  const auto doc = report_document(*r);
  // report_document gives null when the separator is absent and a discarded value when the JSON
  // does not parse. Neither is an object, which the key lookups below need.
  ASSERT_TRUE(doc.is_object()) << *r;
  // The "./" comes from the path form the fixture stores in the graph; call sites and import lines
  // are keyed without it.
  EXPECT_EQ(doc["current_signature"], "calc (defined at ./src/b.ts:1)");
  EXPECT_EQ(doc["summary"]["callsites"], 2);
  EXPECT_EQ(doc["summary"]["definitions"], 1);
  EXPECT_EQ(doc["summary"]["in_comment"], 1);
  EXPECT_EQ(doc["summary"]["in_string"], 1);
  EXPECT_EQ(doc["summary"]["in_doc"], 1);
  EXPECT_EQ(doc["summary"]["indirect"], 1);
  EXPECT_EQ(doc["import_lines"]["src/a.ts"], "import { calc } from './b';");
  bool multi = false;
  for (const auto& site : doc["callsites"])
    if (site["line"] == 3) {
      multi = true;
      EXPECT_EQ(site["current_call"], "calc(\n  3,\n  4\n)");
      // The argument text loses the whitespace next to the parentheses but keeps the line break
      // and indent between arguments.
      EXPECT_EQ(site["args_text"], "3,\n  4");
      EXPECT_EQ(site["ctx_before"], nlohmann::json::array({"calc(1, 2);"}));
    }
  EXPECT_TRUE(multi) << doc.dump(2);
  EXPECT_TRUE(r->starts_with("\U0001f501 CODE_PROPAGATE \u2014 2 callsites \u00b7 1 defs \u00b7 4 mentions across 1 files\n"))
      << *r;

  // With limit 0 no call is read, yet the answer is still a success with its full set of keys.
  auto compact = fx.call(handle_code_propagate, {{"symbol", "calc"}, {"compact", true}, {"limit", 0}});
  ASSERT_TRUE(compact);
  auto small = report_document(*compact);
  std::vector<std::string> keys;
  for (auto it = small.begin(); it != small.end(); ++it) keys.push_back(it.key());
  // nlohmann::json keeps object keys sorted, so this list has to be alphabetical. Comparing the
  // whole list also catches a key added to the compact form.
  EXPECT_EQ(keys, (std::vector<std::string>{"by_file", "callsites", "current_signature", "files_affected", "symbol",
                                            "total_callsites", "unread_past_limit"}));
  EXPECT_EQ(small["total_callsites"], 0);
  // The two calls the limit kept from being read are told, not dropped.
  EXPECT_EQ(small["unread_past_limit"], 2);
}

// What the line alone reads as a call: definitions and prototypes that no
// keyword introduces (C, C++, Java, Go methods), a doc comment's inner
// line, a docstring's example; and what it reads as still inside a string
// opened on a line above, after that string closes. Only the real calls are
// call sites.
TEST(Propagate, DeclarationsAndLongCommentsOrStringsAreNoCallSites) {
  RefactorFixture fx({{"include/area.h", "int area(int w, int h);\n"},
                      {"src/area.c",
                       "/**\n * area() - the area of a rectangle\n */\n"
                       "int\narea(int w, int h)\n{\n\treturn w * h;\n}\n"
                       "int twice(void) { return 2 * area(1, 2); }\n"},
                      {"src/shape.cpp",
                       "class Shape {\n public:\n  int area(int w, int h);\n};\n"
                       "int Shape::area(int w, int h) { return ::area(w, h); }\n"},
                      {"src/Shape.java",
                       "class Shape {\n  public int area(int w, int h) {\n    return w * h;\n  }\n"
                       "  int twice() { return area(2, 2) * 2; }\n}\n"},
                      {"src/shape.go",
                       "package shape\n\ntype S struct{}\n\nfunc (s *S) area(w, h int) int {\n\treturn w * h\n}\n\n"
                       "func use(s *S) int { return s.area(1, 2) }\n"},
                      {"src/use.py",
                       "def show():\n    \"\"\"Prints it:\n\n        print(area(2, 3))\n    \"\"\"\n"
                       "    print(area(2, 3))\n\nSIZES = \"\"\"1 2\n    3 4\"\"\".area()\n"},
                      // A call right after a string that began on a line above.
                      {"src/words.js", "const w = `a\n  b`.area();\n"}},
                     true);
  auto r = fx.call(handle_code_propagate, {{"symbol", "area"}});
  ASSERT_TRUE(r) << r.error();
  const auto doc = report_document(*r);
  ASSERT_TRUE(doc.is_object()) << *r;
  // Sets of "file:line" make the comparison independent of report order, and comparing them whole
  // catches extra hits as well as lost ones.
  std::set<std::string> calls, definitions, mentions;
  for (const auto& site : doc["callsites"])
    calls.insert(fmt::format("{}:{}", site["file"].get<std::string>(), site["line"].get<int>()));
  for (const auto& site : doc["definitions"])
    definitions.insert(fmt::format("{}:{}", site["file"].get<std::string>(), site["line"].get<int>()));
  for (const auto& site : doc["mentions"])
    mentions.insert(fmt::format("{} {}:{}", site["kind"].get<std::string>(), site["file"].get<std::string>(),
                                site["line"].get<int>()));
  EXPECT_EQ(calls, (std::set<std::string>{"src/Shape.java:5", "src/area.c:9", "src/shape.cpp:5", "src/shape.go:9",
                                          "src/use.py:6", "src/use.py:9", "src/words.js:2"}))
      << doc.dump(2);
  EXPECT_EQ(definitions, (std::set<std::string>{"include/area.h:1", "src/Shape.java:2", "src/area.c:5",
                                                "src/shape.cpp:3", "src/shape.cpp:5", "src/shape.go:5"}))
      << doc.dump(2);
  EXPECT_EQ(mentions, (std::set<std::string>{"in_comment src/area.c:2", "in_string src/use.py:4"})) << doc.dump(2);
}

// rg prints each file's matches as its threads finish: the call sites, and
// which of them a limit keeps, come in file and line order every time.
TEST(Propagate, CallSitesComeInFileOrderWhateverOrderTheSearchFindsThem) {
  refactor_testing::Files files = {{"src/def.ts", "export function calc(a) {\n  return a;\n}\n"}};
  for (int i = 0; i < 40; ++i) {
    std::string text;
    for (int k = 0; k < 200; ++k) text += "const v" + std::to_string(k) + " = 1;\n";
    text += "calc(" + std::to_string(i) + ");\ncalc(" + std::to_string(i) + ");\n";
    files.emplace(fmt::format("src/m{:02}.ts", i), text);
  }
  RefactorFixture fx(files, true);
  auto r = fx.call(handle_code_propagate, {{"symbol", "calc"}, {"limit", 7}});
  ASSERT_TRUE(r) << r.error();
  const auto doc = report_document(*r);
  ASSERT_EQ(doc["callsites"].size(), 7u) << doc.dump(2);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(doc["callsites"][i]["file"], fmt::format("src/m{:02}.ts", i / 2)) << i;
    EXPECT_EQ(doc["callsites"][i]["line"], 201 + i % 2) << i;
  }
  // The counts are of what was read, and the answer says how much was not.
  EXPECT_EQ(doc["summary"]["unread_past_limit"], 73) << doc.dump(2);
  // 7 read and 73 unread give the suggested limit of 80. The definition in src/def.ts also holds
  // `calc(` and sorts first, but takes no share of the limit.
  EXPECT_NE(r->find("\n\u26a0 Stopped at limit=7: 73 more hit(s) of `calc(` were not read, so the counts above are of "
                    "the hits read (the rest may hold call sites, definitions and mentions); pass limit=80 to read "
                    "them all.\n"),
            std::string::npos)
      << *r;
  // A limit equal to the number of calls is the boundary: everything is read, so no warning may
  // appear.
  auto all = fx.call(handle_code_propagate, {{"symbol", "calc"}, {"limit", 80}});
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(report_document(*all)["callsites"].size(), 80u);
  EXPECT_EQ(all->find("Stopped at limit"), std::string::npos) << all->substr(0, 300);
}

TEST(Propagate, NamesWithDollarAreLiteralAndMissingRgIsExplained) {
  RefactorFixture fx({{"a.js", "const $http = 1;\n$http(2);\n"}}, true);
  auto r = fx.call(handle_code_propagate, {{"symbol", "$http"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(report_document(*r)["callsites"].size(), 1u) << *r;
  EXPECT_EQ(fx.call(handle_code_propagate, nlohmann::json::object()).error(), "Missing 'symbol'");
  // Copied into a string because the pointer getenv returns may not survive the setenv that
  // follows.
  const std::string saved = std::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  // PATH is replaced for this call alone and put back before the assertions. A failing ASSERT
  // returns from the test at once, and later tests in the same process would then find no rg.
  auto missing = fx.call(handle_code_propagate, {{"symbol", "x"}});
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("code_propagate requires ripgrep (rg) which is not installed or not on PATH.\n"
                                          "Install ripgrep: `apt install ripgrep`"));
}

}  // namespace
