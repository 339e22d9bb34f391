// See rust_crate_features.h.
#include "index/rust_crate_features.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/sha256.h"

namespace indexing {
namespace {

namespace fs = std::filesystem;

std::mutex guard;
// The manifest's path -> its features (nullptr: none to settle).
std::map<std::string, std::shared_ptr<const parser::RustFeatures>> manifests;
// A folder -> the features of the manifest nearest at or above it.
std::map<std::string, std::shared_ptr<const parser::RustFeatures>> folders;

std::shared_ptr<const parser::RustFeatures> features_of(const fs::path& manifest) {
  const std::string key = manifest.string();
  std::lock_guard lock(guard);
  if (auto found = manifests.find(key); found != manifests.end()) return found->second;
  std::shared_ptr<const parser::RustFeatures> features;
  if (auto text = base::read_file(manifest))
    if (auto read = parser::read_cargo_features(*text))
      features = std::make_shared<const parser::RustFeatures>(std::move(*read));
  manifests.emplace(key, features);
  return features;
}

// A path as the walk up compares it: absolute, `.` and `..` folded, no
// file system call (the stored root is a prefix of the file's disk path).
fs::path plain(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

}  // namespace

std::shared_ptr<const parser::RustFeatures> rust_crate_features(const fs::path& disk_path, const fs::path& root) {
  if (disk_path.extension() != ".rs" || root.empty()) return nullptr;
  fs::path top = plain(root);
  if (!top.has_filename()) top = top.parent_path();  // (a trailing slash)
  fs::path folder = plain(disk_path).parent_path();
  std::vector<std::string> passed;
  std::shared_ptr<const parser::RustFeatures> found;
  // (Up from the file's folder, never past the tree's root; each folder's
  // answer kept, so a crate's files look once.)
  for (;;) {
    const auto [stop, rest] = std::ranges::mismatch(top, folder);
    if (stop != top.end()) break;
    {
      std::lock_guard lock(guard);
      if (auto known = folders.find(folder.native()); known != folders.end()) {
        found = known->second;
        break;
      }
    }
    passed.push_back(folder.native());
    std::error_code error;
    if (fs::path manifest = folder / "Cargo.toml"; fs::is_regular_file(manifest, error)) {
      found = features_of(manifest);
      break;
    }
    if (folder == top || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  std::lock_guard lock(guard);
  for (std::string& each : passed) folders.emplace(std::move(each), found);
  return found;
}

std::string rust_root_features_digest(const fs::path& root) {
  if (root.empty()) return {};
  std::error_code error;
  const fs::path manifest = plain(root) / "Cargo.toml";
  if (error || !fs::is_regular_file(manifest, error)) return {};
  const auto features = features_of(manifest);
  if (!features) return {};
  std::vector<std::string_view> enabled(features->enabled.begin(), features->enabled.end());
  std::vector<std::string_view> declared(features->declared.begin(), features->declared.end());
  std::ranges::sort(enabled);
  std::ranges::sort(declared);
  std::string listed = "rust features";
  for (std::string_view name : enabled) (listed += ' ') += name;
  listed += " of";
  for (std::string_view name : declared) (listed += ' ') += name;
  return base::sha256_hex(listed);
}

void forget_rust_crate_features() {
  std::lock_guard lock(guard);
  manifests.clear();
  folders.clear();
}

}  // namespace indexing
