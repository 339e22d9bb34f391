// The session loop over real pipes with test handlers behind the method
// interface: time-outs that abandon the work (and kill its children),
// faults, answers that cannot be written, oversize lines, many requests
// at once, and a slow request that does not hold up a fast one; lines that
// are no request (not text, nested too deep, random bytes) answered while
// serving goes on; batches, ids echoed as sent; a full queue answered
// "server busy", threads bounded whatever hangs, and a client that does not
// read its answers held back rather than buffered for; cancelled calls
// left unanswered (running ones stopped, queued ones never run) while the
// others are answered.
#include "mcp/session.h"

#include <atomic>
#include <fcntl.h>
#include <latch>
#include <random>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/pipe_peer.h"
#include "mcp/protocol_methods.h"
#include "mcp/tool_catalogue.h"

namespace {

using namespace std::chrono_literals;
using mcp_testing::LineSource;

// A missing line is recorded as a failure and becomes JSON null, so the empty optional is not
// dereferenced and the test goes on to its own checks.
nlohmann::json parse(const std::optional<std::string>& line) {
  EXPECT_TRUE(line.has_value());
  return line ? nlohmann::json::parse(*line) : nlohmann::json();
}

std::string call_line(int id, const std::string& tool, nlohmann::json arguments = nlohmann::json::object()) {
  // dump() without an indent writes no line breaks, which the framing depends on: one request is
  // one line. The newline itself is added by the sender.
  return nlohmann::json{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", arguments}}}}
             .dump();
}

// Forwards to the session's methods, counting the calls still inside
// them: a request answered with its time-out goes on running its method
// on a pool worker, and the test's state and handlers must outlive it.
class MethodsInUse final : public mcp::MethodHandler {
 public:
  // Keeps a reference only, so the wrapped handler must outlive this object.
  explicit MethodsInUse(mcp::MethodHandler& inner) : inner_(inner) {}
  mcp::JsonRpcResponse handle_method(const mcp::JsonRpcRequest& request, mcp::RequestContext& context) override {
    ++inside_;
    // The count goes down in a destructor so that a method that throws is counted out too.
    // Otherwise one fault would leave the count above zero and the waits in PipeSession would run
    // to their full 10 s.
    struct Leave {
      std::atomic<int>& count;
      ~Leave() { --count; }
    } leave{inside_};
    return inner_.handle_method(request, context);
  }
  // This and the next two queries pass straight through, so the session picks limits, inline calls
  // and cancellations just as it would with the bare methods.
  mcp::RequestLimit request_limit(const mcp::JsonRpcRequest& request) const override {
    return inner_.request_limit(request);
  }
  bool runs_inline(const mcp::JsonRpcRequest& request) const override { return inner_.runs_inline(request); }
  std::optional<nlohmann::json> cancelled_request(const mcp::JsonRpcRequest& request) const override {
    return inner_.cancelled_request(request);
  }
  // Counts calls that have entered a method, not requests still waiting in a queue. Zero therefore
  // means that all work is over only once the input has ended and the session is drained.
  int inside() const { return inside_.load(); }

 private:
  mcp::MethodHandler& inner_;
  std::atomic<int> inside_{0};
};

// A session on two pipes, served by ProtocolMethods over a table whose
// handlers the test sets.
struct PipeSession {
  // The order of these members matters. They are destroyed in reverse, so the session goes first,
  // then the counter and the methods it calls, and last the catalogue, tools and state that those
  // methods refer to.
  mcp::McpServerState state;
  mcp::ToolTable tools;
  mcp::TableToolCatalogue catalogue;
  std::unique_ptr<mcp::ProtocolMethods> methods;
  std::unique_ptr<MethodsInUse> counted;
  std::unique_ptr<mcp::Session> session;
  int to_server = -1;
  std::unique_ptr<LineSource> from_server;
  int server_in = -1, server_out = -1;

  void start(mcp::SessionOptions options = {}) {
    int in[2], out[2];
    // Handlers start child processes. Close-on-exec keeps the pipe ends out of them; a child
    // holding a copy would keep a pipe open after the test closed its own end, and the reader
    // would see no end of input.
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The pipes cross: the session reads in[0] and writes out[1], while the test writes in[1] and
    // reads out[0].
    server_in = in[0], to_server = in[1], server_out = out[1];
    from_server = std::make_unique<LineSource>(out[0]);
    methods = std::make_unique<mcp::ProtocolMethods>(state, mcp::ProtocolServices{catalogue, tools, {}, {}});
    counted = std::make_unique<MethodsInUse>(*methods);
    // The session is given the counting wrapper, not the methods, so that each method call it
    // makes shows in inside().
    session = std::make_unique<mcp::Session>(server_in, server_out, *counted, options);
    session->start();
  }
  // Needs start() first, and cannot be used after finish(), which closes this descriptor.
  void send(const std::string& line) { mcp_testing::write_text(to_server, line + "\n"); }
  // Ends the input and waits until every answer is written.
  void finish() {
    ::close(to_server);
    // The order is fixed. Closing the input above lets the reader end, so no new request arrives;
    // the drain then lets running requests produce their answers, and the writer puts them out.
    // Only then may server_out be closed, which is what lets at_end() see the end of the output.
    // Call this once, since it closes both descriptors.
    ASSERT_TRUE(session->wait_input_end(10s));
    session->drain(std::chrono::steady_clock::now() + 10s);
    session->finish_writer(5s);
    ::close(server_out);
    // Methods given up at their time-out end on their own workers, once
    // the handlers they wait in let them.
    (void)testing_support::eventually([&] { return counted->inside() == 0; }, 10s, 5ms);
  }
  ~PipeSession() {
    // A failed ASSERT leaves a test before finish(), so the wait is repeated here, before the
    // members that a running method uses are destroyed. The counter is null if start() was not
    // reached.
    if (counted) (void)testing_support::eventually([&] { return counted->inside() == 0; }, 10s, 5ms);
  }
};

TEST(SessionTimeout, HangingToolIsAnsweredOnceAndItsLateResultIsDropped) {
  PipeSession s;
  std::atomic<bool> finished{false};
  s.tools.set_handler("code_get", [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    // The handler outlasts the 1 s limit by half a second: the time-out is answered at about 1 s
    // and the handler returns at about 1.5 s.
    std::this_thread::sleep_for(1500ms);
    finished = true;
    return "late";
  });
  s.start({.request_timeout = 1s});
  s.send(call_line(7, "code_get"));
  auto answer = parse(s.from_server->next(5s));
  EXPECT_EQ(answer.dump(), R"({"error":{"code":-32603,"message":"Request timed out after 1s"},"id":7,"jsonrpc":"2.0"})");
  // Brings the clock to about 2 s, past the handler's end at 1.5 s. That `finished` is set then
  // shows that the method ran on after its request had been answered.
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(finished);
  s.finish();
  // finish() has closed the session's end of the pipe, so reaching the end here means that nothing
  // followed the time-out answer.
  EXPECT_TRUE(s.from_server->at_end(2s)) << "the abandoned result must never be sent";
}

TEST(SessionTimeout, ChildProcessOfAnAbandonedRequestIsKilled) {
  PipeSession s;
  std::atomic<bool> child_timed_out{false};
  std::atomic<bool> handler_done{false};
  s.tools.set_handler("code_build", [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext& context) -> mcp::ToolResult {
    // No timeout is set on the child itself, so what stops the 30 s sleep is the request's own
    // limit of 500 ms.
    base::ProcessRequest request;
    request.argv = {"sleep", "30"};
    auto run = context.run_child(request);
    child_timed_out = run && run->timed_out;
    handler_done = true;
    return "built";
  });
  s.start({.request_timeout = 500ms});
  auto started = std::chrono::steady_clock::now();
  s.send(call_line(1, "code_build"));
  EXPECT_EQ(parse(s.from_server->next(5s))["error"]["code"], -32603);
  while (!handler_done && std::chrono::steady_clock::now() - started < 10s) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(handler_done) << "the child outlived its request";
  EXPECT_TRUE(child_timed_out);
  // The wait above gives up after 10 s, so a child that is not killed shows as a failed check and
  // not as a hung test. Less than 5 s is far below the child's 30 s and leaves room for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  s.finish();
}

// A handler that works for `span`, counts itself done and answers.
mcp::ToolHandler working_for(std::chrono::milliseconds span, std::string answer, std::atomic<int>& done) {
  // The span and the answer are copied because the handler outlives this call. `done` is held by
  // reference and must outlive the last run of the handler.
  return [span, answer, &done](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    std::this_thread::sleep_for(span);
    // Reached even when the request has already been answered with a time-out, so a test can count
    // abandoned calls as well.
    ++done;
    return answer;
  };
}

TEST(SessionTimeout, EachToolRunsUnderItsOwnLimitAndAllElseUnderTheDefault) {
  std::atomic<int> done{0};
  // Declared after `done`, and so destroyed before it: the destructor's wait for running methods
  // is over before the counter goes away.
  PipeSession s;
  // Every handler works 1.5 s against a 1 s default.
  s.tools.set_handler("code_build", working_for(1500ms, "built", done), mcp::fixed_tool_limit(4s));
  // The one handler here that overruns a limit of its own: 3 s of work against 2 s, so its message
  // must name 2 s and not the default of 1 s.
  s.tools.set_handler("code_lint", working_for(3000ms, "linted", done), mcp::fixed_tool_limit(2s));
  s.tools.set_handler("code_plan_wait", working_for(1500ms, "waited", done), mcp::unlimited_tool_limit());
  s.tools.set_handler("code_get", working_for(1500ms, "got", done));
  // A limit from the arguments; without them it throws and the default holds.
  s.tools.set_handler("code_exec", working_for(1500ms, "ran", done), [](const nlohmann::json& arguments) {
    // at() throws when "timeout" is missing, and limit_for turns that into the session default.
    // With {"timeout": 2} the limit is 2 + 1 = 3 s, enough for 1.5 s of work; without it the 1 s
    // default cuts the same work off.
    return mcp::RequestLimit::fixed(std::chrono::seconds(arguments.at("timeout").get<int>() + 1));
  });
  EXPECT_EQ(s.tools.limit_for("code_exec", {{"timeout", 2}}), mcp::RequestLimit::fixed(3s));
  EXPECT_EQ(s.tools.limit_for("code_exec", nlohmann::json::object()), mcp::RequestLimit::session_default());
  EXPECT_EQ(s.tools.limit_for("no_such_tool", nlohmann::json::object()), mcp::RequestLimit::session_default());
  s.start({.request_timeout = 1s});
  s.send(call_line(1, "code_build"));
  s.send(call_line(2, "code_lint"));
  s.send(call_line(3, "code_plan_wait"));
  s.send(call_line(4, "code_get"));
  s.send(call_line(5, "code_exec", {{"timeout", 2}}));
  s.send(call_line(6, "code_exec"));
  std::map<int, std::string> answers;
  for (int i = 0; i < 6; ++i) {
    auto answer = parse(s.from_server->next(10s));
    // The calls run side by side and finish in an order of their own, so the answers are filed by
    // id before they are checked.
    answers[answer["id"].get<int>()] = answer.contains("error") ? answer["error"]["message"].get<std::string>()
                                                                : answer["result"]["content"][0]["text"].get<std::string>();
  }
  EXPECT_TRUE(answers[1].starts_with("built")) << answers[1];
  EXPECT_EQ(answers[2], "Request timed out after 2s");
  EXPECT_TRUE(answers[3].starts_with("waited")) << answers[3];
  EXPECT_EQ(answers[4], "Request timed out after 1s");
  EXPECT_TRUE(answers[5].starts_with("ran")) << answers[5];
  EXPECT_EQ(answers[6], "Request timed out after 1s");
  // Abandoned methods still run on; the table they use must outlive them.
  EXPECT_TRUE(testing_support::eventually([&] { return done == 6; }, 10s));
  s.finish();
}

TEST(SessionTimeout, ChildrenAreCutToWhatIsLeftOfTheToolsOwnLimit) {
  PipeSession s;
  std::atomic<bool> handler_done{false};
  std::atomic<bool> child_timed_out{false};
  std::atomic<long long> left_at_start{0};
  std::atomic<long long> child_ran_ms{0};
  s.tools.set_handler(
      "code_test",
      [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext& context) -> mcp::ToolResult {
        // Read before anything else in the handler, so it is nearly the whole limit: a little
        // under 2000 ms if the tool's own limit applies, at most 500 ms if the session default
        // does.
        left_at_start = context.remaining().count();
        base::ProcessRequest request;
        request.argv = {"sleep", "30"};
        // The handler asks for far more than the tool's 2 s limit, so the child ends early only if
        // run_child cuts this value down to what remains.
        request.timeout = 60s;
        auto started = std::chrono::steady_clock::now();
        auto run = context.run_child(request);
        child_ran_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        child_timed_out = run && run->timed_out;
        handler_done = true;
        return "tested";
      },
      mcp::fixed_tool_limit(2s));
  s.start({.request_timeout = 500ms});
  s.send(call_line(1, "code_test"));
  EXPECT_EQ(parse(s.from_server->next(10s))["error"]["message"], "Request timed out after 2s");
  EXPECT_TRUE(testing_support::eventually([&] { return handler_done.load(); }, 10s));
  EXPECT_TRUE(child_timed_out);
  // Bounds with room for a loaded machine: the session default is 500 ms,
  // the tool's own limit 2 s, the child would sleep 30 s uncut.
  EXPECT_GT(left_at_start.load(), 600) << "the tool's own limit, not the session default";
  // 600 lies just above the session default of 500 ms: a child cut at the default would run for
  // about 500 and fail here, while one cut at the tool's limit runs for nearly 2000.
  EXPECT_GE(child_ran_ms.load(), 600) << "the child was given what was left of the tool's limit";
  EXPECT_LT(child_ran_ms.load(), 10000) << "the child outlived its request";
  s.finish();
}

TEST(SessionAnswers, FaultsAndUnwritableResponsesStillAnswerWithTheirId) {
  PipeSession s;
  s.tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    throw std::runtime_error("boom");
  });
  s.tools.set_handler("code_map", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    // These two bytes are not valid UTF-8, and the JSON library throws when it has to write such
    // text. The failure thus comes after the method has returned, and the error that replaces the
    // result must still carry the request's id.
    return std::string("bad \xff\xfe bytes");
  });
  s.start();
  s.send(call_line(1, "code_get"));
  // The expected text contains a closing bracket followed by a quote, which would end a plain raw
  // string, hence the j in its delimiter.
  EXPECT_EQ(parse(s.from_server->next()).dump(),
            R"j({"error":{"code":-32603,"message":"Tool panicked: boom (see .cvn/mcp.log)"},"id":1,"jsonrpc":"2.0"})j");
  s.send(call_line(2, "code_map"));
  EXPECT_EQ(parse(s.from_server->next()).dump(),
            R"({"error":{"code":-32603,"message":"Internal error: the response could not be written as JSON"},"id":2,"jsonrpc":"2.0"})");
  s.finish();
}

