// The rank table of one byte-pair encoding: every mergeable token's bytes and
// its rank, the pre-tokeniser pattern and the special tokens that go with it.
// Loaded from the tiktoken JSON form ({"pat_str", "special_tokens",
// "bpe_ranks"}; "bpe_ranks" is "! <first rank> <base64 token> ..." with
// consecutive ranks). The cl100k_base table is linked into the program.
//
// Immutable after loading; safe to read from any number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"

namespace mcp {

class BpeRanks {
 public:
  static base::Result<BpeRanks> from_tiktoken_json(std::string_view json);

  // The rank of a mergeable token, or none when the bytes are not one.
  std::optional<std::uint32_t> rank(std::string_view bytes) const {
    auto found = ranks_.find(bytes);
    if (found == ranks_.end()) return std::nullopt;
    return found->second;
  }
  size_t size() const { return ranks_.size(); }
  const std::string& pattern() const { return pattern_; }
  // Special-token texts with their ranks, in the data's order.
  const std::vector<std::pair<std::string, std::uint32_t>>& special_tokens() const { return special_tokens_; }

 private:
  BpeRanks() = default;

  // Token bytes back to back; the map's keys point into it, so it lives on
  // the heap and keeps its address when the table is moved.
  std::unique_ptr<std::string> bytes_;
  std::unordered_map<std::string_view, std::uint32_t> ranks_;
  std::string pattern_;
  std::vector<std::pair<std::string, std::uint32_t>> special_tokens_;
};

// The cl100k_base data of npm tiktoken@1.0.22, as linked into the program.
std::string_view embedded_cl100k_json();

}  // namespace mcp
