// The user-wide registry of known projects (`~/.config/cvn/projects.json`):
// one `ProjectEntry` per project and their text forms. Loading, saving,
// upserting and finding entries belong to the registry's owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"
#include "records/date_time.h"

namespace workspace {

struct ProjectEntry {
  std::string name;
  std::filesystem::path path;  // the project root
  std::string graph_name;
  std::uint16_t redis_port = 0;
  records::DateTime last_accessed;
  // Counts of the graph when last known. Optional in the object form; the
  // array form needs an element (null allowed) for each.
  std::optional<std::uint64_t> nodes;
  std::optional<std::uint64_t> edges;

  // Pretty text of one entry; fails when `path` is not valid UTF-8.
  base::Result<std::string> to_json_pretty() const;

  friend bool operator==(const ProjectEntry&, const ProjectEntry&) = default;
};

struct ProjectRegistry {
  std::vector<ProjectEntry> projects;

  static base::Result<ProjectRegistry> from_json_str(std::string_view text);
  // Fails with "path contains invalid UTF-8 characters" when an entry's
  // path has no faithful text form; otherwise the pretty layout, every
  // entry with all seven keys, no final line feed.
  base::Result<std::string> to_json_pretty() const;

  friend bool operator==(const ProjectRegistry&, const ProjectRegistry&) = default;
};

}  // namespace workspace

template <>
struct records::RecordSchema<workspace::ProjectEntry> {
  static constexpr std::string_view name = "ProjectEntry";
  static auto fields() {
    using workspace::ProjectEntry;
    return std::make_tuple(field("name", &ProjectEntry::name), field("path", &ProjectEntry::path),
                           field("graph_name", &ProjectEntry::graph_name),
                           field("redis_port", &ProjectEntry::redis_port),
                           field("last_accessed", &ProjectEntry::last_accessed),
                           field("nodes", &ProjectEntry::nodes).optional(),
                           field("edges", &ProjectEntry::edges).optional());
  }
};

template <>
struct records::RecordSchema<workspace::ProjectRegistry> {
  static constexpr std::string_view name = "ProjectRegistry";
  static auto fields() { return std::make_tuple(field("projects", &workspace::ProjectRegistry::projects)); }
};
