// Ranking and result lines of the embedding tools; see embedding_ranking.h.
#include "tools/source/embedding_ranking.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "parse/line_base.h"

namespace handlers_smart {

std::optional<float> cosine_score(std::span<const float> reference, std::span<const float> stored) {
  if (stored.size() < reference.size()) return std::nullopt;
  float dot = 0, reference_squares = 0, stored_squares = 0;
  // Both lengths are taken over the reference's components only, so extra stored components affect
  // neither the product nor the norms. For (3,4) against (4,3) the product is 24, both sums of
  // squares are 25, and the score is 24 / (5 * 5) = 0.96.
  for (std::size_t i = 0; i < reference.size(); ++i) {
    dot += reference[i] * stored[i];
    reference_squares += reference[i] * reference[i];
    stored_squares += stored[i] * stored[i];
  }
  // Without this, 0/0 would give NaN, which breaks the ordering that the sort in rank_rows relies
  // on.
  if (reference.empty() || reference_squares == 0 || stored_squares == 0) return 0.0f;
  return dot / (std::sqrt(reference_squares) * std::sqrt(stored_squares));
}

std::vector<ScoredRow> rank_rows(const std::vector<backend::EmbeddingRow>& rows, std::span<const float> reference,
                                 std::optional<std::size_t> skip_row) {
  std::vector<ScoredRow> ranked;
  ranked.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (skip_row && *skip_row == i) continue;
    // Keeps the index into `rows`, which stays valid through the sort; callers must leave `rows`
    // unchanged while they use the ranking.
    if (auto score = cosine_score(reference, rows[i].vector)) ranked.push_back({i, *score});
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const ScoredRow& a, const ScoredRow& b) { return a.score > b.score; });
  return ranked;
}

std::string result_lines(float score, const backend::SymbolMeta& meta) {
  // A score of 0.96 prints as " 0.960", and negative scores keep the column aligned.
  std::string text = fmt::format("{:>6.3f} │ {} ({}) │ {}:{}\n", score, meta.name, meta.node_type, meta.file_path,
                                 graph::display_line(meta.start_line, meta.node_type));
  if (!meta.signature.empty()) text += fmt::format("       {}\n", base::trim_white_space(meta.signature));
  return text;
}

}  // namespace handlers_smart
