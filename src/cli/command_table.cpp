/*
 * Ties each command word to the function that builds its grammar and the one that reads its
 * matches. The root grammar takes its subcommands from these rows, and after parsing the row with
 * the matching word supplies the reader. command_word goes the other way, from a parsed variant
 * back to its word, and does so by position, so rows and CliCommand alternatives must keep the
 * same order.
 */
#include "cli/command_table.h"

#include <array>

namespace cli {
namespace {

// Gives readers with different return types the one signature CommandEntry::read needs. The reader
// is a template argument, so each instance is a plain function with no captured state.
// in_place_type names the alternative by type, which compiles only while T occurs exactly once in
// CliCommand.
template <typename T, T (*Read)(const Matches&)>
CliCommand read_as(const Matches& matches) { return CliCommand(std::in_place_type<T>, Read(matches)); }

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A row in the wrong place still compiles and still parses, because parsing goes by
// word; what breaks is command_word.
const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = {
      {"watch", &watch_command, &read_as<cmd::Watch, &read_watch>},
      {"qv", &qv_command, &read_as<cmd::Qv, &read_qv>},
      {"hook", &hook_command, &read_as<cmd::Hook, &read_hook>},
      {"init", &init_command, &read_as<cmd::Init, &read_init>},
      {"skills", &skills_command, &read_as<cmd::Skills, &read_skills>},
      {"stats", &stats_command, &read_as<cmd::Stats, &read_stats>},
      {"export", &export_command, &read_as<cmd::Export, &read_export>},
      {"import", &import_command, &read_as<cmd::Import, &read_import>},
      {"list", &list_command, &read_as<cmd::List, &read_list>},
      {"forget", &forget_command, &read_as<cmd::Forget, &read_forget>},
      {"mcp", &mcp_command, &read_as<cmd::Mcp, &read_mcp>},
      {"daemon", &daemon_command, &read_as<cmd::Daemon, &read_daemon>},
      {"install", &install_command, &read_as<cmd::Install, &read_install>},
      {"uninstall", &uninstall_command, &read_as<cmd::Uninstall, &read_uninstall>},
      {"register", &register_command, &read_as<cmd::Register, &read_register>},
      {"doctor", &doctor_command, &read_as<cmd::Doctor, &read_doctor>},
      {"kill", &kill_command, &read_as<cmd::Kill, &read_kill>},
      {"guard", &guard_command, &read_as<cmd::Guard, &read_guard>},
      {"hooks", &hooks_command, &read_as<cmd::Hooks, &read_hooks>},
      {"tools", &tools_command, &read_as<cmd::Tools, &read_tools>},
      {"prompt", &prompt_command, &read_as<cmd::Prompt, &read_prompt>},
      {"analyze", &analyze_command, &read_as<cmd::Analyze, &read_analyze>},
      {"conductor", &conductor_command, &read_as<cmd::Conductor, &read_conductor>},
      {"narrate", &narrate_command, &read_as<cmd::Narrate, &read_narrate>},
      {"diagrams", &diagrams_command, &read_as<cmd::Diagrams, &read_diagrams>},
      {"serve", &serve_command, &read_as<cmd::Serve, &read_serve>},
      {"dashboard", &dashboard_command, &read_as<cmd::Dashboard, &read_dashboard>},
      {"intent", &intent_command, &read_as<cmd::Intent, &read_intent>},
      {"tokens", &tokens_command, &read_as<cmd::Tokens, &read_tokens>},
      {"compress", &compress_command, &read_as<cmd::Compress, &read_compress>},
      {"synthesize", &synthesize_command, &read_as<cmd::Synthesize, &read_synthesize>},
      {"squad", &squad_command, &read_as<cmd::Squad, &read_squad>},
      {"recall", &recall_command, &read_as<cmd::Recall, &read_recall>},
      {"remote", &remote_command, &read_as<cmd::Remote, &read_remote>},
      {"signal", &signal_command, &read_as<cmd::Signal, &read_signal>},
      {"absorb", &absorb_command, &read_as<cmd::Absorb, &read_absorb>},
      {"pulse", &pulse_command, &read_as<cmd::Pulse, &read_pulse>},
      {"smelt", &smelt_command, &read_as<cmd::Smelt, &read_smelt>},
      {"checkpoint", &checkpoint_command, &read_as<cmd::Checkpoint, &read_checkpoint>},
      {"memory-server", &memory_server_command, &read_as<cmd::MemoryServer, &read_memory_server>},
      {"agent", &agent_command, &read_as<cmd::Agent, &read_agent>},
      {"plan", &plan_command, &read_as<cmd::Plan, &read_plan>},
      {"update", &update_command, &read_as<cmd::Update, &read_update>},
  };
  return table;
}

// Uses the variant's index as the row number: cmd::Stats is alternative 5 and row 5 holds "stats".
// The index isn't checked, so the variant must hold a value.
std::string command_word(const CliCommand& command) { return command_table()[command.index()].word; }

}  // namespace cli
