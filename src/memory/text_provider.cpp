/*
 * Sends a system and a user message to a language model and returns the text of its answer.
 * text_provider::from_env picks the provider from the environment and returns null when there is
 * none to use. The cloud provider goes through LlmConfig::chat, which posts the messages and
 * leaves the answer to read_chat_reply; the Ollama provider builds and reads its own format.
 * Failures of configuration, encoding, transport or reply format come back as error results, with
 * JSON exceptions caught where they arise.
 */
#include "memory/text_provider.h"

#include <chrono>
#include <expected>

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "memory/http_client.h"
#include "memory/ollama_endpoint.h"

namespace llm_provider {
namespace {

using nlohmann::json;

// Token counts are extra information, so a missing, fractional or negative one becomes 0 instead
// of failing the reply.
std::uint32_t count_of(const json& usage, const char* key) {
  if (!usage.is_object()) return 0;
  auto found = usage.find(key);
  if (found == usage.end() || !found->is_number_integer()) return 0;
  // is_number_integer is true for signed and unsigned values alike, so the two are told apart
  // before reading.
  if (found->is_number_unsigned()) return static_cast<std::uint32_t>(found->get<std::uint64_t>());
  std::int64_t value = found->get<std::int64_t>();
  return value < 0 ? 0 : static_cast<std::uint32_t>(value);
}

// The first `n` characters of a text.
std::string first_characters(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    std::size_t length = base::utf8_sequence_length(text, at);
    at += length == 0 ? 1 : length;
  }
  return text.substr(0, at);
}

// The reply as JSON, or the parser's message.
std::expected<json, std::string> parse_json(const std::string& text) {
  try {
    // Turns the exception into a value, so that each caller can put its own context before the
    // parser's message.
    return base::parse_json_or_throw(text);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

base::Result<LlmConfig> LlmConfig::from_env() {
  auto base = ollama_endpoint::env_text("CV_LLM_BASE_URL");
  if (!base) return base::fail("CV_LLM_BASE_URL not set");
  LlmConfig config;
  config.base_url = http_client::trim_trailing_slashes(*base);
  // Tested after trimming, so a value that trims down to nothing is refused as well.
  if (config.base_url.empty()) return base::fail("CV_LLM_BASE_URL is empty");
  // A blank key counts as no key, and chat then sends no Authorization header.
  if (auto key = ollama_endpoint::env_text("CV_LLM_API_KEY"); key && !base::trim_white_space(*key).empty())
    config.api_key = *key;
  config.model = ollama_endpoint::env_text("CV_LLM_MODEL").value_or("gpt-4o-mini");
  return config;
}

// Only the content is required. Without a model name in the reply, the configured one is reported.
base::Result<ChatReply> read_chat_reply(const std::string& body, const std::string& configured_model) {
  auto parsed = parse_json(body);
  if (!parsed) return base::fail(base::Error("decode LLM response as JSON", {parsed.error()}));
  const json& reply = *parsed;
  const json* content = nullptr;
  try {
    // at throws when any step of the path is missing, for instance on an empty choices array. The
    // empty handler leaves content null, so that case and a content that is not a string share the
    // error below.
    const json& at = reply.at(json::json_pointer("/choices/0/message/content"));
    if (at.is_string()) content = &at;
  } catch (const std::exception&) {
  }
  // The start of the reply goes into the message because servers often explain a refusal in a JSON
  // body of another shape; 200 characters keep it readable.
  if (content == nullptr)
    return base::fail("LLM response missing choices[0].message.content: {}", first_characters(reply.dump(), 200));
  ChatReply out;
  out.content = content->get<std::string>();
  out.model = reply.is_object() && reply.contains("model") && reply.at("model").is_string()
                  ? reply.at("model").get<std::string>()
                  : configured_model;
  if (reply.is_object() && reply.contains("usage")) {
    const json& usage = reply.at("usage");
    out.usage = TokenUsage{count_of(usage, "prompt_tokens"), count_of(usage, "completion_tokens"),
                           count_of(usage, "total_tokens")};
  }
  return out;
}

base::Result<ChatReply> LlmConfig::chat(const std::vector<Message>& messages) const {
  const std::string url = base_url + "/chat/completions";
  // ordered_json keeps the members in the order written here, where plain json would sort them by
  // key.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& m : messages) list.push_back(nlohmann::ordered_json{{"role", m.role}, {"content", m.content}});
  std::string body;
  try {
    // dump throws on text that is not valid UTF-8, which a message may contain; the handler makes
    // it an ordinary error. Streaming is off because the reply is parsed as one JSON document.
    body = nlohmann::ordered_json{{"model", model}, {"messages", list}, {"stream", false}}.dump();
  } catch (const std::exception& e) {
    return base::fail("LLM request failed ({}): {}", url, e.what());
  }
  auto request = http_client::json_post(url, std::move(body), std::chrono::seconds(60));
  // The limit for connecting is set apart from the 60 seconds given above, so an unreachable host
  // can fail sooner.
  request.connect_timeout = std::chrono::seconds(30);
  if (api_key) request.headers.emplace_back("Authorization", "Bearer " + *api_key);
  auto response = http_client::send(request);
  if (!response) return base::fail("LLM request failed ({}): {}", url, response.error().one_line());
  return read_chat_reply(response->body, model);
}

// Trailing slashes go here, so that generate can append a path that starts with one.
OllamaTextProvider::OllamaTextProvider(std::string base_url, std::string model)
    : base_url_(http_client::trim_trailing_slashes(std::move(base_url))), model_(std::move(model)) {}

base::Result<std::string> OllamaTextProvider::generate(const std::string& system, const std::string& user,
                                                       std::optional<std::size_t>) const {
  const std::string url = base_url_ + "/api/chat";
  std::string body;
  try {
    body = nlohmann::ordered_json{{"model", model_},
                                  {"messages", nlohmann::ordered_json::array({nlohmann::ordered_json{{"role", "system"}, {"content", system}},
                                                            nlohmann::ordered_json{{"role", "user"}, {"content", user}}})},
                                  {"stream", false}}
               .dump();
  } catch (const std::exception& e) {
    return base::fail("ollama text request failed ({}): {}", url, e.what());
  }
  // Allows twice the time that chat does.
  auto request = http_client::json_post(url, std::move(body), std::chrono::seconds(120));
  auto response = http_client::send(request);
  if (!response) return base::fail("ollama text request failed ({}): {}", url, response.error().one_line());
  auto parsed = parse_json(response->body);
  if (!parsed) return base::fail("ollama text json parse: {}", parsed.error());
  const json& reply = *parsed;
  // The order of the tests matters: operator[] on a const json must not be used with a missing
  // key, so each contains comes before the access it guards.
  if (!reply.is_object() || !reply.contains("message") || !reply["message"].is_object() ||
      !reply["message"].contains("content") || !reply["message"]["content"].is_string())
    return base::fail("ollama text json parse: expected an object whose message holds a string content");
  std::string content = reply["message"]["content"].get<std::string>();
  // An empty answer is an error here, whereas read_chat_reply accepts an empty string as content.
  if (content.empty()) return base::fail("ollama returned empty text response");
  return content;
}

base::Result<std::string> CloudTextProvider::generate(const std::string& system, const std::string& user,
                                                      std::optional<std::size_t>) const {
  // Only the content is passed on; the model name and token usage of the reply are dropped.
  auto reply = config_.chat({{"system", system}, {"user", user}});
  if (!reply) return base::fail(reply.error());
  return std::move(reply->content);
}

}  // namespace llm_provider

namespace text_provider {

// Callers must test for null, which stands for switched off, not configured and unknown alike; the
// last two also print a message.
std::shared_ptr<const TextProvider> from_env() {
  // Lowered, so "Cloud" and "OFF" work; an unset variable means cloud.
  std::string word = base::to_lower_unicode(ollama_endpoint::env_text("CV_TEXT_PROVIDER").value_or("cloud"));
  if (word == "off" || word == "none" || word == "disabled") return nullptr;
  if (word == "cloud") {
    auto config = llm_provider::LlmConfig::from_env();
    // A missing configuration is no failure for the caller: the reason is printed and the program
    // goes on without a provider.
    if (!config) {
      base::eprint("biography: cloud text provider not available: {}\n", config.error().message());
      return nullptr;
    }
    return std::make_shared<llm_provider::CloudTextProvider>(std::move(*config));
  }
  if (word == "ollama")
    return std::make_shared<llm_provider::OllamaTextProvider>(
        ollama_endpoint::base_url_or_host(), ollama_endpoint::env_text("CV_OLLAMA_TEXT_MODEL").value_or("qwen2.5:7b"));
  base::eprint("biography: unknown CV_TEXT_PROVIDER '{}' (expected ollama|cloud|none) — skipping\n", word);
  return nullptr;
}

}  // namespace text_provider
