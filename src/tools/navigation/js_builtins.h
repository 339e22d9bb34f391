// The JavaScript/TypeScript built-ins that `code_callees` hides unless the
// agent asks for external calls: calls such as console.log or JSON.parse
// that resolve to no file of the project.
//
// Pure function; safe from any thread.
#pragma once

#include <string_view>

namespace handlers_core {

// True for one of the built-in names (Promise, fetch, ...) or a name
// beginning with a built-in object and a full stop (console., Math., ...).
// Byte-exact and case-sensitive, whatever the project's language.
bool is_js_builtin(std::string_view name);

}  // namespace handlers_core