TEST(SessionFraming, OversizeLineGetsTheParseErrorAndTheSessionGoesOn) {
  PipeSession s;
  s.start({.max_line_bytes = 1024});
  // 5000 bytes against a limit of 1024. The rest of the line has to be skipped up to its newline;
  // if it were read as further lines, more errors would come before the answer to the ping.
  s.send(std::string(5000, 'x'));
  s.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  auto oversize = parse(s.from_server->next());
  EXPECT_EQ(oversize["error"]["code"], -32700);
  // The line was not parsed, so there is no id to echo.
  EXPECT_TRUE(oversize["id"].is_null());
  EXPECT_EQ(parse(s.from_server->next())["id"], 2);
  s.finish();
}

TEST(SessionFraming, CrLfBlankLinesAndNotificationsGiveNoExtraOutput) {
  PipeSession s;
  s.start();
  // Three lines in one write: an empty one, one of blanks with a carriage return, and a request
  // without an id. "tools/list" would have an answer to give, so silence shows that the missing id
  // makes it a notification.
  mcp_testing::write_text(s.to_server, "\n   \r\n{\"jsonrpc\":\"2.0\",\"method\":\"tools/list\"}\n");
  // An explicit null id is treated like a missing one: even an unknown method gets no error back.
  mcp_testing::write_text(s.to_server, "{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"nope\"}\n");
  mcp_testing::write_text(s.to_server, "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"initialized\"}\r\n");
  // Being the first line out, this answer proves that the input before it produced nothing.
  EXPECT_EQ(parse(s.from_server->next()).dump(), R"({"id":5,"jsonrpc":"2.0","result":{}})");
  s.finish();
  EXPECT_TRUE(s.from_server->at_end(2s));
}

