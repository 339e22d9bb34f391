// A question of one squad agent waiting for the human, as the master
// supervisor records it in `<root>/.conductor/escalations.json` and the
// squad's inbox and dashboard show it. Its optional values default to none
// when absent, in the array form too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/codec.h"

namespace squad {

struct Escalation {
  std::string id;  // version-4 UUID
  std::string agent;
  std::string kind;  // "permission", "question", "conflict", ...
  std::string question;
  std::optional<std::string> suggested;
  std::optional<double> confidence;  // a non-finite value is written as null
  std::int64_t created_at = 0;       // whole seconds since the Unix epoch

  // A new escalation with a fresh id, created now.
  static Escalation create(std::string agent, std::string kind, std::string question,
                           std::optional<std::string> suggested = std::nullopt,
                           std::optional<double> confidence = std::nullopt);

  friend bool operator==(const Escalation&, const Escalation&) = default;
};

}  // namespace squad

template <>
struct records::RecordSchema<squad::Escalation> {
  static constexpr std::string_view name = "Escalation";
  static auto fields() {
    using R = squad::Escalation;
    return std::make_tuple(
        field("id", &R::id), field("agent", &R::agent), field("kind", &R::kind), field("question", &R::question),
        field("suggested", &R::suggested).with_default(std::nullopt),
        field("confidence", &R::confidence).with_default(std::nullopt), field("created_at", &R::created_at));
  }
};
