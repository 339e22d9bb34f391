// The top-level options and the command table, through the real parser.
#include <functional>

#include <gtest/gtest.h>

#include "cli/args.h"
#include "cli/command_table.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;

// The words exclude the program name, so an empty list is a bare "cvn".
std::expected<Args, ParseStop> parse(std::vector<std::string> words) { return Args::try_parse(words); }

// With no words at all the parse succeeds and leaves command empty; running without a command is
// not a grammar error.
TEST(TopLevelGrammar, BareCommandHasDefaults) {
  auto args = parse({});
  ASSERT_TRUE(args);
  EXPECT_FALSE(args->command);
  EXPECT_FALSE(args->path);
  EXPECT_EQ(args->redis_host, "localhost");
  EXPECT_EQ(args->redis_port, 6381);
  EXPECT_FALSE(args->graph_name);
  EXPECT_EQ(args->flush_interval_ms, 100u);
  EXPECT_FALSE(args->verbose);
}

TEST(TopLevelGrammar, OptionsBeforeTheCommandWord) {
  // The host is given by its --redis-host spelling and the port by --graph-port, yet both land in
  // the redis_ fields. 65535 is the highest port accepted.
  auto args = parse({"-p", "some/dir", "--redis-host", "h", "--graph-port", "65535", "--graph-name", "g",
                     "--flush-interval-ms", "7", "-v", "list"});
  ASSERT_TRUE(args) << args.error().text;
  EXPECT_EQ(args->path->string(), "some/dir");
  EXPECT_EQ(args->redis_host, "h");
  EXPECT_EQ(args->redis_port, 65535);
  EXPECT_EQ(*args->graph_name, "g");
  EXPECT_EQ(args->flush_interval_ms, 7u);
  EXPECT_TRUE(args->verbose);
  ASSERT_TRUE(args->command);
  EXPECT_TRUE(std::holds_alternative<cli::cmd::List>(*args->command));
  // The chain reads from a temporary result, which lives until the end of the full expression, so
  // nothing dangles.
  EXPECT_EQ(parse({"--path=x"})->path->string(), "x");
}

using grammar_cases::Refused;

class TopLevelRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(TopLevelRefusals, EndWithStatusTwoAndTheParsersMessage) {
  // Takes the message as a string instead of using expect_refused, because each refusal is also
  // searched for the usage line.
  const std::string text = grammar_cases::refusal_of(GetParam().words);
  EXPECT_NE(text.find(GetParam().expected_text), std::string::npos) << text;
  EXPECT_NE(text.find("Usage: cvn"), std::string::npos);
}

// --graph-host and --redis-host are two spellings of one option, so giving one of each is a
// repeat. 65536 is one past the port range. A first word that is not a command is never taken as a
// path; it has to come through -p, and there an empty value is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopLevelRefusals,
    ::testing::Values(
        Refused{{"some/dir"}, "unrecognized subcommand 'some/dir'"},
        Refused{{"--graph-host", "a", "--graph-host", "b", "list"}, "cannot be used multiple times"},
        Refused{{"--graph-host", "a", "--redis-host", "b", "list"}, "cannot be used multiple times"},
        Refused{{"--graph-port", "65536", "list"}, "65536 is not in 0..=65535"},
        Refused{{"--flush-interval-ms", "abc"}, "invalid digit found in string"},
        Refused{{"list", "--version"}, "unexpected argument '--version'"},
        Refused{{"-p", ""}, "invalid value '' for '--path <PATH>'"},
        Refused{{"--graph-port"}, "a value is required for '--graph-port <PORT>'"},
        Refused{{"-v", "-v"}, "cannot be used multiple times"},
        Refused{{"--verbose=yes"}, "unexpected value 'yes'"},
        Refused{{"--nope"}, "unexpected argument '--nope' found"}));

// Help and version come back through the error side of the result even though they are not
// failures. Callers must use exit_status() and to_stdout() to tell them from real refusals.
TEST(TopLevelGrammar, HelpAndVersionGoToStandardOutput) {
  auto version = parse({"--version"});
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error().text, "cvn 0.9.183\n");
  EXPECT_EQ(version.error().exit_status(), 0);
  EXPECT_EQ(parse({"-V"}).error().text, "cvn 0.9.183\n");

  auto help = parse({"--help"});
  ASSERT_FALSE(help);
  EXPECT_TRUE(help.error().to_stdout());
  const std::string& text = help.error().text;
  EXPECT_TRUE(text.starts_with("Corvane — code graph + MCP server for AI coding assistants\n\nUsage: cvn [OPTIONS] [COMMAND]\n"));
  EXPECT_NE(text.find("--graph-port <PORT>"), std::string::npos);
  // The fields are called redis_, but the help must show the option only by its graph spelling.
  EXPECT_EQ(text.find("redis-port"), std::string::npos);
  EXPECT_NE(text.find("[default: 6381]"), std::string::npos);
  EXPECT_EQ(text.find("  hook "), std::string::npos) << "hidden commands stay out of the list";
  EXPECT_NE(text.find("  watch "), std::string::npos);
  EXPECT_NE(text.find("  help "), std::string::npos);
  // `help` is listed last.
  EXPECT_GT(text.find("  help "), text.find("  update "));
}

