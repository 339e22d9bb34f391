// `cvn tokens`: the token count of a text in cl100k_base, a fast estimate,
// the input price for a model and, for JSON, how much TOON would save.
#pragma once

#include <string>

#include "base/error.h"

namespace main {

// Prints the report; an unreadable input is the error, before any output.
base::Status run_tokens(const std::string& input, bool toon, const std::string& model);

// Input price in dollars per million tokens for a model name.
double input_price_per_million(const std::string& model);

}  // namespace main
