// See project_path.h.
#include "snapshot/project_path.h"

#include <optional>
#include <system_error>

#include "base/confine_path.h"

namespace snapshot {

namespace fs = std::filesystem;

namespace {

// `inner` relative to `outer` when it lies below it (not the root itself).
std::optional<std::string> relative_below(const fs::path& inner, const fs::path& outer) {
  fs::path rel = inner.lexically_relative(outer);
  if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
  return rel.generic_string();
}

fs::path resolved_root(const fs::path& root) {
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  fs::path real = fs::canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : real;
}

}  // namespace

base::Result<ProjectPath> confine_project_path(const fs::path& root, std::string_view text) {
  if (text.empty()) return base::fail("(empty path): path is outside the project root");
  auto confined = base::confine_to_root(root, fs::path(std::string(text)));
  if (!confined) return base::fail("{}: {}", text, confined.error().message());
  const fs::path real_root = resolved_root(root);
  auto rel = relative_below(*confined, real_root);
  if (!rel) return base::fail("{}: path is outside the project root", text);

  std::error_code ec;
  const fs::path absolute_root = fs::absolute(root, ec).lexically_normal();
  const fs::path given(std::string{text});
  const fs::path joined = (given.is_absolute() ? given : absolute_root / given).lexically_normal();
  auto lexical = relative_below(joined, absolute_root);
  if (!lexical) lexical = relative_below(joined, real_root);
  return ProjectPath{*confined, *rel, lexical.value_or(*rel)};
}

}  // namespace snapshot