TEST(SessionConcurrency, HundredRequestsEachAnsweredOnceWithItsOwnId) {
  PipeSession s;
  s.tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json& arguments, mcp::RequestContext&) -> mcp::ToolResult {
    std::this_thread::sleep_for(std::chrono::milliseconds(arguments.value("delay", 0)));
    return "n=" + std::to_string(arguments.value("n", -1));
  });
  s.start();
  std::string batch;
  // The delays mix up the order: id 7 waits 49 % 50 = 49 ms, id 8 waits 56 % 50 = 6 ms, so a later
  // call can overtake an earlier one.
  for (int id = 1; id <= 100; ++id) batch += call_line(id, "code_get", {{"n", id}, {"delay", (id * 7) % 50}}) + "\n";
  mcp_testing::write_text(s.to_server, batch);
  // A multiset keeps duplicates, so an id answered twice would show in its count below.
  std::multiset<int> ids;
  for (int i = 0; i < 100; ++i) {
    auto answer = parse(s.from_server->next());
    int id = answer["id"];
    ids.insert(id);
    // Ties the result to its request: the text comes from the arguments and the id from the
    // envelope, and a mix-up between concurrent calls would make them differ.
    EXPECT_EQ(answer["result"]["content"][0]["text"], "n=" + std::to_string(id));
  }
  s.finish();
  EXPECT_TRUE(s.from_server->at_end(2s));
  ASSERT_EQ(ids.size(), 100u);
  for (int id = 1; id <= 100; ++id) EXPECT_EQ(ids.count(id), 1u) << id;
}

