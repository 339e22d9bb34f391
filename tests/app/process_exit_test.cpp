// Commands end with their own status whatever work runs beside them: the
// start-up update check of `cvn mcp`, `cvn watch` and `cvn serve` is still
// reading a registry stand-in's slow answer when the command is done, and
// the process must not end by a signal (the normal exit's library clean-up
// used to run under the check's thread: a few runs in every thirty ended by
// SIGSEGV, the check still loading or starting libcurl).
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::FakeHttpServer;
using testing_support::FakeReply;

TEST(BackgroundWorkAtExit, CommandsEndWithTheirOwnStatusWhileTheUpdateCheckReadsASlowAnswer) {
  testing_support::TempDir dir;
  FakeHttpServer registry;
  // About three seconds for the whole answer: longer than any command here.
  registry.on("GET", "/@corvane/cli/latest", FakeReply{.body = R"({"version":"0.9.183"})", .trickle = 20ms});
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"mcp", "self-test"}, 0},
      {{"watch", (dir.path() / "no-such-project").string()}, 1},
  };
  for (const Case& command : cases) {
    for (int run = 0; run < 30; ++run) {
      SCOPED_TRACE(command.args.front() + " run " + std::to_string(run));
      // A home of its own each time, so the check is always due.
      const fs::path home = dir.path() / ("home" + std::to_string(run) + command.args.front());
      fs::create_directories(home);
      auto out = testing_support::run_cvn({.args = command.args,
                                           .cwd = dir.path(),
                                           .env = {{"HOME", home.string()},
                                                   {"CVN_NPM_REGISTRY", registry.url()},
                                                   {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
                                                   {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}},
                                           .unset_env = {"CV_MEMOS_SELF_HOSTED"}});
      ASSERT_EQ(out.term_signal, 0) << out.stderr_text;
      ASSERT_EQ(out.exit_code, command.status) << out.stderr_text;
    }
  }
}

}  // namespace
