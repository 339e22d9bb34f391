// The candidate rules: each joins a type's signals in `cg_signal`, filters
// and scores the rows and writes the rule's instances in one script. See
// pattern_pass.h.
#include <charconv>
#include <limits>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "quality/pattern_pass.h"
#include "store/value_decoding.h"

namespace pattern_reasoning {
namespace {

using datalog_store::DatalogStore;

// A count as the rules read it: an optional sign, then digits only.
std::optional<std::int64_t> count_of(const datalog::Value& cell) {
  // Signal values are written to the store as quoted text, so counts have to be parsed back from
  // strings here.
  auto text = datalog_store::value_as_string(cell);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  bool negative = false;
  // The sign is taken off by hand because the digits are parsed as an unsigned number. Only one is
  // removed: "+7" gives 7, while "--5" fails the digit test below.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Catches both an empty text and a lone sign.
  if (digits.empty()) return std::nullopt;
  // Spaces, decimal points and exponents are refused, so "12.0" and " 12" give no count rather
  // than 12.
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // The text is known to be all digits here, so what this still catches is a number too large for
  // 64 unsigned bits.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // The negative range reaches one further than the positive one, hence the extra 1.
    if (magnitude > kMax + 1) return std::nullopt;
    // The lowest value is returned directly, because its magnitude does not fit the signed type
    // and could not be negated there.
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// An unreadable confidence counts as 0 instead of dropping the row; in the singleton rule it pulls
// the whole score down to 0.
double confidence_of(const datalog::Value& cell) { return datalog_store::value_as_f64(cell).value_or(0.0); }

// Relies on every rule query naming the anchor first in its head. A row whose first cell gives no
// text is skipped by the callers.
std::optional<std::string> anchor_of(const datalog::Row& row) { return datalog_store::text_cell(row, 0); }

// Rule queries run read-only; the rules write through put_instances alone.
base::Result<datalog::QueryResult> query(DatalogStore& store, std::string_view script) {
  return store.run_script(script, datalog::Mode::ReadOnly);
}

base::Status put_all(DatalogStore& store, const std::vector<InstanceRow>& rows, std::string_view what) {
  // Adds the rule's name to the message, since put_instances passes the store's error on
  // unchanged.
  if (auto put = put_instances(store, rows); !put) return base::fail("{} :put failed: {}", what, put.error().message());
  return {};
}

InstanceRow instance(std::string_view prefix, std::string_view pattern, const std::string& anchor, double confidence,
                     std::string evidence, std::string_view source) {
  // The id is built from the prefix and the anchor, as in "Factory::" followed by the node id, so
  // a type has at most one instance per rule. The span is left empty.
  return {fmt::format("{}::{}", prefix, anchor), std::string(pattern), anchor, confidence, std::move(evidence), "",
          std::string(source)};
}

// The smaller, a NaN passed over in favour of the other value.
double lowest(double a, double b) {
  // Without these two tests the answer would depend on argument order, because comparisons with a
  // NaN are false. Only two NaNs together give a NaN.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

}  // namespace

base::Status put_instances(DatalogStore& store, const std::vector<InstanceRow>& rows) {
  // With no rows there is nothing to put, so no script is sent and a rule that found nothing
  // succeeds.
  if (rows.empty()) return {};
  std::string values;
  for (const InstanceRow& row : rows) {
    if (!values.empty()) values += ", ";
    // The seven cells must follow the order of the script's head below. Every text goes through
    // literal, the JSON evidence included, since it may contain characters that need escaping.
    values += fmt::format("[{}, {}, {}, {}, {}, {}, {}]", literal(row.id), literal(row.pattern),
                          literal(row.anchor_node), four_decimals(row.confidence), literal(row.evidence_json),
                          literal(row.span), literal(row.source));
  }
  // The id alone is the key, so a row with an id already stored replaces the old one.
  auto put = store.execute(fmt::format(
      "?[id, pattern, anchor_node, confidence, evidence_json, span, source] <- [{}] :put cg_pattern_instance {{id "
      "=> pattern, anchor_node, confidence, evidence_json, span, source}}",
      values));
  if (!put) return std::unexpected(put.error());
  return {};
}

// The query joins three signals on one anchor, so a type lacking any of them yields no row. The
// score is that of the weakest signal: confidences 0.9, 0.6 and 0.7 give 0.6.
base::Status singleton_rule(DatalogStore& store) {
  auto rows = query(store,
                    "?[anchor, c1, c2, c3] :=\n"
                    "        *cg_signal{node_id: anchor, signal: \"has_static_self_storage\", confidence: c1},\n"
                    "        *cg_signal{node_id: anchor, signal: \"private_or_no_public_ctor\", confidence: c2},\n"
                    "        *cg_signal{node_id: anchor, signal: \"static_accessor_returns_self\", confidence: c3}");
  if (!rows) return base::fail("singleton rule failed: {}", rows.error().message());
  std::vector<InstanceRow> found;
  for (const datalog::Row& row : rows->rows) {
    if (row.size() < 4) continue;
    auto anchor = anchor_of(row);
    if (!anchor) continue;
    const double c1 = confidence_of(row[1]), c2 = confidence_of(row[2]), c3 = confidence_of(row[3]);
    // Raw strings do not exempt braces from formatting, so the JSON braces are doubled and only
    // the single pairs take the confidences.
    std::string evidence = fmt::format(
        R"([{{"signal":"has_static_self_storage","confidence":{}}},{{"signal":"private_or_no_public_ctor","confidence":{}}},{{"signal":"static_accessor_returns_self","confidence":{}}}])",
        four_decimals(c1), four_decimals(c2), four_decimals(c3));
    found.push_back(instance("Singleton", "Singleton", *anchor, lowest(lowest(c1, c2), c3), std::move(evidence),
                             "datalog/all_of"));
  }
  return put_all(store, found, "singleton");
}

base::Status god_object_rule(DatalogStore& store) {
  auto rows = query(store,
                    "?[anchor, mc, fc] :=\n"
                    "        *cg_signal{node_id: anchor, signal: \"method_count\", value: mc},\n"
                    "        *cg_signal{node_id: anchor, signal: \"field_count\", value: fc}");
  if (!rows) return base::fail("god-object rule failed: {}", rows.error().message());
  std::vector<InstanceRow> found;
  for (const datalog::Row& row : rows->rows) {
    if (row.size() < 3) continue;
    auto anchor = anchor_of(row);
    if (!anchor) continue;
    // A count that cannot be parsed becomes 0 and then fails the minimum below, so such a type is
    // passed over without an error.
    const std::int64_t methods = count_of(row[1]).value_or(0), fields = count_of(row[2]).value_or(0);
    // Both minimums must be met: 40 methods with 7 fields are not enough.
    if (methods < 12 || fields < 8) continue;
    // The 20 is the sum of the two minimums, so the score starts at 0.6. For example, 20 methods
    // and 15 fields give 0.6 + 0.01 * 15 = 0.75, and from a sum of 55 on it stays at 0.95.
    const double confidence = std::min(0.6 + 0.01 * static_cast<double>(methods + fields - 20), 0.95);
    found.push_back(instance(
        "GodObject", "GodObject", *anchor, confidence,
        fmt::format(R"([{{"signal":"method_count","value":{}}},{{"signal":"field_count","value":{}}}])", methods,
                    fields),
        "datalog/thresholds"));
  }
  return put_all(store, found, "god-object");
}

// Two independent ways lead to a candidate, by name or by the count of self-returning methods, and
// both also require has_build_terminal. The results meet in one map, so a type found both ways
// gets a single instance.
base::Status builder_rule(DatalogStore& store) {
  auto named = query(store,
                     "?[anchor] := *cg_signal{node_id: anchor, signal: \"name_ends_builder\"}, *cg_signal{node_id: "
                     "anchor, signal: \"has_build_terminal\"}");
  if (!named) return std::unexpected(named.error());
  auto chained = query(store,
                       "?[anchor, sc] := *cg_signal{node_id: anchor, signal: \"self_returning_method_count\", value: "
                       "sc}, *cg_signal{node_id: anchor, signal: \"has_build_terminal\"}");
  if (!chained) return std::unexpected(chained.error());
  std::map<std::string, double> confidence;
  for (const datalog::Row& row : named->rows)
    if (auto anchor = anchor_of(row)) confidence[*anchor] = 0.8;
  for (const datalog::Row& row : chained->rows) {
    auto anchor = anchor_of(row);
    if (!anchor || row.size() < 2) continue;
    auto count = count_of(row[1]);
    // Must run after the loop over the names, so that the stronger score replaces 0.8. A type with
    // the name and a count of 1 keeps 0.8; with a count of 2 it gets 0.9, whatever its name.
    if (count && *count >= 2) confidence[*anchor] = 0.9;
  }
  std::vector<InstanceRow> found;
  // The evidence text is the same for both ways, so only the confidence tells them apart.
  for (const auto& [anchor, value] : confidence)
    found.push_back(instance("Builder", "Builder", anchor, value,
                             R"([{"signal":"name_ends_builder|self_returning+build_terminal"}])", "rust/thresholds"));
  return put_all(store, found, "builder");
}

base::Status factory_rule(DatalogStore& store) {
  auto counted = query(store,
                       "?[anchor, c] := *cg_signal{node_id: anchor, signal: \"abstract_factory_method_count\", value: "
                       "c}");
  if (!counted) return std::unexpected(counted.error());
  auto named = query(store, "?[anchor] := *cg_signal{node_id: anchor, signal: \"name_contains_factory\"}");
  if (!named) return std::unexpected(named.error());
  std::set<std::string> factory_names;
  // Collected up front so that the loop below can look up each anchor. The name is no evidence by
  // itself: a type that has it but no counted method never becomes a candidate.
  for (const datalog::Row& row : named->rows)
    if (auto anchor = anchor_of(row)) factory_names.insert(*anchor);
  std::vector<InstanceRow> found;
  for (const datalog::Row& row : counted->rows) {
    auto anchor = anchor_of(row);
    if (!anchor || row.size() < 2) continue;
    auto count = count_of(row[1]);
    // Unlike the god-object rule, which reads a bad count as 0, this one tests for it directly;
    // either way the type is skipped.
    if (!count || *count < 1) continue;
    // The name only raises the score, from 0.75 to 0.9.
    found.push_back(instance("Factory", "Factory", *anchor, factory_names.contains(*anchor) ? 0.9 : 0.75,
                             R"([{"signal":"abstract_factory_method_count"}])", "rust/thresholds"));
  }
  return put_all(store, found, "factory");
}

base::Status strategy_rule(DatalogStore& store) {
  // The negated part excludes any type that holds an observer collection, even one the observer
  // rule then rejects for lack of a register or notify method; such a type becomes neither
  // candidate.
  auto rows = query(store,
                    "?[anchor] := *cg_signal{node_id: anchor, signal: \"holds_abstract_field\"}, not "
                    "*cg_signal{node_id: anchor, signal: \"holds_observer_collection\"}");
  if (!rows) return std::unexpected(rows.error());
  std::vector<InstanceRow> found;
  for (const datalog::Row& row : rows->rows)
    if (auto anchor = anchor_of(row))
      found.push_back(instance("Strategy", "Strategy", *anchor, 0.75, R"([{"signal":"holds_abstract_field"}])",
                               "rust/thresholds"));
  return put_all(store, found, "strategy");
}

base::Status observer_rule(DatalogStore& store) {
  // All three signals must be present, but their values and confidences are not read, so every
  // match gets the same fixed score.
  auto rows = query(store,
                    "?[anchor] := *cg_signal{node_id: anchor, signal: \"holds_observer_collection\"}, "
                    "*cg_signal{node_id: anchor, signal: \"has_register_method\"}, *cg_signal{node_id: anchor, "
                    "signal: \"has_notify_method\"}");
  if (!rows) return std::unexpected(rows.error());
  std::vector<InstanceRow> found;
  for (const datalog::Row& row : rows->rows)
    if (auto anchor = anchor_of(row))
      found.push_back(instance("Observer", "Observer", *anchor, 0.85,
                               R"([{"signal":"holds_observer_collection+register+notify"}])", "rust/thresholds"));
  return put_all(store, found, "observer");
}

base::Status consolidate_rule(DatalogStore& store) {
  // The name signal is a required part of the join, so counts alone, however high, never produce a
  // row.
  auto rows = query(store,
                    "?[anchor, ic, fc] :=\n"
                    "        *cg_signal{node_id: anchor, signal: \"instantiation_site_count\", value: ic},\n"
                    "        *cg_signal{node_id: anchor, signal: \"field_count\", value: fc},\n"
                    "        *cg_signal{node_id: anchor, signal: \"name_is_shared_resource\"}");
  if (!rows) return base::fail("consolidate rule failed: {}", rows.error().message());
  std::vector<InstanceRow> found;
  for (const datalog::Row& row : rows->rows) {
    if (row.size() < 3) continue;
    auto anchor = anchor_of(row);
    if (!anchor) continue;
    const std::int64_t sites = count_of(row[1]).value_or(0), fields = count_of(row[2]).value_or(0);
    // Needs at least 3 instantiation sites and 2 fields: 3 sites with 2 fields pass, 2 sites with
    // 10 fields do not. Unparsable counts were turned into 0 above and fail here.
    if (sites < 3 || fields < 2) continue;
    // The id prefix is shorter than the pattern name here, so code that looks instances up by id
    // must use "Consolidate::" and not the pattern's name.
    found.push_back(instance(
        "Consolidate", "ConsolidateSharedState", *anchor, 0.75,
        fmt::format(
            R"([{{"signal":"instantiation_site_count","value":{}}},{{"signal":"field_count","value":{}}},{{"signal":"name_is_shared_resource"}}])",
            sites, fields),
        "datalog/thresholds"));
  }
  return put_all(store, found, "consolidate");
}

}  // namespace pattern_reasoning
