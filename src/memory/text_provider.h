// The text-generation provider: which model the process asks for prose (a
// local Ollama chat model or an OpenAI-compatible chat-completions
// endpoint, "cloud"), chosen from the environment on every call, and the
// clients of both endpoints.
//
// Providers are immutable and shared; `generate` and `LlmConfig::chat`
// block the calling thread for the whole exchange (asynchronous callers run
// them as blocking work). Nothing is retried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace text_provider {

class TextProvider {
 public:
  virtual ~TextProvider() = default;
  // The model's reply to a system and a user prompt. `max_length` is a
  // hint some callers give; neither endpoint is sent a limit.
  virtual base::Result<std::string> generate(const std::string& system, const std::string& user,
                                             std::optional<std::size_t> max_length = std::nullopt) const = 0;
  virtual const std::string& model() const = 0;
  const std::string& model_name() const { return model(); }
};

// CV_TEXT_PROVIDER ("cloud" by default, lower-cased, not trimmed): "ollama",
// "cloud", or "off"/"none"/"disabled". Never fails: a problem is one
// "biography: ..." line on standard error and no provider.
std::shared_ptr<const TextProvider> from_env();

}  // namespace text_provider

namespace llm_provider {

struct Message {
  std::string role;  // "system" or "user"
  std::string content;
};

struct TokenUsage {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
  std::uint32_t total_tokens = 0;
  bool operator==(const TokenUsage&) const = default;
};

struct ChatReply {
  std::string content;
  std::string model;
  std::optional<TokenUsage> usage;
};

// The settings of the OpenAI-compatible endpoint.
struct LlmConfig {
  std::string base_url;  // never empty, never ending in "/"
  std::string model;
  std::optional<std::string> api_key;

  // CV_LLM_BASE_URL (required), CV_LLM_API_KEY (blank: none), CV_LLM_MODEL
  // ("gpt-4o-mini").
  static base::Result<LlmConfig> from_env();
  // One chat-completions request (30 s to connect, 60 s in all).
  base::Result<ChatReply> chat(const std::vector<Message>& messages) const;
};

// The reply of a chat-completions request read from its body.
base::Result<ChatReply> read_chat_reply(const std::string& body, const std::string& configured_model);

class OllamaTextProvider : public text_provider::TextProvider {
 public:
  OllamaTextProvider(std::string base_url, std::string model);
  base::Result<std::string> generate(const std::string& system, const std::string& user,
                                     std::optional<std::size_t> max_length = std::nullopt) const override;
  const std::string& model() const override { return model_; }
  const std::string& base_url() const { return base_url_; }

 private:
  std::string base_url_;
  std::string model_;
};

class CloudTextProvider : public text_provider::TextProvider {
 public:
  explicit CloudTextProvider(LlmConfig config) : config_(std::move(config)) {}
  base::Result<std::string> generate(const std::string& system, const std::string& user,
                                     std::optional<std::size_t> max_length = std::nullopt) const override;
  const std::string& model() const override { return config_.model; }
  const LlmConfig& config() const { return config_; }

 private:
  LlmConfig config_;
};

}  // namespace llm_provider
