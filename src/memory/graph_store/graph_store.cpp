/*
 * Turns a backend name into an open store and holds the ranking that both stores share. A
 * command-line value goes through parse_storage_spec into a variant, which open_graph_store turns
 * into a shared store. A search passes its candidates to rank_engrams, which picks cosine_score or
 * text_score for each engram and sorts the results. The functions keep no state between calls.
 */
#include "memory/graph_store/graph_store.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "base/unicode_class.h"
#include "base/unicode_lower.h"
#include "memory/graph_store/falkor_graph_store.h"
#include "memory/graph_store/jsonl_graph_store.h"
#include "memory/local_memory.h"

namespace graph_store {
namespace {

// The words of a lower-cased query: runs of letters and digits of any
// script, at least 3 bytes long.
std::vector<std::string> query_words(std::string_view lowered) {
  std::vector<std::string> words;
  std::string current;
  auto flush = [&] {
    // The limit counts bytes, not characters: "ab" is dropped, while a single character of three
    // bytes counts as a word.
    if (current.size() >= 3) words.push_back(current);
    current.clear();
  };
  for (size_t at = 0; at < lowered.size();) {
    size_t length = base::utf8_sequence_length(lowered, at);
    // A length of 0 means no character can be decoded here, so the word ends and one byte is
    // skipped; without that step the loop would stay in place.
    if (length == 0) {
      flush();
      ++at;
      continue;
    }
    char32_t c = base::decode_utf8(lowered, at, length);
    if (base::is_alphanumeric(c))
      current.append(lowered.substr(at, length));
    else
      flush();
    at += length;
  }
  // The last word has no separator after it and would be lost without this call.
  flush();
  return words;
}

}  // namespace

base::Result<StorageSpec> parse_storage_spec(std::string_view text) {
  std::string spec = base::to_lower_unicode(base::trim_white_space(text));
  if (spec.empty() || spec == "jsonl" || spec == "local") return StorageSpec{JsonlSpec{}};
  if (spec == "falkor" || spec == "cortex") return StorageSpec{FalkorSpec{"redis://127.0.0.1:6381/"}};
  // The prefix is 7 bytes long, so "falkor:abc" gives "abc", and "falkor:" alone gives an empty
  // url that is not checked here.
  if (spec.size() >= 7 && spec.starts_with("falkor:")) return StorageSpec{FalkorSpec{spec.substr(7)}};
  return base::fail("unknown backend '{}'. expected: jsonl | falkor | falkor:<url>", text);
}

// Opening the JSON-lines store touches no file, while the graph store has to connect and passes on
// its error.
base::Result<SharedGraphStore> open_graph_store(const StorageSpec& spec) {
  if (std::holds_alternative<JsonlSpec>(spec)) return SharedGraphStore(std::make_shared<JsonlGraphStore>());
  auto store = FalkorGraphStore::connect(std::get<FalkorSpec>(spec).url);
  if (!store) return std::unexpected(store.error());
  return SharedGraphStore(std::move(*store));
}

float text_score(std::string_view text, std::string_view query) {
  std::string lowered_text = base::to_lower_unicode(text);
  auto words = query_words(base::to_lower_unicode(query));
  if (words.empty()) return 0.0F;
  size_t found = 0;
  // Words match as substrings and repeats count again: for "red red fox" against "a red car", 2 of
  // 3 are found, which gives 0.67.
  for (const auto& word : words)
    if (lowered_text.find(word) != std::string::npos) ++found;
  return static_cast<float>(found) / static_cast<float>(words.size());
}

float cosine_score(const std::vector<float>& query, const std::vector<float>& entry) {
  float dot = 0.0F, query_sq = 0.0F, entry_sq = 0.0F;
  for (size_t i = 0; i < query.size() && i < entry.size(); ++i) {
    dot += query[i] * entry[i];
    query_sq += query[i] * query[i];
    entry_sq += entry[i] * entry[i];
  }
  // For (3,4) and (4,3) the dot product is 24 and the norm 5 * 5, so the score is 0.96.
  float norm = std::sqrt(query_sq) * std::sqrt(entry_sq);
  return norm == 0.0F ? 0.0F : dot / norm;
}

std::vector<ScoredEngram> rank_engrams(std::vector<Engram> engrams, const std::string& query,
                                       const std::vector<float>& query_embedding, std::size_t top_k) {
  std::vector<ScoredEngram> scored;
  if (engrams.empty()) return scored;
  // One engram with an embedding is enough for vector mode; engrams without one are still scored
  // by words and sorted into the same list.
  bool vector_mode = !query_embedding.empty() &&
                     std::any_of(engrams.begin(), engrams.end(), [](const Engram& e) { return !e.embedding.empty(); });
  scored.reserve(engrams.size());
  for (auto& engram : engrams) {
    // An embedding of another length than the query's keeps this 0, since the two cannot be
    // compared.
    float score = 0.0F;
    if (!vector_mode || engram.embedding.empty())
      score = text_score(engram.text, query);
    else if (engram.embedding.size() == query_embedding.size())
      score = cosine_score(query_embedding, engram.embedding);
    scored.push_back({std::move(engram), score});
  }
  // A score that is not a number sorts as the lowest, which keeps the
  // comparison a strict ordering.
  auto key = [](float score) { return std::isnan(score) ? -INFINITY : score; };
  std::stable_sort(scored.begin(), scored.end(),
                   [&](const ScoredEngram& a, const ScoredEngram& b) { return key(a.score) > key(b.score); });
  // A top_k of 0 still returns one result.
  size_t k = std::clamp<size_t>(top_k, 1, 200);
  if (scored.size() > k) scored.resize(k);
  return scored;
}

std::string now_text() { return local_memory::now_rfc3339(); }

}  // namespace graph_store
