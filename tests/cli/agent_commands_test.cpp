// The agent group through the real parser: each nested command's values,
// the number conversions and refusals, and the help texts users see.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::AgentCommand;
using cli::Args;
using cli::ParseStop;
using grammar_cases::in_group;
using grammar_cases::Refused;
using grammar_cases::Words;
namespace agent = cli::agent;
using Parsed = grammar_cases::Parsed<AgentCommand>;  // words after "agent"

grammar_cases::ParseResult parse_agent(Words words) { return Args::try_parse(in_group("agent", std::move(words))); }

std::string help_of(Words words) { return grammar_cases::help_of(in_group("agent", std::move(words))); }

class AgentParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(AgentParses, GivesTheRecordOfItsNestedCommand) {
  grammar_cases::expect_nested_record<cli::cmd::Agent>(in_group("agent", GetParam().words), GetParam().expected);
}

agent::Submit submit(std::string name) {
  return {.name = std::move(name), .task_type = "implement", .priority = "normal"};
}

agent::Deliberate deliberate(std::string task) {
  return {.task = std::move(task), .confidence = 0.8f, .agreement = 0.75f, .max_rounds = 3};
}

template <typename T, typename F>
T with(T value, F change) {
  change(value);
  return value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentParses,
    ::testing::Values(
        Parsed{{"start"}, agent::Start{.path = "."}},
        Parsed{{"start", "-p", "proj", "--wal-dir", "/var/wal"}, agent::Start{.path = "proj", .wal_dir = "/var/wal"}},
        Parsed{{"submit", "fix login"}, submit("fix login")},
        Parsed{{"submit", "x", "-t", "review", "-p", "high"},
               with(submit("x"), [](auto& v) { v.task_type = "review", v.priority = "high"; })},
        // Task types are the orchestrator's to judge, not the parser's.
        Parsed{{"submit", "x", "-t", "nonsense"}, with(submit("x"), [](auto& v) { v.task_type = "nonsense"; })},
        Parsed{{"submit", "x", "-d", "the why", "--depends-on", "t1,t2", "--input", "{\"k\":1}", "--task-type=test",
                "--priority", "low"},
               agent::Submit{.name = "x", .description = "the why", .task_type = "test", .priority = "low",
                             .depends_on = "t1,t2", .input = "{\"k\":1}"}},
        Parsed{{"status"}, agent::Status{}},
        Parsed{{"status", "t1", "--history"}, agent::Status{.task_id = "t1", .history = true}},
        Parsed{{"worker"}, agent::Worker{.concurrency = 1}},
        Parsed{{"worker", "--concurrency", "0"}, agent::Worker{.concurrency = 0}},
        Parsed{{"worker", "--concurrency", "+4"}, agent::Worker{.concurrency = 4}},
        Parsed{{"worker", "--concurrency", "18446744073709551615"}, agent::Worker{.concurrency = UINT64_MAX}},
        Parsed{{"worker", "-i", "w1", "--types", "test,review"},
               agent::Worker{.id = "w1", .concurrency = 1, .types = "test,review"}},
        Parsed{{"list"}, agent::List{}},
        Parsed{{"list", "-s", "ready", "--agent", "bob"}, agent::List{.state = "ready", .agent = "bob"}},
        Parsed{{"health"}, agent::Health{}},
        Parsed{{"health", "--fix"}, agent::Health{.fix = true}},
        Parsed{{"run", "list"}, agent::Run{.preset = "list", .path = "."}},
        Parsed{{"run", "lint-fix", "-o", "out.md", "--dry-run"},
               agent::Run{.preset = "lint-fix", .path = ".", .dry_run = true, .output = "out.md"}},
        Parsed{{"run", "review", "--path", "src", "--model", "m1"},
               agent::Run{.preset = "review", .path = "src", .model = "m1"}},
        Parsed{{"prompt", "tidy the docs"}, agent::Prompt{.prompt = "tidy the docs", .path = "."}},
        Parsed{{"prompt", "p", "-p", "x", "--model", "m", "--dry-run"},
               agent::Prompt{.prompt = "p", .path = "x", .model = "m", .dry_run = true}},
        Parsed{{"deliberate", "pick a cache"}, deliberate("pick a cache")},
        // The 0.0-1.0 range in the help is advice only.
        Parsed{{"deliberate", "t", "--confidence", "1"}, with(deliberate("t"), [](auto& v) { v.confidence = 1.0f; })},
        Parsed{{"deliberate", "t", "--confidence=0", "--agreement", ".5"},
               with(deliberate("t"), [](auto& v) { v.confidence = 0.0f, v.agreement = 0.5f; })},
        Parsed{{"deliberate", "t", "--agreement", "1e-1"}, with(deliberate("t"), [](auto& v) { v.agreement = 0.1f; })},
        Parsed{{"deliberate", "t", "--max-rounds", "0"}, with(deliberate("t"), [](auto& v) { v.max_rounds = 0; })},
        Parsed{{"deliberate", "t", "--max-rounds", "4294967295"},
               with(deliberate("t"), [](auto& v) { v.max_rounds = 4294967295u; })},
        Parsed{{"deliberate", "t", "--max-rounds=-0"}, with(deliberate("t"), [](auto& v) { v.max_rounds = 0; })},
        Parsed{{"deliberate", "t", "--max-rounds", "+7", "--simulate"},
               with(deliberate("t"), [](auto& v) { v.max_rounds = 7, v.simulate = true; })}));

