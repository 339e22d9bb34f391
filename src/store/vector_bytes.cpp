// Little-endian float vectors; see vector_bytes.h.
#include "store/vector_bytes.h"

#include <bit>
#include <cstdint>

namespace datalog_store {

std::string encode_vector(const std::vector<float>& vector) {
  std::string bytes;
  bytes.reserve(vector.size() * 4);
  for (float value : vector) {
    auto bits = std::bit_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xff));
  }
  return bytes;
}

std::vector<float> decode_vector(std::string_view bytes) {
  std::vector<float> vector;
  vector.reserve(bytes.size() / 4);
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    vector.push_back(std::bit_cast<float>(bits));
  }
  return vector;
}

}  // namespace datalog_store
