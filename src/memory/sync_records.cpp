/*
 * Reads and writes the two sync files as JSON through the record schemas declared in the header.
 * Both loaders share read_if_present, which keeps a missing file apart from one that fails to
 * read, and both treat blank text like a missing file. Both savers replace the whole file
 * atomically.
 */
#include "memory/sync_records.h"

#include <system_error>

#include "base/atomic_file.h"

namespace memory {
namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The file's text, or nothing when there is no file.
base::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::optional<std::string>{};
  auto text = base::read_file(path);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

void SyncState::record(const std::string& remote, const std::string& namespace_name, std::string cursor,
                       std::uint64_t count) {
  // Indexing creates the remote and the namespace on first use. The change is in memory only until
  // save_sync_state writes it.
  remotes[remote][namespace_name] = CorvelleSyncEntry{std::move(cursor), count};
}

base::Result<SyncState> load_sync_state(const std::filesystem::path& path) {
  auto text = read_if_present(path);
  if (!text) return std::unexpected(text.error());
  if (!*text || is_blank(**text)) return SyncState{};
  return records::from_text<SyncState>(**text);
}

// Writes the state as a whole, so callers load, record and then save; saving a fresh state would
// drop the cursors of the other remotes.
base::Status save_sync_state(const std::filesystem::path& path, const SyncState& state) {
  return base::write_file_atomically(path, records::to_pretty(state));
}

base::Result<std::optional<RemoteConfig>> load_remote_config(const std::filesystem::path& path) {
  auto text = read_if_present(path);
  if (!text) return std::unexpected(text.error().context("read " + path.string()));
  if (!*text || is_blank(**text)) return std::optional<RemoteConfig>{};
  auto config = records::from_text<RemoteConfig>(**text);
  // The added path tells the user which file to mend.
  if (!config) return std::unexpected(config.error().context("parse " + path.string()));
  return std::optional<RemoteConfig>(std::move(*config));
}

base::Status save_remote_config(const std::filesystem::path& path, const RemoteConfig& config) {
  base::AtomicWriteOptions options;
  options.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  return base::write_file_atomically(path, records::to_pretty(config), options);
}

}  // namespace memory
