// See op_id.h.
#include "snapshot/op_id.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>

#include <blake3.h>
#include <fmt/format.h>

#include "records/date_time.h"

namespace snapshot {

namespace {

// Shifts fix the byte order, so the digest input does not depend on the host: 0x01020304 is hashed
// as 04 03 02 01.
void put_le32(blake3_hasher& hasher, std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  blake3_hasher_update(&hasher, bytes, sizeof bytes);
}

}  // namespace

std::string new_op_id() {
  const auto now = std::chrono::system_clock::now();
  const auto since_epoch = now.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // Whole seconds are taken off first, which leaves at most 999,999,999 and so fits 32 bits.
  const auto nanos = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  // The text takes 19 characters and a terminator, well within the buffer.
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &utc);

  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, text, std::char_traits<char>::length(text));
  put_le32(hasher, nanos);
  // Separates processes that ask at the same instant.
  put_le32(hasher, static_cast<std::uint32_t>(::getpid()));
  unsigned char digest[32];
  blake3_hasher_finalize(&hasher, digest, sizeof digest);
  // Each byte is padded to two digits, so 0a 1b 2c 3d prints as "0a1b2c3d".
  return fmt::format("op_{}_{:02x}{:02x}{:02x}{:02x}", text, digest[0], digest[1], digest[2], digest[3]);
}

std::string now_rfc3339() {
  std::string text = records::DateTime::now().to_rfc3339();
  // Only a closing "Z" is replaced: "10:00:00Z" becomes "10:00:00+00:00".
  if (text.ends_with('Z')) text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

}  // namespace snapshot
