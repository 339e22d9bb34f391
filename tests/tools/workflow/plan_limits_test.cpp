// How long the plan tools may run: the limits they register in the tool
// table, and a wait that answers its time-out at the time-out, or before
// the request's own end when that comes first; and the most sub-plans one
// plan may have.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <regex>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "support/scoped_env.h"
#include "tools/workflow/plan_tools.h"
#include "tools/workflow/register_plan_tools.h"
#include "tools/workflow/served_repository.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using mcp::RequestLimit;

// Checks the plan tools' time limits and size cap from both ends: first the limits the table
// computes from a call's arguments, then real waits and creations against a temporary repository.
// The later tests share a fixture that builds a fresh project, and each one needs a plan created
// first, because its id is read out of the creation answer. Some go through a served process;
// those that need their own request deadline call the handlers directly.
TEST(WorkflowLimits, ToolsRegisterTheLimitsTheirWaitsNeed) {
  mcp::ToolTable table;
  handlers_workflow::register_plan_tools(table);
  // A wait gets its time-out plus 10 s: 1.5 gives 11.5 s, 5000 is capped at 600 and gives 610 s,
  // -4 counts as 0, and the string "60" falls back to the default 300. A waiting dispatch gets 15
  // s on top: 60 gives 75 s, the default 1800 gives 1815 s, and 1e300 is capped at 86400. Without
  // wait set to true, a dispatch keeps the session's default.
  const std::vector<std::tuple<std::string, json, RequestLimit>> cases{
      {"code_plan_wait", {{"plan_id", "x"}}, RequestLimit::fixed(310s)},
      {"code_plan_wait", {{"plan_id", "x"}, {"timeout_secs", 5000}}, RequestLimit::fixed(610s)},
      {"code_plan_wait", {{"plan_id", "x"}, {"timeout_secs", 1.5}}, RequestLimit::fixed(11500ms)},
      {"code_plan_wait", {{"plan_id", "x"}, {"timeout_secs", -4}}, RequestLimit::fixed(10s)},
      {"code_plan_wait", {{"plan_id", "x"}, {"timeout_secs", "60"}}, RequestLimit::fixed(310s)},
      {"code_plan_dispatch", {{"wait", true}}, RequestLimit::fixed(1815s)},
      {"code_plan_dispatch", {{"wait", true}, {"timeout_secs", 60}}, RequestLimit::fixed(75s)},
      {"code_plan_dispatch", {{"wait", true}, {"timeout_secs", 1e300}}, RequestLimit::fixed(86415s)},
      {"code_plan_dispatch", {{"wait", false}}, RequestLimit::session_default()},
      {"code_plan_dispatch", json::object(), RequestLimit::session_default()},
      {"code_plan_merge", json::object(), RequestLimit::session_default()},
      {"squad_launch", {{"task", "x"}}, RequestLimit::fixed(600s)},
      {"squad_add_member", json::object(), RequestLimit::fixed(600s)},
      {"squad_status", json::object(), RequestLimit::session_default()},
  };
  // Tool names repeat in the table, so the arguments are printed to tell which case failed.
  for (const auto& [name, arguments, limit] : cases)
    EXPECT_EQ(table.limit_for(name, arguments), limit) << name << " " << arguments.dump();
}

class PlanWaitEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "home");
    workflow_testing::make_repository(root(), {{"a.txt", "a\n"}});
  }
  // The project is a subfolder, so worktrees placed beside it still land inside the temporary
  // directory.
  fs::path root() const { return dir_.path() / "project"; }
  testing_support::TempDir dir_;
};

// The first look finds the sub-plan pending, and the 30 s poll must then be shortened to the 2 s
// that remain.
TEST_F(PlanWaitEnd, TheLastSleepEndsAtTheTimeOut) {
  workflow_testing::Server server(root(), dir_.path() / "home");
  const std::string created = server.call("code_plan", {{"sub_plans", json::array({{{"name", "a"}}})}}).text;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(created, match, std::regex("^Plan created: ([0-9a-f]{8})")));
  // Timing starts after the plan is made, so creating its worktree does not count.
  const auto start = std::chrono::steady_clock::now();
  auto answer = server.call("code_plan_wait", {{"plan_id", match[1].str()}, {"timeout_secs", 2}, {"poll_secs", 30}});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(answer.ok);
  // Nothing is dispatched, so the sub-plan stays Pending and only the time-out can end the wait.
  EXPECT_EQ(answer.text, "Timeout after 2s — 0/1 sub-plans complete.\n\n  a — Pending");
  // A full poll would have slept 30 s past the first look.
  EXPECT_LT(took, 20s);
}

