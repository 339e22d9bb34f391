// The user's environment file, ~/.cvn/env: plain NAME=value lines that are
// copied into the process environment without overriding anything already
// set, so that the program's CV_/CVN_ settings can live in one place.
//
// Format (each line trimmed first): empty lines and lines starting with "#"
// are skipped; a leading "export " is dropped; the line splits at its first
// "="; the name is trimmed, the value trimmed and then stripped of every
// leading and trailing quote character (" or '). Nothing else is
// interpreted: no escapes, no expansion, no inline comments.
//
// load_user_env_file changes the environment: call it before the command
// starts threads of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace main {

struct EnvAssignment {
  std::string name;
  std::string value;

  bool operator==(const EnvAssignment&) const = default;
};

// The assignments of a file's text, in file order (a name may repeat).
// Text that is not valid UTF-8 yields none; lines with a NUL character,
// which no environment can hold, are skipped.
std::vector<EnvAssignment> parse_user_env_text(std::string_view text);

// Applies ~/.cvn/env (HOME must name an absolute folder): each variable
// not yet present, even with an empty value, is set; the first line for a
// name wins. Silent: a missing or unreadable file changes nothing.
void load_user_env_file();

}  // namespace main
