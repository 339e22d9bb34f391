// The other names a Python file gives os's environment and its functions,
// and the part of the file where each one holds: `from os import environ
// as E`, `env = os.environ` (or `env: Mapping[str, str] = os.environ`),
// `getenv = os.getenv`. A name bound inside a `def` or a `class` holds in
// that body; one bound at the top of the file (an `if` or a `try` around it
// included), in the whole file. A parameter of the same name makes the name
// the caller's, in the function it belongs to (subprocess's `if env is
// None: env = os.environ` reads no variable through `env`). An attribute
// of the instance (`self._environ = os.environ` in a method, or a class
// body's `_environ = os.environ` read as `self._environ`) holds in the
// whole class, under the name `self._environ`.
//
// Read from text whose comments and docstrings are blanked (CodeView), by
// indentation: a rebinding to something else beside the alias (`except
// ImportError: environ = dict()`) leaves it an alias, as the code means it
// wherever os is there. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config_resolver {

struct PythonOsName {
  std::string name;  // as the code writes it: `env`, `E`
  std::string what;  // of os: environ, getenv, getenvb, putenv, unsetenv
  std::size_t begin = 0;  // the offsets of the text where it holds
  std::size_t end = 0;
  // The functions inside that text that do not see it (header, end of
  // body): a class body's methods, a function taking a parameter of the name.
  std::vector<std::pair<std::size_t, std::size_t>> shadowed;
};

// `os_names` are the names the file binds to os itself (`os`, `import os as
// _os`); `bare` those os's members the file imports under their own name
// (`from os import environ` makes a bare `environ` os's).
std::vector<PythonOsName> python_os_names(std::string_view blanked, const std::set<std::string, std::less<>>& os_names,
                                          const std::set<std::string, std::less<>>& bare);

// Whether `name` at `offset` is that alias: inside its part of the file and
// none of the functions there that do not see it.
bool python_os_name_holds(const PythonOsName& alias, std::size_t offset);

// The functions taking a parameter named `name` (header, end of body): in
// them a bare `environ` is no longer os's, though the file imports it (a
// WSGI application's `def app(environ, start_response)` reads the
// request's variables through it).
std::vector<std::pair<std::size_t, std::size_t>> python_functions_taking(std::string_view blanked,
                                                                        std::string_view name);
bool python_inside_any(const std::vector<std::pair<std::size_t, std::size_t>>& blocks, std::size_t offset);

}  // namespace config_resolver
