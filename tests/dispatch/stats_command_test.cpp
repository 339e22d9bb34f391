// `cvn stats` through the built binary: the embedded report of an indexed
// project, of a project never indexed, and the shared-backend report when
// the graph service cannot be reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "backend/graph_location.h"
#include "base/atomic_file.h"
#include "index/index_project_fixture.h"
#include "index/index_state.h"
#include "support/run_cvn.h"
#include "workspace/project_config_record.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Debian's redis-server on a free port: a peer that speaks the protocol
// but has no graph module.
class PlainRedis {
 public:
  // Starts the server and waits until it takes connections. The parent gives up after 200 tries of
  // 10 ms, about two seconds of sleep, and returns without reporting that, so a test has to check
  // accepts() itself.
  PlainRedis() {
    // Picked before the fork, so that parent and child hold the same number.
    port_ = free_port();
    pid_ = fork();
    if (pid_ == 0) {
      const std::string port = std::to_string(port_);
      // execlp looks the program up on PATH and reads arguments until a null pointer. The list is
      // variadic, hence the cast: a bare nullptr or 0 need not be passed as a char pointer.
      execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", static_cast<char*>(nullptr));
      // Reached only when the exec fails. The child must end here, or it would go on running the
      // tests as a second copy; _exit also skips the exit handlers and buffered output it
      // inherited from the parent.
      _exit(127);
    }
    for (int i = 0; i < 200 && !accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGTERM asks the server to stop and waitpid then collects it, so no zombie is left behind. The
  // guard matters because a failed fork leaves -1 in pid_, and kill with -1 signals every process
  // the user may signal.
  ~PlainRedis() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::uint16_t port() const { return port_; }
  // Probes with a fresh TCP connection that is closed again at once; nothing is sent over it. The
  // constructor uses it as its readiness test.
  bool accepts() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port_), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

 private:
  // Binding to port 0 makes the kernel choose an unused port, and getsockname reads back which
  // one. The socket is closed before returning, since the server has to bind the same number
  // itself.
  static std::uint16_t free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
  }
  std::uint16_t port_ = 0;
  // Stays negative until a child exists, which is what the destructor tests.
  pid_t pid_ = -1;
};

// Indexes in the test process and reports from a child process. The two meet only through the
// project folder and the cache folders, so the child must be given the same locations.
class StatsCommandTest : public testing_support::IndexProjectTest {
 protected:
  // Hands the test process's own cache and home variables to the child, so that it looks for the
  // graph where index() stored it. All three must be set, as a null from getenv cannot become a
  // string.
  base::ProcessOutput stats() const {
    return testing_support::run_cvn({.args = {"stats", "-p", root().string()},
                                     .env = {{"CVN_CACHE_ROOT", std::getenv("CVN_CACHE_ROOT")},
                                             {"HOME", std::getenv("HOME")},
                                             {"XDG_CACHE_HOME", std::getenv("XDG_CACHE_HOME")}}});
  }
};

TEST_F(StatsCommandTest, ReportsTheIndexedGraph) {
  write_fixture();
  ASSERT_TRUE(index().written.has_value());
  auto counts = open().counts();
  ASSERT_TRUE(counts.has_value());

  auto out = stats();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  // MatchesRegex has to match the whole text, so an extra or missing line fails too. Only the size
  // and the counts are left open here.
  EXPECT_THAT(out.stdout_text, MatchesRegex("cvn stats \u2014 proj\n  Backend: local\n\n"
                                            "File size: [0-9]+ bytes \\([0-9]+\\.[0-9] KB\\)\n\n"
                                            "Graph contents:\n  Nodes: [0-9]+\n  Edges: [0-9]+\n\n"
                                            "Last index: just now\nTracked files: 5\n"));
  // The pattern above takes any digits; this ties them to the counts read directly from the store.
  EXPECT_THAT(out.stdout_text, HasSubstr(fmt::format("  Nodes: {}\n  Edges: {}\n", counts->nodes, counts->edges)));
}

TEST_F(StatsCommandTest, SaysWhenAnIndexStoppedPartWay) {
  write_fixture();
  ASSERT_TRUE(index().written.has_value());
  // Must be built from the same graph path and root that the binary works out, or the report would
  // not find the saved state.
  const std::filesystem::path state_file =
      indexing::index_state_file_path(backend::graph_db_path(root()), root());
  // Records one stored file on top of a finished index. The report must show both: the 5 tracked
  // files of the finished run and the 1 file of the run that stopped.
  indexing::save_incomplete_index_state(state_file, root(), {{"./a.py", std::string(64, '0')}});
  auto out = stats();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_THAT(out.stdout_text, HasSubstr("Tracked files: 5\n\nIndex under way or stopped part-way: 1 file stored "
                                         "(recorded just now); the next server start goes on with it\n"));
}

