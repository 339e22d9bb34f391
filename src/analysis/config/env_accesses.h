// Where one file's code reads, sets or unsets environment variables:
// Python's os.environ["X"] (read, assigned, deleted), os.environ.get/pop/
// setdefault("X"), os.getenv/putenv/unsetenv("X") and `"X" in os.environ`,
// under any name the file imports os as (a bare `environ` or `getenv` only
// where the file imports it from os, and not in a function taking a
// parameter of that name: elsewhere an `environ` is a WSGI application's,
// the request's variables), and through the names the file gives them
// (`env = os.environ`, `from os import getenv as g`; python_os_names.h);
// JavaScript's and TypeScript's
// process.env.X, process.env["X"] (assigned, deleted) and
// `const { X, Y: y } = process.env`.
//
// The text is read as code: nothing in a comment or a string counts (an
// f-string's or a template literal's interpolation is code), a name built
// at run time (`"A_" + x`) is no variable's, and an argument may stand on
// the line after its call. Each access is at the one-based line its
// expression starts. Pure functions, safe from any thread; used by
// code_env and by the graph's environment-read edges alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace config_resolver {

enum class EnvAccessKind { Read, Set, Unset };

struct EnvAccess {
  std::string name;
  std::uint32_t line = 0;  // one-based
  EnvAccessKind kind = EnvAccessKind::Read;
  friend bool operator==(const EnvAccess&, const EnvAccess&) = default;
};

// In the order of the file.
std::vector<EnvAccess> python_env_accesses(std::string_view content);
std::vector<EnvAccess> javascript_env_accesses(std::string_view content);

}  // namespace config_resolver
