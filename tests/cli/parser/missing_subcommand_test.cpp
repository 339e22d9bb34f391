// A group's reader that finds no nested command fails with the parser's
// missing-subcommand error rather than reading past the end.
#include <gtest/gtest.h>

#include "cli/parser/parse.h"

namespace {

TEST(ParserMissingSubcommand, SubcommandOrFailThrowsWithTheParsersText) {
  cli::Matches empty;
  try {
    (void)empty.subcommand_or_fail();
    FAIL() << "expected MissingSubcommand";
  } catch (const cli::MissingSubcommand& missing) {
    EXPECT_STREQ(missing.what(), "a subcommand is required but one was not provided");
  }
}

TEST(ParserMissingSubcommand, SubcommandOrFailReturnsTheMatchedCommand) {
  cli::Command root("tool", "");
  root.subcommand(cli::Command("run", "")).subcommand_required_();
  auto matches = cli::parse_arguments(root, {"run"}, "tool");
  ASSERT_TRUE(matches) << matches.error().text;
  EXPECT_EQ(matches->subcommand_or_fail().command_name, "run");
}

}  // namespace
