// The fixed deny list `code_exec` screens a command line with before it
// hands it to sh: destructive deletes, downloads piped into a shell,
// world-writable permissions, shutdowns, file-system formats, raw device
// writes and fork bombs.
//
// Plain, case-sensitive substring tests of the whole text, no parsing of
// the shell's syntax: "rm -rf ./build" is refused for its "rm -rf .", and
// so is a command that merely prints the words. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mcp {

// The reason the command is refused ("destructive delete: 'rm -rf /'"),
// or none when the list lets it run.
std::optional<std::string> is_dangerous_command(std::string_view command);

}  // namespace mcp
