/*
 * Formats an error number as strerror's message followed by the number itself.
 */
#include "base/os_error.h"

#include <cstring>

#include <fmt/format.h>

namespace base {

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

}  // namespace base
