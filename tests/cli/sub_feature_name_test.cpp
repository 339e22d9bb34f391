// Sub-feature names, through the parser the way `--sub` registers them.
#include <gtest/gtest.h>

#include "cli/parser/parse.h"
#include "cli/sub_feature_name.h"

namespace {

using cli::Arg;
using cli::Command;

// Builds a small command with one checked option, so the refusal is seen inside a complete parser
// error and without the real command line. The checker is passed as a function pointer and gives
// only the cause; the parser adds the rest of the message.
Command chapter() {
  Command command("chapter", "Book chapter");
  command.arg(Arg::option("sub").long_("sub").value_name_("SUB").value_check_(&cli::sub_feature_name_refusal));
  return command;
}

class AcceptedNames : public ::testing::TestWithParam<std::string> {};

TEST_P(AcceptedNames, AreKeptExactlyAsTyped) {
  auto matches = cli::parse_arguments(chapter(), {"--sub", GetParam()}, "chapter");
  ASSERT_TRUE(matches) << matches.error().text;
  EXPECT_EQ(*matches->text("sub"), GetParam());
  // The direct function must agree with the parser on the same input; here it gets no Arg, as none
  // is needed on success.
  EXPECT_EQ(cli::parse_sub_feature_name(nullptr, GetParam()).value(), GetParam());
}

// These are near misses: other case, extra text, a missing bracket, the empty name. " auth " shows
// that trimming serves only the comparison and never changes the stored name.
INSTANTIATE_TEST_SUITE_P(Cases, AcceptedNames,
                         ::testing::Values("(None)", "none", "(none) x", "", " auth ", "x(none)", "(none"));

class RefusedNames : public ::testing::TestWithParam<std::string> {};

TEST_P(RefusedNames, AreInvalidValuesShownUntrimmed) {
  auto matches = cli::parse_arguments(chapter(), {"--sub", GetParam()}, "chapter");
  ASSERT_FALSE(matches);
  EXPECT_EQ(matches.error().exit_status(), 2);
  // The name is matched without its surrounding white space but quoted with it, so " (none) "
  // appears in the message with both blanks.
  std::string expected = "invalid value '" + GetParam() + "' for '--sub <SUB>': \"(none)\" is a reserved sub-feature name";
  EXPECT_NE(matches.error().text.find(expected), std::string::npos) << matches.error().text;
  EXPECT_NE(matches.error().text.find("Usage: chapter [OPTIONS]"), std::string::npos);
}

// Every Unicode white-space character counts, not only ASCII ones.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedNames,
                         ::testing::Values("(none)", " (none) ", "\t(none)\n", "\u00A0(none)\u3000",
                                           "\u2028\u2003(none)\u0085"));

TEST(SubFeatureName, CauseTextAndArgumentNaming) {
  auto cause = cli::sub_feature_name_refusal("(none)");
  ASSERT_TRUE(cause);
  EXPECT_EQ(*cause, "\"(none)\" is a reserved sub-feature name");
  // The quoted name takes 8 characters and the rest of the sentence 31, which makes 39.
  EXPECT_EQ(cause->size(), 39u);

  EXPECT_EQ(cli::parse_sub_feature_name(nullptr, " (none)").error(),
            "invalid value ' (none)' for '...': \"(none)\" is a reserved sub-feature name");
  // No value name is set, yet the message shows <SUB>, derived from the option itself. With a null
  // Arg the place of the option is taken by '...'.
  Arg sub = Arg::option("sub").long_("sub");
  EXPECT_EQ(cli::parse_sub_feature_name(&sub, "(none)").error(),
            "invalid value '(none)' for '--sub <SUB>': \"(none)\" is a reserved sub-feature name");
}

TEST(SubFeatureName, InvalidUtf8IsRefused) {
  EXPECT_EQ(cli::parse_sub_feature_name(nullptr, "\xff(none)").error(),
            "invalid UTF-8 was detected in one or more arguments");
  // 0xc3 opens a two-byte sequence that never gets its second byte. The checker refuses this by
  // itself, even though the name is not the reserved one.
  EXPECT_TRUE(cli::sub_feature_name_refusal("a\xc3"));
}

}  // namespace
