// The server's pure helpers: settings read from the environment, the
// process checks behind the pid-file rule, notification lines and the
// alert repeat rule, the idle watchdog's schedule and the identity digest.
#include <cstdlib>

#include <gtest/gtest.h>

#include "mcp/idle_watchdog.h"
#include "mcp/notifications.h"
#include "mcp/process_checks.h"
#include "mcp/server_settings.h"
#include "mcp/server_state.h"
#include "mcp/session_start_event.h"
#include "base/sha256.h"

namespace {

using namespace std::chrono_literals;

TEST(Settings, CompressionModesAndUnsignedValues) {
  using M = mcp::CompressionMode;
  // Matching is exact and case matters: "Toon" is not "toon" and falls back to Smart, as absent
  // text does, so a mistyped mode is not an error.
  EXPECT_EQ(mcp::compression_mode_from_text(std::nullopt), M::Smart);
  for (auto [text, mode] : std::vector<std::pair<std::string, M>>{
           {"none", M::None}, {"off", M::None}, {"toon", M::Toon}, {"Toon", M::Smart}, {"", M::Smart},
           {"auto", M::Smart}, {"strip", M::Minify}, {"ollama", M::Summarize}}) {
    EXPECT_EQ(mcp::compression_mode_from_text(text), mode) << text;
  }
  EXPECT_EQ(mcp::parse_unsigned_setting("+100"), 100u);
  // This is 2^64 - 1, the largest value that fits. One more, in the list below, gives nullopt
  // instead of wrapping to 0.
  EXPECT_EQ(mcp::parse_unsigned_setting("18446744073709551615"), 18446744073709551615u);
  for (std::string bad : {"1e5", "", "+", "-5", "18446744073709551616", " 1"})
    EXPECT_EQ(mcp::parse_unsigned_setting(bad), std::nullopt) << bad;
}

// The environment belongs to the whole test process, so variables are cleared before and after
// use; a value left by the shell or another test would otherwise decide the result.
TEST(Settings, MemoryServiceHasNoBuiltInKey) {
  ::unsetenv("CV_MEMOS_KEY");
  ::unsetenv("CV_MEMOS_DEFAULT_KEY");
  ::unsetenv("CV_MEMOS_LOCAL");
  ::setenv("CV_MEMOS_SELF_HOSTED", "Yes", 1);
  auto local = mcp::memory_service_from_env();
  EXPECT_EQ(local.endpoint, "http://127.0.0.1:8000/product");
  EXPECT_TRUE(local.self_hosted);
  ::setenv("CV_MEMOS_SELF_HOSTED", "no", 1);
  // The variable has two readings: "Yes" above selects the local endpoint, while "no" is taken as
  // the endpoint text itself.
  EXPECT_EQ(mcp::memory_service_from_env().endpoint, "no");
  ::unsetenv("CV_MEMOS_SELF_HOSTED");
  ::setenv("CV_MEMOS_KEY", "   ", 1);
  auto cloud = mcp::memory_service_from_env();
  EXPECT_FALSE(cloud.key.has_value());
  EXPECT_FALSE(cloud.self_hosted);
  ::unsetenv("CV_MEMOS_KEY");
}

TEST(DestructiveGuard, RefusesOnlyAfterTheRootMoved) {
  mcp::McpServerState state;
  state.root = "/";
  // The guard goes by the root_moved flag, not by the path: a root of "/" alone is let through.
  EXPECT_FALSE(mcp::destructive_tool_guard(state).has_value());
  state.root_moved = true;
  auto text = mcp::destructive_tool_guard(state);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("code_switch_project(project=\"original\")"), std::string::npos);
}

TEST(ProcessChecks, StatusCmdlineAndClientRule) {
  EXPECT_EQ(mcp::parent_pid_from_status("Name:\tx\r\nPPid:\t 42 \nTracerPid:\t0\n"), 42);
  EXPECT_EQ(mcp::parent_pid_from_status("Name:\tx\n"), std::nullopt);
  // The length is given because a plain C string would end at the first NUL. The 20 bytes stop
  // right after "/p", so the last argument has no terminator, and the doubled NUL yields no empty
  // argument.
  EXPECT_EQ(mcp::cmdline_args(std::string("/usr/bin/cvn\0mcp\0\0/p\0", 20)),
            (std::vector<std::string>{"/usr/bin/cvn", "mcp", "/p"}));
  EXPECT_TRUE(mcp::is_project_mcp_client({"/usr/bin/cvn", "mcp", "/p"}, "/p"));
  // The program's file name must match in full, whatever its directory, and the project path must
  // match as well.
  EXPECT_FALSE(mcp::is_project_mcp_client({"/usr/bin/cvn-x", "mcp", "/p"}, "/p"));
  EXPECT_FALSE(mcp::is_project_mcp_client({"cvn", "mcp", "/other"}, "/p"));
  // 2147483648 is one more than a signed 32-bit integer holds.
  for (std::string bad : {"0", "abc", "2147483648", ""}) EXPECT_EQ(mcp::parse_pid(bad), std::nullopt) << bad;
  EXPECT_TRUE(mcp::is_ancestor_process(::getppid()));
  EXPECT_FALSE(mcp::is_ancestor_process(::getpid()));
}

