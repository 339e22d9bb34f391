// Console plans against a tool table with recording handlers and real
// actions under `sh`: the step forms, the read-only matrix and the events.
#include <gtest/gtest.h>

#include "remote/plan_runner.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

class Plans : public ::testing::Test {
 protected:
  Plans() {
    state_->root = root_.path();
    for (const char* name : {"code_search", "code_exec", "squad_conflicts", "code_context"}) {
      tools_.set_handler(name, [this, name](mcp::McpServerState&, const json& args, mcp::RequestContext&) {
        calls_.push_back(std::string(name) + " " + args.dump());
        return mcp::ToolResult(std::string(name) + " result");
      });
    }
    tools_.set_handler("code_get", [](mcp::McpServerState&, const json&, mcp::RequestContext&) {
      return mcp::ToolResult(std::unexpected(std::string("no such node")));
    });
  }
  std::vector<json> run(std::vector<json> steps, bool read_only) {
    std::vector<json> events;
    task_runner::run_plan(tools_, state_, [&](json e) { events.push_back(std::move(e)); }, "p", steps, read_only);
    return events;
  }
  // The step_done data of each step, in order.
  static std::vector<json> step_results(const std::vector<json>& events) {
    std::vector<json> done;
    for (const auto& e : events)
      if (e["kind"] == "step_done") done.push_back(e["data"]);
    return done;
  }

  testing_support::TempDir root_;
  std::shared_ptr<mcp::McpServerState> state_ = std::make_shared<mcp::McpServerState>();
  mcp::ToolTable tools_;
  std::vector<std::string> calls_;
};

TEST_F(Plans, AnEmptyPlanStartsAndEnds) {
  auto events = run({}, false);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dump(), R"({"data":{"total_steps":0},"id":"p","kind":"step_start","type":"plan_event"})");
  EXPECT_EQ(events[1].dump(), R"({"data":{"ok":true,"steps":0},"id":"p","kind":"done","type":"plan_event"})");
}

TEST_F(Plans, ToolStepsStreamTheirResultAndFailuresDoNotStopThePlan) {
  auto events = run({json{{"tool", "code_search"}}, json{{"tool", "code_get"}, {"args", {{"id", 1}}}},
                     json{{"tool", "code_context"}, {"args", {{"code", "1"}}}}},
                    false);
  EXPECT_EQ(calls_, (std::vector<std::string>{"code_search {}", R"(code_context {"code":"1"})"}));
  EXPECT_EQ(events[1].dump(),
            R"({"data":{"spec":{"tool":"code_search"},"step":0},"id":"p","kind":"step_start","type":"plan_event"})");
  EXPECT_EQ(events[2].dump(), R"({"data":{"chunk":"code_search result","step":0},"id":"p","kind":"output","type":"plan_event"})");
  EXPECT_EQ(step_results(events), (std::vector<json>{{{"step", 0}, {"ok", true}},
                                                      {{"step", 1}, {"ok", false}, {"error", "no such node"}},
                                                      {{"step", 2}, {"ok", true}}}));
  EXPECT_EQ(events.back()["data"], (json{{"ok", false}, {"steps", 3}}));
}

TEST_F(Plans, ReadOnlyRunsOnlyTheConsolesReadOnlyTools) {
  root_.write(".cvn/actions.json", R"([{"name":"hi","command":"echo hi"}])");
  const std::vector<json> steps{json{{"tool", "code_search"}}, json{{"tool", "code_exec"}},
                                json{{"tool", "squad_conflicts"}}, json{{"action", "hi"}}, json("rm -rf /")};
  const json read_only_refusal = std::string(task_runner::kReadOnlyStepRefusal);
  auto events = run(steps, true);
  EXPECT_EQ(calls_, (std::vector<std::string>{"code_search {}"}));
  auto results = step_results(events);
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0]["ok"], true);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(results[i]["error"], read_only_refusal) << i;

  calls_.clear();
  results = step_results(run(steps, false));
  EXPECT_EQ(calls_, (std::vector<std::string>{"code_search {}", "code_exec {}", "squad_conflicts {}"}));
  EXPECT_EQ(results[3], (json{{"step", 3}, {"ok", true}, {"code", 0}, {"timed_out", false}, {"error", nullptr}}));
  EXPECT_EQ(results[4], (json{{"step", 4}, {"ok", false}, {"error", std::string(task_runner::kRawShellRefusal)}}));
}

TEST_F(Plans, ActionStepsForwardOutputAndJudgeTheExit) {
  root_.write(".cvn/actions.json", R"([{"name":"three","command":"echo out; exit 3"}])");
  auto events = run({json{{"action", "three"}}, json{{"action", "nope"}}}, false);
  std::vector<json> outputs;
  for (const auto& e : events)
    if (e["kind"] == "output") outputs.push_back(e["data"]);
  EXPECT_EQ(outputs, (std::vector<json>{{{"step", 0}, {"stream", "stdout"}, {"chunk", "out\n"}}}));
  EXPECT_EQ(step_results(events),
            (std::vector<json>{{{"step", 0}, {"ok", false}, {"code", 3}, {"timed_out", false}, {"error", nullptr}},
                               {{"step", 1}, {"ok", false}, {"code", 0}, {"timed_out", false}, {"error", "unknown action"}}}));
  EXPECT_EQ(events.back()["data"], (json{{"ok", false}, {"steps", 2}}));
}

TEST(ChunkText, PiecesNeverSplitACharacterAndJoinBack) {
  EXPECT_EQ(task_runner::chunk_text("", 4), (std::vector<std::string>{""}));
  EXPECT_EQ(task_runner::chunk_text("abcd", 4), (std::vector<std::string>{"abcd"}));
  EXPECT_EQ(task_runner::chunk_text("abcdefghi", 4), (std::vector<std::string>{"abcd", "efgh", "i"}));
  // "é" is two bytes: a cut between them moves back before it.
  EXPECT_EQ(task_runner::chunk_text("abcé", 4), (std::vector<std::string>{"abc", "é"}));
  EXPECT_FALSE(task_runner::console_read_only_tool("squad_conflicts"));
  EXPECT_TRUE(task_runner::console_read_only_tool("code_search"));
  EXPECT_FALSE(task_runner::console_read_only_tool("code_exec"));
}

}  // namespace
