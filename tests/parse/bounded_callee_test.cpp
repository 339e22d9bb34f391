// Callee texts of bounded length: a chain keeps its root and last links, a
// text with nowhere to cut keeps its first bytes, and a file of one long
// chain in each language gives calls whose texts stay within the bound.
#include "parse/bounded_callee.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "parse/parse_source_file.h"

namespace {

using parser::bounded_callee;
using parser::kMaxCalleeBytes;

std::string repeat(const std::string& part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

TEST(BoundedCallee, ALongChainKeepsItsRootAndLastLinks) {
  EXPECT_EQ(bounded_callee("a.b().c"), "a.b().c");
  const std::string exact(kMaxCalleeBytes, 'x');
  EXPECT_EQ(bounded_callee(exact), exact);

  for (const std::string link : {".b()", "->b()", "::b()", "?.b()"}) {
    const std::string chain = "root" + repeat(link, 5000) + link.substr(0, link.size() - 2);
    const std::string kept = bounded_callee(chain);
    EXPECT_LE(kept.size(), kMaxCalleeBytes) << link;
    EXPECT_TRUE(kept.starts_with("root" + link)) << link;
    EXPECT_TRUE(kept.ends_with(link + link.substr(0, link.size() - 2))) << kept.substr(kept.size() - 20);
    // Cut between two links: still a chain of the same links.
    EXPECT_EQ(kept, "root" + repeat(link, (kept.size() - 4 - (link.size() - 2)) / link.size()) +
                        link.substr(0, link.size() - 2))
        << link;
  }
  // Member accesses inside an argument are not links of the chain.
  const std::string builder = "new Builder(" + repeat("x.y", 200) + ")" + repeat(".set(1)", 600) + ".build";
  const std::string kept = bounded_callee(builder);
  EXPECT_TRUE(kept.starts_with("new Builder(")) << kept.substr(0, 40);
  EXPECT_TRUE(kept.ends_with(".set(1).build"));
  EXPECT_LE(kept.size(), kMaxCalleeBytes);
}

TEST(BoundedCallee, ATextWithNowhereToCutKeepsItsFirstBytes) {
  const std::string iife = "(function () {" + repeat(" step();", 1000) + " })";
  EXPECT_EQ(bounded_callee(iife), iife.substr(0, kMaxCalleeBytes));
}

TEST(BoundedCallee, AFileOfOneLongChainGivesBoundedCalls) {
  struct Case {
    const char* path;
    std::string source;
    std::size_t calls = 20000;  // at least
    const char* not_called = nullptr;
  };
  const std::string links = repeat(".b()", 20000);
  const Case cases[] = {
      {"./chain.py", "def run(a):\n    return a" + links + "\n"},
      {"./chain.js", "function run(a) {\n  return a" + links + ";\n}\n"},
      {"./chain.go", "package m\n\nfunc run(a T) int {\n\treturn a" + repeat(".B()", 20000) + "\n}\n"},
      {"./chain.c", "int run(struct s *a) {\n  return a" + repeat("->b()", 20000) + ";\n}\n"},
      {"./chain.rb", "def run(a)\n  a" + links + "\nend\n"},
      // A bare name in every link is a call of its own unless a local of
      // that name is bound above the chain, however deep it stands.
      {"./unbound.rb", "def run(a)\n  a" + repeat(".b(x)", 20000) + "\nend\n", 40000},
      {"./bound.rb", "def run(a)\n  x = 1\n  a" + repeat(".b(x)", 20000) + "\nend\n", 20000, "x"},
      {"./chain.rs", "fn run(a: A) -> i32 {\n    a" + repeat("\n        .b()", 20000) + "\n}\n"},
  };
  for (const Case& c : cases) {
    auto parsed = parser::parse_source_file(c.path, c.source);
    ASSERT_TRUE(parsed.has_value()) << c.path;
    EXPECT_GE(parsed->calls.size(), c.calls) << c.path;
    std::size_t longest = 0;
    for (const auto& call : parsed->calls) {
      longest = std::max(longest, call.callee.size());
      if (c.not_called) {
        EXPECT_NE(call.callee, c.not_called) << c.path;
      }
    }
    EXPECT_LE(longest, kMaxCalleeBytes) << c.path;
  }
}

}  // namespace
