// Display texts of sandbox failures.
#include "mcp/code_mode/sandbox_error.h"

#include <cstdint>

#include <fmt/format.h>

namespace sandbox {
namespace {

// `whole` units plus `fraction` of `fraction_scale` smaller units, with the
// fraction's trailing zeros dropped: (1, 500, 1000, "s") is "1.5s".
std::string with_fraction(std::int64_t whole, std::int64_t fraction, std::int64_t fraction_scale,
                          const char* unit) {
  if (fraction == 0) return fmt::format("{}{}", whole, unit);
  std::string digits = fmt::format("{}", fraction_scale + fraction).substr(1);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return fmt::format("{}.{}{}", whole, digits, unit);
}

}  // namespace

std::string format_duration(std::chrono::nanoseconds duration) {
  const std::int64_t ns = duration.count();
  if (ns >= 1'000'000'000) return with_fraction(ns / 1'000'000'000, ns % 1'000'000'000, 1'000'000'000, "s");
  if (ns >= 1'000'000) return with_fraction(ns / 1'000'000, ns % 1'000'000, 1'000'000, "ms");
  if (ns >= 1'000) return with_fraction(ns / 1'000, ns % 1'000, 1'000, "µs");
  return fmt::format("{}ns", ns);
}

std::string SandboxError::display() const {
  switch (kind) {
    case Kind::InitFailed:
      return "sandbox init failed: " + text;
    case Kind::Js:
      return "JS error: " + text;
    case Kind::Timeout:
      return "timeout after " + format_duration(time_limit);
    case Kind::MemoryLimit:
      return "memory limit exceeded";
  }
  return "JS error: " + text;
}

}  // namespace sandbox