TEST(SessionConcurrency, SlowRequestDoesNotHoldUpAFastOne) {
  PipeSession s;
  s.tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    std::this_thread::sleep_for(1s);
    return "slow";
  });
  s.start();
  s.send(call_line(1, "code_get"));
  s.send(R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})");
  // The slow call was sent first and holds its worker for 1 s, so id 2 coming out first shows that
  // answers do not wait for earlier requests.
  EXPECT_EQ(parse(s.from_server->next())["id"], 2);
  EXPECT_EQ(parse(s.from_server->next())["id"], 1);
  s.finish();
}

// A handler that waits until the test lets every call through.
struct Gate {
  // Guards `open`. `entered` is atomic so that a test can poll it without the lock.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::atomic<int> entered{0};
  mcp::ToolHandler handler(std::string answer = "through") {
    // Captures the gate by address, so the gate must outlive each call. A test has to release it
    // before finish(), or the waits there run to their limits.
    return [this, answer](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
      // Counted before the wait, so a test that sees the count rise knows that a worker is now
      // held.
      ++entered;
      std::unique_lock lock(mutex);
      // The condition covers spurious wake-ups and also calls that arrive after release(): the
      // gate stays open, and they pass without waiting.
      changed.wait(lock, [&] { return open; });
      return answer;
    };
  }
  void release() {
    {
      // `open` is set under the mutex so that a handler which has just found it false cannot miss
      // the notification before it goes to sleep.
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
};

TEST(SessionFraming, LinesThatAreNoRequestAreAnsweredAndServingGoesOn) {
  PipeSession s;
  s.start();
  // A string id marks the end of each case: refusals carry a null id, so the two cannot be
  // confused.
  const std::string ping = R"({"jsonrpc":"2.0","id":"next","method":"ping"})";
  std::string random_bytes(64 * 1024, '\0');
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 generator(57);
  for (char& byte : random_bytes) byte = static_cast<char>(generator());
  // The brackets balance, so the text is well-formed JSON and can be refused for its depth alone.
  const std::string deep = std::string(25000, '[') + std::string(25000, ']');
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"a bare 0xff", "\xff"},
      {"one bad byte in a request", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\",\"x\":\"\xc3\"}"},
      {"nesting in an unknown member", R"({"jsonrpc":"2.0","id":1,"method":"ping","other":)" + deep + "}"},
      {"nesting in params", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + deep + "}"},
      {"nesting in a batch", "[" + deep + "]"},
      {"64 KB of random bytes", random_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.send(c.text);
    s.send(ping);
    // Every line out is JSON; the bad lines' answers are -32700 with a null
    // id, and the ping that follows them is answered.
    int refusals = 0;
    // The number of refusals is not fixed: random bytes include newlines, about one byte in 256,
    // so that case reaches the session as many lines. The loop therefore reads on until the ping's
    // answer.
    for (;;) {
      auto line = s.from_server->next(10s);
      ASSERT_TRUE(line) << "no answer to the ping after the bad lines";
      auto answer = nlohmann::json::parse(*line);
      if (answer["id"] == "next") break;
      EXPECT_TRUE(answer["id"].is_null()) << *line;
      // The second code leaves room for a random line that happens to be valid JSON but no
      // request, such as a lone digit.
      EXPECT_TRUE(answer["error"]["code"] == -32700 || answer["error"]["code"] == -32600) << *line;
      ++refusals;
    }
    EXPECT_GE(refusals, 1);
  }
  s.finish();
}

TEST(SessionBatches, AnsweredAsOneArrayInRequestOrder) {
  PipeSession s;
  s.tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    return "got";
  });
  s.start();
  s.send(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"},)"
         R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"code_get"}},5,{"jsonrpc":"2.0","id":3}])");
  auto batch = parse(s.from_server->next());
  ASSERT_TRUE(batch.is_array()) << batch;
  // Five elements give four answers, because the notification takes no place in the array. Indexes
  // 2 and 3 are thus the bare 5 and the object without a method, whose id of 3 is not echoed.
  ASSERT_EQ(batch.size(), 4u) << batch;
  EXPECT_EQ(batch[0].dump(), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(batch[1]["id"], 2);
  EXPECT_EQ(batch[1]["result"]["content"][0]["text"], "got");
  for (int index : {2, 3}) {
    EXPECT_TRUE(batch[index]["id"].is_null()) << batch[index];
    EXPECT_EQ(batch[index]["error"]["code"], -32600) << batch[index];
    EXPECT_TRUE(batch[index]["error"]["message"].get<std::string>().starts_with("Invalid Request")) << batch[index];
  }
  // Only notifications: nothing at all. No element: one Invalid Request.
  s.send(R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])");
  s.send("[]");
  // The batch holding just a notification was sent before "[]". That the next line out belongs to
  // "[]" shows that the first one produced nothing, not even an empty array.
  auto empty = parse(s.from_server->next());
  EXPECT_EQ(empty.dump(), R"({"error":{"code":-32600,"message":"Invalid Request: empty batch"},"id":null,"jsonrpc":"2.0"})");
  s.finish();
  EXPECT_TRUE(s.from_server->at_end(2s));
}

