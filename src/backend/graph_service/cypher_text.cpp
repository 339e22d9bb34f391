// Labels and numbers in Cypher statements; see cypher_text.h.
#include "backend/graph_service/cypher_text.h"

#include <charconv>

namespace backend {

namespace {

// ASCII letters and underscores only, with digits allowed after the first character: "CALLS2"
// passes, "2CALLS" and the empty text do not.
bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

}  // namespace

std::string cypher_label(std::string_view label) {
  if (is_identifier(label)) return std::string(label);
  std::string quoted = "`";
  for (char c : label) {
    // The doubled backtick keeps the label from closing its own quotes early: a`b becomes `a``b`.
    if (c == '`') quoted += '`';
    quoted += c;
  }
  quoted += '`';
  return quoted;
}

std::string cypher_decimal(double value) {
  // In fixed notation the largest doubles take 309 digits and the smallest over 320 characters, so
  // 400 holds either.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace backend
