// The texts `cvn intent` prints: the call text of a classifier match, the
// hint or directive tag that routes the agent to a tool, and the block that
// hands over a pre-run tool's output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mcp/intent_match_record.h"

namespace intent {

using mcp::IntentMatch;

// The tool name and its parameters in parentheses, each as key=value with
// the value as JSON text (strings keep their quotes), in key order:
// `code_callers(name="processPayment")`; "()" without parameters.
std::string format_call(const IntentMatch& match);

enum class RoutingMode {
  None,             // print nothing
  Hint,             // always the soft hint
  DirectiveOrHint,  // the directive at or above the threshold, else the hint
};

// The tag for a match in a mode, or the empty text (no match, mode None).
std::string render_routing_tag(const std::optional<IntentMatch>& match, RoutingMode mode, float threshold);

// The bytes of tool text a block carries before it is cut.
inline constexpr std::size_t kResultBlockLimit = 5000;

// `<cvn-result tool="{tool}">`, the text, `</cvn-result>` on three lines; a
// text over 5000 bytes is cut at the last character boundary at or before
// byte 5000 and followed by "…[truncated, {n} more bytes]".
std::string format_result_block(std::string_view tool, std::string_view text);

}  // namespace intent
