// Embeddings from the OpenAI embeddings service: one request per batch, no
// retry. The endpoint's base address is a setting (CV_OPENAI_BASE_URL,
// default https://api.openai.com); the key comes from the caller.
#pragma once

#include <string>

#include "store/symbol_embeddings.h"

namespace embeddings {

class OpenAiEmbedder : public Embedder {
 public:
  OpenAiEmbedder(std::string api_key, std::string model) : api_key_(std::move(api_key)), model_(std::move(model)) {}

  base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) override;
  // 3072 for "text-embedding-3-large", else 1536.
  std::size_t dimension() const override;
  std::string model_name() const override { return model_; }

 private:
  std::string api_key_;
  std::string model_;
};

// CV_OPENAI_BASE_URL (trailing "/" removed) followed by "/v1/embeddings".
std::string openai_embeddings_url();

}  // namespace embeddings
