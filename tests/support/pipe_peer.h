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
  // What arrived after the last line end.
  const std::string& pending() const { return pending_; }

 private:
  int fd_;
  std::string pending_;
  bool ended_ = false;
};

void write_text(int fd, const std::string& text);

struct McpChildOptions {
  // False: the launcher serves in its own process (CV_NO_DAEMON and
  // CV_NO_SUPERVISE), so no daemon outlives the test. True: those switches
  // are cleared and the launcher reaches or starts the project's daemon.
  bool through_launcher = false;
  // Where standard error goes; beside the root when empty.
  std::filesystem::path stderr_path;
  // Variables removed from the child's environment, after `env` is applied.
  std::vector<std::string> unset_env;
  // Words before "mcp" (global options such as "-v").
  std::vector<std::string> global_args;
  // When the root exists and holds no dead-code review yet, one scanned
  // just now with nothing in it is written first, so the server appends
  // no review reminder to the answers a test compares. The reminder's own
  // tests turn this off.
  bool quiet_review = true;
  // Run as the unprivileged user (support/unprivileged.h) when the test
  // runs as root, so permission bits bind the server.
  bool unprivileged = false;
};

// `cvn mcp <root>` with stdin and stdout on pipes; standard error goes to
// a file so it can be read after the process ends. HOME is a private
// folder beside the root (`<root>.home`) unless `env` names one, since the
// server tidies the user's agent settings. Answers are compared as
// the tools wrote them, so CV_COMPRESS is "none" unless `env` sets it (or
// `unset_env` removes it). `env` is applied last.
class McpChild {
 public:
  McpChild(const std::filesystem::path& root, std::map<std::string, std::string> env = {},
           std::vector<std::string> extra_args = {}, McpChildOptions options = {});
  ~McpChild();

  void send(const std::string& line) { write_text(stdin_fd_, line + "\n"); }
  void send_raw(const std::string& text) { write_text(stdin_fd_, text); }
  void close_stdin();
  // Closes this end of the child's standard output, as a client that stops
  // reading does.
  void close_output();
  std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return out_.next(timeout);
  }
  bool output_ended(std::chrono::milliseconds timeout = std::chrono::seconds(10)) { return out_.at_end(timeout); }
  // The exit status, or none when it did not end in time.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string stderr_text() const;
  // Output after the last complete line (a stray partial line).
  const std::string& unterminated_output() const { return out_.pending(); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::filesystem::path stderr_path_;
  // What the child made beside its root (the root's parent is often the
  // shared temp folder): removed with it.
  std::vector<std::filesystem::path> made_beside_root_;
  LineSource out_{-1};
  bool reaped_ = false;
  int exit_status_ = 0;  // once reaped
};

// The settings of a served child kept inside `base`: its home, cache root
// and runtime folder there, no telemetry, no shared daemon, and answers
// as the tools wrote them.
std::map<std::string, std::string> private_child_env(const std::filesystem::path& base);

}  // namespace mcp_testing
