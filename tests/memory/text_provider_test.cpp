// The text-generation provider: the choice and its standard-error lines,
// the cloud settings, and both chat clients against a local fake.
#include "memory/text_provider.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "memory/memory_home.h"
#include "support/fake_http_server.h"

namespace {

using testing_support::FakeHttpServer;
using testing_support::FakeReply;

// Keeps the chosen provider together with what was printed while choosing it, because a null
// provider may come with a reason or with silence.
struct Selection {
  std::shared_ptr<const text_provider::TextProvider> provider;
  std::string stderr_text;
};

// The capture has to start before from_env and be fetched right after it, so that the text holds
// only the lines of this one choice. Fetching it also ends the capture, which lets the next call
// start a new one.
Selection select() {
  testing::internal::CaptureStderr();
  Selection out;
  out.provider = text_provider::from_env();
  out.stderr_text = testing::internal::GetCapturedStderr();
  return out;
}

TEST(TextProviderChoice, WordsAndLines) {
  memory_testing::MemoryHome home;
  // With CV_TEXT_PROVIDER unset the choice still tries the cloud provider, and the line printed
  // names the setting that it lacks.
  auto chosen = select();
  EXPECT_EQ(chosen.provider, nullptr);
  EXPECT_EQ(chosen.stderr_text, "biography: cloud text provider not available: CV_LLM_BASE_URL not set\n");
  // Turning the provider off is a deliberate choice, so it prints nothing. The words match in any
  // case.
  for (const char* off : {"off", "NONE", "disabled"}) {
    home.env.set("CV_TEXT_PROVIDER", off);
    chosen = select();
    EXPECT_EQ(chosen.provider, nullptr);
    EXPECT_EQ(chosen.stderr_text, "");
  }
  // The word is not trimmed, so a leading blank makes it unknown, and the quotes in the message
  // make that blank visible.
  home.env.set("CV_TEXT_PROVIDER", " ollama");
  chosen = select();
  EXPECT_EQ(chosen.provider, nullptr);
  EXPECT_EQ(chosen.stderr_text, "biography: unknown CV_TEXT_PROVIDER ' ollama' (expected ollama|cloud|none) — skipping\n");

  home.env.set("CV_TEXT_PROVIDER", "OLLAMA");
  // OLLAMA_URL is removed so that a value from the surrounding environment cannot stand in for the
  // OLLAMA_HOST set next.
  home.env.unset("OLLAMA_URL");
  home.env.set("OLLAMA_HOST", "http://host:1//");
  chosen = select();
  // The cast gives null for any other provider type, so the check must stop the test before the
  // pointer is used.
  auto* ollama = dynamic_cast<const llm_provider::OllamaTextProvider*>(chosen.provider.get());
  ASSERT_NE(ollama, nullptr);
  EXPECT_EQ(ollama->base_url(), "http://host:1");
  EXPECT_EQ(ollama->model(), "qwen2.5:7b");
  EXPECT_EQ(ollama->model_name(), "qwen2.5:7b");

  home.env.set("CV_TEXT_PROVIDER", "cloud");
  // Stripping the trailing slash from "/" leaves nothing, which is reported as empty and not as
  // unset.
  home.env.set("CV_LLM_BASE_URL", "/");
  chosen = select();
  EXPECT_EQ(chosen.stderr_text, "biography: cloud text provider not available: CV_LLM_BASE_URL is empty\n");
  home.env.set("CV_LLM_BASE_URL", "http://llm/v1/");
  // A key made only of blanks counts as no key. One with other characters is kept exactly as
  // given, so " k " keeps both of its blanks.
  home.env.set("CV_LLM_API_KEY", "   ");
  auto config = llm_provider::LlmConfig::from_env();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->base_url, "http://llm/v1");
  EXPECT_EQ(config->model, "gpt-4o-mini");
  EXPECT_EQ(config->api_key, std::nullopt);
  home.env.set("CV_LLM_API_KEY", " k ");
  EXPECT_EQ(llm_provider::LlmConfig::from_env()->api_key, " k ");
  EXPECT_NE(dynamic_cast<const llm_provider::CloudTextProvider*>(select().provider.get()), nullptr);
}

