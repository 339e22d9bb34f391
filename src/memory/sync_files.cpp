#include "memory/sync_files.h"

#include <algorithm>

#include "base/home_folder.h"
#include "base/text.h"
#include "workspace/daemon_files.h"

namespace signal_cli {
namespace fs = std::filesystem;

namespace {

// The first `count` characters (code points) of a text.
std::string_view first_characters(std::string_view text, std::size_t count, bool& cut) {
  std::size_t at = 0, taken = 0;
  while (at < text.size() && taken < count) {
    std::size_t length = base::utf8_sequence_length(text, at);
    at += length == 0 ? 1 : length;
    ++taken;
  }
  cut = at < text.size();
  return text.substr(0, at);
}

}  // namespace

base::Result<fs::path> cvn_dir() {
  auto home = base::home_folder();
  if (!home) return base::fail("HOME not set");
  fs::path dir = *home / ".cvn";
  if (auto ok = workspace::daemon::ensure_private_folder(dir); !ok)
    return std::unexpected(ok.error().context("create " + dir.string()));
  return dir;
}

base::Result<fs::path> remote_path() {
  auto dir = cvn_dir();
  if (!dir) return dir;
  return *dir / "remote.json";
}

base::Result<std::optional<memory::RemoteConfig>> load_remote() {
  auto path = remote_path();
  if (!path) return std::unexpected(path.error());
  return memory::load_remote_config(*path);
}

base::Result<memory::SyncState> load_sync_state() {
  auto dir = cvn_dir();
  if (!dir) return std::unexpected(dir.error());
  return memory::load_sync_state(*dir / "sync_state.json");
}

base::Status save_sync_state(const memory::SyncState& state) {
  auto dir = cvn_dir();
  if (!dir) return std::unexpected(dir.error());
  return memory::save_sync_state(*dir / "sync_state.json", state);
}

base::Result<std::vector<std::string>> local_corvelles() {
  auto home = base::home_folder();
  if (!home) return base::fail("HOME not set");
  fs::path dir = *home / ".cvn" / "memory";
  std::error_code ec;
  if (!fs::exists(dir, ec)) return std::vector<std::string>{};
  std::vector<std::string> names;
  fs::directory_iterator it(dir, ec);
  if (ec) return base::fail(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return base::fail(ec.message());
    std::string file = base::lossy_utf8(it->path().filename().string());
    if (file.size() < 6 || !file.ends_with(".jsonl")) continue;
    if (file.size() >= 14 && file.starts_with("server__")) continue;
    names.push_back(file.substr(0, file.size() - 6));
  }
  if (ec) return base::fail(ec.message());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> resolve_credential(const memory::RemoteConfig& remote) {
  if (remote.token && !base::trim_white_space(*remote.token).empty()) return *remote.token;
  return std::nullopt;
}

std::string impulse_label(std::string_view cursor) {
  if (cursor.empty()) return "(never)";
  std::string shown(cursor);
  std::replace(shown.begin(), shown.end(), 'T', ' ');
  bool cut = false;
  return std::string(first_characters(shown, 16, cut));
}

}  // namespace signal_cli
