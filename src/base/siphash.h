// SipHash-1-3 with both keys zero, as a streaming state: one compression
// round per 64-bit word and three finalisation rounds. Both the structure
// cache's content digest and the name of a project's cache folder are built
// on it; their values are on disk already, so the rounds must never change.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace base {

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

}  // namespace base
