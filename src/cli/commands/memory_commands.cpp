/*
 * Declares the grammar of six commands and turns their parsed matches back into plain records. A
 * builder and its reader meet only through argument ids: a string such as "dry_run" has to be
 * spelled the same on both sides, and the compiler doesn't tie the two together. The `_or_fail`
 * lookups serve arguments that carry a default, the plain `text` lookups those that may be absent.
 * Nothing is acted on here; free-text values pass through to the command as typed.
 */
#include "cli/commands/memory_commands.h"

#include <vector>

#include "cli/fraction_value.h"

namespace cli {
namespace {

// Each record's arguments form a set of their own, added to its command as
// they stand.
std::vector<Arg> signal_args() {
  return {
      Arg::option("corvelle").long_from_id().help_(
          "Limit to one corvelle. When omitted, signals every local corvelle with unsignaled engrams"),
      Arg::flag("dry_run").long_from_id().help_("Print what would be sent, but don't actually POST"),
      Arg::option("since").long_from_id().help_(
          "Override the cursor (RFC3339 timestamp). Engrams with `created_at` strictly greater than this are sent. "
          "Useful for resync"),
  };
}

// Designated initializers have to follow the member order of SignalArgs, so a new field takes the
// same place in both. An omitted `corvelle` or `since` stays nullopt, which lets the command tell
// "not given" from a value.
SignalArgs read_signal_args(const Matches& m) {
  return {.corvelle = m.text("corvelle"), .dry_run = m.flag("dry_run"), .since = m.text("since")};
}

std::vector<Arg> absorb_args() {
  return {
      Arg::option("corvelle").long_from_id().help_(
          "Limit to one corvelle. When omitted, absorbs every corvelle the remote has for this user"),
      Arg::flag("dry_run").long_from_id().help_("Print what would be absorbed, but don't write to disk"),
  };
}

AbsorbArgs read_absorb_args(const Matches& m) {
  return {.corvelle = m.text("corvelle"), .dry_run = m.flag("dry_run")};
}

// Moves the arguments out of its own copy of the vector, in the order listed. It only adds
// arguments, so properties set earlier, such as hidden_(), stay on the command.
Command with_args(Command command, std::vector<Arg> args) {
  for (auto& arg : args) command.arg(std::move(arg));
  return command;
}

}  // namespace

Command signal_command() {
  Command command("signal", "Push unsignaled engrams to the configured cortex remote");
  command.hidden_();
  return with_args(std::move(command), signal_args());
}

// The inner call builds the SignalArgs record, the outer braces wrap it in cmd::Signal.
cmd::Signal read_signal(const Matches& matches) { return {read_signal_args(matches)}; }

Command absorb_command() {
  Command command("absorb", "Mirror cortex state down to this machine's local engram store");
  command.hidden_();
  return with_args(std::move(command), absorb_args());
}

cmd::Absorb read_absorb(const Matches& matches) { return {read_absorb_args(matches)}; }

Command pulse_command() {
  Command command("pulse", "What's unsignaled, what was last signaled — git-status for engrams");
  command.hidden_();
  return command;
}

// Takes the matches only to keep the shape of the other readers: pulse declares no arguments to
// look up.
cmd::Pulse read_pulse(const Matches&) { return {}; }

Command smelt_command() {
  Command command("smelt", "Smelt prose into graph-linked insights (extract structured triples via LLM)");
  // To the grammar "-" is ordinary text. Telling stdin, a file path and literal prose apart is
  // left to the command.
  command.arg(Arg::positional("input").default_("-").help_("Text to smelt (or - for stdin, or a file path)"));
  command.arg(Arg::option("min_confidence").long_from_id().type_(ValueType::F64).default_("0.5")
                  .value_check_(&fraction_refusal).help_("Minimum confidence threshold (0.0-1.0)"));
  command.arg(Arg::flag("prune").long_from_id().help_("Prune old, never-recalled insights instead of smelting"));
  command.arg(Arg::flag("stats").long_from_id().help_("Show stats only"));
  command.arg(Arg::option("days").long_from_id().type_(ValueType::U32).default_("30")
                  .help_("Max age in days for pruning"));
  return command;
}

// The bare command yields input "-", min_confidence 0.5, both flags false and days 30. A
// default-constructed Smelt holds zeros instead, so it can't stand in for a parsed one. `prune`
// and `stats` may both be true, as the grammar doesn't exclude the pair. Each number type matches
// its field; a wider one would be a narrowing conversion inside the braces and not compile.
cmd::Smelt read_smelt(const Matches& matches) {
  return {.input = matches.text_or_fail("input"),
          .min_confidence = matches.number_or_fail<double>("min_confidence"),
          .prune = matches.flag("prune"),
          .stats = matches.flag("stats"),
          .days = matches.number_or_fail<std::uint32_t>("days")};
}

Command checkpoint_command() {
  Command command("checkpoint", "Manage session checkpoints (save/restore/status/list)");
  command.arg(Arg::positional("action").default_("status").help_("Action: save | restore | status | list"));
  command.arg(Arg::option("path").short_('p').long_from_id().type_(ValueType::Path).default_(".")
                  .help_("Project directory"));
  return command;
}

// `action` has no value check in the grammar, so a word outside the four in the help text still
// arrives here.
cmd::Checkpoint read_checkpoint(const Matches& matches) {
  return {.action = matches.text_or_fail("action"), .path = matches.path_or_fail("path")};
}

Command memory_server_command() {
  Command command("memory-server", "Runs a self-hosted memory service over a local store: the cloud-memory routes under /product and the sync routes. Point the memory tools at it with CV_MEMOS_SELF_HOSTED=true (this machine, port 8000) or with its address; no cloud memory is built in");
  command.hidden_();
  command.arg(Arg::option("bind").long_from_id().default_("127.0.0.1").help_(
      "Address to bind on. Default 127.0.0.1 for local-only; set 0.0.0.0 when fronting with Caddy/nginx on a "
      "public host"));
  command.arg(Arg::option("port").long_from_id().type_(ValueType::U16).default_("8000").help_(
      "Port to listen on. 8000 matches cvn's default `CV_MEMOS_SELF_HOSTED=true` → `http://localhost:8000/product`"));
  // The fallback to the environment variable is the command's: the parser
  // reads no environment.
  command.arg(Arg::option("token").long_from_id().help_(
      "Optional bearer token. When set, every request must include `Authorization: Bearer <token>` (or `Token "
      "<token>`). When omitted, falls back to `CV_MEMOS_SERVER_TOKEN`; when both are empty, runs unauthenticated "
      "(only safe behind a private bind)"));
  command.arg(Arg::option("backend").long_from_id().default_("jsonl").help_(
      "Storage backend. Default `jsonl` (no extra services). Use `falkor` for FalkorDB on "
      "`redis://127.0.0.1:6381/`, or `falkor:redis://host:port/` for a custom endpoint"));
  return command;
}

cmd::MemoryServer read_memory_server(const Matches& matches) {
  return {.bind = matches.text_or_fail("bind"),
          .port = matches.number_or_fail<std::uint16_t>("port"),
          .token = matches.text("token"),
          .backend = matches.text_or_fail("backend")};
}

}  // namespace cli