TEST(CloudChat, RequestAndReplies) {
  FakeHttpServer server;
  server.on("POST", "/chat/completions", FakeReply{.body = R"({"choices":[{"message":{"content":"hi"}}]})"});
  llm_provider::LlmConfig config{server.url(), "m1", std::nullopt};
  auto reply = config.chat({{"system", "be brief"}, {"user", "hello"}});
  ASSERT_TRUE(reply) << reply.error().one_line();
  EXPECT_EQ(reply->content, "hi");
  // The reply names no model, so the configured m1 is reported. When the reply does name one, as
  // "real" below, that name wins.
  EXPECT_EQ(reply->model, "m1");
  EXPECT_EQ(reply->usage, std::nullopt);
  auto request = server.requests().at(0);
  EXPECT_FALSE(request.headers.contains("authorization"));
  // The body is compared as text, so the order of the keys and the absence of spaces are pinned
  // along with the values.
  EXPECT_EQ(request.body,
            R"({"model":"m1","messages":[{"role":"system","content":"be brief"},{"role":"user","content":"hello"}],"stream":false})");

  // "conf" stands for the configured model, so the reply text can be read without a server.
  auto read = [](const std::string& body) { return llm_provider::read_chat_reply(body, "conf"); };
  auto with_usage = read(R"({"choices":[{"message":{"content":"x"}}],"model":"real","usage":null})");
  EXPECT_EQ(with_usage->model, "real");
  // A usage key that is null still counts as present and gives zeros, while a reply without the
  // key gives no usage at all.
  EXPECT_EQ(with_usage->usage, (llm_provider::TokenUsage{0, 0, 0}));
  // Each count is brought into 32 bits in its own way: -1 becomes 0, and 4294967301, which is
  // 4294967296 + 5, becomes 5.
  auto counted = read(R"({"choices":[{"message":{"content":"x"}}],"usage":{"prompt_tokens":3,"completion_tokens":-1,"total_tokens":4294967301}})");
  EXPECT_EQ(counted->usage, (llm_provider::TokenUsage{3, 0, 5}));
  // The body is 312 characters long, and the error quotes its first 200: the 10 characters that
  // open the object and 190 of the z's.
  std::string big = R"({"other":")" + std::string(300, 'z') + R"("})";
  auto missing = read(big);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "LLM response missing choices[0].message.content: " + big.substr(0, 200));
  auto not_json = read("nope");
  ASSERT_FALSE(not_json);
  EXPECT_EQ(not_json.error().message(), "decode LLM response as JSON");
  EXPECT_EQ(not_json.error().causes().size(), 1u);

  config.api_key = "secret";
  // Registering the same method and path again replaces the earlier reply, so the next request
  // gets the 503.
  server.on("POST", "/chat/completions", FakeReply{.status = 503, .body = "down"});
  llm_provider::CloudTextProvider cloud(config);
  auto failed = cloud.generate("s", "u", 100);
  ASSERT_FALSE(failed);
  // Only the start of the message is fixed. It gives the full address, and what follows the colon
  // is left open.
  EXPECT_TRUE(failed.error().message().starts_with("LLM request failed (" + server.url() + "/chat/completions): "));
  EXPECT_EQ(server.requests().back().headers["authorization"], "Bearer secret");
}

TEST(OllamaChat, RequestAndReplies) {
  FakeHttpServer server;
  server.on("POST", "/api/chat", FakeReply{.body = R"({"message":{"role":"assistant","content":" text "}})"});
  // The slash at the end of the address must not be doubled, since the fake answers at /api/chat.
  llm_provider::OllamaTextProvider provider(server.url() + "/", "q");
  auto text = provider.generate("sys", "usr");
  ASSERT_TRUE(text) << text.error().one_line();
  // The blanks around the text survive; generate does not trim the answer.
  EXPECT_EQ(*text, " text ");
  EXPECT_EQ(server.requests().at(0).body,
            R"({"model":"q","messages":[{"role":"system","content":"sys"},{"role":"user","content":"usr"}],"stream":false})");
  // A well-formed reply with empty content is a failure of its own, so a caller never receives an
  // empty text as success.
  server.on("POST", "/api/chat", FakeReply{.body = R"({"message":{"content":""}})"});
  EXPECT_EQ(provider.generate("s", "u").error().message(), "ollama returned empty text response");
  // This is valid JSON, but message is a string where an object is needed, and that is reported as
  // a parse failure.
  server.on("POST", "/api/chat", FakeReply{.body = R"({"message":"x"})"});
  EXPECT_TRUE(provider.generate("s", "u").error().message().starts_with("ollama text json parse: "));
  server.on("POST", "/api/chat", FakeReply{.status = 500, .body = "x"});
  EXPECT_TRUE(provider.generate("s", "u").error().message().starts_with("ollama text request failed (" + server.url() +
                                                                      "/api/chat): "));
}

}  // namespace
