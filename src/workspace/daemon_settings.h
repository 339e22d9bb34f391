// The settings a project's daemon serves with: the program's CV_ and CVN_
// environment variables that change what it answers (compression, output
// and file limits, providers, ...), fixed when the daemon starts. A client
// whose `.mcp.json` gives other values would otherwise be served by the
// daemon of another client's settings as if nothing differed.
//
// The daemon records them beside its socket when it starts, as salted
// digests (no value is written, keys and tokens among them); a launcher or
// `cvn doctor` compares its own values with them. Pure but for the record
// file, which is written through a temporary sibling, 0600 in the private
// run folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace workspace {

// Name -> value, of the variables that count (see daemon_settings.cpp for
// the few that steer only the process, which do not).
using AnswerSettings = std::map<std::string, std::string>;

// The variables that count, from this process's environment.
AnswerSettings answer_settings_from_environment();

struct DaemonSettingsRecord {
  std::int64_t pid = 0;                        // the daemon that wrote it
  std::string salt;                            // hex, fresh for each daemon
  std::map<std::string, std::string> digests;  // name -> digest of salt and value

  friend bool operator==(const DaemonSettingsRecord&, const DaemonSettingsRecord&) = default;
};

DaemonSettingsRecord settings_record(const AnswerSettings& settings, std::string salt);

// The names whose values differ between the record and `settings`: set on
// one side only, or to another value. Sorted.
std::vector<std::string> differing_settings(const DaemonSettingsRecord& record, const AnswerSettings& settings);
// The same for the names `settings` gives only (a client's `env`, which
// says nothing of the others).
std::vector<std::string> differing_given_settings(const DaemonSettingsRecord& record, const AnswerSettings& settings);

// The daemon's record of its own environment, written when it starts.
base::Status write_daemon_settings(const std::filesystem::path& root);
// None when the daemon in the project's pid file recorded none (one of an
// older cvn, or none running: a record left by a daemon that ended is not
// taken for the next one's).
std::optional<DaemonSettingsRecord> read_daemon_settings(const std::filesystem::path& root);

// "CV_COMPRESS, CVN_MAX_FILE_BYTES" — for the messages that name them.
std::string joined_names(const std::vector<std::string>& names);

}  // namespace workspace

template <>
struct records::RecordSchema<workspace::DaemonSettingsRecord> {
  static constexpr std::string_view name = "DaemonSettingsRecord";
  static auto fields() {
    using R = workspace::DaemonSettingsRecord;
    return std::make_tuple(field("pid", &R::pid), field("salt", &R::salt), field("digests", &R::digests));
  }
};
