// The three rules that decide which parts of the call graph the console's
// graph and summary answers carry: the edges of a cut-down graph, the
// summary's entry points and its most-called symbols. Pure functions over
// values the answers build once per frame.
//
// A node's label is its kind as stored (`NodeRow::node_type`, such as
// "FUNCTION"); every comparison is byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"

namespace agent {

// Number of CALLS edges per node id: keyed by target (callers count) or by
// source (callees count). Every edge counts, duplicates included.
using CallCounts = std::unordered_map<std::string_view, std::uint64_t>;
// Node id to its node row; of two rows with one id the later one.
using NodeMap = std::unordered_map<std::string_view, const backend::NodeRow*>;
using RetainedIds = std::unordered_set<std::string_view>;

// One pair of the callee ranking: (id, callers count).
struct RankedCallee {
  std::string_view id;
  std::uint64_t calls = 0;
};

inline constexpr std::string_view kCallsRelation = "CALLS";

// A CALLS edge whose two ends the cut-down answer retains.
bool keeps_call_edge(const backend::EdgeRow& edge, const RetainedIds& retained);

// A function or method that nothing calls and that makes three or more calls.
bool is_entry_point(const backend::NodeRow& node, const CallCounts& callers, const CallCounts& callees);

// {"calls", "file", "id", "kind", "line", "name"} for a ranked id that has a
// node row; nothing for a call target outside the node list.
std::optional<nlohmann::json> top_called_entry(const RankedCallee& pair, const NodeMap& nodes);

}  // namespace agent
