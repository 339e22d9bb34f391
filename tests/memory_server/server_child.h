// The built `cvn memory-server` as a child process on a loopback port the
// system picks (--port 0), in a private HOME, with its embeddings asked of
// a local fake; the port is read from the server's listening line. The
// child is killed (by its pid) when the value goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "memory/http_client.h"
#include "support/run_cvn.h"

namespace memory_server_testing {

struct ServerRun {
  std::filesystem::path home;
  // When these do not contain "--port", the child is started with "--port 0".
  std::vector<std::string> args;            // after "memory-server"
  // Applied last, so an entry here overrides the defaults set in the child.
  std::map<std::string, std::string> env;   // beside HOME
};

// The constructor blocks until the server prints its address, ends, or 20 seconds pass, so callers
// check listening() before sending requests. Standard error is the one channel read from the
// child.
class ServerChild {
 public:
  explicit ServerChild(const ServerRun& run) {
    int err[2];
    // Close-on-exec keeps these descriptors out of the executed program; the copy made by dup2 on
    // descriptor 2 does not carry the flag and stays open.
    if (::pipe2(err, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    std::string binary = testing_support::cvn_binary();
    std::vector<std::string> args = {binary, "memory-server"};
    bool has_port = false;
    for (const auto& arg : run.args) has_port = has_port || arg == "--port";
    if (!has_port) args.insert(args.end(), {"--port", "0"});
    args.insert(args.end(), run.args.begin(), run.args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err[1], 2);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      // Settings inherited from the shell running the tests could change the outcome, such as a
      // token that turns replies into 401, so they are cleared.
      for (const char* name : {"CV_MEMOS_SERVER_TOKEN", "OLLAMA_HOST", "CV_LLM_BASE_URL", "CV_LLM_API_KEY",
                               "CV_LLM_MODEL", "CV_OLLAMA_EMBED_MODEL", "CV_EMBED_PROVIDER"})
        ::unsetenv(name);
      ::setenv("HOME", run.home.c_str(), 1);
      ::setenv("OLLAMA_URL", "http://127.0.0.1:9", 1);
      ::setenv("CVN_NO_TELEMETRY", "1", 1);
      ::unsetenv("CVN_CRASH_REPORTS");
      for (const auto& [key, value] : run.env) ::setenv(key.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    // With the parent's write end closed, reading reports the end of the pipe once the child is
    // gone.
    err_fd_ = err[0];
    read_until_listening();
  }
  ~ServerChild() {
    // After exited_ is set the pid has been reaped and may belong to another process, so it must
    // not be signalled.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) ::close(err_fd_);
  }
  // A copy would kill the same pid and close the same descriptor twice.
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  bool listening() const { return port_ != 0; }
  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }
  // Loopback also reaches a server bound to 0.0.0.0.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Everything written on standard error so far.
  const std::string& stderr_text() {
    drain(std::chrono::milliseconds(0));
    return stderr_;
  }
  // The exit code once the child ended (within the wait), else none.
  std::optional<int> wait_exit(std::chrono::milliseconds wait) {
    // A reaped child cannot be waited for again, so the remembered code is returned.
    if (exited_) return exit_code_;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // Death by a signal is reported as 128 plus its number: SIGKILL, 9, gives 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        drain(std::chrono::milliseconds(100));
        return exit_code_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  // Reads what is there (waiting at most `wait` for the first bytes).
  bool drain(std::chrono::milliseconds wait) {
    pollfd pfd{err_fd_, POLLIN, 0};
    bool any = false;
    while (::poll(&pfd, 1, any ? 0 : static_cast<int>(wait.count())) > 0) {
      char buffer[4096];
      ssize_t n = ::read(err_fd_, buffer, sizeof buffer);
      // A closed pipe also wakes poll, and read then returns 0; leaving here keeps the loop from
      // spinning.
      if (n <= 0) return any;
      stderr_.append(buffer, static_cast<size_t>(n));
      any = true;
    }
    return any;
  }
  void read_until_listening() {
    const std::string marker = "listening on http://";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      drain(std::chrono::milliseconds(50));
      auto at = stderr_.find(marker);
      // A read may end in the middle of the line, so the port is parsed after the whole line has
      // arrived; otherwise 43210 could be taken as 432.
      if (at != std::string::npos && stderr_.find("/product\n", at) != std::string::npos) {
        std::string rest = stderr_.substr(at + marker.size());
        // The last colon before the path is used, because an IPv6 address contains colons of its
        // own.
        auto colon = rest.rfind(':', rest.find("/product"));
        port_ = static_cast<std::uint16_t>(std::stoi(rest.substr(colon + 1)));
        return;
      }
      int status = 0;
      // A child that ends early stops the wait at once, with port_ still 0.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        drain(std::chrono::milliseconds(100));
        return;
      }
    }
  }

  pid_t pid_ = -1;
  int err_fd_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  std::uint16_t port_ = 0;
  std::string stderr_;
};

// A POST of a JSON text, with an optional Authorization value.
inline http_client::HttpResponse post(const std::string& url, const std::string& body,
                                      std::optional<std::string> authorization = std::nullopt,
                                      std::string content_type = "application/json") {
  // A failed transfer is recorded as a test failure and gives an empty response, while error
  // statuses such as 404 are returned for the caller to check.
  http_client::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = body;
  request.headers.emplace_back("Content-Type", content_type);
  if (authorization) request.headers.emplace_back("Authorization", *authorization);
  request.timeout = std::chrono::seconds(30);
  auto response = http_client::perform(request);
  if (!response) {
    ADD_FAILURE() << response.error().one_line();
    return {};
  }
  return *response;
}

inline http_client::HttpResponse get(const std::string& url, std::optional<std::string> authorization = std::nullopt) {
  http_client::HttpRequest request;
  request.url = url;
  if (authorization) request.headers.emplace_back("Authorization", *authorization);
  request.timeout = std::chrono::seconds(30);
  auto response = http_client::perform(request);
  if (!response) {
    ADD_FAILURE() << response.error().one_line();
    return {};
  }
  return *response;
}

}  // namespace memory_server_testing
