/*
 * Routes a parsed conductor command to one mode function and turns that function's result into
 * printed text and a status. The mode functions work on command.path and hand a library error back
 * before they print anything. Those that take a text (suggest, plan, decompose, swarm) dereference
 * their optional without a test, so they rely on run_conductor having checked it. run_ci ends
 * differently from the rest: once it has a report it exits the process itself, to give the caller
 * a pass or fail code.
 */
#include "dispatch/conductor_command.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "backend/backend.h"
#include "backend/symbol_embedding_pass.h"
#include "base/process_exit.h"
#include "base/output.h"
#include "base/text.h"
#include "conductor/conductor_daemon.h"
#include "conductor/conductor_records.h"
#include "conductor/branch_routines.h"
#include "conductor/contract_lister.h"
#include "conductor/feature_planning.h"
#include "conductor/git_helpers.h"
#include "conductor/premerge_gate.h"
#include "conductor/swarm_launch.h"
#include "conductor/swarm_merge.h"
#include "conductor/swarm_plan.h"
#include "parse/line_base.h"
#include "index/auto_index.h"
#include "index/content_digest.h"
#include "memory/embedder_choice.h"
#include "workspace/project_config_record.h"

namespace dispatch {
namespace {

using conductor::ConflictSeverity;

// Case is folded first, so "MED" and "Medium" both give Med. An unknown word is an error, so a
// mistyped threshold cannot quietly change what a CI job lets pass.
base::Result<ConflictSeverity> strict_threshold(const std::string& fail_on) {
  std::string lower = base::ascii_lower(fail_on);
  if (lower == "low") return ConflictSeverity::Low;
  if (lower == "med" || lower == "medium") return ConflictSeverity::Med;
  if (lower == "high") return ConflictSeverity::High;
  return base::fail("invalid --fail-on '{}' (expected low|med|high)", lower);
}

base::Status run_ci(const cli::cmd::Conductor& command) {
  if (!command.base || !command.head) return base::fail("--ci requires <base> and <head> refs");
  // Checked before the refs are compared, so a bad word fails without that work.
  auto threshold = strict_threshold(command.fail_on);
  if (!threshold) return base::fail(threshold.error());
  auto report =
      conductor::semantic_conflicts(command.path, *command.base, *command.head, conductor::default_contract_lister());
  if (!report) return base::fail(report.error());
  base::write_stdout(conductor::ci_report_json(*report, command.json) + "\n");
  // The process ends on the next line, so buffered output is flushed here; otherwise the report
  // could be lost, depending on how the exit is done.
  std::fflush(nullptr);
  // Exit code 1 means some conflict reaches the threshold. With "high", a report holding only Med
  // conflicts still exits with 0.
  base::exit_process(conductor::conflicts_at_least(report->conflicts, *threshold).empty() ? 0 : 1);
}

// Carries the project's connection settings and exclusions into the form the backend takes. The
// flush interval is fixed at 1000 ms here, not read from the configuration.
backend::WatchConfig watch_config(const std::filesystem::path& root, const workspace::ProjectConfig& config) {
  backend::WatchConfig options;
  options.root = root;
  options.redis_host = config.redis_host;
  options.graph_name = config.graph_name;
  options.ignore_patterns = config.exclude_paths;
  options.flush_interval_ms = 1000;
  options.redis_port = config.redis_port;
  return options;
}

base::Status run_embed_index(const cli::cmd::Conductor& command) {
  auto config = workspace::ProjectConfig::load_or_create(command.path);
  if (!config) return base::fail(config.error());
  auto options = watch_config(command.path, *config);
  {
    // The indexing connection lives only inside this block, so it is destroyed before a second one
    // is opened for the embedding pass. Indexing comes first because that pass works on the
    // symbols in the graph.
    auto indexer = backend::Backend::connect(config->backend, command.path, options);
    if (!indexer) return base::fail(indexer.error());
    if (auto indexed = backend::auto_index(*indexer, options); !indexed) return base::fail(indexed.error());
  }
  auto graph = backend::Backend::connect(config->backend, command.path, options);
  if (!graph) return base::fail(graph.error());
  // Chosen after indexing, so a failure here comes when the indexing has already been done.
  auto embedder = embeddings::embedder_from_env();
  if (!embedder) return base::fail(embedder.error());
  embeddings::EmbedPassServices services{.text_hash = [](std::string_view text) { return indexing::blake3_hex(text); }};
  auto report = embeddings::index_symbol_embeddings(*graph, *embedder, 32, /*force=*/false, std::nullopt, services);
  if (!report) return base::fail(report.error());
  base::write_stdout(embeddings::report_text(*report) + "\n");
  return {};
}

// Zero agents is raised to one: 0 gives 1, while 4 stays 4. Decomposing, planning and launching
// share this limit.
std::size_t agent_limit(const cli::cmd::Conductor& command) {
  return static_cast<std::size_t>(std::max<std::uint64_t>(command.agents, 1));
}

base::Status run_suggest(const cli::cmd::Conductor& command) {
  auto found = conductor::suggest_locations(command.path, *command.suggest, 10);
  if (!found) return base::fail(found.error());
  // Tested before the empty case, so a script asking for JSON gets the JSON form even when nothing
  // was found.
  if (command.json) {
    base::write_stdout(conductor::location_suggestions_text(*found) + "\n");
    return {};
  }
  if (found->empty()) {
    base::write_stdout(fmt::format("No suggestions found for: {}\n", *command.suggest));
    return {};
  }
  std::string out = fmt::format("Where to build \"{}\" (best first):\n", *command.suggest);
  for (std::size_t i = 0; i < found->size(); ++i) {
    const auto& s = (*found)[i];
    // People read one-based lines; the record keeps the stored row.
    out += fmt::format("  {}. {} \u2014 {}:{}  ({})\n", i + 1, s.symbol, s.file, graph::display_line(s.line), s.reason);
  }
  base::write_stdout(out);
  return {};
}

base::Status run_plan(const cli::cmd::Conductor& command) {
  auto plan = conductor::plan_feature(command.path, *command.plan);
  if (!plan) return base::fail(plan.error());
  base::write_stdout(*plan + "\n");
  return {};
}

base::Status run_decompose(const cli::cmd::Conductor& command) {
  auto subtasks = conductor::decompose_feature(command.path, *command.decompose, agent_limit(command));
  if (!subtasks) return base::fail(subtasks.error());
  if (command.json) {
    base::write_stdout(conductor::subtasks_text(*subtasks) + "\n");
    return {};
  }
  std::string out =
      fmt::format("Swarm plan for \"{}\" \u2014 {} subtask(s):\n", *command.decompose, subtasks->size());
  for (std::size_t i = 0; i < subtasks->size(); ++i) {
    const auto& t = (*subtasks)[i];
    out += fmt::format("\n  {}. {}\n", i + 1, t.title);
    // Empty fields print no line, so a subtask with a title alone takes a single line.
    if (!t.description.empty()) out += fmt::format("     {}\n", t.description);
    if (!t.symbols.empty()) out += fmt::format("     symbols: {}\n", fmt::join(t.symbols, ", "));
    if (!t.files.empty()) out += fmt::format("     files:   {}\n", fmt::join(t.files, ", "));
  }
  base::write_stdout(out);
  return {};
}

base::Status run_swarm(const cli::cmd::Conductor& command) {
  // Only this branch passes command.launch on, so --launch without --run still gives just the
  // preview. It also comes before the JSON test, so --json does not change the launch report.
  if (command.run) {
    conductor::LaunchRequest request{command.path, *command.swarm, command.backend, "HEAD", agent_limit(command),
                                     command.launch};
    auto report = conductor::launch_swarm(request);
    if (!report) return base::fail(report.error());
    base::write_stdout(*report + "\n");
    return {};
  }
  auto plan = conductor::plan_swarm(command.path, *command.swarm, agent_limit(command));
  if (!plan) return base::fail(plan.error());
  if (command.json) {
    base::write_stdout(conductor::swarm_plan_text(*plan) + "\n");
    return {};
  }
  base::write_stdout(conductor::format_swarm_plan(*plan) + "\n" +
                     "(preview \u2014 re-run with --run to create worktrees + claims, add --launch to start agents)\n");
  return {};
}

base::Status run_swarm_merge(const cli::cmd::Conductor& command) {
  std::string base_branch;
  // The base branch is the one given, else the branch checked out, else the repository's default.
  if (command.base) {
    base_branch = *command.base;
  } else {
    auto current = conductor::current_branch(command.path);
    // Git gives "HEAD" as the branch name when the checkout is detached. That names no branch to
    // merge into, so it falls back to the default, as a failed or empty lookup does.
    base_branch = current && !current->empty() && *current != "HEAD" ? *current
                                                                      : conductor::default_branch(command.path);
  }
  std::string lower = base::ascii_lower(command.fail_on);
  // Unlike strict_threshold, this accepts any word: "HIGH" gives High, "low" gives Low, and
  // everything else gives Med.
  ConflictSeverity threshold = lower == "high"  ? ConflictSeverity::High
                               : lower == "low" ? ConflictSeverity::Low
                                                : ConflictSeverity::Med;
  auto report = conductor::swarm_merge(command.path, base_branch, threshold, command.run,
                                       conductor::default_contract_lister());
  if (!report) return base::fail(report.error());
  // Printed before the check on blocked branches, so the details are shown even when the command
  // then fails. A run without --run succeeds whatever the blocked count is.
  base::write_stdout(report->text + "\n");
  // Branches the merge held back did not land: no success to report.
  if (command.run && report->blocked > 0) return base::fail("{} branch(es) not merged", report->blocked);
  return {};
}

}  // namespace

base::Status run_conductor(const cli::cmd::Conductor& command) {
  // The order of these tests decides when several modes are set: --suggest together with --ci runs
  // only the suggestion. A new mode has to be placed with that in mind.
  if (command.daemon) {
    auto socket = command.socket ? *command.socket : conductor::daemon::default_socket_path(command.path);
    return conductor::daemon::serve(command.path, socket, conductor::default_contract_lister());
  }
  if (command.suggest) return run_suggest(command);
  if (command.plan) return run_plan(command);
  if (command.embed_index) return run_embed_index(command);
  if (command.decompose) return run_decompose(command);
  if (command.swarm) return run_swarm(command);
  if (command.swarm_merge) return run_swarm_merge(command);
  if (command.ci) return run_ci(command);
  return base::fail("cvn conductor requires --ci <base> <head>, --daemon, --suggest, or --plan");
}

}  // namespace dispatch
