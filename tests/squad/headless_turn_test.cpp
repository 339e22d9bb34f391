// Headless agent turns with a fake agent program (`CLAUDE_BIN`) that
// records its arguments and environment, prints canned stream-json and
// exits as told or waits: what a turn passes, what its completion records
// across two turns, one turn at a time, stops of live and stale turns, the
// sandbox flag as root and not, and the failure report.
#include "squad/headless_turn.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "cli/crash_reporting.h"
#include "squad/agent_runs.h"
#include "squad/budget.h"
#include "agent_squad_fixture.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using squad_testing::read_json;
using testing_support::eventually;

// The fake agent: turn n writes argv.n (NUL-separated) and env.n, waits while `hold`
// exists (or becomes `sleep 30` when `retitle` exists, as an agent program
// that rewrites its command line; ignores SIGTERM when `deaf` exists), prints a result with session s<n> and cost cost.n (0.5 when
// missing), and exits with the code in `exit` (0 when missing).
constexpr const char* kFakeClaude = R"(#!/bin/sh
d="$FAKE_DIR"
# Deaf before it shows it runs: a stop sent once argv.n exists must meet the trap.
[ -f "$d/deaf" ] && trap '' TERM
n=$(cat "$d/count" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$d/count"
for a in "$@"; do printf '%s\0' "$a"; done > "$d/argv.$n"
env > "$d/env.$n"
[ -f "$d/retitle" ] && exec sleep 30
while [ -f "$d/hold" ]; do sleep 0.05; done
echo '{"type":"system","subtype":"init","session_id":"s'$n'"}'
cost=$(cat "$d/cost.$n" 2>/dev/null || echo 0.5)
echo '{"type":"result","subtype":"success","session_id":"s'$n'","total_cost_usd":'$cost',"duration_ms":12}'
[ -f "$d/say" ] && cat "$d/say"
exit $(cat "$d/exit" 2>/dev/null || echo 0)
)";

void write_executable(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

class HeadlessTurn : public ::testing::Test {
 protected:
  HeadlessTurn() {
    fs::create_directories(fake_);
    fs::create_directories(bin_);
    write_executable(fake_ / "claude", kFakeClaude);
    env_.set("FAKE_DIR", fake_.string());
    env_.set("CLAUDE_BIN", (fake_ / "claude").string());
    env_.unset("IS_SANDBOX");
    env_.unset("CV_SENTRY_DSN");
    env_.set("PATH", bin_.string() + ":" + std::string(std::getenv("PATH")));
    fake_id("1000");
  }
  // `id -u` answers `uid`.
  void fake_id(const std::string& uid) { write_executable(bin_ / "id", "#!/bin/sh\necho " + uid + "\n"); }
  std::vector<std::string> lines(const std::string& file) const {
    std::vector<std::string> out;
    std::ifstream in(fake_ / file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::vector<std::string> argv(int turn) const {
    std::vector<std::string> out;
    std::ifstream in(fake_ / ("argv." + std::to_string(turn)));
    for (std::string word; std::getline(in, word, '\0');) out.push_back(word);
    return out;
  }
  std::string status() const { return squad::read_agent_status(squad_.root(), "a"); }
  bool settled() const { return status().starts_with("done:") || status().starts_with("failed:"); }
  void touch(const std::string& name, const std::string& text = "") const { std::ofstream(fake_ / name) << text; }
  std::optional<std::string> env_value(int turn, const std::string& name) const {
    for (const auto& line : lines("env." + std::to_string(turn)))
      if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
    return std::nullopt;
  }

  squad_testing::Squad squad_;
  testing_support::TempDir dir_;
  fs::path fake_ = dir_.path() / "fake";
  fs::path bin_ = dir_.path() / "bin";
  testing_support::ScopedEnv env_;
};

TEST_F(HeadlessTurn, TwoTurnsRecordTheSecondSessionAndBothCosts) {
  touch("cost.2", "0.25");
  ASSERT_TRUE(squad::run_agent_headless(squad_.root(), "a", "   "));
  ASSERT_TRUE(eventually([&] { return settled(); })) << status();
  EXPECT_EQ(status(), "done:0");
  auto first = argv(1);
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[0], "-p");
  EXPECT_NE(first[1].find("\n\nTask: a\n\n"), std::string::npos) << "a blank message gives the task prompt";
  EXPECT_EQ(std::vector<std::string>(first.begin() + 2, first.end()),
            (std::vector<std::string>{"--permission-mode", "bypassPermissions", "--output-format", "stream-json",
                                      "--verbose"}));
  EXPECT_EQ(env_value(1, "CVN_SQUAD_WINDOW"), "a");
  EXPECT_EQ(fs::canonical(fs::path(lines("env.1").empty() ? "" : *env_value(1, "PWD"))),
            fs::canonical(squad_.worktree("a")));

  ASSERT_TRUE(squad::run_agent_headless(squad_.root(), "a", "please rebase"));
  ASSERT_TRUE(eventually([&] { return settled() && fs::exists(fake_ / "argv.2"); }));
  ASSERT_TRUE(eventually([&] { return read_json(squad::agent_meta_path(squad_.root(), "a"))["session_id"] == "s2"; }));
  ASSERT_TRUE(eventually([&] { return squad::spend_total(squad_.root()) == 0.75; })) << squad::spend_total(squad_.root());
  auto second = argv(2);
  EXPECT_NE(second[1].find("A teammate says:\n"), std::string::npos);
  EXPECT_EQ(std::vector<std::string>(second.end() - 2, second.end()), (std::vector<std::string>{"--resume", "s1"}));

  auto meta = read_json(squad::agent_meta_path(squad_.root(), "a"));
  EXPECT_EQ(meta["cost_usd"], 0.25) << "the second turn's own result, not the first one in the log";
  EXPECT_EQ(meta["duration_ms"], 12);
  EXPECT_TRUE(meta["last_run_at"].is_number_integer());
  EXPECT_EQ(read_json(squad::spend_path(squad_.root()))["runs"], 2);
  EXPECT_EQ(squad::runs_last_hour(squad_.root()), 2);
  EXPECT_EQ(status(), "done:0");
}

TEST_F(HeadlessTurn, OneTurnAtATimeAndAStopIsKept) {
  touch("hold");
  ASSERT_TRUE(squad::run_agent_headless(squad_.root(), "a", ""));
  ASSERT_TRUE(eventually([&] { return fs::exists(fake_ / "argv.1"); }));
  std::string running = status();
  ASSERT_TRUE(running.starts_with("running:")) << running;
  pid_t pid = std::stoi(running.substr(8));

  auto again = squad::run_agent_headless(squad_.root(), "a", "more");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "agent @a is already running (pid " + std::to_string(pid) + ")");
  EXPECT_EQ(status(), running) << "a refused turn leaves the running status";
  EXPECT_EQ(squad::runs_last_hour(squad_.root()), 1) << "a refused turn records no start";

  EXPECT_TRUE(squad::stop_agent(squad_.root(), "a"));
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; })) << "the turn's group was signalled";
  ASSERT_TRUE(eventually([&] { return fs::exists(squad::agent_meta_path(squad_.root(), "a")); }));
  EXPECT_EQ(status(), "done:stopped") << "the completion keeps the stop";
}

