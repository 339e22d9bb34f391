// `code_test_coverage`: coverage estimated from the call graph without
// running anything. A function counts as covered when test code (a test
// function or a test file's top level) reaches it through at most six
// CALLS edges, a call of a class counting as a call of its constructor
// (the HAS_METHOD edges say which methods are its). Without a symbol the tool
// gives the covered share and the riskiest uncovered functions; with one,
// the tests that reach it. Also what counts as a test file and a test
// function, shared with the other quality tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_quality {

inline constexpr std::uint32_t kReachDepth = 6;

// Keyed by texts borrowed from the node and edge lists, which must
// outlive it.
struct CallIndex {
  struct Node {
    std::string_view name, kind, file;
  };
  std::unordered_map<std::string_view, Node> by_id;
  std::unordered_map<std::string_view, std::vector<std::string_view>> by_name;
  std::unordered_map<std::string_view, std::vector<std::string_view>> callers;
  std::unordered_map<std::string_view, std::vector<std::string_view>> callees;
};

bool is_function_kind(std::string_view kind);
bool is_test_file(std::string_view path);
bool is_test_function(const CallIndex& index, std::string_view id);
// A test function, or the top level of a test file: the calls a test file
// makes inside describe/it/test callbacks (mocha, jest, tape), which no
// named function holds, are recorded on its FILE node.
bool is_test_code(const CallIndex& index, std::string_view id);

CallIndex build_call_index(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges);

struct CoverageSummary {
  std::uint64_t covered = 0;
  std::uint64_t total = 0;
  std::vector<std::pair<std::string, std::uint64_t>> uncovered;  // (name, caller count), riskiest first
};

CoverageSummary coverage_summary(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges,
                                 std::uint32_t depth);

// (test function name, test file), sorted.
std::vector<std::pair<std::string, std::string>> tests_reaching(std::string_view name,
                                                                const std::vector<backend::NodeRow>& nodes,
                                                                const std::vector<backend::EdgeRow>& edges,
                                                                std::uint32_t depth);

std::string render_coverage_summary(const CoverageSummary& summary);
std::string render_tests_reaching(std::string_view name, const std::vector<std::pair<std::string, std::string>>& tests);

mcp::ToolResult code_test_coverage(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_quality
