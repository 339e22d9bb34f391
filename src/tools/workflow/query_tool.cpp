// The read-only query tool; see query_tool.h.
#include "tools/workflow/query_tool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/text.h"
#include "mcp/request_pool.h"
#include "store/datalog_store.h"
#include "tools/navigation/conventions.h"

namespace handlers_conductor {
namespace {

using namespace std::chrono_literals;

// Left for writing the answer once the script is stopped.
constexpr auto kAnswerMargin = 500ms;

nlohmann::json cell_json(const datalog::Value& value) {
  // JSON has no infinities; they travel as words.
  if (value.is_float() && std::isinf(value.as_float())) return value.as_float() > 0 ? "INFINITY" : "NEGATIVE_INFINITY";
  if (value.is_float() && std::isnan(value.as_float())) return nullptr;
  if (value.is_list()) {
    nlohmann::json items = nlohmann::json::array();
    for (const datalog::Value& item : value.as_list()) items.push_back(cell_json(item));
    return items;
  }
  nlohmann::json cell = base::parse_json_or_discarded(value.to_json());
  return cell.is_discarded() ? nlohmann::json(value.to_text()) : cell;
}

// The scripts running now, in every session of the process (a daemon's
// sessions share one pool).
std::atomic<std::size_t> running_scripts{0};

// A script's hold on one of the slots; none when every slot is taken.
class ScriptSlot {
 public:
  static std::optional<ScriptSlot> take() {
    if (running_scripts.fetch_add(1, std::memory_order_acq_rel) < code_query_slots()) return ScriptSlot();
    running_scripts.fetch_sub(1, std::memory_order_acq_rel);
    return std::nullopt;
  }
  ScriptSlot(ScriptSlot&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  ScriptSlot(const ScriptSlot&) = delete;
  ScriptSlot& operator=(const ScriptSlot&) = delete;
  ScriptSlot& operator=(ScriptSlot&&) = delete;
  ~ScriptSlot() {
    if (held_) running_scripts.fetch_sub(1, std::memory_order_acq_rel);
  }

 private:
  ScriptSlot() = default;
  bool held_ = true;
};

}  // namespace

std::size_t code_query_slots() { return std::max<std::size_t>(1, mcp::processor_worker_count() / 2); }

std::size_t code_queries_running() { return running_scripts.load(std::memory_order_acquire); }

std::optional<std::string> mutation_operator(std::string_view query) {
  static constexpr std::array<std::string_view, 6> kOperators = {":put", ":rm", ":create", ":replace", ":ensure",
                                                                 "::remove"};
  const std::string lowered = base::ascii_lower(query);
  for (std::string_view op : kOperators)
    if (lowered.find(op) != std::string::npos) return std::string(op);
  return std::nullopt;
}

std::string query_result_json(const datalog::QueryResult& result, std::uint64_t max_chars) {
  // What a row adds to the indented document beyond its compact dump: the
  // row's own indentation and brackets, and each cell's line, indentation
  // and comma. Counted as the rows are made, so a huge result stops being
  // converted once the budget is spent.
  constexpr std::uint64_t kRowFrame = 12, kCellFrame = 8;
  // Room for the headers, the note and the brackets around the rows.
  constexpr std::uint64_t kFrame = 600;
  std::uint64_t budget = max_chars > kFrame ? max_chars - kFrame : 0;
  for (const std::string& header : result.headers) budget -= std::min<std::uint64_t>(budget, header.size() + kCellFrame);
  nlohmann::json rows = nlohmann::json::array();
  std::uint64_t spent = 0;
  for (const datalog::Row& row : result.rows) {
    nlohmann::json cells = nlohmann::json::array();
    for (const datalog::Value& value : row) cells.push_back(cell_json(value));
    const std::uint64_t size = cells.dump().size() + kRowFrame + kCellFrame * cells.size();
    if (spent + size > budget) break;
    spent += size;
    rows.push_back(std::move(cells));
  }
  const std::size_t shown = rows.size();
  nlohmann::json answer{{"headers", result.headers}, {"next", nullptr}, {"rows", std::move(rows)}};
  if (shown < result.rows.size()) {
    answer["rows_total"] = result.rows.size();
    answer["rows_shown"] = shown;
    answer["note"] = fmt::format(
        "{} of {} rows shown: the rest would pass the answer's size limit. Count them with ?[count(x)], or page "
        "through them by adding \":limit {}\" and \":offset {}\" to the script.",
        shown, result.rows.size(), std::max<std::size_t>(shown, 1), shown);
  }
  return answer.dump(2);
}

mcp::ToolResult code_query(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  const auto given = handlers_core::optional_text(arguments, "query");
  const std::string query = given ? std::string(base::trim_white_space(*given)) : std::string();
  if (query.empty()) return std::unexpected("Missing query (a read-only Datalog script query)");
  if (auto op = mutation_operator(query))
    return std::unexpected(fmt::format("code_query is read-only \u2014 the mutation operation '{}' is not allowed.", *op));
  // A runaway script holds its worker to the request's end: past half the
  // pool's workers, more of them would leave none for the other tools
  // (sixteen recursions on fifteen workers kept a code_search unanswered
  // for two minutes), so one past that is refused before it starts.
  std::optional<ScriptSlot> slot = ScriptSlot::take();
  if (!slot)
    return std::unexpected(fmt::format(
        "query error: {} code_query scripts are running already, as many as may run at once beside the other "
        "tools; this one was not started. Ask again once one has ended (each ends by the request's time limit).",
        code_query_slots()));
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  datalog_store::DatalogStore* store = (*access)->embedded_store();
  if (!store) return std::unexpected("code_query is only available on the local Datalog backend (the default).");
  datalog::RunOptions options;
  const auto left = context.remaining();
  if (left != std::chrono::milliseconds::max()) options.timeout = std::max(left - kAnswerMargin, std::chrono::milliseconds(1));
  auto result = store->run_script(query, datalog::Mode::ReadOnly, options);
  if (!result) return std::unexpected("query error: " + result.error().message());
  try {
    return query_result_json(*result, state.max_output_chars);
  } catch (const std::exception& fault) {
    return std::unexpected(std::string(fault.what()));
  }
}

}  // namespace handlers_conductor
