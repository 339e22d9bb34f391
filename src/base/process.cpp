#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

extern char** environ;

namespace base {
namespace {

constexpr int kOutputPipeBytes = 1 << 20;

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Status open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: {}", std::strerror(errno));
    read_end = fds[0];
    write_end = fds[1];
    return {};
  }
  void close_read() { if (read_end >= 0) ::close(read_end), read_end = -1; }
  void close_write() { if (write_end >= 0) ::close(write_end), write_end = -1; }
  ~Pipe() { close_read(); close_write(); }
};

std::vector<std::string> build_environment(const ProcessRequest& request) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  for (const auto& name : request.unset_env) env.erase(name);
  for (const auto& [name, value] : request.set_env) env[name] = value;
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// A child that exits without reading its input must not kill the caller
// with SIGPIPE: block it on this thread for the write and swallow the
// signal if the write raised one.
ssize_t write_without_sigpipe(int fd, std::string_view data) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  ssize_t n = ::write(fd, data.data(), data.size());
  int saved = errno;
  if (n < 0 && errno == EPIPE) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = saved;
  return n;
}

// Owners of the posix_spawn set-up records, so every return path frees them.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() { if (ok_) ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() { if (ok_) ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  bool ok_ = false;
};

// Milliseconds left until the deadline, rounded up so a wait never ends
// just before it; 0 once it has passed.
int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
  return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

// Reaps the child once its pipes are closed. It may not have exited yet
// (pipes close a moment before the exit is reported) or may still run
// after handing its pipes on, so the deadline still holds. A pidfd wakes
// the wait the moment the child ends; where the kernel offers none, a
// short sleep between checks stands in.
int reap_child(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& timed_out) {
  int status = 0;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  while (true) {
    if (timed_out) {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    const int wait_ms = milliseconds_until(deadline);
    if (wait_ms == 0) {
      timed_out = true;
      ::kill(-pid, SIGKILL);
      continue;
    }
    if (pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      ::poll(&ended, 1, wait_ms);
    } else {
      ::usleep(2000);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return status;
}

}  // namespace

std::optional<std::string> program_path(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos)
    return ::access(program.c_str(), X_OK) == 0 ? std::optional<std::string>(program) : std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate = std::string(dir.empty() ? std::string_view(".") : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

bool program_on_path(const std::string& program) { return program_path(program).has_value(); }

Result<ProcessOutput> run_process(const ProcessRequest& request) {
  if (request.argv.empty()) return fail("no program to run");
  const std::string& program = request.argv.front();
  if (!program_on_path(program)) return fail("cannot run {}: program not found", program);

  std::vector<std::string> argv_texts = request.argv;
  std::vector<std::string> env_texts = build_environment(request);
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp = c_strings(env_texts);
  std::string cwd = request.cwd ? request.cwd->string() : std::string();

  Pipe in, out, err;
  for (Pipe* p : {&in, &out, &err}) {
    if (auto opened = p->open(); !opened) return fail(opened.error());
  }

  // posix_spawn rather than fork: fork copies the caller's page tables,
  // which in a server holding a loaded graph costs more than a short
  // search itself; glibc's posix_spawn shares the address space until the
  // exec and hands back the exec's (or the chdir's) error directly.
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return fail("cannot run {}: {}", program, std::strerror(ENOMEM));
  int setup = 0;
  if (request.stdin_data) setup |= ::posix_spawn_file_actions_adddup2(actions.get(), in.read_end, 0);
  else setup |= ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  setup |= ::posix_spawn_file_actions_adddup2(actions.get(), out.write_end, 1);
  setup |= ::posix_spawn_file_actions_adddup2(actions.get(), err.write_end, 2);
  if (!cwd.empty()) setup |= ::posix_spawn_file_actions_addchdir_np(actions.get(), cwd.c_str());
  // Its own process group, so a time-out kills the grandchildren too; and
  // the default SIGPIPE action, whatever this process does with it.
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  setup |= ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  setup |= ::posix_spawnattr_setpgroup(attributes.get(), 0);
  setup |= ::posix_spawnattr_setsigdefault(attributes.get(), &default_signals);
  if (setup != 0) return fail("cannot run {}: could not prepare the child", program);

  pid_t pid = -1;
  const int spawn_errno = ::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), envp.data());
  if (spawn_errno != 0) {
    if (!cwd.empty() && spawn_errno == ENOENT && ::access(cwd.c_str(), F_OK) != 0)
      return fail("cannot run {}: working folder {} does not exist", program, cwd);
    return fail("cannot run {}: {}", program, std::strerror(spawn_errno));
  }
  if (request.on_started) request.on_started(pid);
  in.close_read();
  out.close_write();
  err.close_write();
  // A larger output pipe lets a child that prints a lot (a search over a
  // big tree) write on instead of waiting for each 64 KB to be read. Where
  // the system refuses, the default size still works.
  (void)::fcntl(out.read_end, F_SETPIPE_SZ, kOutputPipeBytes);

  ProcessOutput result;
  std::string_view pending_input = request.stdin_data ? std::string_view(*request.stdin_data) : "";
  if (!request.stdin_data || pending_input.empty()) in.close_write();
  else ::fcntl(in.write_end, F_SETFL, O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  std::unique_ptr<char[]> buffer(new char[kOutputPipeBytes]);
  while (out.read_end >= 0 || err.read_end >= 0) {
    const int wait_ms = milliseconds_until(deadline);
    if (wait_ms == 0) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int count = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    if (out.read_end >= 0) out_index = count, fds[count++] = {out.read_end, POLLIN, 0};
    if (err.read_end >= 0) err_index = count, fds[count++] = {err.read_end, POLLIN, 0};
    if (in.write_end >= 0) in_index = count, fds[count++] = {in.write_end, POLLOUT, 0};
    int ready = ::poll(fds, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int index, Pipe& pipe, std::string& sink) {
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t n = ::read(pipe.read_end, buffer.get(), kOutputPipeBytes);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) return;
        pipe.close_read();
        return;
      }
      size_t room = request.max_output_bytes > sink.size() ? request.max_output_bytes - sink.size() : 0;
      sink.append(buffer.get(), std::min(room, static_cast<size_t>(n)));
    };
    drain(out_index, out, result.stdout_text);
    drain(err_index, err, result.stderr_text);
    if (in_index >= 0 && (fds[in_index].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write_without_sigpipe(in.write_end, pending_input);
      if (n > 0) pending_input.remove_prefix(static_cast<size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) pending_input = {};
      if (pending_input.empty()) in.close_write();
    }
  }
  in.close_write();

  const int status = reap_child(pid, deadline, result.timed_out);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

}  // namespace base
