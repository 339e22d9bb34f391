// Vectors of 32-bit floats as the graph service keeps them: the text of a
// JSON array of numbers in a node property (bio_vector_json, vector_json).
// Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// "[", the elements joined by "," without blanks, "]"; each finite element
// in the shortest form that reads back as the same float, any other as
// null.
std::string vector_json(const std::vector<float>& vector);

// A JSON array of numbers (blanks allowed around and between them,
// nothing after the closing bracket), each narrowed to a float; none for
// any other text, an array holding null, a string or a nested value
// included.
std::optional<std::vector<float>> parse_vector_json(std::string_view text);

}  // namespace backend
