// `cvn update`: replaces the running program with the latest release of the
// npm package. The platform package's tarball is checked against the
// registry's `dist.integrity` before anything of it is unpacked, is
// unpacked in a private work folder that is always removed, and the new
// program replaces the old one in one rename, so a failure at any step
// leaves the installed program as it was.
#pragma once

#include <string>

#include "base/error.h"

namespace update_check {

// With `skip_confirmation` (`--yes`, or a yes at the start-up question) no
// question is asked. Cancelling and being up to date are successes.
base::Status run_self_update(bool skip_confirmation);

// Reads one answer line from standard input, trimmed and lower-cased; an
// end of input reads as the empty answer.
base::Result<std::string> read_answer_line();

}  // namespace update_check
