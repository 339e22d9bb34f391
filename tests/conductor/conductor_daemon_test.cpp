/*
 * Runs the conductor daemon as a child process and talks to it over its Unix socket, one JSON
 * request per line and one answer line for each request that is not blank. A test starts a
 * DaemonProcess on a new repository and then a Client, whose constructor retries until the socket
 * accepts, so no other wait for startup is needed. The tests compare answers byte for byte or by
 * field, and check the socket's permissions and what happens when its path is already taken.
 * Messages the daemon writes to stderr land in a log file that the tests read back.
 */
#include "conductor/conductor_daemon.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "plan/git_repo.h"
#include "support/eventually.h"
#include "support/run_cvn.h"
#include "support/unprivileged.h"
#include "workspace/daemon_files.h"

// POSIX leaves it to the program to declare this. posix_spawn needs it to hand the test's
// environment to the child.
extern char** environ;

namespace {

using plan_testing::GitRepo;
namespace fs = std::filesystem;
using nlohmann::json;

// `cvn conductor --daemon` as a child of the test, ended with it.
class DaemonProcess {
 public:
  // Without a socket argument the daemon picks its own path, which must be the one DaemonTest puts
  // in socket_.
  DaemonProcess(const fs::path& repo, const std::optional<fs::path>& socket, const fs::path& log) {
    std::vector<std::string> args = {testing_support::cvn_binary(), "conductor", "--daemon", "-p", repo.string()};
    if (socket) {
      args.push_back("--socket");
      args.push_back(socket->string());
    }
    // These pointers lead into the strings of args, so args must not change or go away before the
    // spawn. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stderr and stdin are redirected. O_CREAT makes the log exist even when the daemon
    // writes nothing to it.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~DaemonProcess() { stop(); }
  // The exit status once it has ended by itself, or -1 while it runs.
  int wait_exit() {
    int status = 0;
    // WNOHANG makes each try return at once while the child still runs. After the child is reaped,
    // pid_ is cleared so that stop() cannot signal a process that has since been given the same
    // number.
    if (!testing_support::eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void stop() {
    // The guard matters beyond saving a call: kill() with -1 signals every process the user may
    // signal. It also lets the destructor run after stop() or wait_exit().
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// One connection with its own receive buffer, so several clients can be open at once without
// mixing their answers.
class Client {
 public:
  explicit Client(const fs::path& socket) {
    // The daemon may not have bound its socket yet, so connecting is tried again until it works or
    // the time is up. In the second case fd_ stays -1 and the check below reports it.
    testing_support::eventually([&] {
      auto fd = workspace::daemon::connect_unix(socket);
      if (fd) fd_ = *fd;
      return fd.has_value();
    });
    EXPECT_GE(fd_, 0) << "no daemon on " << socket;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  void send(const std::string& text) const {
    std::string_view left = text;
    while (!left.empty()) {
      // One call may take only part of the text, so the rest is sent in further rounds.
      // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would end the whole
      // test program.
      ssize_t n = ::send(fd_, left.data(), left.size(), MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      left.remove_prefix(static_cast<size_t>(n));
    }
  }
  // The next response line (without its line feed); empty at the end.
  std::string line() {
    for (;;) {
      // One read can bring half a line or several. With "a\nb" in the buffer this returns "a" and
      // keeps "b" for the next call.
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string out = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return out;
      }
      char chunk[4096];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Returns the next unread line, so an answer still pending from an earlier send() must be taken
  // with line() first.
  std::string ask(const std::string& request) {
    send(request + "\n");
    return line();
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

class DaemonTest : public ::testing::Test {
 protected:
  DaemonTest() { socket_ = repo_.root() / ".cvn" / "conductor.sock"; }
  GitRepo repo_;
  fs::path socket_;
};

TEST_F(DaemonTest, AnswersTheRequestTable) {
  DaemonProcess daemon(repo_.root(), std::nullopt, repo_.temp() / "daemon.log");
  Client client(socket_);
  std::string root = repo_.root().string();
  // Objects come back with their keys sorted, so the id {"z":1,"a":[2]} returns as
  // {"a":[2],"z":1}. A request without an id is answered with null, and a base that is not a
  // string counts as missing.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"conductor/ping"})", R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})"},
      {R"({"method":"conductor/ping"})", R"({"id":null,"jsonrpc":"2.0","result":{"ok":true}})"},
      {R"({"id":{"z":1,"a":[2]},"method":"conductor/ping"})",
       R"({"id":{"a":[2],"z":1},"jsonrpc":"2.0","result":{"ok":true}})"},
      {R"([1,2])", R"({"error":{"code":-32000,"message":"unknown method: "},"id":null,"jsonrpc":"2.0"})"},
      {R"({"id":"x","method":"nope"})",
       R"({"error":{"code":-32000,"message":"unknown method: nope"},"id":"x","jsonrpc":"2.0"})"},
      {R"({"id":2,"method":"conductor/conflicts","params":{"head":"main"}})",
       R"({"error":{"code":-32000,"message":"missing 'base'"},"id":2,"jsonrpc":"2.0"})"},
      {R"({"id":3,"method":"conductor/conflicts","params":{"base":"main"}})",
       R"({"error":{"code":-32000,"message":"missing 'head'"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"id":4,"method":"conductor/conflicts","params":{"base":1,"head":"x"}})",
       R"({"error":{"code":-32000,"message":"missing 'base'"},"id":4,"jsonrpc":"2.0"})"},
      {R"({"id":5,"method":"conductor/conflicts","params":{"base":"-x","head":"main"}})",
       R"({"error":{"code":-32000,"message":"git rev-parse -x failed in )" + root + R"("},"id":5,"jsonrpc":"2.0"})"},
      {R"({"id":6,"method":"conductor/worktree_conflicts"})", R"({"id":6,"jsonrpc":"2.0","result":[]})"},
  };
  // All rows share one connection, so an error answer must not close it.
  for (const auto& [request, response] : cases) EXPECT_EQ(client.ask(request), response) << request;

  // Blank lines get no answer; a line that is not JSON gets -32700 and the
  // connection goes on.
  client.send("\n   \n");
  // This also shows that the blank lines went unanswered: an answer to them would be read here in
  // place of the parse error.
  auto parse = json::parse(client.ask("{not json"));
  EXPECT_EQ(parse["error"]["code"], -32700);
  EXPECT_TRUE(parse["error"]["message"].get<std::string>().starts_with("parse error: "));
  EXPECT_TRUE(parse["id"].is_null());

  std::string head = repo_.git({"rev-parse", "HEAD"});
  auto same =
      json::parse(client.ask(R"({"id":7,"method":"conductor/conflicts","params":{"base":"main","head":"main"}})"));
  EXPECT_EQ(same["result"], json({{"base", head}, {"conflicts", json::array()}}));

  // A line past the 64 MiB bound: -32700, then the connection goes on.
  client.send(std::string(64u * 1024u * 1024u + 10u, 'x') + "\n");
  // The line is 10 bytes over the bound and gets a single error. If its tail were taken as another
  // request, the ping below would read that answer instead of its own.
  EXPECT_EQ(json::parse(client.line())["error"]["code"], -32700);
  EXPECT_EQ(client.ask(R"({"id":8,"method":"conductor/ping"})"), R"({"id":8,"jsonrpc":"2.0","result":{"ok":true}})");

  // Socket 0600 in the 0700 folder the daemon made.
  struct stat info {};
  ASSERT_EQ(::stat(socket_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(socket_.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(DaemonTest, APingIsNotHeldUpByASlowGate) {
  // Only m0.py changes on the branch. The other files are there to give the gate more to index.
  for (int i = 0; i < 150; ++i) {
    repo_.write("pkg/m" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "(a):\n    return a\n");
  }
  repo_.commit_all("many");
  repo_.git({"checkout", "-q", "-b", "feature"});
  repo_.write("pkg/m0.py", "def f0(a, b):\n    return a\n");
  repo_.commit_all("change");
  repo_.git({"checkout", "-q", "main"});
  DaemonProcess daemon(repo_.root(), std::nullopt, repo_.temp() / "daemon.log");
  Client slow(socket_);
  Client quick(socket_);
  // Sent without reading the answer, so the ping goes out on the second connection while this one
  // is still owed its reply.
  slow.send(R"({"id":1,"method":"conductor/conflicts","params":{"base":"main","head":"feature"}})"
            "\n");
  EXPECT_EQ(quick.ask(R"({"id":2,"method":"conductor/ping"})"), R"({"id":2,"jsonrpc":"2.0","result":{"ok":true}})");
  auto answer = json::parse(slow.line());
  EXPECT_EQ(answer["id"], 1);  // answered (the gate's outcome) after the ping
  // Its scratch checkouts are gone again.
  EXPECT_EQ(repo_.git({"worktree", "list", "--porcelain"}).find("cvn-conductor-"), std::string::npos);
}

TEST_F(DaemonTest, SocketPathRules) {
  // The test does not create the run folder; the daemon has to.
  fs::path custom = repo_.temp() / "run" / "c.sock";
  {
    DaemonProcess first(repo_.root(), custom, repo_.temp() / "first.log");
    // Connecting here waits until the first daemon is listening, so the second cannot get to the
    // path before it.
    Client one(custom);
    EXPECT_NE(one.ask(R"({"method":"conductor/ping"})"), "");
    // A second daemon sees the first alive and steps aside; the first
    // keeps its socket and goes on answering.
    DaemonProcess second(repo_.root(), custom, repo_.temp() / "second.log");
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_EQ(base::read_file(repo_.temp() / "second.log").value_or(""),
              "cvn conductor --daemon is already running for this project (socket " + custom.string() +
                  ").\nIt keeps serving; stop it first to start another.\n");
    EXPECT_NE(one.ask(R"({"method":"conductor/ping"})"), "");
    // A new connection is needed as well: the open one would go on working even if the second
    // daemon had replaced the socket file.
    Client still_first(custom);
    EXPECT_NE(still_first.ask(R"({"method":"conductor/ping"})"), "");

    // Once the first is gone, its socket is stale and the next daemon takes it.
    first.stop();
    // A daemon ended by SIGTERM leaves its socket file behind, which is the stale state the third
    // one must cope with.
    ASSERT_TRUE(fs::is_socket(custom));
    DaemonProcess third(repo_.root(), custom, repo_.temp() / "third.log");
    ASSERT_TRUE(testing_support::eventually([&] {
      auto text = base::read_file(repo_.temp() / "third.log");
      return text && text->find("conductor daemon listening on " + custom.string()) != std::string::npos;
    }));
    Client two(custom);
    EXPECT_NE(two.ask(R"({"method":"conductor/ping"})"), "");

    // Another user's peer is refused, even when the socket lets it connect.
    ::chmod(custom.c_str(), 0666);
    ::chmod(custom.parent_path().c_str(), 0755);
    ::chmod(repo_.temp().c_str(), 0755);
    std::string seen = testing_support::run_unprivileged([&] {
      auto fd = workspace::daemon::connect_unix(custom);
      if (!fd) return std::string("no connection");
      std::string request = "{\"method\":\"conductor/ping\"}\n";
      (void)!::send(*fd, request.data(), request.size(), MSG_NOSIGNAL);
      char buffer[256];
      ssize_t n = ::recv(*fd, buffer, sizeof buffer, 0);
      ::close(*fd);
      return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("closed");
    });
    // Only root can switch to another user. In other runs the peer is the same user, so nothing is
    // checked. As root, "no connection" fails too: the peer has to connect and then be cut off
    // without an answer.
    if (testing_support::running_as_root()) {
      EXPECT_EQ(seen, "closed");
    }
  }

  // A regular file at the socket path is kept; the daemon fails to bind.
  fs::path regular = repo_.temp() / "file.sock";
  ASSERT_TRUE(base::write_file_atomically(regular, "keep me"));
  DaemonProcess refused(repo_.root(), regular, repo_.temp() / "refused.log");
  EXPECT_EQ(refused.wait_exit(), 1);
  // Taking over a stale path applies to sockets; a file of another kind must keep its content.
  EXPECT_EQ(*base::read_file(regular), "keep me");
  auto log = *base::read_file(repo_.temp() / "refused.log");
  EXPECT_TRUE(log.starts_with("Error: ")) << log;
}

}  // namespace
