// The answer of a command whose subsystem is not part of this build yet:
// a clear error (exit status 1), never a silent success.
#pragma once

#include <string>

#include "base/error.h"

namespace dispatch {

base::Status not_built(const std::string& command_word);

}  // namespace dispatch
