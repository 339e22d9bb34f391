// The report commands' arms; see report_arms.h.
#include "dispatch/report_arms.h"

#include <spdlog/spdlog.h>

#include "base/http_module.h"
#include "base/output.h"
#include "dispatch/value_rules.h"
#include "reports/common/project_graph.h"
#include "reports/diagrams/diagram_run.h"
#include "reports/export/graph_export.h"
#include "reports/impact/analyze_command.h"
#include "reports/narrate/narrate_command.h"
#include "reports/biography/biography_synthesis.h"
#include "reports/server/visualization_server.h"
#include "workspace/project_config_record.h"
#include "workspace/project_registry_record.h"

namespace dispatch {
namespace {

namespace fs = std::filesystem;

// The server's library is opened before the project is, so a program that
// cannot serve stops before it creates a configuration or opens a graph.
base::Status http_module_for(const char* command) {
  auto module = base::http::embedded_module();
  if (!module) return base::fail("{}: {}", command, module.error().message());
  return {};
}

base::Error graph_open_error(const base::Error& cause) {
  return base::Error(fmt::format("Could not open project graph: {}\n\nIf `cvn watch` is running on this project, "
                                 "stop it first \u2014 the local graph file is held by the watcher process.",
                                 cause.message()),
                     cause.causes());
}

}  // namespace

base::Status run_diagrams(const cli::cmd::Diagrams& command) {
  return diagrams::generate_diagrams(command.path, {.no_upload = command.no_upload, .quiet = false, .refuse_empty_graph = true});
}

base::Status run_export(const cli::cmd::Export& command) {
  return graph_export::export_graph(command.path, command.output);
}

base::Status run_import(const cli::cmd::Import& command, const cli::Args& args) {
  return graph_export::import_graph(command.input, command.graph_name,
                                    {.host = args.redis_host, .port = args.redis_port});
}

base::Status run_serve(const cli::cmd::Serve& command, const cli::Args& args) {
  if (auto module = http_module_for("cvn serve"); !module) return module;
  auto config = workspace::ProjectConfig::load_or_create(command.path);
  if (!config) return std::unexpected(config.error());
  spdlog::info("Starting visualization server for '{}'", config->name);
  auto graph = backend::Backend::connect(config->backend, command.path,
                                         reports::watch_config_of(command.path, *config, args.flush_interval_ms));
  if (!graph) return std::unexpected(graph_open_error(graph.error()));
  server::VisualizationState state{.project_path = command.path,
                                   .redis_host = config->redis_host,
                                   .graph_name = config->graph_name,
                                   .exclude_paths = config->exclude_paths,
                                   .flush_interval_ms = args.flush_interval_ms,
                                   .redis_port = config->redis_port,
                                   .graph = std::make_shared<server::SharedBackend>(std::move(*graph))};
  return server::serve_visualization(std::move(state), command.port);
}

base::Status run_dashboard(const cli::cmd::Dashboard& command, const cli::Args& args) {
  if (auto module = http_module_for("cvn dashboard"); !module) return module;
  auto registry = workspace::ProjectRegistry::load();
  const auto match = registry ? registry->match(command.project) : workspace::ProjectRegistry::Match{};
  if (!match.ambiguity.empty()) return base::fail("{}", match.ambiguity);
  const workspace::ProjectEntry* entry = match.index ? &registry->projects[*match.index] : nullptr;
  if (entry == nullptr)
    return base::fail("Project '{}' not found. Run 'cvn list' to see known projects.", command.project);
  base::print("Opening dashboard for '{}'\n  Path: {}\n", entry->name, entry->path.string());
  const auto print_url = [](std::uint16_t port) { base::print("  URL:  http://localhost:{}\n", port); };
  // With --port 0 the system chooses the port: the address is known, and
  // shown, once the server has bound it.
  if (command.port != 0) print_url(command.port);
  auto config = workspace::ProjectConfig::load_or_create(entry->path);
  if (!config) return std::unexpected(config.error());
  workspace::ProjectConfig settings = *config;
  settings.redis_host = args.redis_host;
  settings.graph_name = entry->graph_name;
  settings.redis_port = entry->redis_port;
  auto graph = backend::Backend::connect(config->backend, entry->path,
                                         reports::watch_config_of(entry->path, settings, args.flush_interval_ms));
  if (!graph) return std::unexpected(graph_open_error(graph.error()));
  server::VisualizationState state{.project_path = entry->path,
                                   .redis_host = settings.redis_host,
                                   .graph_name = settings.graph_name,
                                   .exclude_paths = config->exclude_paths,
                                   .flush_interval_ms = args.flush_interval_ms,
                                   .redis_port = settings.redis_port,
                                   .graph = std::make_shared<server::SharedBackend>(std::move(*graph)),
                                   .command = "cvn dashboard"};
  if (command.port == 0) state.on_bound = print_url;
  return server::serve_visualization(std::move(state), command.port);
}

base::Status run_analyze_arm(const cli::cmd::Analyze& command) {
  if (!command.pr) return base::fail("cvn analyze currently requires --pr (only PR mode is implemented)");
  const std::string base_ref = command.base ? *command.base : main::default_base_ref(command.path);
  auto format = main::parse_report_format(command.format);
  if (!format) return std::unexpected(format.error());
  return analyze::run_pr_report({.project = command.path,
                                 .base = base_ref,
                                 .head = command.head,
                                 .markdown = *format == main::ReportFormat::Markdown,
                                 .max_callers = command.max_callers,
                                 .impact_depth = command.impact_depth});
}

base::Status run_narrate_arm(const cli::cmd::Narrate& command) {
  return narrate::run_narrate({.project = command.path,
                               .from = command.from,
                               .to = command.to,
                               .output = command.output,
                               .per = command.per,
                               .offline = command.offline,
                               .max_chapters = command.max_chapters,
                               .max_callers = command.max_callers,
                               .impact_depth = command.impact_depth});
}

base::Status run_synthesize_arm(const cli::cmd::Synthesize& command) {
  return synthesize::run_synthesize(command.path, command.level, command.all);
}

}  // namespace dispatch
