// A command's own value check runs after the type check and turns a refusal
// into the parser's invalid-value error.
#include <gtest/gtest.h>

#include "cli/parser/parse.h"

namespace {

cli::Command command_with_checked_option() {
  cli::Command root("tool", "");
  root.arg(cli::Arg::option("level").long_("level").type_(cli::ValueType::U8).value_name_("LEVEL")
               .value_check_([](std::string_view value) -> std::optional<std::string> {
                 if (value == "13") return "13 is unlucky";
                 return std::nullopt;
               }));
  return root;
}

TEST(ParserValueCheck, RefusedValueIsAnInvalidValueError) {
  auto matches = cli::parse_arguments(command_with_checked_option(), {"--level", "13"}, "tool");
  ASSERT_FALSE(matches);
  EXPECT_EQ(matches.error().exit_status(), 2);
  EXPECT_NE(matches.error().text.find("invalid value '13' for '--level <LEVEL>': 13 is unlucky"), std::string::npos)
      << matches.error().text;
}

TEST(ParserValueCheck, AcceptedValueIsStoredAndTypeCheckComesFirst) {
  auto root = command_with_checked_option();
  auto accepted = cli::parse_arguments(root, {"--level=12"}, "tool");
  ASSERT_TRUE(accepted) << accepted.error().text;
  EXPECT_EQ(accepted->number<std::uint8_t>("level"), 12);

  auto wrong_type = cli::parse_arguments(root, {"--level", "300"}, "tool");
  ASSERT_FALSE(wrong_type);
  EXPECT_NE(wrong_type.error().text.find("300 is not in 0..=255"), std::string::npos) << wrong_type.error().text;
}

}  // namespace
