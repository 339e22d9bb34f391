// Token counting in a byte-pair encoding (cl100k_base for the whole
// program): special-token texts count as one token each wherever they occur;
// the text between them is cut into pieces by the encoding's pre-tokeniser
// pattern (PCRE2) and every piece is merged pair by pair, lowest rank first,
// exactly as the reference tokenizer does.
//
// An encoder is immutable once built; the shared cl100k_base encoder is
// built on first use, under the first caller, and read by any thread after.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/regex.h"
#include "mcp/bpe_ranks.h"

namespace mcp {

// Named after the build's token counter in the `cvn tokens` report.
inline constexpr std::string_view kTokenizerName = "cvn-bpe cl100k_base";

class BpeEncoder {
 public:
  static base::Result<BpeEncoder> build(BpeRanks ranks);

  // Tokens of the text; text that is not valid UTF-8 is counted after its
  // invalid bytes are replaced.
  std::uint64_t count(std::string_view text) const;

 private:
  BpeEncoder(BpeRanks ranks, base::Regex pretokenizer) : ranks_(std::move(ranks)), pretokenizer_(std::move(pretokenizer)) {}

  std::uint64_t count_ordinary(std::string_view segment) const;
  std::uint64_t count_piece(std::string_view piece) const;

  BpeRanks ranks_;
  base::Regex pretokenizer_;
};

// The shared cl100k_base encoder; a table that cannot be built stops the
// process with "Failed to load tokenizer".
const BpeEncoder& cl100k_encoder();

// The cl100k_base token count of a text; 0 for the empty text.
std::uint64_t count_tokens(std::string_view text);

}  // namespace mcp
