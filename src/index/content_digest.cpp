// SipHash-1-3 and BLAKE3 digests of file contents; see content_digest.h.
#include "index/content_digest.h"

#include <bit>
#include <fstream>
#include <iterator>

extern "C" {
#include "blake3.h"
}

namespace indexing {

namespace {

// SipHash with one compression round per word and three finalisation
// rounds, keys (0, 0), as a streaming state so the length prefix and the
// bytes can be fed one after the other.
class SipHash13 {
 public:
  void update(std::string_view bytes) {
    for (unsigned char c : bytes) {
      tail_ |= static_cast<std::uint64_t>(c) << (8 * tail_len_);
      ++tail_len_;
      ++total_;
      if (tail_len_ == 8) {
        compress(tail_);
        tail_ = 0;
        tail_len_ = 0;
      }
    }
  }

  std::uint64_t finish() {
    std::uint64_t last = tail_ | (static_cast<std::uint64_t>(total_ & 0xff) << 56);
    compress(last);
    v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  unsigned tail_len_ = 0;
  std::uint64_t total_ = 0;
};

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;  // opens, but reads as nothing
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::uint64_t bytes_digest(std::string_view bytes) {
  SipHash13 hasher;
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
