// See canonical_path.h.
#include "base/canonical_path.h"

#include <string>

namespace base {

std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  // The system ends a path at its first NUL, so resolving one would give the path of its prefix.
  if (path.native().find('\0') != std::string::npos) return path;
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  return ec ? path : canonical;
}

}  // namespace base
