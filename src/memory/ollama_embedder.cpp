/*
 * Turns texts into vectors by way of an Ollama server, one vector per text in the order given.
 * `embed_batch` tries the batch route with retries and hands the whole list to `embed_one_by_one`
 * when that route answers 404. Both consult and update the reachability record kept per base
 * address, so one refused connection also spares later calls the wait. The first vector received
 * fixes the dimension that `dimension` reports from then on. A failure for one text fails the
 * whole call; no partial list is returned.
 */
#include "memory/ollama_embedder.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "memory/http_client.h"
#include "memory/ollama_endpoint.h"
#include "memory/provider_replies.h"
#include "memory/provider_reachability.h"

namespace embeddings {
namespace {

constexpr int kAttempts = 4;

// The pause grows with the number of failures so far: 300 ms after the first, 900 ms after the
// third.
void pause_after(int failure) { std::this_thread::sleep_for(std::chrono::milliseconds(300 * failure)); }

}  // namespace

std::string ollama_embed_model_from_env() {
  return ollama_endpoint::env_text("CV_OLLAMA_EMBED_MODEL").value_or("nomic-embed-text");
}

OllamaEmbedder::OllamaEmbedder(std::string base_url, std::string model)
    : base_url_(http_client::trim_trailing_slashes(std::move(base_url))), model_(std::move(model)) {}

std::shared_ptr<OllamaEmbedder> OllamaEmbedder::from_env() {
  return std::make_shared<OllamaEmbedder>(ollama_endpoint::base_url(), ollama_embed_model_from_env());
}

std::size_t OllamaEmbedder::dimension() const {
  // A size learned from a real answer goes before the guesses by model name below.
  if (std::size_t known = dim_.load(std::memory_order_acquire); known != 0) return known;
  if (model_ == "all-minilm") return 384;
  if (model_ == "mxbai-embed-large") return 1024;
  return 768;
}

// The exchange succeeds only while the cell is still 0, so when threads race the first size stays:
// after 1024, an offer of 768 changes nothing.
void OllamaEmbedder::offer_dimension(std::size_t dim) {
  std::size_t empty = 0;
  dim_.compare_exchange_strong(empty, dim, std::memory_order_acq_rel);
}

base::Status OllamaEmbedder::reachable() {
  const std::string url = base_url_ + "/api/tags";
  // A recent refusal answers at once, without a new probe.
  if (auto unreachable = unreachable_reason(base_url_)) return base::fail("ollama unreachable ({}): {}", url, *unreachable);
  http_client::HttpRequest probe;
  probe.url = url;
  probe.timeout = std::chrono::seconds(2);
  probe.connect_timeout = std::chrono::seconds(2);
  probe.max_body_bytes = 1 << 20;
  auto [response, unreachable] = http_client::exchange(probe);
  // Only the connection matters here, so an error status still counts as reachable and the body is
  // not looked at.
  if (!unreachable) return {};
  mark_unreachable(base_url_, response.error().one_line());
  return base::fail("ollama unreachable ({}): {}", url, response.error().one_line());
}

base::Result<std::vector<std::vector<float>>> OllamaEmbedder::embed_batch(const std::vector<std::string>& texts) {
  if (texts.empty()) return std::vector<std::vector<float>>{};
  const std::string url = base_url_ + "/api/embed";
  std::string body;
  try {
    // `dump` throws on text that is not valid UTF-8; the exception becomes an error result here.
    // The body is built once and sent unchanged on every attempt.
    body = nlohmann::ordered_json{{"input", texts}, {"keep_alive", "30m"}, {"model", model_}}.dump();
  } catch (const std::exception& e) {
    return base::fail("ollama serialize: {}", e.what());
  }
  if (auto unreachable = unreachable_reason(base_url_))
    return base::fail("ollama batch request failed ({}): {}", url, *unreachable);
  std::string last_failure;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto [response, unreachable] = http_client::exchange(http_client::json_post(url, body, std::chrono::seconds(300)));
    // Nothing listens there (or the name has no address): retrying would
    // only wait; later calls skip the provider for a while.
    if (unreachable) {
      mark_unreachable(base_url_, response.error().one_line());
      return base::fail("ollama batch request failed ({}): {}", url, response.error().one_line());
    }
    // Reached after any outcome but an unreachable server, error statuses included.
    mark_reachable(base_url_);
    // A 404 is not retried: it would come back the same.
    if (response && response->status == 404) return embed_one_by_one(texts);
    if (response && response->status < 400) {
      auto reply = records::from_text<memory::EmbeddingBatchResp>(response->body);
      // A reply that arrives but does not parse, or has the wrong count, fails at once; only
      // transport errors and statuses from 400 up are tried again.
      if (!reply) return base::fail("ollama json: {}", reply.error().message());
      // Callers can pair vectors with texts by position only when the counts agree.
      if (reply->embeddings.size() != texts.size())
        return base::fail("ollama returned {} embeddings for {} inputs", reply->embeddings.size(), texts.size());
      if (!reply->embeddings.empty()) offer_dimension(reply->embeddings.front().size());
      return std::move(reply->embeddings);
    }
    last_failure = response ? fmt::format("HTTP status {} from {}: {}", response->status, url, base::reply_excerpt(response->body))
                            : response.error().one_line();
    // No pause after the last attempt, so the waits add up to 300 + 600 + 900 = 1800 ms at most.
    if (attempt < kAttempts) pause_after(attempt);
  }
  return base::fail("ollama batch request failed after retries ({}): {}", url, last_failure);
}

