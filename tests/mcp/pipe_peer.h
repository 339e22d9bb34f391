// Test helpers for talking to an MCP session over real pipes: a pair of
// pipes around an in-process session, or the built binary as a child.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mcp_testing {

// Reads newline-ended lines from a descriptor with a time-out.
class LineSource {
 public:
  explicit LineSource(int fd) : fd_(fd) {}
  // None when nothing complete arrived in time or the stream ended.
  std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when the writer closed the stream (after all lines were taken).
  bool at_end(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  int fd_;
  std::string pending_;
  bool ended_ = false;
};

void write_text(int fd, const std::string& text);

// `cvn mcp <root>` with stdin and stdout on pipes; standard error goes to
// a file so it can be read after the process ends. The launcher serves in
// its own process (CV_NO_DAEMON and CV_NO_SUPERVISE, unless `env` says
// otherwise), so no daemon outlives the test.
class McpChild {
 public:
  McpChild(const std::filesystem::path& root, std::map<std::string, std::string> env = {},
           std::vector<std::string> extra_args = {});
  ~McpChild();

  void send(const std::string& line) { write_text(stdin_fd_, line + "\n"); }
  void send_raw(const std::string& text) { write_text(stdin_fd_, text); }
  void close_stdin();
  std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return out_.next(timeout);
  }
  bool output_ended(std::chrono::milliseconds timeout = std::chrono::seconds(10)) { return out_.at_end(timeout); }
  // The exit status, or none when it did not end in time.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string stderr_text() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::filesystem::path stderr_path_;
  LineSource out_{-1};
  bool reaped_ = false;
};

}  // namespace mcp_testing
