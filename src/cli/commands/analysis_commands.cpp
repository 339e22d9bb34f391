/*
 * Declares the grammars of `analyze` and `conductor` and copies their matches into cmd::Analyze
 * and cmd::Conductor. Each builder and its reader share argument ids, and long_from_id() takes the
 * long option from the same id, so renaming an id alters the command line as well as the lookup.
 * Values with a default come back as plain values, the rest as optionals or flags. The readers
 * only carry values over; they don't check one option against another.
 */
#include "cli/commands/analysis_commands.h"

namespace cli {

// Choices such as --format, --backend and --fail-on stay plain text here:
// the commands judge them, so the grammar registers no list of values.

Command analyze_command() {
  // The short text serves as the one-line summary; long_about_ below holds the full description
  // with its examples.
  Command command("analyze", "Analyze a PR or diff and emit a structural impact report");
  command.long_about_(
      "Analyze a PR or diff and emit a structural impact report.\n"
      "\n"
      "Powers the GitHub Action + GitHub App. Reads `base..head` from git, finds which indexed symbols were "
      "touched, fetches callers and impact from the graph, and prints JSON (default) or Markdown.\n"
      "\n"
      "Examples: cvn analyze --pr --base origin/main --head HEAD cvn analyze --pr --base abc123 --head def456 "
      "--format markdown");
  // Not enforced here: without --pr the line still parses and the record holds pr = false.
  command.arg(Arg::flag("pr").long_from_id().help_("Run in PR mode (currently the only mode)"));
  command.arg(Arg::option("path").short_('p').long_from_id().type_(ValueType::Path).value_name_("PATH")
                  .default_(".").help_("Project directory"));
  // Has no default because the fallback depends on which refs the repository has. An empty
  // optional tells the command to work that out, whereas head has the fixed default "HEAD".
  command.arg(Arg::option("base").long_from_id().value_name_("BASE")
                  .help_("Base git ref (default: origin/main if it exists, else origin/master if it exists, else HEAD~1)"));
  command.arg(Arg::option("head").long_from_id().value_name_("HEAD").default_("HEAD")
                  .help_("Head git ref (default: HEAD)"));
  command.arg(Arg::option("format").long_from_id().value_name_("FORMAT").default_("json")
                  .help_("Output format: `json` (default) or `markdown`"));
  // A Usize argument is read as std::uint64_t and the U32 one below as std::uint32_t. If a type
  // changes here, change the number_or_fail call and the record's field with it.
  command.arg(Arg::option("max_callers").long_from_id().type_(ValueType::Usize).value_name_("MAX_CALLERS")
                  .default_("5").help_("Max callers to list per symbol"));
  command.arg(Arg::option("impact_depth").long_from_id().type_(ValueType::U32).value_name_("IMPACT_DEPTH")
                  .default_("2").help_("Depth for transitive impact analysis"));
  return command;
}

cmd::Analyze read_analyze(const Matches& matches) {
  // Designated initialisers must follow the order in which the fields are declared. `cvn analyze
  // --head topic` gives path ".", an empty base, head "topic", format "json", max_callers 5 and
  // impact_depth 2.
  return {
      .pr = matches.flag("pr"),
      .path = matches.path_or_fail("path"),
      .base = matches.text("base"),
      .head = matches.text_or_fail("head"),
      .format = matches.text_or_fail("format"),
      .max_callers = matches.number_or_fail<std::uint64_t>("max_callers"),
      .impact_depth = matches.number_or_fail<std::uint32_t>("impact_depth"),
  };
}

// One flat command covers several modes, so the arguments of every mode are declared side by side
// and none is required. A line that mixes modes parses, and the record shows the command exactly
// which arguments were given.
Command conductor_command() {
  Command command("conductor", "Conductor — detect semantic conflicts between two git refs (worktree/PR)");
  command.long_about_(
      "Conductor — detect semantic conflicts between two git refs (worktree/PR).\n"
      "\n"
      "`cvn conductor --ci <base> <head>` compares two refs against their merge-base and exits non-zero when a "
      "contract change on one side breaks callers on the other (a clean git merge that breaks the build).");
  // Mode combinations ("required for --ci", "With --run") are rules of the
  // command; the grammar states no conflicts or requirements between them.
  command.arg(Arg::flag("ci").long_from_id().help_("CI mode: compare two refs and exit non-zero on conflict"));
  command.arg(Arg::flag("daemon").long_from_id()
                  .help_("Daemon mode: serve conflict queries over a unix socket"));
  // Mode and input in one: the option's presence selects the request and its text describes the
  // feature. --plan, --decompose and --swarm follow the same pattern, so each is read as an
  // optional.
  command.arg(Arg::option("suggest").long_from_id().value_name_("SUGGEST")
                  .help_("Suggest where to build a feature: --suggest \"add OAuth login\""));
  command.arg(Arg::option("plan").long_from_id().value_name_("PLAN")
                  .help_("Plan a feature with the LLM, grounded in your code: --plan \"add OAuth\""));
  command.arg(Arg::flag("embed_index").long_from_id()
                  .help_("Build the embedding index so --suggest ranks by meaning, not keywords"));
  command.arg(Arg::option("decompose").long_from_id().value_name_("DECOMPOSE")
                  .help_("Decompose a feature into independent swarm subtasks: --decompose \"add OAuth\""));
  // The default means agents holds 4 even when --decompose is absent, so its value can't show
  // whether the user asked for a decomposition. The same goes for backend and fail_on.
  command.arg(Arg::option("agents").long_from_id().type_(ValueType::Usize).value_name_("AGENTS").default_("4")
                  .help_("Max subtasks for --decompose (default 4)"));
  command.arg(Arg::option("swarm").long_from_id().value_name_("SWARM")
                  .help_("Plan an agent swarm for a feature: --swarm \"add OAuth\" (preview for now)"));
  // Independent of --run: a line with both sets both fields, and the grammar gives neither one
  // precedence.
  command.arg(Arg::flag("dry_run").long_from_id()
                  .help_("Preview only — don't create worktrees or launch agents"));
  command.arg(Arg::flag("run").long_from_id()
                  .help_("Execute the swarm: create worktrees + claims (default is preview)"));
  command.arg(Arg::flag("launch").long_from_id()
                  .help_("With --run, also launch an agent per worktree in a detached tmux session"));
  command.arg(Arg::option("backend").long_from_id().value_name_("BACKEND").default_("claude")
                  .help_("Agent backend for --launch: claude | codex | aider | gemini | <custom command>"));
  // Reuses --run as its go-ahead, so that flag serves both swarm execution and merging.
  command.arg(Arg::flag("swarm_merge").long_from_id()
                  .help_("Gate + merge a swarm's agent branches (reads .conductor/swarm.json): preview by "
                         "default, add --run to merge the green ones into the base"));
  // The default path is built from another option, --path, so it can't be a fixed default here.
  // The reader uses path() and leaves the field empty when the option is absent.
  command.arg(Arg::option("socket").long_from_id().type_(ValueType::Path).value_name_("SOCKET")
                  .help_("Socket path for --daemon (default: <path>/.cvn/conductor.sock)"));
  command.arg(Arg::option("path").short_('p').long_from_id().type_(ValueType::Path).value_name_("PATH")
                  .default_(".").help_("Repository directory"));
  // Positionals, unlike the --base and --head options of analyze. They fill in order of
  // declaration: `cvn conductor --ci main topic` gives base "main" and head "topic", so swapping
  // these two lines would swap the refs.
  command.arg(Arg::positional("base").value_name_("BASE").help_("Base git ref (required for --ci)"));
  command.arg(Arg::positional("head").value_name_("HEAD").help_("Head git ref (required for --ci)"));
  command.arg(Arg::flag("json").long_from_id().help_("Emit JSON instead of text"));
  // Kept as text, "med" when absent; the reader passes on whatever word was typed.
  command.arg(Arg::option("fail_on").long_from_id().value_name_("FAIL_ON").default_("med")
                  .help_("Trip the gate (exit 1) at/above this severity: low|med|high"));
  return command;
}

// Reads each field whatever the mode. For `cvn conductor --suggest "add login"` suggest holds the
// text, plan, decompose, swarm, socket, base and head are empty, the flags are false, and path is
// ".".
cmd::Conductor read_conductor(const Matches& matches) {
  return {
      .ci = matches.flag("ci"),
      .daemon = matches.flag("daemon"),
      .suggest = matches.text("suggest"),
      .plan = matches.text("plan"),
      .embed_index = matches.flag("embed_index"),
      .decompose = matches.text("decompose"),
      .agents = matches.number_or_fail<std::uint64_t>("agents"),
      .swarm = matches.text("swarm"),
      .dry_run = matches.flag("dry_run"),
      .run = matches.flag("run"),
      .launch = matches.flag("launch"),
      .backend = matches.text_or_fail("backend"),
      .swarm_merge = matches.flag("swarm_merge"),
      .socket = matches.path("socket"),
      .path = matches.path_or_fail("path"),
      .base = matches.text("base"),
      .head = matches.text("head"),
      .json = matches.flag("json"),
      .fail_on = matches.text_or_fail("fail_on"),
  };
}

}  // namespace cli
