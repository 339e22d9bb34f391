// See env_flag.h.
#include "backend/env_flag.h"

#include <cstdlib>
#include <string>

#include "backend/white_space.h"
#include "base/text.h"
#include "base/unicode_lower.h"

namespace backend {

// On unless clearly switched off: an unset or non-UTF-8 variable gives true, " OFF " is trimmed
// and lowered to "off" and gives false, "disabled" gives true.
bool env_flag_on(std::string_view name) {
  const char* raw = std::getenv(std::string(name).c_str());
  if (!raw || !base::is_valid_utf8(raw)) return true;
  std::string value = base::to_lower_unicode(trim_unicode_white_space(raw));
  return !(value == "0" || value == "no" || value == "off" || value == "false");
}

}  // namespace backend
