// Checking downloaded bytes against an npm `dist.integrity` value (Subresource
// Integrity: "sha512-<base64 digest>", several space-separated entries
// allowed). Only SHA-512 entries count: npm has published them for every
// package for years, and the weaker digests are not proof enough to run
// what was downloaded.
#pragma once

#include <string>
#include <string_view>

namespace update_check {

// The SRI text of the bytes: "sha512-" and the base64 of their SHA-512.
std::string sha512_integrity(std::string_view bytes);

// True when some "sha512-" entry of `integrity` names exactly these bytes.
bool matches_integrity(std::string_view bytes, std::string_view integrity);

}  // namespace update_check
