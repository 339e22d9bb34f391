/*
 * Finds relation statements in free text by running each pattern of a shared phrase table over the
 * whole text. Each match gives two terms, which are trimmed, filtered by length and stop words,
 * checked for repeats and then scored by whether both look like code. The set of triples already
 * seen lives for one call only, so repeats are dropped within a text and not across texts.
 */
#include "memory/synapse_extractor.h"

#include <set>
#include <string>

#include "base/text.h"
#include "parse/relation_phrase_patterns.h"

namespace synapse_extractor {
namespace {

// Entries must be lower case, because terms are lowered before the lookup.
const std::set<std::string, std::less<>> kStopWords = {
    "the",    "a",      "an",    "this",  "that",     "it",     "its",   "we",   "i",      "you",
    "they",   "he",     "she",   "is",    "are",      "was",    "were",  "be",   "been",   "in",
    "on",     "at",     "to",    "of",    "for",      "by",     "with",  "from", "into",   "and",
    "or",     "but",    "if",    "so",    "function", "method", "class", "code", "file",   "module",
    "data",   "value",  "string", "number", "result", "object", "user",  "users", "system"};

// Strips punctuation at the two ends only: "config.json." becomes "config.json". A term of nothing
// but punctuation becomes empty, which the length check in extract_synapses drops.
std::string_view trim_term(std::string_view term) {
  constexpr std::string_view kTrim = "!(),.:;?";
  while (!term.empty() && kTrim.find(term.front()) != std::string_view::npos) term.remove_prefix(1);
  while (!term.empty() && kTrim.find(term.back()) != std::string_view::npos) term.remove_suffix(1);
  return term;
}

}  // namespace

bool looks_like_code(std::string_view term) {
  if (term.find('_') != std::string_view::npos || term.find("::") != std::string_view::npos ||
      term.find('.') != std::string_view::npos)
    return true;
  // "HttpClient" passes and "HTTP" does not; a capitalised word such as "Parser" passes too.
  bool upper = false, lower = false;
  for (char c : term) {
    if (c >= 'A' && c <= 'Z') upper = true;
    if (c >= 'a' && c <= 'z') lower = true;
  }
  return upper && lower;
}

std::vector<graph_store::Synapse> extract_synapses(std::string_view text, std::string_view engram_id) {
  std::vector<graph_store::Synapse> out;
  if (base::trim_white_space(text).empty()) return out;
  std::set<std::string> seen;
  // The phrase table the graph's own relation reading uses: a memory and a
  // comment that say the same sentence name the same relation.
  for (const auto& row : mcp::relation_phrase_patterns()) {
    for (const auto& match : row.regex.find_all(text)) {
      // Trimming has to come before looks_like_code, or the full stop ending a sentence would make
      // a plain word count as code.
      std::string_view subject = trim_term(match.group(1));
      std::string_view object = trim_term(match.group(2));
      if (subject.size() < 2 || object.size() < 2) continue;
      if (kStopWords.contains(base::ascii_lower(subject)) || kStopWords.contains(base::ascii_lower(object))) continue;
      // The key keeps the case as written, so "Parser" and "parser" give separate synapses.
      std::string key = std::string(subject) + "--" + row.label + "--" + std::string(object);
      if (!seen.insert(key).second) continue;
      float salience = looks_like_code(subject) && looks_like_code(object) ? 0.85F : 0.55F;
      out.push_back({std::string(subject), row.label, std::string(object), std::string(engram_id), salience});
    }
  }
  return out;
}

}  // namespace synapse_extractor