// The source file is written but index() is not called, so there is a project without a graph.
// That is still a success with a hint, not an error status.
TEST_F(StatsCommandTest, ProjectNeverIndexedHasNoGraphFile) {
  write("a.py", "def a():\n    return 1\n");
  auto out = stats();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stdout_text,
            "cvn stats \u2014 proj\n  Backend: local\n\n\n\u26a0 No graph file yet. Open this project in your AI "
            "client \u2014 the MCP server indexes it automatically on first run.\n");
}

// The first command in a new project creates its configuration: given as
// "." it is still named after the folder, as `cvn watch .` names it.
TEST_F(StatsCommandTest, ARelativePathNamesTheProjectAfterItsFolder) {
  write("a.py", "def a():\n    return 1\n");
  // Calls run_cvn directly because stats() passes the absolute root. With the working directory
  // set to the root, "." means the same folder but carries no name of its own.
  auto out = testing_support::run_cvn({.args = {"stats", "-p", "."},
                                       .cwd = root(),
                                       .env = {{"CVN_CACHE_ROOT", std::getenv("CVN_CACHE_ROOT")},
                                               {"HOME", std::getenv("HOME")},
                                               {"XDG_CACHE_HOME", std::getenv("XDG_CACHE_HOME")}}});
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_THAT(out.stdout_text, testing::StartsWith("cvn stats \u2014 proj\n"));
  auto text = base::read_file(root() / ".cvn.json");
  ASSERT_TRUE(text);
  auto config = workspace::ProjectConfig::from_json_str(*text);
  ASSERT_TRUE(config);
  // The name is built from the resolved folder, "proj", and not from the "." that was typed.
  EXPECT_EQ(config->graph_name, "proj_code");
}

TEST_F(StatsCommandTest, SharedBackendUnreachableDegradesIntoReportLines) {
  // This test writes no sources, so the folder has to be made before the configuration is saved
  // into it.
  std::filesystem::create_directories(root());
  workspace::ProjectConfig config = workspace::ProjectConfig::defaults();
  config.name = "shared-proj";
  config.backend = "falkor";
  // Nothing is expected to listen on port 1, so the connection attempt fails.
  config.redis_port = 1;
  // The child process learns the backend and port from this saved file alone; stats() passes
  // neither.
  ASSERT_TRUE(config.save(root()).has_value());

  auto out = stats();
  // An unreachable service is reported in the text and does not change the exit status.
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_THAT(out.stdout_text, HasSubstr("cvn stats \u2014 shared-proj\n  Backend: shared\n\nDependencies:\n"
                                         "  \u2717 Graph service (localhost:1) - connection failed: "));
  EXPECT_THAT(out.stdout_text, HasSubstr("  \u2717 Graph service - skipped (graph service not connected)\n"));
  // The ripgrep and git lines need both programs on the machine that runs the tests. Only the
  // start of the version text is compared, so any version will do.
  EXPECT_THAT(out.stdout_text, HasSubstr("  \u2713 ripgrep - ripgrep "));
  EXPECT_THAT(out.stdout_text, HasSubstr("  \u2713 git - git version "));
  EXPECT_THAT(out.stdout_text,
              HasSubstr("Graph: (unavailable \u2014 graph service not connected)\n\n  Shared backend: make sure your "
                        "graph service is reachable on the configured port.\n\nLocal:\n  \u2713 .cvn.json\n"
                        "  \u2717 .cvn/structure.json\n  \u2717 .cvn/annotations.json\n"));
}

TEST_F(StatsCommandTest, ServiceWithoutGraphModuleReportsAnEmptyGraph) {
  PlainRedis redis;
  // Stops the test early if the server did not come up, rather than letting it fail later on the
  // report text.
  ASSERT_TRUE(redis.accepts());
  std::filesystem::create_directories(root());
  workspace::ProjectConfig config = workspace::ProjectConfig::defaults();
  config.name = "shared-proj";
  config.backend = "falkor";
  config.redis_host = "127.0.0.1";
  config.redis_port = redis.port();
  ASSERT_TRUE(config.save(root()).has_value());

  auto out = stats();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  // The first line shows that the connection itself works; the second comes from the missing graph
  // module. The unreachable case above has a cross on both.
  EXPECT_THAT(out.stdout_text, HasSubstr(fmt::format("  \u2713 Graph service (127.0.0.1:{}) - connected\n"
                                                     "  \u2717 Graph service - graph module not loaded (wrong "
                                                     "service type?)\n",
                                                     redis.port())));
  // Without the module there is nothing to count, and the report shows zeros and the empty-graph
  // hint in place of an error.
  EXPECT_THAT(out.stdout_text,
              HasSubstr("Graph: dedi_divur\n  Total nodes: 0\n  Total edges: 0\n\n  Breakdown:\n    Files:     0\n"
                        "    Classes:   0\n    Functions: 0\n    Methods:   0\n\n  \u26a0 Graph is empty. Open in "
                        "your AI client \u2014 the MCP server indexes on first run.\n\nLocal:\n"));
}

}  // namespace
