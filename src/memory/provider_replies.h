// The chat message that the model clients send, and the small reply records
// they read from embedding and text-generation endpoints.
//
// Four reply records name themselves "Resp" in their errors although each
// has its own key: the endpoints' callers report them alike.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.h"

namespace memory {

// One message of a chat request. It goes on the wire as a dynamic object
// (to_value), so `content` comes before `role` there.
struct ChatRequestMessage {
  std::string role;  // "system" or "user"
  std::string content;
  bool operator==(const ChatRequestMessage&) const = default;
};

struct RespMessage {
  std::string content;
};

// Reply of an Ollama chat request.
struct ChatResp {
  RespMessage message;
};

// Reply of an Ollama single-embedding request.
struct EmbeddingResp {
  std::vector<float> embedding;
};

// Reply of an Ollama batch-embedding request: one vector per input text.
struct EmbeddingBatchResp {
  std::vector<std::vector<float>> embeddings;
};

// Reply of the note classifier's generate request; an answer without
// `response` is an empty answer, which the classifier treats as no kind.
struct ClassifyResp {
  std::string response;
};

struct EmbData {
  std::vector<float> embedding;
  std::uint64_t index = 0;  // position of the input text
};

// Reply of an OpenAI embeddings request.
struct OpenAiEmbeddingsResp {
  std::vector<EmbData> data;
};

}  // namespace memory

template <>
struct records::RecordSchema<memory::ChatRequestMessage> {
  static constexpr std::string_view name = "ChatRequestMessage";
  static auto fields() {
    using M = memory::ChatRequestMessage;
    return std::make_tuple(field("role", &M::role), field("content", &M::content));
  }
};

template <>
struct records::RecordSchema<memory::RespMessage> {
  static constexpr std::string_view name = "RespMessage";
  static auto fields() { return std::make_tuple(field("content", &memory::RespMessage::content)); }
};

template <>
struct records::RecordSchema<memory::ChatResp> {
  static constexpr std::string_view name = "Resp";
  static auto fields() { return std::make_tuple(field("message", &memory::ChatResp::message)); }
};

template <>
struct records::RecordSchema<memory::EmbeddingResp> {
  static constexpr std::string_view name = "Resp";
  static auto fields() { return std::make_tuple(field("embedding", &memory::EmbeddingResp::embedding)); }
};

template <>
struct records::RecordSchema<memory::EmbeddingBatchResp> {
  static constexpr std::string_view name = "Resp";
  static auto fields() { return std::make_tuple(field("embeddings", &memory::EmbeddingBatchResp::embeddings)); }
};

template <>
struct records::RecordSchema<memory::ClassifyResp> {
  static constexpr std::string_view name = "Resp";
  static auto fields() { return std::make_tuple(field("response", &memory::ClassifyResp::response).defaulted()); }
};

template <>
struct records::RecordSchema<memory::EmbData> {
  static constexpr std::string_view name = "EmbData";
  static auto fields() {
    return std::make_tuple(field("embedding", &memory::EmbData::embedding), field("index", &memory::EmbData::index));
  }
};

template <>
struct records::RecordSchema<memory::OpenAiEmbeddingsResp> {
  static constexpr std::string_view name = "Resp";
  static auto fields() { return std::make_tuple(field("data", &memory::OpenAiEmbeddingsResp::data)); }
};
