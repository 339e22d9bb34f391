// JSON text from outside under the one nesting limit: 127 open arrays and
// objects anywhere in the text; deeper is refused whole, never read (the
// library's copies and writes of such a value ran off the stack).
#include "base/json_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string nested(int depth, const std::string& inner = "") {
  std::string text;
  for (int level = 0; level < depth; ++level) text += level % 2 ? "{\"k\":" : "[";
  text += inner.empty() ? "1" : inner;
  for (int level = depth - 1; level >= 0; --level) text += level % 2 ? "}" : "]";
  return text;
}

TEST(JsonText, NestingLimitHoldsAnywhereInTheText) {
  struct Case {
    std::string text;
    bool within;
  };
  const Case cases[] = {
      {nested(127), true},
      {nested(128), false},
      {R"({"id":1,"other":)" + nested(127) + "}", false},  // 128 with the outer brace
      {R"({"id":1,"other":)" + nested(126) + "}", true},
      {nested(25000), false},
      // Brackets inside strings are text, escaped quotes included.
      {"[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]", true},
      {"[\"\\\\\"," + nested(127) + "]", false},  // an escaped backslash ends nothing early
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(base::json_nesting_within(c.text), c.within);
    EXPECT_EQ(base::accept_json(c.text), c.within);
    EXPECT_EQ(base::parse_json_or_discarded(c.text).is_discarded(), !c.within);
    EXPECT_EQ(base::parse_ordered_json_or_discarded(c.text).is_discarded(), !c.within);
    if (c.within) {
      EXPECT_NO_THROW((void)base::parse_json_or_throw(c.text));
    } else {
      try {
        (void)base::parse_json_or_throw(c.text);
        ADD_FAILURE() << "no parse error";
      } catch (const nlohmann::json::parse_error& error) {
        EXPECT_NE(std::string(error.what()).find("nesting deeper than 127 levels"), std::string::npos) << error.what();
      }
    }
  }
}

TEST(JsonText, TextThatIsNotJsonIsStillTheParsersToRefuse) {
  EXPECT_TRUE(base::json_nesting_within("]]]} not json"));
  EXPECT_TRUE(base::parse_json_or_discarded("]]]} not json").is_discarded());
  EXPECT_THROW((void)base::parse_ordered_json_or_throw("{"), nlohmann::json::parse_error);
}

}  // namespace