base::Result<std::vector<std::vector<float>>> OllamaEmbedder::embed_one_by_one(const std::vector<std::string>& texts) {
  const std::string url = base_url_ + "/api/embeddings";
  std::vector<std::vector<float>> vectors;
  vectors.reserve(texts.size());
  for (const auto& text : texts) {
    // `embed_batch` has already serialized these same texts and the model name, so invalid UTF-8
    // does not get this far.
    std::string body = nlohmann::ordered_json{{"model", model_}, {"prompt", text}}.dump();
    // Declared inside the loop, so each text starts with its own full set of attempts.
    std::optional<std::string> answer;
    std::string last_failure;
    for (int attempt = 1; attempt <= kAttempts && !answer; ++attempt) {
      // Asked again before every attempt, because another thread may have marked the server
      // unreachable in the meantime.
      if (auto unreachable = unreachable_reason(base_url_))
        return base::fail("ollama request failed ({}): {}", url, *unreachable);
      auto [response, unreachable] =
          http_client::exchange(http_client::json_post(url, body, std::chrono::seconds(60)));
      if (unreachable) {
        mark_unreachable(base_url_, response.error().one_line());
        return base::fail("ollama request failed ({}): {}", url, response.error().one_line());
      }
      if (response && response->status < 400) {
        answer = std::move(response->body);
        break;
      }
      last_failure = response ? fmt::format("HTTP status {} from {}: {}", response->status, url, base::reply_excerpt(response->body))
                              : response.error().one_line();
      if (attempt < kAttempts) pause_after(attempt);
    }
    if (!answer) return base::fail("ollama request failed after retries ({}): {}", url, last_failure);
    auto reply = records::from_text<memory::EmbeddingResp>(*answer);
    if (!reply) return base::fail("ollama json: {}", reply.error().message());
    // An empty vector is refused before it is offered as a dimension, where 0 means not known.
    if (reply->embedding.empty()) return base::fail("ollama returned empty embedding");
    offer_dimension(reply->embedding.size());
    vectors.push_back(std::move(reply->embedding));
  }
  return vectors;
}

}  // namespace embeddings

namespace memory_server {

// Builds a new embedder for each call, so changed environment settings apply at once and no
// learned dimension carries over. The model name is filled in only after success, which keeps it
// empty together with the vector on failure.
TextEmbedding embed_text(const std::string& text) {
  embeddings::OllamaEmbedder embedder(ollama_endpoint::base_url(), embeddings::ollama_embed_model_from_env());
  auto vectors = embedder.embed_batch({text});
  if (!vectors) return {};
  TextEmbedding out;
  if (!vectors->empty()) out.vector = std::move(vectors->back());
  out.model = embedder.model_name();
  return out;
}

}  // namespace memory_server
