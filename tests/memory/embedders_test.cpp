// The embedder choice (environment word, persisted file, probe, local
// model) and the Ollama and OpenAI embedders against a local fake server.
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "memory/embedder_choice.h"
#include "memory/local_embedder.h"
#include "memory/memory_home.h"
#include "memory/ollama_embedder.h"
#include "memory/openai_embedder.h"
#include "memory/provider_reachability.h"
#include "support/fake_http_server.h"
#include "support/static_model_fixture.h"

namespace {

using testing_support::FakeHttpServer;
using testing_support::FakeReply;

// Drives the embedders from outside: tests set environment variables and the choice file, point
// the base URLs at a FakeHttpServer, then check the results, the error texts and the requests the
// server recorded. choose runs the selection and reduces its outcome to a word, while persist and
// persisted write and read the file it consults. The loaded local model and the record of
// unreachable addresses outlive a single embedder object, and some tests rely on that. Request
// counts matter as much as results, as they show when a probe, a retry or a fallback took place.
std::filesystem::path choice_file(const memory_testing::MemoryHome& home) {
  return home.home.path() / ".cvn" / "embed_provider";
}

// An unreadable or missing file gives nullopt, which keeps "nothing was written" apart from a file
// with an empty word.
std::optional<std::string> persisted(const memory_testing::MemoryHome& home) {
  auto text = base::read_file(choice_file(home));
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The folder must exist first, since ofstream does not create it. The stream is a temporary, so
// the word is flushed and the file closed when the statement ends, before a test goes on to
// choose.
void persist(const memory_testing::MemoryHome& home, const std::string& word) {
  std::filesystem::create_directories(choice_file(home).parent_path());
  std::ofstream(choice_file(home)) << word;
}

struct Chosen {
  std::string kind;  // "ollama", "openai", "local" or the error message
  std::string stderr_text;
};

// Captures stderr around the selection alone, then tells the embedder's concrete type by
// dynamic_cast. On failure kind holds the error message, so a test can compare both outcomes with
// one string; a type not listed here would leave it empty.
Chosen choose() {
  testing::internal::CaptureStderr();
  auto embedder = embeddings::embedder_from_env();
  Chosen out;
  out.stderr_text = testing::internal::GetCapturedStderr();
  if (!embedder) {
    out.kind = embedder.error().message();
  } else if (dynamic_cast<embeddings::OllamaEmbedder*>(embedder->get())) {
    out.kind = "ollama";
  } else if (dynamic_cast<embeddings::OpenAiEmbedder*>(embedder->get())) {
    out.kind = "openai";
  } else if (dynamic_cast<embeddings::LocalEmbedder*>(embedder->get())) {
    out.kind = "local";
  }
  return out;
}

TEST(EmbedderChoice, EnvironmentWords) {
  memory_testing::MemoryHome home;
  FakeHttpServer ollama;
  home.env.set("OLLAMA_URL", ollama.url());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"OLLAMA", "ollama"},
      {" ollama", "unknown CV_EMBED_PROVIDER:  ollama (expected ollama|openai|local|none)"},
      {"None", "embeddings disabled (CV_EMBED_PROVIDER=none) — semantic search and memory recall unavailable"},
      {"off", "embeddings disabled (CV_EMBED_PROVIDER=none) — semantic search and memory recall unavailable"},
      {"openai", "CV_EMBED_PROVIDER=openai but OPENAI_API_KEY not set"},
      {"Bogus", "unknown CV_EMBED_PROVIDER: bogus (expected ollama|openai|local|none)"},
  };
  for (const auto& [word, kind] : cases) {
    // The environment word is matched without regard to case but is not trimmed: "OLLAMA" works,
    // while " ollama" is refused and shows its space in the message.
    home.env.set("CV_EMBED_PROVIDER", word);
    EXPECT_EQ(choose().kind, kind) << word;
  }
  home.env.set("CV_EMBED_PROVIDER", "openai");
  home.env.set("OPENAI_API_KEY", "");
  EXPECT_EQ(choose().kind, "openai");  // a set but empty key is used as it is
  // Naming Ollama outright builds the embedder without a probe, so the server has seen nothing.
  EXPECT_TRUE(ollama.requests().empty());
  EXPECT_FALSE(persisted(home));  // explicit words never write the file
}

