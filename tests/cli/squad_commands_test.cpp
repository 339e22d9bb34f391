// The squad group through the real parser: each nested command's values,
// its aliases, the refusals, and the help texts users see.
#include <gtest/gtest.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
using cli::SquadCommand;
using grammar_cases::in_group;
using grammar_cases::Refused;
using grammar_cases::Words;
namespace squad = cli::squad;
using Parsed = grammar_cases::Parsed<SquadCommand>;  // words after "squad"

// Moves the words along, so a caller hands over a temporary list. An empty list is meaningful too:
// it stands for the bare word "squad".
grammar_cases::ParseResult parse_squad(Words words) { return Args::try_parse(in_group("squad", std::move(words))); }

// Has the same name as the helper it calls, so the qualified call is needed. Unqualified, it would
// choose this function and recurse.
std::string help_of(Words words) { return grammar_cases::help_of(in_group("squad", std::move(words))); }

// Parsed is bound to SquadCommand, so rows whose expected values have different record types, such
// as squad::New and squad::Ls, can share one suite.
class SquadParses : public ::testing::TestWithParam<Parsed> {};

// Fields that a row leaves out of its designated initializer take their member defaults. A short
// row therefore also states what the untyped options must be: squad::Kill{} for "kill" expects
// force to be at its default.
TEST_P(SquadParses, GivesTheRecordOfItsNestedCommand) {
  grammar_cases::expect_nested_record<cli::cmd::Squad>(in_group("squad", GetParam().words), GetParam().expected);
}

// Used by both the "new" and the "start" row, so the command and its alias are held to one record.
// Neither row types --agents or --agent, so "auto" and "claude" here are the values the parser
// itself must fill in.
const squad::New kAddLogin{.feature = "add login", .agents = "auto", .agent = "claude"};

// In "send 1,3 fix the tests" the first word fills targets as typed, comma included, and the other
// three stay separate message words. Choices such as the action of master are free text at this
// level, so "bogus" parses. For post, "@bob" is an ordinary message word and leaves the to field
// alone; only --to sets it. A negative --since needs the "=" form, and INT64_MAX is the largest
// value accepted. The _hook rows give their options in different orders, and a missing --kind
// becomes an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, SquadParses,
    ::testing::Values(
        Parsed{{"new", "add login"}, kAddLogin},
        Parsed{{"start", "add login"}, kAddLogin},
        Parsed{{"new", "f", "-y"}, squad::New{.feature = "f", .agents = "auto", .agent = "claude", .yes = true}},
        Parsed{{"new", "f", "--agents", "3", "--agent", "codex", "--yolo", "--master", "--no-launch", "--base",
                "dev", "--yes"},
               squad::New{.feature = "f", .agents = "3", .agent = "codex", .yolo = true, .master = true,
                          .no_launch = true, .base = "dev", .yes = true}},
        Parsed{{"ls"}, squad::Ls{}},
        Parsed{{"status", "--json"}, squad::Ls{.json = true}},
        Parsed{{"list"}, squad::Ls{}},
        Parsed{{"attach"}, squad::Attach{}},
        Parsed{{"open"}, squad::Attach{}},
        Parsed{{"switch"}, squad::Switch{}},
        Parsed{{"grid"}, squad::Grid{}},
        Parsed{{"resume"}, squad::Resume{}},
        Parsed{{"up", "--yolo"}, squad::Resume{.yolo = true}},
        Parsed{{"send", "1,3", "fix", "the", "tests"}, squad::Send{.targets = "1,3", .message = {"fix", "the", "tests"}}},
        Parsed{{"say", "all", "hi"}, squad::Send{.targets = "all", .message = {"hi"}}},
        // Once the message has begun, option-like words are part of it.
        Parsed{{"send", "all", "hello", "--force"}, squad::Send{.targets = "all", .message = {"hello", "--force"}}},
        Parsed{{"send", "all", "hi", "--json", "-h"}, squad::Send{.targets = "all", .message = {"hi", "--json", "-h"}}},
        Parsed{{"merge"}, squad::Merge{}},
        Parsed{{"merge", "--base", "dev", "--yes"}, squad::Merge{.base = "dev", .yes = true}},
        Parsed{{"kill"}, squad::Kill{}},
        Parsed{{"stop", "--force"}, squad::Kill{.force = true}},
        Parsed{{"clean"}, squad::Clean{}},
        Parsed{{"prune", "--yes"}, squad::Clean{.yes = true}},
        Parsed{{"master"}, squad::Master{.action = "status"}},
        Parsed{{"master", "stop"}, squad::Master{.action = "stop"}},
        Parsed{{"master", "bogus"}, squad::Master{.action = "bogus"}},
        Parsed{{"inbox"}, squad::Inbox{}},
        Parsed{{"answer", "2", "use", "redis"}, squad::Answer{.agent = "2", .message = {"use", "redis"}}},
        Parsed{{"approve", "1"}, squad::Approve{.agent = "1"}},
        Parsed{{"deny", "api"}, squad::Deny{.agent = "api"}},
        Parsed{{"mode", "manual"}, squad::Mode{.mode = "manual"}},
        Parsed{{"mode", "master", "2"}, squad::Mode{.mode = "master", .agent = "2"}},
        Parsed{{"conflicts"}, squad::Conflicts{}},
        Parsed{{"post", "--to", "2", "hello", "there"},
               squad::Post{.from = "human", .to = "2", .message = {"hello", "there"}}},
        Parsed{{"post", "--from", "alice", "@bob", "ping"},
               squad::Post{.from = "alice", .message = {"@bob", "ping"}}},
        Parsed{{"broadcast", "stand", "up", "-v"}, squad::Broadcast{.message = {"stand", "up", "-v"}}},
        Parsed{{"chat"}, squad::Chat{.since = 0}},
        Parsed{{"chat", "--since=-5"}, squad::Chat{.since = -5}},
        Parsed{{"chat", "--since", "1700000000"}, squad::Chat{.since = 1700000000}},
        Parsed{{"chat", "--since", "9223372036854775807"}, squad::Chat{.since = INT64_MAX}},
        Parsed{{"roster"}, squad::Roster{}},
        Parsed{{"add"}, squad::Add{}},
        Parsed{{"add", "write", "docs"}, squad::Add{.task = {"write", "docs"}}},
        Parsed{{"_hook", "--session", "s", "--agent", "a"}, squad::Hook{.session = "s", .agent = "a", .kind = ""}},
        Parsed{{"_hook", "--kind", "Stop", "--agent", "a", "--session", "s"},
               squad::Hook{.session = "s", .agent = "a", .kind = "Stop"}},
        Parsed{{"tui"}, squad::Tui{}}));

