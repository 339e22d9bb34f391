// The squad's budget: the gate's and a headless turn's refusals over tables
// of budgets and ledgers, the ledgers' updates (concurrent ones included),
// and the gate itself in a served agent worktree through the built
// `cvn mcp`.
#include "squad/budget.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "squad/agent_runs.h"
#include "agent_squad_fixture.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "workspace/process_signals.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using squad_testing::now_seconds;
using squad_testing::read_json;
using squad_testing::write_json;

// One row of the table that drives both the direct checks and the served gate. A row holds a
// budget, the two ledgers and the refusals expected from them; the rows are written to disk, then
// the gate's sentence, the headless turn's error and the answers of a running server are compared
// with the same row. Ledger updates are tested apart, from one thread and from eight. The served
// tests start a child process, do the handshake and then call tools while the files change under
// it.
struct BudgetCase {
  const char* name;
  json budget;
  json spend;    // null: no ledger
  json runrate;  // null: no ledger
  std::string refusal;  // a part of the gate's refusal; empty: allowed
  std::string turn_error;  // the turn's error; empty: allowed
};

std::vector<BudgetCase> budget_cases() {
  // Run times are relative to this moment, so a row is good for a short while: the entry 3595
  // seconds old leaves the hour five seconds later.
  std::int64_t now = now_seconds();
  // Reaching a limit is enough: 10 of 10 is refused, 9.999 is not, although it would print as
  // $10.00. A limit that is zero, negative or text sets none, and a ceiling written 2.0 is ignored
  // because it is not an integer. A run exactly 3600 seconds old no longer counts, one in the
  // future does. In "odd runs" a fraction, a text and a number beyond the signed 64-bit range are
  // passed over.
  return {
      {"limit reached", {{"limit_usd", 10}}, {{"total_usd", 10}}, nullptr, "spend budget ($10.00 of $10.00)",
       "budget reached ($10.00 of $10.00)"},
      {"just below", {{"limit_usd", 10}}, {{"total_usd", 9.999}}, nullptr, "", ""},
      {"two decimals", {{"limit_usd", 10}}, {{"total_usd", 12.5}}, nullptr, "($12.50 of $10.00)",
       "budget reached ($12.50 of $10.00)"},
      {"zero limit", {{"limit_usd", 0}}, {{"total_usd", 10}}, nullptr, "", ""},
      {"negative limit", {{"limit_usd", -1}}, {{"total_usd", 10}}, nullptr, "", ""},
      {"text limit", {{"limit_usd", "10"}}, {{"total_usd", 10}}, nullptr, "", ""},
      {"rate reached", {{"max_per_hour", 2}}, nullptr, {{"runs", {now - 10, now - 3595}}},
       "run-rate limit (2 runs in the last hour)", "rate limit reached (2 runs in the last hour)"},
      {"an hour old", {{"max_per_hour", 2}}, nullptr, {{"runs", {now - 10, now - 3600}}}, "", ""},
      {"future counts", {{"max_per_hour", 1}}, nullptr, {{"runs", {now + 100}}}, "(1 runs",
       "rate limit reached (1 runs in the last hour)"},
      {"float ceiling", {{"max_per_hour", 2.0}}, nullptr, {{"runs", {now, now}}}, "", ""},
      {"zero ceiling", {{"max_per_hour", 0}}, nullptr, {{"runs", {now, now}}}, "", ""},
      {"odd runs", {{"max_per_hour", 1}}, nullptr, {{"runs", {1.5 * now, "x", 18446744073709551615ull}}}, "", ""},
      {"budget not an object", json::array({1}), {{"total_usd", 10}}, nullptr, "", ""},
  };
}

void write_case(const fs::path& root, const BudgetCase& c) {
  fs::create_directories(root / ".conductor");
  // Cases share one root, so the ledgers of the case before are removed first; a null column must
  // mean that no file is there.
  fs::remove(root / ".conductor/spend.json");
  fs::remove(root / ".conductor/runrate.json");
  write_json(squad::budget_path(root), c.budget);
  if (!c.spend.is_null()) write_json(squad::spend_path(root), c.spend);
  if (!c.runrate.is_null()) write_json(squad::runrate_path(root), c.runrate);
}

