/*
 * Checks the text helpers behind Mermaid diagrams by feeding them fixed inputs and comparing the
 * exact output. Most tests walk a table of input and expected pairs and print the input on a
 * mismatch, so one wrong row does not hide the rows after it. The last test builds a graph too
 * large to draw and checks which edges and nodes survive the cut.
 */
#include "reports/diagrams/mermaid_text.h"

#include <gtest/gtest.h>

namespace diagrams {
namespace {

TEST(MermaidText, SafeIdKeepsUnicodeWordCharactersAndDropsLeadingUnderscores) {
  // Each character that is no word character becomes one underscore, so "::" inside a name gives
  // two. Only leading underscores are dropped: "/" ends up empty, while "x/" keeps its last one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src/api.rs::get_user", "src_api_rs__get_user"}, {"_private", "private"}, {"/", ""}, {"", ""},
      {"::", ""}, {"Größe", "Größe"}, {"a-b", "a_b"}, {"x/", "x_"}, {"/mcp/é1", "mcp_é1"}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(safe_id(input), expected) << input;
}

TEST(MermaidText, SlugIdIsAsciiLowerAndNeverEmptyOrDigitLed) {
  // Runs collapse and both ends are trimmed, so "__a__b__" gives "a_b" and the two letters "öß"
  // become a single underscore. An "n" stands in for an empty result and goes before a leading
  // digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Foo.Bar", "foo_bar"}, {"__a__b__", "a_b"}, {"", "n"}, {"///", "n"}, {"2fa", "n2fa"}, {"Größe", "gr_e"}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(slug_id(input), expected) << input;
}

TEST(MermaidText, UniqueIdCountsPastIdsOwnedByOtherKeys) {
  IdMap ids;
  EXPECT_EQ(unique_id("src/a", ids), "src_a");
  // The map goes from an id to the key that owns it. "src-a" also slugs to "src_a", finds another
  // owner and moves on to "_2", then to "_3" once that is taken too. A key that already owns the
  // id gets it back.
  ids["src_a"] = "src/a";
  EXPECT_EQ(unique_id("src-a", ids), "src_a_2");
  ids["src_a_2"] = "third";
  EXPECT_EQ(unique_id("src-a", ids), "src_a_3");
  EXPECT_EQ(unique_id("src/a", ids), "src_a");
}

TEST(MermaidText, ModuleOfTakesTheTopLevelSegment) {
  // Leading "./", "crates" and "src" are skipped when something follows, and then the last
  // extension is cut, from a directory as well: "app.web/x.ts" gives "app". A name that starts
  // with its only dot leaves nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"./src/handlers/core.rs", "handlers"}, {"main.rs", "main"}, {"crates/store/src/lib.rs", "store"},
      {"src/lib.rs", "lib"}, {"a.tar.gz", "a.tar"}, {"app.web/x.ts", "app"}, {"src", "src"},
      {".hidden/x", ""}, {"././", ""}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(module_of(input), expected) << input;
}

TEST(MermaidText, LabelsAreEscapedOnceAndBareLabelsQuotedOnlyWhenNeeded) {
  EXPECT_EQ(escape_label("say \"hi\" [x]"), "say &quot;hi&quot; &#91;x&#93;");
  // An ampersand is escaped even where it begins an entity, so a label must pass through here only
  // once.
  EXPECT_EQ(escape_label("&#91;<b>&"), "&amp;#91;&lt;b&gt;&amp;");
  EXPECT_EQ(escape_label("Box<int>::operator&&\nnext"), "Box&lt;int&gt;::operator&amp;&amp; next");
  EXPECT_EQ(bare_label("Box<int>"), "\"Box&lt;int&gt;\"");
  EXPECT_EQ(bare_label("core.api-v2 x_y"), "core.api-v2 x_y");
  // Parentheses force the quotes although they are not escaped themselves.
  EXPECT_EQ(bare_label("operator()"), "\"operator()\"");
  EXPECT_EQ(bare_label("(group)"), "\"(group)\"");
  EXPECT_EQ(bare_label("[slug]"), "\"&#91;slug&#93;\"");
  EXPECT_EQ(bare_label("say \"x\""), "\"say &quot;x&quot;\"");
}

TEST(MermaidText, GrammarWordsAndTheEmptyIdGetALeadingUnderscore) {
  // The words match in either case but only as a whole, so "End" is changed and "end_x" is not.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"end", "_end"},     {"End", "_End"},   {"graph", "_graph"}, {"classDef", "_classDef"}, {"call", "_call"},
      {"", "_"},           {"endpoint", "endpoint"}, {"end_x", "end_x"}, {"n2fa", "n2fa"},   {"Größe", "Größe"}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(mermaid_id(input), expected) << input;
}

TEST(MermaidText, MoreThanFiveHundredEdgesKeepTheMostConnected) {
  // A hub with 400 spokes, and 200 pairs of otherwise unconnected nodes.
  std::string text = "graph LR\n  hub[hub]\n";
  for (int i = 0; i < 400; ++i) text += "  s" + std::to_string(i) + "[s]\n  hub --> s" + std::to_string(i) + "\n";
  for (int i = 0; i < 200; ++i)
    text += "  a" + std::to_string(i) + "[a]\n  b" + std::to_string(i) + "[b]\n  a" + std::to_string(i) + " -->|2| b" +
            std::to_string(i) + "\n";
  // Of the 600 edges, the 400 at the hub rank first, which leaves room for 100 pairs, a0 to a99.
  const std::string fitted = fit_edge_limit(text);
  EXPECT_TRUE(fitted.starts_with(
      "graph LR\n%% 500 of 600 edges shown: Mermaid draws at most 500; the least connected were left out\n  hub[hub]\n"));
  size_t edges = 0;
  // " -->" matches plain and labelled edges alike.
  for (size_t at = 0; (at = fitted.find(" -->", at)) != std::string::npos; ++at) ++edges;
  EXPECT_EQ(edges, 500u);
  EXPECT_NE(fitted.find("  hub --> s399\n"), std::string::npos);  // every spoke kept
  EXPECT_NE(fitted.find("  a99 -->|2| b99\n"), std::string::npos);
  EXPECT_EQ(fitted.find("a100"), std::string::npos);  // its edge gone, the nodes go too
  EXPECT_TRUE(fitted.ends_with("\n"));
  // At the limit, and other diagram kinds, nothing changes.
  std::string small = "graph LR\n";
  for (int i = 0; i < 500; ++i) small += "  x --> y" + std::to_string(i) + "\n";
  EXPECT_EQ(fit_edge_limit(small), small);
  EXPECT_EQ(fit_edge_limit("erDiagram\n    a }o--|| b : x\n"), "erDiagram\n    a }o--|| b : x\n");
}

}  // namespace
}  // namespace diagrams
