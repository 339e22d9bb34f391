// See argument_names.h.
#include "catalogue/argument_names.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "base/edit_distance.h"
#include "base/json_text.h"
#include "catalogue/tool_definition.h"

namespace mcp {
namespace {

using NameTable = std::map<std::string, std::vector<std::string>, std::less<>>;

// Filled inside `call_once` and not changed afterwards, so later readers need no lock.
const NameTable& argument_names() {
  static NameTable table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (const ToolDefinition& tool : tool_catalogue()) {
      // Ordered, so the refusal lists the arguments as the schema does.
      const auto schema = base::parse_ordered_json_or_discarded(tool.input_schema);
      std::vector<std::string> names;
      // The checks come first because `[]` on a const JSON object must not be given an absent key.
      // A schema without a `properties` object still gets an entry, with an empty list.
      if (schema.is_object() && schema.contains("properties") && schema["properties"].is_object())
        for (const auto& [name, ignored] : schema["properties"].items()) names.push_back(name);
      table.emplace(std::string(tool.name), std::move(names));
    }
  });
  return table;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // `tolower` is undefined for negative values, hence the cast to unsigned char for bytes above
  // 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The words of an argument name: split at "_", "-" and a lower-to-upper
// case step, lower-cased (`filePath` and `file_path` give the same two).
std::set<std::string> words_of(std::string_view name) {
  std::set<std::string> words;
  std::string word;
  auto flush = [&] {
    // One-letter pieces are dropped so that they cannot count as a shared word: "x_path" gives
    // only "path".
    if (word.size() >= 2) words.insert(lower(word));
    word.clear();
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_' || c == '-' || c == ' ') {
      flush();
      continue;
    }
    // A run of capitals stays together: "parseURL" gives "parse" and "url", but "URLPath" gives
    // the single word "urlpath".
    if (i > 0 && std::isupper(static_cast<unsigned char>(c)) && std::islower(static_cast<unsigned char>(name[i - 1])))
      flush();
    word += c;
  }
  // The last word has no separator after it to trigger the flush.
  flush();
  return words;
}

// How far a misspelling may be from what was meant: one slip in a short
// name, more in a long one.
std::size_t spelling_tolerance(std::string_view given) {
  if (given.size() <= 3) return 1;
  if (given.size() <= 8) return 2;
  return 3;
}

// `short_name` keeps the letters of `long_name` in order and starts as it
// does: "cmd" for "command", "msg" for "message".
bool abbreviates(std::string_view short_name, std::string_view long_name) {
  if (short_name.size() < 2 || short_name.size() >= long_name.size() || short_name[0] != long_name[0]) return false;
  std::size_t at = 0;
  // One greedy pass is enough: for "cmd" in "command" it takes c, the first m, skips on to d, and
  // ends with `at` at 3.
  for (char c : long_name)
    if (at < short_name.size() && c == short_name[at]) ++at;
  return at == short_name.size();
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> schema_argument_names(std::string_view tool) {
  const NameTable& table = argument_names();
  auto found = table.find(tool);
  // None and an empty list differ for `unknown_argument_error`: none lets the call through, an
  // empty list refuses every argument.
  if (found == table.end()) return std::nullopt;
  return found->second;
}

// Scores each known name and keeps the best. For "filePath" against "path" and "file", both share
// one word, but only "file" also abbreviates "filepath", so it wins even when listed second.
std::optional<std::string> closest_argument_name(std::string_view given, const std::vector<std::string>& known) {
  const std::string given_lower = lower(given);
  const std::set<std::string> given_words = words_of(given);
  std::optional<std::string> best;
  std::size_t best_shared = 0;
  bool best_abbreviation = false;
  std::size_t best_distance = 0;
  for (const std::string& candidate : known) {
    const std::string candidate_lower = lower(candidate);
    const std::size_t distance = base::edit_distance(given_lower, candidate_lower);
    std::size_t shared = 0;
    for (const std::string& word : words_of(candidate)) shared += given_words.count(word);
    const bool abbreviation = abbreviates(candidate_lower, given_lower) || abbreviates(given_lower, candidate_lower);
    // A shared word or an abbreviation admits a candidate at any distance; otherwise spelling
    // decides. "fila" reaches "file" by one edit, within the two allowed for four letters.
    if (shared == 0 && !abbreviation && distance > spelling_tolerance(given)) continue;
    // More words in common first, then a name the other abbreviates, then
    // the nearer spelling; the schema's order breaks ties.
    const auto rank = std::make_tuple(shared, abbreviation, -static_cast<long long>(distance));
    // The distance is negated so that nearer ranks higher, and made signed first, since negating
    // an unsigned 1 would wrap to a huge value and beat an exact 0.
    if (!best || rank > std::make_tuple(best_shared, best_abbreviation, -static_cast<long long>(best_distance))) {
      best = candidate;
      best_shared = shared;
      best_abbreviation = abbreviation;
      best_distance = distance;
    }
  }
  return best;
}

std::optional<std::string> unknown_argument_error(std::string_view tool, const nlohmann::json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const auto known = schema_argument_names(tool);
  if (!known) return std::nullopt;
  std::vector<std::string> unknown;
  // `nlohmann::json` keeps keys sorted, so unknown names are reported alphabetically, not in the
  // order the caller sent them. The match is exact: "File" is unknown where "file" is listed.
  for (const auto& [name, ignored] : arguments.items())
    if (std::ranges::find(*known, name) == known->end()) unknown.push_back(name);
  if (unknown.empty()) return std::nullopt;

  std::string text = unknown.size() == 1 ? fmt::format("Unknown argument for {}: ", tool)
                                         : fmt::format("Unknown arguments for {}: ", tool);
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    if (i > 0) text += ", ";
    text += fmt::format("'{}'", unknown[i]);
    // Each name is matched on its own, so two unknown arguments can get the same suggestion.
    if (auto meant = closest_argument_name(unknown[i], *known)) text += fmt::format(" (did you mean '{}'?)", *meant);
  }
  if (known->empty())
    text += fmt::format(". {} takes no arguments.", tool);
  else
    text += fmt::format(". Its arguments: {}.", quoted_list(*known));
  return text;
}

}  // namespace mcp
