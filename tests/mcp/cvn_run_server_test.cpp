// `cvn_run` through the built `cvn mcp` over its pipes: a script chains
// read-only tools through the server's dispatcher; runaway allocation, deep
// recursion, a thrown exception, a refused tool and an endless loop each end
// their script with a clear error while the server goes on answering.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp/code_mode/agent_texts.h"
#include "mcp/code_mode/tool_table_host.h"
#include "support/pipe_peer.h"
#include "mcp/tool_dispatcher.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Every test gets a server process of its own. `dir` is declared before `server` and so destroyed
// after it, which keeps the project folder in place for as long as the child object exists.
class CvnRunServer : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::unique_ptr<mcp_testing::McpChild> server;
  // The id the next request will take; the request sent last has next_id - 1.
  int next_id = 1;

  // The project folder has to exist before the child starts in it. HOME points into the temporary
  // folder, so the user's own settings there play no part. The handshake uses up id 1.
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "project");
    server = std::make_unique<mcp_testing::McpChild>(dir.path() / "project",
                                                     std::map<std::string, std::string>{
                                                         {"CV_NO_DAEMON", "1"}, {"HOME", dir.path().string()}});
    EXPECT_EQ(request("initialize", json::object())["result"]["protocolVersion"], "2024-11-05");
  }

  // The end of its input is the server's signal to leave. Expecting exit code 0 here makes each
  // test also check that its scripts did not bring the process down.
  void TearDown() override {
    server->close_stdin();
    EXPECT_EQ(server->wait_exit(), 0) << server->stderr_text();
  }

  // Returns without waiting for the answer, so a test can leave one request open while it sends
  // another.
  void send(const std::string& method, const json& params) {
    server->send(json{{"jsonrpc", "2.0"}, {"id", next_id++}, {"method", method}, {"params", params}}.dump());
  }

  // A timeout is recorded as a failure together with the child's stderr, and a null value is
  // returned, so no parse of a missing line is attempted.
  json receive(std::chrono::milliseconds timeout = 20s) {
    auto line = server->receive(timeout);
    EXPECT_TRUE(line.has_value()) << "no answer; stderr:\n" << server->stderr_text();
    return line ? json::parse(*line) : json();
  }

  // Takes the next line out as the answer and checks its id. With an earlier request still open
  // this holds only if the new one is answered first, which the endless loop test relies on.
  json request(const std::string& method, const json& params) {
    send(method, params);
    json answer = receive();
    EXPECT_EQ(answer["id"], next_id - 1);
    return answer;
  }

  json run_script(const std::string& code) {
    return request("tools/call", json{{"name", "cvn_run"}, {"arguments", {{"code", code}}}});
  }

  // Reads through a JSON pointer with a default, so an answer lacking that path yields an empty
  // string and a failed comparison instead of an exception.
  static std::string text_of(const json& answer) {
    EXPECT_TRUE(answer.contains("result")) << answer.dump();
    return answer.value("/result/content/0/text"_json_pointer, "");
  }
  // Script failures arrive as JSON-RPC errors with the internal error code -32603, not as a result
  // that carries error text.
  static std::string error_of(const json& answer) {
    EXPECT_TRUE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer.value("/error/code"_json_pointer, 0), -32603);
    return answer.value("/error/message"_json_pointer, "");
  }
};

TEST_F(CvnRunServer, ScriptChainsReadOnlyToolsThroughTheServer) {
  const json answer = run_script(
      "const overview = cvn.code.overview();\n"
      "const callers = cvn.call('code_callers', { name: 'main' });\n"
      "return { overview, callers, found: cvn.search('callers') };");
  // The tool's text is the script's return value as JSON. Parsing it before the comparison makes
  // the order of keys irrelevant.
  EXPECT_EQ(json::parse(text_of(answer)),
            (json{{"overview", json::parse("{\"classes\":0,\"edges\":0,\"files\":0,\"functions\":0,\"indexed\":false,\"message\":\"Graph is empty — run `cvn watch <path>` to index the project.\",\"methods\":0,\"nodes\":0,\"structs\":0}")},
                  {"callers", "No callers found for 'main'\n(no symbol named 'main' is in the graph: find the exact "
                              "name with code_search(query=\"main\"))"},
                  {"found", json::array({"cvn.code.callers"})}}));

  EXPECT_EQ(error_of(run_script("return cvn.code.build()")),
            "cvn_run: JS error: tool code_build failed: " + mcp::not_available_in_code_mode("code_build"));
  // Blank code is turned down without the "JS error" part that failures inside a script carry.
  EXPECT_EQ(error_of(request("tools/call", json{{"name", "cvn_run"}, {"arguments", {{"code", "  "}}}})),
            "cvn_run: code is empty");

  // The declarations a client reads to learn the wrappers.
  const json read = request("resources/read", json{{"uri", "corvane://types/api.d.ts"}});
  // Both sides come from the same builder, so this checks that the resource serves that text in
  // full, not what the text says.
  EXPECT_EQ(read.value("/result/contents/0/text"_json_pointer, ""), mcp::build_code_mode_declarations());
}

TEST_F(CvnRunServer, FailingScriptsEndAloneAndTheServerGoesOn) {
  struct Case {
    const char* what;
    const char* code;
    const char* error_start;
    const char* error_part;
  };
  // Doubling the string soon exhausts the memory limit. In the recursion, the `+ 1` after the
  // inner call keeps it from being a tail call, so each level needs its own stack frame.
  const Case cases[] = {
      {"runaway allocation", "let s = 'x'; for (;;) s += s; return s.length;", "cvn_run: memory limit exceeded", ""},
      {"deep recursion", "function down(n) { return down(n + 1) + 1; } return down(0);", "cvn_run: JS error: ",
       "stack overflow"},
      {"thrown exception", "throw new TypeError('no such shape');", "cvn_run: JS error: TypeError: no such shape", ""},
  };
  for (const Case& c : cases) {
    const std::string error = error_of(run_script(c.code));
    // rfind from position 0 can match only at the start, so this is a prefix test. An empty
    // error_part below is found in any string, so those cases rest on the prefix alone.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
    // The next request is answered, and a fresh script runs normally.
    EXPECT_EQ(text_of(run_script("return 6 * 7")), "42") << "after " << c.what;
  }
}

// Takes the full 30 seconds of the fixed time limit.
TEST_F(CvnRunServer, EndlessLoopEndsAtTheTimeLimitWhileOtherRequestsAreServed) {
  // Sent without reading an answer, so the script is still looping when the next request goes out.
  send("tools/call", json{{"name", "cvn_run"}, {"arguments", {{"code", "for (;;) {}"}}}});
  const int loop_id = next_id - 1;
  const auto started = std::chrono::steady_clock::now();
  // The id check inside request fails if the loop's answer comes out first, so passing shows that
  // the list was served while the script ran.
  const json list = request("tools/list", json::object());
  EXPECT_FALSE(list["result"]["tools"].empty());

  // The default wait of 20 seconds would give up before the 30 second limit is reached.
  const json timed_out = receive(90s);
  EXPECT_EQ(timed_out["id"], loop_id);
  EXPECT_EQ(error_of(timed_out), "cvn_run: timeout after 30s");
  // One second of slack, since `started` is read after the request was sent and the script's own
  // clock may already have been running.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 29s);
  EXPECT_EQ(text_of(run_script("return 'still serving'")), "\"still serving\"");
}

}  // namespace
