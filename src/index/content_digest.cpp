// SipHash-1-3 and BLAKE3 digests of file contents; see content_digest.h.
#include "index/content_digest.h"

#include "base/siphash.h"
#include "index/source_file_read.h"

#include <bit>
#include <cstdint>

extern "C" {
#include "blake3.h"
}

namespace indexing {

namespace {

// (Through the index's own read: a name that became a FIFO or a link
// since it was listed must not hold the digest's reader.)
std::optional<std::string> read_whole(const std::filesystem::path& path) {
  auto bytes = read_source_file(path, UINT64_MAX);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::uint64_t bytes_digest(std::string_view bytes) {
  base::SipHash13 hasher;
  char length[8];
  std::uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  hasher.update(std::string_view(length, 8));
  hasher.update(bytes);
  return hasher.finish();
}

std::uint64_t file_digest(const std::filesystem::path& path) {
  auto bytes = read_whole(path);
  return bytes ? bytes_digest(*bytes) : 0;
}

std::string blake3_hex(std::string_view bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  unsigned char out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, out, BLAKE3_OUT_LEN);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * BLAKE3_OUT_LEN);
  for (unsigned char b : out) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0xf]);
  }
  return text;
}

std::optional<std::string> blake3_file_hex(const std::filesystem::path& path) {
  auto bytes = read_whole(path);
  if (!bytes) return std::nullopt;
  return blake3_hex(*bytes);
}

}  // namespace indexing
