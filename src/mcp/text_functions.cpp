// BM25 ranking, the JavaScript/TypeScript path test and the byte-budget cut;
// see text_functions.h.
#include "mcp/text_functions.h"

#include <cmath>
#include <map>

#include "base/regex.h"
#include "base/text.h"
#include "base/unicode_lower.h"

namespace mcp {
namespace {

// Runs of alphabetic or numeric characters (Unicode properties).
const base::Regex& word_runs() {
  // Compiled on the first call and shared by later ones; initialisation of a local static is
  // thread-safe, so concurrent first callers are fine.
  static const base::Regex regex = [] {
    auto compiled = base::Regex::compile(R"([\p{Alphabetic}\p{N}]+)");
    if (!compiled) std::abort();  // a built-in pattern
    return std::move(*compiled);
  }();
  return regex;
}

// `length` counts tokens with repetitions, so it equals the sum of `term_counts`; it is not a byte
// length.
struct Document {
  std::map<std::string, unsigned> term_counts;
  size_t length = 0;
};

Document document_of(std::string_view text) {
  Document document;
  for (auto& token : bm25_tokens(text)) {
    ++document.term_counts[std::move(token)];
    ++document.length;
  }
  return document;
}

// Only `text` is folded, and only its ASCII letters, so `suffix` must be given in lower case.
bool ends_with_ascii_caseless(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> bm25_tokens(std::string_view text) {
  // Invalid bytes would make the whole text unsearchable; replacing them
  // only turns them into separators.
  std::string lowered = base::to_lower_unicode(base::lossy_utf8(text));
  std::vector<std::string> tokens;
  for (const auto& run : word_runs().find_all(lowered)) {
    // The size is in bytes, not characters: "ab" is dropped, while two accented letters of two
    // bytes each make four and stay.
    if (run.text().size() >= 3) tokens.emplace_back(run.text());
  }
  return tokens;
}

std::vector<float> bm25_scores(std::string_view query, const std::vector<std::string_view>& texts) {
  constexpr float k1 = 1.5f;
  constexpr float b = 0.75f;
  std::vector<float> scores(texts.size(), 0.0f);
  const std::vector<std::string> query_tokens = bm25_tokens(query);
  if (query_tokens.empty() || texts.empty()) return scores;

  std::vector<Document> documents;
  documents.reserve(texts.size());
  std::map<std::string, unsigned> containing;
  size_t total_length = 0;
  for (auto text : texts) {
    documents.push_back(document_of(text));
    total_length += documents.back().length;
    // `term_counts` holds a term once per text, so this counts the texts containing it, not its
    // occurrences.
    for (const auto& [term, count] : documents.back().term_counts) ++containing[term];
  }
  const float n_docs = static_cast<float>(texts.size());
  float avgdl = static_cast<float>(total_length) / n_docs;
  // Texts without any token give an average of 0, which would be a divisor below.
  if (avgdl < 1.0f) avgdl = 1.0f;

  for (size_t i = 0; i < documents.size(); ++i) {
    const Document& document = documents[i];
    float score = 0.0f;
    // A term repeated in the query adds its share once per repetition.
    for (const auto& term : query_tokens) {
      auto found = document.term_counts.find(term);
      if (found == document.term_counts.end()) continue;
      const float tf = static_cast<float>(found->second);
      const float n_q = static_cast<float>(containing[term]);
      // The added 1 keeps the logarithm positive even for a term found in every text: with 2 of 2
      // texts, ln(0.5 / 2.5 + 1) is about 0.18.
      const float idf = std::log((n_docs - n_q + 0.5f) / (n_q + 0.5f) + 1.0f);
      // A text of average length gets 1.5; one twice as long gets 1.5 * (0.25 + 1.5) = 2.625, so
      // the same count earns less.
      const float norm = k1 * (1.0f - b + b * static_cast<float>(document.length) / avgdl);
      score += idf * tf * (k1 + 1.0f) / (tf + norm);
    }
    scores[i] = score;
  }
  return scores;
}

bool is_js_ts_path(std::string_view path) {
  for (std::string_view suffix : {".ts", ".js", ".tsx", ".jsx", ".mjs", ".cjs"}) {
    if (ends_with_ascii_caseless(path, suffix)) return true;
  }
  return false;
}

}  // namespace mcp

namespace util {

std::string_view truncate_at_char_boundary(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // `text[cut]` is in range because the text is longer than `max_bytes`. For "a" plus a two-byte
  // character and a budget of 2, byte 2 is a continuation, so the cut falls back to 1.
  size_t cut = max_bytes;
  // Back off over continuation bytes to the start of the split character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace util
