// The two tools over the reasoning pass's results: `code_patterns_detected`
// lists the instances with evidence and advice; `code_pattern_fix` asks the
// text model for a split or consolidation proposal, shows it as a draft
// and, with `apply`, writes it with rollback. Embedded store only.
//
// Proposed files are checked (repo-relative, no "..", confined to the root
// after resolving links, danger zones on the normalised path), backed up in
// memory, and written one by one through a temporary sibling under the
// project's writer lock; a failed write restores every file already
// written.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "quality/split_proposal_records.h"

namespace mcp_args {

// The "signal" texts of an evidence array joined with ", "; the input as
// it is when it holds none.
std::string join_string_array(std::string_view evidence_json);

}  // namespace mcp_args

namespace handlers_patterns {

// (severity, advice text).
std::pair<std::string_view, std::string> pattern_advice(std::string_view pattern, double confidence);

mcp::ToolResult code_patterns_detected(mcp::McpServerState& state, const nlohmann::json& arguments);

// The JSON object cut out of a model reply, read as a proposal.
base::Result<quality::Proposal> parse_proposal(std::string_view reply);

// One hunk without context of the proposed text against the current one.
std::string render_file_diff(std::string_view path, std::string_view current, std::string_view proposed);

mcp::ToolResult code_pattern_fix(mcp::McpServerState& state, const nlohmann::json& arguments);

// Tests only: replaces the write of one proposed file (nullptr restores it).
using ProposedFileWriter = std::function<base::Status(const std::filesystem::path& root,
                                                      const std::filesystem::path& target, std::string_view content)>;
void set_proposed_file_writer_for_testing(ProposedFileWriter writer);

}  // namespace handlers_patterns
