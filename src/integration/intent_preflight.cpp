// See intent_preflight.h.
#include "integration/intent_preflight.h"

#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "backend/backend.h"
#include "index/walk_filters.h"
#include "integration/intent_output.h"
#include "workspace/project_config_record.h"

namespace mcp {

namespace {

constexpr std::array<std::string_view, 20> kAllowlist = {
    "code_get",        "code_summary",     "code_callers",      "code_callees",     "code_overview",
    "code_hotspots",   "code_dead",        "code_deps",         "code_taint",       "code_infra",
    "code_owners",     "code_policy",      "code_runtime",      "code_hierarchy",   "code_type_graph",
    "code_db_lineage", "code_config_deps", "code_taint_audit",  "code_service_map", "code_patterns_detected",
};

}  // namespace

std::span<const std::string_view> preflight_allowlist() { return kAllowlist; }

ToolResult run_preflight_tool(const ToolTable& table, McpServerState& state, std::string_view tool,
                              const nlohmann::json& arguments, RequestContext& context) {
  if (std::find(kAllowlist.begin(), kAllowlist.end(), tool) == kAllowlist.end())
    return std::unexpected(fmt::format("tool '{}' is not in the safe pre-flight allowlist", tool));
  if (tool == "code_get" && arguments.is_object()) {
    // Only the location and first line: a whole symbol would crowd the
    // agent's context before it has asked for anything.
    nlohmann::json adjusted = arguments;
    adjusted["section"] = "signature";
    return dispatch_tool(table, state, tool, adjusted, context);
  }
  return dispatch_tool(table, state, tool, arguments, context);
}

}  // namespace mcp

namespace intent {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 7> kExecTools = {"code_overview", "code_hotspots", "code_summary",
                                                        "code_callers",  "code_callees",  "code_get",
                                                        "code_dead"};

// Runs `work` on a thread of its own and waits at most `limit` for it. The
// thread owns everything it touches (shared pointers, copies), so leaving
// it behind when the limit passes is safe until the process ends.
template <typename Value>
std::optional<Value> within(std::chrono::milliseconds limit, std::function<Value()> work, bool& limit_passed) {
  auto task = std::make_shared<std::packaged_task<Value()>>(std::move(work));
  std::future<Value> answer = task->get_future();
  try {
    std::thread([task] { (*task)(); }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to spare: the routing tag will do
  }
  if (answer.wait_for(limit) != std::future_status::ready) {
    limit_passed = true;
    return std::nullopt;
  }
  return answer.get();
}

}  // namespace

std::span<const std::string_view> exec_preflight_tools() { return kExecTools; }

std::optional<fs::path> preflight_root() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec || cwd.empty()) return std::nullopt;
  // A path inside the working folder, so the folder itself is tested too.
  if (auto root = indexing::find_project_root(cwd / ".")) {
    fs::path found = *root;
    // The walk may hand back the working folder spelled with a final ".".
    if (found.filename() == ".") found = found.parent_path();
    return found;
  }
  return cwd;
}

PreflightOutcome exec_preflight(const std::optional<mcp::IntentMatch>& match, float threshold,
                                const PreflightSettings& settings) {
  PreflightOutcome outcome;
  if (!match || settings.tools == nullptr) return outcome;
  if (!(match->confidence >= threshold)) return outcome;
  if (std::find(kExecTools.begin(), kExecTools.end(), match->tool) == kExecTools.end()) return outcome;

  const auto root = preflight_root();
  if (!root) return outcome;
  auto config = workspace::ProjectConfig::load_or_create(*root);
  if (!config) return outcome;

  const backend::WatchConfig watch{.root = *root,
                                   .redis_host = settings.graph_host,
                                   .graph_name = settings.graph_name.value_or("dedi_divur"),
                                   .ignore_patterns = {},
                                   .flush_interval_ms = 100,
                                   .redis_port = settings.graph_port};
  using Opened = std::shared_ptr<backend::Backend>;
  auto opened = within<Opened>(
      settings.backend_limit,
      [backend_name = config->backend, root = *root, watch]() -> Opened {
        auto connected = backend::Backend::connect(backend_name, root, watch);
        if (!connected) return nullptr;
        return std::make_shared<backend::Backend>(std::move(*connected));
      },
      outcome.limit_passed);
  if (!opened || !*opened) return outcome;

  std::shared_ptr<mcp::McpServerState> state = mcp::server_state_new(*root);
  state->backend = std::move(*opened);
  state->backend_settings = std::make_shared<mcp::ServerBackendSettings>(mcp::ServerBackendSettings{
      *root, watch.redis_host, watch.graph_name, config->exclude_paths, watch.flush_interval_ms, watch.redis_port});

  // The context's deadline kills any child the tool starts once the limit
  // has passed; abandoning it tells long loops to stop.
  auto context = std::make_shared<mcp::RequestContext>(mcp::RequestContext::Clock::now() + settings.tool_limit);
  const mcp::ToolTable* tools = settings.tools;
  auto ran = within<mcp::ToolResult>(
      settings.tool_limit,
      [tools, state, context, tool = match->tool, params = match->params] {
        return mcp::run_preflight_tool(*tools, *state, tool, params, *context);
      },
      outcome.limit_passed);
  if (!ran) {
    context->abandon();
    return outcome;
  }
  if (!*ran) return outcome;
  outcome.block = format_result_block(match->tool, **ran);
  return outcome;
}

}  // namespace intent
