// The control-flow graph of one function: one block per statement (if,
// loop and try statements get a block of their own, the statements inside
// them blocks of their own), joined by FLOWS_TO, TRUE_BRANCH, FALSE_BRANCH
// and THROWS_TO edges. There is no separate entry or exit block.
//
// Block ids read "cfgblk:" + function id + ":" + number; lines are one-based.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parse/code_records.h"

namespace cfg {

// Building stops silently at this many blocks per function, so one huge
// function cannot make the graph unbounded.
inline constexpr std::size_t kMaxBlocksPerFunction = 300;

struct CfgBlock {
  std::string id;
  std::string label;       // "if", "try", or cfg::block_label of the statement's kind
  std::uint64_t line = 0;  // one-based line of the statement's first character
  bool operator==(const CfgBlock&) const = default;
};

struct CfgEdge {
  std::string from;
  std::string to;
  parser::EdgeRelation relation = parser::EdgeRelation::FlowsTo;
  bool operator==(const CfgEdge&) const = default;
};

struct FunctionCfg {
  std::string name;
  std::vector<CfgBlock> blocks;  // creation order
  std::vector<CfgEdge> edges;    // creation order, each (from, to, relation) once
};

}  // namespace cfg
