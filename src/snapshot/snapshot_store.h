// Edit snapshots and the history's limits: before an operation writes
// project files, `create` stores each file's bytes once under
// `.cvn/objects/<sha256>` (temp sibling and rename) and the operation's
// manifest under `.cvn/snapshots/<op_id>/manifest.json`; `restore` puts the
// files back; `prune` drops the oldest operations beyond the limits.
//
// Callers hold the project's WriterLock around every call that writes.
// Every manifest path is confined to the project root before anything is
// read, and every object's digest is checked before the first file is
// written, so a tampered manifest or a damaged or missing object changes
// nothing. Files are written through `base::write_file_atomically` on a
// link's final target: links stay links and modes stay as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "snapshot/edit_history_records.h"

namespace snapshot {

// Stores the current content of each root-relative path (already confined
// by the caller) and writes the manifest. A path that does not exist gets
// an empty digest. `written` holds, per path, the digest of the content the
// operation is about to write (empty: it removes the file); it is recorded
// so a later revert can tell the files changed since. Errors: "mkdir
// objects: {}", "mkdir snapshot: {}", "read {}: {}", "write object {}: {}",
// "write manifest: {}".
base::Result<Manifest> create(const std::filesystem::path& root, std::string_view op_id, std::string_view message,
                              const std::vector<std::string>& files,
                              const std::map<std::string, std::string>& written = {});

// The SHA-256 of a file's bytes, empty when there is no file; nothing when
// it cannot be read.
std::optional<std::string> current_digest(const std::filesystem::path& disk);

// The files of the manifest whose content now is neither what the
// operation wrote nor what it found (someone changed them since), in
// manifest order. Entries without a written digest are never named.
// Errors: "{rel}: path is outside the project root", "read {rel}: cannot
// be read".
base::Result<std::vector<std::string>> changed_since(const std::filesystem::path& root, const Manifest& manifest);

// Puts every file of the operation back (or removes it when it did not
// exist), in manifest order; the `rel` of each entry handled. Errors: the
// manifest's, "{rel}: path is outside the project root", "read object {}:
// {}", "object {} is damaged (digest {})", "mkdir {}: {}", "write {}: {}",
// "rm {}: {}". Nothing is written when a path or an object fails its check.
base::Result<std::vector<std::string>> restore(const std::filesystem::path& root, std::string_view op_id);
// The same for the entries whose `rel` is in `only` (a failed batch puts
// back the files it had written, not the ones it never touched).
base::Result<std::vector<std::string>> restore_files(const std::filesystem::path& root, std::string_view op_id,
                                                     const std::set<std::string>& only);

// Total size of the regular files below a path (links not followed); 0
// when it cannot be examined.
std::uint64_t dir_size(const std::filesystem::path& path);

struct PruneResult {
  std::vector<std::string> dropped;  // op ids, oldest first
};

// Keeps at most `max_ops` operations and, while the snapshot folders and
// the objects the kept operations name exceed `max_bytes`, drops the
// oldest (counting the folder and the objects only it named). Deletes the
// dropped snapshot folders and every object no kept manifest names, and
// rewrites the history (temp sibling and rename) when anything was dropped.
// Errors: "read history: {}", "read objects: {}", "write tmp: {}".
base::Result<PruneResult> prune(const std::filesystem::path& root, std::uint64_t max_ops, std::uint64_t max_bytes);

// (CVN_HISTORY_MAX_OPS, CVN_HISTORY_MAX_BYTES), defaults 50 and 104857600;
// each an unsigned decimal with an optional leading "+", anything else the
// default.
std::pair<std::uint64_t, std::uint64_t> history_caps();

// A seam for tests of failing writes: when set, every project-file write of
// `restore` (and of the edit tools, through `write_project_file`) first asks
// it and fails with its message when it answers one. Never set in the
// program itself.
using WriteFault = std::function<std::optional<std::string>(const std::filesystem::path& target)>;
void set_write_fault_for_testing(WriteFault fault);

// Writes a project file atomically on its final target (mode kept), after
// the fault seam. Error: the writer's reason. With `sync_folder` false the
// caller flushes the folder (`base::sync_folder`) once all are written.
base::Status write_project_file(const std::filesystem::path& disk_path, std::string_view content,
                                bool sync_folder = true);

}  // namespace snapshot
