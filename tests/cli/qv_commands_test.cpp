// The qv command group through the real parser: what each nested command
// parses to, what it refuses, and the help it prints.
#include <gtest/gtest.h>

#include <memory>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
using cli::QvCommand;
namespace qv = cli::qv;

using grammar_cases::in_group;
using grammar_cases::joined;
using grammar_cases::Refused;
using grammar_cases::Words;
using Parsed = grammar_cases::Parsed<QvCommand>;  // words after "qv"

grammar_cases::ParseResult parse_qv(Words words) { return Args::try_parse(in_group("qv", std::move(words))); }

std::string help_of(Words words) { return grammar_cases::help_of(in_group("qv", std::move(words))); }

class QvParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(QvParses, ToTheExpectedRecord) {
  grammar_cases::expect_nested_record<cli::cmd::Qv>(in_group("qv", GetParam().words), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Save, QvParses,
    ::testing::Values(
        Parsed{{"save"}, qv::Save{}},
        Parsed{{"save", "--include-file", "a.rs", "--include-file", "b.rs"}, qv::Save{.include_file = {"a.rs", "b.rs"}}},
        Parsed{{"save", "--include-file", "a.rs,b.rs"}, qv::Save{.include_file = {"a.rs,b.rs"}}},
        Parsed{{"save", "--notes", "x", "--notes-file", "y"}, qv::Save{.notes = "x", .notes_file = "y"}},
        Parsed{{"save", "--name=n", "--exclude-symbol", "f", "--intent", "", "--exclude-symbol", "g"},
               qv::Save{.name = "n", .exclude_symbol = {"f", "g"}, .intent = ""}}));

INSTANTIATE_TEST_SUITE_P(
    ShowBookLog, QvParses,
    ::testing::Values(
        Parsed{{"show", "auth"}, qv::Show{.name = "auth"}},
        Parsed{{"book", "auth"}, qv::Book{.name = "auth"}},
        Parsed{{"book", "auth", "--export", "out.md", "--no-pager"},
               qv::Book{.name = "auth", .export_ = "out.md", .no_pager = true}},
        // A path is taken as the system gave it, without a UTF-8 check.
        Parsed{{"book", "auth", "--export", "\xff.md"}, qv::Book{.name = "auth", .export_ = "\xff.md"}},
        Parsed{{"log"}, qv::Log{}},
        Parsed{{"log", "parser", "--json", "--verbose"}, qv::Log{.query = "parser", .json = true, .verbose = true}}));

INSTANTIATE_TEST_SUITE_P(
    RollbackPullPush, QvParses,
    ::testing::Values(
        Parsed{{"rollback", "auth"}, qv::Rollback{.name = "auth"}},
        Parsed{{"rollback", "--apply", "auth"}, qv::Rollback{.name = "auth", .apply = true}},
        Parsed{{"pull", "bundle.json", "--apply"}, qv::Pull{.target = "bundle.json", .apply = true}},
        Parsed{{"push", "auth"}, qv::Push{.name = "auth"}},
        Parsed{{"push", "auth", "--file", "auth.qv"}, qv::Push{.name = "auth", .file = "auth.qv"}}));

INSTANTIATE_TEST_SUITE_P(
    Remote, QvParses,
    ::testing::Values(
        Parsed{{"remote", "add", "git@hub:team/features.git"},
               qv::Remote{qv::remote::Add{.url = "git@hub:team/features.git"}}},
        Parsed{{"remote", "push", "auth"}, qv::Remote{qv::remote::Push{.name = "auth"}}},
        Parsed{{"remote", "push", "auth", "--force"}, qv::Remote{qv::remote::Push{.name = "auth", .force = true}}},
        Parsed{{"remote", "pull", "auth"}, qv::Remote{qv::remote::Pull{.name = "auth"}}},
        Parsed{{"remote", "search"}, qv::Remote{qv::remote::Search{}}},
        Parsed{{"remote", "search", "login", "--json"},
               qv::Remote{qv::remote::Search{.query = "login", .json = true}}},
        Parsed{{"remote", "list"}, qv::Remote{qv::remote::List{}}},
        Parsed{{"remote", "list", "--json"}, qv::Remote{qv::remote::List{.json = true}}}));

INSTANTIATE_TEST_SUITE_P(
    Chapter, QvParses,
    ::testing::Values(
        Parsed{{"chapter", "done"}, qv::Chapter{.text = "done"}},
        Parsed{{"chapter", "done", "--sub", ""}, qv::Chapter{.text = "done", .sub = ""}},
        Parsed{{"chapter", "t", "--tag", "a", "--tag", "b"}, qv::Chapter{.text = "t", .tag = {"a", "b"}}},
        Parsed{{"chapter", "t", "--sub", "(None)"}, qv::Chapter{.text = "t", .sub = "(None)"}},
        Parsed{{"chapter", "t", "--sub", "(none)x"}, qv::Chapter{.text = "t", .sub = "(none)x"}},
        Parsed{{"chapter", "t", "--sub", "(none) x"}, qv::Chapter{.text = "t", .sub = "(none) x"}},
        Parsed{{"chapter", "t", "--sub", "none"}, qv::Chapter{.text = "t", .sub = "none"}},
        // Accepted names are kept untrimmed.
        Parsed{{"chapter", "t", "--sub", " auth "}, qv::Chapter{.text = "t", .sub = " auth "}}));

INSTANTIATE_TEST_SUITE_P(
    WatchAndHookTargets, QvParses,
    ::testing::Values(
        Parsed{{"watch", "install"}, qv::Watch{qv::watch::Install{.scope = "project"}}},
        Parsed{{"watch", "install", "--scope", "user"}, qv::Watch{qv::watch::Install{.scope = "user"}}},
        Parsed{{"watch", "uninstall"}, qv::Watch{qv::watch::Uninstall{.scope = "project"}}},
        Parsed{{"watch", "uninstall", "--scope=anything"}, qv::Watch{qv::watch::Uninstall{.scope = "anything"}}},
        Parsed{{"auto-capture"}, qv::AutoCapture{}},
        Parsed{{"session-pointer"}, qv::SessionPointer{}}));

INSTANTIATE_TEST_SUITE_P(
    StripMarkersAndRecall, QvParses,
    ::testing::Values(
        Parsed{{"strip-markers"}, qv::StripMarkers{}},
        Parsed{{"strip-markers", "--range", "main..HEAD", "--apply"},
               qv::StripMarkers{.range = "main..HEAD", .apply = true}},
        Parsed{{"recall", "parser"}, qv::Recall{.query = "parser", .limit = 5}},
        Parsed{{"recall", "parser", "--limit", "+3"}, qv::Recall{.query = "parser", .limit = 3}},
        Parsed{{"recall", "parser", "--limit", "18446744073709551615", "--json"},
               qv::Recall{.query = "parser", .limit = 18446744073709551615ull, .json = true}},
        Parsed{{"recall", "parser", "--limit", "0"}, qv::Recall{.query = "parser", .limit = 0}}));

class QvRefuses : public ::testing::TestWithParam<Refused> {};  // words after "qv"

TEST_P(QvRefuses, WithTheParsersErrorAndStatusTwo) {
  grammar_cases::expect_refused(in_group("qv", GetParam().words), GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QvRefuses,
    ::testing::Values(
        Refused{{"nosuch"}, "unrecognized subcommand 'nosuch'"},
        Refused{{"remote", "nosuch"}, "unrecognized subcommand 'nosuch'"},
        Refused{{"save", "--name", "a", "--name", "b"}, "the argument '--name <NAME>' cannot be used multiple times"},
        Refused{{"save", "--include-file"}, "a value is required for '--include-file <PATH>'"},
        Refused{{"save", "--notes-file", ""}, "invalid value '' for '--notes-file <PATH>'"},
        Refused{{"save", "-n", "x"}, "unexpected argument '-n' found"},
        Refused{{"show"}, "the following required arguments were not provided:\n  <NAME>"},
        Refused{{"show", "a", "b"}, "unexpected argument 'b' found"},
        Refused{{"rollback", "f", "--apply", "--apply"}, "the argument '--apply' cannot be used multiple times"},
        Refused{{"log", "-v"}, "unexpected argument '-v' found"},
        Refused{{"remote", "add"}, "the following required arguments were not provided:\n  <URL>"},
        Refused{{"watch", "install", "--scope", "a", "--scope", "b"}, "cannot be used multiple times"},
        Refused{{"auto-capture", "extra"}, "unexpected argument 'extra' found"},
        Refused{{"session-pointer", "--apply"}, "unexpected argument '--apply' found"},
        Refused{{"chapter", "\xff"}, "invalid UTF-8"},
        Refused{{"chapter", "t", "--sub", "(none)"},
                "invalid value '(none)' for '--sub <SUB>': \"(none)\" is a reserved sub-feature name"},
        // The error shows the value as given, spaces included.
        Refused{{"chapter", "t", "--sub", " (none) "}, "invalid value ' (none) ' for '--sub <SUB>'"},
        // Any Unicode white space is trimmed for the test (no-break and ideographic space here).
        Refused{{"chapter", "t", "--sub", "\u00a0(none)\u3000"}, "is a reserved sub-feature name"},
        Refused{{"chapter", "t", "--sub", "\xff"}, "invalid UTF-8"},
        Refused{{"recall"}, "the following required arguments were not provided:\n  <QUERY>"},
        Refused{{"recall", "q", "--limit", "x"}, "invalid value 'x' for '--limit <LIMIT>'"},
        Refused{{"recall", "q", "--limit=-1"}, "invalid value '-1' for '--limit <LIMIT>'"},
        Refused{{"recall", "q", "--limit", "-1"}, "'--limit <LIMIT>'"},
        Refused{{"recall", "q", "--limit", "18446744073709551616"}, "number too large to fit in target type"}));

TEST(QvGroups, WithoutANestedCommandPrintTheirHelpOnStandardError) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, std::vector<std::string>{"remote"}, std::vector<std::string>{"watch"}}) {
    auto args = parse_qv(words);
    ASSERT_FALSE(args) << joined(in_group("qv", words));
    EXPECT_EQ(args.error().kind, ParseStop::Kind::MissingSubcommand) << joined(in_group("qv", words));
    EXPECT_EQ(args.error().exit_status(), 2);
    EXPECT_FALSE(args.error().to_stdout());
  }
  auto watch = parse_qv({"watch"});
  EXPECT_TRUE(watch.error().text.starts_with(
      "Install or remove the Corvelle book hooks (Stop + UserPromptSubmit)\n\nUsage: cvn qv watch <COMMAND>\n"))
      << watch.error().text;
  auto remote = parse_qv({"remote"});
  EXPECT_NE(remote.error().text.find("Usage: cvn qv remote <COMMAND>"), std::string::npos);
  EXPECT_NE(remote.error().text.find("  search  Discover published features by name/summary\n"), std::string::npos)
      << remote.error().text;
}

