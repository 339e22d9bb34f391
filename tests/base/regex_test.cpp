#include "base/regex.h"

#include <gtest/gtest.h>

namespace {

base::Regex compiled(std::string_view pattern, base::RegexOptions options = {}) {
  auto regex = base::Regex::compile(pattern, options);
  EXPECT_TRUE(regex) << regex.error().one_line();
  return std::move(*regex);
}

std::vector<std::string> texts(const std::vector<base::RegexMatch>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.emplace_back(m.text());
  return out;
}

TEST(Regex, CompileFailureNamesTheOffset) {
  auto bad = base::Regex::compile("a(b");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("offset 3"), std::string::npos) << bad.error().message();
}

TEST(Regex, CapturesAndGroupsThatDidNotTakePart) {
  auto regex = compiled(R"((\w+)=(\d+)?(x)?)");
  auto m = regex.find("  key=42");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->begin(), 2u);
  EXPECT_EQ(m->text(), "key=42");
  EXPECT_EQ(m->group_count(), 3u);
  EXPECT_EQ(m->group(1), "key");
  EXPECT_EQ(m->group(2), "42");
  EXPECT_FALSE(m->has_group(3));
  EXPECT_EQ(m->group(3), "");
  EXPECT_FALSE(m->has_group(9));
}

TEST(Regex, UnicodeClassesKnowEveryScript) {
  auto word = compiled(R"(^\w+$)");
  EXPECT_TRUE(word.is_match("Ünïcødé"));
  EXPECT_TRUE(word.is_match("日本語"));
  auto caseless = compiled("straße", {.caseless = true});
  EXPECT_TRUE(caseless.is_match("STRAßE"));
}

TEST(Regex, FindAllAdvancesPastEmptyMatchesByWholeCharacters) {
  EXPECT_EQ(texts(compiled("a*").find_all("baaé")), (std::vector<std::string>{"", "aa", "", ""}));
  EXPECT_EQ(texts(compiled(R"(\d+)").find_all("a1b22c333")), (std::vector<std::string>{"1", "22", "333"}));
  EXPECT_TRUE(compiled("x").find_all("").empty());
}

TEST(Regex, StartOffsetAndFullMatch) {
  auto regex = compiled(R"(\d+)");
  auto second = regex.find("1 22", 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text(), "22");
  EXPECT_FALSE(regex.find("1", 5));
  EXPECT_TRUE(regex.full_match("123"));
  EXPECT_FALSE(regex.full_match("123a"));
}

TEST(Regex, InvalidUtf8SubjectFindsNothing) {
  auto regex = compiled("a");
  EXPECT_FALSE(regex.is_match("a\xFF"));
  EXPECT_TRUE(regex.find_all("a\xFF").empty());
}

TEST(EscapeRegex, EscapedTextMatchesOnlyItself) {
  for (std::string_view text : {"a.b*c", "(x|y)[z]", "$^\\{}+?", "tab\there # not a comment", "é.ü"}) {
    auto exact = compiled(base::escape_regex(text));
    EXPECT_TRUE(exact.full_match(text)) << text;
    auto extended = compiled(base::escape_regex(text), {.extended = true});
    EXPECT_TRUE(extended.full_match(text)) << text;
  }
  EXPECT_FALSE(compiled(base::escape_regex("a.b")).is_match("axb"));
}

}  // namespace