TEST(SquadBudget, RefusalsFollowTheBudgetAndLedgers) {
  testing_support::TempDir dir;
  // The times are taken afresh for every case, so a slow run cannot age an
  // entry out of its hour.
  for (size_t i = 0; i < budget_cases().size(); ++i) {
    BudgetCase c = budget_cases()[i];
    SCOPED_TRACE(c.name);
    write_case(dir.path(), c);
    auto refusal = squad::squad_budget_refusal(dir.path());
    auto turn = squad::headless_turn_refusal(dir.path());
    // An empty refusal stands for both checks: neither the gate nor a headless turn may object.
    if (c.refusal.empty()) {
      EXPECT_FALSE(refusal) << *refusal;
      EXPECT_FALSE(turn) << turn->error;
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
      EXPECT_TRUE(refusal->starts_with("Corvane: this squad "));
      ASSERT_TRUE(turn);
      EXPECT_EQ(turn->error, c.turn_error);
      // The status follows from which limit was hit: an error starting with "budget" goes with
      // failed:budget, the run rate with failed:ratelimit.
      EXPECT_EQ(turn->status, c.turn_error.starts_with("budget") ? "failed:budget" : "failed:ratelimit");
    }
  }
}

TEST(SquadBudget, LedgerUpdates) {
  testing_support::TempDir dir;
  fs::path root = dir.path();
  // A cost of zero or less is not recorded at all: not even the ledger file is created.
  squad::add_spend(root, 0);
  squad::add_spend(root, -1);
  EXPECT_FALSE(fs::exists(squad::spend_path(root)));
  squad::add_spend(root, 0.25);
  auto spend = read_json(squad::spend_path(root));
  EXPECT_EQ(spend["runs"], 1);
  EXPECT_EQ(spend["total_usd"], 0.25);
  EXPECT_TRUE(spend["updated_at"].is_number_integer());
  EXPECT_EQ(base::read_file(squad::spend_path(root))->find(' '), std::string::npos) << "compact, one line";

  // Starts: elements that are no integers are dropped, old ones too.
  std::int64_t now = now_seconds();
  // Of the five entries one survives: the fraction, the text and the oversized number are no
  // usable integers, and now - 4000 is older than an hour. With the new start the ledger holds
  // two.
  write_json(squad::runrate_path(root), {{"runs", {1.5, "x", 18446744073709551615ull, now - 4000, now - 5}}});
  squad::record_run_start(root);
  auto runs = read_json(squad::runrate_path(root))["runs"];
  ASSERT_EQ(runs.size(), 2u) << runs.dump();
  EXPECT_EQ(runs[0], now - 5);
  // The clock may have moved on a second since `now` was read, so the new entry can be later but
  // not earlier.
  EXPECT_GE(runs[1].get<std::int64_t>(), now);
  EXPECT_EQ(squad::runs_last_hour(root), 2);
}

TEST(SquadBudget, ConcurrentCostsAreAllRecorded) {
  testing_support::TempDir dir;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread updates both ledgers by reading, changing and writing a file. An update lost
    // between two threads would show as fewer than 8 runs or less than 8 * 0.5 = 4.0 dollars.
    threads.emplace_back([&] {
      squad::add_spend(dir.path(), 0.5);
      squad::record_run_start(dir.path());
    });
  }
  for (auto& thread : threads) thread.join();
  auto spend = read_json(squad::spend_path(dir.path()));
  EXPECT_EQ(spend["runs"], 8);
  EXPECT_DOUBLE_EQ(spend["total_usd"].get<double>(), 4.0);
  EXPECT_EQ(read_json(squad::runrate_path(dir.path()))["runs"].size(), 8u);
}

// The gate of an agent's own MCP server.
class ServedBudget : public ::testing::Test {
 protected:
  // Home, runtime and cache folders point into the test's own folder, so the child does not work
  // with those of the user running the tests.
  std::map<std::string, std::string> env() const {
    return {{"HOME", (dir_.path() / "h").string()},
            {"XDG_RUNTIME_DIR", (dir_.path() / "run").string()},
            {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
            {"CVN_NO_TELEMETRY", "1"},
            {"CV_TEXT_PROVIDER", "none"}};
  }
  static std::string request(int id, const std::string& method, const json& params) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
  }
  // Lines with another id or none, such as notifications, are skipped, up to 50 lines. A timeout
  // or a closed stream marks the test failed and returns null, which callers must expect.
  json answer(mcp_testing::McpChild& child, int id) {
    for (int i = 0; i < 50; ++i) {
      auto line = child.receive(60s);
      if (!line) break;
      auto value = json::parse(*line, nullptr, false);
      if (value.is_object() && value.contains("id") && value["id"] == id) return value;
    }
    ADD_FAILURE() << "no answer " << id << "\n" << child.stderr_text();
    return nullptr;
  }
  // The handshake has to come before any tool call: initialize, its answer, then the notification,
  // which carries no id and gets no reply.
  void open(mcp_testing::McpChild& child) {
    child.send(request(1, "initialize", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                                         {"clientInfo", {{"name", "agent"}, {"version", "1"}}}}));
    ASSERT_TRUE(answer(child, 1).is_object());
    child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }
  // The text answered, or the error's message.
  std::string call(mcp_testing::McpChild& child, const std::string& tool) {
    const int id = next_id_++;
    child.send(request(id, "tools/call", {{"name", tool}, {"arguments", json::object()}}));
    json reply = answer(child, id);
    // A reply without a result is returned as its JSON text, which begins with a brace; a check
    // that the text starts with the refusal therefore passes for a normal result alone.
    if (reply.contains("result")) return reply["result"]["content"][0]["text"].get<std::string>();
    return reply.dump();
  }
  testing_support::TempDir dir_;
  // Id 1 belongs to the initialize request.
  int next_id_ = 2;
};

