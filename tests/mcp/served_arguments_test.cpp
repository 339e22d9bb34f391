// The built `cvn mcp` over its pipes, as an agent meets it: a call with an
// argument its tool does not list, or a value of a type it does not allow,
// is refused as a tool error naming it (with the argument meant), by
// `tools/call` and by a script alike, rather than answered as if the
// argument had not been given; and a call the
// client cancels gets no answer while the calls after it are answered.
#include <chrono>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using mcp_testing::answer_to;
using mcp_testing::tool_call;

class ServedArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two files with a function of the same name, each called from a file
    // of its own: a dropped `file` hint would show the callers of both.
    dir.write("project/a.py", "def f():\n    return 1\n");
    dir.write("project/b.py", "def f():\n    return 2\n");
    dir.write("project/use_a.py", "from a import f\n\n\ndef use_a():\n    return f()\n");
    dir.write("project/use_b.py", "from b import f\n\n\ndef use_b():\n    return f()\n");
  }
  std::filesystem::path project() const { return dir.path() / "project"; }

  testing_support::TempDir dir;
};

TEST_F(ServedArguments, AnUnknownArgumentIsRefusedWithTheOneMeant) {
  mcp_testing::McpChild child(project(), {{"CV_NO_DAEMON", "1"}});
  mcp_testing::open_session(child);

  child.send(tool_call(2, "code_callers", {{"name", "f"}, {"file_path", "a.py"}}));
  const json refused = answer_to(child, 2);
  ASSERT_TRUE(refused.contains("result")) << "a tool error, not a protocol error: " << refused;
  EXPECT_EQ(refused["result"]["isError"], true);
  EXPECT_EQ(mcp_testing::text_of(refused),
            "Unknown argument for code_callers: 'file_path' (did you mean 'file'?). Its arguments: name, file.");

  child.send(tool_call(3, "code_callers", {{"name", "f"}, {"file", "a.py"}}));
  const json answered = answer_to(child, 3);
  EXPECT_FALSE(answered["result"].contains("isError")) << answered;
  const std::string callers = mcp_testing::text_of(answered);
  EXPECT_NE(callers.find("use_a"), std::string::npos) << callers;
  EXPECT_EQ(callers.find("use_b"), std::string::npos) << callers;

  // A value of a type the schema does not allow is refused the same way,
  // not passed over for the default.
  child.send(tool_call(5, "code_search", {{"query", "use_"}, {"limit", "1"}}));
  const json mistyped = answer_to(child, 5);
  EXPECT_EQ(mistyped["result"]["isError"], true) << mistyped;
  EXPECT_EQ(mcp_testing::text_of(mistyped), "Invalid 'limit' argument: expected an integer, got string \"1\"");
  // So is a number that is no integer the handler could read, which it
  // would otherwise pass over for its default of 20 matches.
  child.send(tool_call(6, "code_search", {{"query", "use_"}, {"limit", 0.5}}));
  const json fraction = answer_to(child, 6);
  EXPECT_EQ(fraction["result"]["isError"], true) << fraction;
  EXPECT_EQ(mcp_testing::text_of(fraction), "Invalid 'limit' argument: expected an integer, got floating point `0.5`");

  // A script reaches the tools through the same dispatcher and its check.
  child.send(tool_call(4, "cvn_run", {{"code", "return cvn.call('code_callers', {name: 'f', file_path: 'a.py'});"}}));
  const json scripted = answer_to(child, 4);
  EXPECT_NE(scripted.dump().find("Unknown argument for code_callers: 'file_path' (did you mean 'file'?)"),
            std::string::npos)
      << scripted;

  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0) << child.stderr_text();
}

TEST_F(ServedArguments, ACancelledCallIsNotAnsweredAndTheNextOneIs) {
  mcp_testing::McpChild child(project(), {{"CV_NO_DAEMON", "1"}});
  mcp_testing::open_session(child);
  // Wait for the start-up index first, so the slow call is running (not
  // waiting at the gate) when the cancellation comes.
  child.send(tool_call(2, "code_overview", json::object()));
  ASSERT_TRUE(answer_to(child, 2).contains("result"));

  child.send(tool_call(3, "code_exec", {{"cmd", "sleep 60"}}));
  child.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})");
  child.send(tool_call(4, "code_search", {{"query", "use_"}}));
  EXPECT_NE(mcp_testing::text_of(answer_to(child, 4)).find("use_a"), std::string::npos);

  child.close_stdin();
  std::set<int> answered;
  while (auto line = child.receive(30s)) {
    const json value = json::parse(*line, nullptr, false);
    if (value.is_object() && value.contains("id") && value["id"].is_number()) answered.insert(value["id"].get<int>());
  }
  EXPECT_EQ(answered.count(3), 0u) << "the cancelled call was answered";
  EXPECT_EQ(child.wait_exit(), 0) << child.stderr_text();
}

}  // namespace
