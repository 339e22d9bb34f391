#include "cli/error_report.h"

#include <fmt/format.h>

namespace cli {
namespace {

// Indents the lines after the first of a multi-line cause.
std::string indent_continuation(const std::string& text, size_t width) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += std::string(width, ' ');
  }
  return out;
}

// No command's error reads like this: a control character opens it.
constexpr const char* kAlreadyReported = "\x01already reported";

}  // namespace

base::Error already_reported() { return base::Error(kAlreadyReported); }

bool is_already_reported(const base::Error& error) {
  return error.message() == kAlreadyReported && error.causes().empty();
}

std::string error_report(const base::Error& error) {
  if (is_already_reported(error)) return "";
  std::string text = "Error: " + error.message() + "\n";
  const auto& causes = error.causes();
  if (causes.empty()) return text;
  text += "\nCaused by:\n";
  if (causes.size() == 1) {
    text += "    " + indent_continuation(causes[0], 4) + "\n";
    return text;
  }
  for (size_t i = 0; i < causes.size(); ++i)
    text += fmt::format("{:>5}: {}\n", i, indent_continuation(causes[i], 7));
  return text;
}

}  // namespace cli
