// Small pure text functions that several tool families share: a BM25
// relevance ranking of texts against a query, the test for JavaScript and
// TypeScript source paths, and a byte-budget cut that never splits a UTF-8
// character.
//
// All functions are pure and safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mcp {

// The ranking's tokens of a text: lower-cased (full Unicode mapping), split
// at every character that is neither alphabetic nor numeric, pieces shorter
// than three bytes dropped. Order and repetitions are kept.
std::vector<std::string> bm25_tokens(std::string_view text);

// Okapi BM25 (k1 = 1.5, b = 0.75, 32-bit arithmetic) of each text against
// the query, in the texts' order. A query without tokens scores 0 everywhere.
std::vector<float> bm25_scores(std::string_view query, const std::vector<std::string_view>& texts);

// One (score, candidate) pair per candidate, in the candidates' order; the
// caller sorts and cuts. `text_of` gives a candidate's text.
template <typename Candidate, typename TextOf>
std::vector<std::pair<float, Candidate>> bm25_rank(std::string_view query, std::vector<Candidate> candidates,
                                                   TextOf text_of) {
  std::vector<std::string_view> texts;
  texts.reserve(candidates.size());
  for (const auto& candidate : candidates) texts.push_back(text_of(candidate));
  std::vector<float> scores = bm25_scores(query, texts);
  std::vector<std::pair<float, Candidate>> ranked;
  ranked.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) ranked.emplace_back(scores[i], std::move(candidates[i]));
  return ranked;
}

// True when the path, lower-cased, ends in .ts, .js, .tsx, .jsx, .mjs or .cjs.
bool is_js_ts_path(std::string_view path);

}  // namespace mcp

namespace util {

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a
// UTF-8 character boundary.
std::string_view truncate_at_char_boundary(std::string_view text, size_t max_bytes);

}  // namespace util
