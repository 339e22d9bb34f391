// The registry file: where it lives, loading, saving, upserting, finding,
// and the locked read-modify-write that every change goes through.
#include "workspace/project_registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/canonical_path.h"
#include "base/folders.h"
#include "base/text.h"
#include "records/unreadable_file.h"
#include "workspace/file_lock.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// An empty HOME counts as unset and falls to the password entry; with neither, the registry path
// is relative to the working folder.
fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
  return ".";
}

// The result is a view into the caller's text and must not outlive it. A lone "/" becomes empty,
// so both sides of a comparison have to be trimmed.
std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// "+"? digits, within 64 bits; nothing for anything else ("+", "-1", "").
std::optional<std::uint64_t> list_number(std::string_view text) {
  // from_chars accepts no plus sign, so it is removed here. The end check below refuses "3x", and
  // a number past 64 bits comes back as an error code.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The lock has its own file because saving replaces the registry by a rename: a lock on the
// registry itself would stay with the replaced file.
fs::path lock_path_for(const fs::path& file) { return fs::path(file.string() + ".lock"); }

}  // namespace

// Compares component by component and passes over empty ones, so "/a/b/" equals "/a/b". It works
// on the text alone: links and "." are not resolved, which is why apply_upsert makes its path
// canonical first.
bool same_path(const fs::path& a, const fs::path& b) {
  auto next = [](fs::path::const_iterator it, fs::path::const_iterator end) {
    while (it != end && it->empty()) ++it;
    return it;
  };
  auto ia = next(a.begin(), a.end()), ib = next(b.begin(), b.end());
  while (ia != a.end() && ib != b.end()) {
    if (*ia != *ib) return false;
    ia = next(++ia, a.end());
    ib = next(++ib, b.end());
  }
  // Both must be used up, or "/a" would equal "/a/b".
  return ia == a.end() && ib == b.end();
}

fs::path ProjectRegistry::default_path() { return home_folder() / ".config" / "cvn" / "projects.json"; }

base::Result<ProjectRegistry> ProjectRegistry::load(const fs::path& file) {
  std::error_code ec;
  // With no file yet the registry is empty rather than an error, so the first registration can go
  // ahead.
  if (!fs::exists(file, ec)) return ProjectRegistry{};
  auto text = base::read_file(file);
  if (!text) return std::unexpected(text.error());
  return base::with_context(from_json_str(*text), "reading " + file.string());
}

base::Status ProjectRegistry::save(const fs::path& file) const {
  auto text = to_json_pretty();
  if (!text) return std::unexpected(text.error());
  return base::write_file_atomically(file, *text);
}

void ProjectRegistry::apply_upsert(std::string_view name, const fs::path& path, std::string_view graph_name,
                                   std::uint16_t redis_port, std::optional<std::uint64_t> nodes,
                                   std::optional<std::uint64_t> edges, const records::DateTime& now) {
  const fs::path resolved = base::canonical_or_same(path);
  // An entry with exactly the same path text wins over one that is merely equal by components,
  // which matters when the list holds both spellings.
  auto found = std::find_if(projects.begin(), projects.end(),
                            [&](const ProjectEntry& e) { return e.path.native() == resolved.native(); });
  if (found == projects.end())
    found = std::find_if(projects.begin(), projects.end(),
                         [&](const ProjectEntry& e) { return same_path(e.path, resolved); });
  // The entry keeps its stored path spelling, and a count that was not given leaves the earlier
  // one in place.
  if (found != projects.end()) {
    found->name = name;
    found->graph_name = graph_name;
    found->redis_port = redis_port;
    found->last_accessed = now;
    if (nodes) found->nodes = nodes;
    if (edges) found->edges = edges;
  } else {
    projects.push_back(ProjectEntry{std::string(name), resolved, std::string(graph_name), redis_port, now, nodes,
                                    edges});
  }
  // Newest first, so the cut below drops the entries unused for longest. Entries with equal times
  // keep their order, which keeps the list numbers that match accepts steady.
  std::stable_sort(projects.begin(), projects.end(),
                   [](const ProjectEntry& a, const ProjectEntry& b) { return a.last_accessed > b.last_accessed; });
  if (projects.size() > kMaxEntries) projects.resize(kMaxEntries);
}

// Changes this loaded copy and writes it without taking a lock; register_project makes the same
// change on a fresh load under the lock.
base::Status ProjectRegistry::upsert(std::string_view name, const fs::path& path, std::string_view graph_name,
                                     std::uint16_t redis_port, std::optional<std::uint64_t> nodes,
                                     std::optional<std::uint64_t> edges, const fs::path& file) {
  apply_upsert(name, path, graph_name, redis_port, nodes, edges, records::DateTime::now());
  return save(file);
}

