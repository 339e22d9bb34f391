// The records that trace edits under `.cvn`: the snapshot `Manifest` taken
// before an operation changes files (`.cvn/snapshots/<op_id>/manifest.json`),
// one `HistoryEntry` line per operation (`.cvn/history.jsonl`) and one
// `ProvenanceEntry` line per agent edit (`.cvn/provenance.jsonl`).
//
// Times are kept as the text their writer produced (RFC 3339 in UTC with
// "+00:00"), not checked on reading. The two logs hold one compact record
// per line; their readers skip blank lines and lines that do not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace snapshot {

struct ManifestEntry {
  std::string rel;     // relative to the project root
  std::string sha256;  // 64 lower-case hex digits; empty when the file did not exist
  // The digest of what the operation wrote there (empty: it left no file).
  // Records of older writers have none; a revert then cannot tell whether
  // the file was changed since and puts it back as before.
  std::optional<std::string> written_sha256;
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

struct Manifest {
  std::string op_id;
  std::string timestamp;
  std::string message;
  std::vector<ManifestEntry> files;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

struct HistoryEntry {
  std::string op_id;
  std::string timestamp;
  std::string message;
  std::string kind;  // "apply" or "revert"
  std::uint64_t edit_count = 0;
  std::uint64_t file_count = 0;
  std::optional<std::string> reverts;  // the op id a revert undid
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

struct ProvenanceEntry {
  std::string ts;
  std::string tool;
  std::string op_id;
  std::string author_type;
  std::string agent;
  std::string session;
  std::string message;
  std::vector<std::string> files;
  std::uint64_t edit_count = 0;
  std::string status;
  friend bool operator==(const ProvenanceEntry&, const ProvenanceEntry&) = default;
};

base::Result<Manifest> read_manifest(std::string_view text);
// Pretty layout, no final line feed.
std::string manifest_text(const Manifest& manifest);

// One log line: the compact record followed by a line feed.
std::string history_line(const HistoryEntry& entry);
std::string provenance_line(const ProvenanceEntry& entry);

// The records of a whole log text in file order: each line without its
// line end ("\n" or "\r\n"); lines holding only white space and lines that
// do not read as the record are skipped without a message.
std::vector<HistoryEntry> read_history_log(std::string_view text);
std::vector<ProvenanceEntry> read_provenance_log(std::string_view text);

}  // namespace snapshot

template <>
struct records::RecordSchema<snapshot::ManifestEntry> {
  static constexpr std::string_view name = "ManifestEntry";
  static auto fields() {
    using R = snapshot::ManifestEntry;
    return std::make_tuple(field("rel", &R::rel), field("sha256", &R::sha256),
                           field("written_sha256", &R::written_sha256).defaulted().skip_when_absent());
  }
};

template <>
struct records::RecordSchema<snapshot::Manifest> {
  static constexpr std::string_view name = "Manifest";
  static auto fields() {
    using R = snapshot::Manifest;
    return std::make_tuple(field("op_id", &R::op_id), field("timestamp", &R::timestamp),
                           field("message", &R::message), field("files", &R::files));
  }
};

template <>
struct records::RecordSchema<snapshot::HistoryEntry> {
  static constexpr std::string_view name = "HistoryEntry";
  static auto fields() {
    using R = snapshot::HistoryEntry;
    return std::make_tuple(field("op_id", &R::op_id), field("timestamp", &R::timestamp),
                           field("message", &R::message), field("kind", &R::kind),
                           field("edit_count", &R::edit_count), field("file_count", &R::file_count),
                           field("reverts", &R::reverts).optional().skip_when_absent());
  }
};

template <>
struct records::RecordSchema<snapshot::ProvenanceEntry> {
  static constexpr std::string_view name = "ProvenanceEntry";
  static auto fields() {
    using R = snapshot::ProvenanceEntry;
    return std::make_tuple(field("ts", &R::ts), field("tool", &R::tool), field("op_id", &R::op_id),
                           field("author_type", &R::author_type), field("agent", &R::agent),
                           field("session", &R::session), field("message", &R::message),
                           field("files", &R::files), field("edit_count", &R::edit_count),
                           field("status", &R::status));
  }
};
