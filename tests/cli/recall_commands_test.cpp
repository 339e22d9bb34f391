// The recall group through the real parser: parsed records, refusals, help.
#include <gtest/gtest.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
using cli::RecallCommand;
namespace recall = cli::recall;

using grammar_cases::group_with;
using grammar_cases::help_of;
using grammar_cases::in_group;
using grammar_cases::Refused;
using Parsed = grammar_cases::Parsed<RecallCommand>;  // words after "recall"

class RecallParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(RecallParses, IntoTheNestedRecord) {
  grammar_cases::expect_nested_record<cli::cmd::Recall>(in_group("recall", GetParam().words), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecallParses,
    ::testing::Values(
        Parsed{{"list"}, recall::List{.corvelle = std::nullopt, .limit = 20, .json = false}},
        Parsed{{"list", "--corvelle", "", "--limit=0", "--json"}, recall::List{.corvelle = "", .limit = 0, .json = true}},
        Parsed{{"list", "--limit", "+18446744073709551615"}, recall::List{.limit = 18446744073709551615u}},
        Parsed{{"search", "a b"}, recall::Search{.query = "a b", .top_k = 10, .json = false}},
        Parsed{{"search", "--top-k", "3", "--corvelle", "proj", "--json", "q"},
               recall::Search{.query = "q", .corvelle = "proj", .top_k = 3, .json = true}},
        Parsed{{"search", "--", "-dash"}, recall::Search{.query = "-dash", .top_k = 10}},
        Parsed{{"delete", "mem_1700000000_ab12"}, recall::Delete{.engram_id = "mem_1700000000_ab12"}},
        Parsed{{"delete", "x", "--corvelle=c"}, recall::Delete{.engram_id = "x", .corvelle = "c"}},
        Parsed{{"import"}, recall::Import{.limit = 20}},
        Parsed{{"import", "--id", "x", "--id", "y"}, recall::Import{.ids = {"x", "y"}, .limit = 20}},
        Parsed{{"import", "--from", "a", "--to", "b", "--query", "q", "--category", "todo", "--limit", "5",
                "--dry-run"},
               recall::Import{.from = "a", .to = "b", .query = "q", .category = "todo", .limit = 5, .dry_run = true}}));

class RecallRefusals : public ::testing::TestWithParam<Refused> {};  // words after "recall"

TEST_P(RecallRefusals, AreParseErrorsWithStatusTwo) {
  grammar_cases::expect_refused(in_group("recall", GetParam().words), GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecallRefusals,
    ::testing::Values(
        Refused{{"search"}, "the following required arguments were not provided:\n  <QUERY>"},
        Refused{{"delete"}, "the following required arguments were not provided:\n  <ENGRAM_ID>"},
        Refused{{"search", "a", "b"}, "unexpected argument 'b' found"},
        Refused{{"delete", "a", "b"}, "unexpected argument 'b' found"},
        Refused{{"list", "--limit", "abc"}, "invalid value 'abc' for '--limit <LIMIT>'"},
        Refused{{"list", "--limit=-1"}, "invalid digit found in string"},
        Refused{{"search", "q", "--top-k", "18446744073709551616"}, "number too large to fit in target type"},
        Refused{{"import", "--ids", "x"}, "unexpected argument '--ids' found"},
        Refused{{"list", "--top-k", "3"}, "unexpected argument '--top-k' found"},
        Refused{{"delete", "x", "--json"}, "unexpected argument '--json' found"},
        Refused{{"list", "--limit", "1", "--limit", "2"}, "cannot be used multiple times"},
        Refused{{"list", "--json=true"}, "unexpected value 'true'"},
        Refused{{"search", "\xff"}, "invalid UTF-8"},
        Refused{{"forget"}, "unrecognized subcommand 'forget'"}));

TEST(RecallHelp, ArgumentsWithoutHelpTextShowTheirNamesAlone) {
  std::string text = help_of({"recall", "search", "q", "--help"});
  EXPECT_TRUE(text.starts_with("Search engrams by free-form query. Uses Ollama embedding cosine when available; "
                               "falls back to case-insensitive token overlap otherwise\n"));
  EXPECT_NE(text.find("  <QUERY>  The query. Wrap multi-word queries in quotes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      --corvelle <CORVELLE>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      --json\n"), std::string::npos) << text;
  EXPECT_NE(text.find("How many results to return"), std::string::npos);
}

TEST(RecallHelp, ListsTheFourCommandsInOrder) {
  std::string text = help_of({"recall", "--help"});
  EXPECT_TRUE(text.starts_with("Search, list, delete and import engrams of the local memory store (~/.cvn/memory)\n\n"
                               "Usage: cvn recall <COMMAND>\n"))
      << text;
  size_t list = text.find("  list "), search = text.find("  search "), del = text.find("  delete "),
         import = text.find("  import ");
  ASSERT_NE(import, std::string::npos) << text;
  EXPECT_LT(list, search);
  EXPECT_LT(search, del);
  EXPECT_LT(del, import);
  EXPECT_EQ(help_of({"recall", "help"}), text);

  std::string import_help = help_of({"recall", "import", "-h"});
  EXPECT_NE(import_help.find("--id <IDS>  "), std::string::npos) << import_help;
  EXPECT_NE(import_help.find("Only import engrams in this category (todo, decision, gotcha, …)"), std::string::npos);
}

TEST(RecallReader, ReportsWhatTheParserWouldHaveRefused) {
  EXPECT_EQ(cli::read_recall_command(cli::Matches{}).error(), "a subcommand is required but one was not provided");
  EXPECT_EQ(cli::read_recall_command(group_with("purge")).error(), "the subcommand 'purge' wasn't recognized");
  EXPECT_EQ(cli::read_recall_command(group_with("list")).error(),
            "the following required argument was not provided: limit");
  EXPECT_EQ(cli::read_recall_command(group_with("delete")).error(),
            "the following required argument was not provided: engram_id");
  EXPECT_THROW(cli::read_recall(cli::Matches{}), cli::MissingSubcommand);
}

}  // namespace
