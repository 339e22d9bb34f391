// Writing a classification as the `intent_classify` tool returns it.
#include "mcp/intent_match_record.h"

namespace mcp {

std::string intent_match_text(const std::optional<IntentMatch>& match) { return records::to_compact(match); }

}  // namespace mcp
