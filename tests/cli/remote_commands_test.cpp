// The remote group through the real parser: parsed records, refusals, help.
#include <gtest/gtest.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
using cli::RemoteCommand;
namespace remote = cli::remote;

using grammar_cases::group_with;
using grammar_cases::in_group;
using grammar_cases::Refused;
using Parsed = grammar_cases::Parsed<RemoteCommand>;  // words after "remote"

class RemoteParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(RemoteParses, IntoTheNestedRecord) {
  grammar_cases::expect_nested_record<cli::cmd::Remote>(in_group("remote", GetParam().words), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteParses,
    ::testing::Values(
        Parsed{{"get"}, remote::Get{}},
        Parsed{{"set", "https://cortex.example"}, remote::Set{.url = "https://cortex.example", .token = std::nullopt}},
        Parsed{{"set", "u", "--token", ""}, remote::Set{.url = "u", .token = ""}},
        Parsed{{"set", "--token=t", "u"}, remote::Set{.url = "u", .token = "t"}},
        Parsed{{"clear"}, remote::Clear{}},
        Parsed{{"test"}, remote::Test{}},
        Parsed{{"enable"}, remote::Enable{.yes = false, .read_only = false}},
        Parsed{{"enable", "--read-only"}, remote::Enable{.yes = false, .read_only = true}},
        Parsed{{"enable", "--read-only", "--yes"}, remote::Enable{.yes = true, .read_only = true}},
        Parsed{{"disable"}, remote::Disable{}},
        Parsed{{"status"}, remote::Status{}}));

class RemoteRefusals : public ::testing::TestWithParam<Refused> {};  // words after "remote"

TEST_P(RemoteRefusals, AreParseErrorsWithStatusTwo) {
  grammar_cases::expect_refused(in_group("remote", GetParam().words), GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteRefusals,
    ::testing::Values(
        Refused{{"status", "--yes"}, "unexpected argument '--yes' found"},
        Refused{{"set"}, "the following required arguments were not provided:\n  <URL>"},
        Refused{{"set", "a", "b"}, "unexpected argument 'b' found"},
        Refused{{"set", "u", "--token"}, "a value is required for '--token <TOKEN>'"},
        Refused{{"enable", "-y"}, "unexpected argument '-y' found"},
        Refused{{"enable", "--yes", "--yes"}, "cannot be used multiple times"},
        Refused{{"get", "x"}, "unexpected argument 'x' found"},
        Refused{{"Get"}, "unrecognized subcommand 'Get'"},
        Refused{{"push"}, "unrecognized subcommand 'push'"}));

TEST(RemoteGrammar, WithoutACommandPrintsTheGroupHelpOnStandardError) {
  auto args = Args::try_parse({"remote"});
  ASSERT_FALSE(args);
  EXPECT_EQ(args.error().kind, ParseStop::Kind::MissingSubcommand);
  EXPECT_EQ(args.error().exit_status(), 2);
  EXPECT_FALSE(args.error().to_stdout());
}

TEST(RemoteHelp, ListsTheSevenCommandsInOrder) {
  for (auto words : {std::vector<std::string>{"remote", "help"}, std::vector<std::string>{"remote", "--help"}}) {
    auto args = Args::try_parse(words);
    ASSERT_FALSE(args);
    ASSERT_TRUE(args.error().to_stdout());
    const std::string& text = args.error().text;
    EXPECT_TRUE(text.starts_with("Manage the cortex remote that `cvn signal` / `cvn absorb` talk to\n")) << text;
    size_t previous = 0;
    for (const char* row : {"  get      Show the current remote\n", "  set      Set the remote URL. Pass `--token` to "
                                                                      "store the auth credential sent with every "
                                                                      "request; without it, requests carry none\n",
                            "  clear    Wipe the remote config. `cvn signal` / `cvn absorb` will refuse to run until "
                            "a new remote is set\n",
                            "  test     Probe the remote — call `/health` then `/product/scheduler/status`",
                            "  enable   Opt this machine in to dashboard-driven shell execution. Off by default; "
                            "writes `~/.cvn/remote/enrolled.json` after typed consent\n",
                            "  disable  Opt this machine out and remove the enrollment marker. Idempotent\n",
                            "  status   Print enrolled / not enrolled\n", "  help "}) {
      size_t at = text.find(row);
      ASSERT_NE(at, std::string::npos) << row << "\n" << text;
      EXPECT_GT(at, previous) << row;
      previous = at;
    }
  }
}

TEST(RemoteHelp, EnableShowsItsFlagTexts) {
  auto args = Args::try_parse({"remote", "enable", "--help"});
  ASSERT_FALSE(args);
  const std::string& text = args.error().text;
  EXPECT_NE(text.find("--yes        Skip the interactive confirm (still prints the disclosure)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("--read-only  Enroll in least-privilege read-only mode: the dashboard may run only read tools "
                      "(no shell, no file edits)\n"),
            std::string::npos);
}

TEST(RemoteReader, ReportsWhatTheParserWouldHaveRefused) {
  EXPECT_EQ(cli::read_remote_command(cli::Matches{}).error(), "a subcommand is required but one was not provided");
  EXPECT_EQ(cli::read_remote_command(group_with("STATUS")).error(), "the subcommand 'STATUS' wasn't recognized");
  EXPECT_EQ(cli::read_remote_command(group_with("set")).error(),
            "the following required argument was not provided: url");
  EXPECT_TRUE(std::holds_alternative<remote::Status>(cli::read_remote_command(group_with("status")).value()));
}

}  // namespace
