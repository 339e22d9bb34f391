// Records of the sync commands (signal, absorb, pulse, remote): the remote
// configuration ~/.cvn/remote.json, the cursor file ~/.cvn/sync_state.json
// and the remote server's answer to a signal batch.
//
// The sync state holds, per remote address and per local namespace, how far
// the namespace has been pushed. Both map levels are written in ascending
// byte order of their keys; a key repeated on reading keeps its last value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "base/error.h"
#include "records/codec.h"

namespace memory {

struct CorvelleSyncEntry {
  std::string last_impulse;  // cursor: a created_at text
  std::uint64_t last_signaled_count = 0;
  bool operator==(const CorvelleSyncEntry&) const = default;
};

struct SyncState {
  // remote address -> namespace name -> cursor
  std::map<std::string, std::map<std::string, CorvelleSyncEntry>> remotes;
  bool operator==(const SyncState&) const = default;

  // Sets the cursor of one namespace towards one remote, replacing any
  // earlier one whatever its time.
  void record(const std::string& remote, const std::string& namespace_name, std::string cursor, std::uint64_t count);
};

struct RemoteConfig {
  std::string url;
  std::optional<std::string> token;  // left out of the file when absent
  bool operator==(const RemoteConfig&) const = default;
};

// The `data` member of the remote's reply to a signal batch.
struct SignalBatchResp {
  std::uint64_t accepted = 0;
  std::uint64_t deduped = 0;
  std::optional<std::string> new_cursor;
  bool operator==(const SignalBatchResp&) const = default;
};

// A missing file, or one holding only white space, is an empty state; a
// file that does not read is an error (the commands stop rather than write
// over it).
base::Result<SyncState> load_sync_state(const std::filesystem::path& path);
// Pretty JSON without a final line feed, replaced atomically.
base::Status save_sync_state(const std::filesystem::path& path, const SyncState& state);

// No file, or one holding only white space: no remote configured.
base::Result<std::optional<RemoteConfig>> load_remote_config(const std::filesystem::path& path);
// Written 0600: the token is a credential.
base::Status save_remote_config(const std::filesystem::path& path, const RemoteConfig& config);

}  // namespace memory

template <>
struct records::RecordSchema<memory::CorvelleSyncEntry> {
  static constexpr std::string_view name = "CorvelleSyncEntry";
  static auto fields() {
    using E = memory::CorvelleSyncEntry;
    return std::make_tuple(field("last_impulse", &E::last_impulse),
                           field("last_signaled_count", &E::last_signaled_count).defaulted());
  }
};

template <>
struct records::RecordSchema<memory::SyncState> {
  static constexpr std::string_view name = "SyncState";
  static auto fields() { return std::make_tuple(field("remotes", &memory::SyncState::remotes).defaulted()); }
};

template <>
struct records::RecordSchema<memory::RemoteConfig> {
  static constexpr std::string_view name = "RemoteConfig";
  static auto fields() {
    using C = memory::RemoteConfig;
    return std::make_tuple(field("url", &C::url), field("token", &C::token).optional().skip_when_absent());
  }
};

template <>
struct records::RecordSchema<memory::SignalBatchResp> {
  static constexpr std::string_view name = "SignalBatchResp";
  static auto fields() {
    using R = memory::SignalBatchResp;
    return std::make_tuple(field("accepted", &R::accepted).defaulted(), field("deduped", &R::deduped).defaulted(),
                           field("new_cursor", &R::new_cursor).with_default(std::nullopt));
  }
};
