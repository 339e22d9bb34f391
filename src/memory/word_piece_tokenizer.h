// The tokenizer of a static embedding model, read from the model folder's
// tokenizer.json: a BERT normaliser, a BERT (or white-space) pre-tokeniser
// and a word-piece vocabulary. Only these kinds are known; any other kind
// in the file is a load error naming it, since a tokenizer read wrongly
// would give plausible but wrong vectors.
//
// Immutable after loading; `encode` is safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"

namespace embeddings {

class WordPieceTokenizer {
 public:
  static base::Result<WordPieceTokenizer> from_json(std::string_view tokenizer_json);

  // Token ids of the text, unknown pieces left out, at most `max_tokens`.
  std::vector<std::uint32_t> encode(std::string_view text, std::size_t max_tokens) const;
  std::size_t vocabulary_size() const { return vocab_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string normalize(std::string_view text) const;
  std::vector<std::string_view> pre_tokenize(std::string_view text) const;
  void word_pieces(std::string_view word, std::vector<std::uint32_t>& out) const;

  bool has_normalizer_ = false;
  bool clean_text_ = true;
  bool chinese_chars_ = true;
  bool strip_accents_ = false;
  bool lowercase_ = false;
  bool split_punctuation_ = true;  // BERT pre-tokeniser; false: white space only
  std::string prefix_ = "##";
  std::size_t max_word_chars_ = 100;
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> vocab_;
};

}  // namespace embeddings
