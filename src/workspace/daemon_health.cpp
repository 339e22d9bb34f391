/*
 * Turns the daemon's running state into a small JSON record and reads that record back as a
 * one-line status. Inside the daemon, start_heartbeat fills a DaemonHealth on its own thread and
 * rewrites the file through write_health_file. Elsewhere, status_summary and read_last_tool_call
 * parse the same file, so the two sides meet only in its path and field names. Liveness is judged
 * by the heartbeat's age alone; the recorded pid is not checked.
 */
#include "workspace/daemon_health.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/output.h"
#include "base/text.h"
#include "workspace/daemon_files.h"
#include "records/json_file.h"

namespace workspace {
namespace {

// Clamps instead of overflowing, which is undefined for signed integers. A subtraction can
// overflow upwards only when b is negative, so the sign of b picks the limit.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : std::numeric_limits<std::int64_t>::min();
  return out;
}

// Rounds down to whole units: 3599 gives 59m, 90000 gives 1d.
std::string age_text(std::int64_t age) {
  if (age < 60) return std::to_string(age) + "s";
  if (age < 3600) return std::to_string(age / 60) + "m";
  if (age < 86400) return std::to_string(age / 3600) + "h";
  return std::to_string(age / 86400) + "d";
}

std::optional<std::int64_t> int64_field(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (found->is_number_unsigned() && found->get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())
    return static_cast<std::int64_t>(found->get<std::uint64_t>());
  return std::nullopt;
}

}  // namespace

std::int64_t unix_now() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

std::string health_json(const DaemonHealth& health) {
  nlohmann::ordered_json out;
  out["pid"] = health.pid;
  out["version"] = health.version;
  out["cwd"] = health.cwd;
  out["started_at"] = health.started_at;
  out["uptime_s"] = health.uptime_s;
  out["last_heartbeat_at"] = health.last_heartbeat_at;
  out["last_tool_call_at"] = health.last_tool_call_at ? nlohmann::ordered_json(*health.last_tool_call_at)
                                                      : nlohmann::ordered_json(nullptr);
  return out.dump(2);
}

base::Status write_health_file(const std::filesystem::path& health_file, const DaemonHealth& health) {
  return base::write_file_atomically(health_file, health_json(health),
                                     {.mode = std::filesystem::perms(0600), .create_parents = false});
}

// last_tool_call is captured by reference and read until the process ends, so the caller's atomic
// must live that long; the thread has its own root and version.
void start_heartbeat(const std::filesystem::path& root, std::string version,
                     const std::atomic<std::int64_t>& last_tool_call) {
  std::thread([root, version = std::move(version), &last_tool_call] {
    std::filesystem::path file = daemon::health_path(root);
    (void)daemon::ensure_private_folder(file.parent_path());
    DaemonHealth health{.pid = static_cast<std::uint32_t>(::getpid()),
                        .version = version,
                        .cwd = base::lossy_utf8(root.native()),
                        .started_at = unix_now()};
    while (true) {
      health.last_heartbeat_at = unix_now();
      health.uptime_s = saturating_sub(health.last_heartbeat_at, health.started_at);
      std::int64_t tool_call = last_tool_call.load();
      // Zero or less means no call yet and is written as null.
      health.last_tool_call_at = tool_call >= 1 ? std::optional(tool_call) : std::nullopt;
      // A failed write is only logged; the next beat tries again 15 seconds later.
      if (auto written = write_health_file(file, health); !written)
        base::write_stderr_escaped("[health] write failed: " + written.error().one_line() + "\n");
      std::this_thread::sleep_for(std::chrono::seconds(15));
    }
  }).detach();
}

std::optional<std::int64_t> read_last_tool_call(const std::filesystem::path& root) {
  auto value = records::read_json_file(daemon::health_path(root));
  if (!value) return std::nullopt;
  return int64_field(*value, "last_tool_call_at");
}

std::string status_summary_at(const std::filesystem::path& health_file, std::int64_t now) {
  auto value = records::read_json_file(health_file);
  if (!value) return "cvn down";
  // A record without a usable heartbeat counts as last seen at 0, so its age is the whole Unix
  // time and it reports stale.
  std::int64_t heartbeat = int64_field(*value, "last_heartbeat_at").value_or(0);
  std::string version = "?";
  if (value->is_object() && value->contains("version") && (*value)["version"].is_string())
    version = (*value)["version"].get<std::string>();
  std::int64_t age = saturating_sub(now, heartbeat);
  // The limit spans three beats of 15 seconds, so one late write does not report stale. A
  // heartbeat ahead of now gives a negative age and also counts as ok.
  if (age <= 45) return "cvn ok v" + version;
  return "cvn stale " + age_text(age);
}

std::string status_summary(const std::filesystem::path& root) {
  return status_summary_at(daemon::health_path(root), unix_now());
}

void apply_daemon_nice() {
  int nice = 10;
  if (const char* text = std::getenv("CV_DAEMON_NICE")) {
    std::string_view trimmed = base::trim(text);
    // from_chars does not accept a leading plus, so it is dropped here.
    if (trimmed.starts_with('+')) trimmed.remove_prefix(1);
    int parsed = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), parsed);
    // The whole text must be a number: 5 is taken, while 5x or an empty value keeps 10.
    if (error == std::errc() && end == trimmed.data() + trimmed.size() && !trimmed.empty()) nice = parsed;
  }
  if (nice == 0) return;
  (void)::setpriority(PRIO_PROCESS, 0, nice);
}

}  // namespace workspace
