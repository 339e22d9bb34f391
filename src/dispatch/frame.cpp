#include "dispatch/frame.h"

#include <filesystem>
#include <variant>

#include "base/output.h"
#include "books/qv_command.h"
#include "cli/command_table.h"
#include "dispatch/agent_command.h"
#include "dispatch/client_commands.h"
#include "dispatch/compress_command.h"
#include "dispatch/daemon_command.h"
#include "dispatch/doctor_command.h"
#include "dispatch/forget_command.h"
#include "dispatch/init_command.h"
#include "dispatch/intent_command.h"
#include "dispatch/kill_command.h"
#include "dispatch/list_command.h"
#include "cli/mcp_mode.h"
#include "dispatch/mcp_self_test.h"
#include "dispatch/mcp_serving.h"
#include "dispatch/conductor_command.h"
#include "dispatch/not_built.h"
#include "dispatch/plan_state_dump.h"
#include "dispatch/prompt_command.h"
#include "dispatch/remote_command.h"
#include "dispatch/smelt_command.h"
#include "dispatch/squad_arm.h"
#include "dispatch/report_arms.h"
#include "dispatch/stats_command.h"
#include "dispatch/tools_help.h"
#include "dispatch/update_command.h"
#include "dispatch/tokens_command.h"
#include "dispatch/usage_overview.h"
#include "dispatch/value_rules.h"
#include "dispatch/watch_command.h"
#include "index/project_passes.h"
#include "mcp/checkpoint.h"
#include "memory/recall_cli.h"
#include "memory/signal_cli.h"
#include "memory_server/memory_server.h"
#include "tools/memory/hook_handler.h"
#include "quality/pattern_pass.h"