TEST(SessionAnswers, NumericIdsComeBackAsSentOnEveryRoad) {
  PipeSession s;
  Gate gate;
  s.tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    return "got";
  });
  s.tools.set_handler("code_map", gate.handler());
  s.start({.request_timeout = 300ms});
  // Thirty digits do not fit in a 64-bit integer, which has at most 20. A JSON parser would turn
  // the id into a floating-point number and lose digits, so requests are built and answers checked
  // as raw text.
  const std::string id = "123456789012345678901234567890";
  auto with_id = [&](const std::string& rest) { return R"({"jsonrpc":"2.0","id":)" + id + "," + rest + "}"; };
  s.send(with_id(R"("method":"ping")"));
  s.send(with_id(R"("method":"no/such")"));
  s.send(with_id(R"("method":"tools/call","params":{"name":"code_get"})"));
  s.send(with_id(R"("method":"tools/call","params":{"name":"code_map"})"));  // times out
  // The four answers share one id and may come in any order. They cover a result, an unknown
  // method, a tool result and a time-out.
  for (int answer = 0; answer < 4; ++answer) {
    auto line = s.from_server->next(10s);
    ASSERT_TRUE(line);
    // The comma after the id makes sure that the number ends there, with no fraction or exponent
    // added.
    EXPECT_NE(line->find(R"("id":)" + id + ","), std::string::npos) << *line;
  }
  gate.release();
  s.finish();
}