// A bare "squad" is a successful parse, not a missing subcommand. Two optionals are involved: the
// outer command is set and holds the squad record, while the command inside that record is empty.
TEST(SquadGroup, AloneParsesWithNoNestedCommand) {
  auto args = parse_squad({});
  ASSERT_TRUE(args) << args.error().text;
  ASSERT_TRUE(args->command);
  // get_if takes a pointer and gives null when the variant holds another command, so the assertion
  // below must come before squad_value is used. The pointer refers into args and is good only as
  // long as args lives.
  const auto* squad_value = std::get_if<cli::cmd::Squad>(&*args->command);
  ASSERT_NE(squad_value, nullptr);
  EXPECT_FALSE(squad_value->command);
}

// The expected text may be a mere fragment such as "<TARGETS>". Rows quote more of the message
// only where the exact wording matters.
class SquadRefusals : public ::testing::TestWithParam<Refused> {};  // words after "squad"

TEST_P(SquadRefusals, EndWithStatusTwoOnStandardError) {
  grammar_cases::expect_refused(in_group("squad", GetParam().words), GetParam().expected_text);
}

// Several rows mark the edge of something the parsing cases accept. "--since -5" fails because the
// separate word "-5" reads as an option, which leaves --since without a value, while "--since=-5"
// works. 9223372036854775808 is one more than INT64_MAX. "-y --yes" counts as the same option
// given twice, although the spellings differ. In the UTF-8 rows, 0xff can occur nowhere in valid
// text, and 0xe9 opens a three-byte sequence that the word ends too early.
INSTANTIATE_TEST_SUITE_P(
    Cases, SquadRefusals,
    ::testing::Values(
        Refused{{"bogus"}, "unrecognized subcommand 'bogus'"},
        Refused{{"new"}, "the following required arguments were not provided:\n  <FEATURE>"},
        // Only `new` has a short -y.
        Refused{{"merge", "-y"}, "unexpected argument '-y' found"},
        Refused{{"clean", "-y"}, "unexpected argument '-y' found"},
        Refused{{"send", "all"}, "the following required arguments were not provided:\n  <MESSAGE>..."},
        Refused{{"send"}, "<TARGETS>"},
        // Before the message starts, a "-" word is an option, and send has none.
        Refused{{"send", "all", "--json", "hi"}, "unexpected argument '--json' found"},
        Refused{{"answer", "1"}, "<MESSAGE>..."},
        Refused{{"broadcast"}, "<MESSAGE>..."},
        Refused{{"post", "--to", "2"}, "<MESSAGE>..."},
        Refused{{"approve"}, "<AGENT>"},
        Refused{{"deny"}, "<AGENT>"},
        Refused{{"mode"}, "<MODE>"},
        Refused{{"mode", "master", "2", "3"}, "unexpected argument '3' found"},
        Refused{{"attach", "x"}, "unexpected argument 'x' found"},
        Refused{{"_hook", "--session", "s"}, "the following required arguments were not provided:\n  --agent <AGENT>"},
        Refused{{"_hook", "--agent", "a"}, "--session <SESSION>"},
        Refused{{"kill", "--force", "--force"}, "the argument '--force' cannot be used multiple times"},
        Refused{{"new", "f", "-y", "--yes"}, "cannot be used multiple times"},
        Refused{{"post", "--to", "1", "--to", "2", "hi"}, "cannot be used multiple times"},
        Refused{{"chat", "--since", "-5"}, "a value is required for '--since <SINCE>' but none was supplied"},
        Refused{{"chat", "--since", "1.5"}, "invalid value '1.5' for '--since <SINCE>'"},
        Refused{{"chat", "--since", "9223372036854775808"}, "number too large to fit in target type"},
        Refused{{"new", "f", "--base", "\xff"}, "invalid UTF-8"},
        Refused{{"send", "all", "caf\xe9"}, "invalid UTF-8"},
        // The top-level verbose flag stands before the command word only.
        Refused{{"ls", "-v"}, "unexpected argument '-v' found"},
        Refused{{"ls", "--version"}, "unexpected argument '--version' found"}));

