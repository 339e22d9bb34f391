/*
 * Checks the path's native bytes as they stand, with no conversion that could alter them.
 */
#include "records/path_text.h"

#include "base/text.h"

namespace records {

base::Status check_path_is_utf8(const std::filesystem::path& path) {
  if (!base::is_valid_utf8(path.native())) return base::fail("path contains invalid UTF-8 characters");
  return {};
}

}  // namespace records
