// The update check that start-up runs, against a fake npm registry: once a
// day, the cache it keeps, silence on every failure, and the question on a
// real terminal (tmux on the test's own server) with its three answers.
#include "integration/startup_update_check.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/process.h"
#include "conductor/tmux_fixture.h"
#include "integration/sri_integrity.h"
#include "integration/npm_registry.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/run_cvn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/check_cache_record.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeHttpServer;
using testing_support::FakeReply;

// The tests drive the start-up check in three ways: background_check called in the test process
// with its standard error captured, cvn as a child process without a terminal, and cvn in a tmux
// pane where keys are sent to it. A fake registry supplies the answers and counts the requests,
// which shows whether the check asked or used its cache. HOME points into a temporary folder, so
// the cache file there is the state that carries over from one run to the next within a test.
std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class BackgroundCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The check runs in this very process, so its home folder and registry are set through the
    // environment before the first call.
    env_.set("HOME", home_.path().string());
    env_.set("CVN_NPM_REGISTRY", registry_.url());
  }
  std::string run_check() {
    ::testing::internal::CaptureStderr();
    // What the check prints has to be written before it returns, since the capture ends right
    // after.
    update_check::background_check();
    return ::testing::internal::GetCapturedStderr();
  }
  // Reads the file anew on each call, so the tests see what the check stored and not a copy held
  // in memory.
  integration::CheckCache cache() const { return integration::load_check_cache(integration::check_cache_path()); }
  void set_cache(integration::CheckCache value) const {
    ASSERT_TRUE(integration::save_check_cache(integration::check_cache_path(), value));
  }

  testing_support::TempDir home_;
  testing_support::ScopedEnv env_;
  FakeHttpServer registry_;
};

constexpr const char* kNotice = "[corvane] v1.0.0 is available (you have v0.9.183). Run `cvn update`.\n";

TEST_F(BackgroundCheck, AsksOnceADayAndRemembersTheAnswer) {
  // The blanks around the version are deliberate: it must be stored and announced as 1.0.0 without
  // them.
  registry_.on("GET", "/@corvane/cli/latest", FakeReply{.body = R"({"version":" 1.0.0 "})"});
  // Never checked: due. The answer is remembered and announced.
  EXPECT_EQ(run_check(), kNotice);
  EXPECT_EQ(cache().latest_seen, "1.0.0");
  // A few seconds are allowed between the check's own time stamp and this one.
  EXPECT_LE(now() - cache().last_check, 5);
  EXPECT_EQ(registry_.count("GET", "/@corvane/cli/latest"), 1u);
  // Within the day: the cached answer, no request.
  EXPECT_EQ(run_check(), kNotice);
  EXPECT_EQ(registry_.count("GET", "/@corvane/cli/latest"), 1u);
  // A day and a second later: asked again.
  set_cache({now() - 86401, "0.9.0"});
  // A day has 86400 seconds, so the 86401 set above is just past it. The answer equals the running
  // version: nothing is announced, yet it replaces 0.9.0 in the cache.
  registry_.on("GET", "/@corvane/cli/latest", FakeReply{.body = R"({"version":"0.9.183"})"});
  EXPECT_EQ(run_check(), "");
  EXPECT_EQ(cache().latest_seen, "0.9.183");
  EXPECT_EQ(registry_.count("GET", "/@corvane/cli/latest"), 2u);
  // A cache that does not read counts as never checked; it is kept aside
  // when the answer replaces it.
  home_.write(".cvn/version_check.json", "{not json");
  registry_.on("GET", "/@corvane/cli/latest", FakeReply{.body = R"({"version":"1.0.0"})"});
  const std::string printed = run_check();
  // The message about the unreadable cache comes first, so the notice is looked for at the end.
  EXPECT_TRUE(printed.ends_with(kNotice)) << printed;
  EXPECT_NE(printed.find("could not be read; a copy is kept at"), std::string::npos) << printed;
  EXPECT_EQ(cache().latest_seen, "1.0.0");
}

TEST_F(BackgroundCheck, FailedAndSlowAnswersChangeNothing) {
  // 90000 seconds are 25 hours, so the check is due and really asks. 0.9.100 is below the running
  // 0.9.183, so the cached value gives no notice of its own.
  const integration::CheckCache old{now() - 90000, "0.9.100"};
  // The first reply holds a good version under status 500, so the status has to be judged before
  // the body. The third is blank once trimmed and counts as no version.
  const FakeReply failures[] = {
      FakeReply{.status = 500, .body = R"({"version":"2.0.0"})"},
      FakeReply{.body = R"({"name":"x"})"},
      FakeReply{.body = R"({"version":"   "})"},
      FakeReply{.body = "<html>"},
  };
  for (const FakeReply& reply : failures) {
    set_cache(old);
    registry_.on("GET", "/@corvane/cli/latest", reply);
    EXPECT_EQ(run_check(), "") << reply.body;
    // The comparison covers the time of the last check too: a failed one does not count as done,
    // and the next start asks again.
    EXPECT_EQ(cache(), old) << reply.body;
  }
  set_cache(old);
  // The answer would come after 6 seconds, but the check has to return within 4, so it must give
  // up by itself.
  registry_.on("GET", "/@corvane/cli/latest", FakeReply{.body = R"({"version":"2.0.0"})", .delay = std::chrono::seconds(6)});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_check(), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_EQ(cache(), old);
}

