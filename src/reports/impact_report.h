// The pull-request impact report of `cvn analyze --pr`: what a range of
// commits touched, who calls it, how far the change reaches, the risk, the
// untested symbols, breaking changes, routes whose handlers changed and
// custom-rule violations.
//
// The report is only written, never read back: every key is always
// present (lists may be empty), in the orders declared below. The values
// are the analysis engine's; this file only fixes their JSON form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/diff/contract_changes.h"
#include "records/codec.h"
#include "reports/rule_violation_record.h"

namespace analyze {

// Written into each report as its first key, through the default value in ImpactReport.
inline constexpr std::uint32_t impact_report_schema_version = 1;

// Totals over the whole range. render_what_changed reads symbols_changed from here, not the length
// of the symbol list, to decide whether a chapter gets its details block.
struct ImpactStats {
  std::uint64_t files_changed = 0;
  std::uint64_t symbols_changed = 0;
  std::uint64_t symbols_added = 0;
  std::uint64_t symbols_modified = 0;
};

struct CallerRef {
  std::string name;
  std::string file;
  std::uint32_t line = 0;
};

// How far a change reaches through the callers. In risk_level a transitive count of 20 or more
// adds a point, and 19 adds none.
struct ImpactSpread {
  std::uint64_t direct = 0;
  std::uint64_t transitive = 0;
  std::uint64_t files_affected = 0;
};

// The record the other judgements start from: risk_level, test_gap, rule_facts and trace_routes
// each take a list of these and read it without changing it.
struct TouchedSymbol {
  std::string name;
  std::string kind;
  std::string file;
  std::uint32_t line = 0;
  // The readers compare only with "added"; any other text is handled as not new, and the release
  // narrative lists it under "Modified".
  std::string status;  // for example "added" or "modified"
  std::vector<CallerRef> callers;
  // Kept apart from the length of `callers`: the texts, the risk and the sorting of the test gap
  // all read this number, so it has to be filled even if the list is short or empty.
  std::uint64_t caller_count = 0;
  ImpactSpread impact;
  bool has_tests = false;
  // risk_level looks for "hot-path", "new-untested" and "type-shape-change" by exact text; other
  // tags are only shown or passed on to the custom rules.
  std::vector<std::string> risk_tags;  // for example "new-untested", "hot-path"
};

// As filled by risk_level: the level is "low", "medium" or "high", and there are at most five
// reasons, in plain text without Markdown escapes.
struct RiskAssessment {
  std::string level;  // for example "high"
  std::vector<std::string> reasons;
};

struct TestGapItem {
  std::string name;
  std::string kind;
  std::string file;
  std::uint32_t line = 0;
  std::string status;
};

// The two counts cover every untested symbol, while test_gap keeps at most ten items. With 12
// untested symbols, 3 of them new, the counts are 12 and 3 and the list holds 10, the new ones
// first. Do not derive the counts from the list.
struct TestGap {
  std::uint64_t total_untested = 0;
  std::uint64_t new_untested = 0;
  std::vector<TestGapItem> items;
};

// A removed or signature-changed public declaration, as the diff reader
// finds it; every field is text (`line` is written as a JSON string).
using BreakingChange = ContractChange;

// One hop of a route's call chain. trace_routes stores only the last component of the path as
// `file`, so it cannot be used to open the file.
struct ChainStep {
  std::string name;
  std::string kind;
  std::string file;
  std::uint32_t line = 0;
};

// Ties a route to the touched symbol near which it was found. The handler is not repeated in
// `call_chain`, which starts with its first callee and may be empty.
struct RouteTrace {
  std::string route;
  std::string method;
  std::string handler;
  std::string handler_file;
  std::uint32_t handler_line = 0;
  std::vector<ChainStep> call_chain;
};

// The custom-rule hits are the rules' own records.
using reports::RuleLevel;
using reports::RuleViolation;

// A plain holder of finished values with no checks of its own: nothing here keeps the counts,
// lists and summary in step, so whoever fills it must do that. The Markdown, the JSON and the
// release narrative are all made from it.
struct ImpactReport {
  std::uint32_t schema_version = impact_report_schema_version;
  std::string base;
  std::string head;
  ImpactStats stats;
  std::vector<TouchedSymbol> touched_symbols;
  RiskAssessment risk;
  TestGap test_gap;
  std::vector<BreakingChange> breaking_changes;
  std::vector<RouteTrace> route_traces;
  std::vector<RuleViolation> rule_violations;
  // Ready-made text: the Markdown report places it under the title, and render_commit_list opens
  // with it.
  std::string summary;

  // The report as printed: pretty layout, no final line feed.
  std::string to_json() const;
};

}  // namespace analyze