TEST_F(HeadlessTurn, AStoppedTurnThatIgnoresTheSignalIsKilledAndBlocksANewTurnTillThen) {
  touch("hold");
  touch("deaf");
  ASSERT_TRUE(squad::run_agent_headless(squad_.root(), "a", ""));
  ASSERT_TRUE(eventually([&] { return fs::exists(fake_ / "argv.1"); }));
  pid_t pid = std::stoi(status().substr(8));

  EXPECT_TRUE(squad::stop_agent(squad_.root(), "a"));
  EXPECT_EQ(status(), "done:stopped");
  auto again = squad::run_agent_headless(squad_.root(), "a", "more");
  ASSERT_FALSE(again) << "a second turn would work in the same worktree beside the first";
  EXPECT_EQ(again.error().message(), "agent @a is still stopping (pid " + std::to_string(pid) +
                                         ") \u2014 try again in a few seconds");
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }, squad::kStopGrace + std::chrono::seconds(10)))
      << "the turn outlived its grace";
  EXPECT_EQ(status(), "done:stopped");

  fs::remove(fake_ / "hold");
  ASSERT_TRUE(squad::run_agent_headless(squad_.root(), "a", "more")) << "once it is gone a turn may start";
  ASSERT_TRUE(eventually([&] { return status() == "done:0"; })) << status();
  EXPECT_EQ(lines("count"), std::vector<std::string>{"2"});
}

TEST_F(HeadlessTurn, TwoStartsAtOnceStartOneTurn) {
  touch("hold");
  std::vector<base::Status> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&] { result = squad::run_agent_headless(squad_.root(), "a", ""); });
  for (auto& thread : threads) thread.join();
  int started = 0;
  for (const auto& result : results) {
    if (result) ++started;
    else EXPECT_TRUE(result.error().message().starts_with("agent @a is already running (pid ")) << result.error().message();
  }
  EXPECT_EQ(started, 1);
  EXPECT_EQ(squad::runs_last_hour(squad_.root()), 1);
  ASSERT_TRUE(eventually([&] { return fs::exists(fake_ / "env.1"); }));
  squad::stop_agent(squad_.root(), "a");
  ASSERT_TRUE(eventually([&] { return fs::exists(squad::agent_meta_path(squad_.root(), "a")); }));
  EXPECT_EQ(lines("count"), std::vector<std::string>{"1"});
}

