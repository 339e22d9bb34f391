// Reading and writing the edit trace files; see edit_history_files.h.
#include "snapshot/edit_history_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "records/file_name_id.h"

namespace snapshot {

namespace fs = std::filesystem;

namespace {

// File names relative to the state folder. The path functions join them to it, while the reads and
// writes pass them with the root to the state file helpers.
constexpr std::string_view kHistoryName = "history.jsonl";
constexpr std::string_view kProvenanceName = "provenance.jsonl";

// Appends `line` with one write call where the system allows, so lines of
// concurrent writers do not interleave; the log is opened like every file
// under .cvn. `opened` tells whether it was open when it failed.
base::Status append_line(const fs::path& root, std::string_view name, std::string_view line, bool& opened) {
  // Cleared first because the callers choose the verb of their message from it: a failed open must
  // read "open", a failure after it "write" or "append".
  opened = false;
  auto fd = base::open_state_file(root, name, O_RDWR | O_APPEND | O_CREAT);
  if (!fd) return std::unexpected(fd.error());
  opened = true;
  base::Status status = base::append_log_line(*fd, line);
  // The descriptor is closed whatever the append gave. A close error is reported only when the
  // append succeeded, so the first failure is the one the caller sees.
  if (::close(*fd) != 0 && status) status = base::fail(std::strerror(errno));
  return status;
}

// The id is checked before it becomes a path component. The result is relative to the state
// folder, the form the state file helpers take: id "op_x" gives "snapshots/op_x/manifest.json".
base::Result<fs::path> manifest_rel(std::string_view op_id) {
  if (auto ok = records::validate_file_name_id(op_id, "operation id"); !ok) return std::unexpected(ok.error());
  return fs::path("snapshots") / std::string(op_id) / "manifest.json";
}

}  // namespace

fs::path history_file(const fs::path& root) { return base::state_folder(root) / kHistoryName; }

fs::path provenance_file(const fs::path& root) { return base::state_folder(root) / kProvenanceName; }

base::Result<fs::path> manifest_file(const fs::path& root, std::string_view op_id) {
  auto rel = manifest_rel(op_id);
  if (!rel) return std::unexpected(rel.error());
  return base::state_folder(root) / *rel;
}

base::Result<Manifest> load_manifest(const fs::path& root, std::string_view op_id) {
  auto rel = manifest_rel(op_id);
  if (!rel) return std::unexpected(rel.error());
  auto text = base::read_state_file(root, *rel);
  // The id passed its check above, so it can stand in the message as given. Reading and parsing
  // fail with different words, which tells an unreadable file from a malformed one.
  if (!text) return base::fail("read manifest {}: {}", op_id, text.error().one_line());
  auto manifest = read_manifest(*text);
  if (!manifest) return base::fail("parse manifest {}: {}", op_id, manifest.error().message());
  return manifest;
}

base::Status save_manifest(const fs::path& root, const Manifest& manifest) {
  // The folder comes from the id inside the record, so saving a second manifest with the same id
  // targets the same file.
  auto rel = manifest_rel(manifest.op_id);
  if (!rel) return std::unexpected(rel.error());
  if (auto ok = base::write_state_file(root, *rel, manifest_text(manifest)); !ok)
    return base::fail("write manifest: {}", ok.error().one_line());
  return {};
}

base::Status append_history(const fs::path& root, const HistoryEntry& entry) {
  // The folder has to exist before the append, since O_CREAT makes the log file but no folder
  // above it.
  if (auto made = base::make_state_folder(root); !made)
    return base::fail("mkdir {}: {}", base::state_folder(root).string(), made.error().one_line());
  bool opened = false;
  if (auto ok = append_line(root, kHistoryName, history_line(entry), opened); !ok)
    return base::fail("{} history: {}", opened ? "write" : "open", ok.error().one_line());
  return {};
}

base::Result<std::vector<HistoryEntry>> read_whole_history(const fs::path& root) {
  // A path that cannot be accepted for reading is an error here, kept apart from the missing log
  // below, which is an empty history.
  auto path = base::state_path(root, kHistoryName, base::StateAccess::Read);
  if (!path) return base::fail("read history: {}", path.error().one_line());
  std::error_code ec;
  if (!fs::exists(*path, ec)) return std::vector<HistoryEntry>{};
  auto text = base::read_state_file(root, kHistoryName);
  if (!text) return base::fail("read history: {}", text.error().one_line());
  return read_history_log(*text);
}

base::Result<std::vector<HistoryEntry>> read_history(const fs::path& root, std::size_t limit) {
  auto entries = read_whole_history(root);
  if (!entries) return entries;
  // Reversed before the cut, so the limit drops the oldest entries: with entries 1 to 5 and limit
  // 2, the result is 5, 4. The whole log is parsed whatever the limit, and limit 0 gives an empty
  // list.
  std::reverse(entries->begin(), entries->end());
  if (entries->size() > limit) entries->resize(limit);
  return entries;
}

base::Status rewrite_history(const fs::path& root, const std::vector<HistoryEntry>& kept) {
  std::string text;
  // Each line brings its own line feed, so no separator is added, and an empty list writes an
  // empty log. Lines that the reader skipped are not among the entries it returned, so passing
  // those entries back here drops such lines from the file.
  for (const auto& entry : kept) text += history_line(entry);
  if (auto ok = base::write_state_file(root, kHistoryName, text); !ok)
    return base::fail("write tmp: {}", ok.error().one_line());
  return {};
}

base::Status append_provenance(const fs::path& root, const ProvenanceEntry& entry) {
  if (auto made = base::make_state_folder(root); !made) return base::fail("create .cvn: {}", made.error().one_line());
  bool opened = false;
  // Same contract as the history log: `opened` selects the verb in the error.
  if (auto ok = append_line(root, kProvenanceName, provenance_line(entry), opened); !ok)
    return base::fail("{} provenance.jsonl: {}", opened ? "append" : "open", ok.error().one_line());
  return {};
}

}  // namespace snapshot
