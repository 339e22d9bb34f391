// See client_commands.h.
#include "dispatch/client_commands.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/process_exit.h"
#include "base/output.h"
#include "base/process.h"
#include "base/text.h"
#include "cli/user_env_file.h"
#include "integration/claude_registrations.h"
#include "integration/guard.h"
#include "integration/hooks_command.h"
#include "integration/install_all.h"
#include "integration/project_hooks.h"
#include "integration/slash_commands.h"
#include "mcp/server_settings.h"
#include "workspace/current_exe_path.h"

namespace main {

base::Status register_and_notify() {
  load_user_env_file();
  const install::InstallResults results = install::install_all_clients();
  base::write_stdout("AI clients:\n");
  install::print_install_results(results);
  base::write_stdout("\nRestart your AI client(s) to pick up the change.\n");
  std::vector<std::string> failed;
  for (const auto& [outcome, name] : results)
    if (outcome.kind == install::InstallOutcome::Kind::Failed) failed.push_back(name);
  if (!failed.empty())
    return base::fail("{} could not be registered (see the ✗ line above)", fmt::join(failed, ", "));
  return {};
}

base::Status run_skills_sync(const std::filesystem::path& project, bool force) {
  using Kind = slash_commands::AssetOutcome::Kind;
  // The files go into the project's .claude folder: a mistyped path would
  // otherwise become a new folder holding nothing but them.
  std::error_code ec;
  if (!std::filesystem::is_directory(project, ec)) {
    if (std::filesystem::exists(project, ec)) return base::fail("{} is not a folder", project.string());
    return base::fail("project folder {} does not exist", project.string());
  }
  size_t created = 0, refreshed = 0, present = 0, failed = 0;
  for (const auto& outcome : slash_commands::write_slash_commands(project, force)) {
    switch (outcome.kind) {
      case Kind::Created: ++created; break;
      case Kind::Refreshed: ++refreshed; break;
      case Kind::AlreadyPresent: ++present; break;
      case Kind::Failed:
        ++failed;
        base::write_stderr(fmt::format("  ✗ {}: {}\n", outcome.path, outcome.error));
        break;
    }
  }
  base::write_stdout(fmt::format("skills sync: {} created, {} refreshed, {} already present, {} failed\n", created,
                                 refreshed, present, failed));
  if (!force && present > 0)
    base::write_stdout("  (run `cvn skills sync --force` to overwrite existing files)\n");
  if (failed > 0) return base::fail("{} of the skill and command files could not be written", failed);
  return {};
}

}  // namespace main

