// The console session's logic over a recording socket: hello bytes, the
// profile round trip, queue-first serving, close codes and the read-only
// rules of the frames the session answers itself.
#include <gtest/gtest.h>

#include <thread>

#include "backend/graph_service_log_capture.h"
#include "backend/scoped_env.h"
#include "base/atomic_file.h"
#include "base/sha256.h"
#include "remote/console_session.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using agent::ConsoleMessage;
using Kind = agent::ConsoleMessage::Kind;

class RecordingSocket : public agent::ConsoleSocket {
 public:
  base::Status send_text(const std::string& text) override {
    sent.push_back(text);
    return {};
  }
  base::Status send_pong(const std::string& payload) override {
    sent.push_back("pong:" + payload);
    return {};
  }
  std::vector<std::string> sent;
};

class Session : public ::testing::Test {
 protected:
  Session() : env_("CV_REMOTE_READONLY", std::nullopt) {
    state_->root = root_.path();
    context_.marker = {"t", "ann@box", "https://localhost:1", false};
    context_.state = state_;
    context_.queue = std::make_shared<agent::OutboundQueue>();
  }
  void text(std::string payload) { context_.queue->deliver({Kind::Text, std::move(payload), std::nullopt}); }
  // Serves what was delivered, ended by a close with `code`.
  bool serve_until_close(std::optional<std::uint16_t> code = 1000) {
    context_.queue->deliver({Kind::Close, "", code});
    return agent::serve(socket_, context_);
  }

  testing_support::TempDir root_;
  backend_testing::ScopedEnv env_;
  std::shared_ptr<mcp::McpServerState> state_ = std::make_shared<mcp::McpServerState>();
  agent::SessionContext context_;
  RecordingSocket socket_;
};

TEST_F(Session, HelloCarriesTheFingerprintAndTheKeyOfTheCanonicalRoot) {
  fs::create_symlink(root_.path(), root_.path().parent_path() / (root_.path().filename().string() + "-link"));
  state_->root = root_.path().parent_path() / (root_.path().filename().string() + "-link");
  ASSERT_TRUE(agent::greet(socket_, context_));
  const std::string key = base::sha256_hex(fs::canonical(root_.path()).string());
  ASSERT_EQ(socket_.sent.size(), 1u);  // no profile yet
  EXPECT_EQ(socket_.sent[0], R"({"type":"hello","device_fp":"ann@box","project_key":")" + key + R"("})");
  fs::remove(state_->root);
}

TEST_F(Session, AProfileSetIsStoredAndPushedAfterTheNextHello) {
  text(R"({"type":"profile_set","id":"p1","stack":{"layers":[],"b":1}})");
  EXPECT_TRUE(serve_until_close());
  ASSERT_EQ(socket_.sent, (std::vector<std::string>{R"({"id":"p1","ok":true,"type":"profile_ack"})"}));
  EXPECT_EQ(*base::read_file(root_.path() / ".cvn/profile.json"), "{\n  \"b\": 1,\n  \"layers\": []\n}");

  socket_.sent.clear();
  ASSERT_TRUE(agent::greet(socket_, context_));
  ASSERT_EQ(socket_.sent.size(), 2u);
  EXPECT_EQ(socket_.sent[1], R"({"stack":{"b":1,"layers":[]},"type":"profile_push"})");

  // Without a stack the profile becomes null; a broken file pushes nothing.
  socket_.sent.clear();
  text(R"({"type":"profile_set","id":"p2"})");
  EXPECT_TRUE(serve_until_close());
  EXPECT_EQ(*base::read_file(root_.path() / ".cvn/profile.json"), "null");
  root_.write(".cvn/profile.json", "{broken");
  socket_.sent.clear();
  ASSERT_TRUE(agent::greet(socket_, context_));
  EXPECT_EQ(socket_.sent.size(), 1u);
}

TEST_F(Session, BrokenFramesAreDroppedAndTheNextIsServed) {
  text("{not json");
  text(R"({"type":"telemetry_v9","id":"x"})");
  text(R"({"type":"notes_get","id":"n1"})");
  text(R"({"type":"notes_save","id":"n2","body":"b"})");
  context_.queue->deliver({Kind::Binary, "\x01\x02", std::nullopt});
  context_.queue->deliver({Kind::Ping, "hb", std::nullopt});
  EXPECT_TRUE(serve_until_close());
  EXPECT_EQ(socket_.sent, (std::vector<std::string>{R"({"id":"n1","type":"notes_ack"})",
                                                    R"({"id":"n2","type":"notes_ack"})", "pong:hb"}));
}

TEST_F(Session, CloseCodesAndStreamEndsChooseReconnectOrRefusal) {
  const std::pair<std::optional<std::uint16_t>, bool> cases[] = {
      {4401, false}, {1000, true}, {1001, true}, {4400, true}, {std::nullopt, true}};
  for (const auto& [code, reconnect] : cases) EXPECT_EQ(serve_until_close(code), reconnect);
  context_.queue->deliver({Kind::End, "", std::nullopt});
  EXPECT_TRUE(agent::serve(socket_, context_));
  context_.queue->deliver({Kind::ReadError, "reset", std::nullopt});
  EXPECT_TRUE(agent::serve(socket_, context_));
}