TEST(QvHelp, GroupListsItsFourteenCommandsInOrder) {
  std::string text = help_of({"--help"});
  size_t last = 0;
  for (const char* word : {"save", "show", "book", "log", "rollback", "pull", "push", "remote", "chapter", "watch",
                           "auto-capture", "session-pointer", "strip-markers", "recall", "help"}) {
    size_t at = text.find("\n  " + std::string(word) + " ");
    ASSERT_NE(at, std::string::npos) << word << "\n" << text;
    EXPECT_GT(at, last) << word;
    last = at;
  }
  EXPECT_NE(text.find("  auto-capture     (hook target) Auto-capture a book at session end. Reads Stop payload on "
                      "stdin\n"),
            std::string::npos)
      << text;
}

TEST(QvHelp, ChapterShowsTheSubFeatureHelp) {
  std::string text = help_of({"chapter", "--help"});
  EXPECT_TRUE(text.starts_with(
      "Append a narrated chapter to the current session's book journal\n\nUsage: cvn qv chapter [OPTIONS] <TEXT>\n"))
      << text;
  EXPECT_NE(text.find("--sub <SUB>  Sub-feature name grouping this chapter under a section in `qv show` / the book "
                      "markdown. Empty string is treated as ungrouped. \"(none)\" is reserved\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("--tag <TAG>\n"), std::string::npos);
}

TEST(QvHelp, StripMarkersAndRecallShowTheirTextsAndDefaults) {
  std::string strip = help_of({"strip-markers", "-h"});
  EXPECT_TRUE(strip.starts_with("Remove `#QV:` inline marker comments from source files. Dry-run by default (prints "
                                "what would change, touches nothing); pass `--apply` to actually rewrite files. "
                                "Never staged/committed automatically, never run from a hook — a separate, manual, "
                                "explicit command\n"))
      << strip;
  EXPECT_NE(strip.find("--range <RANGE>  `base..head` to scan; defaults to the same range capture() would use (the "
                       "previous Corvelle's head_ref, or a merge-base on the first capture)\n"),
            std::string::npos)
      << strip;
  EXPECT_NE(strip.find("--apply          Actually rewrite files. Without this flag, nothing on disk changes\n"),
            std::string::npos)
      << strip;

  EXPECT_NE(help_of({"recall", "--help"}).find("--limit <LIMIT>  [default: 5]"), std::string::npos);
  EXPECT_NE(help_of({"watch", "install", "--help"}).find("--scope <SCOPE>  [default: project]"), std::string::npos);
  EXPECT_NE(help_of({"show", "--help"}).find("<NAME>  Feature name or id (matches against name or id prefix)"),
            std::string::npos);
}

TEST(QvHelp, HelpCommandNamesANestedCommand) {
  EXPECT_TRUE(help_of({"help", "save"}).starts_with("Capture the current feature as a Corvelle\n\nUsage: cvn qv save"));
  EXPECT_TRUE(help_of({"remote", "help", "list"})
                  .starts_with("List everything published on the remote\n\nUsage: cvn qv remote list"));
}

// The reader on results the parser never produces: a grammar fault is
// reported, not read past.
TEST(QvReader, ReportsMissingNestedCommandAndMissingValues) {
  cli::Matches group;
  group.command_name = "qv";
  EXPECT_THROW(cli::read_qv(group), cli::MissingSubcommand);

  auto show = std::make_unique<cli::Matches>();
  show->command_name = "show";
  group.set_subcommand(std::move(show));
  try {
    cli::read_qv(group);
    FAIL() << "expected MissingArgument";
  } catch (const cli::MissingArgument& missing) {
    EXPECT_STREQ(missing.what(), "name");
  }

  auto remote = std::make_unique<cli::Matches>();
  remote->command_name = "remote";
  group.set_subcommand(std::move(remote));
  EXPECT_THROW(cli::read_qv(group), cli::MissingSubcommand);
}

}  // namespace
