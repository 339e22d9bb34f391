// Embeddings from an Ollama server: one batch request per call at
// /api/embed, or text by text at /api/embeddings on a server without the
// batch route (it answers 404). Each request gets up to four attempts with
// pauses of 300, 600 and 900 ms; a server that is not there at all (the
// connection refused, no address for its name) ends the call at once and
// is not asked again for a minute (provider_reachability.h).
//
// Shared between threads; the dimension is a set-once cell filled by the
// first successful response (a guess from the model name before that).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "store/symbol_embeddings.h"

namespace embeddings {

class OllamaEmbedder : public Embedder {
 public:
  // Removes every trailing "/" of the address; no request is made.
  OllamaEmbedder(std::string base_url, std::string model);
  // OLLAMA_URL and CV_OLLAMA_EMBED_MODEL ("nomic-embed-text").
  static std::shared_ptr<OllamaEmbedder> from_env();

  base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) override;
  std::size_t dimension() const override;
  std::string model_name() const override { return model_; }
  // Nothing listening at the address (now, or seen within the last minute):
  // the refused connection's reason. Any answer counts as reachable.
  base::Status reachable() override;
  const std::string& base_url() const { return base_url_; }

 private:
  base::Result<std::vector<std::vector<float>>> embed_one_by_one(const std::vector<std::string>& texts);
  void offer_dimension(std::size_t dim);

  std::string base_url_;
  std::string model_;
  std::atomic<std::size_t> dim_{0};  // 0: not known yet
};

// CV_OLLAMA_EMBED_MODEL, or "nomic-embed-text".
std::string ollama_embed_model_from_env();

}  // namespace embeddings

namespace memory_server {

// The vector of one text from the Ollama embedder of the environment, with
// the model name; an empty vector and name on any failure (nothing said).
struct TextEmbedding {
  std::vector<float> vector;
  std::string model;
};
TextEmbedding embed_text(const std::string& text);

}  // namespace memory_server