namespace dispatch {

namespace {

// `claude` may take a while to rewrite its own files; a hung one must
// still not hold the command forever.
constexpr std::chrono::seconds kClaudeTimeout{120};

base::Result<base::ProcessOutput> run_claude(std::vector<std::string> words) {
  std::vector<std::string> argv{"claude"};
  argv.insert(argv.end(), words.begin(), words.end());
  return base::run_process({.argv = std::move(argv), .timeout = kClaudeTimeout});
}

// The current name and the older one, which is only ever removed.
const std::vector<std::string> kRegisteredNames{"corvane", "dedi-divur"};

std::vector<std::string> remove_words(const std::string& name, bool global) {
  std::vector<std::string> words{"mcp", "remove", name};
  if (global) words.insert(words.end(), {"--scope", "user"});
  return words;
}

// After a failed add: the removed entries go back, and the user is told.
void put_back_registrations(const install::SavedRegistrations& previous) {
  auto restored = install::restore_claude_registrations(previous);
  if (!restored)
    base::write_stderr(
        fmt::format("  ✗  The earlier registration could not be put back: {}\n", restored.error().one_line()));
  else if (*restored > 0)
    base::write_stderr(fmt::format("  ·  The earlier registration is kept ({}).\n", previous.file.string()));
}

}  // namespace

base::Status run_install(const cli::cmd::Install& command) {
  // The mode is written into the client's command line: a typo would be
  // registered, and every session served with smart compression in silence.
  if (!mcp::known_compression_mode(command.compress))
    return base::fail("unknown compression mode '{}': use none, toon, summarize, smart or minify", command.compress);
  auto exe = hooks::resolved_exe_path();
  if (!exe) return base::fail("cannot find the path of the running executable");
  const std::string exe_text = base::lossy_utf8(exe->string());
  if (auto printed = base::write_stdout_checked(
          fmt::format("\n  Corvane · MCP Install\n\n  scope        {}\n  compression  {}\n\n",
                      command.global ? "global (all projects)" : "current project", command.compress));
      !printed)
    return printed;

  // The client refuses to add a name it has, so the old entries go first;
  // what they were is kept, to be put back when the add fails.
  std::error_code ec;
  const install::SavedRegistrations previous =
      install::save_claude_registrations(kRegisteredNames, command.global, std::filesystem::current_path(ec));
  for (const std::string& name : kRegisteredNames) (void)run_claude(remove_words(name, command.global));

  std::vector<std::string> add{"mcp", "add", "corvane", exe_text};
  if (command.global) add.insert(add.end(), {"--scope", "user"});
  add.insert(add.end(), {"--", "--graph-port", std::to_string(command.redis_port), "mcp", "-p", ".", "--compress",
                         command.compress});
  auto added = run_claude(std::move(add));
  if (!added) {
    put_back_registrations(previous);
    return std::unexpected(added.error());
  }
  if (!added->success()) {
    const std::string error = base::lossy_utf8(added->stderr_text);
    (void)base::write_stdout_checked("\n");
    if (error.find("command not found") != std::string::npos || error.find("not recognized") != std::string::npos)
      base::write_stderr("  ✗  'claude' not found — install the CLI and add it to PATH.\n");
    else
      base::write_stderr(fmt::format("  ✗  Installation failed: {}\n", base::trim_white_space(error)));
    put_back_registrations(previous);
    (void)base::write_stdout_checked("\n");
    base::exit_process(1);
  }
  if (auto printed = base::write_stdout_checked("  ✓  MCP server   registered (corvane)\n"); !printed) return printed;
  if (auto tidied = hooks::remove_global_hooks(); !tidied)
    base::write_stderr(fmt::format("  ·  (could not tidy ~/.claude/settings.json: {})\n", tidied.error().one_line()));
  return base::write_stdout_checked(
      "\n  Restart your AI client to activate.\n"
      "  Then: cd your-project && cvn init   (installs per-project hooks)\n\n");
}

base::Status run_uninstall(const cli::cmd::Uninstall& command) {
  if (auto printed = base::write_stdout_checked(fmt::format("Uninstalling the Corvane MCP server...\n  Scope: {}\n",
                                                            command.global ? "global" : "current project"));
      !printed)
    return printed;
  bool removed = false;
  // A `claude` that cannot be run says nothing about the registration: the
  // command must not report it absent.
  std::optional<base::Error> not_run;
  for (const std::string& name : kRegisteredNames) {
    auto run = run_claude(remove_words(name, command.global));
    if (!run) not_run = run.error();
    removed = removed || (run && run->success());
  }
  if (!removed && not_run) {
    base::write_stderr(fmt::format(
        "\n  ✗  {} — the MCP server registration was not checked; install the CLI and add it to PATH.\n\n",
        not_run->one_line()));
  } else if (auto printed = base::write_stdout_checked(removed ? "\n✓ MCP server uninstalled.\n"
                                                               : "\n✓ MCP server was not registered (nothing to remove).\n");
             !printed) {
    return printed;
  }
  // The other clients keep one user-wide entry each: a project's uninstall
  // leaves them and says where they are, --global takes them out.
  std::vector<std::string> failed_clients;
  if (command.global) {
    const install::RemoveResults results = install::uninstall_all_clients();
    if (auto printed = base::write_stdout_checked("\nOther AI clients:\n" + install::uninstall_results_text(results));
        !printed)
      return printed;
    for (const auto& [outcome, name] : results)
      if (outcome.kind == install::RemoveOutcome::Kind::Failed) failed_clients.push_back(name);
  } else if (const auto still = install::clients_still_registered(); !still.empty()) {
    if (auto printed = base::write_stdout_checked(
            fmt::format("  ·  {} still {} the corvane entry user-wide: `cvn uninstall --global` removes it\n",
                        fmt::join(still, ", "), still.size() == 1 ? "holds" : "hold"));
        !printed)
      return printed;
  }
  if (auto off = hooks::run_hooks_command(true, false); !off) {
    base::write_stderr(fmt::format("  Warning: could not remove memory hooks: {}\n", off.error().one_line()));
  } else if (auto printed = base::write_stdout_checked("✓ Memory hooks removed\n"); !printed) {
    return printed;
  }
  if (!failed_clients.empty())
    return base::fail("the corvane entry could not be removed from {} (see the ✗ line above)",
                      fmt::join(failed_clients, ", "));
  if (!removed && not_run) base::exit_process(1);
  return {};
}

base::Status run_hooks(const cli::cmd::Hooks& command) { return hooks::run_hooks_command(command.off, command.status); }

base::Status run_guard(const cli::cmd::Guard& command) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return base::fail("cannot read the current directory: {}", ec.message());
  return guard::guard_install(command.off, command.status, cwd);
}

}  // namespace dispatch
