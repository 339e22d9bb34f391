// The bound on one file's parse: the setting's reading, a parse that runs
// out of time failing with its own message while the same parser goes on
// to read the next file whole, and the tools' fresh parses bounded alike.
// The slow text is a long one-line Scala file, on which the grammar's
// scanner takes time growing with the square of the line (seconds here).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "parse/cfg/fresh_parse.h"
#include "parse/parse_source_file.h"
#include "parse/parse_time_limit.h"

namespace {

using std::chrono::milliseconds;

class LimitSetting {
 public:
  explicit LimitSetting(const char* value) {
    if (value) ::setenv("CVN_MAX_PARSE_MS", value, 1);
    else ::unsetenv("CVN_MAX_PARSE_MS");
  }
  ~LimitSetting() { ::unsetenv("CVN_MAX_PARSE_MS"); }
};

// About 42 KB on one line: several seconds of processor time to parse.
std::string slow_scala() {
  std::string text = "object A { ";
  for (int i = 0; i < 2500; ++i) text += "val x" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  return text + "}";
}

TEST(ParseTimeLimit, ReadsItsSettingLikeTheOtherLimits) {
  const struct {
    const char* value;
    long long ms;
  } cases[] = {{nullptr, 5000}, {"250", 250}, {"+7", 7}, {"0", 0}, {" 250", 5000}, {"-1", 5000}, {"abc", 5000}, {"", 5000}};
  for (const auto& c : cases) {
    LimitSetting setting(c.value);
    EXPECT_EQ(parser::parse_time_limit(), milliseconds(c.ms)) << (c.value ? c.value : "(unset)");
  }
}

TEST(ParseTimeLimit, AParseOverTheBoundFailsAndTheParserReadsTheNextFileWhole) {
  LimitSetting setting("150");
  parser::ParserCache cache;
  auto slow = parser::parse_source_file(cache, "./src/slow.scala", slow_scala());
  ASSERT_FALSE(slow.has_value());
  EXPECT_TRUE(parser::is_parse_time_out(slow.error().message())) << slow.error().message();
  EXPECT_EQ(slow.error().message(), "parsing took over 150 ms of processor time (CVN_MAX_PARSE_MS)");
  // A parser left mid-parse would resume the old text on the next call.
  auto next = parser::parse_source_file(cache, "./src/next.scala", "object B {\n  def run(): Int = 1\n}\n");
  ASSERT_TRUE(next.has_value()) << next.error().message();
  bool found = false;
  for (const auto& entity : next->entities) found = found || entity.name == "run";
  EXPECT_TRUE(found);
}

TEST(ParseTimeLimit, AFreshParseOverTheBoundGivesNoTree) {
  LimitSetting setting("150");
  EXPECT_EQ(cfg::parse_fresh(parser::Language::Scala, slow_scala()), nullptr);
  EXPECT_NE(cfg::parse_fresh(parser::Language::Scala, "object B { val x = 1 }\n"), nullptr);
}

}  // namespace