TEST(SessionLimits, AFullQueueIsAnsweredServerBusyAndServingGoesOn) {
  PipeSession s;
  Gate gate;
  s.tools.set_handler("code_get", gate.handler());
  // With one worker, two places in the queue and no spares, the outcome does not depend on timing
  // once the worker is held.
  s.start({.pool = std::make_shared<mcp::RequestPool>(mcp::PoolLimits{.workers = 1, .queue = 2, .spares = 0})});
  s.send(call_line(1, "code_get"));
  // Call 1 must have left the queue before more are sent. While it still sat there it would take
  // one of the two places, and call 3 would be refused as well.
  ASSERT_TRUE(testing_support::eventually([&] { return gate.entered == 1; }));
  for (int id = 2; id <= 5; ++id) s.send(call_line(id, "code_get"));
  // One runs, two wait; the other two are refused at once.
  std::set<int> busy;
  for (int i = 0; i < 2; ++i) {
    auto answer = parse(s.from_server->next());
    EXPECT_EQ(answer["error"]["code"], -32000) << answer;
    EXPECT_EQ(answer["error"]["message"], "server busy") << answer;
    busy.insert(answer["id"].get<int>());
  }
  EXPECT_EQ(busy, (std::set<int>{4, 5}));
  s.send(R"({"jsonrpc":"2.0","id":6,"method":"ping"})");  // the protocol's own methods still answer
  EXPECT_EQ(parse(s.from_server->next())["id"], 6);
  gate.release();
  std::set<int> served;
  for (int i = 0; i < 3; ++i) served.insert(parse(s.from_server->next())["id"].get<int>());
  EXPECT_EQ(served, (std::set<int>{1, 2, 3}));
  // The gate is open by now, so this call shows that places in the queue are free again after a
  // refusal.
  s.send(call_line(7, "code_get"));
  EXPECT_EQ(parse(s.from_server->next())["result"]["content"][0]["text"], "through");
  s.finish();
}

