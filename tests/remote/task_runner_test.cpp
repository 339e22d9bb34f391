// Console tasks in the real sandbox against a tool table with recording
// handlers: the step cap, the refusals, the fallback program, cancel and
// the chunked output.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "remote/task_runner.h"
#include "support/eventually.h"

namespace {

using nlohmann::json;

class Tasks : public ::testing::Test {
 protected:
  Tasks() {
    for (const char* name : {"code_overview", "code_hotspots", "code_search", "squad_conflicts", "code_rename"}) {
      tools_.set_handler(name, [this, name](mcp::McpServerState&, const json& args, mcp::RequestContext&) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::string(name) + " " + args.dump());
        if (std::string(name) == "code_search") return mcp::ToolResult(std::string("plain words"));
        return mcp::ToolResult(std::string(R"({"n":1})"));
      });
    }
  }
  std::vector<json> run(std::string intent, std::optional<std::uint64_t> max_steps = std::nullopt,
                        bool read_only = false, task_runner::TaskLimits limits = {}) {
    // The sender may outlive the test (a body past the wall-clock cap runs
    // on): it owns what it writes to.
    auto sink = sink_;
    task_runner::run_task(tools_, state_, [sink](json e) { sink->record(std::move(e)); },
                          {"t1", std::move(intent), max_steps}, read_only, limits);
    return sink_->events();
  }
  json done(const std::vector<json>& events) { return events.back()["data"]; }

  std::shared_ptr<mcp::McpServerState> state_ = std::make_shared<mcp::McpServerState>();
  mcp::ToolTable tools_;
  struct Sink {
    std::mutex mutex;
    std::vector<json> list;
    void record(json e) {
      std::lock_guard lock(mutex);
      list.push_back(std::move(e));
    }
    std::vector<json> events() {
      std::lock_guard lock(mutex);
      return list;
    }
    void clear() {
      std::lock_guard lock(mutex);
      list.clear();
    }
  };
  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST_F(Tasks, CapsAndScriptSelection) {
  EXPECT_EQ(task_runner::step_cap(std::nullopt), 50u);
  EXPECT_EQ(task_runner::step_cap(0), 1u);
  EXPECT_EQ(task_runner::step_cap(7), 7u);
  EXPECT_EQ(task_runner::step_cap(1000), 50u);
  EXPECT_EQ(task_runner::task_script("let me see"), "let me see");
  EXPECT_EQ(task_runner::task_script(""),
            "\n            globalThis.intent = \"\";\n            const overview = cvn.code.overview();\n"
            "            const hotspots = cvn.code.hotspots({ type: \"called\", limit: 5 });\n"
            "            return { intent: globalThis.intent, overview, hotspots };\n        ");
}

TEST_F(Tasks, ACapOfTwoRefusesTheThirdCall) {
  auto events = run(R"(const out = [];
    for (let i = 0; i < 3; i++) { try { out.push(cvn.call("code_overview", {})); } catch (e) { out.push(String(e.message || e)); } }
    return out;)",
                    2);
  EXPECT_EQ(events[0]["data"], (json{{"phase", "started"}, {"max_steps", 2}}));
  int tool_calls = 0, capped = 0;
  for (const auto& e : events) {
    if (e["kind"] == "tool_call") ++tool_calls;
    if (e["kind"] == "progress" && e["data"]["phase"] == "step_capped") ++capped;
  }
  EXPECT_EQ(tool_calls, 2);
  EXPECT_EQ(capped, 1);
  auto result = done(events);
  ASSERT_EQ(result["success"], true) << result;
  EXPECT_EQ(result["step"], 3);
  EXPECT_NE(result["result"].get<std::string>().find("step cap 2 exceeded"), std::string::npos) << result;
}

TEST_F(Tasks, RefusedToolsCountAsStepsAndTheModeNarrowsTheTable) {
  const std::string script = R"(const out = [];
    for (const name of ["cvn_run", "code_rename", "squad_conflicts", "code_search"]) {
      try { out.push(cvn.call(name, {})); } catch (e) { out.push(String(e.message || e)); }
    }
    return out;)";
  auto result = done(run(script));
  ASSERT_EQ(result["success"], true) << result;
  auto out = json::parse(result["result"].get<std::string>());
  EXPECT_NE(out[0].get<std::string>().find("cvn_run cannot be called from inside a task"), std::string::npos) << out;
  EXPECT_NE(out[1].get<std::string>().find("code_rename is not available inside a task (code-mode is read-only)"),
            std::string::npos)
      << out;
  EXPECT_EQ(out[3], "plain words");  // prose reaches the script as one JSON string
  EXPECT_EQ(result["step"], 4);
  EXPECT_EQ(calls_, (std::vector<std::string>{"squad_conflicts {}", "code_search {}"}));

  calls_.clear();
  sink_->clear();
  result = done(run(script, std::nullopt, true));
  out = json::parse(result["result"].get<std::string>());
  EXPECT_NE(out[2].get<std::string>().find("squad_conflicts is not available inside a task"), std::string::npos)
      << out;
  EXPECT_EQ(calls_, (std::vector<std::string>{"code_search {}"}));
}

TEST_F(Tasks, WordsRunTheFallbackProgram) {
  auto events = run("show me the hot spots");
  auto result = done(events);
  ASSERT_EQ(result["success"], true) << result;
  EXPECT_EQ(calls_, (std::vector<std::string>{"code_overview {}", R"(code_hotspots {"limit":5,"type":"called"})"}));
  auto value = json::parse(result["result"].get<std::string>());
  EXPECT_EQ(value["intent"], "show me the hot spots");
  EXPECT_EQ(value["overview"], (json{{"n", 1}}));

  sink_->clear();
  result = done(run("let me see"));
  EXPECT_EQ(result["success"], false);
  EXPECT_TRUE(result["error"].get<std::string>().starts_with("sandbox: ")) << result;
}

TEST_F(Tasks, LongResultsAreChunked) {
  auto events = run(R"(return "x".repeat(20000);)");
  std::vector<std::size_t> sizes;
  for (const auto& e : events)
    if (e["kind"] == "output") sizes.push_back(e["data"]["chunk"].get<std::string>().size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8192, 8192, 3618}));  // the JSON text with its quotes
}

TEST_F(Tasks, ACancelTakesEffectAtTheNextToolCall) {
  std::thread task([&] {
    run(R"(cvn.call("code_overview", {}); const t = Date.now(); while (Date.now() - t < 800) {} cvn.call("code_overview", {}); return 1;)");
  });
  ASSERT_TRUE(testing_support::eventually([&] {
    std::lock_guard lock(mutex_);
    return calls_.size() == 1;
  }));
  task_runner::cancel_task("t1");
  task_runner::cancel_task("not-running");
  task.join();
  EXPECT_EQ(sink_->events().back()["data"], (json{{"success", false}, {"cancelled", true}, {"step", 1}}));
}

TEST_F(Tasks, TheWallClockCapEndsTheWait) {
  auto result = done(run(R"(const t = Date.now(); while (Date.now() - t < 3000) {} return 1;)", std::nullopt, false,
                         {.wall_clock = std::chrono::seconds(1)}));
  EXPECT_EQ(result["timed_out"], true);
  EXPECT_EQ(result["error"], "task exceeded 1s wall-clock cap");
}

}  // namespace
