#include "base/uuid.h"

#include <sys/random.h>

#include <cstdint>
#include <random>

#include <fmt/format.h>

namespace base {

namespace {

// The 128 random bits of one id in a single getrandom(2) call. A
// std::random_device draw took 24 us here (the processor's instruction is
// trapped in this virtual machine), four per id, so making 200,000 tasks
// took 20 s; the kernel's pool answers the 16 bytes in a quarter of a
// microsecond. The device stays as the fallback where the call fails.
void draw_random_bits(std::uint64_t& high, std::uint64_t& low) {
  std::uint64_t bits[2];
  std::size_t filled = 0;
  while (filled < sizeof bits) {
    ssize_t got = getrandom(reinterpret_cast<char*>(bits) + filled, sizeof bits - filled, 0);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled == sizeof bits) {
    high = bits[0];
    low = bits[1];
    return;
  }
  thread_local std::random_device entropy;
  auto draw64 = [&] { return (std::uint64_t{entropy()} << 32) | entropy(); };
  high = draw64();
  low = draw64();
}

}  // namespace

std::string new_uuid_v4() {
  std::uint64_t high = 0, low = 0;
  draw_random_bits(high, low);
  high = (high & ~0xF000ull) | 0x4000ull;               // version 4
  low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);  // RFC 4122 variant
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xFFFF, high & 0xFFFF,
                     low >> 48, low & 0xFFFFFFFFFFFFull);
}

}  // namespace base
