// The grammar of the project and index commands (watch, hook, init, skills,
// stats, export, import), through the real parser.
#include <gtest/gtest.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
using grammar_cases::expect_records;
using grammar_cases::Refused;

TEST(ProjectCommands, Watch) {
  expect_records<cli::cmd::Watch>({
      {{"watch", "."}, {.path = "."}},
      {{"watch", "some dir/with space"}, {.path = "some dir/with space"}},
  });
}

TEST(ProjectCommands, Hook) {
  expect_records<cli::cmd::Hook>({
      {{"hook", "ban-memory"}, {.name = "ban-memory", .rest = {}}},
      {{"hook", "precompact", "--marker", "-x", "y"}, {.name = "precompact", .rest = {"--marker", "-x", "y"}}},
      // Once the trailing list has begun, even `--help` is one of its values.
      {{"hook", "block", "m", "--help"}, {.name = "block", .rest = {"m", "--help"}}},
      {{"hook", "not-a-known-hook"}, {.name = "not-a-known-hook", .rest = {}}},
  });
}

TEST(ProjectCommands, Init) {
  expect_records<cli::cmd::Init>({
      {{"init"}, {.path = ".", .name = std::nullopt, .force = false, .backend = "local"}},
      {{"init", "-f", "--backend", "shared", "../p", "-n", "demo"},
       {.path = "../p", .name = "demo", .force = true, .backend = "shared"}},
      {{"init", "--backend", "anything"}, {.path = ".", .name = std::nullopt, .force = false, .backend = "anything"}},
      {{"init", "--name=", "--force"}, {.path = ".", .name = "", .force = true, .backend = "local"}},
  });
}

TEST(ProjectCommands, SkillsSync) {
  using cli::skills::Sync;
  expect_records<cli::cmd::Skills>({
      {{"skills", "sync", "-f"}, {.command = Sync{.path = ".", .force = true}}},
      {{"skills", "sync"}, {.command = Sync{.path = ".", .force = false}}},
      {{"skills", "sync", "--path", "proj"}, {.command = Sync{.path = "proj", .force = false}}},
  });
}

TEST(ProjectCommands, StatsExportImport) {
  expect_records<cli::cmd::Stats>({
      {{"stats"}, {.path = "."}},
      {{"stats", "-p", "b"}, {.path = "b"}},
  });
  expect_records<cli::cmd::Export>({
      {{"export"}, {.path = ".", .output = std::nullopt}},
      {{"export", "-o", "out.json"}, {.path = ".", .output = "out.json"}},
      {{"export", "--path=p", "--output", "o.json"}, {.path = "p", .output = "o.json"}},
  });
  expect_records<cli::cmd::Import>({
      {{"import", "graph.json"}, {.input = "graph.json", .graph_name = std::nullopt}},
      {{"import", "graph.json", "-g", "other"}, {.input = "graph.json", .graph_name = "other"}},
      {{"import", "--graph-name", "", "graph.json"}, {.input = "graph.json", .graph_name = ""}},
  });
}

TEST(ProjectCommands, CommandOptionsAreDistinctFromTopLevelOnes) {
  auto args = Args::try_parse({"-p", "a", "--graph-name", "top", "import", "g.json", "--graph-name", "mine"});
  ASSERT_TRUE(args) << args.error().text;
  EXPECT_EQ(args->path, std::filesystem::path("a"));
  EXPECT_EQ(args->graph_name, "top");
  EXPECT_EQ(std::get<cli::cmd::Import>(*args->command).graph_name, "mine");

  auto stats = Args::try_parse({"-p", "a", "stats", "-p", "b"});
  ASSERT_TRUE(stats) << stats.error().text;
  EXPECT_EQ(stats->path, std::filesystem::path("a"));
  EXPECT_EQ(std::get<cli::cmd::Stats>(*stats->command).path, std::filesystem::path("b"));
}

class ProjectCommandRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(ProjectCommandRefusals, EndWithStatusTwoAndTheParsersMessage) {
  grammar_cases::expect_refused(GetParam().words, GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectCommandRefusals,
    ::testing::Values(
        Refused{{"watch"}, "the following required arguments were not provided:\n  <PATH>"},
        Refused{{"watch", ""}, "invalid value '' for '<PATH>'"},
        Refused{{"watch", "a", "b"}, "unexpected argument 'b' found"},
        Refused{{"hook"}, "the following required arguments were not provided:\n  <NAME>"},
        Refused{{"import"}, "the following required arguments were not provided:\n  <INPUT>"},
        Refused{{"import", "g.json", "-g", "a", "-g", "b"}, "cannot be used multiple times"},
        Refused{{"stats", "-p", "a", "-p", "b"}, "the argument '--path <PATH>' cannot be used multiple times"},
        Refused{{"stats", "-p", "a", "--path", "b"}, "cannot be used multiple times"},
        Refused{{"stats", "-p", ""}, "invalid value '' for '--path <PATH>'"},
        Refused{{"stats", "-v"}, "unexpected argument '-v' found"},
        Refused{{"stats", "--version"}, "unexpected argument '--version' found"},
        Refused{{"init", "-f", "--force"}, "cannot be used multiple times"},
        Refused{{"init", "a", "b"}, "unexpected argument 'b' found"},
        Refused{{"init", "--name", "\xff"}, "invalid UTF-8"},
        Refused{{"init", "--force=yes"}, "unexpected value 'yes'"},
        Refused{{"export", "-o"}, "a value is required for '--output <OUTPUT>'"},
        Refused{{"skills", "nope"}, "unrecognized subcommand 'nope'"},
        Refused{{"skills", "sync", "extra"}, "unexpected argument 'extra' found"}));

TEST(ProjectCommands, SkillsWithoutNestedCommandPrintsGroupHelpOnStandardError) {
  auto args = Args::try_parse({"skills"});
  ASSERT_FALSE(args);
  EXPECT_EQ(args.error().kind, ParseStop::Kind::MissingSubcommand);
  EXPECT_EQ(args.error().exit_status(), 2);
  EXPECT_FALSE(args.error().to_stdout());
  const std::string& text = args.error().text;
  EXPECT_TRUE(text.starts_with("Write/refresh cvn's shipped skills + slash commands in this project's .claude/\n\n"
                               "Usage: cvn skills <COMMAND>\n"))
      << text;
  EXPECT_NE(text.find("sync  Write any missing skills/commands into <project>/.claude/ (use --force to refresh "
                      "existing)"),
            std::string::npos)
      << text;
}

TEST(ProjectCommands, HelpTexts) {
  auto hook = Args::try_parse({"hook", "ban-memory", "--help"});
  ASSERT_FALSE(hook);
  EXPECT_EQ(hook.error().kind, ParseStop::Kind::Help);
  EXPECT_TRUE(hook.error().text.starts_with("Internal: native hook handlers invoked from .claude/settings.json."))
      << hook.error().text;
  EXPECT_NE(hook.error().text.find("Usage: cvn hook <NAME> [REST]..."), std::string::npos) << hook.error().text;

  auto init = Args::try_parse({"help", "init"});
  ASSERT_FALSE(init);
  EXPECT_EQ(init.error().kind, ParseStop::Kind::Help);
  EXPECT_EQ(init.error().exit_status(), 0);
  const std::string& text = init.error().text;
  EXPECT_TRUE(text.starts_with("Initialize a new project configuration\n\nUsage: cvn init [OPTIONS] [PATH]\n")) << text;
  for (const char* piece :
       {"[PATH]", "Directory to initialize [default: .]", "-n, --name <NAME>", "Project name",
        "-f, --force", "Force overwrite existing CLAUDE.md", "--backend <BACKEND>",
        "Graph backend: \"local\" (default, embedded, zero-install) or \"shared\" (server-backed, enables the web "
        "dashboard) [default: local]"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;

  auto import = Args::try_parse({"import", "-h"});
  ASSERT_FALSE(import);
  EXPECT_NE(import.error().text.find("-g, --graph-name <GRAPH_NAME>"), std::string::npos) << import.error().text;
  EXPECT_NE(import.error().text.find("Graph name to import into (overrides file setting)"), std::string::npos);
}

TEST(ProjectCommands, SkillsReaderRefusesAMissingNestedCommand) {
  EXPECT_THROW(cli::read_skills(cli::Matches{}), cli::MissingSubcommand);
}

}  // namespace
