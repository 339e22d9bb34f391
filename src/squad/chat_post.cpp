/*
 * Picks a post's recipient: a blank explicit name counts as none, and of several mentions only the
 * first is used.
 */
#include "squad/chat_post.h"

#include "base/text.h"
#include "squad/squad_records.h"

namespace squad {

std::string default_recipient(const std::optional<std::string>& to, std::string_view text) {
  if (to) {
    auto trimmed = base::trim_white_space(*to);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  auto mentions = parse_mentions(text);
  return mentions.empty() ? std::string("all") : mentions.front();
}

}  // namespace squad