// A stop signal meant for a long-running command must reach the command,
// not the check's thread (where nothing handles it and the default action
// would end the process by the signal), even while the check waits on the
// registry.
TEST(BackgroundCheckThread, AStopSignalStillEndsTheCommandCleanly) {
  testing_support::TempDir dir;
  FakeHttpServer registry;
  // The registry never answers, which keeps the check waiting while the signal arrives.
  registry.on("GET", "/@corvane/cli/latest", FakeReply{.hang = true});
  const fs::path project = dir.write("proj/main.py", "def main():\n    return 1\n").parent_path();
  // This is the child's whole environment; apart from PATH nothing is taken over from the test.
  const std::vector<std::string> env_text = {
      "HOME=" + (dir.path() / "home").string(), "CVN_CACHE_ROOT=" + (dir.path() / "cache").string(),
      "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(), "CVN_NPM_REGISTRY=" + registry.url(),
      "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  std::vector<char*> envp;
  // The pointers lead into the strings of env_text, which must stay unchanged until the spawn. The
  // list ends with a null pointer, as posix_spawn requires.
  for (const auto& entry : env_text) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string binary = testing_support::cvn_binary();
  const std::string project_text = project.string();
  char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("watch"), const_cast<char*>(project_text.c_str()),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (dir.path() / "watch.err").string();
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The child's standard error goes to a file, so that a failed check below can show it.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The check waits on the registry, and the watcher is running.
  const bool waiting = testing_support::eventually([&] {
    // Both are needed: the request shows that the check is waiting, the pid file that the command
    // has started. An earlier signal would not test the two together.
    return registry.count("GET", "/@corvane/cli/latest") == 1 && fs::exists(project / ".cvn/watch.pid");
  });
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Checked only after the signal and the wait; failing sooner would leave the watcher running
  // after the test.
  ASSERT_TRUE(waiting) << base::read_file(log).value_or("");
  // A process ended by the default action of SIGTERM has no exit status, so WIFEXITED tells a
  // clean stop from that.
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << base::read_file(log).value_or("");
}

TEST(ForegroundCheck, WithoutATerminalNothingIsAskedOrPrinted) {
  testing_support::TempDir home;
  FakeHttpServer registry;
  registry.on("GET", "/@corvane/cli/latest", FakeReply{.body = R"({"version":"1.0.0"})"});
  auto out = testing_support::run_cvn(
      {.args = {"list"}, .env = {{"HOME", home.path().string()}, {"CVN_NPM_REGISTRY", registry.url()}}});
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stderr_text.find("[corvane]"), std::string::npos);
  // No request at all: without a terminal the check does not even ask the registry, and the newer
  // release it offers goes unnoticed.
  EXPECT_EQ(registry.requests().size(), 0u);
}

