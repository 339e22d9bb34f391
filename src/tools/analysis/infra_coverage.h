// `code_infra`: what the project's infrastructure-as-code files provide
// (images, ports, commands, environment variables, secrets), joined with
// the environment variables the code graph says are read. Names only for
// secrets: a value is never shown for a name that looks like a secret.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/infra/infra_scan.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

struct InfraScanResult {
  std::vector<infra::InfraProvision> provisions;  // walk order, then the scanner's
  std::uint64_t scanned_files = 0;
};

// Walks the root (depth 8, no symlinks, build and vendor folders left out,
// at most 2000 candidates of at most 512 KiB) and scans every candidate.
InfraScanResult scan_project_infra(const std::filesystem::path& root);

// The lookup report of the provisions whose name holds `filter` (ASCII
// case-insensitive).
std::string render_infra_lookup(const std::vector<infra::InfraProvision>& provisions, const std::string& filter);

// The summary with the coverage join against the names the code reads.
std::string render_infra_summary(const InfraScanResult& scan, const std::vector<std::string>& read_names);

mcp::ToolResult handle_code_infra(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& context);

}  // namespace handlers_analysis
