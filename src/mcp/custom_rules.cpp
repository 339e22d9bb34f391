// Loading the rules file and matching its rules; see custom_rules.h.
#include "mcp/custom_rules.h"

#include <memory>
#include <system_error>

#include <re2/re2.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "records/yaml_adapter.h"

namespace mcp::custom_rules {
namespace {

// Loads a project's rules file and tests changed symbols against its rules. Loading checks the
// text, then parses it through the record codecs; the two codecs at the end handle conditions that
// can be written in either of two forms. Evaluation compiles a rule's patterns once and then
// checks each subject against the rule's conditions, where an absent condition passes. A file that
// does not exist gives an empty result, while one that cannot be read or parsed gives an error.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The bound is inclusive: with a minimum of 5, a count of 5 holds and 4 does not. No threshold
// means no demand.
bool at_least(const std::optional<CountThreshold>& threshold, std::uint64_t count) {
  return !threshold || count >= threshold->min;
}

// Only the field that belongs to the form is looked at. A flag of false demands exactly zero
// callers, while {min: 0} holds for any number.
bool callers_hold(const HasCallersPred& pred, std::uint64_t callers) {
  if (pred.form == HasCallersPred::Form::MinCount) return callers >= pred.min;
  return pred.flag ? callers > 0 : callers == 0;
}

// The pattern compiled, or nothing after a warning naming the rule.
std::optional<std::unique_ptr<RE2>> compile_or_warn(const Rule& rule, const std::optional<std::string>& pattern,
                                                    std::string_view what) {
  // Two kinds of nothing must be kept apart: a null pointer inside the optional means the rule has
  // no such pattern, and an empty optional means the pattern is invalid and the rule must be
  // skipped.
  if (!pattern) return std::unique_ptr<RE2>();
  RE2::Options options;
  // Keeps RE2 from logging the error itself; the warning below reports it with the rule's id.
  options.set_log_errors(false);
  auto regex = std::make_unique<RE2>(*pattern, options);
  if (!regex->ok()) {
    spdlog::warn("skipping rule: invalid {} regex rule={} error={}", what, rule.id, regex->error());
    return std::nullopt;
  }
  return regex;
}

bool subject_matches(const RuleWhen& when, const RE2* symbol_regex, const RE2* file_regex, const RuleSubject& s) {
  if (symbol_regex && !RE2::PartialMatch(s.name, *symbol_regex)) return false;
  if (file_regex && !RE2::PartialMatch(s.file, *file_regex)) return false;
  if (when.kind && !equal_ignoring_ascii_case(*when.kind, s.kind)) return false;
  // A present false is a demand too: `is_new: false` matches only symbols that are not new.
  if (when.is_new && *when.is_new != s.is_new) return false;
  // Equality is the failing case here because the two flags have opposite senses: missing_tests
  // true fails when has_tests is true and holds when it is false.
  if (when.missing_tests && *when.missing_tests == s.has_tests) return false;
  if (when.has_callers && !callers_hold(*when.has_callers, s.callers)) return false;
  if (when.signature_changed && *when.signature_changed != s.signature_changed) return false;
  if (!at_least(when.impact_direct, s.impact_direct)) return false;
  if (!at_least(when.impact_transitive, s.impact_transitive)) return false;
  if (!at_least(when.impact_files, s.impact_files)) return false;
  // Tags are compared exactly, case included, unlike the kind above. A subject without tags cannot
  // match.
  if (when.risk_tag) {
    bool tagged = false;
    for (const auto& tag : s.tags) tagged = tagged || tag == *when.risk_tag;
    if (!tagged) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path rules_file(const std::filesystem::path& root) { return root / ".corvane" / "rules.yml"; }

base::Result<RuleSet> parse_rule_set(std::string_view yaml_text) { return records::from_yaml<RuleSet>(yaml_text); }

base::Result<std::optional<RuleSet>> load_rule_set(const std::filesystem::path& root) {
  const auto path = rules_file(root);
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  // The empty optional is a success value, so callers can tell a project without rules from a
  // broken rules file.
  if (ec || !std::filesystem::exists(status)) return std::optional<RuleSet>();
  // A directory passes the existence test above, so it is caught here. This failure, a failed read
  // and invalid UTF-8 all go through `text` and get the same "reading" context.
  auto text = std::filesystem::is_directory(status) ? base::fail("Is a directory (os error 21)") : base::read_file(path);
  if (text && !base::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
  if (!text) return std::unexpected(std::move(text.error()).context("reading " + path.string()));
  auto set = parse_rule_set(*text);
  if (!set) return std::unexpected(std::move(set.error()).context("parsing " + path.string()));
  for (const auto& rule : set->rules) {
    // Only a warning: the rule stays in the set and is evaluated like the others.
    if (rule.id.starts_with(kReservedPrefix))
      spdlog::warn(
          "rule id uses the reserved `cvn:` prefix — pick your own prefix to avoid future collisions with built-in "
          "rules rule={}",
          rule.id);
  }
  return std::optional<RuleSet>(std::move(*set));
}

// The loop nesting gives the promised order. A rule without conditions is violated by every
// subject, and one subject may appear once for each rule it violates.
std::vector<RuleViolation> evaluate_rules(const RuleSet& rules, const std::vector<RuleSubject>& subjects) {
  std::vector<RuleViolation> violations;
  for (const auto& rule : rules.rules) {
    auto symbol_regex = compile_or_warn(rule, rule.when.symbol_matches, "symbol_matches");
    // Tests the outer optional, so a rule that merely has no pattern goes on with a null regex,
    // which subject_matches ignores.
    if (!symbol_regex) continue;
    auto file_regex = compile_or_warn(rule, rule.when.file_matches, "file_matches");
    if (!file_regex) continue;
    for (const auto& subject : subjects) {
      if (!subject_matches(rule.when, symbol_regex->get(), file_regex->get(), subject)) continue;
      violations.push_back(RuleViolation{rule.id, rule.level, rule.message, subject.name, subject.file, subject.line});
    }
  }
  return violations;
}

}  // namespace mcp::custom_rules

namespace records {
namespace {

// Untagged forms need the whole value before they can choose.
std::optional<std::uint64_t> unsigned_of(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // A non-negative number may also be stored as signed, so both kinds are taken. -1, 2.5 and "3"
  // give nothing.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// The map form {min: N}; other members are skipped like any unknown key.
std::optional<std::uint64_t> min_of(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find("min");
  if (it == v.end()) return std::nullopt;
  return unsigned_of(*it);
}

void write_min(JsonWriter& w, std::uint64_t min) {
  w.begin_object();
  w.key("min");
  w.unsigned_value(min);
  w.end_object();
}

}  // namespace

// The form is stored with the number so that `write` can restore the spelling: 5 is written back
// as 5, and {min: 5} as an object. It also counts in equality, so these two values differ although
// they demand the same.
base::Status Codec<mcp::custom_rules::CountThreshold>::read(JsonReader& r, mcp::custom_rules::CountThreshold& out) {
  using Form = mcp::custom_rules::CountThreshold::Form;
  auto value = r.read_value();
  if (!value) return std::unexpected(value.error());
  if (auto plain = unsigned_of(*value)) {
    out = {Form::Plain, *plain};
    return {};
  }
  if (auto min = min_of(*value)) {
    out = {Form::Detailed, *min};
    return {};
  }
  return std::unexpected(r.error("data did not match any variant of untagged enum CountThreshold"));
}

void Codec<mcp::custom_rules::CountThreshold>::write(JsonWriter& w, const mcp::custom_rules::CountThreshold& v) {
  if (v.form == mcp::custom_rules::CountThreshold::Form::Plain) w.unsigned_value(v.min);
  else write_min(w, v.min);
}

base::Status Codec<mcp::custom_rules::HasCallersPred>::read(JsonReader& r, mcp::custom_rules::HasCallersPred& out) {
  using Form = mcp::custom_rules::HasCallersPred::Form;
  auto value = r.read_value();
  if (!value) return std::unexpected(value.error());
  if (value->is_boolean()) {
    out = {Form::Flag, value->get<bool>(), 0};
    return {};
  }
  // A bare number is not a form of this condition, unlike CountThreshold: `has_callers: 3` ends in
  // the error below, and {min: 3} is the way to write it.
  if (auto min = min_of(*value)) {
    out = {Form::MinCount, false, *min};
    return {};
  }
  return std::unexpected(r.error("data did not match any variant of untagged enum HasCallersPred"));
}

// Writes only the field the form uses; the reader leaves the other at false or 0.
void Codec<mcp::custom_rules::HasCallersPred>::write(JsonWriter& w, const mcp::custom_rules::HasCallersPred& v) {
  if (v.form == mcp::custom_rules::HasCallersPred::Form::Flag) w.bool_value(v.flag);
  else write_min(w, v.min);
}

}  // namespace records
