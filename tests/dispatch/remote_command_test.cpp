// `cvn remote enable|disable|status` run as the user runs them, against a
// local HTTP fake of the console service and a temporary HOME.
#include <gtest/gtest.h>
#include <httplib.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/atomic_file.h"
#include "records/date_time.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Seen {
  std::string method, path, body, user_agent;
};

// The console service's enrollment endpoint, answering what the test sets.
class EnrollFake {
 public:
  EnrollFake() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      seen_.push_back({request.method, request.path, request.body, request.get_header_value("User-Agent")});
      response.status = status_;
      response.set_content(body_, "application/json");
    };
    server_.Post("/remote/enroll", handler);
    server_.Delete("/remote/enroll", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~EnrollFake() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_ = R"({"enrolled_at":"2026-05-06T07:08:09Z"})";
  std::vector<Seen> seen_;
};

class RemoteCommand : public ::testing::Test {
 protected:
  base::ProcessOutput cvn(std::vector<std::string> args, std::optional<std::string> api_base) const {
    testing_support::CvnRun run{.args = std::move(args),
                                .env = {{"HOME", home_.path().string()}, {"USER", "ann"}, {"HOSTNAME", "box"}},
                                .unset_env = {"CV_REMOTE_READONLY"}};
    if (api_base) run.env["CV_REMOTE_API_BASE"] = *api_base;
    else run.unset_env.push_back("CV_REMOTE_API_BASE");
    return testing_support::run_cvn(run);
  }
  fs::path marker() const { return home_.path() / ".cvn/remote/enrolled.json"; }

  testing_support::TempDir home_;
};

