// The MCP methods; see protocol_methods.h.
#include "mcp/protocol_methods.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

#include <fmt/format.h>

#include "backend/graph_generation.h"
#include "base/freed_memory.h"
#include "base/start_trace.h"
#include "mcp/bounded_answer.h"
#include "mcp/outside_writes.h"
#include "mcp/startup_answers.h"

namespace mcp {

std::string initialize_instructions() {
  return "Corvane code graph — mandatory session workflow:\n"
         "1. SESSION START: call code_memory(action=\"recall\", text=\"project context decisions\") — restores prior "
         "session state.\n"
         "2. BEFORE STOPPING: call code_memory(action=\"save\", text=\"...\") with key findings and decisions.\n"
         "3. NEVER write to .claude/projects/*/memory/ directly — always use code_memory(action=\"save\").\n"
         "4. Navigation: use code_get / code_grep / code_context instead of Read / Grep / Glob.\n"
         "5. Large session: code_checkpoint(action=\"save\") → tell user /clear → code_checkpoint(action=\"restore\").";
}

nlohmann::json initialize_result() {
  return nlohmann::json{
      {"capabilities", {{"resources", {{"listChanged", false}}}, {"tools", nlohmann::json::object()}}},
      {"instructions", initialize_instructions()},
      {"protocolVersion", protocol_version},
      {"serverInfo", {{"name", server_name}, {"version", server_version}}},
  };
}

nlohmann::json offered_resource() {
  return nlohmann::json{
      {"uri", api_types_uri},
      {"name", "Corvane Code Mode API types"},
      {"description",
       "TypeScript declarations for all cvn.* wrappers available inside cvn_run. Fetch once and cache — types stay "
       "stable within a version."},
      {"mimeType", "text/x-typescript"},
  };
}

void record_client_info(McpServerState& state, const std::optional<nlohmann::json>& params) {
  std::string label = "unknown";
  if (params && params->is_object()) {
    auto info = params->find("clientInfo");
    if (info != params->end() && info->is_object()) {
      auto name = info->find("name");
      auto version = info->find("version");
      label = (name != info->end() && name->is_string()) ? name->get<std::string>() : "unknown";
      if (version != info->end() && version->is_string()) label += "@" + version->get<std::string>();
    }
  }
  state.client_label.set(std::move(label));
}

std::expected<nlohmann::json, std::string> ProtocolMethods::read_resource(
    const std::optional<nlohmann::json>& params) const {
  if (!params) return std::unexpected("Missing params");
  if (!params->is_object()) return std::unexpected("Missing resource uri");
  auto uri = params->find("uri");
  if (uri == params->end() || !uri->is_string()) return std::unexpected("Missing resource uri");
  const std::string& text = uri->get_ref<const std::string&>();
  if (text != api_types_uri) return std::unexpected(fmt::format("Unknown resource: {}", text));
  std::string declarations = services_.api_declarations ? services_.api_declarations() : std::string();
  return nlohmann::json{{"contents", nlohmann::json::array({nlohmann::json{
                                         {"mimeType", "text/x-typescript"}, {"text", declarations}, {"uri", text}}})}};
}

RequestLimit ProtocolMethods::request_limit(const JsonRpcRequest& request) const {
  if (request.method != "tools/call" || !request.params || !request.params->is_object())
    return RequestLimit::session_default();
  const nlohmann::json& params = *request.params;
  auto name = params.find("name");
  if (name == params.end() || !name->is_string()) return RequestLimit::session_default();
  static const nlohmann::json no_arguments = nlohmann::json::object();
  auto arguments = params.find("arguments");
  return services_.tools.limit_for(name->get_ref<const std::string&>(),
                                   arguments == params.end() ? no_arguments : *arguments);
}

BoundedAnswer ProtocolMethods::bounded_lookup(const std::string& tool, const std::optional<nlohmann::json>& params,
                                              const RequestContext& context,
                                              std::chrono::steady_clock::time_point arrived,
                                              std::string_view key_suffix) {
  const auto until = std::max(arrived + kStartupLookupBound, std::chrono::steady_clock::now() + kStartupLookupLeast);
  // A kept answer was counted for the session whose call ran it: it is
  // that session's to take, never another agent's asking the same.
  return answer_by(
      tool +
          (params && params->is_object() ? params->value("arguments", nlohmann::json::object()).dump()
                                         : std::string()) +
          std::string(key_suffix) + fmt::format("#{}", context.connection()),
      [state = &state_, tools = &services_.tools, hooks = services_.hooks, params, deadline = context.deadline(),
       connection = context.connection()] {
        // The asking connection's own: its session counts, call log and
        // trail take the call, as they take every later one.
        RequestContext own(deadline, connection);
        return call_tool(*state, *tools, hooks, params, own);
      },
      until);
}

nlohmann::json ProtocolMethods::stand_in(const std::optional<nlohmann::json>& params, const RequestContext& context,
                                         std::string text) {
  return counted_stand_in_answer(state_, services_.hooks, params, context, std::move(text));
}

std::expected<nlohmann::json, std::string> ProtocolMethods::call_tool_during_hand_over(
    const std::string& tool, const std::optional<nlohmann::json>& params, RequestContext& context,
    std::chrono::steady_clock::time_point arrived, const indexing::IndexProgress::Reading& reading) {
  // A lookup reads by name from the store at once, or waits for the whole
  // node list the read ahead is reading (tens of seconds on a large tree):
  // bounded as during the index, its read going on for the next call.
  if (reads_written_graph(tool)) {
    // Once the index is done the graph moves only by edits, and an answer
    // read before one is not the answer after it: the kept answer is
    // asked for at the graph's generation.
    auto bounded = bounded_lookup(tool, params, context, arrived, fmt::format("@{}", backend::graph_generation()));
    if (!bounded.answer) return stand_in(params, context, hand_over_lookup_text(tool, reading, bounded.goes_on));
    return std::move(*bounded.answer);
  }
  // A tool that reads the whole graph is not started past the bound (it
  // may write, and an answer it gave later would reach nobody): it says
  // how far the hand-over is, as it said how far the index was.
  if (!answers_from_partial_graph(tool)) {
    const auto until = std::min(context.deadline(), arrived + kStartupLookupBound);
    if (!state_.startup.wait_hand_over_until(until)) return stand_in(params, context, hand_over_progress_text(tool, reading));
  }
  return call_tool(state_, services_.tools, services_.hooks, params, context);
}

namespace {

// Test-only: CVN_TEST_CRASH_ON_TOOL names a tool whose call kills the
// server at once, as a crash on some input would; the tests of the restart
// supervisor need a server that dies holding a request. Never set in use.
void crash_if_asked_by_test(const std::string& tool) {
  const char* crashing = std::getenv("CVN_TEST_CRASH_ON_TOOL");
  if (crashing != nullptr && !tool.empty() && tool == crashing) ::kill(::getpid(), SIGKILL);
}

// Whether the graph of a server that does not index is still empty; once
// it holds nodes it is not asked again.
bool graph_left_unindexed(McpServerState& state) {
  if (!state.left_unindexed.load()) return false;
  std::shared_lock lock(state.backend_lock);
  if (!state.backend) return true;
  const auto has_nodes = state.backend->has_nodes();
  if (has_nodes && *has_nodes) state.left_unindexed.store(false);
  return state.left_unindexed.load();
}

// The most files one notice names: the rest are counted in its figures.
constexpr std::size_t kMostNamedChangedFiles = 10;

// Every text an answer holds, where the files it names are.
std::string answer_texts(const nlohmann::json& result) {
  std::string texts;
  if (!result.is_object()) return texts;
  const auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return texts;
  for (const auto& part : *content)
    if (const auto text = part.find("text"); text != part.end() && text->is_string())
      texts += text->get_ref<const std::string&>() + "\n";
  return texts;
}

}  // namespace

MethodResult ProtocolMethods::with_changes_at_start_notice(MethodResult answer,
                                                          const watcher::ChangesAtStart::Reading& before) const {
  const watcher::ChangesAtStart& changes = *state_.changes_at_start;
  if (before.left == 0 && !before.linking) return answer;
  const auto named =
      changes.left_named_in(answer ? answer_texts(*answer) : answer.error(), kMostNamedChangedFiles, &before);
  const auto notice = changes_at_start_notice(named, before);
  if (!notice) return answer;
  if (!answer) return std::unexpected(answer.error() + "\n\n" + *notice);
  add_notice(*answer, *notice);
  return answer;
}

std::expected<nlohmann::json, std::string> ProtocolMethods::call_tool_at_any_time(
    const std::optional<nlohmann::json>& params, RequestContext& context) {
  StartupGate& gate = state_.startup;
  const auto arrived = std::chrono::steady_clock::now();
  std::string tool;
  if (params && params->is_object())
    if (auto found = params->find("name"); found != params->end() && found->is_string()) tool = found->get<std::string>();
  crash_if_asked_by_test(tool);
  // A server gives its start-up index a little time from its start (a few
  // seconds for an empty graph, a second for a stored one), so that a call
  // right after a small project's start sees all of it; a call that comes
  // later, on a project whose index takes minutes, answers at once.
  start_trace::mark(fmt::format("{} arrived", tool));
  // Before any copy of the graph is asked: what a watcher in another
  // process wrote since the last call lets them go.
  catch_up_with_outside_writes(state_);
  const start_trace::Step whole_call("call answered");
  if (!gate.is_open()) {
    const start_trace::Step at_gate("waited at the start-up gate");
    const bool stored_graph = gate.serves_stored_graph();
    const std::chrono::seconds wait = stored_graph ? kStoredGraphAnswerWait : kStartupAnswerWait;
    // Meanwhile the store reads the call needs are made: on a large tree
    // they take as long as the wait, and what they read is kept only if
    // the index wrote nothing in between.
    std::future<void> ahead;
    if (stored_graph && services_.hooks.read_ahead && !tool.empty()) {
      static const nlohmann::json no_arguments = nlohmann::json::object();
      const auto found = params->find("arguments");
      const nlohmann::json& arguments = found == params->end() ? no_arguments : *found;
      ahead = std::async(std::launch::async, [&] {
        const start_trace::Step reading("read ahead for the call");
        services_.hooks.read_ahead(state_, tool, arguments);
      });
      // The answer's tokens are counted with ranks parsed at their first
      // use (a fifth of the first callers answer's own work on the Linux
      // tree): parsed here, while the call waits for its reads.
      if (services_.hooks.count_tokens) (void)services_.hooks.count_tokens("warm");
    }
    // A stored graph's call waits only for work that may end within the
    // wait: a large tree's look for changes is seen to take longer within
    // a tenth of a second, and its first answers come from the stored graph
    // at once rather than a second later.
    const StartupGate::Clock::time_point until = std::min(context.deadline(), gate.closed_at() + wait);
    if (stored_graph)
      (void)gate.wait_unless_outlasting(until);
    else
      (void)gate.wait_until(until);
    if (ahead.valid()) ahead.wait();
  }
  // The files a restart found changed are the watcher's to take in: within
  // the same second from the start, a call waits for them too, so that a
  // small project's first answers show them as they are on disk.
  if (gate.is_open() && state_.changes_at_start->reading().left > 0)
    (void)state_.changes_at_start->wait_until_taken_in(
        std::min(context.deadline(), gate.closed_at() + kStoredGraphAnswerWait));
  // Read before the answer reads the graph, not after: a linking that
  // ends while the answer is read (its last group landing after the
  // answer's read of the callers) would otherwise leave an answer without
  // the caller and without the notice that callers may be missing.
  const watcher::ChangesAtStart::Reading changes_before = state_.changes_at_start->reading();
  const auto progress = gate.progress();
  if (!progress) {
    const auto handing = tool.empty() ? std::nullopt : gate.hand_over();
    MethodResult answer =
        handing ? call_tool_during_hand_over(tool, params, context, arrived, *handing)
                : with_changes_at_start_notice(call_tool(state_, services_.tools, services_.hooks, params, context),
                                               changes_before);
    // "No matches" from a graph the index never filled would read as the
    // code not being there.
    if (const auto failure = gate.index_failure(); failure && reads_code_graph(tool)) {
      const std::string notice = failed_index_notice(*failure);
      if (!answer) return std::unexpected(answer.error() + "\n\n" + notice);
      add_notice(*answer, notice);
    }
    if (reads_code_graph(tool) && graph_left_unindexed(state_)) {
      const std::string notice = unindexed_graph_notice(state_.root);
      if (!answer) return std::unexpected(answer.error() + "\n\n" + notice);
      add_notice(*answer, notice);
    }
    return answer;
  }
  const bool stored = gate.serves_stored_graph();
  if (!stored && !tool.empty() && !answers_from_partial_graph(tool))
    return stand_in(params, context, startup_progress_text(tool, *progress));
  MethodResult answer;
  if (!stored && reads_written_graph(tool)) {
    // The first lookup of the part written reads it (a whole list, or by
    // name through a store whose index on names is still being built):
    // seconds on a large tree. Past the bound it answers with the progress,
    // and its read goes on for the next call.
    auto bounded = bounded_lookup(tool, params, context, arrived);
    if (!bounded.answer) {
      const auto now = gate.progress();
      return stand_in(params, context, lookup_still_reading_text(tool, now.value_or(*progress), bounded.goes_on));
    }
    answer = std::move(*bounded.answer);
  } else {
    answer = call_tool(state_, services_.tools, services_.hooks, params, context);
  }
  // A path of a partial tool that needs the whole node list, while the run
  // links, answers as a tool that needs the whole graph does: no error.
  if (!answer && !stored && !tool.empty() && answer.error().find(kDeferredNodeListText) != std::string::npos)
    return stand_in(params, context, startup_progress_text(tool, *progress));
  // A lookup that fails while the index of an empty graph runs may fail
  // only because what it names is not written yet: the failure says how
  // far the index is, as an answer would.
  if (!answer && !stored) return std::unexpected(answer.error() + "\n\n" + partial_graph_notice(*progress));
  if (!stored) {
    add_notice(*answer, partial_graph_notice(*progress));
    return answer;
  }
  // Changes found and handed to the watcher say which files are pending;
  // until then the graph is only being checked, and a failure (a name not
  // found) may as well be of a file that changed.
  if (changes_before.left > 0 || changes_before.linking)
    return with_changes_at_start_notice(std::move(answer), changes_before);
  const auto notice = stored_graph_notice(*progress, gate.pace());
  if (!notice) return answer;
  if (!answer) return std::unexpected(answer.error() + "\n\n" + *notice);
  add_notice(*answer, *notice);
  return answer;
}

bool ProtocolMethods::runs_inline(const JsonRpcRequest& request) const {
  return request.is_notification() || request.method != "tools/call";
}

std::optional<nlohmann::json> ProtocolMethods::cancelled_request(const JsonRpcRequest& request) const {
  if (!request.is_notification() || request.method != "notifications/cancelled") return std::nullopt;
  if (!request.params || !request.params->is_object()) return std::nullopt;
  auto id = request.params->find("requestId");
  // Only ids a request can carry; anything else names no request.
  if (id == request.params->end() || !(id->is_string() || id->is_number())) return std::nullopt;
  return *id;
}

JsonRpcResponse ProtocolMethods::handle_method(const JsonRpcRequest& request, RequestContext& context) {
  if (!request.id) return success_response(nullptr, nlohmann::json::object());
  const nlohmann::json id = *request.id;
  const std::string& method = request.method;

  std::expected<nlohmann::json, std::string> outcome;
  if (method == "initialize") {
    record_client_info(state_, request.params);
    outcome = initialize_result();
  } else if (method == "tools/list") {
    outcome = services_.catalogue.list_tools(state_);
  } else if (method == "tools/call") {
    outcome = call_tool_at_any_time(request.params, context);
    // A call's work is freed on the threads that did it (the store's
    // readers of pieces, the pool), into their allocator arenas, which keep
    // the pages: on a 13,684-file Linux subtree the server grew by 0.1-0.15
    // GB with every code_hierarchy or code_type_graph call, from 0.75 to
    // 2.5 GB over 16 calls and on (a longer session was killed for memory
    // at 14.5 GB), where with two arenas it stayed at 0.75 GB. The deferred
    // give-back keeps the walk off this call's path and joins a burst of
    // calls into one.
    base::give_back_freed_memory_soon();
  } else if (method == "initialized" || method == "notifications/initialized" || method == "ping") {
    // `ping` is the protocol's liveness check: an empty result.
    outcome = nlohmann::json::object();
  } else if (method == "resources/list") {
    outcome = nlohmann::json{{"resources", nlohmann::json::array({offered_resource()})}};
  } else if (method == "resources/read") {
    outcome = read_resource(request.params);
  } else {
    // JSON-RPC's own code, so a client can tell a method it may not call
    // from a method that failed.
    return error_response(id, method_not_found_code, fmt::format("Method not found: {}", method));
  }
  if (!outcome) return error_response(id, internal_error_code, std::move(outcome.error()));
  return success_response(id, std::move(*outcome));
}

}  // namespace mcp
