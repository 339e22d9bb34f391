// A static embedding model: a word-piece tokenizer and one vector per token
// id; a text's vector is the mean of its tokens' rows, normalised to unit
// length when the model's config says so. No neural network runs.
//
// A model folder holds config.json ({"normalize": bool}), tokenizer.json
// and model.safetensors (one 2-D F32 or F16 tensor: a row per token id).
// Loading is strict: a kind, dtype or layout it does not know, or a file
// that does not fit (a truncated or oversized header, offsets outside the
// file, a vocabulary and a table of different sizes), is an error naming
// it, never a crash.
//
// Immutable after loading; `encode` is safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "memory/word_piece_tokenizer.h"

namespace embeddings {

inline constexpr std::size_t kMaxTokensPerText = 512;

class StaticModel {
 public:
  static base::Result<std::shared_ptr<const StaticModel>> load_folder(const std::filesystem::path& folder);

  // One vector per text; a text without known tokens gives the zero vector.
  std::vector<std::vector<float>> encode(const std::vector<std::string>& texts,
                                         std::size_t max_tokens = kMaxTokensPerText) const;
  std::vector<float> encode_one(std::string_view text, std::size_t max_tokens = kMaxTokensPerText) const;
  std::size_t dimension() const { return dim_; }
  std::size_t rows() const { return rows_; }

 private:
  StaticModel(WordPieceTokenizer tokenizer, std::vector<float> table, std::size_t rows, std::size_t dim,
              bool normalize)
      : tokenizer_(std::move(tokenizer)), table_(std::move(table)), rows_(rows), dim_(dim), normalize_(normalize) {}

  WordPieceTokenizer tokenizer_;
  std::vector<float> table_;  // rows_ × dim_, row-major
  std::size_t rows_ = 0;
  std::size_t dim_ = 0;
  bool normalize_ = true;
};

// The one tensor of a safetensors file as floats: rows × columns.
struct TensorTable {
  std::vector<float> values;
  std::size_t rows = 0;
  std::size_t columns = 0;
};
base::Result<TensorTable> read_safetensors_table(std::string_view file_bytes);

}  // namespace embeddings