TEST_F(RemoteCommand, EnableWithoutATerminalFailsBeforePrintingAnything) {
  EnrollFake fake;
  auto out = cvn({"remote", "enable"}, fake.base());
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_NE(out.stderr_text.find("stdin is not a TTY — re-run with `cvn remote enable --yes` if you really mean it"),
            std::string::npos)
      << out.stderr_text;
  EXPECT_TRUE(fake.seen().empty());
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(RemoteCommand, EnableYesSendsOnlyTheFingerprintAndWritesAPrivateMarker) {
  EnrollFake fake;
  auto out = cvn({"remote", "enable", "--yes", "--read-only"}, fake.base());
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stdout_text,
            "\nThis will let your 127.0.0.1 dashboard READ your code graph and run read-only analysis on this machine "
            "(no shell, no file edits) when you start a `cvn` daemon. This is OFF by default; enabling it sends a "
            "single enrollment record to 127.0.0.1 and writes ~/.cvn/remote/enrolled.json. Run `cvn remote disable` "
            "to turn it off. Continue? [y/N]\n\n\nRemote console enabled for ann@box.\nEnrolled at: "
            "2026-05-06T07:08:09Z\nMarker: " +
                marker().string() +
                "\n\nThe agent will connect the next time a `cvn` daemon starts.\nRun `cvn remote disable` to turn "
                "it off.\n");
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"device_fp":"ann@box"})");
  EXPECT_EQ(seen[0].user_agent, "cvn/0.9.183");

  EXPECT_EQ(*base::read_file(marker()),
            "{\n  \"enrolled_at\": \"2026-05-06T07:08:09Z\",\n  \"device_fp\": \"ann@box\",\n  \"api_url\": \"" +
                fake.base() + "\",\n  \"read_only\": true\n}");
  struct stat info {};
  ASSERT_EQ(::stat(marker().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto status = cvn({"remote", "status"}, std::nullopt);
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_EQ(status.stdout_text, "enrolled\n  device_fp:   ann@box\n  enrolled_at: 2026-05-06T07:08:09Z\n  api_url:     " +
                                    fake.base() + "\n  marker:      " + marker().string() + "\n");
}

TEST_F(RemoteCommand, EnableTakesTheLocalClockWhenTheAnswerHasNoTextTime) {
  EnrollFake fake;
  fake.answer(201, R"({"enrolled_at":5})");
  auto out = cvn({"remote", "enable", "--yes"}, fake.base());
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  auto text = *base::read_file(marker());
  auto stored = nlohmann::json::parse(text)["enrolled_at"].get<std::string>();
  auto when = records::DateTime::parse_rfc3339(stored);
  ASSERT_TRUE(when) << stored;
  EXPECT_EQ(stored.back(), 'Z');
}

TEST_F(RemoteCommand, RejectedEnrollmentsNameTheStatusAndWriteNoMarker) {
  const std::tuple<int, std::string, std::string> cases[] = {
      {403, R"({"error":"device banned"})", "server rejected enrollment (403 Forbidden): device banned"},
      {500, "oops", "server rejected enrollment (500 Internal Server Error): unknown error"},
      {401, R"({"error":7})", "server rejected enrollment (401 Unauthorized): unknown error"},
  };
  EnrollFake fake;
  for (const auto& [status, body, message] : cases) {
    fake.answer(status, body);
    auto out = cvn({"remote", "enable", "--yes"}, fake.base());
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_NE(out.stderr_text.find(message), std::string::npos) << out.stderr_text;
    EXPECT_FALSE(fs::exists(marker()));
  }
}

TEST_F(RemoteCommand, WithoutAnEndpointEnableSendsNothingAndDisableStillRemoves) {
  auto out = cvn({"remote", "enable", "--yes"}, std::nullopt);
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_NE(out.stderr_text.find("no remote console endpoint configured — set CV_REMOTE_API_BASE"), std::string::npos)
      << out.stderr_text;
  EXPECT_FALSE(fs::exists(home_.path() / ".cvn"));

  home_.write(".cvn/remote/enrolled.json", R"({"enrolled_at":"t","device_fp":"d","api_url":"https://a"})");
  out = cvn({"remote", "disable"}, std::nullopt);
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stderr_text, "Warning: no remote console endpoint configured. Removing local marker anyway.\n");
  EXPECT_EQ(out.stdout_text, "Remote console disabled. Marker removed.\n");
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(RemoteCommand, DisableTellsTheServiceAndRemovesWhateverItAnswers) {
  std::string unreachable;
  {
    EnrollFake fake;
    unreachable = fake.base();  // nothing listens there once the fake is gone
    home_.write(".cvn/remote/enrolled.json", R"({"enrolled_at":"t","device_fp":"d","api_url":"https://a"})");
    auto out = cvn({"remote", "disable"}, fake.base());
    EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
    EXPECT_EQ(out.stdout_text, "Server enrollment removed.\nRemote console disabled. Marker removed.\n");
    auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "DELETE");
    EXPECT_EQ(seen[0].body, R"({"device_fp":"ann@box"})");

    fake.answer(404, "{}");
    out = cvn({"remote", "disable"}, fake.base());
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.stderr_text,
              "Warning: server returned 404 Not Found while un-enrolling. Removing local marker anyway.\n");
  }
  home_.write(".cvn/remote/enrolled.json", R"({"enrolled_at":"t","device_fp":"d","api_url":"https://a"})");
  auto out = cvn({"remote", "disable"}, unreachable);
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_TRUE(out.stderr_text.starts_with("Warning: could not reach " + unreachable + "/remote/enroll: "))
      << out.stderr_text;
  EXPECT_TRUE(out.stderr_text.ends_with(". Removing local marker anyway.\n")) << out.stderr_text;
  EXPECT_EQ(out.stdout_text, "Remote console disabled. Marker removed.\n");
  EXPECT_FALSE(fs::exists(marker()));
}

// `cvn remote enable` on a pseudo-terminal, as a user types at it: the
// disclosure and the prompt, then the typed answer.
struct TerminalRun {
  std::string output;
  int exit_code = -1;
};

TerminalRun enable_on_terminal(const fs::path& home, const std::string& api_base, const std::string& typed) {
  // Everything the child needs is built before the fork: the test process
  // has other threads (the fake), so the child only calls exec.
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view item(*entry);
    for (std::string_view dropped : {"HOME=", "USER=", "HOSTNAME=", "CV_REMOTE_API_BASE=", "CV_REMOTE_READONLY="})
      if (item.starts_with(dropped)) item = {};
    if (!item.empty()) env_text.emplace_back(item);
  }
  for (std::string added : {"HOME=" + home.string(), std::string("USER=ann"), std::string("HOSTNAME=box"),
                            "CV_REMOTE_API_BASE=" + api_base})
    env_text.push_back(std::move(added));
  std::vector<char*> envp;
  for (auto& item : env_text) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::string binary = testing_support::cvn_binary();
  std::string remote = "remote", enable = "enable";
  char* argv[] = {binary.data(), remote.data(), enable.data(), nullptr};

  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  TerminalRun run;
  if (pid < 0) return run;
  bool answered = false;
  for (;;) {
    pollfd watch{master, POLLIN, 0};
    if (::poll(&watch, 1, 15000) <= 0) break;  // a hung child fails the test below
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has closed the terminal
    run.output.append(buffer, static_cast<size_t>(got));
    if (!answered && run.output.find("> ") != std::string::npos) {
      (void)!::write(master, typed.data(), typed.size());
      answered = true;
    }
  }
  ::kill(pid, SIGKILL);  // no-op when it has exited
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

TEST_F(RemoteCommand, OnATerminalTheTypedAnswerDecides) {
  const std::tuple<std::string, bool> cases[] = {{" Yes \n", true}, {"y\n", true}, {"n\n", false}, {"\n", false},
                                                 {"sure\n", false}};
  for (const auto& [typed, enrolls] : cases) {
    EnrollFake fake;
    fs::remove(marker());
    const TerminalRun run = enable_on_terminal(home_.path(), fake.base(), typed);
    EXPECT_NE(run.output.find("Continue? [y/N]"), std::string::npos) << run.output;
    if (enrolls) {
      EXPECT_EQ(run.exit_code, 0) << run.output;
      EXPECT_NE(run.output.find("Remote console enabled for ann@box."), std::string::npos) << run.output;
      EXPECT_EQ(fake.seen().size(), 1u);
      EXPECT_TRUE(fs::exists(marker()));
    } else {
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_NE(run.output.find("Aborted. No marker written, no enrollment sent."), std::string::npos) << run.output;
      EXPECT_TRUE(fake.seen().empty());
      EXPECT_FALSE(fs::exists(marker()));
    }
  }
}

}  // namespace