// The schemas stand outside namespace analyze because a template can only be specialized from a
// namespace that encloses it. Inside the body, the bare name `field` is still looked up in
// records, the template's own namespace.
template <>
struct records::RecordSchema<analyze::ImpactStats> {
  static constexpr std::string_view name = "ImpactStats";
  // Pairs each JSON key with a member. A member added to the struct but not listed here compiles
  // without complaint and is missing from the output. The return type is deduced because each
  // entry has its own type.
  static auto fields() {
    using R = analyze::ImpactStats;
    return std::make_tuple(field("files_changed", &R::files_changed), field("symbols_changed", &R::symbols_changed),
                           field("symbols_added", &R::symbols_added), field("symbols_modified", &R::symbols_modified));
  }
};

template <>
struct records::RecordSchema<analyze::CallerRef> {
  static constexpr std::string_view name = "CallerRef";
  static auto fields() {
    using R = analyze::CallerRef;
    return std::make_tuple(field("name", &R::name), field("file", &R::file), field("line", &R::line));
  }
};

// Schemas of nested records come before the record that holds them, since a specialization must be
// declared before anything would instantiate the general template for that type.
template <>
struct records::RecordSchema<analyze::ImpactSpread> {
  static constexpr std::string_view name = "ImpactSpread";
  static auto fields() {
    using R = analyze::ImpactSpread;
    return std::make_tuple(field("direct", &R::direct), field("transitive", &R::transitive),
                           field("files_affected", &R::files_affected));
  }
};

template <>
struct records::RecordSchema<analyze::TouchedSymbol> {
  static constexpr std::string_view name = "TouchedSymbol";
  static auto fields() {
    using R = analyze::TouchedSymbol;
    return std::make_tuple(field("name", &R::name), field("kind", &R::kind), field("file", &R::file),
                           field("line", &R::line), field("status", &R::status), field("callers", &R::callers),
                           field("caller_count", &R::caller_count), field("impact", &R::impact),
                           field("has_tests", &R::has_tests), field("risk_tags", &R::risk_tags));
  }
};

template <>
struct records::RecordSchema<analyze::RiskAssessment> {
  static constexpr std::string_view name = "RiskAssessment";
  static auto fields() {
    using R = analyze::RiskAssessment;
    return std::make_tuple(field("level", &R::level), field("reasons", &R::reasons));
  }
};

template <>
struct records::RecordSchema<analyze::TestGapItem> {
  static constexpr std::string_view name = "TestGapItem";
  static auto fields() {
    using R = analyze::TestGapItem;
    return std::make_tuple(field("name", &R::name), field("kind", &R::kind), field("file", &R::file),
                           field("line", &R::line), field("status", &R::status));
  }
};

template <>
struct records::RecordSchema<analyze::TestGap> {
  static constexpr std::string_view name = "TestGap";
  static auto fields() {
    using R = analyze::TestGap;
    return std::make_tuple(field("total_untested", &R::total_untested), field("new_untested", &R::new_untested),
                           field("items", &R::items));
  }
};

// BreakingChange is an alias, so this specializes the schema of ContractChange itself; a second
// one for that type in the same translation unit would be a redefinition.
template <>
struct records::RecordSchema<analyze::BreakingChange> {
  static constexpr std::string_view name = "BreakingChange";
  static auto fields() {
    using R = analyze::BreakingChange;
    return std::make_tuple(field("name", &R::name), field("kind", &R::kind), field("file", &R::file),
                           field("lang", &R::lang), field("line", &R::line), field("change", &R::change));
  }
};

template <>
struct records::RecordSchema<analyze::ChainStep> {
  static constexpr std::string_view name = "ChainStep";
  static auto fields() {
    using R = analyze::ChainStep;
    return std::make_tuple(field("name", &R::name), field("kind", &R::kind), field("file", &R::file),
                           field("line", &R::line));
  }
};

template <>
struct records::RecordSchema<analyze::RouteTrace> {
  static constexpr std::string_view name = "RouteTrace";
  static auto fields() {
    using R = analyze::RouteTrace;
    return std::make_tuple(field("route", &R::route), field("method", &R::method), field("handler", &R::handler),
                           field("handler_file", &R::handler_file), field("handler_line", &R::handler_line),
                           field("call_chain", &R::call_chain));
  }
};

template <>
struct records::RecordSchema<analyze::ImpactReport> {
  static constexpr std::string_view name = "ImpactReport";
  // The tuple sets the order of the top-level keys, from the schema version to the summary.
  // Renaming a key or moving it changes the output for readers of the JSON.
  static auto fields() {
    using R = analyze::ImpactReport;
    return std::make_tuple(field("schema_version", &R::schema_version), field("base", &R::base),
                           field("head", &R::head), field("stats", &R::stats),
                           field("touched_symbols", &R::touched_symbols), field("risk", &R::risk),
                           field("test_gap", &R::test_gap), field("breaking_changes", &R::breaking_changes),
                           field("route_traces", &R::route_traces), field("rule_violations", &R::rule_violations),
                           field("summary", &R::summary));
  }
};
