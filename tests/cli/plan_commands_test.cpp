// The hidden plan group through the real parser, and its reader.
#include <gtest/gtest.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;

using grammar_cases::group_with;
using grammar_cases::Refused;
using Parsed = grammar_cases::Parsed<bool>;  // the line and whether --human-stranded is set

class PlanParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(PlanParses, IntoStateDump) {
  auto args = Args::try_parse(GetParam().words);
  ASSERT_TRUE(args) << args.error().text;
  const auto& group = std::get<cli::cmd::Plan>(args->command.value());
  EXPECT_TRUE(group.command == cli::PlanCommand(cli::plan::StateDump{.human_stranded = GetParam().expected}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanParses,
                         ::testing::Values(Parsed{{"plan", "state-dump"}, false},
                                           Parsed{{"plan", "state-dump", "--human-stranded"}, true},
                                           Parsed{{"-v", "plan", "state-dump", "--human-stranded"}, true}));

class PlanRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(PlanRefusals, AreParseErrorsWithStatusTwo) {
  grammar_cases::expect_refused(GetParam().words, GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRefusals,
    ::testing::Values(Refused{{"plan", "show"}, "unrecognized subcommand 'show'"},
                      Refused{{"plan", "--human-stranded"}, "unexpected argument '--human-stranded' found"},
                      Refused{{"plan", "state-dump", "--human-stranded=1"}, "unexpected value '1'"},
                      Refused{{"plan", "state-dump", "x"}, "unexpected argument 'x' found"},
                      Refused{{"plan", "state-dump", "--human-stranded", "--human-stranded"},
                              "cannot be used multiple times"}));

TEST(PlanGrammar, HiddenFromTheCommandListButItsHelpShowsItsTexts) {
  auto top = Args::try_parse({"--help"});
  EXPECT_EQ(top.error().text.find("  plan "), std::string::npos);

  auto help = Args::try_parse({"plan", "state-dump", "--help"});
  ASSERT_FALSE(help);
  ASSERT_TRUE(help.error().to_stdout());
  EXPECT_TRUE(help.error().text.starts_with("Dump .cvn/state.json to stdout\n\nUsage: cvn plan state-dump [OPTIONS]\n"))
      << help.error().text;
  EXPECT_NE(help.error().text.find("--human-stranded  If pending_notifications is non-empty, print a "
                                   "human-readable warning block; exit 0 either way\n"),
            std::string::npos);

  auto group = Args::try_parse({"plan", "help"});
  EXPECT_NE(group.error().text.find("  state-dump  Dump .cvn/state.json to stdout\n"), std::string::npos);
}

TEST(PlanReader, ReportsWhatTheParserWouldHaveRefused) {
  EXPECT_EQ(cli::read_plan_command(cli::Matches{}).error(), "a subcommand is required but one was not provided");
  EXPECT_EQ(cli::read_plan_command(group_with("state_dump")).error(),
            "the subcommand 'state_dump' wasn't recognized");
  EXPECT_TRUE(cli::read_plan_command(group_with("state-dump")).value() ==
              cli::PlanCommand(cli::plan::StateDump{.human_stranded = false}));
  EXPECT_THROW(cli::read_plan(group_with("x")), cli::MissingSubcommand);
}

}  // namespace
