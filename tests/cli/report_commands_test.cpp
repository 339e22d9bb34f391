// The grammar of the report and model commands (narrate, diagrams, serve,
// dashboard, intent, tokens, compress, synthesize) through the real parser:
// the records that argument lines produce, the refusals, and the help texts.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
namespace cmd = cli::cmd;

using grammar_cases::expect_accepted;
using grammar_cases::help_of;
using grammar_cases::Refused;

template <typename Record>
Record parsed(const std::vector<std::string>& words) {
  auto args = Args::try_parse(words);
  EXPECT_TRUE(args) << args.error().text;
  if (!args || !args->command || !std::holds_alternative<Record>(*args->command)) return {};
  return std::get<Record>(*args->command);
}

TEST(ReportGrammar, BareCommandsHaveTheirDefaults) {
  auto narrate = parsed<cmd::Narrate>({"narrate"});
  EXPECT_EQ(narrate.path, ".");
  EXPECT_FALSE(narrate.from);
  EXPECT_EQ(narrate.to, "HEAD");
  EXPECT_EQ(narrate.output, "BOOK.md");
  EXPECT_EQ(narrate.per, "release");
  EXPECT_FALSE(narrate.offline);
  EXPECT_EQ(narrate.max_chapters, 50u);
  EXPECT_EQ(narrate.max_callers, 5u);
  EXPECT_EQ(narrate.impact_depth, 2u);

  auto diagrams = parsed<cmd::Diagrams>({"diagrams"});
  EXPECT_EQ(diagrams.path, ".");
  EXPECT_FALSE(diagrams.no_upload);

  auto serve = parsed<cmd::Serve>({"serve"});
  EXPECT_EQ(serve.path, ".");
  EXPECT_EQ(serve.port, 3333);

  auto dashboard = parsed<cmd::Dashboard>({"dashboard"});
  EXPECT_EQ(dashboard.project, "1");
  EXPECT_EQ(dashboard.port, 3333);

  auto intent = parsed<cmd::Intent>({"intent", "-"});
  EXPECT_EQ(intent.prompt, "-");
  EXPECT_FALSE(intent.hint || intent.enforce || intent.exec);
  EXPECT_FLOAT_EQ(intent.threshold, 0.9f);
  EXPECT_EQ(intent.scope, "project");

  auto tokens = parsed<cmd::Tokens>({"tokens"});
  EXPECT_EQ(tokens.input, "-");
  EXPECT_FALSE(tokens.toon);
  EXPECT_EQ(tokens.model, "claude-sonnet-4");

  auto compress = parsed<cmd::Compress>({"compress"});
  EXPECT_EQ(compress.input, "-");
  EXPECT_EQ(compress.mode, "smart");
  EXPECT_FALSE(compress.stats);

  auto synthesize = parsed<cmd::Synthesize>({"synthesize"});
  EXPECT_EQ(synthesize.path, ".");
  EXPECT_FALSE(synthesize.all);
  EXPECT_FALSE(synthesize.dirty);
  EXPECT_EQ(synthesize.level, "all");
}

