// See json_text.h.
#include "base/json_text.h"

#include <string>

namespace base {
namespace {

// The byte where the text first opens one level too many, or npos.
std::size_t too_deep_at(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  // Brackets inside strings are text, so the scan tracks quotes: "[[" in quotes adds no depth.
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\')
        ++at;  // the escaped character, a quote included
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        // With a limit of 2, "[[]]" passes and "[[[" returns 2, the offset of the third bracket.
        if (++depth > limit) return at;
        break;
      case ']':
      // A stray closer can take the depth below zero; such text is not JSON, and the parser
      // refuses it.
      case '}': --depth; break;
      default: break;
    }
  }
  return std::string_view::npos;
}

template <typename Json>
Json parse_or_discarded(std::string_view text) {
  // Scanned before parsing, so that no value too deep to free is ever built.
  if (too_deep_at(text, kJsonNestingLimit) != std::string_view::npos) return Json(Json::value_t::discarded);
  // The false turns exceptions off: a syntax error gives a discarded value.
  return Json::parse(text, nullptr, false);
}

template <typename Json>
Json parse_or_throw(std::string_view text) {
  // The library counts bytes from one: for 128 opening brackets `at` is 127 and the error names
  // byte 128.
  if (auto at = too_deep_at(text, kJsonNestingLimit); at != std::string_view::npos)
    throw nlohmann::json::parse_error::create(101, at + 1, std::string(kJsonTooDeepText), nullptr);
  return Json::parse(text);
}

}  // namespace

bool json_nesting_within(std::string_view text, int limit) { return too_deep_at(text, limit) == std::string_view::npos; }

nlohmann::json parse_json_or_discarded(std::string_view text) { return parse_or_discarded<nlohmann::json>(text); }

nlohmann::ordered_json parse_ordered_json_or_discarded(std::string_view text) {
  return parse_or_discarded<nlohmann::ordered_json>(text);
}

nlohmann::json parse_json_or_throw(std::string_view text) { return parse_or_throw<nlohmann::json>(text); }

nlohmann::ordered_json parse_ordered_json_or_throw(std::string_view text) {
  return parse_or_throw<nlohmann::ordered_json>(text);
}

bool accept_json(std::string_view text) {
  return json_nesting_within(text) && nlohmann::json::accept(text);
}

}  // namespace base
