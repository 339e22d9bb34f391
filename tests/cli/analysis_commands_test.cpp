// The grammar of analyze and conductor through the real parser: the records
// that argument lines produce, the lines it refuses, and the help texts.
#include <gtest/gtest.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
using cli::cmd::Analyze;
using cli::cmd::Conductor;

using grammar_cases::expect_accepted;
using grammar_cases::help_of;
using grammar_cases::Refused;

TEST(AnalyzeGrammar, BareCommandHasTheDefaults) {
  auto args = Args::try_parse({"analyze"});
  ASSERT_TRUE(args) << args.error().text;
  const auto& analyze = std::get<Analyze>(*args->command);
  EXPECT_FALSE(analyze.pr);
  EXPECT_EQ(analyze.path, ".");
  EXPECT_FALSE(analyze.base);
  EXPECT_EQ(analyze.head, "HEAD");
  EXPECT_EQ(analyze.format, "json");
  EXPECT_EQ(analyze.max_callers, 5u);
  EXPECT_EQ(analyze.impact_depth, 2u);
}

TEST(AnalyzeGrammar, ArgumentLinesGiveTheirRecords) {
  expect_accepted<Analyze>({
      {{"analyze", "--pr", "--base", "origin/main", "--head", "HEAD~3", "--format", "markdown"},
       [](Analyze& a) {
         a.pr = true;
         a.base = "origin/main";
         a.head = "HEAD~3";
         a.format = "markdown";
       }},
      {{"analyze", "-p", "repo", "--max-callers", "0", "--impact-depth", "0"},
       [](Analyze& a) {
         a.path = "repo";
         a.max_callers = 0;
         a.impact_depth = 0;
       }},
      {{"analyze", "--path=sub dir", "--impact-depth=4294967295", "--max-callers", "+18446744073709551615"},
       [](Analyze& a) {
         a.path = "sub dir";
         a.impact_depth = 4294967295u;
         a.max_callers = 18446744073709551615u;
       }},
      // The command, not the grammar, judges the format; empty text is text.
      {{"analyze", "--format", "XML", "--base", ""},
       [](Analyze& a) {
         a.format = "XML";
         a.base = "";
       }},
  });
}

TEST(ConductorGrammar, BareCommandHasTheDefaults) {
  auto args = Args::try_parse({"conductor"});
  ASSERT_TRUE(args) << args.error().text;
  const auto& c = std::get<Conductor>(*args->command);
  for (bool flag : {c.ci, c.daemon, c.embed_index, c.dry_run, c.run, c.launch, c.swarm_merge, c.json})
    EXPECT_FALSE(flag);
  EXPECT_EQ(c.agents, 4u);
  EXPECT_EQ(c.backend, "claude");
  EXPECT_EQ(c.path, ".");
  EXPECT_EQ(c.fail_on, "med");
  EXPECT_FALSE(c.suggest || c.plan || c.decompose || c.swarm || c.socket || c.base || c.head);
}

TEST(ConductorGrammar, ArgumentLinesGiveTheirRecords) {
  expect_accepted<Conductor>({
      {{"conductor", "--ci", "main", "feature"},
       [](Conductor& c) {
         c.ci = true;
         c.base = "main";
         c.head = "feature";
       }},
      // A missing ref is the command's business, not the grammar's.
      {{"conductor", "--ci"}, [](Conductor& c) { c.ci = true; }},
      {{"conductor", "--run", "--launch", "--backend", "aider"},
       [](Conductor& c) {
         c.run = true;
         c.launch = true;
         c.backend = "aider";
       }},
      {{"conductor", "main", "--json", "feature", "--fail-on", "high"},
       [](Conductor& c) {
         c.base = "main";
         c.head = "feature";
         c.json = true;
         c.fail_on = "high";
       }},
      {{"conductor", "--daemon", "--socket", "/tmp/c.sock", "-p", "repo"},
       [](Conductor& c) {
         c.daemon = true;
         c.socket = "/tmp/c.sock";
         c.path = "repo";
       }},
      {{"conductor", "--suggest", "add OAuth login", "--embed-index", "--plan=add OAuth", "--decompose", "x",
        "--agents", "8", "--swarm", "y", "--dry-run", "--swarm-merge"},
       [](Conductor& c) {
         c.suggest = "add OAuth login";
         c.embed_index = true;
         c.plan = "add OAuth";
         c.decompose = "x";
         c.agents = 8;
         c.swarm = "y";
         c.dry_run = true;
         c.swarm_merge = true;
       }},
  });
}

class AnalysisRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(AnalysisRefusals, EndWithStatusTwoAndTheParsersMessage) {
  grammar_cases::expect_refused(GetParam().words, GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisRefusals,
    ::testing::Values(
        Refused{{"conductor", "--agents", "x"}, "invalid value 'x' for '--agents <AGENTS>': invalid digit"},
        Refused{{"analyze", "--max-callers", "-1"}, "a value is required for '--max-callers <MAX_CALLERS>'"},
        Refused{{"analyze", "--max-callers=-1"}, "invalid digit found in string"},
        Refused{{"analyze", "--max-callers", "18446744073709551616"}, "number too large to fit in target type"},
        Refused{{"analyze", "--impact-depth", "4294967296"}, "4294967296 is not in 0..=4294967295"},
        Refused{{"analyze", "--impact-depth", "1.5"}, "invalid digit found in string"},
        Refused{{"conductor", "a", "b", "c"}, "unexpected argument 'c' found"},
        Refused{{"conductor", "--nope"}, "unexpected argument '--nope' found"},
        Refused{{"analyze", "--json"}, "unexpected argument '--json' found"},
        Refused{{"analyze", "-p", ""}, "invalid value '' for '--path <PATH>'"},
        Refused{{"conductor", "--socket="}, "invalid value '' for '--socket <SOCKET>'"},
        Refused{{"analyze", "--pr", "--pr"}, "cannot be used multiple times"},
        Refused{{"conductor", "-p", "a", "--path", "b"}, "cannot be used multiple times"},
        Refused{{"conductor", "--ci=yes"}, "unexpected value 'yes'"},
        Refused{{"analyze", "--head"}, "a value is required for '--head <HEAD>'"},
        // Top-level options stand before the command word only.
        Refused{{"analyze", "-v"}, "unexpected argument '-v' found"},
        Refused{{"conductor", "--version"}, "unexpected argument '--version' found"}));

TEST(AnalysisHelp, AnalyzeShowsItsLongDescriptionOnlyForTheLongHelp) {
  const std::string long_help = help_of({"analyze", "--help"});
  EXPECT_TRUE(long_help.starts_with(
      "Analyze a PR or diff and emit a structural impact report.\n\n"
      "Powers the GitHub Action + GitHub App. Reads `base..head` from git, finds which indexed symbols were "
      "touched, fetches callers and impact from the graph, and prints JSON (default) or Markdown.\n\n"
      "Examples: cvn analyze --pr --base origin/main --head HEAD cvn analyze --pr --base abc123 --head def456 "
      "--format markdown\n\n"
      "Usage: cvn analyze [OPTIONS]\n"))
      << long_help;
  for (const char* text :
       {"--pr  ", "Run in PR mode (currently the only mode)", "-p, --path <PATH>", "Project directory",
        "--base <BASE>",
        "Base git ref (default: origin/main if it exists, else origin/master if it exists, else HEAD~1)",
        "--head <HEAD>",
        "Head git ref (default: HEAD)", "--format <FORMAT>", "Output format: `json` (default) or `markdown`",
        "--max-callers <MAX_CALLERS>", "Max callers to list per symbol", "--impact-depth <IMPACT_DEPTH>",
        "Depth for transitive impact analysis"})
    EXPECT_NE(long_help.find(text), std::string::npos) << text;
  // Arguments are listed in declaration order.
  EXPECT_LT(long_help.find("--pr"), long_help.find("--path"));
  EXPECT_LT(long_help.find("--max-callers"), long_help.find("--impact-depth"));

  const std::string short_help = help_of({"analyze", "-h"});
  EXPECT_TRUE(short_help.starts_with(
      "Analyze a PR or diff and emit a structural impact report\n\nUsage: cvn analyze [OPTIONS]\n"))
      << short_help;
  EXPECT_EQ(short_help.find("Powers the GitHub Action"), std::string::npos);
}

TEST(AnalysisHelp, ConductorListsItsRefsAndQuotedHelpTexts) {
  const std::string long_help = help_of({"help", "conductor"});
  EXPECT_TRUE(long_help.starts_with(
      "Conductor — detect semantic conflicts between two git refs (worktree/PR).\n\n"
      "`cvn conductor --ci <base> <head>` compares two refs against their merge-base and exits non-zero when a "
      "contract change on one side breaks callers on the other (a clean git merge that breaks the build).\n\n"
      "Usage: cvn conductor [OPTIONS] [BASE] [HEAD]\n"))
      << long_help;
  for (const char* text :
       {"[BASE]  Base git ref (required for --ci)", "[HEAD]  Head git ref (required for --ci)",
        "Suggest where to build a feature: --suggest \"add OAuth login\"",
        "Plan a feature with the LLM, grounded in your code: --plan \"add OAuth\"",
        "Decompose a feature into independent swarm subtasks: --decompose \"add OAuth\"",
        "Plan an agent swarm for a feature: --swarm \"add OAuth\" (preview for now)",
        "Preview only — don't create worktrees or launch agents",
        "Agent backend for --launch: claude | codex | aider | gemini | <custom command>",
        "Gate + merge a swarm's agent branches (reads .conductor/swarm.json): preview by default, add --run to "
        "merge the green ones into the base",
        "Socket path for --daemon (default: <path>/.cvn/conductor.sock)", "-p, --path <PATH>",
        "Repository directory", "--fail-on <FAIL_ON>", "Trip the gate (exit 1) at/above this severity: low|med|high"})
    EXPECT_NE(long_help.find(text), std::string::npos) << text;

  const std::string short_help = help_of({"conductor", "-h"});
  EXPECT_TRUE(short_help.starts_with(
      "Conductor — detect semantic conflicts between two git refs (worktree/PR)\n\nUsage: cvn conductor"));
}

}  // namespace
