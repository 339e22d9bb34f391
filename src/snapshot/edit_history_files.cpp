// Reading and writing the edit trace files; see edit_history_files.h.
#include "snapshot/edit_history_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"
#include "records/file_name_id.h"

namespace snapshot {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

// Appends `line` with one write call where the system allows, so lines of
// concurrent writers do not interleave. Errors carry the system's text;
// `opened` tells whether the file was open when it failed.
base::Status append_line(const fs::path& path, std::string_view line, bool& opened) {
  opened = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return base::fail(errno_text());
  opened = true;
  base::Status status;
  while (!line.empty()) {
    ssize_t n = ::write(fd, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      status = base::fail(errno_text());
      break;
    }
    line.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0 && status) status = base::fail(errno_text());
  return status;
}

}  // namespace

fs::path history_file(const fs::path& root) { return root / ".cvn" / "history.jsonl"; }

fs::path provenance_file(const fs::path& root) { return root / ".cvn" / "provenance.jsonl"; }

base::Result<fs::path> manifest_file(const fs::path& root, std::string_view op_id) {
  if (auto ok = records::validate_file_name_id(op_id, "operation id"); !ok) return std::unexpected(ok.error());
  return root / ".cvn" / "snapshots" / std::string(op_id) / "manifest.json";
}

base::Result<Manifest> load_manifest(const fs::path& root, std::string_view op_id) {
  auto path = manifest_file(root, op_id);
  if (!path) return std::unexpected(path.error());
  auto text = base::read_file(*path);
  if (!text) return base::fail("read manifest {}: {}", op_id, text.error().one_line());
  auto manifest = read_manifest(*text);
  if (!manifest) return base::fail("parse manifest {}: {}", op_id, manifest.error().message());
  return manifest;
}

base::Status save_manifest(const fs::path& root, const Manifest& manifest) {
  auto path = manifest_file(root, manifest.op_id);
  if (!path) return std::unexpected(path.error());
  if (auto ok = base::write_file_atomically(*path, manifest_text(manifest)); !ok)
    return base::fail("write manifest: {}", ok.error().one_line());
  return {};
}

base::Status append_history(const fs::path& root, const HistoryEntry& entry) {
  const fs::path dir = root / ".cvn";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::fail("mkdir {}: {}", dir.string(), ec.message());
  bool opened = false;
  if (auto ok = append_line(history_file(root), history_line(entry), opened); !ok)
    return base::fail("{} history: {}", opened ? "write" : "open", ok.error().message());
  return {};
}

base::Result<std::vector<HistoryEntry>> read_whole_history(const fs::path& root) {
  const fs::path path = history_file(root);
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::vector<HistoryEntry>{};
  auto text = base::read_file(path);
  if (!text) return base::fail("read history: {}", text.error().one_line());
  return read_history_log(*text);
}

base::Result<std::vector<HistoryEntry>> read_history(const fs::path& root, std::size_t limit) {
  auto entries = read_whole_history(root);
  if (!entries) return entries;
  std::reverse(entries->begin(), entries->end());
  if (entries->size() > limit) entries->resize(limit);
  return entries;
}

base::Status rewrite_history(const fs::path& root, const std::vector<HistoryEntry>& kept) {
  std::string text;
  for (const auto& entry : kept) text += history_line(entry);
  if (auto ok = base::write_file_atomically(history_file(root), text); !ok)
    return base::fail("write tmp: {}", ok.error().one_line());
  return {};
}

base::Status append_provenance(const fs::path& root, const ProvenanceEntry& entry) {
  std::error_code ec;
  fs::create_directories(root / ".cvn", ec);
  if (ec) return base::fail("create .cvn: {}", ec.message());
  bool opened = false;
  if (auto ok = append_line(provenance_file(root), provenance_line(entry), opened); !ok)
    return base::fail("{} provenance.jsonl: {}", opened ? "append" : "open", ok.error().message());
  return {};
}

}  // namespace snapshot
