// /think against a fake chat endpoint, on the JSONL store and, for the
// synapse expansion, on the graph-service store over a fake FalkorDB.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "memory_server/server_child.h"
#include "support/fake_http_server.h"
#include "support/graph_service_fake.h"
#include "support/temp_dir.h"

namespace {

using memory_server_testing::post;
using memory_server_testing::ServerChild;
using memory_server_testing::ServerRun;
using nlohmann::json;
namespace gst = graph_service_testing;

constexpr const char* kChatReply =
    R"({"model":"fake-model","choices":[{"message":{"role":"assistant","content":"It locks. [E:m1]"}}],)"
    R"("usage":{"prompt_tokens":3,"completion_tokens":2,"total_tokens":5}})";

struct ThinkTest : ::testing::Test {
  ThinkTest() {
    ollama.on("POST", "/api/embed", testing_support::FakeReply{200, R"({"embeddings":[]})"});
    chat.on("POST", "/chat/completions", testing_support::FakeReply{200, kChatReply});
  }
  ServerRun run(bool with_llm, std::vector<std::string> args = {}) {
    ServerRun r{home.path(), std::move(args), {{"OLLAMA_URL", ollama.url()}}};
    if (with_llm) r.env["CV_LLM_BASE_URL"] = chat.url();
    return r;
  }
  testing_support::TempDir home;
  testing_support::FakeHttpServer ollama;
  testing_support::FakeHttpServer chat;
};

TEST_F(ThinkTest, RefusesABlankQueryAndAMissingEndpoint) {
  ServerChild server(run(false));
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  auto blank = post(server.base() + "/think", R"({"query":"  "})");
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(blank.body, R"({"code":-1,"message":"query required"})");
  auto unconfigured = post(server.base() + "/think", R"({"query":"why"})");
  EXPECT_EQ(unconfigured.status, 503);
  EXPECT_EQ(unconfigured.body, R"({"code":-1,"message":"LLM not configured: CV_LLM_BASE_URL not set"})");
  EXPECT_EQ(ollama.count("POST", "/api/embed"), 0U);  // nothing searched
}

TEST_F(ThinkTest, AsksTheModelWithTheRetrievedExcerpts) {
  ServerChild server(run(true));
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  // No memories yet: the context says so.
  auto empty = post(server.base() + "/think", R"({"query":"how does Store.open lock?"})");
  ASSERT_EQ(empty.status, 200) << empty.body;
  auto sent = json::parse(chat.requests().back().body);
  EXPECT_EQ(sent["messages"][0]["role"], "system");
  EXPECT_EQ(sent["messages"][0]["content"],
            "You answer using only the provided memory excerpts and synapses. Cite supporting engrams with "
            "[E:<id>]. If the excerpts don't answer the question, say so plainly.");
  EXPECT_EQ(sent["messages"][1]["content"], "(no engrams retrieved)\n\n\nQuestion: how does Store.open lock?");

  post(server.base() + "/signal/batch",
       R"({"engrams":[{"id":"m1","text":"The store opens its file under a lock.","created_at":"2025-01-01"}]})");
  auto answered = post(server.base() + "/think", R"({"query":"store lock","system":"","top_k":0})");
  ASSERT_EQ(answered.status, 200) << answered.body;
  sent = json::parse(chat.requests().back().body);
  EXPECT_EQ(sent["messages"][0]["content"], "");
  EXPECT_EQ(sent["messages"][1]["content"],
            "[E:m1] (score=1.000, corvelle=default)\nThe store opens its file under a lock.\n\n\nQuestion: store lock");
  EXPECT_EQ(answered.body,
            R"({"code":0,"data":{"answer":"It locks. [E:m1]","citations":[{"corvelle":"default","engram_id":"m1",)"
            R"("score":1.0,"text":"The store opens its file under a lock."}],"model":"fake-model",)"
            R"("synapses_used":[],"usage":{"completion_tokens":2,"prompt_tokens":3,"total_tokens":5}}})");
}

TEST_F(ThinkTest, AFailedChatIs502) {
  chat.on("POST", "/chat/completions", testing_support::FakeReply{500, R"({"error":"down"})"});
  ServerChild server(run(true));
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  auto failed = post(server.base() + "/think", R"({"query":"anything"})");
  EXPECT_EQ(failed.status, 502);
  EXPECT_TRUE(json::parse(failed.body)["message"].get<std::string>().starts_with("LLM call failed: "))
      << failed.body;
}

TEST_F(ThinkTest, FollowsTheIdentifiersOfTheQueryThroughTheGraph) {
  gst::FakeGraphService graph;
  std::vector<std::string> neighbour_calls;
  std::mutex mutex;
  graph.answer_with([&](std::string_view statement, std::size_t) {
    if (statement.find("[:SYNAPSE*1..") != std::string_view::npos) {
      std::lock_guard lock(mutex);
      neighbour_calls.emplace_back(statement);
      // Both calls return the same triple; the first salience wins.
      float salience = neighbour_calls.size() == 1 ? 0.9F : 0.1F;
      return gst::FakeAction::reply(gst::rows_reply(
          {"s", "t", "o", "p", "sal", "from"},
          {{gst::bulk("ParseConfig"), gst::bulk("SYNAPSE"), gst::bulk("io.read"), gst::bulk("calls"),
            gst::bulk(std::to_string(salience)), gst::bulk("m9")}}));
    }
    return gst::FakeAction::reply(gst::rows_reply({"c"}, {{gst::integer(0)}}));
  });
  ServerChild server(run(true, {"--backend", "falkor:redis://127.0.0.1:" + std::to_string(graph.port())}));
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  auto reply = post(server.base() + "/think",
                    R"({"query":"does ParseConfig call io.read, and ParseConfig what? memory Foo a_","depth":7})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  ASSERT_EQ(neighbour_calls.size(), 2U);
  EXPECT_NE(neighbour_calls[0].find("{name: 'ParseConfig', nucleus: 'anonymous'})-[:SYNAPSE*1..3]-"),
            std::string::npos)
      << neighbour_calls[0];
  EXPECT_NE(neighbour_calls[1].find("{name: 'io.read', nucleus: 'anonymous'})"), std::string::npos);
  auto data = json::parse(reply.body)["data"];
  ASSERT_EQ(data["synapses_used"].size(), 1U);
  EXPECT_EQ(data["synapses_used"][0]["salience"].get<double>(), static_cast<double>(0.9F));
  auto user = json::parse(chat.requests().back().body)["messages"][1]["content"].get<std::string>();
  EXPECT_EQ(user,
            "Synapses:\n- ParseConfig -[calls]-> io.read (from E:m9, salience=0.90)\n\n\nQuestion: does ParseConfig "
            "call io.read, and ParseConfig what? memory Foo a_");

  neighbour_calls.clear();
  post(server.base() + "/think", R"({"query":"ParseConfig","depth":0})");
  EXPECT_TRUE(neighbour_calls.empty());
}

}  // namespace
