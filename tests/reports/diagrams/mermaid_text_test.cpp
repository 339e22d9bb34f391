#include "reports/diagrams/mermaid_text.h"

#include <gtest/gtest.h>

namespace diagrams {
namespace {

TEST(MermaidText, SafeIdKeepsUnicodeWordCharactersAndDropsLeadingUnderscores) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src/api.rs::get_user", "src_api_rs__get_user"}, {"_private", "private"}, {"/", ""}, {"", ""},
      {"::", ""}, {"Größe", "Größe"}, {"a-b", "a_b"}, {"x/", "x_"}, {"/mcp/é1", "mcp_é1"}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(safe_id(input), expected) << input;
}

TEST(MermaidText, SlugIdIsAsciiLowerAndNeverEmptyOrDigitLed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Foo.Bar", "foo_bar"}, {"__a__b__", "a_b"}, {"", "n"}, {"///", "n"}, {"2fa", "n2fa"}, {"Größe", "gr_e"}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(slug_id(input), expected) << input;
}

TEST(MermaidText, UniqueIdCountsPastIdsOwnedByOtherKeys) {
  IdMap ids;
  EXPECT_EQ(unique_id("src/a", ids), "src_a");
  ids["src_a"] = "src/a";
  EXPECT_EQ(unique_id("src-a", ids), "src_a_2");
  ids["src_a_2"] = "third";
  EXPECT_EQ(unique_id("src-a", ids), "src_a_3");
  EXPECT_EQ(unique_id("src/a", ids), "src_a");
}

TEST(MermaidText, ModuleOfTakesTheTopLevelSegment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"./src/handlers/core.rs", "handlers"}, {"main.rs", "main"}, {"crates/store/src/lib.rs", "store"},
      {"src/lib.rs", "lib"}, {"a.tar.gz", "a.tar"}, {"app.web/x.ts", "app"}, {"src", "src"},
      {".hidden/x", ""}, {"././", ""}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(module_of(input), expected) << input;
}

TEST(MermaidText, LabelsAreEscapedOnceAndBareLabelsQuotedOnlyWhenNeeded) {
  EXPECT_EQ(escape_label("say \"hi\" [x]"), "say &quot;hi&quot; &#91;x&#93;");
  EXPECT_EQ(escape_label("&#91;<b>&"), "&#91;<b>&");
  EXPECT_EQ(bare_label("core.api-v2 x_y"), "core.api-v2 x_y");
  EXPECT_EQ(bare_label("operator()"), "\"operator()\"");
  EXPECT_EQ(bare_label("(group)"), "\"(group)\"");
  EXPECT_EQ(bare_label("[slug]"), "\"&#91;slug&#93;\"");
  EXPECT_EQ(bare_label("say \"x\""), "\"say &quot;x&quot;\"");
}

}  // namespace
}  // namespace diagrams
