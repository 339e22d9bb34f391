// Whether a folder named "target", "build", "venv" or "coverage" holds a
// tool's output: a build, a Python virtual environment, a coverage report.
//
// Those are the folders Cargo, Maven, sbt, Gradle, CMake, Meson and
// setuptools write into, the environments venv and virtualenv make, the
// reports Istanbul and SimpleCov write, and they must stay out of the graph;
// but just as many projects keep their own source under the same names
// (Linux's SCSI target subsystem in drivers/target, its build helpers in
// tools/build, a Go project's scripts in build/, a Python build tool's
// `build` package, Python's own `venv` module, coverage.py's `coverage`). The
// name cannot tell them apart; what the folder shows can, the way the tools
// mark what they write:
// - a `CACHEDIR.TAG` in it (Cargo writes one into target/);
// - "target" holding Cargo's .rustc_info.json or Maven's maven-status or
//   maven-archiver, or beside a Cargo.toml, pom.xml, build.sbt,
//   build.gradle(.kts), project.clj, or sbt's project/build.properties;
// - "build" holding CMakeCache.txt, CMakeFiles, build.ninja, .ninja_log,
//   meson-private, meson-info, config.status, config.log or config.gypi,
//   or beside a build.gradle(.kts) or settings.gradle(.kts);
// - "build" beside a setup.py, setup.cfg or pyproject.toml (setuptools'
//   build/lib*), unless it is itself a Python package (holds __init__.py);
// - "venv" holding pyvenv.cfg, or older virtualenv's bin/activate beside
//   its lib/ (Scripts/activate beside Lib/ on Windows);
// - "coverage" holding a report tool's file: lcov.info, coverage-final.json,
//   coverage-summary.json, clover.xml, cobertura-coverage.xml, lcov-report/,
//   the html report's prettify.css or sort-arrow-sprite.png, SimpleCov's
//   .resultset.json or .last_run.json.
// A folder that shows none of these is source. A `.gitignore` or a
// pattern of the user's that names the folder some other way ("build/",
// "tools/build") still leaves it out whatever it holds.
//
// The index run, the structure-cache scan and the watcher ask the same
// question through this one rule, so they agree on every path.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace indexing {

// Whether an entry of any kind (file, folder, link) lies at a root-relative
// path ("a/b", "/" separators, no "./" prefix). A walk of the disk asks the
// disk; a choice over a listing (a commit's tree) asks the listing.
//
// The disk's answer also knows whether a folder is a linked worktree of the
// repository around it (linked_worktree.h), which the walks leave out; a
// listing never holds one (git keeps no `.git` in a tree).
class EntryLookup {
 public:
  using Exists = std::function<bool(std::string_view relative)>;

  // A listing's answer.
  template <typename Listing>
    requires(!std::is_same_v<std::remove_cvref_t<Listing>, EntryLookup> &&
             std::is_invocable_r_v<bool, const Listing&, std::string_view>)
  EntryLookup(Listing listing) : exists_(std::move(listing)) {}

  // The disk below `root`, links not followed.
  static EntryLookup on_disk(const std::filesystem::path& root);

  bool operator()(std::string_view relative) const { return exists_(relative); }

  // Whether the folder at root-relative `folder` holds a linked worktree of
  // the repository around it; never for a listing.
  bool holds_linked_worktree(std::string_view folder) const;

 private:
  Exists exists_;
  std::filesystem::path disk_root_;  // empty for a listing
};

// Asks the disk below `root`, links not followed.
EntryLookup entries_on_disk(const std::filesystem::path& root);

// "target", "build", "venv" and "coverage": the names whose folders are
// judged by what they show.
bool is_output_folder_name(std::string_view name);

// Whether the folder at root-relative `folder` is a build tool's output (see
// above); false for a folder of any other name, and for the root itself.
bool is_build_output_folder(std::string_view folder, const EntryLookup& exists);

// The same for a folder of the disk by its own path (its parent may be the
// project root or lie below it): false when it is no folder (a link to one
// included). For walks of their own that keep no root-relative paths.
bool is_build_output_on_disk(const std::filesystem::path& folder);

// The folders that the entry just made at root-relative `made` turned into
// build output: its own folder when the entry is a mark inside one (CMake's
// CMakeCache.txt in build/, pyvenv.cfg in venv/, lcov.info in coverage/), a "target" or "build" beside it when it is the
// project file of a tool that writes there (a Cargo.toml). Empty for an
// entry of any other name, so that the watcher looks no further for most.
std::vector<std::string> folders_made_output_by(std::string_view made, const EntryLookup& exists);

// Whether some folder along root-relative `relative` is a build tool's
// output; the last component counts only when `last_is_folder` (a script
// named "build" beside a setup.py is no folder of output).
bool lies_in_build_output(std::string_view relative, bool last_is_folder, const EntryLookup& exists);

}  // namespace indexing
