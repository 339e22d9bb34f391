#include "cli/commands/report_commands.h"

namespace cli {
namespace {

// Every command here has a project directory option spelled the same way;
// only its help text differs.
Arg path_option(std::string help) {
  return Arg::option("path").short_('p').long_from_id().type_(ValueType::Path).value_name_("PATH")
      .default_(".").help_(std::move(help));
}

}  // namespace

Command narrate_command() {
  Command command("narrate", "Generate a readable, book-style changelog (`BOOK.md`) over a git range");
  command.long_about_(
      "Generate a readable, book-style changelog (`BOOK.md`) over a git range.\n"
      "\n"
      "Splits the range into release chapters (one per tag, or per commit when the range has no tags), reuses "
      "the analyze impact engine for the structural facts, and narrates each chapter as plain prose via the "
      "configured LLM provider (falls back to a deterministic template offline).\n"
      "\n"
      "cvn narrate --from v1.2.0 --to HEAD cvn narrate --from v1.0.0 --to v2.0.0 -o RELEASES.md cvn narrate "
      "--per commit --max-chapters 30");
  command.arg(path_option("Project directory"));
  command.arg(Arg::option("from").long_from_id().value_name_("FROM")
                  .help_("Lower bound (default: earliest tag reachable from --to, else root)"));
  command.arg(Arg::option("to").long_from_id().value_name_("TO").default_("HEAD")
                  .help_("Upper bound git ref (default: HEAD)"));
  command.arg(Arg::option("output").short_('o').long_from_id().type_(ValueType::Path).value_name_("OUTPUT")
                  .default_("BOOK.md").help_("Output file"));
  command.arg(Arg::option("per").long_from_id().value_name_("PER").default_("release")
                  .help_("Chapter granularity: `release` (per tag, default) or `commit`"));
  command.arg(Arg::flag("offline").long_from_id()
                  .help_("Skip the LLM and render the deterministic template only"));
  command.arg(Arg::option("max_chapters").long_from_id().type_(ValueType::U64).value_name_("MAX_CHAPTERS")
                  .default_("50").help_("Cap on chapters (commit mode keeps the most recent N)"));
  command.arg(Arg::option("max_callers").long_from_id().type_(ValueType::U64).value_name_("MAX_CALLERS")
                  .default_("5").help_("Max callers to list per symbol"));
  command.arg(Arg::option("impact_depth").long_from_id().type_(ValueType::U32).value_name_("IMPACT_DEPTH")
                  .default_("2").help_("Depth for transitive impact analysis"));
  return command;
}

cmd::Narrate read_narrate(const Matches& matches) {
  return {
      .path = matches.path_or_fail("path"),
      .from = matches.text("from"),
      .to = matches.text_or_fail("to"),
      .output = matches.path_or_fail("output"),
      .per = matches.text_or_fail("per"),
      .offline = matches.flag("offline"),
      .max_chapters = matches.number_or_fail<std::uint64_t>("max_chapters"),
      .max_callers = matches.number_or_fail<std::uint64_t>("max_callers"),
      .impact_depth = matches.number_or_fail<std::uint32_t>("impact_depth"),
  };
}

Command diagrams_command() {
  Command command("diagrams", "Emit Mermaid diagrams of the indexed call graph into `.cvn/diagrams/`");
  command.long_about_(
      "Emit Mermaid diagrams of the indexed call graph into `.cvn/diagrams/`.\n"
      "\n"
      "Writes `architecture.mmd` (module-level), `hotspots.mmd` (top-50 fan-in functions + their top-3 "
      "callers), `dependency.mmd`, `deadcode.mmd`, `routemap.mmd`, `languages.mmd`, `userflow.mmd`, "
      "`systemdesign.mmd`, `aiflow.mmd`, `er.mmd` when it finds data models, and `manifest.json`.");
  command.arg(path_option("Project directory"));
  command.arg(Arg::flag("no_upload").long_from_id()
                  .help_(std::string("Write `.mmd` files only; skip upload to ") + kDiagramUploadHost));
  return command;
}

cmd::Diagrams read_diagrams(const Matches& matches) {
  return {.path = matches.path_or_fail("path"), .no_upload = matches.flag("no_upload")};
}

Command serve_command() {
  Command command("serve", "Start a live visualization web server");
  command.arg(path_option("Directory of the project"));
  command.arg(Arg::option("port").long_from_id().type_(ValueType::U16).value_name_("PORT").default_("3333")
                  .help_("Port to run the server on"));
  return command;
}

cmd::Serve read_serve(const Matches& matches) {
  return {.path = matches.path_or_fail("path"), .port = matches.number_or_fail<std::uint16_t>("port")};
}

Command dashboard_command() {
  Command command("dashboard", "Open dashboard for a project");
  command.arg(Arg::positional("project").value_name_("PROJECT").default_("1")
                  .help_("Project name, path, or index (from list)"));
  command.arg(Arg::option("port").long_from_id().type_(ValueType::U16).value_name_("PORT").default_("3333")
                  .help_("Port for the dashboard"));
  return command;
}

cmd::Dashboard read_dashboard(const Matches& matches) {
  return {.project = matches.text_or_fail("project"), .port = matches.number_or_fail<std::uint16_t>("port")};
}

Command intent_command() {
  Command command("intent", "Classify a free-form prompt against the curated intent template list and print the recommended MCP tool as JSON. Used by UserPromptSubmit hooks to nudge LLMs toward Corvane tools");
  command.hidden_();
  command.long_about_(
      "Classify a free-form prompt against the curated intent template list and print the recommended MCP tool "
      "as JSON. Used by UserPromptSubmit hooks to nudge LLMs toward Corvane tools.\n"
      "\n"
      "Examples: cvn intent \"who calls processPayment\" cvn intent \"what breaks if I change X\" --hint "
      "cvn intent \"find dead code\" --enforce echo \"show me the login function\" | cvn intent - "
      "cvn intent install-hook   # writes UserPromptSubmit hook to .claude");
  command.arg(Arg::positional("prompt").value_name_("PROMPT").required_()
                  .help_("The prompt to classify. Use \"-\" to read from stdin, or \"install-hook\" / "
                         "\"uninstall-hook\" / \"hook\" to manage the Claude Code UserPromptSubmit hook "
                         "integration"));
  // The three output modes exclude each other; each pair is declared once
  // and the parser checks it from whichever side is given.
  command.arg(Arg::flag("hint").long_from_id().conflicts_with_("enforce").conflicts_with_("exec")
                  .help_("Print a single-line `<cvn-hint>...</cvn-hint>` for direct injection by a "
                         "UserPromptSubmit hook. Soft suggestion only"));
  command.arg(Arg::flag("enforce").long_from_id().conflicts_with_("exec")
                  .help_("Like --hint but escalates to a binding `<cvn-directive>` when confidence is above "
                         "--threshold. Below threshold falls back to a soft hint. Default threshold is 0.9. "
                         "(Phase 2 enforcement.)"));
  command.arg(Arg::flag("exec").long_from_id()
                  .help_("Phase 3: for high-confidence intents in the safe-preflight allowlist, actually run the "
                         "tool now and emit `<cvn-result>` instead of a directive — saves the LLM a round-trip. "
                         "Falls back to enforce-style directive on classifier miss or tool error"));
  command.arg(Arg::option("threshold").long_from_id().type_(ValueType::F32).value_name_("THRESHOLD")
                  .default_("0.9").help_("Confidence cutoff for enforce/exec mode (0.0–1.0). Default 0.9"));
  command.arg(Arg::option("scope").long_from_id().value_name_("SCOPE").default_("project")
                  .help_("Install scope when `prompt = install-hook|uninstall-hook`. `project` writes to "
                         "<cwd>/.claude/settings.json; `global` writes to ~/.claude/settings.json"));
  return command;
}

cmd::Intent read_intent(const Matches& matches) {
  return {
      .prompt = matches.text_or_fail("prompt"),
      .hint = matches.flag("hint"),
      .enforce = matches.flag("enforce"),
      .exec = matches.flag("exec"),
      .threshold = matches.number_or_fail<float>("threshold"),
      .scope = matches.text_or_fail("scope"),
  };
}

Command tokens_command() {
  Command command("tokens", "Token counting and efficiency analysis");
  command.arg(Arg::positional("input").value_name_("INPUT").default_("-")
                  .help_("Text to analyze: the text itself, a file that is read when the value names one, or - "
                         "for stdin"));
  command.arg(Arg::flag("toon").long_from_id().help_("Compare with TOON format"));
  command.arg(Arg::option("model").long_from_id().value_name_("MODEL").default_("claude-sonnet-4")
                  .help_("Model for cost estimation"));
  return command;
}

cmd::Tokens read_tokens(const Matches& matches) {
  return {
      .input = matches.text_or_fail("input"),
      .toon = matches.flag("toon"),
      .model = matches.text_or_fail("model"),
  };
}

Command compress_command() {
  Command command("compress", "Compress text using smart compression");
  command.hidden_();
  command.arg(Arg::positional("input").value_name_("INPUT").default_("-")
                  .help_("Text to compress (or - for stdin)"));
  command.arg(Arg::option("mode").short_('m').long_from_id().value_name_("MODE").default_("smart")
                  .help_("Compression mode (toon, summarize, smart, minify)"));
  command.arg(Arg::flag("stats").long_from_id().help_("Show stats only (don't output compressed text)"));
  return command;
}

cmd::Compress read_compress(const Matches& matches) {
  return {
      .input = matches.text_or_fail("input"),
      .mode = matches.text_or_fail("mode"),
      .stats = matches.flag("stats"),
  };
}

Command synthesize_command() {
  Command command("synthesize", "Synthesize narrative biographies for code entities at function, file, and module levels. Levels run in dependency order (functions → files → modules) so bottom-up hash propagation is always consistent");
  command.hidden_();
  command.long_about_(
      "Synthesize narrative biographies for code entities at function, file, and module levels. Levels run in "
      "dependency order (functions → files → modules) so bottom-up hash propagation is always consistent.\n"
      "\n"
      "Provider selection: CV_TEXT_PROVIDER (ollama|cloud|none). When no provider is configured synthesis runs "
      "in hash-only mode — bio_hashes are stored but bio_text is empty.\n"
      "\n"
      "Examples: cvn synthesize --all cvn synthesize --dirty --level file cvn synthesize --all --level "
      "function --path /my/project");
  command.arg(path_option("Project directory"));
  command.arg(Arg::flag("all").long_from_id().conflicts_with_("dirty")
                  .help_("Re-synthesize every entity even if its hash is unchanged"));
  command.arg(Arg::flag("dirty").long_from_id()
                  .help_("Only synthesize entities whose computed hash differs from the stored hash (default "
                         "behaviour — same as omitting both flags)"));
  command.arg(Arg::option("level").long_from_id().value_name_("LEVEL").default_("all")
                  .help_("Which level(s) to synthesize. Comma-separated list of: function | file | module | "
                         "all (default). Example: --level function,file"));
  return command;
}

cmd::Synthesize read_synthesize(const Matches& matches) {
  return {
      .path = matches.path_or_fail("path"),
      .all = matches.flag("all"),
      .dirty = matches.flag("dirty"),
      .level = matches.text_or_fail("level"),
  };
}

}  // namespace cli