TEST(EmbedderChoice, PersistedFileAndProbe) {
  memory_testing::MemoryHome home;
  FakeHttpServer ollama;
  // The extra slashes must be dropped before the route is added, or the counts of "/api/tags"
  // below would not match.
  home.env.set("OLLAMA_URL", ollama.url() + "//");

  // Unlike the environment word, the word in the file is trimmed as well as lower-cased, and a
  // usable one decides without a probe.
  persist(home, " Ollama\n");
  EXPECT_EQ(choose().kind, "ollama");
  EXPECT_EQ(ollama.count("GET", "/api/tags"), 0u);

  // "auto" in the file or no usable word: the probe runs. Here it finds a
  // 404 (unreachable) and no local model: Ollama all the same, nothing kept.
  for (const char* word : {"auto", "none", "openai-ish"}) {
    persist(home, word);
    auto chosen = choose();
    EXPECT_EQ(chosen.kind, "ollama") << word;
    EXPECT_EQ(chosen.stderr_text, "") << word;
    EXPECT_EQ(persisted(home), word);
  }
  std::size_t probes = ollama.count("GET", "/api/tags");
  // One probe for each of the three words: an unusable word costs a request at each choice, as
  // nothing better is stored.
  EXPECT_EQ(probes, 3u);

  std::filesystem::remove(choice_file(home));
  // Now the tags route answers, so the probe succeeds and its result is kept, in a file only its
  // owner can read or write.
  ollama.on("GET", "/api/tags", FakeReply{.body = R"({"models":[]})"});
  EXPECT_EQ(choose().kind, "ollama");
  EXPECT_EQ(persisted(home), "ollama");
  EXPECT_EQ(memory_testing::mode_of(choice_file(home)), 0600u);
  EXPECT_EQ(choose().kind, "ollama");
  EXPECT_EQ(ollama.count("GET", "/api/tags"), probes + 1);  // the second choice made no request
}

TEST(EmbedderChoice, UnreachableOllamaFallsBackToTheLocalModel) {
  memory_testing::MemoryHome home;
  FakeHttpServer ollama;
  // The server takes the request but never replies, so the probe can end only by its own time
  // limit, not by a refused connection.
  ollama.on("GET", "/api/tags", FakeReply{.hang = true});
  home.env.set("OLLAMA_URL", ollama.url());
  testing_support::TempDir model;
  testing_support::write_static_model(model.path(), {.vocabulary = testing_support::small_vocabulary()});
  home.env.set("CV_LOCAL_EMBED_MODEL", model.path().string());
  auto started = std::chrono::steady_clock::now();
  auto chosen = choose();
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(chosen.kind, "local");
  // The lower bound shows that the choice really waited for the probe to time out; the upper one
  // leaves room for a slow machine while still catching a wait without end.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_EQ(chosen.stderr_text, "Ollama unreachable — using in-process embeddings (" + model.path().string() +
                                    "). Set CV_EMBED_PROVIDER=ollama to insist on Ollama.\n");
  EXPECT_EQ(persisted(home), "local");
  // The persisted word now picks the local model without a probe.
  std::size_t probes = ollama.count("GET", "/api/tags");
  EXPECT_EQ(choose().kind, "local");
  EXPECT_EQ(ollama.count("GET", "/api/tags"), probes);

  // The slot keeps the first model: removing the folder changes nothing.
  std::filesystem::remove_all(model.path() / "model.safetensors");
  // With the weights file gone, a fresh read from disk could not succeed; this load has to return
  // the model already held by the process.
  auto again = embeddings::LocalEmbedder::load();
  ASSERT_TRUE(again) << again.error().one_line();
  EXPECT_EQ((*again)->dimension(), 8u);
  auto vectors = (*again)->embed_batch({"hello", "zzz"});
  ASSERT_TRUE(vectors);
  EXPECT_EQ((*vectors)[0][1], 1.0F);
  EXPECT_TRUE((*again)->embed_batch({})->empty());
}

