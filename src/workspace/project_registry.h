// Changing the user's project registry safely from several processes.
//
// Every change is a read-modify-write under an exclusive lock on
// `projects.json.lock` beside the registry, so two processes registering
// projects at once both keep their entry. A registry file that does not
// read is copied aside before anything replaces it: the user's list is
// never silently dropped.
#pragma once

#include <filesystem>
#include <functional>

#include "base/error.h"
#include "workspace/project_registry_record.h"

namespace workspace {

struct RegistryUpdate {
  // When the change callback says so, the registry is saved.
  bool save = false;
};

// Locks, loads (an unreadable file: kept aside, then an empty registry),
// lets `change` edit the registry and saves it when `change` asks to. The
// lock is held until the save is done.
base::Status update_registry(const std::function<base::Result<RegistryUpdate>(ProjectRegistry&)>& change,
                             const std::filesystem::path& file = ProjectRegistry::default_path());

// The registering callers' road (`cvn init`, `cvn watch`): one locked upsert.
base::Status register_project(std::string_view name, const std::filesystem::path& path,
                              std::string_view graph_name, std::uint16_t redis_port,
                              std::optional<std::uint64_t> nodes = std::nullopt,
                              std::optional<std::uint64_t> edges = std::nullopt,
                              const std::filesystem::path& file = ProjectRegistry::default_path());

// True when both name the same path component by component, so repeated
// and trailing separators do not matter.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace workspace
