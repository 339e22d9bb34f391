#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace base {
namespace {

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

}  // namespace

bool program_on_path(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate = std::string(dir.empty() ? std::string_view(".") : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

Result<ProcessOutput> run_process(const ProcessRequest& request) {
  if (request.argv.empty()) return fail("no program to run");
  const std::string& program = request.argv.front();
  if (!program_on_path(program)) return fail("cannot run {}: program not found", program);

  std::vector<std::string> argv_texts = request.argv;
  std::vector<std::string> env_texts = build_environment(request);
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp = c_strings(env_texts);
  std::string cwd = request.cwd ? request.cwd->string() : std::string();

  Pipe in, out, err, exec_report;
  for (Pipe* p : {&in, &out, &err, &exec_report}) {
    if (auto opened = p->open(); !opened) return fail(opened.error());
  }

  pid_t pid = ::fork();
  if (pid < 0) return fail("cannot run {}: fork: {}", program, std::strerror(errno));
  if (pid == 0) {
    // Child: only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    if (request.stdin_data) {
      ::dup2(in.read_end, 0);
    } else {
      int devnull = ::open("/dev/null", O_RDONLY);
      if (devnull >= 0) ::dup2(devnull, 0);
    }
    ::dup2(out.write_end, 1);
    ::dup2(err.write_end, 2);
    ::signal(SIGPIPE, SIG_DFL);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      int code = errno;
      (void)!::write(exec_report.write_end, &code, sizeof code);
      ::_exit(127);
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    int code = errno;
    (void)!::write(exec_report.write_end, &code, sizeof code);
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also from the parent, so the group exists before any kill
  in.close_read();
  out.close_write();
  err.close_write();
  exec_report.close_write();

  int exec_errno = 0;
  ssize_t got = ::read(exec_report.read_end, &exec_errno, sizeof exec_errno);
  if (got == sizeof exec_errno) {
    ::waitpid(pid, nullptr, 0);
    if (!cwd.empty() && exec_errno == ENOENT && ::access(cwd.c_str(), F_OK) != 0)
      return fail("cannot run {}: working folder {} does not exist", program, cwd);
    return fail("cannot run {}: {}", program, std::strerror(exec_errno));
  }

  ProcessOutput result;
  std::string_view pending_input = request.stdin_data ? std::string_view(*request.stdin_data) : "";
  if (!request.stdin_data || pending_input.empty()) in.close_write();
  else ::fcntl(in.write_end, F_SETFL, O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  char buffer[65536];
  while (out.read_end >= 0 || err.read_end >= 0) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    int wait_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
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
      ssize_t n = ::read(pipe.read_end, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) return;
        pipe.close_read();
        return;
      }
      size_t room = request.max_output_bytes > sink.size() ? request.max_output_bytes - sink.size() : 0;
      sink.append(buffer, std::min(room, static_cast<size_t>(n)));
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

  int status = 0;
  while (true) {
    if (result.timed_out) {
      ::waitpid(pid, &status, 0);
      break;
    }
    // The pipes are closed but the child may still run (it closed them or
    // handed them on); keep to the deadline while waiting for it.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      continue;
    }
    ::usleep(2000);
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

}  // namespace base
