// See env_switch.h.
#include "base/env_switch.h"

#include <cstdlib>
#include <string>

#include "base/text.h"

namespace util {

bool is_truthy(std::string_view value) {
  const std::string word = base::ascii_lower(base::trim_white_space(value));
  return word == "1" || word == "true" || word == "on";
}

bool env_is_truthy(const char* name) {
  const char* value = std::getenv(name);
  // getenv gives null for an unset name, so this test has to come before the value is viewed as
  // text, which would read through the null pointer.
  if (value == nullptr || !base::is_valid_utf8(value)) return false;
  return is_truthy(value);
}

}  // namespace util
