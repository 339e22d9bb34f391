// See hook_containers.h.
#include "integration/hook_containers.h"

#include <map>
#include <system_error>

#include "base/folders.h"
#include "base/home_folder.h"
#include "records/record_file.h"

namespace hooks {

namespace fs = std::filesystem;

namespace {

using Records = std::map<std::string, HookContainers>;

// One key per settings file, whatever form of its path a caller holds.
std::string key_of(const fs::path& settings_file) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(settings_file, ec);
  const fs::path canonical = fs::weakly_canonical(ec ? settings_file : absolute, ec);
  return (ec ? absolute : canonical).lexically_normal().string();
}

Records load_records(const fs::path& file) {
  auto records = records::load_record_file<Records>(file);
  return records ? *records : Records{};
}

base::Status save_records(const fs::path& file, const Records& records) {
  if (auto made = base::make_folders(file.parent_path(), base::kPrivateFolderMode); !made) return made;
  return records::save_record_file<Records>(file, records::to_pretty(records));
}

}  // namespace

std::optional<fs::path> hook_containers_path() {
  auto home = base::home_folder();
  if (!home) return std::nullopt;
  return *home / ".cvn" / "hook_containers.json";
}

std::optional<HookContainers> created_containers(const fs::path& settings_file) {
  const auto file = hook_containers_path();
  if (!file) return std::nullopt;
  Records records = load_records(*file);
  const auto found = records.find(key_of(settings_file));
  if (found == records.end()) return std::nullopt;
  return found->second;
}

base::Status remember_created_containers(const fs::path& settings_file, const HookContainers& made) {
  const auto file = hook_containers_path();
  if (!file) return base::fail("cannot determine home directory");
  Records records = load_records(*file);
  records[key_of(settings_file)] = made;
  return save_records(*file, records);
}

base::Status forget_created_containers(const fs::path& settings_file) {
  const auto file = hook_containers_path();
  if (!file) return {};
  Records records = load_records(*file);
  if (records.erase(key_of(settings_file)) == 0) return {};
  return save_records(*file, records);
}

}  // namespace hooks
