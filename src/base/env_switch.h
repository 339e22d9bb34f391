// On/off switches read from the environment (CV_CORVELLE,
// CV_CORVELLE_MARKERS, CV_REMOTE_READONLY, ...): one rule for all of them,
// so a value that turns one switch on turns every other on too.
#pragma once

#include <string_view>

namespace util {

// True for "1", "true" or "on" (ASCII letter case ignored) once surrounding
// white space is trimmed; every other text ("yes", "0", "01", "") is off.
bool is_truthy(std::string_view value);

// The switch named `name`: off when unset or not valid UTF-8.
bool env_is_truthy(const char* name);

}  // namespace util
