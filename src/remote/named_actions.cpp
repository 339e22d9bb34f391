// See named_actions.h.
#include "remote/named_actions.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "base/text.h"

extern char** environ;

namespace actions {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

nlohmann::json event(const std::string& id, const char* kind, nlohmann::json data) {
  return nlohmann::json{{"type", "action_event"}, {"id", id}, {"kind", kind}, {"data", std::move(data)}};
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// `sh -c command` in the project root, stdin from /dev/null, a process group
// of its own so the time-out reaches everything it started.
base::Result<Child> spawn_shell(const fs::path& root, const std::string& command) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return base::fail("{}", std::strerror(errno));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    int saved = errno;
    ::close(out[0]);
    ::close(out[1]);
    return base::fail("{}", std::strerror(saved));
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&files, root.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::array<char*, 4> argv{const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
                            nullptr};
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, "sh", &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  if (failed != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return base::fail("{}", std::strerror(failed));
  }
  return Child{pid, out[0], err[0]};
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000 * 60 * 60));
}

// Streams output until both pipes end or the deadline passes; false on the
// time-out.
bool stream_output(Child& child, const std::string& id, const mcp::EventSender& send, Clock::time_point deadline) {
  std::array<int*, 2> fds{&child.out, &child.err};
  const std::array<const char*, 2> names{"stdout", "stderr"};
  std::minstd_rand random(std::random_device{}());
  std::array<char, 8192> buffer{};
  while (child.out >= 0 || child.err >= 0) {
    std::array<pollfd, 2> polled{pollfd{child.out, POLLIN, 0}, pollfd{child.err, POLLIN, 0}};
    int ready = ::poll(polled.data(), polled.size(), remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 || Clock::now() >= deadline) return false;
    const std::size_t first = random() % 2;
    for (std::size_t k = 0; k < 2; ++k) {
      const std::size_t i = (first + k) % 2;
      if (*fds[i] < 0 || polled[i].revents == 0) continue;
      ssize_t got = ::read(*fds[i], buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(*fds[i]);
        *fds[i] = -1;
        continue;
      }
      send(event(id, "output",
                 {{"stream", names[i]}, {"chunk", base::lossy_utf8(std::string_view(buffer.data(), got))}}));
    }
  }
  return true;
}

// The exit within what is left of the limit; none at the deadline.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline, bool& wait_failed) {
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) {
      wait_failed = true;
      return std::nullopt;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

base::Result<std::vector<remote::ActionDef>> load_actions(const fs::path& root) {
  const fs::path file = root / ".cvn" / "actions.json";
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (ec && status.type() != fs::file_type::not_found) return base::fail("stat {}: {}", file.string(), ec.message());
  if (status.type() == fs::file_type::not_found) return std::vector<remote::ActionDef>{};
  const auto size = fs::file_size(file, ec);
  if (ec) return base::fail("stat {}: {}", file.string(), ec.message());
  if (size > kMaxFileBytes) return base::fail("{}: {} bytes exceeds limit of {} bytes", file.string(), size, kMaxFileBytes);
  // The user's own file in the tree, read there even when the tree cannot be
  // written and cvn's files are kept in the cache folder.
  auto text = base::read_owned_file(root, base::kStateFolderName, file.filename());
  if (!text) return base::fail("read {}: {}", file.string(), text.error().message());
  if (!base::is_valid_utf8(*text)) return base::fail("read {}: stream did not contain valid UTF-8", file.string());
  auto list = remote::read_action_list(*text);
  if (!list) return base::fail("parse {}: {}", file.string(), list.error().message());
  if (list->size() > kMaxActions)
    return base::fail("{}: {} actions exceeds limit of {}", file.string(), list->size(), kMaxActions);
  std::set<std::string> seen;
  for (const auto& action : *list) {
    const std::string quoted = base::debug_quoted(action.name);
    if (!valid_name(action.name))
      return base::fail("invalid action name {} (must match ^[a-zA-Z0-9_-]{{1,32}}$)", quoted);
    if (!seen.insert(action.name).second) return base::fail("duplicate action name {}", quoted);
    if (action.command.empty()) return base::fail("action {}: empty command", quoted);
    if (scalar_count(action.command) > kMaxCommandChars)
      return base::fail("action {}: command exceeds {} chars", quoted, kMaxCommandChars);
  }
  return std::move(*list);
}

nlohmann::json actions_response(const std::string& id, const std::vector<remote::ActionDef>& list) {
  return nlohmann::json{{"type", "actions_response"}, {"id", id}, {"actions", remote::action_list_value(list)}};
}

void run_action(const fs::path& root, const std::string& name, const std::string& run_id, const mcp::EventSender& send,
                RunLimits limits) {
  auto list = load_actions(root);
  if (!list) {
    send(event(run_id, "done", {{"error", "actions.json: " + list.error().message()}}));
    return;
  }
  auto found = std::find_if(list->begin(), list->end(), [&](const auto& a) { return a.name == name; });
  if (found == list->end()) {
    send(event(run_id, "done", {{"error", "unknown action"}}));
    return;
  }
  send(event(run_id, "started", {{"name", name}}));
  const auto deadline = Clock::now() + limits.timeout;
  auto child = spawn_shell(root, found->command);
  if (!child) {
    send(event(run_id, "done", {{"error", "spawn failed: " + child.error().message()}, {"code", 127}}));
    return;
  }
  bool wait_failed = false;
  std::optional<int> status;
  if (stream_output(*child, run_id, send, deadline)) status = wait_until(child->pid, deadline, wait_failed);
  if (child->out >= 0) ::close(child->out);
  if (child->err >= 0) ::close(child->err);
  if (status) {
    send(event(run_id, "done", {{"code", exit_code(*status)}, {"timed_out", false}}));
    return;
  }
  if (wait_failed) {
    send(event(run_id, "done", {{"code", -1}, {"timed_out", false}}));
    return;
  }
  // Past the limit: the shell and everything it started go together.
  ::kill(-child->pid, SIGKILL);
  int ignored = 0;
  while (::waitpid(child->pid, &ignored, 0) < 0 && errno == EINTR) {
  }
  send(event(run_id, "done", {{"code", -1}, {"timed_out", true}}));
}

}  // namespace actions
