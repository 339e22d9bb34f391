#include "workspace/process_signals.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <thread>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "base/text.h"
#include "workspace/file_lock.h"
#include "workspace/project_files.h"

namespace workspace {

std::optional<pid_t> parse_pid(std::string_view text) {
  text = base::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value == 0 || value > 2147483647u) return std::nullopt;
  return static_cast<pid_t>(value);
}

std::optional<pid_t> read_pid_file(const std::filesystem::path& file) {
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  return parse_pid(*text);
}

namespace {

// A zombie has ended; only its parent's wait is missing.
bool is_zombie(pid_t pid) {
  auto stat = base::read_file(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
  if (!stat) return false;
  size_t close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical;
}

}  // namespace

bool process_exists(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM) && !is_zombie(pid); }

std::vector<std::string> process_command_line(pid_t pid) {
  std::vector<std::string> words;
  auto text = base::read_file(std::filesystem::path("/proc") / std::to_string(pid) / "cmdline");
  if (!text) return words;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    words.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return words;
}

namespace {

// The same program file as this process: a binary renamed or copied
// (`cvn-2.0`, a build's copy beside another) names no "cvn" but is one,
// and its daemon must not be taken for a stranger whose pid file is stale.
bool runs_this_program(pid_t pid) {
  struct stat theirs {};
  struct stat ours {};
  return ::stat((std::filesystem::path("/proc") / std::to_string(pid) / "exe").c_str(), &theirs) == 0 &&
         ::stat("/proc/self/exe", &ours) == 0 && theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino;
}

}  // namespace

bool is_cvn_process_of(pid_t pid, const std::filesystem::path& root) {
  if (pid <= 0) return false;
  struct stat info {};
  if (::stat((std::filesystem::path("/proc") / std::to_string(pid)).c_str(), &info) != 0) return false;
  if (info.st_uid != ::getuid()) return false;
  auto words = process_command_line(pid);
  if (words.empty() || !(std::string_view(words.front()).ends_with("cvn") || runs_this_program(pid))) return false;
  // The root may be named as given, relative to the process's folder, or
  // only by the folder it runs in (`cvn mcp` started inside the project).
  std::error_code error;
  auto cwd = std::filesystem::read_symlink(std::filesystem::path("/proc") / std::to_string(pid) / "cwd", error);
  size_t plain_words = 0;
  bool names_a_path = false;
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == root.native()) return true;
    if (words[i] == "-p" || words[i] == "--path") names_a_path = true;
    if (words[i].empty() || words[i][0] == '-') continue;
    ++plain_words;
    if (!error && resolved(cwd / words[i]) == root) return true;
  }
  // Only the subcommand word: the project is the folder it runs in.
  return !error && !names_a_path && plain_words <= 1 && cwd == root;
}

LivePid read_live_pid(const std::filesystem::path& root) {
  auto pid = read_state_pid_file(root, "cvn.pid");
  if (!pid) return {};
  return {.alive = process_exists(*pid) && is_cvn_process_of(*pid, root), .pid = *pid};
}

bool wait_until_gone(pid_t pid, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (process_exists(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool terminate_between_writes(pid_t pid, const std::filesystem::path& root, std::chrono::milliseconds grace) {
  if (pid <= 1) return false;
  ::kill(pid, SIGTERM);
  if (wait_until_gone(pid, grace)) return true;
  // No lock to be had (no .cvn folder, say): nobody can be writing there.
  auto lock = FileLock::acquire_state(root, kWriterLockName);
  ::kill(pid, SIGKILL);
  return wait_until_gone(pid, std::chrono::seconds(2));
}

void terminate_pid(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!wait_until_gone(pid, grace)) ::kill(pid, SIGKILL);
}

bool kill_watch_process(const std::filesystem::path& root) {
  std::filesystem::path file = base::state_folder(root) / "watch.pid";
  auto pid = read_state_pid_file(root, "watch.pid");
  if (!pid) return false;
  // A file left by a watcher that was killed (its pid now unused, or
  // another program's) is removed, but stopped nothing: saying a watcher
  // was killed would tell the user of a process that never ran.
  const bool ours = is_cvn_process_of(*pid, root);
  if (ours) terminate_pid(*pid);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return ours;
}

void remove_own_pid_file(const std::filesystem::path& file) {
  if (read_pid_file(file) == ::getpid()) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

void write_own_pid_file(const std::filesystem::path& file) {
  (void)base::write_file_atomically(file, std::to_string(::getpid()));
}

std::optional<pid_t> read_state_pid_file(const std::filesystem::path& root, std::string_view name) {
  auto text = base::read_state_file(root, name);
  if (!text) return std::nullopt;
  return parse_pid(*text);
}

void write_own_state_pid_file(const std::filesystem::path& root, std::string_view name) {
  (void)base::write_state_file(root, name, std::to_string(::getpid()));
}

}  // namespace workspace
