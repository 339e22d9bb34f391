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
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/graph_tables.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_quality {

inline constexpr std::uint32_t kReachDepth = 6;

bool is_function_kind(std::string_view kind);
bool is_test_file(std::string_view path);

// The call graph the coverage walks, every distinct id a number: the
// listed node each number stands for (none for an id only edges name) and
// the CALLS edges, a call of a class standing also for a call of each of
// its constructors, as lists by number. Made from the store's rows, or
// from the kept graph tables without a row copied: the rows' maps of ids
// took seconds and a GB a call on a tree of millions of nodes. Views into
// what it was made from, which must outlive it.
class CoverageGraph {
 public:
  struct Node {
    std::string_view name, kind, file;
  };
  static constexpr std::uint32_t kNone = 0xffffffffu;

  // The rows' nodes (neither a pass's nor a type stub's: the caller picks
  // them) and their CALLS and HAS_METHOD edges (others are passed over);
  // where two nodes bear one id, the later one stands for it.
  static CoverageGraph from_rows(const std::vector<backend::NodeRow>& nodes,
                                 const std::vector<backend::EdgeRow>& edges);
  // The tables' nodes but a pass's and a type stub's, and their edges.
  static CoverageGraph from_tables(const mcp::GraphTables& tables);

  std::size_t size() const { return chosen_.size(); }
  bool listed(std::uint32_t number) const { return chosen_[number] != kNone; }
  Node node(std::uint32_t number) const { return node_of_(chosen_[number]); }
  bool is_function(std::uint32_t number) const { return (flags_[number] & kFunction) != 0; }
  bool in_test_file(std::uint32_t number) const { return (flags_[number] & kTestFile) != 0; }
  // A test function, or the top level of a test file: the calls a test
  // file makes inside describe/it/test callbacks (mocha, jest, tape), which
  // no named function holds, are recorded on its FILE node.
  bool is_test_code(std::uint32_t number) const { return (flags_[number] & kTestCode) != 0; }
  std::span<const std::uint32_t> callees(std::uint32_t number) const {
    return std::span(callees_).subspan(callee_starts_[number], callee_starts_[number + 1] - callee_starts_[number]);
  }
  std::span<const std::uint32_t> callers(std::uint32_t number) const {
    return std::span(callers_).subspan(caller_starts_[number], caller_starts_[number + 1] - caller_starts_[number]);
  }
  std::uint64_t caller_count(std::uint32_t number) const {
    return caller_starts_[number + 1] - caller_starts_[number];
  }
  // The numbers of the listed nodes of that name, one for each node.
  std::vector<std::uint32_t> named(std::string_view name) const { return named_(name); }

 private:
  static constexpr std::uint8_t kFunction = 1, kTestFile = 2, kTestCode = 4;
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  CoverageGraph() = default;
  // Flags the chosen nodes and lays out the calls, constructors added.
  void link(const Pairs& calls, const Pairs& has_method, const std::function<bool(std::uint32_t)>& test_file);

  std::vector<std::uint32_t> chosen_;  // by number: the node's index in its list, or kNone
  std::vector<std::uint8_t> flags_;
  std::function<Node(std::uint32_t)> node_of_;  // by index in the list
  std::function<std::vector<std::uint32_t>(std::string_view)> named_;
  std::vector<std::uint32_t> callee_starts_, callees_, caller_starts_, callers_;
};

struct CoverageSummary {
  std::uint64_t covered = 0;
  std::uint64_t total = 0;
  std::vector<std::pair<std::string, std::uint64_t>> uncovered;  // (name, caller count), riskiest first
};

CoverageSummary coverage_summary(const CoverageGraph& graph, std::uint32_t depth);
CoverageSummary coverage_summary(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges,
                                 std::uint32_t depth);

// (test function name, test file), sorted.
std::vector<std::pair<std::string, std::string>> tests_reaching(std::string_view name, const CoverageGraph& graph,
                                                                std::uint32_t depth);
std::vector<std::pair<std::string, std::string>> tests_reaching(std::string_view name,
                                                                const std::vector<backend::NodeRow>& nodes,
                                                                const std::vector<backend::EdgeRow>& edges,
                                                                std::uint32_t depth);

std::string render_coverage_summary(const CoverageSummary& summary);
std::string render_tests_reaching(std::string_view name, const std::vector<std::pair<std::string, std::string>>& tests);

mcp::ToolResult code_test_coverage(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_quality
