// The answer of the prompt intent classifier: which MCP tool a prompt asks
// for, with what arguments, how sure the classifier is and why. The
// classifier belongs to the agent-client integration; the record sits with
// the server core because the `intent_classify` tool returns it as text.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/codec.h"

namespace mcp {

struct IntentMatch {
  std::string tool;       // for example "code_callers"
  nlohmann::json params;  // the tool's arguments, normally an object
  float confidence = 0;
  std::string reason;     // addressed to the user: "you asked for callers"
};

// Compact text of a classification; no match is the JSON literal null.
std::string intent_match_text(const std::optional<IntentMatch>& match);

}  // namespace mcp

template <>
struct records::RecordSchema<mcp::IntentMatch> {
  static constexpr std::string_view name = "IntentMatch";
  static auto fields() {
    using R = mcp::IntentMatch;
    return std::make_tuple(field("tool", &R::tool), field("params", &R::params), field("confidence", &R::confidence),
                           field("reason", &R::reason));
  }
};