TEST_F(PlanWaitEnd, ARequestEndingFirstStillGetsTheTimeOutAnswer) {
  testing_support::ScopedEnv env;
  for (const auto& [name, value] : workflow_testing::base_env(dir_.path() / "home")) env.set(name, value);
  auto state = mcp::server_state_new(root());
  auto created = handlers_plan::code_plan(*state, {{"sub_plans", json::array({{{"name", "a"}}})}});
  ASSERT_TRUE(created.has_value()) << created.error();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(*created, match, std::regex("^Plan created: ([0-9a-f]{8})")));
  // Built only after the plan exists, so that setup uses none of the 3 s. With looks at about 0 s
  // and 2 s, a further full poll would end near 4 s, past the deadline.
  mcp::RequestContext context(mcp::RequestContext::Clock::now() + 3s);
  auto answer = handlers_plan::code_plan_wait(*state, {{"plan_id", match[1].str()}, {"poll_secs", 2}}, context);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // The seconds are matched loosely because they depend on when the request's end cuts the wait
  // short.
  EXPECT_TRUE(std::regex_match(*answer, std::regex("Timeout after [0-9]+s — 0/1 sub-plans complete\\.\n\n  a — Pending")))
      << *answer;
  EXPECT_LT(mcp::RequestContext::Clock::now(), context.deadline());
}

// A wait that cannot be meant is refused at once, before the plan is
// looked at; zero still looks once.
TEST_F(PlanWaitEnd, ANegativeOrUnreadableTimeOutIsRefusedAtOnce) {
  testing_support::ScopedEnv env;
  for (const auto& [name, value] : workflow_testing::base_env(dir_.path() / "home")) env.set(name, value);
  auto state = mcp::server_state_new(root());
  auto created = handlers_plan::code_plan(*state, {{"sub_plans", json::array({{{"name", "a"}}})}});
  ASSERT_TRUE(created.has_value()) << created.error();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(*created, match, std::regex("^Plan created: ([0-9a-f]{8})")));
  const std::string id = match[1].str();
  // The second value is the JSON text expected in the message, so the string keeps its quotes. The
  // registered limits tolerate a negative or a string; the refusal comes from the tool itself.
  const std::vector<std::pair<json, std::string>> refused{
      {-5, "-5"}, {-0.25, "-0.25"}, {"10", "\"10\""}, {true, "true"}, {json::array({1}), "[1]"}};
  for (const auto& [timeout, shown] : refused) {
    // With no deadline on the request, a quick return can only come from the refusal.
    auto context = mcp::RequestContext::unlimited();
    const auto start = std::chrono::steady_clock::now();
    auto answer = handlers_plan::code_plan_wait(*state, {{"plan_id", id}, {"timeout_secs", timeout}}, context);
    ASSERT_FALSE(answer.has_value()) << timeout.dump() << ": " << *answer;
    EXPECT_EQ(answer.error(),
              "'timeout_secs' must be zero (look once) or a positive number of seconds, got " + shown);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  }
  auto context = mcp::RequestContext::unlimited();
  auto once = handlers_plan::code_plan_wait(*state, {{"plan_id", id}, {"timeout_secs", 0}}, context);
  ASSERT_TRUE(once.has_value()) << once.error();
  EXPECT_EQ(*once, "Timeout after 0s — 0/1 sub-plans complete.\n\n  a — Pending");
}

// Each sub-plan is a branch and a worktree: a list past the cap is refused
// whole, by code_plan before any plan exists and by code_plan_update
// before the stored plan grows.
class SubPlanCap : public PlanWaitEnd {};

// The cap is tried on a new plan, with 5000 names, and on a stored one, where the total counts and
// not just the list sent.
TEST_F(SubPlanCap, TooManySubPlansMakeNothing) {
  workflow_testing::Server server(root(), dir_.path() / "home");
  auto many = [](std::size_t count, const std::string& prefix) {
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i) list.push_back({{"name", prefix + std::to_string(i)}});
    return list;
  };
  auto refused = server.call("code_plan", {{"title", "huge"}, {"sub_plans", many(5000, "s")}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("too many sub-plans: 5000 asked for, at most 64 per plan"), std::string::npos)
      << refused.text;
  // Git prints one line per branch, so a single newline means only the starting branch exists.
  const std::string branches = workflow_testing::git(root(), {"branch", "--list"});
  EXPECT_EQ(std::count(branches.begin(), branches.end(), '\n'), 1) << branches;
  // Passing an error code makes a missing plans folder an empty loop instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root() / ".cvn/plans", ec))
    EXPECT_NE(entry.path().extension(), ".json") << entry.path();

  const std::string created = server.call("code_plan", {{"sub_plans", many(2, "a")}}).text;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(created, match, std::regex("^Plan created: ([0-9a-f]{8})")));
  const fs::path stored = root() / ".cvn/plans" / (match[1].str() + ".json");
  // The stored text is kept to show below that the refused update did not alter the file.
  const std::string before = workflow_testing::read_file(stored);
  // 63 more names would bring the plan to 65.
  auto grown = server.call("code_plan_update", {{"plan_id", match[1].str()}, {"sub_plans", many(63, "b")}});
  EXPECT_FALSE(grown.ok);
  // The 63 new names alone would fit under 64; adding the two stored ones gives the 65 reported.
  EXPECT_NE(grown.text.find("too many sub-plans: 65 asked for"), std::string::npos) << grown.text;
  EXPECT_EQ(workflow_testing::read_file(stored), before);
}

}  // namespace
