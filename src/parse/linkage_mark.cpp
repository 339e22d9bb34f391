// The unnamed-namespace mark of stored C++ signatures; see linkage_mark.h.
#include "parse/linkage_mark.h"

#include <algorithm>
#include <cctype>

namespace parser {
namespace {

// Stored signatures carry this exact text, and the test and the removal both depend on it,
// trailing space included.
constexpr std::string_view kMark = "namespace { ";

}  // namespace

std::string with_unnamed_namespace_mark(std::string_view signature) {
  // Marking twice changes nothing, so one removal always suffices for a signature marked here.
  if (has_unnamed_namespace_mark(signature)) return std::string(signature);
  std::string marked(kMark);
  marked += signature;
  return marked;
}

bool has_unnamed_namespace_mark(std::string_view signature) { return signature.starts_with(kMark); }

// The result is a view into the caller's text and must not outlive it.
std::string_view without_unnamed_namespace_mark(std::string_view signature) {
  if (has_unnamed_namespace_mark(signature)) signature.remove_prefix(kMark.size());
  return signature;
}

// The space keeps out names that merely begin with the word, such as "localize".
bool is_lua_local_signature(std::string_view signature) { return signature.starts_with("local "); }

bool is_lua_field_signature(std::string_view signature) {
  const std::size_t equals = signature.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  std::string_view key = signature.substr(0, equals);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  const std::string_view value = signature.substr(equals + 1);
  // "run = function(a)" passes, while "a.run = function(a)" fails on the dot in its key. The cast
  // is needed because isalnum is undefined for negative char values.
  return !key.empty() && !is_lua_local_signature(signature) &&
         std::ranges::all_of(key, [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); }) &&
         value.find("function") != std::string_view::npos;
}

}  // namespace parser
