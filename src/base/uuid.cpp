#include "base/uuid.h"

#include <cstdint>
#include <random>

#include <fmt/format.h>

namespace base {

std::string new_uuid_v4() {
  thread_local std::random_device entropy;
  auto draw64 = [&] { return (std::uint64_t{entropy()} << 32) | entropy(); };
  std::uint64_t high = draw64(), low = draw64();
  high = (high & ~0xF000ull) | 0x4000ull;               // version 4
  low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);  // RFC 4122 variant
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xFFFF, high & 0xFFFF,
                     low >> 48, low & 0xFFFFFFFFFFFFull);
}

}  // namespace base
