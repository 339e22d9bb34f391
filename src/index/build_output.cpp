// Build output told from source by what the folder shows; see build_output.h.
#include "index/build_output.h"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>

#include "index/linked_worktree.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

// Written inside the output folder by the tool that made it.
// (The first a tool writes counts most: the watcher judges each file as it
// appears, CMake's CMakeFiles/ comes before its compiler probes' sources,
// configure's config.log before its conftest.c.)
constexpr std::array<std::string_view, 4> kTargetHolds = {"CACHEDIR.TAG", ".rustc_info.json", "maven-status",
                                                          "maven-archiver"};
constexpr std::array<std::string_view, 10> kBuildHolds = {"CACHEDIR.TAG",  "CMakeCache.txt", "CMakeFiles",
                                                          "build.ninja",   ".ninja_log",     "meson-private",
                                                          "meson-info",    "config.status",  "config.log",
                                                          "config.gypi"};

// The project file of a tool that writes its output into a folder of that
// name beside it.
constexpr std::array<std::string_view, 7> kTargetBeside = {"Cargo.toml",       "pom.xml",     "build.sbt",
                                                           "build.gradle",     "build.gradle.kts", "project.clj",
                                                           "build.properties"};
constexpr std::array<std::string_view, 4> kBuildBeside = {"build.gradle", "build.gradle.kts", "settings.gradle",
                                                          "settings.gradle.kts"};
// setuptools writes build/lib*, build/bdist.*, build/temp.* beside these;
// a folder of that name holding an __init__.py is a package of the project.
constexpr std::array<std::string_view, 3> kPythonBeside = {"setup.py", "setup.cfg", "pyproject.toml"};

// `python -m venv` and virtualenv 20 and later write pyvenv.cfg first, before
// any file of the environment; older virtualenv wrote only its scripts
// beside the copied library (checked apart, below).
constexpr std::array<std::string_view, 1> kVenvHolds = {"pyvenv.cfg"};
// What the coverage report tools write into coverage/: Istanbul, nyc, c8,
// Jest and Vitest (lcov, json, json-summary, clover, cobertura, html), and
// SimpleCov. Istanbul's html report brings JavaScript files of its own
// (prettify.js, sorter.js), so its stylesheet marks the folder too.
constexpr std::array<std::string_view, 10> kCoverageHolds = {
    "lcov.info",   "coverage-final.json", "coverage-summary.json", "clover.xml",      "cobertura-coverage.xml",
    "lcov-report", "prettify.css",        "sort-arrow-sprite.png", ".resultset.json", ".last_run.json"};

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty()) path += '/';
  path += name;
  return path;
}

template <size_t N>
bool holds_any(std::string_view folder, const std::array<std::string_view, N>& names, const EntryLookup& exists) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return exists(joined(folder, name)); });
}

}  // namespace

EntryLookup EntryLookup::on_disk(const fs::path& root) {
  EntryLookup lookup([root](std::string_view relative) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(root / fs::path(relative), ec));
  });
  lookup.disk_root_ = root;
  return lookup;
}

bool EntryLookup::holds_linked_worktree(std::string_view folder) const {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  if (disk_root_.empty() || folder.empty()) return false;
  return is_linked_worktree_folder(disk_root_ / fs::path(folder));
}

EntryLookup entries_on_disk(const fs::path& root) { return EntryLookup::on_disk(root); }

bool is_output_folder_name(std::string_view name) {
  return name == "target" || name == "build" || name == "venv" || name == "coverage";
}

bool is_build_output_folder(std::string_view folder, const EntryLookup& exists) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  const size_t slash = folder.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  const std::string_view parent = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
  if (name == "target") return holds_any(folder, kTargetHolds, exists) || holds_any(parent, kTargetBeside, exists);
  if (name == "venv")
    return holds_any(folder, kVenvHolds, exists) ||
           (exists(joined(folder, "bin/activate")) && exists(joined(folder, "lib"))) ||
           (exists(joined(folder, "Scripts/activate")) && exists(joined(folder, "Lib")));
  if (name == "coverage") return holds_any(folder, kCoverageHolds, exists);
  if (name != "build") return false;
  if (holds_any(folder, kBuildHolds, exists) || holds_any(parent, kBuildBeside, exists)) return true;
  return holds_any(parent, kPythonBeside, exists) && !exists(joined(folder, "__init__.py"));
}

bool is_build_output_on_disk(const fs::path& folder) {
  const std::string name = folder.filename().string();
  if (!is_output_folder_name(name)) return false;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
  return is_build_output_folder(name, entries_on_disk(folder.parent_path()));
}

std::vector<std::string> folders_made_output_by(std::string_view made, const EntryLookup& exists) {
  const size_t slash = made.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? made : made.substr(slash + 1);
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : made.substr(0, slash);
  auto listed = [name](const auto& names) { return std::find(names.begin(), names.end(), name) != names.end(); };
  std::vector<std::string> made_output;
  const bool marks_inside =
      listed(kTargetHolds) || listed(kBuildHolds) || listed(kVenvHolds) || listed(kCoverageHolds);
  if (marks_inside && !folder.empty() && is_build_output_folder(folder, exists)) made_output.emplace_back(folder);
  if (listed(kTargetBeside) || listed(kBuildBeside) || listed(kPythonBeside))
    for (std::string_view output : {"target", "build"}) {
      const std::string beside = joined(folder, output);
      if (exists(beside) && is_build_output_folder(beside, exists)) made_output.push_back(beside);
    }
  return made_output;
}

bool lies_in_build_output(std::string_view relative, bool last_is_folder, const EntryLookup& exists) {
  for (size_t start = 0; start < relative.size();) {
    size_t slash = relative.find('/', start);
    const bool last = slash == std::string_view::npos;
    if (last) slash = relative.size();
    if ((!last || last_is_folder) && is_output_folder_name(relative.substr(start, slash - start)) &&
        is_build_output_folder(relative.substr(0, slash), exists))
      return true;
    start = slash + 1;
  }
  return false;
}

}  // namespace indexing