TEST_F(ServedBudget, AnAgentsServerIsRefusedOverBudgetButMaySpeak) {
  squad_testing::Squad squad;
  fs::path tree = squad.worktree("a");
  std::ofstream(tree / "m.py") << "def f():\n    return 1\n";
  mcp_testing::McpChild child(tree, env());
  open(child);
  // No budget file exists yet, so this call shows the tool working before the gate has anything to
  // refuse.
  std::string allowed = call(child, "code_toc");
  EXPECT_EQ(allowed.find("Corvane: this squad"), std::string::npos) << allowed;
  EXPECT_EQ(allowed.find("error"), std::string::npos) << allowed;

  // The budget and ledgers are read on every call: each case counts at the
  // next call of the same server.
  for (size_t i = 0; i < budget_cases().size(); ++i) {
    BudgetCase c = budget_cases()[i];
    SCOPED_TRACE(c.name);
    write_case(squad.root(), c);
    std::string text = call(child, "code_toc");
    if (c.refusal.empty()) {
      EXPECT_EQ(text.find("Corvane: this squad"), std::string::npos) << text;
    } else {
      EXPECT_TRUE(text.starts_with("Corvane: this squad")) << text;
      EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
      // The agent can always report.
      EXPECT_EQ(call(child, "squad_say").find("Corvane: this squad"), std::string::npos);
    }
  }
}

TEST_F(ServedBudget, TheDaemonsSessionsAreGatedToo) {
  squad_testing::Squad squad;
  fs::path tree = squad.worktree("a");
  std::ofstream(tree / "m.py") << "def f():\n    return 1\n";
  // The first row has spent $10 of $10, so the gate is closed before the session starts.
  write_case(squad.root(), budget_cases().front());  // over budget
  mcp_testing::McpChildOptions options{.through_launcher = true};
  options.stderr_path = dir_.path() / "daemon.err";
  mcp_testing::McpChild child(tree, env(), {}, options);
  open(child);
  EXPECT_TRUE(call(child, "code_toc").starts_with("Corvane: this squad has reached its spend budget"));
  // The ledger keeps its $10; raising the limit to 50 in the budget file opens the gate for the
  // running session.
  squad_testing::write_json(squad::budget_path(squad.root()), {{"limit_usd", 50}});
  EXPECT_EQ(call(child, "code_toc").find("Corvane: this squad"), std::string::npos) << "a raised limit counts at once";
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
  // The daemon outlives its client: the test ends the one it started.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    // /proc also holds entries that are not processes; names that are no pid are skipped.
    auto pid = workspace::parse_pid(entry.path().filename().string());
    if (!pid) continue;
    auto words = workspace::process_command_line(*pid);
    // The served folder must match too, so daemons of other projects or tests keep running. The
    // size check comes first because words[4] is read below.
    if (words.size() >= 5 && words[0] == testing_support::cvn_binary() && words[1] == "daemon" &&
        words[2] == "_serve" && words[4] == tree.native())
      ::kill(*pid, SIGKILL);
  }
}

TEST_F(ServedBudget, PlainProjectsAndTheMainCheckoutAreNeverRefused) {
  squad_testing::Squad squad;
  write_case(squad.root(), budget_cases().front());  // over budget
  testing_support::TempDir plain;
  std::ofstream(plain.path() / "m.py") << "x = 1\n";
  // The main checkout holds the exhausted budget itself and is still served: the gate applies to
  // agent worktrees. The plain folder has no squad at all.
  for (const fs::path& root : {fs::path(squad.root()), plain.path()}) {
    SCOPED_TRACE(root.string());
    mcp_testing::McpChild child(root, env());
    open(child);
    std::string text = call(child, "code_toc");
    EXPECT_EQ(text.find("Corvane: this squad"), std::string::npos) << text;
  }
}

}  // namespace
