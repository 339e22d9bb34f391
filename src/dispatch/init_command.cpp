// `cvn init`; see init_command.h.
#include "dispatch/init_command.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/canonical_path.h"
#include "base/output.h"
#include "cli/user_env_file.h"
#include "dispatch/value_rules.h"
#include "integration/install_all.h"
#include "integration/project_hooks.h"
#include "integration/slash_commands.h"
#include "reports/diagrams/diagram_run.h"
#include "workspace/init_steps.h"
#include "workspace/project_config_record.h"
#include "workspace/project_registry.h"

namespace main {
namespace {

namespace fs = std::filesystem;
namespace init = workspace::init;

constexpr std::uint16_t kRegistryGraphPort = 6381;

struct Outcomes {
  std::string mcp_json;
  std::string claude_md;
  std::string ignore_file;
  std::string gitignore;
  std::string hooks;
  size_t slash_commands = 0;
  size_t skills = 0;
  // The clients whose user-wide file this run wrote or failed to write,
  // each with what happened: the summary says so rather than "nothing
  // global".
  std::vector<std::pair<std::string, std::string>> user_wide;
  bool wrote_user_wide = false;
  // The steps that did not do their job, each with why: the project is not
  // fully wired, and the exit status says so.
  std::vector<std::string> failures;
};

// Labels are padded so that every outcome starts in column 18.
std::string summary_text(const std::string& name, const Outcomes& outcomes) {
  const std::string heading = outcomes.failures.empty()
                                  ? fmt::format("✓ Corvane initialized · {}", name)
                                  : fmt::format("✗ Corvane initialized with {} failure{} · {}", outcomes.failures.size(),
                                                outcomes.failures.size() == 1 ? "" : "s", name);
  std::string user_wide;
  for (const auto& [client, what] : outcomes.user_wide) user_wide += fmt::format("    {:<12} {}\n", client, what);
  if (!user_wide.empty()) user_wide = "\n  User-wide settings of the AI clients found on this machine:\n" + user_wide;
  return fmt::format(
      "\n"
      "{}\n"
      "\n"
      "  {}:\n"
      "    .mcp.json    {}\n"
      "    CLAUDE.md    {}\n"
      "    .claude/     {} slash commands + {} skills\n"
      "    hooks        {}\n"
      "    .cvnignore   {}\n"
      "    .gitignore   {}\n"
      "{}"
      "\n"
      "  Next → restart your AI client (or run /mcp → reconnect) so it picks up\n"
      "         .mcp.json and loads the cvn tools.\n",
      heading,
      outcomes.wrote_user_wide ? "Wired into this project" : "Wired into THIS project only (init-gated — nothing global)",
      outcomes.mcp_json, outcomes.claude_md, outcomes.slash_commands, outcomes.skills, outcomes.hooks,
      outcomes.ignore_file, outcomes.gitignore, user_wide);
}

}  // namespace

base::Status init_project(const fs::path& path, const std::optional<std::string>& name, bool force,
                          const std::string& backend) {
  if (backend != "datalog" && backend != "falkor")
    return base::fail("Invalid backend '{}'. Use 'local' (default, embedded) or 'shared' (server-backed).", backend);
  const fs::path absolute_dir = base::canonical_or_same(path);

  init::ProjectNaming naming = init::project_naming(absolute_dir, name);
  if (naming.fallback)
    base::write_stderr(
        "  Warning: could not detect project name — using 'project'\n"
        "           Pass --name to set it: cvn init . --name my-project\n");
  const std::string graph_name = init::graph_name_for(naming.name);

  // A fresh configuration: the settings of an earlier one are not carried over.
  workspace::ProjectConfig config = workspace::ProjectConfig::defaults();
  config.name = naming.name;
  config.graph_name = graph_name;
  config.backend = backend;
  config.diagrams_auto_upload = init::offer_ci_diagram_upload(path);
  if (auto saved = config.save(path); !saved) return saved;

  if (auto registered = workspace::register_project(naming.name, path, graph_name, kRegistryGraphPort); !registered)
    return registered;

  Outcomes outcomes;
  auto claude_md = init::place_instruction_block(path, force);
  if (!claude_md) return std::unexpected(claude_md.error());
  outcomes.claude_md = *claude_md;
  auto ignore_file = init::ensure_ignore_file(path);
  if (!ignore_file) return std::unexpected(ignore_file.error());
  outcomes.ignore_file = *ignore_file;
  auto gitignore = init::exclude_workspace_from_git(path);
  if (!gitignore) return std::unexpected(gitignore.error());
  outcomes.gitignore = *gitignore;

  // The client installers read the user's environment file.
  load_user_env_file();
  // Their outcomes do not change the run's, but what they wrote outside
  // the project is told.
  for (const auto& [outcome, client] : install::install_all_clients()) {
    using Kind = install::InstallOutcome::Kind;
    if (outcome.kind == Kind::Created) outcomes.user_wide.emplace_back(client, "created its settings with the entry");
    else if (outcome.kind == Kind::Added) outcomes.user_wide.emplace_back(client, "added the corvane entry");
    else if (outcome.kind == Kind::Failed) outcomes.user_wide.emplace_back(client, "not written — " + outcome.message);
    outcomes.wrote_user_wide |= outcome.kind == Kind::Created || outcome.kind == Kind::Added;
  }

  const fs::path project_dir = base::canonical_or_same(path);
  outcomes.mcp_json = init::register_mcp_server(project_dir, force);
  // Without the server entry the client never loads the tools; a file of
  // the user's that cvn cannot add to is left as it is, and the user told.
  if (outcomes.mcp_json == "write failed" || outcomes.mcp_json.starts_with("left unchanged"))
    outcomes.failures.push_back(fmt::format(".mcp.json {}", outcomes.mcp_json));

  hooks::repair_deleted_exe_paths(project_dir);
  if (auto installed = hooks::install_project_hooks(project_dir); installed) {
    outcomes.hooks = "installed (this project only)";
  } else {
    base::write_stderr(fmt::format("warning: could not install per-project hooks ({}). Run `cvn hooks` manually.\n",
                                   installed.error().one_line()));
    outcomes.hooks = "FAILED — run `cvn hooks`";
    outcomes.failures.push_back(fmt::format("hooks not installed ({})", installed.error().one_line()));
  }

  std::size_t unwritten_assets = 0;
  std::string first_asset_error;
  for (const auto& asset : slash_commands::write_slash_commands(project_dir, force)) {
    if (asset.kind == slash_commands::AssetOutcome::Kind::Failed) {
      base::write_stderr(fmt::format("warning: could not write .claude/{}: {}\n", asset.path, asset.error));
      if (++unwritten_assets == 1) first_asset_error = fmt::format(".claude/{}: {}", asset.path, asset.error);
      continue;
    }
    if (asset.path.starts_with("commands/")) ++outcomes.slash_commands;
    if (asset.path.starts_with("skills/")) ++outcomes.skills;
  }

  if (unwritten_assets)
    outcomes.failures.push_back(fmt::format("{} slash command or skill file{} not written ({})", unwritten_assets,
                                            unwritten_assets == 1 ? "" : "s", first_asset_error));

  // The diagrams: quiet, uploaded only when the user chose so; a project
  // not indexed yet simply has none, so the error is dropped.
  (void)diagrams::generate_diagrams(path, {.no_upload = !config.diagrams_auto_upload.value_or(false), .quiet = true});

  base::write_stdout(summary_text(naming.name, outcomes));
  if (!outcomes.failures.empty()) {
    std::string listed;
    for (const std::string& failure : outcomes.failures) listed += (listed.empty() ? "" : "; ") + failure;
    return base::fail("cvn init did not finish wiring the project: {}", listed);
  }
  return {};
}

}  // namespace main

namespace dispatch {

base::Status run_init(const cli::cmd::Init& command) {
  return main::init_project(command.path, command.name, command.force, main::normalize_backend_name(command.backend));
}

}  // namespace dispatch