// The searches run over the whole help text, not over single rows. A description that used "list"
// in lower case would therefore fail the hidden alias check; the ls description passes because it
// begins with a capital.
TEST(SquadHelp, GroupListsCommandsWithVisibleAliasesOnly) {
  const std::string text = help_of({"--help"});
  // Pins the description, the blank line and the usage line together. [COMMAND] is in square
  // brackets because the group may stand alone.
  EXPECT_TRUE(text.starts_with("Run and supervise a swarm of agents (interactive multiplexer)\n\n"
                               "Usage: cvn squad [COMMAND]\n"))
      << text;
  EXPECT_NE(text.find("List the running squad with live status [aliases: status]"), std::string::npos) << text;
  EXPECT_NE(text.find("[aliases: start]"), std::string::npos);
  EXPECT_NE(text.find("[aliases: say]"), std::string::npos);
  EXPECT_EQ(text.find("list"), std::string::npos) << "hidden alias of ls is not shown";
  EXPECT_EQ(text.find("_hook"), std::string::npos) << "hidden nested command is not listed";
  // Declaration order, with the parser's help last.
  EXPECT_LT(text.find("  new "), text.find("  ls "));
  // The blanks around each name keep the search from matching inside a longer word or a
  // description. find gives npos, the largest value, for a missing name, so losing the command on
  // the left fails the comparison.
  EXPECT_LT(text.find("  add "), text.find("  tui "));
  EXPECT_LT(text.find("  tui "), text.find("  help "));
}

// The opening is compared exactly, while each option row is only searched for, so an option added
// to new needs no change here unless it widens the column.
TEST(SquadHelp, NestedCommandShowsItsTextsAndDefaults) {
  const std::string text = help_of({"new", "--help"});
  EXPECT_TRUE(text.starts_with("Decompose a feature and launch one agent per subtask (alias for "
                               "`conductor --swarm --run --launch`)\n\nUsage: cvn squad new [OPTIONS] <FEATURE>\n"))
      << text;
  // The padding is part of the expected text. "--agents <AGENTS>" is 17 characters plus a gap of
  // 2, so descriptions start 19 characters after the long name begins. "--agent <AGENT>" has 15
  // and gets 4 blanks, and "--yes" has 5 and gets 14. A longer option would shift all three
  // strings.
  EXPECT_NE(text.find("--agents <AGENTS>  Member count: a number, or \"auto\" to let the master decide (caps at 6; "
                      "the decomposition produces fewer for a small feature) [default: auto]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("--agent <AGENT>    [default: claude]"), std::string::npos) << text;
  EXPECT_NE(text.find("-y, --yes              Assume \"yes\" to preflight prompts (non-interactive init/commit)"),
            std::string::npos)
      << text;

  // Asks by way of the help command instead of --help. The default of 0 shown here is the value
  // that a plain "chat" must parse to in the cases above.
  const std::string chat = help_of({"help", "chat"});
  EXPECT_TRUE(chat.starts_with("Print the group chat log as JSON (for the extension). --since <unix-ts>\n")) << chat;
  EXPECT_NE(chat.find("--since <SINCE>  [default: 0]"), std::string::npos) << chat;

  // The hidden command still has its own help.
  EXPECT_TRUE(help_of({"_hook", "-h"}).starts_with(
      "Internal: relay a sub-agent's Claude Code hook event to the master socket\n"));
}

}  // namespace
