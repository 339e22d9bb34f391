// Typed values through a small command declared here.
#include <gtest/gtest.h>

#include "cli/parser/parse.h"

namespace {

using cli::Arg;
using cli::Command;
using cli::ValueType;

Command sample() {
  Command root("t", "test");
  root.arg(Arg::option("ratio").long_("ratio").type_(ValueType::F32));
  root.arg(Arg::option("delta").long_("delta").type_(ValueType::I64));
  return root;
}

bool accepted(const std::string& option, const std::string& value) {
  return cli::parse_arguments(sample(), {"--" + option + "=" + value}, "t").has_value();
}

TEST(ParserValueTypes, FloatsAreDecimalFormsOrTheNamedSpecialValues) {
  for (const char* ok : {"1.5", "-2", ".5", "5.", "1e-3", "+0.25", "inf", "NaN", "-infinity"})
    EXPECT_TRUE(accepted("ratio", ok)) << ok;
  for (const char* bad : {"", " 1.5", "1.5 ", "0x1p3", "1e", "e5", ".", "1.5.2", "abc"})
    EXPECT_FALSE(accepted("ratio", bad)) << bad;
}

TEST(ParserValueTypes, SignedIntegersTakeOneSign) {
  for (const char* ok : {"5", "+5", "-5", "-9223372036854775808"}) EXPECT_TRUE(accepted("delta", ok)) << ok;
  for (const char* bad : {"+-5", "--5", "5x", "9223372036854775808", ""}) EXPECT_FALSE(accepted("delta", bad)) << bad;
}

}  // namespace
