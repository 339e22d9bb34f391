// Who a chat post goes to when the sender names nobody with --to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace squad {

// `to` trimmed when not blank; else the first @mention of the text; else "all".
std::string default_recipient(const std::optional<std::string>& to, std::string_view text);

}  // namespace squad
