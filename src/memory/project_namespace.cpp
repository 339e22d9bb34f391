#include "memory/project_namespace.h"

#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/project_cache.h"
#include "base/text.h"
#include "memory/local_memory.h"
#include "records/file_name_id.h"

namespace local_memory {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kHashDigits = 16;

fs::path real_path(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  if (!ec) return canonical;
  fs::path absolute = fs::absolute(root, ec);
  return (ec ? root : absolute).lexically_normal();
}

// `text` cut to at most `bytes` bytes, never inside a character.
std::string cut_to_bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

fs::path taken_over_marker(fs::path store) { return store.replace_extension("taken_over_from"); }

}  // namespace

std::string folder_namespace(const fs::path& root) {
  fs::path name = root.filename();
  if (name.empty()) name = root.parent_path().filename();  // "/a/b/" names "b"
  if (name.empty() || name == "." || name == "..") return "default";
  return base::lossy_utf8(name.native());
}

std::string path_namespace(const fs::path& root) {
  const fs::path real = real_path(root);
  const std::string hash = fmt::format("{:016x}", base::project_path_hash(real.native()));
  std::string name = sanitize_namespace(folder_namespace(real));
  name = cut_to_bytes(name, records::kMaxFileNameIdBytes - kHashDigits - 1);
  return fmt::format("{}-{}", name, hash);
}

base::Result<std::string> project_namespace(const fs::path& root) {
  std::string current = path_namespace(root);
  const std::string old = folder_namespace(root);
  if (sanitize_namespace(old) == current) return current;
  auto current_path = namespace_path(current);
  if (!current_path) return base::fail(current_path.error());
  auto old_path = namespace_path(old);
  // A folder name the store cannot hold never had a store of its own.
  if (!old_path || present(*current_path) || !present(*old_path)) return current;

  // Looked at again under both locks: another process may have taken it
  // over, or written the new store, since the look above. Every take-over
  // locks the old namespace first, so two never wait on each other.
  auto old_lock = lock_namespace(old);
  if (!old_lock) return base::fail(old_lock.error().context("cannot take over the project's notes"));
  auto current_lock = lock_namespace(current);
  if (!current_lock) return base::fail(current_lock.error().context("cannot take over the project's notes"));
  if (present(*current_path) || !present(*old_path)) return current;
  // Written before the store moves: whatever was pushed to a remote under
  // the old name must count as pushed under the new one.
  const fs::path marker = taken_over_marker(*current_path);
  if (auto marked = base::write_file_atomically(marker, old, {.mode = fs::perms(0600), .create_parents = false});
      !marked)
    return base::fail(marked.error().context("cannot take over the project's notes"));
  if (std::rename(old_path->c_str(), current_path->c_str()) != 0) {
    const int error = errno;
    std::error_code ignored;
    fs::remove(marker, ignored);
    return base::fail("cannot take over the project's notes from {}: {}", old_path->string(),
                      std::error_code(error, std::generic_category()).message());
  }
  return current;
}

std::optional<std::string> taken_over_from(std::string_view name) {
  auto store = namespace_path(name);
  if (!store) return std::nullopt;
  auto text = base::read_file(taken_over_marker(*store));
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

std::string digest_conversation(const fs::path& root) { return "cvn-" + path_namespace(root); }

}  // namespace local_memory
