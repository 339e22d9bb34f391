// See project_key.h.
#include "mcp/project_key.h"

#include <system_error>

#include "base/sha256.h"
#include "base/text.h"

namespace diagrams {

// Hashes the resolved path text, so different spellings of one existing directory give the same
// key.
std::string project_key(const std::filesystem::path& root) {
  std::error_code ec;
  // With `ec`, a missing root reaches the fallback below instead of throwing.
  std::filesystem::path canonical = std::filesystem::canonical(root, ec);
  return base::sha256_hex(base::lossy_utf8(ec ? root.string() : canonical.string()));
}

}  // namespace diagrams
