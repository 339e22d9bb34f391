// Crash reports of real faults, end to end: a child process (this test
// binary started again with CVN_CRASH_TEST_CHILD set) sets up crash
// reporting and the panic hook the way start-up does, faults, and the
// report arrives at a local HTTP server standing in for the service.
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/panic.h"
#include "base/process.h"
#include "cli/crash_reporting.h"
#include "local_http_server.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using testing_support::HttpRequest;
using testing_support::LocalHttpServer;

// ---- the child side -------------------------------------------------------

[[noreturn]] void run_child_scenario(std::string_view scenario) {
  auto guard = main::init_crash_reporting();
  base::PanicHook successor = base::take_panic_hook();
  base::set_panic_hook([successor](const base::PanicInfo& info) { main::panic_hook(info, successor); });
  main::add_crash_breadcrumb({{"category", "http"},
                              {"message", "GET https://alice:hunter2@example.com/repo.git"},
                              {"data", {{"url", "https://api.example.com/v1/items?token=abc123"},
                                        {"headers", {{"Authorization", "Bearer sk-live-42"}, {"Accept", "*/*"}}}}}});
  if (scenario == "broken-pipe") base::panic("failed printing to stdout: Broken pipe (os error 32)");
  base::panic("test fault: the index went away");
}

// Runs before the test framework starts, and only in the child.
const bool kChildScenarioRan = [] {
  if (const char* scenario = ::getenv("CVN_CRASH_TEST_CHILD")) run_child_scenario(scenario);
  return false;
}();

// ---- the parent side ------------------------------------------------------

base::ProcessOutput run_child(const std::string& scenario, const std::string& dsn) {
  base::ProcessRequest request;
  request.argv = {std::filesystem::read_symlink("/proc/self/exe").string()};
  request.set_env = {{"CVN_CRASH_TEST_CHILD", scenario}, {"CV_SENTRY_DSN", dsn}, {"CV_ENV", "staging"}};
  request.timeout = std::chrono::seconds(30);
  auto output = base::run_process(request);
  EXPECT_TRUE(output) << output.error().message();
  return output ? *output : base::ProcessOutput{};
}

std::string dsn_for(const LocalHttpServer& server) {
  return "http://testkey@127.0.0.1:" + std::to_string(server.port()) + "/42";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void expect_only_standard_panic_message(const base::ProcessOutput& out) {
  EXPECT_EQ(out.term_signal, SIGABRT);
  EXPECT_FALSE(out.timed_out);
  EXPECT_NE(out.stderr_text.find("panicked at "), std::string::npos) << out.stderr_text;
  EXPECT_TRUE(out.stderr_text.ends_with("\ntest fault: the index went away\n")) << out.stderr_text;
  EXPECT_EQ(lines_of(out.stderr_text).size(), 3u) << "nothing besides the panic message:\n" << out.stderr_text;
}

TEST(CrashReportEndToEnd, PanicIsReportedThenPrintedThenAborts) {
  LocalHttpServer server;
  auto out = run_child("panic", dsn_for(server));
  expect_only_standard_panic_message(out);

  std::vector<HttpRequest> received = server.requests(1);
  ASSERT_EQ(received.size(), 1u);
  const HttpRequest& request = received[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/42/envelope/");
  EXPECT_EQ(request.headers.at("content-type"), "application/x-sentry-envelope");
  EXPECT_NE(request.headers.at("x-sentry-auth").find("sentry_key=testkey"), std::string::npos);

  std::vector<std::string> lines = lines_of(request.body);
  ASSERT_EQ(lines.size(), 3u) << request.body;
  auto header = nlohmann::json::parse(lines[0]);
  auto item = nlohmann::json::parse(lines[1]);
  auto event = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(header["dsn"], dsn_for(server));
  EXPECT_EQ(header["event_id"], event["event_id"]);
  EXPECT_EQ(item["type"], "event");
  EXPECT_EQ(item["length"], lines[2].size());

  EXPECT_EQ(event["release"], "cvn@0.9.183");
  EXPECT_EQ(event["environment"], "staging");
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["message"]["formatted"], "test fault: the index went away");
  auto frames = event["exception"]["values"][0]["stacktrace"]["frames"];
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(frames.back()["filename"].get<std::string>().ends_with("crash_report_end_to_end_test.cpp"));

  // The breadcrumb went out without its secrets.
  ASSERT_EQ(event["breadcrumbs"]["values"].size(), 1u);
  std::string crumb = event["breadcrumbs"]["values"][0].dump();
  for (const char* secret : {"hunter2", "alice", "abc123", "sk-live-42", "token="})
    EXPECT_EQ(crumb.find(secret), std::string::npos) << secret << " leaked in " << crumb;
  EXPECT_EQ(event["breadcrumbs"]["values"][0]["data"]["url"], "https://api.example.com/v1/items");
  EXPECT_EQ(event["breadcrumbs"]["values"][0]["data"]["headers"]["Accept"], "*/*");
}

TEST(CrashReportEndToEnd, ClosedPipeFaultExitsQuietlyWithoutReport) {
  LocalHttpServer server;
  auto out = run_child("broken-pipe", dsn_for(server));
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.stderr_text, "");
  EXPECT_TRUE(server.requests(0, std::chrono::milliseconds(200)).empty());
}

TEST(CrashReportEndToEnd, UnreachableOrHangingServiceChangesNothingForTheUser) {
  int closed_port;
  {
    LocalHttpServer gone;
    closed_port = gone.port();
  }
  expect_only_standard_panic_message(
      run_child("panic", "http://testkey@127.0.0.1:" + std::to_string(closed_port) + "/42"));

  // A service that takes the request and never answers holds the fault up
  // for the shutdown time-out only.
  LocalHttpServer hanging(LocalHttpServer::Mode::Hang);
  expect_only_standard_panic_message(run_child("panic", dsn_for(hanging)));
  EXPECT_EQ(hanging.requests(1).size(), 1u);
}

TEST(CrashReportEndToEnd, ProgramStartsWhateverTheDsnHolds) {
  LocalHttpServer server;
  testing_support::TempDir home;
  for (std::string dsn : {std::string(" 0"), std::string("not a dsn"), std::string("ftp://k@127.0.0.1/1"),
                          std::string("http://k@exa mple.com/1"), dsn_for(server)}) {
    // A dashboard for a project no registry names fails with an error
    // report: the client is closed before it is printed, and nothing else
    // appears.
    auto out = testing_support::run_cvn({.args = {"dashboard", "no-such-project"},
                                         .env = {{"CV_SENTRY_DSN", dsn}, {"HOME", home.path().string()}}});
    EXPECT_EQ(out.exit_code, 1) << dsn;
    EXPECT_EQ(out.stdout_text, "") << dsn;
    EXPECT_EQ(lines_of(out.stderr_text).size(), 1u) << dsn << ":\n" << out.stderr_text;
  }
  EXPECT_TRUE(server.requests(0, std::chrono::milliseconds(200)).empty()) << "no fault, no report";
}

}  // namespace
