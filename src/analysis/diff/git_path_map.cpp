// Mapping git's paths to project paths; see git_path_map.h.
#include "analysis/diff/git_path_map.h"

#include <system_error>

#include "analysis/diff/git_runner.h"
#include "base/text.h"

namespace analyze {
namespace fs = std::filesystem;

// The error_code overloads report a filesystem failure instead of throwing, and each failed step
// falls back to the best path so far.
fs::path resolved_path(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  fs::path real = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : real;
}

// Walks both paths in step, so "subway/a" is not taken to be below "sub" as a string prefix test
// would. Equal paths give an empty path, which callers must tell apart from none.
std::optional<fs::path> remainder_below(const fs::path& inner, const fs::path& outer) {
  auto in = inner.begin();
  for (auto out = outer.begin(); out != outer.end(); ++out) {
    if (out->empty()) continue;  // a trailing separator
    while (in != inner.end() && in->empty()) ++in;
    if (in == inner.end() || *in != *out) return std::nullopt;
    ++in;
  }
  fs::path rest;
  for (; in != inner.end(); ++in)
    if (!in->empty()) rest /= *in;
  return rest;
}

GitPathMap::GitPathMap(const fs::path& project_root, const fs::path& top_level) {
  const fs::path root = resolved_path(project_root);
  const fs::path top = resolved_path(top_level);
  // The order settles equal paths here, with an empty prefix_. Root /r/app under top /r sets
  // prefix_ to "app"; root /r over top /r/vendor sets added_ to "vendor".
  if (auto rest = remainder_below(root, top)) prefix_ = *rest;
  else if (auto inner = remainder_below(top, root)) added_ = *inner;
  else outside_ = true;
}

GitPathMap GitPathMap::from_prefix(std::string_view prefix) {
  GitPathMap map;
  map.prefix_ = fs::path(std::string(prefix)).lexically_normal();
  if (map.prefix_ == ".") map.prefix_.clear();
  return map;
}

std::optional<std::string> GitPathMap::project_path(std::string_view git_path) const {
  if (outside_ || git_path.empty()) return std::nullopt;
  const fs::path path = fs::path(std::string(git_path)).lexically_normal();
  // Normalising first folds inner ".." parts, so "a/../../b" becomes "../b" and is refused here.
  if (path.is_absolute() || path.empty() || *path.begin() == "..") return std::nullopt;
  auto rest = remainder_below(path, prefix_);
  if (!rest || rest->empty() || *rest == ".") return std::nullopt;
  // With prefix_ "app", "app/src/a.rs" becomes "src/a.rs"; with added_ "vendor" and no prefix,
  // "src/a.rs" becomes "vendor/src/a.rs".
  return (added_ / *rest).generic_string();
}

base::Result<GitPathMap> git_path_map(const fs::path& project_dir) {
  auto ran = run_git_in(project_dir, {"rev-parse", "--show-prefix"});
  if (!ran) return std::unexpected(std::move(ran.error()).context("git rev-parse --show-prefix failed"));
  if (!ran->success())
    return base::fail("git rev-parse --show-prefix failed: {}", base::lossy_utf8(ran->stderr_text));
  // Git ends the prefix with a line break, which would otherwise become part of the last folder
  // name.
  return GitPathMap::from_prefix(base::trim_white_space(base::lossy_utf8(ran->stdout_text)));
}

}  // namespace analyze