TEST(AgentGroup, TopLevelPathStaysBeforeTheCommandWord) {
  auto args = Args::try_parse({"-p", "top", "agent", "start", "-p", "inner"});
  ASSERT_TRUE(args) << args.error().text;
  EXPECT_EQ(args->path->string(), "top");
  EXPECT_TRUE(std::get<cli::cmd::Agent>(*args->command).command == AgentCommand(agent::Start{.path = "inner"}));
}

TEST(AgentGroup, AloneIsTheGroupsHelpOnStandardError) {
  auto args = parse_agent({});
  ASSERT_FALSE(args);
  EXPECT_EQ(args.error().kind, ParseStop::Kind::MissingSubcommand);
  EXPECT_EQ(args.error().exit_status(), 2);
  EXPECT_FALSE(args.error().to_stdout());
  EXPECT_TRUE(args.error().text.starts_with("Agent orchestration system\n\nUsage: cvn agent <COMMAND>\n"))
      << args.error().text;
  EXPECT_NE(args.error().text.find("  deliberate  Start a deliberation session for a task"), std::string::npos);
}

class AgentRefusals : public ::testing::TestWithParam<Refused> {};  // words after "agent"

TEST_P(AgentRefusals, EndWithStatusTwoOnStandardError) {
  grammar_cases::expect_refused(in_group("agent", GetParam().words), GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentRefusals,
    ::testing::Values(
        Refused{{"bogus"}, "unrecognized subcommand 'bogus'"},
        Refused{{"submit"}, "the following required arguments were not provided:\n  <NAME>"},
        Refused{{"run"}, "<PRESET>"},
        Refused{{"prompt"}, "<PROMPT>"},
        Refused{{"deliberate"}, "<TASK>"},
        Refused{{"submit", "x", "-p", "high", "-p", "low"}, "the argument '--priority <PRIORITY>' cannot be used multiple times"},
        Refused{{"submit", "x", "-t", "a", "--task-type", "b"}, "cannot be used multiple times"},
        Refused{{"status", "--history", "--history"}, "cannot be used multiple times"},
        Refused{{"status", "t1", "t2"}, "unexpected argument 't2' found"},
        Refused{{"worker", "--concurrency", "-1"}, "a value is required for '--concurrency <CONCURRENCY>'"},
        Refused{{"worker", "--concurrency=-1"}, "invalid digit found in string"},
        Refused{{"worker", "--concurrency", "18446744073709551616"}, "number too large to fit in target type"},
        Refused{{"worker", "--concurrency", "two"}, "invalid value 'two' for '--concurrency <CONCURRENCY>'"},
        Refused{{"deliberate", "t", "--max-rounds", "-1"}, "a value is required for '--max-rounds <MAX_ROUNDS>'"},
        Refused{{"deliberate", "t", "--max-rounds=-1"}, "-1 is not in 0..=4294967295"},
        Refused{{"deliberate", "t", "--max-rounds", "4294967296"}, "4294967296 is not in 0..=4294967295"},
        Refused{{"deliberate", "t", "--confidence", "high"}, "invalid value 'high' for '--confidence <CONFIDENCE>'"},
        Refused{{"deliberate", "t", "--confidence", "80"},
                "invalid value '80' for '--confidence <CONFIDENCE>': expected a number from 0.0 to 1.0"},
        Refused{{"deliberate", "t", "--confidence=-0.5"}, "expected a number from 0.0 to 1.0"},
        Refused{{"deliberate", "t", "--agreement", "1.5"},
                "invalid value '1.5' for '--agreement <AGREEMENT>': expected a number from 0.0 to 1.0"},
        Refused{{"deliberate", "t", "--agreement", "nan"}, "expected a number from 0.0 to 1.0"},
        Refused{{"deliberate", "t", "--agreement", ""}, "invalid value '' for '--agreement <AGREEMENT>'"},
        Refused{{"start", "-p", ""}, "invalid value '' for '--path <PATH>'"},
        Refused{{"start", "--wal-dir"}, "a value is required for '--wal-dir <WAL_DIR>'"},
        Refused{{"submit", "caf\xe9"}, "invalid UTF-8"},
        // -p is --priority in submit and --path elsewhere; list has neither.
        Refused{{"list", "-p", "x"}, "unexpected argument '-p' found"},
        Refused{{"health", "--fix=yes"}, "unexpected value 'yes'"}));

TEST(AgentHelp, SubmitShowsItsTextsAndDefaults) {
  const std::string text = help_of({"submit", "--help"});
  EXPECT_EQ(text,
            "Submit a new task to the orchestrator\n"
            "\n"
            "Usage: cvn agent submit [OPTIONS] <NAME>\n"
            "\n"
            "Arguments:\n"
            "  <NAME>  Task name\n"
            "\n"
            "Options:\n"
            "  -d, --description <DESCRIPTION>  Task description\n"
            "  -t, --task-type <TASK_TYPE>      Task type (plan, implement, test, review, debug, research, "
            "deliberation) [default: implement]\n"
            "  -p, --priority <PRIORITY>        Priority (low, normal, high, critical) [default: normal]\n"
            "      --depends-on <DEPENDS_ON>    Dependencies (comma-separated task IDs)\n"
            "      --input <INPUT>              Input JSON\n"
            "  -h, --help                       Print help\n");
  // The parser's help word reaches the same text.
  EXPECT_EQ(help_of({"help", "submit"}), text);
}

TEST(AgentHelp, GroupAndDeliberateTexts) {
  const std::string group = help_of({"--help"});
  EXPECT_TRUE(group.starts_with("Agent orchestration system\n\nUsage: cvn agent <COMMAND>\n")) << group;
  size_t last = 0;
  for (const char* word : {"start", "submit", "status", "worker", "list", "health", "run", "prompt", "deliberate", "help"}) {
    size_t at = group.find(fmt::format("\n  {} ", word));
    ASSERT_NE(at, std::string::npos) << word;
    EXPECT_GT(at, last) << word;
    last = at;
  }

  const std::string text = help_of({"deliberate", "-h"});
  EXPECT_NE(text.find("--confidence <CONFIDENCE>  Confidence threshold (0.0-1.0) [default: 0.8]"), std::string::npos)
      << text;
  EXPECT_NE(text.find("--max-rounds <MAX_ROUNDS>  Maximum deliberation rounds [default: 3]"), std::string::npos);
  EXPECT_NE(help_of({"run", "-h"}).find("or \"list\" to show all presets"), std::string::npos);
}

}  // namespace
