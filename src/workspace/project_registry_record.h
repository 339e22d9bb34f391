// The user-wide registry of known projects (`~/.config/cvn/projects.json`):
// one `ProjectEntry` per project and their text forms. Loading, saving,
// upserting and finding entries belong to the registry's owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
  // Upserts keep the 50 most recently accessed projects.
  static constexpr size_t kMaxEntries = 50;

  std::vector<ProjectEntry> projects;

  // `$HOME/.config/cvn/projects.json`; without HOME the user database's
  // home folder, and without that the current folder.
  static std::filesystem::path default_path();

  // A missing file is an empty registry; a file that cannot be read or
  // does not parse is an error (the caller decides what that means).
  static base::Result<ProjectRegistry> load(const std::filesystem::path& file = default_path());
  // Replaces the file whole (temporary sibling and rename), creating its
  // folder when missing.
  base::Status save(const std::filesystem::path& file = default_path()) const;

  // Refreshes the entry of `path` (its canonical form when it resolves) or
  // adds one, keeps the list newest first and at most kMaxEntries long,
  // then saves. Counts that are not given keep the stored ones.
  base::Status upsert(std::string_view name, const std::filesystem::path& path, std::string_view graph_name,
                      std::uint16_t redis_port, std::optional<std::uint64_t> nodes,
                      std::optional<std::uint64_t> edges,
                      const std::filesystem::path& file = default_path());
  // The same change in memory only, with the time of the access given.
  void apply_upsert(std::string_view name, const std::filesystem::path& path, std::string_view graph_name,
                    std::uint16_t redis_port, std::optional<std::uint64_t> nodes,
                    std::optional<std::uint64_t> edges, const records::DateTime& now);

  // The entry that the query names, by these rules in turn, each over the
  // whole list: the exact name (the first entry of that name); the path,
  // trailing "/" ignored on both sides; a fragment of the path of one
  // project only; a 1-based list number ("+" allowed). A fragment of
  // several projects' paths ("/", "src") names none of them: picking the
  // first would forget or switch to a project the user did not mean.
  struct Match {
    std::optional<size_t> index;
    // Set when the query is such a fragment and no list number: the
    // message to show, naming the projects it matches.
    std::string ambiguity;
  };
  Match match(std::string_view query) const;
  // The matched entry; none when nothing, or more than one project, matches.
  std::optional<size_t> find_index(std::string_view query) const;
  const ProjectEntry* find(std::string_view query) const;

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
