// A configured tree's autoconf.h, read once per root; see
// build_configuration_file.h.
#include "index/build_configuration_file.h"

#include <map>
#include <mutex>

#include "base/atomic_file.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

std::mutex guard;
std::map<std::string, std::shared_ptr<const parser::BuildConfiguration>> configurations;

}  // namespace

void forget_build_configurations() {
  std::lock_guard lock(guard);
  configurations.clear();
}

std::shared_ptr<const parser::BuildConfiguration> build_configuration_at(const fs::path& root) {
  if (root.empty()) return nullptr;
  std::error_code error;
  fs::path absolute = fs::absolute(root, error).lexically_normal();
  if (error) absolute = root;
  std::string key = absolute.string();
  while (key.size() > 1 && key.ends_with('/')) key.pop_back();
  std::lock_guard lock(guard);
  if (auto found = configurations.find(key); found != configurations.end()) return found->second;
  std::shared_ptr<const parser::BuildConfiguration> configuration;
  if (auto text = base::read_file(fs::path(key) / "include" / "generated" / "autoconf.h"))
    if (auto values = parser::read_autoconf(*text))
      configuration = std::make_shared<const parser::BuildConfiguration>(std::move(*values));
  configurations.emplace(key, configuration);
  return configuration;
}

std::string build_configuration_digest(const fs::path& root) {
  auto configuration = build_configuration_at(root);
  return configuration ? configuration->digest : std::string();
}

fs::path root_of_stored(const fs::path& disk_path, std::string_view key) {
  if (!key.starts_with("./")) return {};
  key.remove_prefix(2);
  const std::string& disk = disk_path.native();
  if (key.empty() || disk.size() <= key.size() || !disk.ends_with(key) || disk[disk.size() - key.size() - 1] != '/')
    return {};
  return fs::path(disk.substr(0, disk.size() - key.size() - 1));
}

}  // namespace indexing
