/*
 * Names the supervisor's per-session files and decides whether a recorded pid still counts. The
 * pid file is only a hint: master_pid checks the named process's command line on each call, and
 * pid_alive rests on the same answer.
 */
#include "squad/master_process.h"

#include <string>

#include "squad/own_process.h"
#include "workspace/daemon_files.h"
#include "workspace/process_signals.h"

namespace squad {
namespace {

// Session `demo` gives `squad-demo.master.pid`, `squad-demo.sock` and `squad-demo.master.lock`.
std::filesystem::path run_file(std::string_view session, std::string_view suffix) {
  return workspace::daemon::run_folder() / ("squad-" + std::string(session) + std::string(suffix));
}

}  // namespace

std::filesystem::path master_pid_path(std::string_view session) { return run_file(session, ".master.pid"); }
std::filesystem::path master_socket_path(std::string_view session) { return run_file(session, ".sock"); }
std::filesystem::path master_lock_path(std::string_view session) { return run_file(session, ".master.lock"); }

bool is_master_process(pid_t pid) {
  auto words = own_process_words(pid);
  // Matching the end accepts a bare `cvn` as well as a full path such as `/usr/bin/cvn`.
  if (!words || !std::string_view(words->front()).ends_with("cvn")) return false;
  return has_word_pair(*words, "squad", "master");
}

std::optional<pid_t> master_pid(const std::filesystem::path& pid_file) {
  auto pid = workspace::read_pid_file(pid_file);
  if (!pid || !is_master_process(*pid)) return std::nullopt;
  return pid;
}

bool pid_alive(const std::filesystem::path& pid_file) { return master_pid(pid_file).has_value(); }

}  // namespace squad
