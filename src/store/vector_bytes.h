// Vectors of 32-bit floats as the store keeps them in Bytes cells: each
// float's four bytes in little-endian order, concatenated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace datalog_store {

std::string encode_vector(const std::vector<float>& vector);

// Whole groups of four bytes in order; one to three trailing bytes are
// ignored.
std::vector<float> decode_vector(std::string_view bytes);

}  // namespace datalog_store
