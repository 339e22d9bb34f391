// The read-only query tool; see query_tool.h.
#include "tools/workflow/query_tool.h"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/text.h"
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

}  // namespace

std::optional<std::string> mutation_operator(std::string_view query) {
  static constexpr std::array<std::string_view, 6> kOperators = {":put", ":rm", ":create", ":replace", ":ensure",
                                                                 "::remove"};
  const std::string lowered = base::ascii_lower(query);
  for (std::string_view op : kOperators)
    if (lowered.find(op) != std::string::npos) return std::string(op);
  return std::nullopt;
}

std::string query_result_json(const datalog::QueryResult& result) {
  nlohmann::json rows = nlohmann::json::array();
  for (const datalog::Row& row : result.rows) {
    nlohmann::json cells = nlohmann::json::array();
    for (const datalog::Value& value : row) cells.push_back(cell_json(value));
    rows.push_back(std::move(cells));
  }
  return nlohmann::json{{"headers", result.headers}, {"next", nullptr}, {"rows", std::move(rows)}}.dump(2);
}

mcp::ToolResult code_query(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  const auto given = handlers_core::optional_text(arguments, "query");
  const std::string query = given ? std::string(base::trim_white_space(*given)) : std::string();
  if (query.empty()) return std::unexpected("Missing query (a read-only Datalog script query)");
  if (auto op = mutation_operator(query))
    return std::unexpected(fmt::format("code_query is read-only \u2014 the mutation operation '{}' is not allowed.", *op));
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
    return query_result_json(*result);
  } catch (const std::exception& fault) {
    return std::unexpected(std::string(fault.what()));
  }
}

}  // namespace handlers_conductor
