// The project switch; see project_switch.h.
#include "tools/navigation/project_switch.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "base/text.h"
#include "tools/navigation/conventions.h"
#include "workspace/project_config_record.h"
#include "workspace/project_registry.h"
#include "workspace/project_registry_record.h"

namespace handlers_core {
namespace {

namespace fs = std::filesystem;

// Same project when both canonical forms are the same path; when either
// does not resolve, the paths as given are compared instead.
bool is_start_up_project(const fs::path& project, const fs::path& root) {
  std::error_code project_error, root_error;
  const fs::path canonical_project = fs::canonical(project, project_error);
  const fs::path canonical_root = fs::canonical(root, root_error);
  if (!project_error && !root_error) return workspace::same_path(canonical_project, canonical_root);
  return workspace::same_path(project, root);
}

backend::WatchConfig connection_settings(const workspace::ProjectEntry& entry) {
  backend::WatchConfig config;
  config.root = entry.path;
  // The graph service of a registered project is always reached locally.
  config.redis_host = "localhost";
  config.graph_name = entry.graph_name;
  config.redis_port = entry.redis_port;
  return config;
}

}  // namespace

mcp::ToolResult handle_code_switch_project(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto query = required_text_parameter(arguments, "project");
  if (!query) return std::unexpected(query.error());

  std::lock_guard one_switch_at_a_time(state.project_switch_mutex);
  auto registry = workspace::ProjectRegistry::load();
  if (!registry) return std::unexpected(registry.error().message());
  const auto match = registry->match(*query);
  if (!match.ambiguity.empty()) return std::unexpected(match.ambiguity + " Use code_projects to see them.");
  const workspace::ProjectEntry* found = match.index ? &registry->projects[*match.index] : nullptr;
  if (found == nullptr)
    return std::unexpected(
        fmt::format("Project '{}' not found. Use code_projects to see available projects.", *query));
  const workspace::ProjectEntry entry = *found;
  const std::string path_text = base::lossy_utf8(entry.path.native());
  // A daemon's graph is every connected agent's: a switch moved the other
  // agents' answers to another project unasked, and stopped their edits.
  // Going back to the daemon's own project is always allowed.
  if (const std::size_t connections = state.daemon_connections.load(); connections > 1 &&
                                                                        !is_start_up_project(entry.path, state.root))
    return std::unexpected(fmt::format(
        "Not switched: {} other agent session(s) share this daemon's graph of {}, and a switch would move their "
        "answers to '{}' too. Switch in a server of your own (`cvn mcp` with CV_NO_DAEMON=1), or open {} there.",
        connections - 1, base::lossy_utf8(state.root.native()), entry.name, path_text));

  auto config = workspace::ProjectConfig::load_or_create(entry.path);
  if (!config) return std::unexpected(fmt::format("Failed to load project config: {}", config.error().one_line()));
  auto opened = backend::Backend::connect(config->backend, entry.path, connection_settings(entry));
  if (!opened) return std::unexpected(fmt::format("Failed to open project graph: {}", opened.error().message()));
  auto replacement = std::make_shared<backend::Backend>(std::move(*opened));
  const bool start_up_project = is_start_up_project(entry.path, state.root);

  std::shared_ptr<backend::Backend> previous;
  {
    // The server's lock order; calls that hold any of these finish first.
    std::unique_lock project(state.switched_project_lock);
    std::unique_lock snapshot(state.graph_snapshot_lock);
    std::unique_lock graph(state.backend_lock);
    state.graph_snapshot.reset();
    state.switched_project = entry.graph_name;
    state.root_moved.store(!start_up_project);
    previous = std::exchange(state.backend, std::move(replacement));
  }
  // The old store closes outside the locks; calls already use the new one.
  previous.reset();
  {
    // The old project's tables are dropped (a call meeting them would
    // rebuild them anyway, their project key being another).
    std::lock_guard tables(state.graph_tables_mutex);
    state.graph_tables = {};
    state.graph_tables_without_list = {};
  }
  spdlog::info("Switched to project: {} ({})", entry.name, entry.graph_name);

  backend::GraphCounts counts;
  {
    auto graph = lock_backend(state);
    if (!graph) return std::unexpected(graph.error());
    auto counted = (*graph)->counts();
    if (!counted) return backend_failure(counted.error());
    counts = *counted;
  }

  std::string warning;
  if (!start_up_project)
    warning = fmt::format(
        "\n\n⚠️  Read-only mode: filesystem root stays at {} until you switch back or restart `cvn mcp -p {}`. "
        "Destructive tools (apply_batch, rename_symbol, exec, build, test, lint, safe_move, embed_index, "
        "doc_index) are disabled to prevent cross-project writes.",
        base::lossy_utf8(state.root.native()), path_text);
  return fmt::format("✓ Switched to: {}\n  Path: {}\n  Graph: {}\n  Nodes: {}, Edges: {}{}", entry.name, path_text,
                     entry.graph_name, counts.nodes, counts.edges, warning);
}

}  // namespace handlers_core
