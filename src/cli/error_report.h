// The text printed for a failed command: "Error: " and the message, then the
// chain of causes under "Caused by:".
#pragma once

#include <string>

#include "base/error.h"

namespace cli {

std::string error_report(const base::Error& error);

}  // namespace cli
