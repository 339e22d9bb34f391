// The body of POST /signal/batch: engrams (stored memories) pushed by a
// client such as `cvn signal`, each with the synapses extracted from it,
// and the ids of engrams to delete.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/codec.h"

namespace memory {

// One (subject, predicate, object) statement of an engram.
struct SynapseIn {
  std::string subject;
  std::string predicate;
  std::string object;
  float salience = 1.0F;
  bool operator==(const SynapseIn&) const = default;
};

struct EngramIn {
  std::string id;
  std::optional<std::string> corvelle;  // the engram's own namespace, before the batch's
  std::string text;
  std::vector<std::string> tags;
  std::optional<std::string> created_at;  // as sent; its form is not checked
  std::vector<float> embedding;
  std::string embedding_model;
  std::vector<SynapseIn> synapses;
  bool operator==(const EngramIn&) const = default;
};

struct SignalBatchBody {
  std::optional<std::string> corvelle;  // namespace of engrams that name none
  std::vector<EngramIn> engrams;
  std::vector<std::string> deletes;
  bool operator==(const SignalBatchBody&) const = default;
};

}  // namespace memory

template <>
struct records::RecordSchema<memory::SynapseIn> {
  static constexpr std::string_view name = "SynapseIn";
  static auto fields() {
    using S = memory::SynapseIn;
    return std::make_tuple(field("subject", &S::subject), field("predicate", &S::predicate),
                           field("object", &S::object), field("salience", &S::salience).with_default(1.0F));
  }
};

template <>
struct records::RecordSchema<memory::EngramIn> {
  static constexpr std::string_view name = "EngramIn";
  static auto fields() {
    using E = memory::EngramIn;
    return std::make_tuple(field("id", &E::id), field("corvelle", &E::corvelle).with_default(std::nullopt),
                           field("text", &E::text), field("tags", &E::tags).defaulted(),
                           field("created_at", &E::created_at).with_default(std::nullopt),
                           field("embedding", &E::embedding).defaulted(),
                           field("embedding_model", &E::embedding_model).defaulted(),
                           field("synapses", &E::synapses).defaulted());
  }
};

template <>
struct records::RecordSchema<memory::SignalBatchBody> {
  static constexpr std::string_view name = "SignalBatchBody";
  static auto fields() {
    using B = memory::SignalBatchBody;
    return std::make_tuple(field("corvelle", &B::corvelle).with_default(std::nullopt),
                           field("engrams", &B::engrams).defaulted(), field("deletes", &B::deletes).defaulted());
  }
};
