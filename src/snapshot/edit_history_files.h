// The files of the edit trace under `<root>/.cvn`: snapshot manifests, the
// operation history log and the provenance log (records in
// edit_history_records.h).
//
// An operation id names a snapshot folder, so every path built from one is
// checked first (one plain path component). Logs are appended one whole
// line per write; a rewrite of the history goes through a temporary sibling
// of its own and a rename, so two writers never share a temporary name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "snapshot/edit_history_records.h"

namespace snapshot {

std::filesystem::path history_file(const std::filesystem::path& root);
std::filesystem::path provenance_file(const std::filesystem::path& root);
// `<root>/.cvn/snapshots/<op_id>/manifest.json`; fails for an id that is
// not a plain file-name id.
base::Result<std::filesystem::path> manifest_file(const std::filesystem::path& root, std::string_view op_id);

// Errors: "read manifest <op_id>: <cause>", "parse manifest <op_id>: <cause>".
base::Result<Manifest> load_manifest(const std::filesystem::path& root, std::string_view op_id);
// Writes the manifest of `manifest.op_id` (folders created); error
// "write manifest: <cause>".
base::Status save_manifest(const std::filesystem::path& root, const Manifest& manifest);

// Appends one line, creating `.cvn` and the log; like every file under
// `.cvn`, neither is reached through a link. Errors: "mkdir <dir>:
// <cause>", "open history: <cause>", "write history: <cause>".
base::Status append_history(const std::filesystem::path& root, const HistoryEntry& entry);
// At most `limit` entries, newest first; no file gives none. Error
// "read history: <cause>".
base::Result<std::vector<HistoryEntry>> read_history(const std::filesystem::path& root, std::size_t limit);
// Every readable entry, oldest first (the file's order); no file gives none.
base::Result<std::vector<HistoryEntry>> read_whole_history(const std::filesystem::path& root);
// Replaces the log with `kept`, oldest first. Error "write tmp: <cause>".
base::Status rewrite_history(const std::filesystem::path& root, const std::vector<HistoryEntry>& kept);

// Appends one line, creating `.cvn` and the log (no link followed).
// Errors: "create .cvn: <cause>", "open provenance.jsonl: <cause>",
// "append provenance.jsonl: <cause>".
base::Status append_provenance(const std::filesystem::path& root, const ProvenanceEntry& entry);

}  // namespace snapshot
