/*
 * Numbers distinct texts from zero: a map finds a known text's number, and that number is its
 * index in `texts`.
 */
#include "quality/intern_string.h"

namespace handlers_analysis {

std::uint32_t intern_string(std::unordered_map<std::string, std::uint32_t>& numbers, std::vector<std::string>& texts,
                            std::string_view text) {
  auto [slot, added] = numbers.try_emplace(std::string(text), static_cast<std::uint32_t>(texts.size()));
  if (added) texts.emplace_back(text);
  return slot->second;
}

}  // namespace handlers_analysis