TEST(OllamaEmbedder, BatchRouteAndDimension) {
  FakeHttpServer ollama;
  ollama.on("POST", "/api/embed", FakeReply{.body = R"({"embeddings":[[1,2,3],[4,5,6]],"model":"x"})"});
  embeddings::OllamaEmbedder embedder(ollama.url() + "//", "nomic-embed-text");
  // Trailing slashes are cut from the base URL, however many there are.
  EXPECT_EQ(embedder.base_url(), ollama.url());
  // Before any answer the dimension is an assumption taken from the model name. The first
  // successful batch replaces it with the length of the vectors received, so 768 becomes 3 further
  // down.
  EXPECT_EQ(embedder.dimension(), 768u);
  EXPECT_EQ(embeddings::OllamaEmbedder("u", "all-minilm").dimension(), 384u);
  EXPECT_EQ(embeddings::OllamaEmbedder("u", "mxbai-embed-large").dimension(), 1024u);
  // An empty batch succeeds with no vectors and sends no request.
  EXPECT_TRUE(embedder.embed_batch({})->empty());
  EXPECT_TRUE(ollama.requests().empty());
  auto vectors = embedder.embed_batch({"a", "b"});
  ASSERT_TRUE(vectors) << vectors.error().one_line();
  EXPECT_EQ(*vectors, (std::vector<std::vector<float>>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(embedder.dimension(), 3u);
  // The body is compared as text, so its keys must stay in alphabetical order.
  EXPECT_EQ(ollama.requests()[0].body, R"({"input":["a","b"],"keep_alive":"30m","model":"nomic-embed-text"})");

  ollama.on("POST", "/api/embed", FakeReply{.body = R"({"embeddings":[[1]]})"});
  // A reply with fewer vectors than texts fails as a whole, since the vectors could no longer be
  // matched to their texts.
  EXPECT_EQ(embedder.embed_batch({"a", "b"}).error().message(), "ollama returned 1 embeddings for 2 inputs");
  ollama.on("POST", "/api/embed", FakeReply{.body = R"({"embeddings":"no"})"});
  EXPECT_TRUE(embedder.embed_batch({"a"}).error().message().starts_with("ollama json: "));
}

TEST(OllamaEmbedder, NotFoundSwitchesToOneTextAtATime) {
  FakeHttpServer ollama;  // /api/embed answers 404
  // The reply depends on the prompt, so swapped or repeated requests would show up in the order of
  // the vectors.
  ollama.on("POST", "/api/embeddings", [](const testing_support::FakeRequest& request) {
    auto body = nlohmann::json::parse(request.body);
    return FakeReply{.body = body["prompt"] == "a" ? R"({"embedding":[1,0]})" : R"({"embedding":[0,1]})"};
  });
  embeddings::OllamaEmbedder embedder(ollama.url(), "m");
  auto vectors = embedder.embed_batch({"a", "b"});
  ASSERT_TRUE(vectors) << vectors.error().one_line();
  EXPECT_EQ(*vectors, (std::vector<std::vector<float>>{{1, 0}, {0, 1}}));
  // The 404 is not retried: one request to the batch route, then one to the older route for each
  // of the two texts.
  EXPECT_EQ(ollama.count("POST", "/api/embed"), 1u);
  EXPECT_EQ(ollama.count("POST", "/api/embeddings"), 2u);
  EXPECT_EQ(ollama.requests()[1].body, R"({"model":"m","prompt":"a"})");
  EXPECT_EQ(embedder.dimension(), 2u);
  ollama.on("POST", "/api/embeddings", FakeReply{.body = R"({"embedding":[]})"});
  // An empty vector counts as a failure even though the reply is well-formed JSON.
  EXPECT_EQ(embedder.embed_batch({"a"}).error().message(), "ollama returned empty embedding");
}

TEST(OllamaEmbedder, FourFailuresWithGrowingPauses) {
  FakeHttpServer ollama;
  // An error status other than the 404 is worth another try; this one never recovers, so all
  // attempts are used up.
  ollama.on("POST", "/api/embed", FakeReply{.status = 500, .body = "boom"});
  embeddings::OllamaEmbedder embedder(ollama.url(), "m");
  auto vectors = embedder.embed_batch({"a"});
  ASSERT_FALSE(vectors);
  // The message nests the last failure, with status, URL and body, inside the one about the
  // retries.
  EXPECT_EQ(vectors.error().message(), "ollama batch request failed after retries (" + ollama.url() +
                                           "/api/embed): HTTP status 500 from " + ollama.url() + "/api/embed: boom");
  auto requests = ollama.requests();
  ASSERT_EQ(requests.size(), 4u);
  // The pauses grow by 300 ms: at least 300, 600 and 900 ms lie between the four requests. The 20
  // ms taken off allows for timer and clock inaccuracy, so the first gap may be as short as 280
  // ms.
  for (int i = 1; i < 4; ++i)
    EXPECT_GE(requests[i].at - requests[i - 1].at, std::chrono::milliseconds(300 * i - 20)) << i;
}

// Nothing listening: one attempt, at once, and for a minute no further
// request to that address, each call failing at once with the reason. A
// server that answers, with an error status too, is asked as before.
TEST(OllamaEmbedder, ARefusedConnectionEndsAtOnceAndIsNotRetriedForAMinute) {
  std::string closed;
  {
    // The inner scope destroys the server, which closes its port; the URL has to be copied out
    // before that.
    FakeHttpServer gone;
    closed = gone.url();  // a loopback port nothing listens on once it is gone
  }
  embeddings::OllamaEmbedder embedder(closed, "m");
  const auto started = std::chrono::steady_clock::now();
  auto first = embedder.embed_batch({"a"});
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().message().starts_with("ollama batch request failed (" + closed + "/api/embed): "))
      << first.error().message();
  // A new embedder object, with a slash added to the address, still meets the earlier refusal: the
  // record is shared between embedders and kept under the address without its trailing slash.
  auto second = embeddings::OllamaEmbedder(closed + "/", "m").embed_batch({"b"});
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().message().find(closed + " unreachable 0 s ago, not asked again for 60 s: "),
            std::string::npos)
      << second.error().message();
  // The retry pauses alone would take 300 + 600 + 900 ms, 1.8 s for each call, so two calls within
  // 2 s show that they were skipped.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_FALSE(embeddings::unreachable_reason("http://127.0.0.1:1"));  // only that address
}