// The question on a terminal: cvn runs in a tmux pane of the test's own
// server, from a hard link of its own so that a yes may replace it.
class ForegroundQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"bin", "home", "tmp"}) fs::create_directories(dir_.path() / folder);
    exe_ = dir_.path() / "bin" / "cvn";
    std::error_code ec;
    fs::create_hard_link(testing_support::cvn_binary(), exe_, ec);
    if (ec) fs::copy_file(testing_support::cvn_binary(), exe_);
    const fs::path tree = dir_.path() / "tree";
    ASSERT_TRUE(base::write_file_atomically(tree / "package/bin/cvn", "#!/bin/sh\necho new\n"));
    const fs::path archive = dir_.path() / "cvn.tgz";
    ASSERT_TRUE(base::run_process({.argv = {"tar", "czf", archive.string(), "-C", tree.string(), "package"}})->success());
    const std::string tarball = *base::read_file(archive);
    registry_.on("GET", "/@corvane/cli/latest", FakeReply{.body = R"({"version":"1.0.0"})"});
    // The digest is made from the same bytes that are served below, so an accepted update passes
    // verification.
    registry_.on("GET", "/@corvane/" + std::string(update_check::platform_package()) + "/1.0.0",
                 FakeReply{.body = R"({"dist":{"tarball":")" + registry_.url() + R"(/cvn.tgz","integrity":")" +
                                   update_check::sha512_integrity(tarball) + "\"}}"});
    registry_.on("GET", "/cvn.tgz", FakeReply{.body = tarball, .content_type = "application/octet-stream"});
  }

  // Runs `cvn <command>` in a pane, answers the question and gives the
  // pane's text once the command has ended.
  std::string answer(const std::string& session, const std::string& keys, const std::string& command = "list",
                     const std::string& question = "Install now? [y/N]") {
    // The shell takes the arguments after its script as $0 and $1, here the program and the
    // command, so neither needs quoting inside the script. EXIT= marks the end and shows the exit
    // code. The sleep keeps the pane open so that its text can still be read. At 200 columns the
    // long question stays on one line, where a plain search finds it.
    auto started = tmux_.run({"new-session", "-d", "-s", session, "-x", "200", "-y", "30",
                              "-e", "HOME=" + (dir_.path() / "home").string(),
                              "-e", "TMPDIR=" + (dir_.path() / "tmp").string(),
                              "-e", "CVN_NPM_REGISTRY=" + registry_.url(),
                              "sh", "-c", "\"$0\" \"$1\"; echo \"EXIT=$?\"; sleep 600", exe_.string(), command});
    EXPECT_TRUE(started.success()) << started.stderr_text;
    EXPECT_TRUE(tmux_.pane_shows(session, question)) << tmux_.pane(session);
    // With -l tmux types the text as it stands instead of looking it up as key names. Empty keys
    // send Enter alone, which is the default answer.
    if (!keys.empty()) tmux_.run({"send-keys", "-t", session, "-l", keys});
    tmux_.run({"send-keys", "-t", session, "Enter"});
    EXPECT_TRUE(tmux_.pane_shows(session, "EXIT=")) << tmux_.pane(session);
    std::string text = tmux_.pane(session);
    tmux_.end_session(session);
    return text;
  }

  testing_support::TempDir dir_;
  // Built from dir_, so it has to be declared after it.
  conductor_testing::TmuxServer tmux_{dir_.path() / "tmux-dir"};
  FakeHttpServer registry_;
  fs::path exe_;
};

TEST_F(ForegroundQuestion, YesUpdatesAndEndsTheOthersGoOn) {
  const std::string question = "[corvane] v1.0.0 is available (you have v0.9.183). Install now? [y/N]";
  const std::string skipped = "[corvane] Skipped. Run `cvn update` later if you change your mind.";
  // Enter alone and "n" both decline, since [y/N] makes no the default.
  for (const std::string keys : {"", "n"}) {
    SCOPED_TRACE("answer '" + keys + "'");
    // Each run is due again: the cache says never.
    fs::remove(dir_.path() / "home/.cvn/version_check.json");
    // The answer is part of the session name, giving "q" and "qn", so the runs do not share a
    // pane.
    const std::string pane = answer("q" + keys, keys);
    EXPECT_NE(pane.find(question), std::string::npos) << pane;
    EXPECT_NE(pane.find(skipped), std::string::npos) << pane;
    EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Updated"), std::string::npos) << pane;
    EXPECT_NE(pane.find("No projects registered yet."), std::string::npos) << pane;  // the command ran
  }
  EXPECT_EQ(registry_.count("GET", "/cvn.tgz"), 0u);

  fs::remove(dir_.path() / "home/.cvn/version_check.json");
  // The earlier runs left the program in place, so it can still ask. A capital Y counts as yes.
  const std::string pane = answer("qy", "Y");
  EXPECT_NE(pane.find("✓ Updated to cvn 1.0.0"), std::string::npos) << pane;
  EXPECT_NE(pane.find("[corvane] Re-run your command to use v1.0.0."), std::string::npos) << pane;
  // The exit code is 0 although the command did not run: the update itself is the success
  // reported.
  EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("No projects registered yet."), std::string::npos) << pane;  // the old command did not run
  EXPECT_EQ(base::read_file(exe_).value_or(""), "#!/bin/sh\necho new\n");
  EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp"));
}

TEST_F(ForegroundQuestion, UpdateAsksYesByDefault) {
  const std::string question = "Install cvn 1.0.0? [Y/n]";
  // Here [Y/n] makes yes the default, so declining takes a typed "n".
  std::string pane = answer("un", "n", "update", question);
  EXPECT_NE(pane.find("Cancelled."), std::string::npos) << pane;
  EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
  EXPECT_EQ(registry_.count("GET", "/cvn.tgz"), 0u);
  // `cvn update` runs no start-up check: no cache was written.
  EXPECT_FALSE(fs::exists(dir_.path() / "home/.cvn/version_check.json"));

  // Enter alone accepts. The declined run before it changed nothing, so the same program can be
  // asked again.
  pane = answer("uy", "", "update", question);
  EXPECT_NE(pane.find("✓ Updated to cvn 1.0.0"), std::string::npos) << pane;
  EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
  EXPECT_EQ(base::read_file(exe_).value_or(""), "#!/bin/sh\necho new\n");
}

}  // namespace
