// The hash that names a project's cache folder: SipHash-1-3 with both keys
// zero over the path's components and a rotating length counter, so paths
// that differ only in doubled separators or "." components hash alike. The
// value is part of every folder name already on disk and must not change.
#include <bit>
#include <cstdint>

#include "backend/graph_location.h"

namespace backend {

namespace {

// SipHash-1-3, keys (0, 0), fed as one continuous byte stream.
class SipHash13 {
 public:
  void update(std::string_view bytes) {
    for (unsigned char c : bytes) {
      tail_ |= static_cast<std::uint64_t>(c) << (8 * tail_len_);
      ++total_;
      if (++tail_len_ == 8) {
        compress(tail_);
        tail_ = 0;
        tail_len_ = 0;
      }
    }
  }

  std::uint64_t finish() {
    compress(tail_ | (static_cast<std::uint64_t>(total_ & 0xff) << 56));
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

}  // namespace

std::uint64_t project_path_hash(std::string_view path) {
  SipHash13 hasher;
  std::uint64_t counter = 0;
  bool first = true;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    // A "." right after a separator names nothing; one at the very start
    // (a relative "./x") is kept.
    if (!component.empty() && !(component == "." && !first)) {
      hasher.update(component);
      counter = std::rotr(counter + component.size(), 2);
    }
    first = false;
    start = end + 1;
  }
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((counter >> (8 * i)) & 0xff);
  hasher.update(std::string_view(bytes, 8));
  return hasher.finish();
}

}  // namespace backend
