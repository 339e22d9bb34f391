// What the sync commands share: the per-user folder ~/.cvn, the remote
// configuration (remote.json) and the cursors (sync_state.json) in it, the
// list of local namespaces, the credential sent to the remote and two small
// formatters of their output. Everything runs on the calling thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "memory/sync_records.h"

namespace signal_cli {

// <home>/.cvn, created private (0700) when missing.
base::Result<std::filesystem::path> cvn_dir();
base::Result<std::filesystem::path> remote_path();

// No file, or only white space in it: no remote.
base::Result<std::optional<memory::RemoteConfig>> load_remote();
base::Result<memory::SyncState> load_sync_state();
base::Status save_sync_state(const memory::SyncState& state);

// The names of ~/.cvn/memory/*.jsonl, the memory server's own "server__"
// files left out, in ascending byte order; none without the folder (which
// is not created).
base::Result<std::vector<std::string>> local_corvelles();

// The token stored for the remote, unless it is blank. Nothing else is
// ever sent: there is no account-wide credential to fall back on.
std::optional<std::string> resolve_credential(const memory::RemoteConfig& remote);

// The host of an address, lower case, without user information or port
// ("[::1]" keeps its brackets).
std::string url_host(std::string_view url);
// A token goes over https, or over plain http to this machine's loopback
// only (local testing): on any other http host it could be read on the way.
// The error says to use https.
base::Status check_credential_transport(std::string_view url);
// The credential for a request to the remote, or that error when it has
// one and must not be sent there.
base::Result<std::optional<std::string>> credential_to_send(const memory::RemoteConfig& remote);

// "(never)" for the empty cursor, else its first 16 characters with "T"
// shown as a blank.
std::string impulse_label(std::string_view cursor);

}  // namespace signal_cli
