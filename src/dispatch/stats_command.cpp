// `cvn stats`; see stats_command.h.
#include "dispatch/stats_command.h"

#include <chrono>
#include <map>
#include <string>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "backend/graph_service_connect.h"
#include "base/output.h"
#include "base/process.h"
#include "base/text.h"
#include "dispatch/value_rules.h"
#include "index/index_state.h"
#include "workspace/project_config_record.h"

namespace main {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kToolTimeout{10};

backend::WatchConfig watch_config_of(const fs::path& path, const workspace::ProjectConfig& config) {
  return backend::WatchConfig{.root = path,
                              .redis_host = config.redis_host,
                              .graph_name = config.graph_name,
                              .ignore_patterns = config.exclude_paths,
                              .flush_interval_ms = 100,
                              .redis_port = config.redis_port};
}

std::optional<std::string> tool_version(const std::string& program) {
  auto output = successful_output(base::run_process(
      base::ProcessRequest{.argv = {program, "--version"}, .timeout = kToolTimeout}));
  if (!output) return std::nullopt;
  return base::lossy_utf8(output->stdout_text);
}

void print_tool_lines() {
  if (auto rg = tool_version("rg")) {
    std::string_view text = *rg;
    std::string_view first = text.substr(0, text.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    base::print("  \u2713 ripgrep - {}\n", text.empty() ? std::string_view("unknown") : first);
  } else {
    base::write_stdout("  \u2717 ripgrep - not found (code_grep, code_test_for won't work)\n");
  }
  if (auto git = tool_version("git"))
    base::print("  \u2713 git - {}\n", base::trim(*git));
  else
    base::write_stdout("  \u2717 git - not found (code_changelog, code_diff_context won't work)\n");
  base::write_stdout("\n");
}

void print_local_files(const fs::path& path) {
  base::write_stdout("\nLocal:\n");
  const std::pair<const char*, const char*> kFiles[] = {
      {".cvn.json", ".dedi-divur.json"},
      {".cvn/structure.json", ".dedi-divur/structure.json"},
      {".cvn/annotations.json", ".dedi-divur/annotations.json"}};
  for (const auto& [name, legacy] : kFiles) {
    ProjectFileLookup found = locate_project_file(path, name, legacy);
    base::print("  {} {}\n", found.found ? "\u2713" : "\u2717", found.shown_name);
  }
}

// Counts by kind from the node listing the store gives.
std::map<std::string, std::uint64_t> kind_counts(const backend::Backend& backend) {
  std::map<std::string, std::uint64_t> counts;
  if (auto nodes = backend.all_nodes())
    for (const auto& node : *nodes) ++counts[node.node_type];
  return counts;
}

base::Status shared_report(const fs::path& path, const workspace::ProjectConfig& config) {
  base::write_stdout("Dependencies:\n");
  auto store = backend::connect_graph_service(watch_config_of(path, config));
  const bool connected = store.has_value();
  if (connected)
    base::print("  \u2713 Graph service ({}:{}) - connected\n", config.redis_host, config.redis_port);
  else
    base::print("  \u2717 Graph service ({}:{}) - connection failed: {}\n", config.redis_host, config.redis_port,
                store.error().message());
  if (connected)
    base::write_stdout("  ? Graph service - could not check modules\n");
  else
    base::write_stdout("  \u2717 Graph service - skipped (graph service not connected)\n");
  print_tool_lines();
  if (!connected) {
    base::write_stdout("Graph: (unavailable \u2014 graph service not connected)\n\n");
    base::write_stdout("  Shared backend: make sure your graph service is reachable on the configured port.\n");
  } else {
    backend::Backend graph(std::move(*store));
    auto totals = graph.counts();
    const std::int64_t nodes = totals ? totals->nodes : 0;
    const std::int64_t edges = totals ? totals->edges : 0;
    auto kinds = kind_counts(graph);
    base::print("Graph: {}\n  Total nodes: {}\n  Total edges: {}\n\n  Breakdown:\n", config.graph_name, nodes, edges);
    base::print("    Files:     {}\n    Classes:   {}\n    Functions: {}\n    Methods:   {}\n", kinds["FILE"],
                kinds["CLASS"], kinds["FUNCTION"], kinds["METHOD"]);
    if (nodes == 0)
      base::write_stdout(
          "\n  \u26a0 Graph is empty. Open in your AI client \u2014 the MCP server indexes on first run.\n");
  }
  print_local_files(path);
  return {};
}

base::Status embedded_report(const fs::path& path, const workspace::ProjectConfig& config) {
  const fs::path db = backend::graph_db_path(path);
  std::error_code ec;
  if (!fs::exists(db, ec)) {
    base::write_stdout(
        "\n\u26a0 No graph file yet. Open this project in your AI client \u2014 the MCP server indexes it "
        "automatically on first run.\n");
    return {};
  }
  std::uintmax_t size = fs::file_size(db, ec);
  if (ec) size = 0;
  base::print("File size: {} bytes ({:.1f} KB)\n\n", size, static_cast<double>(size) / 1024.0);
  auto graph = backend::Backend::connect("datalog", path, watch_config_of(path, config));
  if (!graph) return std::unexpected(graph.error());
  auto counts = graph->counts();
  if (!counts) return std::unexpected(counts.error());
  base::print("Graph contents:\n  Nodes: {}\n  Edges: {}\n", counts->nodes, counts->edges);
  const indexing::IndexState state =
      indexing::load_index_state(indexing::index_state_file_path(db, path), path);
  if (state.schema_version == indexing::current_index_state_schema) {
    base::print("\nLast index: {}\n", indexing::relative_age(state.last_index_at).value_or(state.last_index_at));
    base::print("Tracked files: {}\n", state.file_hashes.size());
  }
  return {};
}

}  // namespace

base::Status run_stats(const fs::path& path) {
  auto config = workspace::ProjectConfig::load_or_create(path);
  if (!config) return std::unexpected(config.error());
  base::print("cvn stats \u2014 {}\n", config->name);
  base::print("  Backend: {}\n\n", config->backend == "falkor" ? "shared" : "local");
  if (config->backend != "datalog") return shared_report(path, *config);
  return embedded_report(path, *config);
}

}  // namespace main