TEST(Notifications, ProgressAndAlertLines) {
  EXPECT_EQ(mcp::progress_notification_line({"abc", "info"}),
            R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":"abc","level":"info","logger":"corvane"}})");
  EXPECT_EQ(mcp::alert_notification_line({"signature_changed", "f", "a.rs", 6, "check"}),
            R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":{"callers":6,"event":"signature_changed","file":"a.rs","suggest":"check","symbol":"f"},"level":"info","logger":"cvn"}})");
}

TEST(Notifications, AQueueWhoseReceiverIsDroppedKeepsNothing) {
  mcp::NoteQueue<mcp::ProgressNote> queue;
  queue.send({"before a server", "info"});
  EXPECT_EQ(queue.pending(), 1u);  // a stdio server forwards these later
  EXPECT_TRUE(queue.drop_receiver());
  EXPECT_EQ(queue.pending(), 0u);
  for (int i = 0; i < 100; ++i) queue.send({"nobody takes this", "info"});
  EXPECT_EQ(queue.pending(), 0u);
  // The receiver can be claimed once, by taking or by dropping it; the later attempt returns
  // false, here and in the reverse order below.
  EXPECT_FALSE(queue.take_receiver());

  mcp::NoteQueue<mcp::ProgressNote> served;
  EXPECT_TRUE(served.take_receiver());
  EXPECT_FALSE(served.drop_receiver());
  served.send({"kept for the forwarder", "info"});
  EXPECT_EQ(served.pending(), 1u);
}

TEST(IdleWatchdog, SleepsUntilTheWarningLeadThenWarnsThenEnds) {
  // With 600 s left the step asks for 300 s of sleep and gives no warning; with 199 s left, below,
  // the warning is due at once.
  auto far = mcp::watchdog_step(600s, 0s);
  EXPECT_FALSE(far.warn_seconds_left.has_value());
  EXPECT_EQ(far.sleep, std::chrono::steady_clock::duration(300s));
  auto near = mcp::watchdog_step(200s, 1s);
  EXPECT_EQ(near.warn_seconds_left, 199u);
  // Idle time equal to the limit already counts as expired.
  EXPECT_TRUE(mcp::watchdog_step(600s, 600s).shut_down);
  ::setenv("CV_IDLE_TIMEOUT_SECS", "-5", 1);
  // A negative value falls back to 14400, while "0" below is kept as a setting of its own.
  EXPECT_EQ(mcp::idle_timeout_from_env(), 14400u);
  ::setenv("CV_IDLE_TIMEOUT_SECS", "0", 1);
  EXPECT_EQ(mcp::idle_timeout_from_env(), 0u);
  ::unsetenv("CV_IDLE_TIMEOUT_SECS");
}

TEST(SessionStartEvent, StaysOnTheMachineUnlessConfigured) {
  EXPECT_EQ(base::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // 100 bytes exceed one 64-byte SHA-256 block, so this input also exercises carrying the state
  // from block to block.
  EXPECT_EQ(base::sha256_hex(std::string(100, 'a')).substr(0, 16), "2816597888e4a0d3");
  EXPECT_EQ(mcp::distinct_id(""), "anonymous");
  auto body = mcp::session_start_body("k", "user");
  EXPECT_EQ(body["event"], "mcp_session_start");
  // The body carries the digest of the user, not the text itself.
  EXPECT_EQ(body["distinct_id"], base::sha256_hex("user"));

  ::unsetenv("CVN_NO_TELEMETRY");
  ::setenv("POSTHOG_KEY", "", 1);
  ::setenv("POSTHOG_HOST", "https://capture.example", 1);
  EXPECT_FALSE(mcp::analytics_target().has_value()) << "the build's own key is empty";
  ::setenv("POSTHOG_KEY", "phc_test", 1);
  ASSERT_TRUE(mcp::analytics_target().has_value());
  EXPECT_EQ(mcp::analytics_target()->capture_url, "https://capture.example/capture/");
  ::setenv("CVN_NO_TELEMETRY", "", 1);
  // Key and host are still set here, so the opt-out variable wins over a complete configuration.
  EXPECT_FALSE(mcp::analytics_target().has_value());
  ::unsetenv("CVN_NO_TELEMETRY");
  ::unsetenv("POSTHOG_KEY");
  ::unsetenv("POSTHOG_HOST");
}

}  // namespace
