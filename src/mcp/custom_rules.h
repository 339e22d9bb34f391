// A project's own review rules, `<root>/.corvane/rules.yml`: the loader that
// reads and checks the file, and the evaluation of the rules against the
// symbols a change touched (the subjects the impact report hands over).
//
// The file comes from the repository, so its patterns are compiled with RE2
// (linear-time matching): a hostile pattern cannot stall the report. An
// invalid pattern drops only its own rule, with a warning.
//
// Both functions are synchronous, read nothing but the one file, and keep
// no state; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace mcp::custom_rules {

enum class RuleLevel { Info, Warning, Error };

// At least `min`: written as a bare number or as {min: N}.
struct CountThreshold {
  enum class Form { Plain, Detailed };
  Form form = Form::Plain;
  std::uint64_t min = 0;
  friend bool operator==(const CountThreshold&, const CountThreshold&) = default;
};

// true: at least one caller; false: none; {min: N}: at least N.
struct HasCallersPred {
  enum class Form { Flag, MinCount };
  Form form = Form::Flag;
  bool flag = false;
  std::uint64_t min = 0;
  friend bool operator==(const HasCallersPred&, const HasCallersPred&) = default;
};

// A subject violates the rule when every present condition holds.
struct RuleWhen {
  std::optional<std::string> symbol_matches;  // searched anywhere in the name
  std::optional<std::string> file_matches;    // searched anywhere in the file path
  std::optional<std::string> kind;            // ASCII letters compared without case
  std::optional<bool> is_new;
  std::optional<bool> missing_tests;
  std::optional<HasCallersPred> has_callers;
  std::optional<bool> signature_changed;
  std::optional<CountThreshold> impact_direct;
  std::optional<CountThreshold> impact_transitive;
  std::optional<CountThreshold> impact_files;
  std::optional<std::string> risk_tag;
  friend bool operator==(const RuleWhen&, const RuleWhen&) = default;
};

struct Rule {
  std::string id;
  RuleLevel level = RuleLevel::Info;
  std::string message;
  RuleWhen when;
  friend bool operator==(const Rule&, const Rule&) = default;
};

struct RuleSet {
  std::uint32_t version = 0;  // read, not otherwise used
  std::vector<Rule> rules;    // in file order
  friend bool operator==(const RuleSet&, const RuleSet&) = default;
};

// One changed symbol as the impact report sees it.
struct RuleSubject {
  std::string name;
  std::string kind;
  std::string file;
  std::vector<std::string> tags;  // risk tags
  std::uint64_t callers = 0;
  std::uint64_t impact_direct = 0;
  std::uint64_t impact_transitive = 0;
  std::uint64_t impact_files = 0;
  std::uint32_t line = 0;
  bool is_new = false;
  bool has_tests = false;
  bool signature_changed = false;
};

struct RuleViolation {
  std::string rule_id;
  RuleLevel level = RuleLevel::Info;
  std::string message;
  std::string symbol;
  std::string file;
  std::uint32_t line = 0;  // not part of the JSON form
  friend bool operator==(const RuleViolation&, const RuleViolation&) = default;
};

// Ids with this prefix are the program's own (such as "cvn:rules-parse-error").
inline constexpr std::string_view kReservedPrefix = "cvn:";

std::filesystem::path rules_file(const std::filesystem::path& root);

// The YAML text as a rule set; errors name the line and column.
base::Result<RuleSet> parse_rule_set(std::string_view yaml_text);

// Nothing when the file's metadata cannot be read (no file); the rule set;
// or an error with the context "reading {path}" or "parsing {path}".
base::Result<std::optional<RuleSet>> load_rule_set(const std::filesystem::path& root);

// Violations ordered by rule (file order), then by subject (given order).
std::vector<RuleViolation> evaluate_rules(const RuleSet& rules, const std::vector<RuleSubject>& subjects);

}  // namespace mcp::custom_rules

template <>
struct records::EnumSchema<mcp::custom_rules::RuleLevel> {
  static constexpr std::string_view name = "RuleLevel";
  static constexpr std::array<std::pair<mcp::custom_rules::RuleLevel, std::string_view>, 3> variants{
      {{mcp::custom_rules::RuleLevel::Info, "info"},
       {mcp::custom_rules::RuleLevel::Warning, "warning"},
       {mcp::custom_rules::RuleLevel::Error, "error"}}};
};

// Untagged: the plain form is tried first, then the map form.
template <>
struct records::Codec<mcp::custom_rules::CountThreshold> {
  static constexpr std::string_view expected() { return "untagged enum CountThreshold"; }
  static base::Status read(JsonReader& r, mcp::custom_rules::CountThreshold& out);
  static void write(JsonWriter& w, const mcp::custom_rules::CountThreshold& v);
};

template <>
struct records::Codec<mcp::custom_rules::HasCallersPred> {
  static constexpr std::string_view expected() { return "untagged enum HasCallersPred"; }
  static base::Status read(JsonReader& r, mcp::custom_rules::HasCallersPred& out);
  static void write(JsonWriter& w, const mcp::custom_rules::HasCallersPred& v);
};

template <>
struct records::RecordSchema<mcp::custom_rules::RuleWhen> {
  static constexpr std::string_view name = "RuleWhen";
  static auto fields() {
    using R = mcp::custom_rules::RuleWhen;
    return std::make_tuple(
        field("symbol_matches", &R::symbol_matches).optional().skip_when_absent(),
        field("file_matches", &R::file_matches).optional().skip_when_absent(),
        field("kind", &R::kind).optional().skip_when_absent(),
        field("is_new", &R::is_new).optional().skip_when_absent(),
        field("missing_tests", &R::missing_tests).optional().skip_when_absent(),
        field("has_callers", &R::has_callers).optional().skip_when_absent(),
        field("signature_changed", &R::signature_changed).optional().skip_when_absent(),
        field("impact_direct", &R::impact_direct).optional().skip_when_absent(),
        field("impact_transitive", &R::impact_transitive).optional().skip_when_absent(),
        field("impact_files", &R::impact_files).optional().skip_when_absent(),
        field("risk_tag", &R::risk_tag).optional().skip_when_absent());
  }
};

template <>
struct records::RecordSchema<mcp::custom_rules::Rule> {
  static constexpr std::string_view name = "Rule";
  static auto fields() {
    using R = mcp::custom_rules::Rule;
    return std::make_tuple(field("id", &R::id), field("level", &R::level), field("message", &R::message),
                           field("when", &R::when));
  }
};

template <>
struct records::RecordSchema<mcp::custom_rules::RuleSet> {
  static constexpr std::string_view name = "RuleSet";
  static auto fields() {
    using R = mcp::custom_rules::RuleSet;
    return std::make_tuple(field("version", &R::version), field("rules", &R::rules));
  }
};

// The JSON form inside the impact report leaves the line out.
template <>
struct records::RecordSchema<mcp::custom_rules::RuleViolation> {
  static constexpr std::string_view name = "RuleViolation";
  static auto fields() {
    using R = mcp::custom_rules::RuleViolation;
    return std::make_tuple(field("rule_id", &R::rule_id), field("level", &R::level), field("message", &R::message),
                           field("symbol", &R::symbol), field("file", &R::file));
  }
};
