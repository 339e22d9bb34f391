// The roles among which a deliberation is held. Twelve carry no data; the
// domain expert carries the number the engine gave its domain. Roles are
// equal when their kinds are, and for domain experts their numbers too.
//
// Stored form: the snake-case name as a string ("dev_ops"), the domain
// expert as {"domain": <n>}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/codec.h"

namespace agent {

struct ExpertRole {
  // Declaration order is ordinal order: error texts list names in it.
  enum class Kind {
    Architect,
    Security,
    Database,
    Api,
    Performance,
    Testing,
    DevOps,
    UiUx,
    CodeReview,
    Documentation,
    Domain,
    Critic,
    Synthesizer,
  };

  Kind kind = Kind::Architect;
  std::uint32_t domain = 0;  // meaningful for Kind::Domain only

  static ExpertRole of(Kind kind) { return ExpertRole{kind, 0}; }
  static ExpertRole domain_expert(std::uint32_t number) { return ExpertRole{Kind::Domain, number}; }

  friend bool operator==(const ExpertRole& a, const ExpertRole& b) {
    return a.kind == b.kind && (a.kind != Kind::Domain || a.domain == b.domain);
  }
  friend bool operator<(const ExpertRole& a, const ExpertRole& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.kind == Kind::Domain && a.domain < b.domain;
  }
};

// "dev_ops", "domain", ...: the name in stored sessions.
std::string_view stored_name(ExpertRole::Kind kind);
// "DevOps", "Domain(3)": the text that error messages and agreement keys embed.
std::string debug_text(const ExpertRole& role);
// "devops": the label the deliberation tools print.
std::string_view short_name(const ExpertRole& role);
// "DevOps Engineer": the label the agent command prints.
std::string_view display_name(const ExpertRole& role);

}  // namespace agent

template <>
struct records::Codec<agent::ExpertRole> {
  static constexpr std::string_view expected() { return "enum ExpertRole"; }
  static base::Status read(JsonReader& r, agent::ExpertRole& out);
  static void write(JsonWriter& w, const agent::ExpertRole& role);
};
