// See intent_output.h.
#include "integration/intent_output.h"

#include <fmt/format.h>

namespace intent {

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Prompts given on the command line need not be UTF-8; a parameter taken
// from one must still print rather than throw.
std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string format_call(const IntentMatch& match) {
  std::string call = match.tool;
  call += '(';
  if (match.params.is_object()) {
    bool first = true;
    // nlohmann's object keeps its keys sorted: key order as the text needs.
    for (const auto& [key, value] : match.params.items()) {
      if (!first) call += ", ";
      first = false;
      call += key;
      call += '=';
      call += json_text(value);
    }
  }
  call += ')';
  return call;
}

std::string render_routing_tag(const std::optional<IntentMatch>& match, RoutingMode mode, float threshold) {
  if (!match || mode == RoutingMode::None) return {};
  const std::string call = format_call(*match);
  if (mode == RoutingMode::DirectiveOrHint && match->confidence >= threshold)
    return fmt::format(
        "<cvn-directive>You MUST start by calling {}. Reason: {}. Skip only if the user explicitly asks for a "
        "different approach.</cvn-directive>",
        call, match->reason);
  return fmt::format("<cvn-hint>Likely best tool for this query: {} — {}</cvn-hint>", call, match->reason);
}

std::string format_result_block(std::string_view tool, std::string_view text) {
  std::string block = fmt::format("<cvn-result tool=\"{}\">\n", tool);
  if (text.size() <= kResultBlockLimit) {
    block += text;
  } else {
    std::size_t cut = kResultBlockLimit;
    while (cut > 0 && is_continuation_byte(text[cut])) --cut;
    block += text.substr(0, cut);
    block += fmt::format("…[truncated, {} more bytes]", text.size() - cut);
  }
  block += "\n</cvn-result>";
  return block;
}

}  // namespace intent
