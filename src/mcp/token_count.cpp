#include "mcp/token_count.h"

#include <limits>
#include <queue>
#include <string>
#include <vector>

#include "base/panic.h"
#include "base/text.h"

namespace mcp {
namespace {

constexpr std::uint32_t kNoRank = std::numeric_limits<std::uint32_t>::max();

// Where the next special-token text starts at or after `from`, and which.
struct SpecialHit {
  size_t at = std::string_view::npos;
  size_t length = 0;
};

SpecialHit next_special(std::string_view text, size_t from,
                        const std::vector<std::pair<std::string, std::uint32_t>>& specials) {
  SpecialHit best;
  for (const auto& [special, rank] : specials) {
    size_t at = text.find(special, from);
    if (at < best.at) best = {at, special.size()};
  }
  return best;
}

}  // namespace

base::Result<BpeEncoder> BpeEncoder::build(BpeRanks ranks) {
  auto pattern = base::Regex::compile(ranks.pattern());
  if (!pattern) return base::fail(pattern.error().context("compiling the pre-tokeniser pattern"));
  return BpeEncoder(std::move(ranks), std::move(*pattern));
}

std::uint64_t BpeEncoder::count(std::string_view text) const {
  if (text.empty()) return 0;
  if (!base::is_valid_utf8(text)) return count(base::lossy_utf8(text));
  std::uint64_t total = 0;
  size_t at = 0;
  while (at < text.size()) {
    SpecialHit hit = next_special(text, at, ranks_.special_tokens());
    size_t end = hit.at == std::string_view::npos ? text.size() : hit.at;
    total += count_ordinary(text.substr(at, end - at));
    if (hit.at == std::string_view::npos) break;
    total += 1;
    at = hit.at + hit.length;
  }
  return total;
}

std::uint64_t BpeEncoder::count_ordinary(std::string_view segment) const {
  std::uint64_t total = 0;
  size_t covered = 0;
  for (const auto& match : pretokenizer_.find_all(segment)) {
    // The pattern tiles every text; a gap can only come from a search that
    // hit a resource limit, and is counted as one piece of its own.
    if (match.begin() > covered) total += count_piece(segment.substr(covered, match.begin() - covered));
    if (match.end() > match.begin()) total += count_piece(match.text());
    covered = std::max(covered, match.end());
  }
  if (covered < segment.size()) total += count_piece(segment.substr(covered));
  return total;
}

// Byte-pair merging: start from single bytes and repeatedly merge the
// adjacent pair whose joined bytes have the lowest rank, the leftmost pair
// on ties. A heap with lazily dropped stale entries makes this n log n while
// choosing exactly the pairs the quadratic reference loop chooses.
std::uint64_t BpeEncoder::count_piece(std::string_view piece) const {
  if (piece.empty()) return 0;
  if (ranks_.rank(piece)) return 1;
  const size_t n = piece.size();
  std::vector<size_t> start(n), next(n), prev(n), version(n, 0);
  std::vector<bool> alive(n, true);
  for (size_t i = 0; i < n; ++i) {
    start[i] = i;
    next[i] = i + 1;  // n marks the end
    prev[i] = i == 0 ? n : i - 1;
  }
  auto end_of = [&](size_t part) { return next[part] == n ? n : start[next[part]]; };
  auto pair_rank = [&](size_t part) -> std::uint32_t {
    if (part == n || next[part] == n) return kNoRank;
    size_t pair_end = end_of(next[part]);
    auto rank = ranks_.rank(piece.substr(start[part], pair_end - start[part]));
    return rank ? *rank : kNoRank;
  };

  struct Candidate {
    std::uint32_t rank;
    size_t part;
    size_t version;
    bool operator>(const Candidate& other) const {
      return rank != other.rank ? rank > other.rank : part > other.part;
    }
  };
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> heap;
  for (size_t i = 0; i + 1 < n; ++i) {
    std::uint32_t rank = pair_rank(i);
    if (rank != kNoRank) heap.push({rank, i, 0});
  }

  std::uint64_t parts = n;
  while (!heap.empty()) {
    Candidate top = heap.top();
    heap.pop();
    if (!alive[top.part] || top.version != version[top.part]) continue;
    // Merge the part with its right neighbour.
    size_t right = next[top.part];
    alive[right] = false;
    next[top.part] = next[right];
    if (next[right] != n) prev[next[right]] = top.part;
    --parts;
    ++version[top.part];
    std::uint32_t rank = pair_rank(top.part);
    if (rank != kNoRank) heap.push({rank, top.part, version[top.part]});
    size_t left = prev[top.part];
    if (left != n) {
      ++version[left];
      std::uint32_t left_rank = pair_rank(left);
      if (left_rank != kNoRank) heap.push({left_rank, left, version[left]});
    }
  }
  return parts;
}

const BpeEncoder& cl100k_encoder() {
  static const BpeEncoder encoder = [] {
    auto ranks = BpeRanks::from_tiktoken_json(embedded_cl100k_json());
    if (!ranks) base::panic("Failed to load tokenizer");
    auto built = BpeEncoder::build(std::move(*ranks));
    if (!built) base::panic("Failed to load tokenizer");
    return std::move(*built);
  }();
  return encoder;
}

std::uint64_t count_tokens(std::string_view text) {
  if (text.empty()) return 0;
  return cl100k_encoder().count(text);
}

}  // namespace mcp
