// The other names a JavaScript or TypeScript file gives process.env, and
// the part of the file where each holds: `const env = process.env` (also
// `let`, `var`), `const { env } = process`, `const { env: e } = process`.
// A name holds from its declaration to the end of the block that declares
// it (the whole file at its top), except inside a function taking a
// parameter of the same name (`function f(env) { env.X }` reads the
// caller's object).
//
// Read from text whose comments and strings are blanked
// (parser::blank_comments_and_strings), by braces. Pure; safe from any
// thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config_resolver {

struct JavaScriptEnvName {
  std::string name;
  std::size_t begin = 0;  // the offsets of the text where it holds
  std::size_t end = 0;
  // The bodies, inside that text, of the functions taking a parameter of
  // the name (offset of `{`, offset past `}`).
  std::vector<std::pair<std::size_t, std::size_t>> shadowed;
};

std::vector<JavaScriptEnvName> javascript_env_names(std::string_view bare);

// Whether the alias is process.env at `offset`: inside its part of the
// file, and no function between its declaration and the offset takes a
// parameter of its name.
bool javascript_env_name_holds(const JavaScriptEnvName& alias, std::size_t offset);

}  // namespace config_resolver
