// The update command through the real parser.
#include <gtest/gtest.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;

using grammar_cases::Refused;
using Parsed = grammar_cases::Parsed<bool>;  // the line and whether --yes is set

// The expected value is a plain bool, as --yes is the only setting of update that these cases
// compare.
class UpdateParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(UpdateParses, ShortAndLongYesAreTheSame) {
  auto args = Args::try_parse(GetParam().words);
  ASSERT_TRUE(args) << args.error().text;
  // value() and std::get throw if there is no command or a different one, so a wrong command fails
  // the test instead of being compared.
  EXPECT_TRUE(std::get<cli::cmd::Update>(args->command.value()) == cli::cmd::Update{.yes = GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateParses,
                         ::testing::Values(Parsed{{"update"}, false}, Parsed{{"update", "-y"}, true},
                                           Parsed{{"update", "--yes"}, true}));

class UpdateRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(UpdateRefusals, AreParseErrorsWithStatusTwo) {
  grammar_cases::expect_refused(GetParam().words, GetParam().expected_text);
}

// "-yy" is a bundle of two short options and so counts as a repeat, just like "-y --yes". update
// takes no positional words, which is why "now" is refused.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateRefusals,
                         ::testing::Values(Refused{{"update", "-y", "--yes"}, "cannot be used multiple times"},
                                           Refused{{"update", "-yy"}, "cannot be used multiple times"},
                                           Refused{{"update", "now"}, "unexpected argument 'now' found"},
                                           Refused{{"update", "--version"}, "unexpected argument '--version'"}));

TEST(UpdateHelp, ShowsTheTextsAsGiven) {
  auto help = Args::try_parse({"update", "--help"});
  ASSERT_FALSE(help);
  ASSERT_TRUE(help.error().to_stdout());
  // Compares the entire text, so every blank counts: "--yes" is followed by three and the one
  // character longer "--help" by two. Any new option of update must be added here.
  EXPECT_EQ(help.error().text,
            "Check for a newer release and replace this binary in place\n"
            "\n"
            "Usage: cvn update [OPTIONS]\n"
            "\n"
            "Options:\n"
            "  -y, --yes   Skip the confirmation prompt\n"
            "  -h, --help  Print help\n");
}

}  // namespace