// Tries the exact name, the whole path, a path fragment that fits one project, and then the list
// number. For "3", a project named "3" wins, then a sole path containing "3", then the third
// entry. Several fitting paths are reported as ambiguous only when the number names no entry.
ProjectRegistry::Match ProjectRegistry::match(std::string_view query) const {
  auto first = [&](auto&& matches) -> std::optional<size_t> {
    for (size_t i = 0; i < projects.size(); ++i)
      if (matches(projects[i])) return i;
    return std::nullopt;
  };
  // An empty key (a script's unset variable) is part of every path: it
  // would name the only project, and `forget` would drop it unasked.
  if (query.empty()) return {};
  // The same text goes into the ambiguity message, so a path shown there can be given back as a
  // query.
  auto path_text = [](const ProjectEntry& e) { return base::lossy_utf8(e.path.native()); };
  if (auto i = first([&](const ProjectEntry& e) { return e.name == query; })) return {.index = i};
  const std::string_view trimmed = without_trailing_slashes(query);
  if (auto i = first([&](const ProjectEntry& e) { return without_trailing_slashes(path_text(e)) == trimmed; }))
    return {.index = i};
  // Entries of one path (an older cvn kept duplicates) are one project.
  std::vector<size_t> fragment_of;
  for (size_t i = 0; i < projects.size(); ++i) {
    const std::string path = path_text(projects[i]);
    if (path.find(query) == std::string::npos) continue;
    // "/a/app" and "/a/app/" count once here, and the earlier entry in the list stands for both.
    const bool seen = std::any_of(fragment_of.begin(), fragment_of.end(), [&](size_t earlier) {
      return without_trailing_slashes(path_text(projects[earlier])) == without_trailing_slashes(path);
    });
    if (!seen) fragment_of.push_back(i);
  }
  if (fragment_of.size() == 1) return {.index = fragment_of.front()};
  // List numbers start at 1, so "2" gives index 1; "0" or a number past the end falls through.
  if (auto n = list_number(query); n && *n >= 1 && *n <= projects.size()) return {.index = static_cast<size_t>(*n - 1)};
  if (fragment_of.empty()) return {};
  std::string named;
  for (size_t i : fragment_of) {
    if (!named.empty()) named += ", ";
    named += fmt::format("'{}' ({})", projects[i].name, path_text(projects[i]));
  }
  return {.ambiguity = fmt::format("Project '{}' is ambiguous: it is part of the paths of {} projects: {}. Name one "
                                   "project by its name, its whole path or its number in 'cvn list'.",
                                   query, fragment_of.size(), named)};
}

std::optional<size_t> ProjectRegistry::find_index(std::string_view query) const { return match(query).index; }

// The pointer leads into projects and is good only until that list changes. Null covers both no
// match and an ambiguous query; match tells them apart.
const ProjectEntry* ProjectRegistry::find(std::string_view query) const {
  auto index = find_index(query);
  return index ? &projects[*index] : nullptr;
}

// The lock is held from before the load until the save has returned, so changes made through here
// do not overwrite one another. The callback decides through its save flag whether anything is
// written.
base::Status update_registry(const std::function<base::Result<RegistryUpdate>(ProjectRegistry&)>& change,
                             const fs::path& file) {
  std::error_code ec;
  base::make_folders(file.parent_path(), base::kPrivateFolderMode, ec);
  if (ec) return base::fail("cannot create {}: {}", file.parent_path().string(), ec.message());
  auto lock = FileLock::acquire(lock_path_for(file));
  if (!lock) return std::unexpected(lock.error());

  // Loading has to follow the lock: a copy read earlier could lack an entry another process has
  // just saved.
  auto loaded = ProjectRegistry::load(file);
  ProjectRegistry registry;
  bool damaged = false;
  if (loaded) {
    registry = std::move(*loaded);
  } else {
    damaged = true;
  }
  // For a file that does not read, the callback gets an empty registry. If it fails or asks for no
  // save, the file stays as it is.
  auto outcome = change(registry);
  if (!outcome) return std::unexpected(outcome.error());
  if (!outcome->save) return {};
  // The damaged file is about to be replaced: keep the user's copy first,
  // and replace nothing when even that fails.
  if (damaged) {
    auto kept = records::keep_unreadable_file_aside(file);
    if (!kept)
      return base::fail("{} does not read ({}) and could not be kept aside: {}", file.string(),
                        loaded.error().one_line(), kept.error().one_line());
  }
  return registry.save(file);
}

base::Status register_project(std::string_view name, const fs::path& path, std::string_view graph_name,
                              std::uint16_t redis_port, std::optional<std::uint64_t> nodes,
                              std::optional<std::uint64_t> edges, const fs::path& file) {
  return update_registry(
      [&](ProjectRegistry& registry) -> base::Result<RegistryUpdate> {
        // The time is taken once the lock is held, so waiting for another process does not give
        // the entry an outdated access time.
        registry.apply_upsert(name, path, graph_name, redis_port, nodes, edges, records::DateTime::now());
        return RegistryUpdate{.save = true};
      },
      file);
}

}  // namespace workspace