// The help command answers -h and --help as every command does, and
// `help help` describes it; after a command's name they ask about that one.
TEST(TopLevelGrammar, TheHelpCommandHasAHelpOfItsOwn) {
  // The position of "help" decides whose text is shown. "help squad help" describes the help
  // command inside squad, while "help squad --help" describes squad itself. The usage lines tell
  // them apart: help takes any number of words, "[COMMAND]...", and squad takes one, "[COMMAND]".
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"help", "--help"}, "Usage: cvn help [COMMAND]...\n"},
      {{"help", "-h"}, "Usage: cvn help [COMMAND]...\n"},
      {{"help", "help"}, "Usage: cvn help [COMMAND]...\n"},
      {{"help", "squad", "help"}, "Usage: cvn squad help [COMMAND]...\n"},
      {{"squad", "help", "--help"}, "Usage: cvn squad help [COMMAND]...\n"},
      {{"help", "squad", "--help"}, "Usage: cvn squad [COMMAND]\n"},
  };
  for (const auto& [words, usage] : cases) {
    auto help = parse(words);
    ASSERT_FALSE(help) << words.back();
    EXPECT_EQ(help.error().exit_status(), 0) << help.error().text;
    EXPECT_TRUE(help.error().to_stdout());
    EXPECT_NE(help.error().text.find(usage), std::string::npos) << help.error().text;
  }
  EXPECT_NE(parse({"help", "--help"}).error().text.find("Print this message or the help of the given subcommand(s)"),
            std::string::npos);
}

TEST(TopLevelGrammar, HiddenCommandsStillParse) {
  // Goes through the table instead of a fixed list, so a newly added hidden command is covered
  // without a change here.
  for (const auto& entry : cli::command_table()) {
    cli::Command built = entry.build();
    // Groups that require a nested command are left out, since their word alone ends in the
    // missing subcommand error, which has a test of its own.
    if (!built.hidden || built.subcommand_required) continue;
    // Every hidden command is reachable; a parse error may only come from
    // its own required arguments, never from an unknown word.
    auto args = parse({entry.word});
    if (!args) {
      EXPECT_EQ(args.error().text.find("unrecognized subcommand"), std::string::npos) << entry.word;
    }
  }
}

// The text is a help page but the outcome is an error: status 2 on standard error, where --help
// gives status 0 on standard output. The separate kind is what distinguishes them. squad is not in
// the list because it is valid alone.
TEST(TopLevelGrammar, GroupWithoutItsRequiredCommandPrintsHelpOnStandardError) {
  for (const char* group : {"qv", "skills", "prompt", "recall", "remote", "agent", "plan"}) {
    auto args = parse({group});
    ASSERT_FALSE(args) << group;
    EXPECT_EQ(args.error().kind, ParseStop::Kind::MissingSubcommand) << group;
    EXPECT_EQ(args.error().exit_status(), 2);
    EXPECT_FALSE(args.error().to_stdout());
    EXPECT_NE(args.error().text.find("Usage: cvn " + std::string(group)), std::string::npos);
  }
}

// Every command a list shows, nested ones included, says in one line what
// it does; a hidden one is listed nowhere and may go without.
TEST(TopLevelGrammar, EveryListedCommandHasADescription) {
  std::vector<std::string> bare;
  // The lambda calls itself, so it needs a std::function with a name it can capture by reference.
  // Both visit and bare outlive every call, as all calls happen inside this test.
  std::function<void(const cli::Command&, const std::string&)> visit = [&](const cli::Command& command,
                                                                         const std::string& path) {
    // Returns before the nested commands are visited, so everything below a hidden command is
    // exempt as well.
    if (command.hidden) return;
    if (command.about.empty()) bare.push_back(path);
    EXPECT_EQ(command.about.find('\n'), std::string::npos) << path;
    for (const auto& nested : command.subcommands) visit(nested, path + " " + nested.name);
  };
  for (const auto& entry : cli::command_table()) visit(entry.build(), entry.word);
  // Comparing the collected paths with an empty list makes a failure print every command without a
  // description, each with its full path such as "squad new", instead of stopping at the first.
  EXPECT_EQ(bare, std::vector<std::string>{});
  EXPECT_NE(parse({"--help"}).error().text.find("  recall      Search, list, delete and import"), std::string::npos);
}

// Adding a command changes both counts, and placing it ahead of mcp or memory-server also moves
// index 10 or 39.
TEST(TopLevelGrammar, CommandTableHasEveryCommandInOrder) {
  const auto& table = cli::command_table();
  // Has to be an assertion, because the fixed indexes below are only valid once the size is known.
  ASSERT_EQ(table.size(), 43u);
  EXPECT_EQ(table.front().word, "watch");
  EXPECT_EQ(table[10].word, "mcp");
  EXPECT_EQ(table[39].word, "memory-server");
  EXPECT_EQ(table.back().word, "update");
  // The table and the variant are separate lists, and equal counts catch a command that was added
  // to only one of them.
  EXPECT_EQ(std::variant_size_v<cli::CliCommand>, 43u);
}

}  // namespace
