// `cvn stats`; see stats_command.h.
#include "dispatch/stats_command.h"

#include <chrono>
#include <optional>
#include <string>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "backend/graph_service/redis_address.h"
#include "backend/graph_service/redis_connection.h"
#include "backend/graph_service/reply_decoders.h"
#include "base/output.h"
#include "base/process.h"
#include "base/state_files.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "dispatch/value_rules.h"
#include "index/index_state.h"
#include "index/left_out_summary.h"
#include "index/structure_cache.h"
#include "workspace/project_config_record.h"

namespace main {
namespace {

namespace fs = std::filesystem;

// Given to each `--version` run separately, so a hanging rg does not use up the time of git.
constexpr std::chrono::seconds kToolTimeout{10};

// Serves the embedded report, which opens its store through `Backend::connect`; the shared report
// makes its own connection from the configuration.
backend::WatchConfig watch_config_of(const fs::path& path, const workspace::ProjectConfig& config) {
  return backend::WatchConfig{.root = path,
                              .redis_host = config.redis_host,
                              .graph_name = config.graph_name,
                              .ignore_patterns = config.exclude_paths,
                              .flush_interval_ms = 100,
                              .redis_port = config.redis_port};
}

// No value means the program did not run successfully. An empty string means that it ran and
// printed nothing, which `print_tool_lines` shows as `unknown` for rg. Bytes that are not UTF-8
// are replaced rather than refused.
std::optional<std::string> tool_version(const std::string& program) {
  auto output = successful_output(base::run_process(
      base::ProcessRequest{.argv = {program, "--version"}, .timeout = kToolTimeout}));
  if (!output) return std::nullopt;
  return base::lossy_utf8(output->stdout_text);
}

// A missing tool is a line of the report, not an error: the line names the commands that depend on
// it, and the report goes on.
void print_tool_lines() {
  if (auto rg = tool_version("rg")) {
    std::string_view text = *rg;
    // Only the first line is wanted. Without a newline `find` gives `npos` and `substr` keeps the
    // whole text; with Windows line ends the `\r` left before the newline is cut off next. Both
    // views point into `rg`, so they must not outlive this branch.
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
  // Each pair holds the current name and the legacy name handed to the lookup. All three files get
  // a line, found or not.
  const std::pair<const char*, const char*> kFiles[] = {
      {".cvn.json", ".dedi-divur.json"},
      {".cvn/structure.json", ".dedi-divur/structure.json"},
      {".cvn/annotations.json", ".dedi-divur/annotations.json"}};
  for (const auto& [name, legacy] : kFiles) {
    ProjectFileLookup found = locate_project_file(path, name, legacy);
    // A tree that cannot be written keeps these in its cache folder.
    if (!found.found && std::string_view(name).starts_with(".cvn/")) {
      // Five characters are the length of `.cvn/`, so `.cvn/structure.json` becomes
      // `structure.json`, the name below the state folder. `.cvn.json` lacks that prefix and is
      // therefore not looked for there.
      const std::string_view rel = std::string_view(name).substr(5);
      if (auto kept = base::state_path(path, rel, base::StateAccess::Read); kept && fs::exists(*kept))
        found = {true, base::shown_state_path(path, rel)};
    }
    base::print("  {} {}\n", found.found ? "\u2713" : "\u2717", found.shown_name);
  }
}

constexpr std::chrono::seconds kServiceTimeout{10};

// Computed anew at each call, so every request has its own ten seconds instead of a share of one
// budget.
backend::Deadline service_deadline() { return std::chrono::steady_clock::now() + kServiceTimeout; }

// Any text of the reply, at any depth, naming a graph module.
bool mentions_graph(const backend::ReplyValue& value) {
  // Only bulk and status values have their text searched, lower-cased so that `GraphX` matches as
  // well. Nested elements are followed because MODULE LIST answers with one array per module, the
  // name inside it.
  if (value.kind == backend::ReplyValue::Kind::bulk || value.kind == backend::ReplyValue::Kind::status)
    if (base::to_lower_unicode(base::lossy_utf8(value.text)).find("graph") != std::string::npos) return true;
  for (const auto& element : value.elements)
    if (mentions_graph(element)) return true;
  return false;
}

// One GRAPH.QUERY count; 0 for any failure or other reply shape.
std::int64_t graph_count(const backend::RedisConnection& connection, const std::string& graph,
                         std::string_view query) {
  auto reply = connection.request({"GRAPH.QUERY", graph, query}, service_deadline());
  return reply ? backend::reply_count(*reply) : 0;
}

// A timeout gets fixed wording; other kinds carry a message of their own.
std::string failure_text(const backend::RequestFailure& failure) {
  return failure.kind == backend::RequestFailure::Kind::timed_out ? "timed out" : failure.error.message();
}

// Returns success in every case: a bad address, a refused connection or a missing module is what
// this report is there to show, so each becomes a line of text. `connection` is filled only after
// PING has been answered, and the later sections use it as the sign that the service can be
// queried.
base::Status shared_report(const fs::path& path, const workspace::ProjectConfig& config) {
  base::write_stdout("Dependencies:\n");
  std::optional<backend::RedisConnection> connection;
  std::string status;
  auto settings = backend::parse_redis_address(fmt::format("redis://{}:{}", config.redis_host, config.redis_port));
  if (!settings) {
    status = "invalid URL: " + settings.error().message();
  } else if (auto opened = backend::RedisConnection::open(*settings); !opened) {
    status = "connection failed: " + opened.error().message();
  } else if (auto pong = opened->request({"PING"}, service_deadline()); !pong) {
    status = "ping failed: " + failure_text(pong.error());
  } else {
    status = "connected";
    // Moved out because `opened` ends with this chain of branches, while the module check and the
    // counts below still need the connection.
    connection = std::move(*opened);
  }
  base::print("  {} Graph service ({}:{}) - {}\n", connection ? "\u2713" : "\u2717", config.redis_host,
              config.redis_port, status);
  if (!connection) {
    base::write_stdout("  \u2717 Graph service - skipped (graph service not connected)\n");
  } else if (auto modules = connection->request({"MODULE", "LIST"}, service_deadline()); !modules) {
    // The question mark keeps a check that could not be made apart from a module list that names
    // no graph module.
    base::write_stdout("  ? Graph service - could not check modules\n");
  } else if (mentions_graph(*modules)) {
    base::write_stdout("  \u2713 Graph service - loaded\n");
  } else {
    base::write_stdout("  \u2717 Graph service - graph module not loaded (wrong service type?)\n");
  }
  print_tool_lines();
  if (!connection) {
    base::write_stdout("Graph: (unavailable \u2014 graph service not connected)\n\n");
    base::write_stdout("  Shared backend: make sure your graph service is reachable on the configured port.\n");
  } else {
    const std::string& graph = config.graph_name;
    // Six separate queries, run one after another, so writes made in between can show in one count
    // and not in another. The breakdown covers four labels, and nodes with other labels appear
    // only in the total.
    const std::int64_t nodes = graph_count(*connection, graph, "MATCH (n) RETURN count(n)");
    const std::int64_t edges = graph_count(*connection, graph, "MATCH ()-[r]->() RETURN count(r)");
    const std::int64_t files = graph_count(*connection, graph, "MATCH (n:FILE) RETURN count(n)");
    const std::int64_t classes = graph_count(*connection, graph, "MATCH (n:CLASS) RETURN count(n)");
    const std::int64_t functions = graph_count(*connection, graph, "MATCH (n:FUNCTION) RETURN count(n)");
    const std::int64_t methods = graph_count(*connection, graph, "MATCH (n:METHOD) RETURN count(n)");
    base::print("Graph: {}\n  Total nodes: {}\n  Total edges: {}\n\n  Breakdown:\n", graph, nodes, edges);
    base::print("    Files:     {}\n    Classes:   {}\n    Functions: {}\n    Methods:   {}\n", files, classes,
                functions, methods);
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
  // A project without an index is a normal state: it is reported as success, and the store is not
  // opened.
  if (!fs::exists(db, ec)) {
    base::write_stdout(
        "\n\u26a0 No graph file yet. Open this project in your AI client \u2014 the MCP server indexes it "
        "automatically on first run.\n");
    return {};
  }
  std::uintmax_t size = fs::file_size(db, ec);
  // On an error `file_size` returns the largest `uintmax_t`, which would print as an absurd size,
  // so it becomes 0. Otherwise 1536 bytes show as 1.5 KB.
  if (ec) size = 0;
  base::print("File size: {} bytes ({:.1f} KB)\n\n", size, static_cast<double>(size) / 1024.0);
  auto graph = backend::Backend::connect("datalog", path, watch_config_of(path, config));
  if (!graph) return std::unexpected(graph.error());
  auto counts = graph->counts();
  if (!counts) return std::unexpected(counts.error());
  base::print("Graph contents:\n  Nodes: {}\n  Edges: {}\n", counts->nodes, counts->edges);
  const indexing::IndexState state =
      indexing::load_index_state(indexing::index_state_file_path(db, path), path);
  // A state with another schema version has its time and file count left out; the node and edge
  // counts come from the store itself and stand without it.
  if (state.schema_version == indexing::current_index_state_schema) {
    // When no age can be worked out, the recorded time is shown as it is.
    base::print("\nLast index: {}\n", indexing::relative_age(state.last_index_at).value_or(state.last_index_at));
    base::print("Tracked files: {}\n", state.file_hashes.size());
  }
  // What the graph lacks is said, never left for the user to discover.
  indexing::StructureCache cache(path, {});
  // The records are read before the summary is built from them; an empty summary prints nothing.
  cache.read_left_out_records();
  if (const std::string left_out = indexing::left_out_summary(cache.left_out_files()); !left_out.empty())
    base::print("{}\n", left_out);
  // An index under way, or stopped part-way, records what it has stored so
  // far: the counts above are of a part of the project, which the next
  // server start completes.
  if (const auto partial = indexing::load_incomplete_index_state(indexing::index_state_file_path(db, path), path))
    base::print("\nIndex under way or stopped part-way: {} file{} stored (recorded {}); the next server start goes "
                "on with it\n",
                partial->file_hashes.size(), partial->file_hashes.size() == 1 ? "" : "s",
                indexing::relative_age(partial->last_index_at).value_or(partial->last_index_at));
  return {};
}

}  // namespace

// The configuration is loaded before anything is printed, since the heading needs the project name
// and the backend. Later errors of the embedded report come after the heading has been written.
base::Status run_stats(const fs::path& path) {
  auto config = workspace::ProjectConfig::load_or_create(path);
  if (!config) return std::unexpected(config.error());
  base::print("cvn stats \u2014 {}\n", config->name);
  base::print("  Backend: {}\n\n", config->backend == "falkor" ? "shared" : "local");
  // Only `datalog` leads to the embedded report; every other backend value is reported through the
  // graph service.
  if (config->backend != "datalog") return shared_report(path, *config);
  return embedded_report(path, *config);
}

}  // namespace main
