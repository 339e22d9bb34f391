// The conductor's records: the subtasks of a feature decomposition (read
// back from a language model's reply), the planned swarm, ranked feature
// locations, and the reports of the semantic pre-merge gate.
//
// Only `Subtask` is ever read; the others are written as pretty JSON by the
// `conductor` command, and the two conflict reports also travel as dynamic
// values in the conductor daemon's replies (keys sorted there). Every key
// is always written; a `score` that is not finite is written as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace conductor {

struct Subtask {
  std::string title;
  std::string description;
  std::vector<std::string> files;
  std::vector<std::string> symbols;  // disjoint from the other subtasks' symbols
  friend bool operator==(const Subtask&, const Subtask&) = default;
};

struct SwarmPlanItem {
  std::string branch;
  std::string worktree;
  Subtask subtask;
  std::vector<std::string> overlaps;  // symbols other subtasks also name
  friend bool operator==(const SwarmPlanItem&, const SwarmPlanItem&) = default;
};

struct SwarmPlan {
  std::string feature;
  bool dry_run = false;
  std::vector<SwarmPlanItem> items;
  friend bool operator==(const SwarmPlan&, const SwarmPlan&) = default;
};

struct LocationSuggestion {
  std::string symbol;
  std::string file;
  std::int64_t line = 0;
  double score = 0;
  std::string reason;
  friend bool operator==(const LocationSuggestion&, const LocationSuggestion&) = default;
};

enum class ConflictKind { DivergentContract, BrokenCaller };

// Declared from lowest to highest rank.
enum class ConflictSeverity { Low, Med, High };

// True when `severity` ranks at or above `threshold`.
bool at_or_above(ConflictSeverity severity, ConflictSeverity threshold);

struct SemanticConflict {
  std::string symbol;
  ConflictKind kind = ConflictKind::DivergentContract;
  ConflictSeverity severity = ConflictSeverity::Low;
  std::string reason;
  friend bool operator==(const SemanticConflict&, const SemanticConflict&) = default;
};

// The gate's `reason` texts for the two kinds.
std::string divergent_contract_reason(std::string_view side_a, std::string_view side_b, std::string_view symbol);
std::string broken_caller_reason(std::string_view symbol, std::string_view changed_in, std::string_view caller_side,
                                 std::size_t caller_count);

struct SemanticConflictReport {
  std::string base;
  std::vector<SemanticConflict> conflicts;
  friend bool operator==(const SemanticConflictReport&, const SemanticConflictReport&) = default;
};

struct WorktreeConflictReport {
  std::string other;
  std::string base;
  std::vector<SemanticConflict> conflicts;
  friend bool operator==(const WorktreeConflictReport&, const WorktreeConflictReport&) = default;
};

// A model's reply: a JSON array of subtasks, only `title` required.
base::Result<std::vector<Subtask>> read_subtasks(std::string_view text);

// Pretty texts, as the `conductor` command prints them.
std::string subtasks_text(const std::vector<Subtask>& subtasks);
std::string swarm_plan_text(const SwarmPlan& plan);
std::string location_suggestions_text(const std::vector<LocationSuggestion>& suggestions);

// The gate's report as JSON text, pretty or compact.
std::string conflict_report_json(const SemanticConflictReport& report, bool pretty);
// The gate's report as the `conductor` command prints it: the pretty JSON
// with `as_json`, otherwise lines for people ("No semantic conflicts (base
// <b>)." or "<n> semantic conflict(s) vs base <b>:" and one line per
// conflict), <b> being the base cut to 8 bytes.
std::string ci_report_json(const SemanticConflictReport& report, bool as_json);
// The first 8 bytes of `base` when byte 8 starts a character, else all of it.
std::string_view short_base(std::string_view base);
// What stands in for a report that could not be written: the one-key object
// {"error":"serialize: <cause>"}, compact, with the cause escaped so that the
// result is always valid JSON whatever the cause holds.
std::string serialize_error_json(std::string_view cause);

// The daemon's forms (dynamic values, keys sorted when written).
nlohmann::json conflict_report_value(const SemanticConflictReport& report);
nlohmann::json worktree_conflict_report_value(const WorktreeConflictReport& report);

}  // namespace conductor

template <>
struct records::RecordSchema<conductor::Subtask> {
  static constexpr std::string_view name = "Subtask";
  static auto fields() {
    using R = conductor::Subtask;
    return std::make_tuple(field("title", &R::title), field("description", &R::description).defaulted(),
                           field("files", &R::files).defaulted(), field("symbols", &R::symbols).defaulted());
  }
};

template <>
struct records::RecordSchema<conductor::SwarmPlanItem> {
  static constexpr std::string_view name = "SwarmPlanItem";
  static auto fields() {
    using R = conductor::SwarmPlanItem;
    return std::make_tuple(field("branch", &R::branch), field("worktree", &R::worktree),
                           field("subtask", &R::subtask), field("overlaps", &R::overlaps));
  }
};

template <>
struct records::RecordSchema<conductor::SwarmPlan> {
  static constexpr std::string_view name = "SwarmPlan";
  static auto fields() {
    using R = conductor::SwarmPlan;
    return std::make_tuple(field("feature", &R::feature), field("dry_run", &R::dry_run), field("items", &R::items));
  }
};

template <>
struct records::RecordSchema<conductor::LocationSuggestion> {
  static constexpr std::string_view name = "LocationSuggestion";
  static auto fields() {
    using R = conductor::LocationSuggestion;
    return std::make_tuple(field("symbol", &R::symbol), field("file", &R::file), field("line", &R::line),
                           field("score", &R::score), field("reason", &R::reason));
  }
};

template <>
struct records::EnumSchema<conductor::ConflictKind> {
  static constexpr std::string_view name = "ConflictKind";
  static constexpr std::array<std::pair<conductor::ConflictKind, std::string_view>, 2> variants{{
      {conductor::ConflictKind::DivergentContract, "DivergentContract"},
      {conductor::ConflictKind::BrokenCaller, "BrokenCaller"},
  }};
};

template <>
struct records::EnumSchema<conductor::ConflictSeverity> {
  static constexpr std::string_view name = "ConflictSeverity";
  static constexpr std::array<std::pair<conductor::ConflictSeverity, std::string_view>, 3> variants{{
      {conductor::ConflictSeverity::Low, "Low"},
      {conductor::ConflictSeverity::Med, "Med"},
      {conductor::ConflictSeverity::High, "High"},
  }};
};

template <>
struct records::RecordSchema<conductor::SemanticConflict> {
  static constexpr std::string_view name = "SemanticConflict";
  static auto fields() {
    using R = conductor::SemanticConflict;
    return std::make_tuple(field("symbol", &R::symbol), field("kind", &R::kind), field("severity", &R::severity),
                           field("reason", &R::reason));
  }
};

template <>
struct records::RecordSchema<conductor::SemanticConflictReport> {
  static constexpr std::string_view name = "SemanticConflictReport";
  static auto fields() {
    using R = conductor::SemanticConflictReport;
    return std::make_tuple(field("base", &R::base), field("conflicts", &R::conflicts));
  }
};

template <>
struct records::RecordSchema<conductor::WorktreeConflictReport> {
  static constexpr std::string_view name = "WorktreeConflictReport";
  static auto fields() {
    using R = conductor::WorktreeConflictReport;
    return std::make_tuple(field("other", &R::other), field("base", &R::base), field("conflicts", &R::conflicts));
  }
};
