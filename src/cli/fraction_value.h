// Options whose help promises a value from 0.0 to 1.0 (confidence and
// agreement thresholds): a value outside, "nan" included, is refused when
// the command line is read. Taken as given, 80 meant as a percentage would
// let no deliberation reach consensus, store no insight, or make
// `cvn smelt --prune` remove every insight.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Why a value that already reads as a number is not a fraction from 0 to 1
// (both ends included); nothing when it is one.
std::optional<std::string> fraction_refusal(std::string_view value);

}  // namespace cli