TEST(SessionLimits, HangingCallsAreAllAnsweredOnBoundedThreads) {
  PipeSession s;
  Gate gate;
  s.tools.set_handler("code_get", gate.handler());
  // The test keeps a share of the pool so that it can read threads() while the session uses it.
  // The queue of 64 holds all 20 calls, so none is refused as busy.
  auto pool = std::make_shared<mcp::RequestPool>(mcp::PoolLimits{.workers = 2, .queue = 64, .spares = 2});
  s.start({.request_timeout = 200ms, .pool = pool});
  for (int id = 1; id <= 20; ++id) s.send(call_line(id, "code_get"));
  std::set<int> timed_out;
  for (int i = 0; i < 20; ++i) {
    auto answer = parse(s.from_server->next(10s));
    // The message gives whole seconds, so the 200 ms limit is shown as 0s.
    EXPECT_EQ(answer["error"]["message"], "Request timed out after 0s") << answer;
    timed_out.insert(answer["id"].get<int>());
    // Two workers and two spares set the bound of 4, however many calls hang.
    EXPECT_LE(pool->threads(), 4u);
  }
  EXPECT_EQ(timed_out.size(), 20u);
  // Two ran and hung, spares may have taken their places and hung too; the
  // rest waited past their deadline and never ran.
  EXPECT_LE(gate.entered.load(), 4);
  gate.release();
  // Once the hung calls return, the spare threads end and the two regular workers remain.
  EXPECT_TRUE(testing_support::eventually([&] { return pool->threads() == 2; }, 10s)) << pool->threads();
  s.send(call_line(21, "code_get"));
  EXPECT_EQ(parse(s.from_server->next())["result"]["content"][0]["text"], "through");
  s.finish();
}

TEST(SessionLimits, AClientThatDoesNotReadIsNoLongerRead) {
  PipeSession s;
  s.tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    // 3000 answers of 4000 characters make about 12 MB, far more than the 64 KB of queued answers
    // allowed below plus what a pipe holds, so the session cannot simply buffer them all.
    return std::string(4000, 'a');
  });
  s.start({.max_queued_answer_bytes = 64 * 1024});
  constexpr int kCalls = 3000;
  std::atomic<int> written{0};
  // The writes need a thread of their own: they block once the session stops reading, and the test
  // must still be free to read the answers that get things moving again.
  std::thread client([&] {
    for (int id = 1; id <= kCalls; ++id) {
      s.send(call_line(id, "code_get"));
      ++written;
    }
  });
  // Answers fill the output pipe and then the channel's room; the session
  // stops taking lines and the client's writes wait.
  std::this_thread::sleep_for(1s);
  EXPECT_LT(written.load(), kCalls) << "the session kept reading while nobody read its answers";
  // Requests already taken in are bounded too, since the session accepts no more lines while its
  // answers wait.
  EXPECT_LT(s.session->in_flight(), 1000u);
  std::set<int> ids;
  // Reading makes room, and the session takes up lines again. The set accepts any kind of answer,
  // but it reaches 3000 only if each id came back.
  for (int i = 0; i < kCalls; ++i) ids.insert(parse(s.from_server->next(10s))["id"].get<int>());
  // Joining must come after the reading. Before it, the client would still be blocked in a write
  // that nobody could release.
  client.join();
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCalls));
  s.finish();
}

}  // namespace

