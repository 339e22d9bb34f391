#include "parse/python_path_values.h"

#include <array>
#include <vector>

#include "base/text.h"
#include "parse/call_rules.h"

namespace parser {
namespace {

// The methods and properties of a pathlib path that give a path again
// (Python 3.8 on: `rename` and `replace` return the new path).
bool gives_a_path(std::string_view name) {
  static constexpr std::array<std::string_view, 14> names{
      "absolute", "cwd",     "expanduser", "home",      "joinpath", "parent",    "readlink",
      "relative_to", "rename", "replace",  "resolve",   "with_name", "with_stem", "with_suffix"};
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Where the brackets and operators of `text` stand at its own level,
// outside strings and nested brackets.
struct Level {
  std::vector<std::size_t> opens;   // "(" at depth 0
  std::vector<std::size_t> dots;    // "." at depth 0
  std::vector<std::size_t> slashes; // a lone "/" at depth 0 (no "//", no "/=")
  bool balanced = true;
};

Level read_level(std::string_view text) {
  Level level;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(' || c == '[' || c == '{') {
      if (depth == 0 && c == '(') level.opens.push_back(i);
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth < 0) level.balanced = false;
    } else if (depth == 0 && c == '.') {
      level.dots.push_back(i);
    } else if (depth == 0 && c == '/') {
      const bool doubled = (i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '=')) ||
                           (i > 0 && text[i - 1] == '/');
      if (!doubled) level.slashes.push_back(i);
    }
  }
  if (depth != 0 || quote != 0) level.balanced = false;
  return level;
}

}  // namespace

std::optional<std::string_view> python_path_made_from(std::string_view receiver) {
  std::string_view text = base::trim(receiver);
  bool stepped = false;
  // (Each step takes text away, so the loop ends; the bound is for safety.)
  for (int steps = 0; steps < 32 && !text.empty(); ++steps) {
    const Level level = read_level(text);
    if (!level.balanced) return std::nullopt;
    // `(root / name)`: what is inside.
    if (text.front() == '(' && text.back() == ')' && level.opens.size() == 1 && level.opens.front() == 0 &&
        level.dots.empty() && level.slashes.empty()) {
      text = base::trim(text.substr(1, text.size() - 2));
      continue;
    }
    // `root / "a" / b`: a path joined to the leftmost path is a path.
    if (!level.slashes.empty()) {
      text = base::trim(text.substr(0, level.slashes.front()));
      stepped = true;
      continue;
    }
    if (level.dots.empty()) break;
    const std::size_t dot = level.dots.back();
    std::string_view after = text.substr(dot + 1);
    // `root.joinpath(x)`: the method's name before its arguments.
    if (after.ends_with(')')) {
      if (level.opens.empty() || level.opens.back() < dot) break;
      after = after.substr(0, level.opens.back() - dot - 1);
    }
    after = base::trim(after);
    // (`root.parent()` calls no property; `root.joinpath` uncalled gives
    // no path: only each as it is meant.)
    const bool called = text.back() == ')';
    if (!is_identifier(after) || !gives_a_path(after) || called == (after == "parent")) break;
    text = base::trim(text.substr(0, dot));
    stepped = true;
  }
  if (!stepped || text.empty()) return std::nullopt;
  return text;
}

bool python_pathlib_class(std::string_view name) {
  return name == "Path" || name == "PurePath" || name == "PosixPath" || name == "WindowsPath" ||
         name == "PurePosixPath" || name == "PureWindowsPath";
}

}  // namespace parser
