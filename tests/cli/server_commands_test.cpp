// The grammar of the server, client and project-registry commands (list ...
// prompt), through the real parser.
#include <gtest/gtest.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
using grammar_cases::expect_records;
using grammar_cases::help_of;
using grammar_cases::Refused;

TEST(ServerCommands, CommandsWithoutArguments) {
  expect_records<cli::cmd::List>({{{"list"}, {}}});
  expect_records<cli::cmd::Register>({{{"register"}, {}}});
  expect_records<cli::cmd::Tools>({{{"tools"}, {}}});
}

TEST(ServerCommands, Forget) {
  expect_records<cli::cmd::Forget>({
      {{"forget", "2"}, {.project = "2"}},
      {{"forget", "../some/project"}, {.project = "../some/project"}},
      {{"forget", ""}, {.project = ""}},
  });
}

TEST(ServerCommands, Mcp) {
  expect_records<cli::cmd::Mcp>({
      // Without --compress the environment decides; "none" given is "none".
      {{"mcp"}, {.path = ".", .path_flag = std::nullopt, .compress = std::nullopt, .no_watch = false, .supervised = false}},
      {{"mcp", "--compress", "none"}, {.path = ".", .compress = "none"}},
      // The hidden -p leaves the positional at its default.
      {{"mcp", "-p", "/x"}, {.path = ".", .path_flag = "/x"}},
      {{"mcp", "--path-flag=/y", "proj"}, {.path = "proj", .path_flag = "/y"}},
      {{"mcp", "proj", "--compress", "smart", "--no-watch", "--supervised"},
       {.path = "proj", .compress = "smart", .no_watch = true, .supervised = true}},
      // The dispatcher gives these words a meaning; to the grammar they are paths.
      {{"mcp", "register"}, {.path = "register"}},
      {{"mcp", "self-test"}, {.path = "self-test"}},
      {{"mcp", "--compress", "bogus"}, {.path = ".", .compress = "bogus"}},
  });
}

TEST(ServerCommands, Daemon) {
  expect_records<cli::cmd::Daemon>({
      {{"daemon"}, {.action = "status", .path = ".", .no_watch = false}},
      {{"daemon", "start", "-p", "root", "--no-watch"}, {.action = "start", .path = "root", .no_watch = true}},
      {{"daemon", "--path", "r", "whatever"}, {.action = "whatever", .path = "r", .no_watch = false}},
  });
}

TEST(ServerCommands, InstallAndUninstall) {
  expect_records<cli::cmd::Install>({
      {{"install"}, {.global = false, .redis_port = 6381, .compress = "smart"}},
      {{"install", "--global", "--redis-port", "0", "--compress=none"},
       {.global = true, .redis_port = 0, .compress = "none"}},
      {{"install", "--redis-port=65535"}, {.global = false, .redis_port = 65535, .compress = "smart"}},
  });
  expect_records<cli::cmd::Uninstall>({
      {{"uninstall"}, {.global = false}},
      {{"uninstall", "--global"}, {.global = true}},
  });
}

TEST(ServerCommands, DoctorKillGuardHooks) {
  expect_records<cli::cmd::Doctor>({
      {{"doctor"}, {.path = "."}},
      {{"doctor", "-p", "x"}, {.path = "x"}},
  });
  expect_records<cli::cmd::Kill>({
      {{"kill"}, {.path = ".", .all = false}},
      {{"kill", "--all"}, {.path = ".", .all = true}},
      {{"kill", "--path", "p"}, {.path = "p", .all = false}},
  });
  expect_records<cli::cmd::Guard>({
      {{"guard"}, {.off = false, .status = false}},
      {{"guard", "--off", "--status"}, {.off = true, .status = true}},
  });
  expect_records<cli::cmd::Hooks>({
      {{"hooks"}, {.off = false, .status = false}},
      {{"hooks", "--status"}, {.off = false, .status = true}},
  });
}

TEST(ServerCommands, Prompt) {
  using cli::prompt::List;
  using cli::prompt::Run;
  expect_records<cli::cmd::Prompt>({
      {{"prompt", "list"}, {.command = List{}}},
      {{"prompt", "run", "X", "Y"}, {.command = Run{.name = "X", .target = "Y", .path = "."}}},
      {{"prompt", "run", "-p", "proj", "explain", "Parser::run"},
       {.command = Run{.name = "explain", .target = "Parser::run", .path = "proj"}}},
  });
}

class ServerCommandRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(ServerCommandRefusals, EndWithStatusTwoAndTheParsersMessage) {
  grammar_cases::expect_refused(GetParam().words, GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerCommandRefusals,
    ::testing::Values(
        Refused{{"list", "extra"}, "unexpected argument 'extra' found"},
        Refused{{"tools", "--json"}, "unexpected argument '--json' found"},
        Refused{{"register", "-p", "x"}, "unexpected argument '-p' found"},
        Refused{{"forget"}, "the following required arguments were not provided:\n  <PROJECT>"},
        Refused{{"mcp", "-p", "a", "--path-flag", "b"}, "cannot be used multiple times"},
        Refused{{"mcp", "-p", ""}, "invalid value ''"},
        Refused{{"mcp", "--no-watch=1"}, "unexpected value '1'"},
        Refused{{"daemon", "start", "stop"}, "unexpected argument 'stop' found"},
        Refused{{"install", "--redis-port", "65536"}, "65536 is not in 0..=65535"},
        Refused{{"install", "--redis-port", "abc"}, "invalid digit found in string"},
        Refused{{"install", "--redis-port", "-1"}, "a value is required for '--redis-port <REDIS_PORT>'"},
        Refused{{"install", "--compress", "\xc3"}, "invalid UTF-8"},
        Refused{{"uninstall", "--global", "--global"}, "cannot be used multiple times"},
        Refused{{"doctor", "--all"}, "unexpected argument '--all' found"},
        Refused{{"kill", "--all=yes"}, "unexpected value 'yes'"},
        Refused{{"guard", "--on"}, "unexpected argument '--on' found"},
        Refused{{"prompt", "run"}, "the following required arguments were not provided:\n  <NAME>\n  <TARGET>"},
        Refused{{"prompt", "run", "X"}, "the following required arguments were not provided:\n  <TARGET>"},
        Refused{{"prompt", "nope"}, "unrecognized subcommand 'nope'"},
        Refused{{"prompt", "list", "x"}, "unexpected argument 'x' found"}));

TEST(ServerCommands, McpHelpLeavesOutTheHiddenOptions) {
  std::string text = help_of({"mcp", "--help"});
  EXPECT_TRUE(text.starts_with("Start MCP server for AI assistant integration\n\nUsage: cvn mcp [OPTIONS] [PATH]\n"))
      << text;
  EXPECT_EQ(text.find("-p"), std::string::npos) << text;
  EXPECT_EQ(text.find("path-flag"), std::string::npos) << text;
  EXPECT_EQ(text.find("supervised"), std::string::npos) << text;
  for (const char* piece : {"Directory of the project (default: current directory) [default: .]",
                            "--compress <COMPRESS>", "Compression mode (none, toon, summarize, smart, minify); "
                            "without it CV_COMPRESS decides (smart when unset)", "--no-watch", "Skip the auto-index pass on startup."})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;

  std::string install = help_of({"install", "-h"});
  EXPECT_NE(install.find("--redis-port <REDIS_PORT>"), std::string::npos) << install;
  EXPECT_NE(install.find("[default: smart]"), std::string::npos) << install;
}

TEST(ServerCommands, PromptHelpShowsTheLongDescriptionOnlyWithLongHelp) {
  const std::string about = "Render or list project-aware prompt components";
  std::string long_help = help_of({"prompt", "--help"});
  EXPECT_TRUE(long_help.starts_with(
      about + ".\n\nPrompt components are Markdown templates with {{slots}} that auto-fill from the call graph "
              "(callers, callees, body, tests, etc.). The output is meant to be piped or pasted directly into an AI "
              "coding assistant.\n\nUsage: cvn prompt <COMMAND>\n"))
      << long_help;
  EXPECT_NE(long_help.find("list  List shipped prompt components"), std::string::npos) << long_help;
  EXPECT_NE(long_help.find("run   Render a single component for a target symbol; prints Markdown to stdout"),
            std::string::npos)
      << long_help;

  EXPECT_TRUE(help_of({"prompt", "-h"}).starts_with(about + "\n\nUsage:"));
  EXPECT_EQ(help_of({"help", "prompt"}), long_help);

  std::string run = help_of({"prompt", "run", "--help"});
  EXPECT_NE(run.find("Usage: cvn prompt run [OPTIONS] <NAME> <TARGET>"), std::string::npos) << run;
  EXPECT_NE(run.find("Component name (see `cvn prompt list`)"), std::string::npos) << run;
  EXPECT_NE(run.find("Symbol the component is about (function/class/method name)"), std::string::npos) << run;
  EXPECT_NE(run.find("Project directory [default: .]"), std::string::npos) << run;
}

TEST(ServerCommands, PromptWithoutNestedCommandPrintsGroupHelpOnStandardError) {
  auto args = Args::try_parse({"prompt"});
  ASSERT_FALSE(args);
  EXPECT_EQ(args.error().kind, ParseStop::Kind::MissingSubcommand);
  EXPECT_EQ(args.error().exit_status(), 2);
  EXPECT_FALSE(args.error().to_stdout());
  EXPECT_NE(args.error().text.find("List shipped prompt components"), std::string::npos) << args.error().text;
}

TEST(ServerCommands, RegisterIsHiddenFromTheCommandList) {
  std::string text = help_of({"--help"});
  EXPECT_EQ(text.find("  register "), std::string::npos);
  EXPECT_NE(text.find("  doctor "), std::string::npos);
}

TEST(ServerCommands, PromptReaderRefusesAMissingNestedCommand) {
  EXPECT_THROW(cli::read_prompt(cli::Matches{}), cli::MissingSubcommand);
}

}  // namespace
