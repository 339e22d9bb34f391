// The text argument shared by `cvn tokens` and `cvn compress`: "-" reads all
// of standard input, an argument naming something on disk reads that file,
// anything else is the text itself.
#pragma once

#include <string>

#include "base/error.h"

namespace main {

// Input that is not valid UTF-8, and a path that cannot be read as a file
// (a folder included), are errors.
base::Result<std::string> read_command_input(const std::string& argument);

}  // namespace main
