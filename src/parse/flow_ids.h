// The ids of the control-flow pass's blocks and the def-use pass's
// variables: most of a C file's nodes, and rows no query for a file's
// symbols reads, so a file's write may put them after its symbols.
#pragma once

#include <string_view>

namespace parser {

inline constexpr std::string_view kBlockIdPrefix = "cfgblk:";
inline constexpr std::string_view kFlowVariableIdPrefix = "dfvar:";

inline bool is_flow_node_id(std::string_view id) {
  return id.starts_with(kBlockIdPrefix) || id.starts_with(kFlowVariableIdPrefix);
}

}  // namespace parser