namespace dispatch {
namespace {

// `cvn` with neither a command nor -p: orientation and the folder's status.
base::Status print_overview_and_status() {
  main::print_usage();
  base::write_stdout("\n");
  base::write_stdout(main::project_status_text(main::cwd_or_dot()));
  base::write_stdout("\n");
  return {};
}

// The hook handler writes its decision on standard output and never fails:
// a client reads any other exit as a broken hook.
base::Status run_hook(const cli::cmd::Hook& hook) {
  handlers_memory::handle_hook_event(hook.name);
  return {};
}

// `cvn mcp register` is `cvn register`; `cvn mcp self-test` checks the
// installation without serving.
base::Status run_mcp(const cli::cmd::Mcp& command, const cli::Args& args) {
  switch (cli::mcp_mode(command)) {
    case cli::McpMode::SelfTest: return main::run_mcp_self_test();
    case cli::McpMode::Register: return main::register_and_notify();
    case cli::McpMode::Serve: return launch_mcp(command, args);
  }
  return not_built("mcp");
}

struct Arms {
  const cli::Args& args;
  base::Status operator()(const cli::cmd::Hook& hook) const { return run_hook(hook); }
  base::Status operator()(const cli::cmd::Mcp& mcp) const { return run_mcp(mcp, args); }
  base::Status operator()(const cli::cmd::List&) const { return run_list(); }
  base::Status operator()(const cli::cmd::Forget& forget) const { return run_forget(forget.project); }
  base::Status operator()(const cli::cmd::Tools&) const {
    main::print_tools_help();
    return {};
  }
  base::Status operator()(const cli::cmd::Checkpoint& command) const {
    return checkpoint::run_checkpoint_command(command.action, command.path);
  }
  base::Status operator()(const cli::cmd::Tokens& tokens) const {
    return main::run_tokens(tokens.input, tokens.toon, tokens.model);
  }
  base::Status operator()(const cli::cmd::Compress& compress) const {
    return main::run_compress(compress.input, compress.mode, compress.stats);
  }
  base::Status operator()(const cli::cmd::Stats& stats) const { return main::run_stats(stats.path); }
  base::Status operator()(const cli::cmd::Daemon& daemon) const { return run_daemon(daemon); }
  base::Status operator()(const cli::cmd::Kill& kill) const { return run_kill(kill); }
  base::Status operator()(const cli::cmd::Watch& watch) const { return run_watch(watch, args); }
  base::Status operator()(const cli::cmd::Init& init) const { return run_init(init); }
  base::Status operator()(const cli::cmd::Agent& agent) const { return main::run_agent_command(agent.command); }
  base::Status operator()(const cli::cmd::Plan& plan) const {
    return std::visit([](const cli::plan::StateDump& dump) { return run_plan_state_dump(dump); }, plan.command);
  }
  base::Status operator()(const cli::cmd::Recall& recall) const { return recall_cli::run(recall.command); }
  base::Status operator()(const cli::cmd::Diagrams& command) const { return run_diagrams(command); }
  base::Status operator()(const cli::cmd::Export& command) const { return run_export(command); }
  base::Status operator()(const cli::cmd::Import& command) const { return run_import(command, args); }
  base::Status operator()(const cli::cmd::Serve& command) const { return run_serve(command, args); }
  base::Status operator()(const cli::cmd::Dashboard& command) const { return run_dashboard(command, args); }
  base::Status operator()(const cli::cmd::Remote& remote) const { return run_remote(remote.command); }
  base::Status operator()(const cli::cmd::Qv& qv) const { return ops::run_qv_command(qv); }
  base::Status operator()(const cli::cmd::Signal& signal) const { return signal_cli::signal(signal.args); }
  base::Status operator()(const cli::cmd::Absorb& absorb) const { return signal_cli::absorb(absorb.args); }
  base::Status operator()(const cli::cmd::Pulse&) const { return signal_cli::pulse(); }
  base::Status operator()(const cli::cmd::MemoryServer& server) const {
    return memory_server::run_memory_server(
        {.bind = server.bind, .port = server.port, .token = server.token, .backend = server.backend});
  }
  base::Status operator()(const cli::cmd::Conductor& command) const { return run_conductor(command); }
  base::Status operator()(const cli::cmd::Prompt& prompt) const { return run_prompt(prompt); }
  base::Status operator()(const cli::cmd::Squad& command) const { return run_squad(command); }
  base::Status operator()(const cli::cmd::Smelt& smelt) const { return run_smelt(smelt, args); }
  base::Status operator()(const cli::cmd::Analyze& command) const { return run_analyze_arm(command); }
  base::Status operator()(const cli::cmd::Narrate& command) const { return run_narrate_arm(command); }
  base::Status operator()(const cli::cmd::Synthesize& command) const { return run_synthesize_arm(command); }
  base::Status operator()(const cli::cmd::Intent& command) const { return run_intent(command, args); }
  base::Status operator()(const cli::cmd::Update& command) const { return run_update(command); }
  base::Status operator()(const cli::cmd::Doctor& command) const { return run_doctor_command(command); }
  base::Status operator()(const cli::cmd::Install& command) const { return run_install(command); }
  base::Status operator()(const cli::cmd::Uninstall& command) const { return run_uninstall(command); }
  base::Status operator()(const cli::cmd::Register&) const { return main::register_and_notify(); }
  base::Status operator()(const cli::cmd::Skills& skills) const {
    return std::visit(
        [](const cli::skills::Sync& sync) -> base::Status {
          return main::run_skills_sync(sync.path, sync.force);
        },
        skills.command);
  }
  base::Status operator()(const cli::cmd::Hooks& command) const { return run_hooks(command); }
  base::Status operator()(const cli::cmd::Guard& command) const { return run_guard(command); }
  template <typename Command>
  base::Status operator()(const Command& command) const {
    return not_built(cli::command_word(cli::CliCommand(command)));
  }
};

}  // namespace

base::Status run_command(const cli::Args& args) {
  // Every index run of this process (commands, daemon, watcher, the MCP
  // server's start-up index) ends with the pattern pass, which decides
  // itself whether it runs.
  indexing::install_pattern_pass(pattern_reasoning::run_if_enabled);
  if (!args.command) {
    // `cvn -p DIR` runs exactly what `cvn watch DIR` runs.
    if (args.path) return run_watch(cli::cmd::Watch{.path = *args.path}, args);
    return print_overview_and_status();
  }
  return std::visit(Arms{args}, *args.command);
}

}  // namespace dispatch
