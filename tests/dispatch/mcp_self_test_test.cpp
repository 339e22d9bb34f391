// `cvn mcp self-test` from the built binary: the one JSON line, the memory
// server's health request (path, redirects, statuses) and the exit status.
#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "support/graph_service_fake.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeHttpServer;
using testing_support::FakeReply;

// Without a memos value, CV_MEMOS_SELF_HOSTED is named for removal from the child's environment,
// so that a value set in the shell running the tests cannot decide the result. A given string is
// passed on as it is, blank or not.
base::ProcessOutput self_test(const fs::path& cwd, std::optional<std::string> memos) {
  testing_support::CvnRun run{.args = {"mcp", "self-test"}, .cwd = cwd, .env = {{"HOME", cwd.string()}}};
  if (memos)
    run.env["CV_MEMOS_SELF_HOSTED"] = *memos;
  else
    run.unset_env.push_back("CV_MEMOS_SELF_HOSTED");
  return testing_support::run_cvn(run);
}

// Builds the expected line byte for byte: keys in alphabetical order, no spaces between them, one
// newline at the end. The overall ok is the AND of the two flags, so one failed check turns it
// false. The detail is pasted in without JSON escaping and must hold no quote or backslash.
std::string report(bool memory_ok, const std::string& detail, bool cwd_ok = true) {
  const bool ok = memory_ok && cwd_ok;
  return std::string(R"({"checks":[{"detail":"0.9.183","name":"binary_version","ok":true},{"detail":"","name":"cwd_readable","ok":)") +
         (cwd_ok ? "true" : "false") + R"(},{"detail":")" + detail + R"(","name":"memory_server","ok":)" +
         (memory_ok ? "true" : "false") + R"(}],"ok":)" + (ok ? "true" : "false") + R"(,"version":"0.9.183"})" + "\n";
}

TEST(McpSelfTest, WithoutAMemoryServerTheCheckIsSkipped) {
  testing_support::TempDir dir;
  // Three blanks count as unset, just like a variable that is absent.
  for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{"   "}}) {
    auto out = self_test(dir.path(), value);
    EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
    EXPECT_EQ(out.stdout_text, report(true, "skipped (no CV_MEMOS_SELF_HOSTED)"));
  }
}

TEST(McpSelfTest, TheHealthRequestDecides) {
  testing_support::TempDir dir;
  FakeHttpServer server;
  server.on("GET", "/health", FakeReply{.status = 200, .body = "ok"});
  server.on("GET", "/no-content/health", FakeReply{.status = 204});
  server.on("GET", "/down/health", FakeReply{.status = 503});
  server.on("GET", "/moved/health", FakeReply{.status = 301, .location = server.url() + "/health"});
  server.on("GET", "/loop/health", FakeReply{.status = 302, .location = server.url() + "/loop/health"});
  const std::string base = server.url();
  // The value goes into the environment, requested is the address the report must show, and ok
  // decides both the report and the exit status.
  struct Case {
    std::string value;
    std::string requested;
    bool ok;
  };
  // The report shows the first address asked, even when a redirect leads elsewhere: /moved keeps
  // its own address though /health gives the 200. A 204 is a failure, so a 2xx status alone is not
  // enough.
  const Case cases[] = {
      {base, base + "/health", true},
      {base + "/product/", base + "/health", true},  // same address as without the suffix
      {base + "//", base + "/health", true},
      {base + "/no-content", base + "/no-content/health", false},
      {base + "/down", base + "/down/health", false},
      {base + "/moved", base + "/moved/health", true},
      {base + "/loop", base + "/loop/health", false},  // more than five redirects
      {base + "/missing", base + "/missing/health", false},
  };
  for (const Case& c : cases) {
    auto out = self_test(dir.path(), c.value);
    EXPECT_EQ(out.exit_code, c.ok ? 0 : 1) << c.value;
    EXPECT_EQ(out.stdout_text, report(c.ok, c.requested)) << c.value;
    EXPECT_EQ(out.stderr_text, "") << c.value;
  }
  // The first request plus five followed redirects make 6. A single case of the table asks for
  // this path.
  EXPECT_EQ(server.count("GET", "/loop/health"), 6u);

  const std::string closed = "http://127.0.0.1:" + std::to_string(graph_service_testing::free_port());
  auto out = self_test(dir.path(), closed);
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.stdout_text, report(false, closed + "/health"));
}

// The switch words name this machine's memory server, as they do for the
// memory tools: never the address "true/health".
TEST(McpSelfTest, TheSwitchWordsProbeTheLocalMemoryServer) {
  testing_support::TempDir dir;
  // The exit status and the ok flag are left unchecked, since they depend on whether something
  // listens on port 8000 of the machine running the test.
  for (const std::string word : {"true", "TRUE", "yes", "1"}) {
    auto out = self_test(dir.path(), word);
    EXPECT_NE(out.stdout_text.find(R"("detail":"http://127.0.0.1:8000/health","name":"memory_server")"),
              std::string::npos)
        << word << ": " << out.stdout_text;
  }
}

TEST(McpSelfTest, ADeletedWorkingFolderFails) {
  testing_support::TempDir dir;
  // A subfolder is removed rather than the TempDir itself, which still has to serve as HOME.
  const fs::path gone = dir.path() / "gone";
  fs::create_directories(gone);
  // The child starts in the folder and the folder is removed under it by a
  // shell that then runs cvn from there.
  auto out = base::run_process({.argv = {"sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" mcp self-test", "sh",
                                         gone.string(), testing_support::cvn_binary()},
                                .set_env = {{"HOME", dir.path().string()}},
                                .unset_env = {"CV_MEMOS_SELF_HOSTED"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, 1);
  // The skipped memory check still passes, so the unreadable folder alone makes the overall ok
  // false.
  EXPECT_EQ(out->stdout_text, report(true, "skipped (no CV_MEMOS_SELF_HOSTED)", false));
}

}  // namespace
