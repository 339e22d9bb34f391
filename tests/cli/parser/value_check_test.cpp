// A program-supplied value check: runs after the type check, and its reason
// becomes the parser's invalid-value error for that argument.
#include <gtest/gtest.h>

#include "cli/parser/parse.h"

namespace {

using cli::Arg;
using cli::Command;
using cli::ValueType;

std::optional<std::string> refuse_reserved(std::string_view value) {
  if (value == "reserved") return std::string("that name is taken");
  return std::nullopt;
}

Command demo() {
  Command root("demo", "Demo");
  root.arg(Arg::option("name").long_("name").value_check_(&refuse_reserved));
  root.arg(Arg::option("count").long_("count").type_(ValueType::U8).value_check_(&refuse_reserved));
  return root;
}

TEST(ValueCheck, AcceptedValuesAreStoredUnchanged) {
  auto matches = cli::parse_arguments(demo(), {"--name", " reserved "}, "demo");
  ASSERT_TRUE(matches) << matches.error().text;
  EXPECT_EQ(*matches->text("name"), " reserved ");
}

TEST(ValueCheck, RefusalIsAnInvalidValueErrorWithUsage) {
  auto matches = cli::parse_arguments(demo(), {"--name=reserved"}, "demo");
  ASSERT_FALSE(matches);
  EXPECT_EQ(matches.error().exit_status(), 2);
  EXPECT_NE(matches.error().text.find("invalid value 'reserved' for '--name <NAME>': that name is taken"),
            std::string::npos)
      << matches.error().text;
  EXPECT_NE(matches.error().text.find("Usage: demo [OPTIONS]"), std::string::npos);
}

TEST(ValueCheck, TypeCheckComesFirst) {
  auto matches = cli::parse_arguments(demo(), {"--count", "reserved"}, "demo");
  ASSERT_FALSE(matches);
  EXPECT_NE(matches.error().text.find("invalid digit found in string"), std::string::npos) << matches.error().text;
}

}  // namespace