TEST_F(Session, QueuedFramesGoOutBeforeTheNextMessageIsRead) {
  // A runner's frame, queued while a request was being served, is written
  // before the request that follows it.
  context_.services.graph_response = [&](const auto&, const std::string& id) {
    context_.queue->push({{"type", "task_event"}, {"id", "t"}});
    return nlohmann::json{{"type", "graph_response"}, {"id", id}};
  };
  text(R"({"type":"graph_request","id":"g1"})");
  text(R"({"type":"notes_get","id":"n1"})");
  EXPECT_TRUE(serve_until_close());
  EXPECT_EQ(socket_.sent,
            (std::vector<std::string>{R"({"id":"g1","type":"graph_response"})", R"({"id":"t","type":"task_event"})",
                                      R"({"id":"n1","type":"notes_ack"})"}));
}

// Full and read-only machines against the frames whose answer depends on
// the mode.
TEST_F(Session, ReadOnlyRefusesProfileActionsAndTellsRunnersTheMode) {
  std::vector<std::string> ran;
  context_.services.load_actions = [](const fs::path&) -> base::Result<nlohmann::json> {
    return nlohmann::json::array({{{"name", "test"}, {"command", "make test"}}});
  };
  context_.services.run_action = [&](const fs::path&, const std::string& name, const std::string&, auto) {
    ran.push_back("action " + name);
  };
  context_.services.run_plan = [&](const auto&, auto, const remote::inbound::PlanExecute& plan, bool read_only) {
    ran.push_back("plan " + plan.id + (read_only ? " ro" : " full"));
  };
  context_.services.run_task = [&](const auto&, auto, const remote::inbound::TaskRequest& task, bool read_only) {
    ran.push_back("task " + task.id + (read_only ? " ro" : " full"));
  };
  const std::string frames[] = {R"({"type":"profile_set","id":"p","stack":{"x":1}})",
                                R"({"type":"actions_list","id":"l"})",
                                R"({"type":"action_request","id":"a","name":"test"})",
                                R"({"type":"plan_execute","id":"pl","steps":[]})",
                                R"({"type":"task_request","id":"tk","intent":"look"})"};

  for (const auto& frame : frames) text(frame);
  EXPECT_TRUE(serve_until_close());
  EXPECT_EQ(socket_.sent, (std::vector<std::string>{
                              R"({"id":"p","ok":true,"type":"profile_ack"})",
                              R"({"actions":[{"command":"make test","name":"test"}],"id":"l","type":"actions_response"})",
                          }));
  EXPECT_EQ(ran, (std::vector<std::string>{"action test", "plan pl full", "task tk full"}));

  socket_.sent.clear();
  ran.clear();
  const std::string before = *base::read_file(root_.path() / ".cvn/profile.json");
  context_.marker.read_only = true;
  for (const auto& frame : frames) text(frame);
  EXPECT_TRUE(serve_until_close());
  EXPECT_EQ(socket_.sent,
            (std::vector<std::string>{
                R"({"id":"p","ok":false,"type":"profile_ack"})", R"({"actions":[],"id":"l","type":"actions_response"})",
                R"J({"data":{"error":"blocked: remote console is read-only (actions run shell; re-enroll without --read-only to allow)"},"id":"a","kind":"done","type":"action_event"})J"}));
  EXPECT_EQ(ran, (std::vector<std::string>{"plan pl ro", "task tk ro"}));
  EXPECT_EQ(*base::read_file(root_.path() / ".cvn/profile.json"), before);
}

TEST_F(Session, AFailingActionsLoaderAnswersTheErrorForm) {
  context_.services.load_actions = [](const fs::path&) -> base::Result<nlohmann::json> {
    return base::fail("too many actions (51 > 50)");
  };
  text(R"({"type":"actions_list","id":"l"})");
  EXPECT_TRUE(serve_until_close());
  EXPECT_EQ(socket_.sent, (std::vector<std::string>{
                              R"J({"actions":[],"error":"too many actions (51 > 50)","id":"l","type":"actions_response"})J"}));
}

}  // namespace

namespace {

// A frame that does not parse is skipped and logged by its start only, its
// escape sequences escaped: a console sending a megabyte of junk neither
// floods the log nor restyles the terminal that shows it.
TEST_F(Session, AnUnparseableFrameIsLoggedByItsEscapedStartOnly) {
  graph_service_testing::LogCapture log;
  const std::string junk = "\x1b]0;owned\x07" + std::string(std::size_t{1} << 20, 'z');
  text(junk);
  text(R"({"type":"notes_get","id":"n1"})");
  EXPECT_TRUE(serve_until_close());
  EXPECT_EQ(socket_.sent, (std::vector<std::string>{R"({"id":"n1","type":"notes_ack"})"}));
  auto lines = log.lines_with("unparseable frame");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].size(), 2000u);
  EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
  EXPECT_NE(lines[0].find("raw=\\u{1b}]0;owned\\u{7}zzz"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("\u2026 (" + std::to_string(junk.size()) + " bytes)")) << lines[0].substr(lines[0].size() - 40);
}

}  // namespace
