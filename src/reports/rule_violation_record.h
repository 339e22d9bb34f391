// One hit of a project's custom rule, as the pull-request impact report lists
// it under `rule_violations`, and the rule levels. Kept apart from the rules
// file so the report's records can use it without the YAML side.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "records/codec.h"

namespace reports {

// Ordered: info < warning < error.
enum class RuleLevel { Info, Warning, Error };

struct RuleViolation {
  std::string rule_id;
  RuleLevel level = RuleLevel::Info;
  std::string message;
  std::string symbol;
  std::string file;
  std::uint32_t line = 0;
  friend bool operator==(const RuleViolation&, const RuleViolation&) = default;
};

}  // namespace reports

template <>
struct records::EnumSchema<reports::RuleLevel> {
  static constexpr std::string_view name = "RuleLevel";
  static constexpr std::array<std::pair<reports::RuleLevel, std::string_view>, 3> variants{
      {{reports::RuleLevel::Info, "info"}, {reports::RuleLevel::Warning, "warning"}, {reports::RuleLevel::Error, "error"}}};
};

template <>
struct records::RecordSchema<reports::RuleViolation> {
  static constexpr std::string_view name = "RuleViolation";
  static auto fields() {
    using R = reports::RuleViolation;
    return std::make_tuple(field("rule_id", &R::rule_id), field("level", &R::level), field("message", &R::message),
                           field("symbol", &R::symbol), field("file", &R::file), field("line", &R::line));
  }
};
