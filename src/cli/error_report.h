// The text printed for a failed command: "Error: " and the message, then the
// chain of causes under "Caused by:".
#pragma once

#include <string>

#include "base/error.h"

namespace cli {

// Empty for `already_reported()`.
std::string error_report(const base::Error& error);

// The failure of a command that has printed its own words about it: the
// process ends with status 1 and no "Error: " line follows.
base::Error already_reported();
bool is_already_reported(const base::Error& error);

}  // namespace cli
