// Vector texts of the graph service; see vector_json.h.
#include "backend/graph_service/vector_json.h"
#include "base/json_text.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace backend {

// Writes float vectors as JSON text and reads them back, independent of the locale when writing.
// The two directions are not symmetric: {0.5, NaN} is written as "[0.5,null]", which
// parse_vector_json refuses as a whole.
std::string vector_json(const std::vector<float>& vector) {
  std::string text = "[";
  for (std::size_t i = 0; i < vector.size(); ++i) {
    if (i > 0) text += ',';
    float value = vector[i];
    if (!std::isfinite(value)) {
      text += "null";
      continue;
    }
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, error == std::errc() ? end : buffer);
  }
  text += ']';
  return text;
}

std::optional<std::vector<float>> parse_vector_json(std::string_view text) {
  nlohmann::json parsed = base::parse_json_or_discarded(text);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  std::vector<float> vector;
  vector.reserve(parsed.size());
  for (const auto& element : parsed) {
    if (!element.is_number()) return std::nullopt;
    // Integers count as numbers too, so "[1,2.5]" is accepted and gives 1.0 and 2.5.
    vector.push_back(static_cast<float>(element.get<double>()));
  }
  return vector;
}

}  // namespace backend
