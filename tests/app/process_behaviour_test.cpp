// The built binary as a process: exit statuses, streams, error reports.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/process.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using testing_support::run_cvn;
using testing_support::run_cvn_args;

TEST(CvnProcess, BareCommandPrintsOverviewAndStatusAndSucceeds) {
  testing_support::TempDir dir;
  auto out = run_cvn({.args = {}, .cwd = dir.path()});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_TRUE(out.stdout_text.starts_with("Corvane — code graph + MCP server for AI coding assistants\n"));
  EXPECT_TRUE(out.stdout_text.ends_with(
      "\nProject: not set up here. Run `cvn init` to turn on the code graph\n"
      "         + MCP tools for your AI client (this folder only).\n\n"));

  dir.write(".mcp.json", R"({"mcpServers":{"corvane":{"command":"cvn"}}})");
  auto enabled = run_cvn({.args = {}, .cwd = dir.path()});
  EXPECT_TRUE(enabled.stdout_text.ends_with("\nProject: Corvane-enabled here — code graph + tools are on.\n\n"));
}

TEST(CvnProcess, ExitStatusesOfHelpVersionAndParseErrors) {
  auto version = run_cvn_args({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.stdout_text, "cvn 0.9.183\n");
  EXPECT_EQ(version.stderr_text, "");

  auto help = run_cvn_args({"help", "init"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.stdout_text.find("Usage: cvn init"), std::string::npos);

  auto bad = run_cvn_args({"stats", "-v"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.stdout_text, "");
  EXPECT_TRUE(bad.stderr_text.starts_with("error: unexpected argument '-v' found")) << bad.stderr_text;

  auto group = run_cvn_args({"agent"});
  EXPECT_EQ(group.exit_code, 2);
  EXPECT_NE(group.stderr_text.find("Usage: cvn agent"), std::string::npos);
}

// A project that no registry names, looked up in a home of the test's own.
base::ProcessOutput unknown_dashboard(std::vector<std::string> before = {}, std::map<std::string, std::string> env = {}) {
  static testing_support::TempDir home;
  env["HOME"] = home.path().string();
  before.insert(before.end(), {"dashboard", "no-such-project"});
  return run_cvn({.args = before, .env = env});
}

TEST(CvnProcess, AFailedCommandEndsWithOneErrorLine) {
  auto out = unknown_dashboard();
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_TRUE(out.stderr_text.starts_with("Error: Project 'no-such-project' not found."))
      << out.stderr_text;
}

TEST(CvnProcess, LogLinesGoToStandardErrorWithColoursUnlessNoColor) {
  struct Case {
    std::map<std::string, std::string> env;
    bool coloured;
  };
  for (const Case& c : {Case{{{"NO_COLOR", ""}}, true}, Case{{{"NO_COLOR", "1"}}, false}}) {
    auto out = unknown_dashboard({"-v"}, c.env);
    EXPECT_EQ(out.stdout_text, "");
    auto line_end = out.stderr_text.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    std::string first = out.stderr_text.substr(0, line_end);
    EXPECT_NE(first.find("DEBUG"), std::string::npos) << first;
    EXPECT_NE(first.find("cvn 0.9.183 starting command=dashboard"), std::string::npos) << first;
    EXPECT_EQ(first.find("\x1b["), c.coloured ? first.find("\x1b[") : std::string::npos) << first;
    if (c.coloured) {
      EXPECT_NE(first.find("\x1b["), std::string::npos) << first;
    }
    // RFC 3339 UTC time with microseconds first.
    ASSERT_GE(first.size(), 27u);
    EXPECT_EQ(first[10], 'T');
    EXPECT_EQ(first[26], 'Z');
  }
  // Without -v a command that logs only at DEBUG prints no log line.
  auto quiet = unknown_dashboard();
  EXPECT_EQ(quiet.stderr_text.find("DEBUG"), std::string::npos);
}

TEST(CvnProcess, HookPrintsNothingButItsDecision) {
  auto out = run_cvn({.args = {"-v", "hook", "ban-memory"}, .stdin_data = "{}"});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_EQ(out.stderr_text, "") << "no logger before the hook fast path";
}

// Libraries only some commands need are opened when first used: linked,
// they were loaded (and initialised) at every start, hooks included.
TEST(CvnProcess, LibrariesOnlySomeCommandsNeedAreNotLoadedAtStart) {
  auto needed = base::run_process({.argv = {"readelf", "-d", testing_support::cvn_binary()}});
  ASSERT_TRUE(needed && needed->exit_code == 0);
  ASSERT_NE(needed->stdout_text.find("(NEEDED)"), std::string::npos);
  for (const char* library : {"libcpp-httplib", "libbrotli", "libz.", "libssl", "libcrypto", "libcurl", "libcmark-gfm",
                              "libsqlite3"})
    EXPECT_EQ(needed->stdout_text.find(library), std::string::npos) << library;
}

TEST(CvnProcess, ClosedOutputPipeEndsQuietlyWithStatusZero) {
  // Standard output is a pipe whose reader is already gone, as in
  // `cvn --help | head -n0`: the write fails with EPIPE and the process
  // must end with status 0 and print nothing more.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int err_fds[2];
  ASSERT_EQ(::pipe(err_fds), 0);
  ::close(fds[0]);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(err_fds[1], 2);
    ::close(err_fds[0]);
    std::string binary = testing_support::cvn_binary();
    ::execl(binary.c_str(), binary.c_str(), "--help", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  ::close(err_fds[1]);
  std::string stderr_text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(err_fds[0], buffer, sizeof buffer)) > 0;) stderr_text.append(buffer, n);
  ::close(err_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(stderr_text, "");
}

// The server works in its project folder; a cache root given relative to
// where the user started it must stay there, not move into the project.
TEST(CvnProcess, ARelativeCacheRootIsTakenFromTheStartDirectory) {
  testing_support::TempDir dir;
  dir.write("project/app.py", "def main():\n    return 1\n");
  dir.write("start/keep.txt", "x");
  auto out = run_cvn({.args = {"mcp", "-p", (dir.path() / "project").string(), "--no-watch"},
                      .cwd = dir.path() / "start",
                      .env = {{"HOME", (dir.path() / "home").string()}, {"CVN_CACHE_ROOT", "cache"},
                              {"CV_NO_DAEMON", "1"}},
                      .stdin_data = ""});
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "start" / "cache" / "projects")) << out.stderr_text;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "project" / "cache"));
}

}  // namespace
