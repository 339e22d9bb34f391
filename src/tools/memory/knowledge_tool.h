// `code_knowledge`: free-text notes filed under a subject in the project's
// graph, and Smelt, which has the cloud chat extract subject–predicate–
// object triples from prose and stores them as tiered insights.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"
#include "store/smelt_triple.h"

namespace handlers_memory {

// The fixed instruction sent with the prose.
extern const std::string_view kSmeltInstruction;

// The triples of a model answer (code fences and prose around the array
// removed), or the "Smelt: failed to parse …" text.
std::expected<std::vector<store::SmeltTriple>, std::string> parse_smelt_answer(std::string_view answer);

// Asks the cloud chat for the prose's triples.
std::expected<std::vector<store::SmeltTriple>, std::string> smelt_extract(mcp::McpServerState& state,
                                                                          std::string_view text);

// 32 lower-case hex digits.
std::string md5_hex(std::string_view text);

// The report of a smelt run over an already extracted list: stores each
// triple at or above the threshold through the backend.
std::string smelt_store_report(const backend::Backend& backend, const std::vector<store::SmeltTriple>& triples,
                               std::string_view prose, double min_confidence);

mcp::ToolResult code_knowledge(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_memory
