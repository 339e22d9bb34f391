/*
 * Sends all texts to the embeddings service in one request and returns the vectors in the order of
 * the reply's indexes. Any failure is returned as an error at once.
 */
#include "memory/openai_embedder.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "memory/http_client.h"
#include "memory/ollama_endpoint.h"
#include "memory/provider_replies.h"

namespace embeddings {

// The version path is added here, so a setting that already ends in "/v1" would have it twice.
std::string openai_embeddings_url() {
  return http_client::trim_trailing_slashes(
             ollama_endpoint::env_text("CV_OPENAI_BASE_URL").value_or("https://api.openai.com")) +
         "/v1/embeddings";
}

std::size_t OpenAiEmbedder::dimension() const { return model_ == "text-embedding-3-large" ? 3072 : 1536; }

base::Result<std::vector<std::vector<float>>> OpenAiEmbedder::embed_batch(const std::vector<std::string>& texts) {
  if (texts.empty()) return std::vector<std::vector<float>>{};
  std::string body;
  try {
    body = nlohmann::ordered_json{{"input", texts}, {"model", model_}}.dump();
  } catch (const std::exception& e) {
    // Text that is not valid UTF-8 makes `dump` throw; that ends here as an error, before any
    // request.
    return base::fail(e.what());
  }
  auto request = http_client::json_post(openai_embeddings_url(), std::move(body), std::chrono::seconds(60));
  request.headers.emplace_back("Authorization", "Bearer " + api_key_);
  auto response = http_client::send(request);
  if (!response) return base::fail("openai request failed: {}", response.error().one_line());
  auto reply = records::from_text<memory::OpenAiEmbeddingsResp>(response->body);
  if (!reply) return base::fail("openai json: {}", reply.error().message());
  // The result carries no indexes, so position must stand for them: entries arriving as 2, 0, 1
  // are put back to 0, 1, 2.
  std::stable_sort(reply->data.begin(), reply->data.end(),
                   [](const memory::EmbData& a, const memory::EmbData& b) { return a.index < b.index; });
  std::vector<std::vector<float>> vectors;
  vectors.reserve(reply->data.size());
  for (auto& item : reply->data) vectors.push_back(std::move(item.embedding));
  return vectors;
}

}  // namespace embeddings
