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

}  // namespace

std::string error_report(const base::Error& error) {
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