TEST_F(HeadlessTurn, ATurnThatRewritesItsCommandLineIsStillStopped) {
  touch("retitle");
  ASSERT_TRUE(squad::run_agent_headless(squad_.root(), "a", ""));
  std::string running = status();
  ASSERT_TRUE(running.starts_with("running:")) << running;
  pid_t pid = std::stoi(running.substr(8));
  ASSERT_TRUE(eventually([&] { return base::read_file("/proc/" + std::to_string(pid) + "/cmdline")->starts_with("sleep"); }));
  squad::stop_agent(squad_.root(), "a");
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }));
  ASSERT_TRUE(eventually([&] { return fs::exists(squad::agent_meta_path(squad_.root(), "a")); }));
  EXPECT_EQ(status(), "done:stopped");
}

TEST_F(HeadlessTurn, StopSignalsOnlyALiveTurnOfOurs) {
  pid_t sleeper = ::fork();
  if (sleeper == 0) {
    ::execlp("sleep", "sleep", "30", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(sleeper, 0);
  fs::create_directories(squad::agents_dir(squad_.root()));
  for (const std::string& text : std::vector<std::string>{"running:0", "running:-1", "running:1",
                                                         "running:" + std::to_string(sleeper), "running:abc",
                                                         "running:", "done:0"}) {
    SCOPED_TRACE(text);
    std::ofstream(squad::agent_status_path(squad_.root(), "a")) << text << "\n";
    EXPECT_FALSE(squad::stop_agent(squad_.root(), "a")) << "nothing was signalled";
    EXPECT_EQ(status(), text) << "a stale status is left alone";
  }
  // A turn record naming the pid with another start time is a reused pid.
  std::ofstream(squad::agents_dir(squad_.root()) / "a.turn") << sleeper << " 1";
  std::ofstream(squad::agent_status_path(squad_.root(), "a")) << "running:" << sleeper;
  squad::stop_agent(squad_.root(), "a");
  EXPECT_EQ(status(), "running:" + std::to_string(sleeper));
  EXPECT_EQ(::kill(sleeper, 0), 0) << "an unrelated process survives";
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

TEST_F(HeadlessTurn, TheSandboxFlagFollowsTheUserAsRoot) {
  struct Case {
    const char* name;
    const char* uid;
    std::optional<std::string> user_value;
    const char* run_mode;
    std::optional<std::string> passed;
  };
  const Case cases[] = {
      {"not root", "1000", std::nullopt, nullptr, "1"},
      {"root, unset", "0", std::nullopt, nullptr, std::nullopt},
      {"root, the user's own", "0", "yes", nullptr, "yes"},
      {"plan only", "1000", std::nullopt, "safe\n", std::nullopt},
  };
  int turn = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_id(c.uid);
    if (c.user_value) env_.set("IS_SANDBOX", *c.user_value);
    else env_.unset("IS_SANDBOX");
    if (c.run_mode) std::ofstream(squad_.conductor() / "run_mode") << c.run_mode;
    ASSERT_TRUE(squad::run_agent_headless(squad_.root(), "a", ""));
    ++turn;
    ASSERT_TRUE(eventually([&] { return settled() && fs::exists(fake_ / ("env." + std::to_string(turn))); }));
    ASSERT_TRUE(eventually([&] { return !lines("env." + std::to_string(turn)).empty(); }));
    EXPECT_EQ(env_value(turn, "IS_SANDBOX"), c.passed);
    EXPECT_EQ(argv(turn)[3], c.run_mode ? "plan" : "bypassPermissions");
    ASSERT_TRUE(eventually([&] { return status().starts_with("done:"); }));
  }
}

TEST_F(HeadlessTurn, RefusalsAndStartFailures) {
  // Not in the roster: nothing written, no start recorded.
  auto missing = squad::run_agent_headless(squad_.root(), "nobody", "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "agent @nobody not found");
  EXPECT_FALSE(fs::exists(squad::agent_status_path(squad_.root(), "nobody")));
  EXPECT_EQ(squad::runs_last_hour(squad_.root()), 0);
  // A window that is no plain file name never names a file.
  EXPECT_FALSE(squad::run_agent_headless(squad_.root(), "../x", ""));

  // Over budget: the status says so and nothing starts.
  squad_testing::write_json(squad::budget_path(squad_.root()), {{"limit_usd", 1}});
  squad_testing::write_json(squad::spend_path(squad_.root()), {{"total_usd", 2}});
  auto refused = squad::run_agent_headless(squad_.root(), "a", "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "budget reached ($2.00 of $1.00)");
  EXPECT_EQ(status(), "failed:budget");
  EXPECT_FALSE(fs::exists(fake_ / "count"));
  fs::remove(squad::budget_path(squad_.root()));

  // A squad made for another agent program gets no turn of Claude Code in
  // its member's worktree; one whose backend is a path to Claude Code runs
  // it (CLAUDE_BIN unset).
  const fs::path roster = squad_.root() / ".conductor/swarm.json";
  json squad_file = read_json(roster);
  squad_file["backend"] = "aider --yes";
  squad_testing::write_json(roster, squad_file);
  auto other = squad::run_agent_headless(squad_.root(), "a", "");
  ASSERT_FALSE(other);
  EXPECT_TRUE(other.error().message().starts_with("agent @a runs 'aider --yes': ")) << other.error().message();
  EXPECT_FALSE(fs::exists(fake_ / "count"));
  EXPECT_EQ(squad::runs_last_hour(squad_.root()), 0);
  squad_file["backend"] = (fake_ / "claude").string() + " --model x";
  squad_testing::write_json(roster, squad_file);
  env_.unset("CLAUDE_BIN");
  auto through_path = squad::run_agent_headless(squad_.root(), "a", "");
  ASSERT_TRUE(through_path) << through_path.error().message();
  ASSERT_TRUE(eventually([&] { return settled(); })) << status();
  EXPECT_EQ(status(), "done:0");
  EXPECT_TRUE(fs::exists(fake_ / "argv.1"));
  squad_file.erase("backend");
  squad_testing::write_json(roster, squad_file);

  // A program that cannot start: its status, and the start still counts.
  env_.set("CLAUDE_BIN", (dir_.path() / "no-such-claude").string());
  auto failed = squad::run_agent_headless(squad_.root(), "a", "");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("failed to launch claude (")) << failed.error().message();
  EXPECT_TRUE(status().starts_with("failed:claude not found (")) << status();
  EXPECT_EQ(squad::runs_last_hour(squad_.root()), 2);
}

TEST_F(HeadlessTurn, AFailedRunIsReportedWithoutItsCredentials) {
  testing_support::FakeHttpServer sentry;
  sentry.on("POST", "/api/7/envelope/", testing_support::FakeReply{200, "{}"});
  std::string address = sentry.url();
  env_.set("CV_SENTRY_DSN", "http://publickey@" + address.substr(std::string("http://").size()) + "/7");
  auto guard = main::init_crash_reporting();
  ASSERT_TRUE(guard);
  touch("exit", "3");
  touch("say", "fetching https://bob:hunter2@example.com/x\nAuthorization: Bearer sk-live-123\n");
  ASSERT_TRUE(squad::run_agent_headless(squad_.root(), "a", ""));
  ASSERT_TRUE(eventually([&] { return settled(); }));
  EXPECT_EQ(status(), "failed:exit 3");
  ASSERT_TRUE(eventually([&] { return sentry.count("POST", "/api/7/envelope/") == 1; }));
  std::string body = sentry.requests().front().body;
  EXPECT_NE(body.find("squad agent @a run failed (exit 3)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("component":"squad_agent")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("agent.window":"a")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("exit_code":3)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("cvn_mcp_failed":false)"), std::string::npos) << body;
  EXPECT_EQ(body.find("hunter2"), std::string::npos) << body;
  EXPECT_EQ(body.find("sk-live-123"), std::string::npos) << body;
  guard.reset();
}

TEST(AgentRuns, ResultEventsAndFailures) {
  auto event = squad::find_result_event(
      "not json\r\n{\"type\":\"system\"}\n{\"result\":\"ok\",\"session_id\":\"x\"}\n{\"type\":\"result\","
      "\"total_cost_usd\":9}\n");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->session_id, "x");
  EXPECT_EQ(event->total_cost_usd, 0) << "the first result wins, a missing cost is 0";
  EXPECT_FALSE(squad::find_result_event("{\"type\":\"assistant\"}\n"));
  auto large = squad::find_result_event(R"({"type":"result","duration_ms":18446744073709551615})");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->duration_ms, 0);

  EXPECT_FALSE(squad::agent_failure("w", 0, "{\"type\":\"result\"}\n"));
  auto model = squad::agent_failure("w", 0, R"({"type":"result","subtype":"error_max_turns"})");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->message, "squad agent @w: model returned an error");
  auto mcp = squad::agent_failure("w", 0, R"({"mcp_servers":[{"name":"corvane","status":"failed"}]})");
  ASSERT_TRUE(mcp);
  EXPECT_EQ(mcp->message, "squad agent @w: cvn MCP failed to connect \u2014 ran without code_* tools");
  std::string many;
  for (int i = 1; i <= 20; ++i) many += "line " + std::to_string(i) + "\n";
  auto exit = squad::agent_failure("w", -1, many);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->message, "squad agent @w run failed (exit -1)");
  EXPECT_TRUE(exit->log_tail.starts_with("line 6\n"));
  EXPECT_TRUE(exit->log_tail.ends_with("line 20"));
}

}  // namespace
