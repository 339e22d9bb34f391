// A project's own risk rules: `<project>/.corvane/rules.yml`, one YAML
// document holding a `RuleSet`. Each rule names a level, a message and the
// conditions a touched symbol must meet (`RuleWhen`); matching the rules
// against symbols is the impact report's, not this file's.
//
// Records are YAML mappings: unknown keys are skipped, a declared key given
// twice fails, and every read error carries the line and column of the
// failing node.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"
#include "reports/rule_violation_record.h"

namespace reports {

// At least `min`: written as a bare count or as {min: N}; both mean the same.
struct CountThreshold {
  enum class Form { Bare, Detailed };
  Form form = Form::Bare;
  std::uint64_t min = 0;
  bool met_by(std::uint64_t count) const { return count >= min; }
  friend bool operator==(const CountThreshold& a, const CountThreshold& b) { return a.min == b.min; }
};

// true: at least one caller; false: none; {min: N}: at least N.
struct HasCallersPred {
  enum class Form { Flag, MinCount };
  Form form = Form::Flag;
  bool flag = false;
  std::uint64_t min = 0;
  bool met_by(std::uint64_t callers) const;
  friend bool operator==(const HasCallersPred&, const HasCallersPred&) = default;
};

// Every condition is optional; an absent one (or null) sets none.
struct RuleWhen {
  std::optional<std::string> symbol_matches;  // regular expression, unanchored
  std::optional<std::string> file_matches;    // regular expression, unanchored
  std::optional<std::string> kind;            // compared ignoring ASCII case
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
  RuleWhen when;
  std::string message;
  friend bool operator==(const Rule&, const Rule&) = default;
};

struct RuleSet {
  std::uint32_t version = 0;  // read, not otherwise used
  std::vector<Rule> rules;    // in file order
  friend bool operator==(const RuleSet&, const RuleSet&) = default;
};

// Rule ids beginning with this are reserved for the program's own findings.
inline constexpr std::string_view reserved_rule_prefix = "cvn:";

std::filesystem::path rules_file_path(const std::filesystem::path& project_dir);

// The YAML text as a rule set; the error is the reader's text with position.
base::Result<RuleSet> read_rule_set(std::string_view yaml_text);

// The project's rule set: nothing when the file's metadata cannot be read
// (no file), "reading <path>" when it cannot be read as UTF-8 text,
// "parsing <path>" when it is no rule set (the reader's text as cause).
// Rules whose id has the reserved prefix draw a log warning and are kept.
base::Result<std::optional<RuleSet>> load_rule_set(const std::filesystem::path& project_dir);

}  // namespace reports

// Untagged: the bare form is tried first, then the map form.
template <>
struct records::Codec<reports::CountThreshold> {
  static constexpr std::string_view expected() { return "untagged enum CountThreshold"; }
  static base::Status read(JsonReader& r, reports::CountThreshold& out);
  static void write(JsonWriter& w, const reports::CountThreshold& v);
};

template <>
struct records::Codec<reports::HasCallersPred> {
  static constexpr std::string_view expected() { return "untagged enum HasCallersPred"; }
  static base::Status read(JsonReader& r, reports::HasCallersPred& out);
  static void write(JsonWriter& w, const reports::HasCallersPred& v);
};

template <>
struct records::RecordSchema<reports::RuleWhen> {
  static constexpr std::string_view name = "RuleWhen";
  static auto fields() {
    using R = reports::RuleWhen;
    return std::make_tuple(
        field("symbol_matches", &R::symbol_matches).optional(), field("file_matches", &R::file_matches).optional(),
        field("kind", &R::kind).optional(), field("is_new", &R::is_new).optional(),
        field("missing_tests", &R::missing_tests).optional(), field("has_callers", &R::has_callers).optional(),
        field("signature_changed", &R::signature_changed).optional(),
        field("impact_direct", &R::impact_direct).optional(),
        field("impact_transitive", &R::impact_transitive).optional(),
        field("impact_files", &R::impact_files).optional(), field("risk_tag", &R::risk_tag).optional());
  }
};

template <>
struct records::RecordSchema<reports::Rule> {
  static constexpr std::string_view name = "Rule";
  static auto fields() {
    using R = reports::Rule;
    return std::make_tuple(field("id", &R::id), field("level", &R::level), field("when", &R::when),
                           field("message", &R::message));
  }
};

template <>
struct records::RecordSchema<reports::RuleSet> {
  static constexpr std::string_view name = "RuleSet";
  static auto fields() {
    using R = reports::RuleSet;
    return std::make_tuple(field("version", &R::version).defaulted(), field("rules", &R::rules).defaulted());
  }
};
