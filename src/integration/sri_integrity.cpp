// See sri_integrity.h.
#include "integration/sri_integrity.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <vector>

#include "base/text.h"

namespace update_check {

std::string sha512_integrity(std::string_view bytes) {
  unsigned char digest[SHA512_DIGEST_LENGTH];
  SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // Base64 of 64 bytes: 88 characters and the terminating zero.
  unsigned char encoded[4 * ((SHA512_DIGEST_LENGTH + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(encoded, digest, SHA512_DIGEST_LENGTH);
  return "sha512-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

bool matches_integrity(std::string_view bytes, std::string_view integrity) {
  const std::string expected = sha512_integrity(bytes);
  for (std::string_view entry : base::split_white_space(integrity)) {
    // An entry may carry options after "?" (SRI); they never change the digest.
    if (const auto options = entry.find('?'); options != std::string_view::npos) entry = entry.substr(0, options);
    if (entry == expected) return true;
  }
  return false;
}

}  // namespace update_check
