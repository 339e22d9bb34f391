// See bundle_integrity.h.
#include "books/bundle_integrity.h"

#include <openssl/evp.h>

#include <cstring>
#include <string_view>

#include "base/atomic_file.h"

namespace ops {

// Reads the whole bundle into memory, steps through its header line by line to find the hash kind,
// then hashes the pack and compares the result with the digest stored at its end.
std::optional<std::string> bundle_pack_problem(const std::filesystem::path& bundle) {
  auto bytes = base::read_file(bundle);
  if (!bytes) return "it cannot be read: " + bytes.error().message();
  std::string_view rest = *bytes;
  // The header: a signature line, v3 capabilities, prerequisites and refs,
  // then an empty line; the pack follows.
  const bool v2 = rest.starts_with("# v2 git bundle\n");
  const bool v3 = rest.starts_with("# v3 git bundle\n");
  if (!v2 && !v3) return std::string("it is no git bundle");
  bool sha256 = false;
  for (;;) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::string("it ends inside its header");
    const std::string_view line = rest.substr(0, end);
    // Removed before the empty-line test, so the loop leaves `rest` at the pack's first byte.
    rest.remove_prefix(end + 1);
    if (line.empty()) break;
    if (line == "@object-format=sha256") sha256 = true;
  }
  const size_t hash_size = sha256 ? 32 : 20;
  // The pack's fixed header takes 12 bytes, so with SHA-1 at least 32 must remain. This also keeps
  // the subtraction below from wrapping round.
  if (rest.size() < 12 + hash_size || !rest.starts_with("PACK")) return std::string("its pack is cut short or damaged");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  const std::string_view body = rest.substr(0, rest.size() - hash_size);
  if (EVP_Digest(body.data(), body.size(), digest, &digest_size, sha256 ? EVP_sha256() : EVP_sha1(), nullptr) != 1 ||
      digest_size != hash_size || std::memcmp(digest, rest.data() + body.size(), hash_size) != 0)
    return std::string("its pack is cut short or damaged");
  return std::nullopt;
}

}  // namespace ops
