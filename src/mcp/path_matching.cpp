// File hints of paths; see path_matching.h.
#include "mcp/path_matching.h"

#include <algorithm>
#include <string>
#include <utility>

namespace mcp {

// Both checks normalise copies, so the callers' strings stay as they were. The search here knows
// no path boundaries: `b.h` is found inside `src/lib.h`.
bool file_matches_hint(std::string_view path, std::string_view hint) {
  if (hint.empty()) return true;
  std::string slashed_path(path);
  std::string slashed_hint(hint);
  std::ranges::replace(slashed_path, '\\', '/');
  std::ranges::replace(slashed_hint, '\\', '/');
  std::string_view rest = slashed_hint;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  // A hint of only `./` is empty by now and is found in every path; file_is_hint refuses it.
  return slashed_path.find(rest) != std::string::npos;
}

bool file_is_hint(std::string_view path, std::string_view hint) {
  std::string slashed_path(path);
  std::string slashed_hint(hint);
  std::ranges::replace(slashed_path, '\\', '/');
  std::ranges::replace(slashed_hint, '\\', '/');
  std::string_view whole = slashed_path;
  std::string_view rest = slashed_hint;
  while (whole.starts_with("./")) whole.remove_prefix(2);
  while (rest.starts_with("./")) rest.remove_prefix(2);
  // Without the empty test, `./` as both path and hint would count as equal.
  return !rest.empty() && whole == rest;
}

}  // namespace mcp