// The check a pass makes before reading every symbol: any answer of the
// tags route is reachable; a refused address says so, as the batches do.
TEST(OllamaEmbedder, ReachableAsksTheTagsRouteAndNamesARefusedAddress) {
  FakeHttpServer ollama;
  ollama.on("GET", "/api/tags", FakeReply{.body = R"({"models":[]})"});
  EXPECT_TRUE(embeddings::OllamaEmbedder(ollama.url(), "m").reachable());
  std::string closed;
  {
    FakeHttpServer gone;
    closed = gone.url();
  }
  // This error names the tags route, not the batch route, as no embedding was asked for.
  auto down = embeddings::OllamaEmbedder(closed, "m").reachable();
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().message().starts_with("ollama unreachable (" + closed + "/api/tags): "))
      << down.error().message();
}

TEST(OllamaEmbedder, EmbedTextWithoutAServerIsEmpty) {
  memory_testing::MemoryHome home;  // OLLAMA_URL: a closed port
  // A failure is not reported as an error here: the caller gets an empty vector and an empty model
  // name.
  auto result = memory_server::embed_text("hello");
  EXPECT_TRUE(result.vector.empty());
  EXPECT_TRUE(result.model.empty());
  FakeHttpServer ollama;
  ollama.on("POST", "/api/embed", FakeReply{.body = R"({"embeddings":[[0.5]]})"});
  // The address is looked up again at each call, so the second embed_text reaches the new server
  // within the same process.
  home.env.set("OLLAMA_URL", ollama.url());
  home.env.set("CV_OLLAMA_EMBED_MODEL", "");
  result = memory_server::embed_text("hello");
  EXPECT_EQ(result.vector, std::vector<float>{0.5F});
  // The model name is therefore empty on success too, and only the vector tells this result from
  // the failed one above.
  EXPECT_EQ(result.model, "");  // a set but empty model name is used as it is
}

TEST(OpenAiEmbedder, IndicesOutOfOrderAndFailures) {
  memory_testing::MemoryHome home;
  FakeHttpServer openai;
  // The reply lists the second text's vector first; the vectors must be placed by "index", not by
  // their position in the reply.
  openai.on("POST", "/v1/embeddings",
            FakeReply{.body = R"({"data":[{"embedding":[2],"index":1},{"embedding":[1],"index":0}],"model":"x"})"});
  // The slash at the end checks that joining the route does not double it.
  home.env.set("CV_OPENAI_BASE_URL", openai.url() + "/");
  embeddings::OpenAiEmbedder embedder("sk-test", "text-embedding-3-small");
  EXPECT_EQ(embedder.dimension(), 1536u);
  EXPECT_EQ(embeddings::OpenAiEmbedder("k", "text-embedding-3-large").dimension(), 3072u);
  auto vectors = embedder.embed_batch({"a", "b"});
  ASSERT_TRUE(vectors) << vectors.error().one_line();
  EXPECT_EQ(*vectors, (std::vector<std::vector<float>>{{1}, {2}}));
  auto request = openai.requests().at(0);
  EXPECT_EQ(request.headers["authorization"], "Bearer sk-test");
  EXPECT_EQ(request.body, R"({"input":["a","b"],"model":"text-embedding-3-small"})");
  openai.on("POST", "/v1/embeddings", FakeReply{.status = 401, .body = "bad key"});
  EXPECT_TRUE(embedder.embed_batch({"a"}).error().message().starts_with("openai request failed: HTTP status 401"));
  // One request from the successful batch and one from the refused one: a 401 ends the call at the
  // first attempt, unlike the 500 from Ollama.
  EXPECT_EQ(openai.count("POST", "/v1/embeddings"), 2u);  // no retry
}

}  // namespace
