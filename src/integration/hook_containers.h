// What installing the project hooks made in the project's
// `.claude/settings.json` besides its entries: the "hooks" object and the
// event lists that were not there before. Kept in the project's own `.cvn`
// folder (`hook_containers.json`), so the client's file carries nothing of
// cvn's but its marked entries and the user's home gets nothing. `cvn hooks
// --off` then takes out exactly what cvn made and leaves every list the
// user had, empty or not.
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

// What cvn made in the settings file of the project at `root`; none when
// nothing is recorded.
std::optional<HookContainers> created_containers(const std::filesystem::path& root);
// Records (or replaces) what cvn made there.
base::Status remember_created_containers(const std::filesystem::path& root, const HookContainers& made);
// Drops the record; nothing to drop is no error.
base::Status forget_created_containers(const std::filesystem::path& root);

}  // namespace hooks

template <>
struct records::RecordSchema<hooks::HookContainers> {
  static constexpr std::string_view name = "HookContainers";
  static auto fields() {
    using R = hooks::HookContainers;
    return std::make_tuple(field("hooks_object", &R::hooks_object).defaulted(), field("events", &R::events).defaulted());
  }
};
