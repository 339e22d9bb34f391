// Sub-feature names, the value of `--sub` of the book commands. Any text
// names a sub-feature except "(none)", which the book keeps for entries that
// belong to no sub-feature; white space around it does not make it a name.
// An accepted name is kept exactly as typed, spaces included.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/parser/arg.h"

namespace cli {

inline constexpr std::string_view kReservedSubFeatureName = "(none)";

// The value check to register on `--sub` (`Arg::value_check_`): why `raw`
// is refused, or nothing when it is a sub-feature name.
std::optional<std::string> sub_feature_name_refusal(std::string_view raw);

// The whole value parser: the name, untrimmed, or the parser's message for
// the refusal, naming `arg` as help shows it ("..." when there is none).
std::expected<std::string, std::string> parse_sub_feature_name(const Arg* arg, std::string_view raw);

}  // namespace cli
