// The text-generation request that the model-drawn diagrams send to a
// model server's generate path, and the reply they read back.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "records/codec.h"

namespace reports {

struct GenerateOptions {
  float temperature = 0.2F;
  std::int32_t num_predict = 2048;
};

// Written compact; every key, those of `options` included, is always there.
struct GenerateRequest {
  std::string model;
  std::string prompt;
  bool stream = false;
  GenerateOptions options;
};

struct GenerateResponse {
  std::string response;  // the model's text
};

}  // namespace reports

template <>
struct records::RecordSchema<reports::GenerateOptions> {
  static constexpr std::string_view name = "GenerateOptions";
  static auto fields() {
    using O = reports::GenerateOptions;
    return std::make_tuple(field("temperature", &O::temperature), field("num_predict", &O::num_predict));
  }
};

template <>
struct records::RecordSchema<reports::GenerateRequest> {
  static constexpr std::string_view name = "GenerateRequest";
  static auto fields() {
    using R = reports::GenerateRequest;
    return std::make_tuple(field("model", &R::model), field("prompt", &R::prompt), field("stream", &R::stream),
                           field("options", &R::options));
  }
};

template <>
struct records::RecordSchema<reports::GenerateResponse> {
  static constexpr std::string_view name = "GenerateResponse";
  static auto fields() { return std::make_tuple(field("response", &reports::GenerateResponse::response)); }
};
