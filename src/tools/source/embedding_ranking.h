// Ranking stored symbol vectors against a reference vector, and the result
// lines the semantic search and similar-symbol tools print.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/graph_store.h"

namespace handlers_smart {

// Cosine similarity in single precision over the reference's components.
// A stored vector shorter than the reference is not scored (none): it was
// made with another dimension under the same model name. Zero when the
// reference is empty or either vector has no length.
std::optional<float> cosine_score(std::span<const float> reference, std::span<const float> stored);

struct ScoredRow {
  std::size_t row = 0;  // index into the loaded rows
  float score = 0;
};

// Every row but `skip_row` that can be scored, highest score first; equal
// scores keep load order.
std::vector<ScoredRow> rank_rows(const std::vector<backend::EmbeddingRow>& rows, std::span<const float> reference,
                                 std::optional<std::size_t> skip_row = std::nullopt);

// "{:>6.3} │ {name} ({kind}) │ {file}:{line}\n", and "       {signature}\n"
// when the stored signature is not empty.
std::string result_lines(float score, const backend::SymbolMeta& meta);

}  // namespace handlers_smart