TEST(ReportGrammar, NarrateDiagramsServeAndDashboardLines) {
  expect_accepted<cmd::Narrate>({
      {{"narrate", "--from", "v1.0.0", "--to", "v2.0.0", "-o", "RELEASES.md"},
       [](cmd::Narrate& n) {
         n.from = "v1.0.0";
         n.to = "v2.0.0";
         n.output = "RELEASES.md";
       }},
      {{"narrate", "--per", "commit", "--max-chapters", "+7", "--offline", "-p", "repo", "--max-callers=0",
        "--impact-depth", "4294967295"},
       [](cmd::Narrate& n) {
         n.per = "commit";
         n.max_chapters = 7;
         n.offline = true;
         n.path = "repo";
         n.max_callers = 0;
         n.impact_depth = 4294967295u;
       }},
      // Choices are judged by the command, so any text passes here.
      {{"narrate", "--per", "fortnight"}, [](cmd::Narrate& n) { n.per = "fortnight"; }},
  });
  expect_accepted<cmd::Diagrams>({
      {{"diagrams", "--no-upload", "-p", "proj"},
       [](cmd::Diagrams& d) {
         d.no_upload = true;
         d.path = "proj";
       }},
  });
  expect_accepted<cmd::Serve>({
      {{"serve", "--port", "0"}, [](cmd::Serve& s) { s.port = 0; }},
      {{"serve", "--path", "proj", "--port=65535"},
       [](cmd::Serve& s) {
         s.path = "proj";
         s.port = 65535;
       }},
  });
  expect_accepted<cmd::Dashboard>({
      {{"dashboard", "my-project", "--port", "8080"},
       [](cmd::Dashboard& d) {
         d.project = "my-project";
         d.port = 8080;
       }},
      {{"dashboard", "--port", "0", "2"},
       [](cmd::Dashboard& d) {
         d.project = "2";
         d.port = 0;
       }},
  });
}

TEST(ReportGrammar, IntentTokensCompressAndSynthesizeLines) {
  expect_accepted<cmd::Intent>({
      {{"intent", "who calls processPayment", "--hint"},
       [](cmd::Intent& i) {
         i.prompt = "who calls processPayment";
         i.hint = true;
       }},
      {{"intent", "--enforce", "find dead code", "--threshold", "1.5"},
       [](cmd::Intent& i) {
         i.prompt = "find dead code";
         i.enforce = true;
         i.threshold = 1.5f;  // not limited to 0..1 at parse time
       }},
      {{"intent", "x", "--exec", "--threshold=0.25"},
       [](cmd::Intent& i) {
         i.prompt = "x";
         i.exec = true;
         i.threshold = 0.25f;
       }},
      {{"intent", "install-hook", "--scope", "global"},
       [](cmd::Intent& i) {
         i.prompt = "install-hook";
         i.scope = "global";
       }},
      {{"intent", ""}, [](cmd::Intent&) {}},
  });
  EXPECT_TRUE(std::isinf(parsed<cmd::Intent>({"intent", "x", "--threshold", "inf"}).threshold));

  expect_accepted<cmd::Tokens>({
      {{"tokens", "some text", "--toon", "--model", "gpt-4o"},
       [](cmd::Tokens& t) {
         t.input = "some text";
         t.toon = true;
         t.model = "gpt-4o";
       }},
  });
  expect_accepted<cmd::Compress>({
      {{"compress", "text", "-m", "minify", "--stats"},
       [](cmd::Compress& c) {
         c.input = "text";
         c.mode = "minify";
         c.stats = true;
       }},
      {{"compress", "-mtoon"}, [](cmd::Compress& c) { c.mode = "toon"; }},
  });
  expect_accepted<cmd::Synthesize>({
      {{"synthesize", "--all", "--level", "function,file"},
       [](cmd::Synthesize& s) {
         s.all = true;
         s.level = "function,file";
       }},
      {{"synthesize", "--dirty", "--path", "/my/project"},
       [](cmd::Synthesize& s) {
         s.dirty = true;
         s.path = "/my/project";
       }},
  });
}

class ReportRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(ReportRefusals, EndWithStatusTwoAndTheParsersMessage) {
  grammar_cases::expect_refused(GetParam().words, GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportRefusals,
    ::testing::Values(
        Refused{{"serve", "--port", "70000"}, "70000 is not in 0..=65535"},
        Refused{{"dashboard", "--port", "-1"}, "a value is required for '--port <PORT>'"},
        Refused{{"dashboard", "--port=-1"}, "invalid digit found in string"},
        Refused{{"narrate", "--max-chapters", "-7"}, "a value is required for '--max-chapters <MAX_CHAPTERS>'"},
        Refused{{"narrate", "--max-chapters=-7"}, "invalid digit found in string"},
        Refused{{"narrate", "--max-callers", "many"}, "invalid value 'many' for '--max-callers <MAX_CALLERS>'"},
        Refused{{"narrate", "--impact-depth", "4294967296"}, "4294967296 is not in 0..=4294967295"},
        Refused{{"narrate", "-o", ""}, "invalid value '' for '--output <OUTPUT>'"},
        Refused{{"serve", "-p", ""}, "invalid value '' for '--path <PATH>'"},
        Refused{{"intent", "x", "--threshold", "high"}, "invalid float literal"},
        Refused{{"intent", "x", "--hint", "--exec"}, "the argument '--hint' cannot be used with '--exec'"},
        Refused{{"intent", "x", "--exec", "--hint"}, "the argument '--hint' cannot be used with '--exec'"},
        Refused{{"intent", "x", "--hint", "--enforce"}, "the argument '--hint' cannot be used with '--enforce'"},
        Refused{{"intent", "x", "--enforce", "--exec"}, "the argument '--enforce' cannot be used with '--exec'"},
        Refused{{"synthesize", "--all", "--dirty"}, "the argument '--all' cannot be used with '--dirty'"},
        Refused{{"synthesize", "--dirty", "--all"}, "the argument '--all' cannot be used with '--dirty'"},
        Refused{{"intent"}, "the following required arguments were not provided:\n  <PROMPT>"},
        Refused{{"intent", "--hint"}, "the following required arguments were not provided"},
        Refused{{"tokens", "a", "b"}, "unexpected argument 'b' found"},
        Refused{{"compress", "--nope"}, "unexpected argument '--nope' found"},
        Refused{{"diagrams", "--no-upload=yes"}, "unexpected value 'yes'"},
        Refused{{"synthesize", "--level", "file", "--level", "module"}, "cannot be used multiple times"},
        // The commands' options belong to them: not accepted before the word.
        Refused{{"--port", "3333", "serve"}, "unexpected argument '--port' found"}));

constexpr const char* kIntentAbout =
    "Classify a free-form prompt against the curated intent template list and print the recommended MCP tool as "
    "JSON. Used by UserPromptSubmit hooks to nudge LLMs toward Corvane tools";

TEST(ReportHelp, HiddenIntentShowsItsHelpAndLongDescription) {
  const std::string long_help = help_of({"intent", "--help"});
  EXPECT_TRUE(long_help.starts_with(
      std::string(kIntentAbout) +
      ".\n\n"
      "Examples: cvn intent \"who calls processPayment\" cvn intent \"what breaks if I change X\" --hint "
      "cvn intent \"find dead code\" --enforce echo \"show me the login function\" | cvn intent - "
      "cvn intent install-hook   # writes UserPromptSubmit hook to .claude\n\n"
      "Usage: cvn intent [OPTIONS] <PROMPT>\n"))
      << long_help;
  for (const char* text :
       {"<PROMPT>  The prompt to classify. Use \"-\" to read from stdin, or \"install-hook\" / \"uninstall-hook\" "
        "/ \"hook\" to manage the Claude Code UserPromptSubmit hook integration",
        "Print a single-line `<cvn-hint>...</cvn-hint>` for direct injection by a UserPromptSubmit hook. Soft "
        "suggestion only",
        "Like --hint but escalates to a binding `<cvn-directive>` when confidence is above --threshold. Below "
        "threshold falls back to a soft hint. Default threshold is 0.9. (Phase 2 enforcement.)",
        "Phase 3: for high-confidence intents in the safe-preflight allowlist, actually run the tool now and emit "
        "`<cvn-result>` instead of a directive — saves the LLM a round-trip. Falls back to enforce-style directive "
        "on classifier miss or tool error",
        "--threshold <THRESHOLD>", "Confidence cutoff for enforce/exec mode (0.0–1.0). Default 0.9",
        "Install scope when `prompt = install-hook|uninstall-hook`. `project` writes to "
        "<cwd>/.claude/settings.json; `global` writes to ~/.claude/settings.json"})
    EXPECT_NE(long_help.find(text), std::string::npos) << text;
  EXPECT_EQ(help_of({"help", "intent"}), long_help);

  const std::string short_help = help_of({"intent", "-h"});
  EXPECT_TRUE(short_help.starts_with(std::string(kIntentAbout) + "\n\nUsage: cvn intent")) << short_help;
  EXPECT_EQ(short_help.find("Examples:"), std::string::npos);
}

TEST(ReportHelp, NarrateAndSynthesizeLongDescriptions) {
  EXPECT_TRUE(help_of({"narrate", "--help"})
                  .starts_with("Generate a readable, book-style changelog (`BOOK.md`) over a git range.\n\n"
                               "Splits the range into release chapters (one per tag, or per commit when the range "
                               "has no tags), reuses the analyze impact engine for the structural facts, and "
                               "narrates each chapter as plain prose via the configured LLM provider (falls back "
                               "to a deterministic template offline).\n\n"
                               "cvn narrate --from v1.2.0 --to HEAD cvn narrate --from v1.0.0 --to v2.0.0 -o "
                               "RELEASES.md cvn narrate --per commit --max-chapters 30\n\n"
                               "Usage: cvn narrate [OPTIONS]\n"));
  EXPECT_TRUE(help_of({"narrate", "-h"})
                  .starts_with("Generate a readable, book-style changelog (`BOOK.md`) over a git range\n\nUsage:"));

  const std::string synthesize = help_of({"synthesize", "--help"});
  EXPECT_NE(synthesize.find(
                "consistent.\n\nProvider selection: CV_TEXT_PROVIDER (ollama|cloud|none). When no provider is "
                "configured synthesis runs in hash-only mode — bio_hashes are stored but bio_text is empty.\n\n"
                "Examples: cvn synthesize --all cvn synthesize --dirty --level file cvn synthesize --all --level "
                "function --path /my/project\n\nUsage: cvn synthesize [OPTIONS]\n"),
            std::string::npos)
      << synthesize;
  EXPECT_NE(synthesize.find("Which level(s) to synthesize. Comma-separated list of: function | file | module | "
                            "all (default). Example: --level function,file"),
            std::string::npos);
}

TEST(ReportHelp, ShortHelpTextsOfTheSmallCommands) {
  const std::string diagrams = help_of({"diagrams", "--help"});
  EXPECT_NE(diagrams.find(std::string("Write `.mmd` files only; skip upload to ") + cli::kDiagramUploadHost),
            std::string::npos)
      << diagrams;
  const std::string dashboard = help_of({"dashboard", "--help"});
  EXPECT_TRUE(dashboard.starts_with("Open dashboard for a project\n\nUsage: cvn dashboard [OPTIONS] [PROJECT]\n"));
  EXPECT_NE(dashboard.find("[PROJECT]  Project name, path, or index (from list)"), std::string::npos);
  EXPECT_NE(dashboard.find("Port for the dashboard"), std::string::npos);
  const std::string compress = help_of({"compress", "-h"});
  EXPECT_NE(compress.find("-m, --mode <MODE>"), std::string::npos);
  EXPECT_NE(compress.find("Show stats only (don't output compressed text)"), std::string::npos);
}

TEST(ReportHelp, CommandListShowsOnlyTheVisibleCommands) {
  const std::string top = help_of({"--help"});
  for (const char* word : {"narrate", "diagrams", "serve", "dashboard", "tokens"})
    EXPECT_NE(top.find(fmt::format("\n  {} ", word)), std::string::npos) << word;
  for (const char* word : {"intent", "compress", "synthesize"})
    EXPECT_EQ(top.find(fmt::format("\n  {} ", word)), std::string::npos) << word;
  EXPECT_NE(top.find("Token counting and efficiency analysis"), std::string::npos);
}

}  // namespace
