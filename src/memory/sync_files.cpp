/*
 * Gives the sync commands their paths, stored state and credential. The path helpers build on
 * cvn_dir, which ensures the folder exists, so even loading the remote or the cursors can create
 * it; local_corvelles builds its path itself and creates nothing. A token reaches a request
 * through credential_to_send, which joins the lookup of the token with the check of the address it
 * would go to.
 */
#include "memory/sync_files.h"

#include <algorithm>

#include "base/home_folder.h"
#include "base/local_requests.h"
#include "base/text.h"
#include "workspace/daemon_files.h"

namespace signal_cli {
namespace fs = std::filesystem;

namespace {

// The first `count` characters (code points) of a text.
std::string_view first_characters(std::string_view text, std::size_t count, bool& cut) {
  std::size_t at = 0, taken = 0;
  while (at < text.size() && taken < count) {
    // A length of 0 still moves on by one byte and counts as a character, so the loop ends on
    // malformed text too.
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
  // A failed increment turns the iterator into the end iterator and leaves the loop, so the check
  // after the loop is the one that reports it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return base::fail(ec.message());
    std::string file = base::lossy_utf8(it->path().filename().string());
    if (file.size() < 6 || !file.ends_with(".jsonl")) continue;
    // 14 is the 8 characters of the prefix plus the 6 of the suffix.
    if (file.size() >= 14 && file.starts_with("server__")) continue;
    names.push_back(file.substr(0, file.size() - 6));
  }
  if (ec) return base::fail(ec.message());
  // Directory iteration has no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> resolve_credential(const memory::RemoteConfig& remote) {
  // Trimming serves the blank test only; the token is returned as stored.
  if (remote.token && !base::trim_white_space(*remote.token).empty()) return *remote.token;
  return std::nullopt;
}

std::string url_host(std::string_view url) {
  const size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  // The path is cut off first, so that an "@" or ":" inside it is not taken for user information
  // or a port. "me@Host:8443/x" ends up as "host".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // A bracketed IPv6 address holds colons itself, so it must be handled before the cut at the
  // first colon.
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    return base::ascii_lower(rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1));
  }
  return base::ascii_lower(rest.substr(0, rest.find(':')));
}

base::Status check_credential_transport(std::string_view url) {
  if (!base::ascii_lower(url).starts_with("http://")) return {};
  const std::string host = url_host(url);
  if (base::http::is_loopback_host(host)) return {};
  return base::fail(
      "refusing to send the remote's token over plain http to {}: anyone on the way could read it. Use an https:// "
      "address (plain http:// is taken with a token only for this machine: localhost, 127.0.0.1, [::1])",
      base::escape_controls(host));
}

base::Result<std::optional<std::string>> credential_to_send(const memory::RemoteConfig& remote) {
  auto credential = resolve_credential(remote);
  // No token is a success with an empty value, and the address is then not checked: a remote
  // without a token may use plain http on any host.
  if (!credential) return std::nullopt;
  if (auto safe = check_credential_transport(remote.url); !safe) return std::unexpected(safe.error());
  return credential;
}

std::string impulse_label(std::string_view cursor) {
  if (cursor.empty()) return "(never)";
  std::string shown(cursor);
  std::replace(shown.begin(), shown.end(), 'T', ' ');
  bool cut = false;
  // For a cursor of the form YYYY-MM-DDTHH:MM:SS, 16 characters end at the minutes.
  return std::string(first_characters(shown, 16, cut));
}

}  // namespace signal_cli
