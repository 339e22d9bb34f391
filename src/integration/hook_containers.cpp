// See hook_containers.h.
#include "integration/hook_containers.h"

#include <system_error>

#include "base/state_files.h"
#include "records/record_file.h"

namespace hooks {

namespace fs = std::filesystem;

namespace {

// Loads, saves and deletes one record per project root, with all three functions sharing this file
// name. A failed load becomes an empty optional, and forgetting starts with that same load, so
// without a readable record it succeeds and removes nothing.
constexpr std::string_view kRecordName = "hook_containers.json";

}  // namespace

std::optional<HookContainers> created_containers(const fs::path& root) {
  auto record = records::load_state_record_file<HookContainers>(root, kRecordName);
  if (!record) return std::nullopt;
  return *record;
}

base::Status remember_created_containers(const fs::path& root, const HookContainers& made) {
  return records::save_state_record_file<HookContainers>(root, kRecordName, records::to_pretty(made));
}

base::Status forget_created_containers(const fs::path& root) {
  if (!created_containers(root)) return {};
  auto path = base::state_path(root, kRecordName, base::StateAccess::Read);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // A false result alone only means the file was already gone; the error code separates that from
  // a real failure.
  if (!fs::remove(*path, ec) && ec) return base::fail("removing {}: {}", path->string(), ec.message());
  return {};
}

}  // namespace hooks
