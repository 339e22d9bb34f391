// Runtime signals and `code_runtime`; see runtime_signals.h.
#include "tools/analysis/runtime_signals.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/text.h"
#include "tools/analysis/analysis_arguments.h"

namespace runtime {
namespace {

using HitMap = std::map<std::string, std::uint64_t, std::less<>>;

// The ceiling for summed counts, so that a total never wraps round to a small number.
constexpr std::uint64_t kMaxHits = std::numeric_limits<std::uint64_t>::max();

// Counts for a name that turns up again are summed, 3 and then 4 giving 7. A count of 0 still
// creates the entry, so a function that was never hit stays in the result.
void add_hits(HitMap& hits, std::string_view name, std::uint64_t count) {
  auto [it, _] = hits.try_emplace(std::string(name), 0);
  // The room left is compared before adding, because the sum itself would already have wrapped; a
  // total that would pass the limit stays at it.
  it->second = count > kMaxHits - it->second ? kMaxHits : it->second + count;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// An optional "+" and decimal digits only, fitting 64 bits.
std::optional<std::uint64_t> lcov_count(std::string_view text) {
  // std::from_chars takes no leading "+", so one is removed here; a second one, or a "-", fails
  // the parse.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping short of the end is a failure too, so "12x" gives no count rather than 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

HitMap read_lcov(std::string_view text) {
  HitMap hits;
  std::size_t start = 0;
  // start may equal the size, which gives one last empty line after a final newline; the size + 1
  // set below is what ends the loop.
  while (start <= text.size()) {
    const auto newline = text.find('\n', start);
    const std::string_view line =
        trim(text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start));
    start = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
    if (line.starts_with("FNDA:")) {
      const std::string_view rest = line.substr(5);
      // Only the first comma splits, so a name with commas of its own stays whole: "FNDA:5,f(int,
      // int)" gives 5 hits for "f(int, int)".
      const auto comma = rest.find(',');
      if (comma == std::string_view::npos) continue;
      const auto count = lcov_count(trim(rest.substr(0, comma)));
      const std::string_view name = trim(rest.substr(comma + 1));
      if (count && !name.empty()) add_hits(hits, name, *count);
    } else if (line.starts_with("FN:")) {
      const std::string_view rest = line.substr(3);
      const auto comma = rest.find(',');
      if (comma == std::string_view::npos) continue;
      const std::string_view name = trim(rest.substr(comma + 1));
      // A declared function starts at zero, so one without an FNDA record is still listed.
      // try_emplace leaves an existing count alone, so FN and FNDA lines may come in either order.
      if (!name.empty()) hits.try_emplace(std::string(name), 0);
    }
  }
  return hits;
}

// Non-negative integers, or non-negative finite fractions cut down.
std::optional<std::uint64_t> json_count(const nlohmann::json& value) {
  // Unsigned values are taken first: is_number_integer holds for them as well, and one above the
  // int64 range would not survive the signed read.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    return signed_value < 0 ? std::nullopt : std::optional<std::uint64_t>(signed_value);
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number) || number < 0) return std::nullopt;
    // This is 2 to the power 64, the first double too large for the result; casting it or anything
    // larger would be undefined behaviour. Below it the cast drops the fraction, 2.9 becoming 2.
    if (number >= 18446744073709551616.0) return kMaxHits;
    return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

// Takes either a list of objects, each with a name and a count, or one object that maps names to
// counts. Entries of the wrong shape are passed over one by one, without giving up the rest.
HitMap read_hits_json(std::string_view text) {
  HitMap hits;
  const nlohmann::json document = base::parse_json_or_discarded(text);
  if (document.is_array()) {
    for (const nlohmann::json& element : document) {
      if (!element.is_object()) continue;
      auto name = element.find("name");
      if (name == element.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
      for (const char* key : {"count", "hits", "calls"}) {
        auto value = element.find(key);
        if (value == element.end()) continue;
        if (auto count = json_count(*value)) add_hits(hits, name->get_ref<const std::string&>(), *count);
        // The first key present decides, even when its value is unusable: with "count": "x" and
        // "hits": 4 the element adds nothing. Without this stop, an element with several keys
        // would be counted more than once.
        break;
      }
    }
  } else if (document.is_object()) {
    for (const auto& [key, value] : document.items())
      if (!key.empty())
        if (auto count = json_count(value)) add_hits(hits, key, *count);
  }
  return hits;
}

}  // namespace

std::vector<RuntimeSignal> parse_signals(std::string_view file_name, std::string_view text) {
  const std::string lower = base::ascii_lower(file_name);
  HitMap hits;
  std::string source;
  if (lower.ends_with(".info") || lower.ends_with(".lcov")) {
    hits = read_lcov(text);
    source = "lcov";
  } else if (lower.ends_with(".json")) {
    hits = read_hits_json(text);
    source = "hits-json";
  }
  std::vector<RuntimeSignal> signals;
  for (auto& [name, count] : hits) signals.push_back({name, source, count});
  // The map gives name order; a stable sort by hits keeps it for ties.
  std::ranges::stable_sort(signals, std::greater<>(), &RuntimeSignal::hits);
  return signals;
}

}  // namespace runtime

namespace handlers_analysis {
namespace {

// Tried in this order; the results of different files are never merged.
constexpr std::array<std::string_view, 4> kSignalFiles = {"cvn-runtime.json", "coverage/lcov.info", "lcov.info",
                                                          "coverage.json"};

}  // namespace

mcp::ToolResult handle_code_runtime(mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext& /*context*/) {
  const std::optional<std::string> symbol = symbol_argument(arguments);
  std::vector<runtime::RuntimeSignal> signals;
  std::string_view label;
  for (std::string_view file : kSignalFiles) {
    const auto text = base::read_file(state.root / file);
    if (!text) continue;
    signals = runtime::parse_signals(file, *text);
    // A file that exists but yields no signals does not end the search, so an empty report cannot
    // hide a usable one later in the list.
    if (!signals.empty()) {
      label = file;
      break;
    }
  }
  if (signals.empty())
    return std::string(
        "No runtime-signal file found (looked for: cvn-runtime.json, coverage/lcov.info, lcov.info, coverage.json). "
        "Drop an LCOV (lcov.info) or a hit-count JSON there.");
  if (symbol) {
    // The name must match exactly, including case. A function recorded with 0 hits is reported as
    // such, which differs from the answer for a name the file lacks.
    for (const runtime::RuntimeSignal& signal : signals)
      if (signal.name == *symbol) return fmt::format("{}: {} hit(s) (from {})", signal.name, signal.hits, label);
    return fmt::format("No runtime data for '{}' in {}.", *symbol, label);
  }
  std::string out = fmt::format("Runtime hotspots ({}): {} function(s)\n", label, signals.size());
  // The signals are already sorted by hits, so the first 25 are the hottest; the header above
  // still gives the full number.
  for (std::size_t i = 0; i < signals.size() && i < 25; ++i)
    out += fmt::format("  {:>8}  {}\n", signals[i].hits, signals[i].name);
  return out;
}

}  // namespace handlers_analysis
