// See daemon_settings.h.
#include "workspace/daemon_settings.h"

#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.h"
#include "base/siphash.h"
#include "base/text.h"
#include "records/record_file.h"
#include "workspace/daemon_files.h"
#include "workspace/process_signals.h"

// Declared at global scope so that it names the C library's variable, not one inside workspace.
extern char** environ;

namespace workspace {
namespace {

// Variables that steer how a process runs or is reached, not what the
// daemon answers: a client that differs in them is served alike. The
// reply time-out is the relay's own; the daemon never reads it.
constexpr std::string_view kProcessOnly[] = {
    "CV_NO_DAEMON",     "CV_NO_SUPERVISE",  "CV_DAEMON_NICE",  "CV_DAEMON_IDLE_TIMEOUT", "CV_DAEMON_REPLY_TIMEOUT_SECS",
    "CVN_NO_TELEMETRY", "CVN_NPM_REGISTRY"};

// Only exact names are excluded; any other CV_ or CVN_ variable counts, so a new one that leaves
// the answers unchanged must be added to kProcessOnly or it will set clients apart.
bool counts(std::string_view name) {
  if (!name.starts_with("CV_") && !name.starts_with("CVN_")) return false;
  return std::ranges::find(kProcessOnly, name) == std::end(kProcessOnly);
}

// The zero byte marks where the salt ends, so salt ab with value c does not feed the hash the same
// bytes as salt a with value bc.
std::string digest_of(std::string_view salt, std::string_view value) {
  base::SipHash13 hash;
  hash.update(salt);
  hash.update(std::string_view("\0", 1));
  hash.update(value);
  return fmt::format("{:016x}", hash.finish());
}

std::string fresh_salt() {
  std::random_device entropy;
  return fmt::format("{:08x}{:08x}{:08x}{:08x}", entropy(), entropy(), entropy(), entropy());
}

std::filesystem::path settings_file(const std::filesystem::path& root) {
  return daemon::run_folder() / (daemon::project_key(root) + ".settings.json");
}

}  // namespace

AnswerSettings answer_settings_from_environment() {
  AnswerSettings settings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // The first equals sign ends the name: CV_X=a=b gives the value a=b.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = text.substr(0, equals);
    if (counts(name)) settings.emplace(name, text.substr(equals + 1));
  }
  return settings;
}

// Leaves pid at 0 for write_daemon_settings to fill in. Names stay readable; only the values are
// digested.
DaemonSettingsRecord settings_record(const AnswerSettings& settings, std::string salt) {
  DaemonSettingsRecord record{.salt = std::move(salt), .digests = {}};
  for (const auto& [name, value] : settings)
    if (counts(name)) record.digests.emplace(name, digest_of(record.salt, value));
  return record;
}

std::vector<std::string> differing_given_settings(const DaemonSettingsRecord& record, const AnswerSettings& settings) {
  std::vector<std::string> names;
  for (const auto& [name, value] : settings) {
    if (!counts(name)) continue;
    const auto found = record.digests.find(name);
    // The record holds no values to compare with, so the given value is digested with the record's
    // own salt and the digests are compared.
    if (found == record.digests.end() || found->second != digest_of(record.salt, value)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> differing_settings(const DaemonSettingsRecord& record, const AnswerSettings& settings) {
  std::vector<std::string> names = differing_given_settings(record, settings);
  // Adds the names only the record has. With A and B recorded, and settings giving B unchanged and
  // C, the first pass yields C and this one A, hence the sort below.
  for (const auto& [name, digest] : record.digests)
    if (!settings.contains(name)) names.push_back(name);
  std::ranges::sort(names);
  return names;
}

// The run folder must exist already, since create_parents is off.
base::Status write_daemon_settings(const std::filesystem::path& root) {
  DaemonSettingsRecord record = settings_record(answer_settings_from_environment(), fresh_salt());
  record.pid = ::getpid();
  return base::write_file_atomically(settings_file(root), records::to_pretty(record),
                                     {.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                      .create_parents = false});
}

std::optional<DaemonSettingsRecord> read_daemon_settings(const std::filesystem::path& root) {
  auto record = records::load_record_file<DaemonSettingsRecord>(settings_file(root));
  const std::optional<pid_t> serving = read_pid_file(daemon::pid_path(root));
  // The pid file decides which daemon is current, so a new daemon's record reads as absent until
  // the pid file names it too.
  if (!record || !serving || record->pid != *serving) return std::nullopt;
  return *record;
}

std::string joined_names(const std::vector<std::string>& names) { return fmt::format("{}", fmt::join(names, ", ")); }

}  // namespace workspace
