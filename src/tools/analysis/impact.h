// `code_impact`: what depends on a symbol, graded by risk, with what the
// project memory knows about it.
//
// The filter and the report are pure functions over the Backend's impact
// result, so both stores and the intent hook's pre-run share them; the
// handler only adds the lock and the three Backend calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

// Whether an impact entry counts as a dependent of the asked symbol.
// Inheritance (EXTENDS, IMPLEMENTS) and a type reached with no relation
// are real dependents even in the symbol's own file; any other entry in
// that file is the symbol's own neighbourhood and goes. Test files always go.
bool keep_impact_entry(std::string_view label, const std::optional<std::string>& relation,
                       std::string_view file_path, std::string_view definition_file);

// The entries `keep_impact_entry` keeps, in their order.
std::vector<backend::ImpactEntry> kept_impact_entries(const backend::ImpactResult& result);

// The report from its header to the verdict (or to the "No downstream"
// lines when `kept` is empty); `depth` is the depth as read. `value_uses`,
// when `kept` is empty and it is not: the note on the places that use the
// function's name as a value, in place of "minimal impact".
std::string render_impact(const backend::ImpactResult& result, const std::vector<backend::ImpactEntry>& kept,
                          std::uint32_t depth, std::string_view value_uses = {});

// The callers the filter left out of the report, which an agent changing
// the symbol still has to update: "\nNot counted above: ..." with how many
// lie in the symbol's own file and how many in test files; empty when it
// left no caller out.
std::string left_out_note(const backend::ImpactResult& result);

// "\n--- Knowledge ---\n" and one line per note; empty for no notes.
std::string knowledge_section(const std::vector<backend::KnowledgeRecord>& notes);
// "\n--- Smelted Insights ---\n" and one line per insight; empty for none.
std::string insight_section(const std::vector<backend::InsightRecord>& insights);

// A confidence in 0..1 as a percentage: × 100 in single precision, the
// shortest text that reads back as the same value (0.315 -> "31.5").
std::string confidence_percent(float confidence);

mcp::ToolResult handle_code_impact(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext& context);

}  // namespace handlers_analysis
