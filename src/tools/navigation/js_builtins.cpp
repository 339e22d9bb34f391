// The built-in name table of `code_callees`; see js_builtins.h.
#include "tools/navigation/js_builtins.h"

#include <array>

namespace handlers_core {
namespace {

// Tells built-in JavaScript names from others with two fixed tables, scanned in turn: whole names
// first, then prefixes for calls on a built-in object. `fetch` matches the first table,
// `JSON.parse` the second.
constexpr std::array<std::string_view, 43> kBuiltinNames = {
    "Promise",        "Object",         "Array",          "JSON",
    "Math",           "console",        "Error",          "Set",
    "Map",            "Date",           "parseInt",       "parseFloat",
    "setTimeout",     "clearTimeout",   "setInterval",    "clearInterval",
    "fetch",          "Symbol",         "Number",         "String",
    "Boolean",        "RegExp",         "WeakMap",        "WeakSet",
    "WeakRef",        "Proxy",          "Reflect",        "Infinity",
    "NaN",            "undefined",      "null",           "isNaN",
    "isFinite",       "decodeURI",      "decodeURIComponent", "encodeURI",
    "encodeURIComponent", "queueMicrotask", "requestAnimationFrame", "cancelAnimationFrame",
    "structuredClone", "globalThis",    "crypto",
};

// The declared size must equal the number of entries: a larger one would leave empty prefixes,
// which every name starts with. The full stop keeps `Mathematics.add` from matching `Math.`.
// Objects listed only here, such as `process`, don't match as bare names.
constexpr std::array<std::string_view, 28> kBuiltinPrefixes = {
    "console.", "Object.",  "Array.",   "Promise.",  "Math.",     "JSON.",        "Error.",
    "String.",  "Number.",  "Boolean.", "Symbol.",   "Reflect.",  "Proxy.",       "Set.",
    "Map.",     "Date.",    "RegExp.",  "WeakMap.",  "WeakSet.",  "process.",     "Buffer.",
    "global.",  "window.",  "document.", "URL.",     "navigator.", "performance.", "URLSearchParams.",
};

}  // namespace

bool is_js_builtin(std::string_view name) {
  for (std::string_view builtin : kBuiltinNames)
    if (name == builtin) return true;
  // Only the start of the name counts, so `app.console.log` is not a built-in.
  for (std::string_view prefix : kBuiltinPrefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

}  // namespace handlers_core
