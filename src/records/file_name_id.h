// The one check for ids and names that become file names (memory
// namespaces, plan ids, op ids, session ids, journal names).
//
// Such a value often comes from a request or a file the program did not
// write; joined to a folder unchecked, "../x" or "/etc/x" would reach
// outside it. Only one plain path component of a small, portable alphabet
// passes.
#pragma once

#include <string_view>

#include "base/error.h"

namespace records {

inline constexpr size_t kMaxFileNameIdBytes = 128;

// Passes when `text` is 1 to 128 bytes of ASCII letters, digits, '-', '_'
// and '.', does not start with '.' (so neither "." nor ".." nor a hidden
// file). The error names `what` (for example "plan id") and the value.
base::Status validate_file_name_id(std::string_view text, std::string_view what);

}  // namespace records
