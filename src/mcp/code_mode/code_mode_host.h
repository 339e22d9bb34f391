// The one door from a sandboxed script to the system's tools. The sandbox
// holds a shared reference for the length of a run; an implementation that
// several runs share must be safe to call from their threads.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace sandbox {

class CodeModeHost {
 public:
  virtual ~CodeModeHost() = default;

  // Runs `tool` with the arguments' JSON text. Gives the output as JSON text
  // for the script (a JSON string for prose), or an error text.
  virtual base::Result<std::string> call(std::string_view tool, std::string_view args_json) = 0;
};

}  // namespace sandbox
