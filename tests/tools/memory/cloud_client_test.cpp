// The cloud memory client against a fake service: the self-hosted
// translation, the key only for its own host, the four error texts, both
// recall layouts, the digest and its cache, and the secret redaction.
#include "tools/memory/cloud_client.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/secret_redaction.h"
#include "memory/project_namespace.h"
#include "support/fake_http_server.h"
#include "tools/memory/memory_state.h"

namespace {

using nlohmann::json;
using testing_support::FakeHttpServer;

class CloudClient : public ::testing::Test {
 protected:
  memory_testing::MemoryState memory_;
  FakeHttpServer service_;
};

TEST_F(CloudClient, SelfHostedPathsAndBodiesAreTranslated) {
  service_.on("POST", "/add", {.body = R"({"code":0})"});
  service_.on("POST", "/chat", {.body = R"({"code":0})"});
  memory_.self_hosted_cloud(service_.url());
  ASSERT_TRUE(handlers_memory::memos_request(memory_.state(), "/add/message", "",
                                             {{"conversation_id", "p"}, {"text", "t"}}));
  ASSERT_TRUE(handlers_memory::memos_request(memory_.state(), "/chat", "", {{"async_mode", "async"}}));
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(json::parse(requests[0].body),
            json::parse(R"({"async_mode":"sync","mem_cube_id":"p","session_id":"cvn-session","text":"t"})"));
  EXPECT_FALSE(requests[0].headers.contains("authorization"));
  EXPECT_EQ(json::parse(requests[1].body), json::parse(R"({"async_mode":"async"})"));
  EXPECT_EQ(handlers_memory::self_hosted_path("/get/status"), "/scheduler/status");
  EXPECT_EQ(handlers_memory::self_hosted_path("/search/memory"), "/search");
}

TEST_F(CloudClient, HostedRequestsGoAsGivenWithTheKey) {
  service_.on("POST", "/add/message", {.body = R"({"code":200})"});
  memory_.hosted_cloud(service_.url() + "/");
  const json body{{"conversation_id", "p"}};
  ASSERT_TRUE(handlers_memory::memos_request(memory_.state(), "/add/message", "k-1", body));
  const auto request = service_.requests().at(0);
  EXPECT_EQ(request.path, "/add/message");
  EXPECT_EQ(request.headers.at("authorization"), "Token k-1");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  EXPECT_EQ(json::parse(request.body), body);
}

TEST_F(CloudClient, FailuresHaveTheirFourTexts) {
  service_.on("POST", "/denied", {.status = 401, .body = "bad key"});
  service_.on("POST", "/garbled", {.body = "not json"});
  memory_.hosted_cloud(service_.url());
  EXPECT_EQ(handlers_memory::memos_request(memory_.state(), "/denied", "k", json::object()).error(),
            "MemOS HTTP 401: bad key");
  EXPECT_TRUE(handlers_memory::memos_request(memory_.state(), "/garbled", "k", json::object())
                  .error()
                  .starts_with("Invalid JSON from MemOS: "));
  memory_.hosted_cloud("http://127.0.0.1:9");
  EXPECT_TRUE(handlers_memory::memos_request(memory_.state(), "/x", "k", json::object())
                  .error()
                  .starts_with("MemOS request failed: "));
}

TEST_F(CloudClient, RedirectsKeepTheKeyOnlyOnTheConfiguredHost) {
  FakeHttpServer elsewhere;
  elsewhere.on("POST", "/landed", {.body = R"({"code":0,"data":"elsewhere"})"});
  service_.on("POST", "/moved", {.status = 307, .location = elsewhere.url() + "/landed"});
  service_.on("POST", "/here", {.status = 308, .location = "/final"});
  service_.on("POST", "/final", {.body = R"({"code":0,"data":"here"})"});
  memory_.hosted_cloud(service_.url());
  auto moved = handlers_memory::memos_request(memory_.state(), "/moved", "k-secret", {{"q", 1}});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ((*moved)["data"], "elsewhere");
  const auto landed = elsewhere.requests().at(0);
  EXPECT_FALSE(landed.headers.contains("authorization"));
  EXPECT_EQ(json::parse(landed.body), json({{"q", 1}}));
  auto here = handlers_memory::memos_request(memory_.state(), "/here", "k-secret", json::object());
  ASSERT_TRUE(here);
  EXPECT_EQ(service_.requests().back().headers.at("authorization"), "Token k-secret");
}

TEST_F(CloudClient, RecallTextsForBothLayouts) {
  memory_.hosted_cloud(service_.url());
  const json hosted = json::parse(R"({"memory_detail_list":[{"id":"m1","memory_key":"k","memory":"fallback text",
      "relativity":0.8765,"memory_type":"fact","tags":["a",1,"b"]}],"preference_detail_list":[],
      "skill_detail_list":[{"skill":"deploy"}]})");
  EXPECT_EQ(handlers_memory::format_cloud_memories(memory_.state(), hosted, "proj", "q"),
            "Recalled memories (project: proj, query: \"q\"):\n\n## Memories\n- **k** [id:m1 rel:0.88 conf:0.00 "
            "type:fact]\n  fallback text\n  tags: a, b\n\n## Skills\n- deploy\n\n");
  EXPECT_EQ(handlers_memory::format_cloud_memories(memory_.state(), json::object(), "proj", "q"),
            "No memories found for 'q' in project 'proj'.\n");

  memory_.self_hosted_cloud(service_.url());
  const json self_hosted = json::parse(R"({"text_mem":[{"memories":[]},{"memories":[{"id":"s1","memory":"note",
      "ref_id":"r","metadata":{"relativity":0.5,"confidence":1,"memory_type":"m","tags":["t"]}}]}],"pref_mem":[]})");
  EXPECT_EQ(handlers_memory::format_cloud_memories(memory_.state(), self_hosted, "proj", "q"),
            "Recalled memories (project: proj, query: \"q\"):\n\n## Memories\n- [id:s1 rel:0.50 conf:1.00 type:m "
            "ref:r]\n  note\n  tags: t\n\n");
  // The program's own memory server answers with the hosted lists.
  EXPECT_NE(handlers_memory::format_cloud_memories(memory_.state(), hosted, "proj", "q").find("## Memories\n- **k**"),
            std::string::npos);
}

