/*
 * Writes floating-point values as short decimal text. std::to_chars finds the shortest digits,
 * format_shortest() strips them to bare digits and an exponent, and layout() places the point.
 */
#include "records/float_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace records {
namespace {

// Lays out shortest digits "d.ddd" with decimal exponent `exp10` (value =
// d.ddd * 10^exp10): plain decimals for moderate exponents, else d.ddde±x.
std::string layout(bool negative, std::string digits, int exp10) {
  std::string out = negative ? "-" : "";
  int length = static_cast<int>(digits.size());
  // For 1234 exp10 is 3 and kk is 4, which gives "1234.0"; for 0.001 kk is -2, so two zeros go in
  // after "0.".
  int kk = exp10 + 1;  // position of the decimal point counted from the first digit
  if (kk > 0 && kk <= 16) {
    if (length <= kk) {
      out += digits + std::string(kk - length, '0') + ".0";
    } else {
      out += digits.substr(0, kk) + "." + digits.substr(kk);
    }
  } else if (kk <= 0 && kk > -5) {
    out += "0." + std::string(-kk, '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(kk - 1);
  }
  return out;
}

// F stays float for format_f32(), since the shortest digits depend on the type.
template <typename F>
std::string format_shortest(F value) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, end - buffer);
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  auto e = text.find('e');
  std::string mantissa(text.substr(0, e));
  // to_chars writes a sign and at least two digits, as in "1e-07", which atoi reads as -7.
  int exp10 = std::atoi(std::string(text.substr(e + 1)).c_str());
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return layout(negative, digits, exp10);
}

}  // namespace

std::string format_f64(double value) { return format_shortest(value); }
std::string format_f32(float value) { return format_shortest(value); }

}  // namespace records
