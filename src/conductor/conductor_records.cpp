// Reading and writing the conductor's records; see conductor_records.h.
#include "conductor/conductor_records.h"

#include <fmt/format.h>

#include "records/json_writer.h"

namespace conductor {

// Compares declaration order, so a new severity must be declared at its rank: Med (1) is at or
// above Low (0) but not High (2).
bool at_or_above(ConflictSeverity severity, ConflictSeverity threshold) {
  return static_cast<int>(severity) >= static_cast<int>(threshold);
}

std::string divergent_contract_reason(std::string_view side_a, std::string_view side_b, std::string_view symbol) {
  return fmt::format("both `{}` and `{}` changed the contract of `{}` divergently", side_a, side_b, symbol);
}

std::string broken_caller_reason(std::string_view symbol, std::string_view changed_in, std::string_view caller_side,
                                 std::size_t caller_count) {
  return fmt::format("`{}` contract changed in `{}`; `{}` has {} caller(s) of the prior form", symbol, changed_in,
                     caller_side, caller_count);
}

base::Result<std::vector<Subtask>> read_subtasks(std::string_view text) {
  return records::from_text<std::vector<Subtask>>(text);
}

std::string subtasks_text(const std::vector<Subtask>& subtasks) { return records::to_pretty(subtasks); }

std::string swarm_plan_text(const SwarmPlan& plan) { return records::to_pretty(plan); }

std::string location_suggestions_text(const std::vector<LocationSuggestion>& suggestions) {
  return records::to_pretty(suggestions);
}

std::string conflict_report_json(const SemanticConflictReport& report, bool pretty) {
  return pretty ? records::to_pretty(report) : records::to_compact(report);
}

// "0123456789ab" becomes "01234567" and "main" stays whole. With exactly 8 bytes the size test
// keeps `base[8]` from being read. The mask finds UTF-8 continuation bytes (10xxxxxx). The result
// points into `base`, so it must not outlive that text.
std::string_view short_base(std::string_view base) {
  constexpr size_t kShown = 8;
  if (base.size() < kShown) return base;
  // Cutting inside a multi-byte character would leave broken text.
  if (base.size() > kShown && (static_cast<unsigned char>(base[kShown]) & 0xC0) == 0x80) return base;
  return base.substr(0, kShown);
}

// The line for no conflicts ends without a line feed, while the listing ends each of its lines
// with one.
std::string ci_report_json(const SemanticConflictReport& report, bool as_json) {
  if (as_json) return conflict_report_json(report, true);
  if (report.conflicts.empty()) return fmt::format("No semantic conflicts (base {}).", short_base(report.base));
  std::string out =
      fmt::format("{} semantic conflict(s) vs base {}:\n", report.conflicts.size(), short_base(report.base));
  // The severity is written by the name in its `EnumSchema`, the same word the JSON form uses, as
  // in "[High]".
  for (const auto& c : report.conflicts)
    out += fmt::format("  [{}] {} \u2014 {}\n", records::Codec<ConflictSeverity>::text_of(c.severity), c.symbol,
                       c.reason);
  return out;
}

// Writes the object by hand, key by key, instead of going through a record's schema. The cause is
// escaped as a JSON string: a"b comes out as {"error":"serialize: a\"b"}.
std::string serialize_error_json(std::string_view cause) {
  records::JsonWriter writer(false);
  writer.begin_object();
  writer.key("error");
  writer.string_value(fmt::format("serialize: {}", cause));
  writer.end_object();
  return writer.take();
}

// Uses the same field list as the JSON text, so a field added to the record's schema reaches the
// daemon's replies as well.
nlohmann::json conflict_report_value(const SemanticConflictReport& report) { return records::to_value(report); }

nlohmann::json worktree_conflict_report_value(const WorktreeConflictReport& report) {
  return records::to_value(report);
}

}  // namespace conductor
