// The text of an operating-system error as this program shows it to users:
// the system's message and its number, "Not a directory (os error 20)".
#pragma once

#include <string>

namespace base {

std::string os_error_text(int error_number);

}  // namespace base
