// Path confinement to the project root; see confine_path.h.
#include "base/confine_path.h"

#include <system_error>

namespace base {
namespace fs = std::filesystem;

namespace {

// The path with the symbolic links of its nearest existing ancestor
// resolved; the components below that ancestor are kept as they are (they
// do not exist, so they cannot be links).
Result<fs::path> resolve_existing_prefix(const fs::path& normal) {
  fs::path existing = normal;
  fs::path rest;
  std::error_code error;
  while (!existing.empty()) {
    if (fs::symlink_status(existing, error).type() != fs::file_type::not_found && !error) break;
    if (existing == existing.root_path()) break;
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
  fs::path resolved = fs::canonical(existing, error);
  if (error) return fail("{}", error.message());
  return rest.empty() ? resolved : (resolved / rest).lexically_normal();
}

bool is_within(const fs::path& inner, const fs::path& outer) {
  auto in = inner.begin();
  for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
    if (out->empty()) continue;  // a trailing separator of the root
    if (in == inner.end() || *in != *out) return false;
  }
  return true;
}

}  // namespace

Result<fs::path> confine_to_root(const fs::path& root, const fs::path& path) {
  // The system ends a path at its first NUL: "a.py\0.txt" would be
  // checked, read and written as "a.py", another file than the one named.
  if (path.native().find('\0') != fs::path::string_type::npos) return fail("path holds a NUL byte");
  std::error_code error;
  fs::path absolute_root = fs::absolute(root, error);
  if (error) return fail("{}", error.message());
  auto real_root = resolve_existing_prefix(absolute_root.lexically_normal());
  if (!real_root) return real_root;

  fs::path joined = path.is_absolute() ? path : absolute_root / path;
  auto resolved = resolve_existing_prefix(joined.lexically_normal());
  if (!resolved) return resolved;
  if (!is_within(*resolved, *real_root)) return fail("path is outside the project root");
  return resolved;
}

bool is_in_git_folder(const fs::path& root, const fs::path& path) {
  auto confined = confine_to_root(root, path);
  if (!confined) return true;
  std::error_code error;
  auto real_root = resolve_existing_prefix(fs::absolute(root, error).lexically_normal());
  if (error || !real_root) return true;
  for (const fs::path& part : confined->lexically_relative(*real_root)) {
    std::string name = part.string();
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == ".git") return true;
  }
  return false;
}

}  // namespace base
