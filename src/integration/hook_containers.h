// What `cvn hooks` made in a client's settings file besides its own
// entries: the "hooks" object and the event lists that were not there
// before it added them. Kept in `~/.cvn/hook_containers.json`, keyed by the
// settings file's absolute path, so the client's own file carries nothing
// of cvn's but its marked entries. `cvn hooks --off` then takes out
// exactly what cvn made and leaves every list the user had, empty or not.
//
// A settings file with no record (written by an older cvn) is treated as
// before: a list that only cvn's entries filled goes with them. The record
// file is read and written on the calling thread, no lock; a record that
// does not read is as good as none and is copied aside when replaced.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace hooks {

struct HookContainers {
  bool hooks_object = false;        // the "hooks" object itself
  std::vector<std::string> events;  // event lists, in the order made

  friend bool operator==(const HookContainers&, const HookContainers&) = default;
};

// `<home>/.cvn/hook_containers.json`; none without a home folder.
std::optional<std::filesystem::path> hook_containers_path();

// What cvn made in `settings_file`; none when nothing is recorded for it.
std::optional<HookContainers> created_containers(const std::filesystem::path& settings_file);
// Records (or replaces) what cvn made in `settings_file`.
base::Status remember_created_containers(const std::filesystem::path& settings_file, const HookContainers& made);
// Drops the record of `settings_file`; nothing to drop is no error.
base::Status forget_created_containers(const std::filesystem::path& settings_file);

}  // namespace hooks

template <>
struct records::RecordSchema<hooks::HookContainers> {
  static constexpr std::string_view name = "HookContainers";
  static auto fields() {
    using R = hooks::HookContainers;
    return std::make_tuple(field("hooks_object", &R::hooks_object).defaulted(), field("events", &R::events).defaulted());
  }
};