namespace {

// The id is passed as JSON so that its type survives: 1 and "1" name different requests. The
// message has no id of its own and so expects no answer.
std::string cancel_line(const nlohmann::json& id) {
  return nlohmann::json{{"jsonrpc", "2.0"},
                        {"method", "notifications/cancelled"},
                        {"params", {{"requestId", id}, {"reason", "user pressed escape"}}}}
      .dump();
}

}  // namespace

TEST(SessionCancel, ACancelledCallIsNotAnsweredItsChildIsKilledAndTheNextIsAnswered) {
  PipeSession s;
  std::atomic<bool> child_started{false};
  std::atomic<bool> saw_abandoned{false};
  std::atomic<bool> handler_done{false};
  s.tools.set_handler("code_build", [&](mcp::McpServerState&, const nlohmann::json&,
                                        mcp::RequestContext& context) -> mcp::ToolResult {
    base::ProcessRequest request;
    request.argv = {"sleep", "30"};
    // Lets the test wait until the child is running, so that the cancellation arrives while
    // run_child is waiting and not before the start.
    request.on_started = [&](int) { child_started = true; };
    (void)context.run_child(request);
    // Read after run_child has returned, to show that the handler can learn from its context that
    // its answer is no longer wanted.
    saw_abandoned = context.abandoned();
    handler_done = true;
    return "built";
  });
  s.tools.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    return "fast";
  });
  s.start();
  s.send(call_line(7, "code_build"));
  ASSERT_TRUE(testing_support::eventually([&] { return child_started.load(); }));
  s.send(cancel_line(7));
  s.send(call_line(8, "code_get"));
  const auto answer = parse(s.from_server->next(5s));
  // The first line out belongs to the later call, so nothing was sent for id 7 up to this point;
  // the check at the end covers the time after it.
  EXPECT_EQ(answer["id"], 8);
  EXPECT_EQ(answer["result"]["content"][0]["text"], "fast");
  EXPECT_TRUE(testing_support::eventually([&] { return handler_done.load(); })) << "the child outlived the cancel";
  EXPECT_TRUE(saw_abandoned);
  s.finish();
  EXPECT_TRUE(s.from_server->at_end(2s)) << "the cancelled call must never be answered";
}

TEST(SessionCancel, AQueuedCallCancelledNeverRunsAndOtherIdsAreLeftAlone) {
  PipeSession s;
  Gate gate;
  std::atomic<int> searches{0};
  s.tools.set_handler("code_get", gate.handler());
  s.tools.set_handler("code_search", [&](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    ++searches;
    return "found";
  });
  // A single worker without spares is held by the gate, so call 2 has to stay in the queue until
  // it is cancelled.
  s.start({.pool = std::make_shared<mcp::RequestPool>(mcp::PoolLimits{.workers = 1, .queue = 8, .spares = 0})});
  s.send(call_line(1, "code_get"));
  ASSERT_TRUE(testing_support::eventually([&] { return gate.entered == 1; }));
  s.send(call_line(2, "code_search"));
  s.send(cancel_line(2));
  s.send(cancel_line(99));   // no such request
  s.send(cancel_line("1"));  // a string is another id than the number 1
  s.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})");  // names no request
  // The reader takes lines in order: once the ping is answered, every
  // cancellation before it has been seen.
  s.send(R"({"jsonrpc":"2.0","id":50,"method":"ping"})");
  EXPECT_EQ(parse(s.from_server->next(5s))["id"], 50);
  gate.release();
  // Call 1 is still answered, so neither the unknown id 99 nor the string "1" touched it.
  EXPECT_EQ(parse(s.from_server->next(5s))["id"], 1);
  s.send(call_line(3, "code_search"));
  EXPECT_EQ(parse(s.from_server->next(5s))["id"], 3);
  s.send(cancel_line(3));  // answered already
  s.send(call_line(4, "code_search"));
  // The cancellation of id 3 came after its answer. It must neither fail nor strike the call that
  // follows.
  EXPECT_EQ(parse(s.from_server->next(5s))["id"], 4);
  s.finish();
  EXPECT_TRUE(s.from_server->at_end(2s)) << "nothing more: the queued call was dropped, not answered";
  // The two runs are calls 3 and 4; a third would be call 2, which was cancelled in the queue.
  EXPECT_EQ(searches, 2) << "the cancelled call ran";
}