TEST_F(CloudClient, RedactionCatchesEverySpellingAndWholeKeys) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a = 1\nOPENAI_API_KEY=sk-1\nb\n", "a = 1\n[REDACTED: sensitive content]\nb"},
      {"Token: abc\r\nok", "[REDACTED: sensitive content]\nok"},
      {"Password = hunter2", "[REDACTED: sensitive content]"},
      {"x\n-----BEGIN RSA PRIVATE KEY-----\nMIIE\nabc\n-----END RSA PRIVATE KEY-----\ny",
       "x\n[REDACTED: sensitive content]\ny"},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA", "[REDACTED: sensitive content]"},
      {"plain code\n", "plain code"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(base::redact_secret_lines(input), expected) << input;
}

TEST_F(CloudClient, DigestAsksTheChatAndTheCacheFollowsHead) {
  service_.on_sequence("POST", "/chat",
                       {{.body = R"({"code":200,"data":{"answer":"","content":"ignored"}})"},
                        {.body = R"({"code":0,"data":{"response":"short"}})"},
                        {.body = R"({"code":500,"message":"overloaded"})"}});
  EXPECT_EQ(handlers_memory::cloud_digest(memory_.state(), "x", "q").error(), handlers_memory::kCloudUnavailable);
  EXPECT_TRUE(service_.requests().empty());
  memory_.hosted_cloud(service_.url());
  EXPECT_EQ(handlers_memory::cloud_digest(memory_.state(), "secret=1\ncode\n", "what?").error(),
            "Cloud returned empty digest");
  const json sent = json::parse(service_.requests().at(0).body);
  EXPECT_EQ(sent["query"], "Question: what?\n\nCode/Data:\n[REDACTED: sensitive content]\ncode");
  // Keyed by where the project is: another checkout named "project" has digests of its own.
  EXPECT_EQ(sent["conversation_id"], local_memory::digest_conversation(memory_.root()));
  EXPECT_TRUE(sent["conversation_id"].get<std::string>().starts_with("cvn-project-"));
  EXPECT_EQ(*handlers_memory::cloud_digest(memory_.state(), "x", "q"), "short");
  EXPECT_EQ(handlers_memory::cloud_digest(memory_.state(), "x", "q").error(), "Cloud digest failed: overloaded");

  service_.on("POST", "/add/message", {.body = R"({"code":0})"});
  handlers_memory::cloud_store_digest(memory_.state(), "grep:foo", "digest text");
  handlers_memory::cloud_store_digest(memory_.state(), "grep:foo", "second");
  // Outside a repository the hash is empty, and such an entry never goes stale.
  EXPECT_EQ(handlers_memory::load_cached_digest(memory_.state(), "grep:foo"), "second");
  EXPECT_FALSE(handlers_memory::load_cached_digest(memory_.state(), "other"));
  ASSERT_TRUE(base::write_file_atomically(memory_.root() / ".cvn" / "digests.json",
                                          R"({"k":{"digest":"d","git_hash":"abc1234","timestamp":"t"}})"));
  EXPECT_FALSE(handlers_memory::load_cached_digest(memory_.state(), "k"));
  EXPECT_EQ(service_.count("POST", "/add/message"), 2u);
}

}  // namespace
