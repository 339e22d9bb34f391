// Fraction options; see fraction_value.h.
#include "cli/fraction_value.h"

#include <cmath>
#include <cstdlib>

namespace cli {

std::optional<std::string> fraction_refusal(std::string_view value) {
  const std::string text(value);
  const double number = std::strtod(text.c_str(), nullptr);
  // NaN compares false with both bounds, so it needs its own test. 80 is refused; 0.0 and 1.0
  // pass.
  if (std::isnan(number) || number < 0.0 || number > 1.0) return "expected a number from 0.0 to 1.0";
  return std::nullopt;
}

}  // namespace cli
