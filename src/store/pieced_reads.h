// Point reads of many keys in pieces read side by side on the store's
// readers. A heavily called name has twenty thousand callers, each a point
// read spread over a table of ten million rows; on a cold page cache each
// waits for the disk in turn (11 s for one name on the Linux sources'
// graph), while side by side the disk serves several at once.
//
// Only for reads outside this thread's own transaction scope: a reader on
// another thread would not see the scope's rows.
#pragma once

#include <algorithm>
#include <future>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace datalog_store {

inline constexpr std::size_t kKeysPerPiece = 2048;
inline constexpr std::size_t kMostPieces = 8;

// The rows `read` gives for each piece of `keys`, concatenated in piece
// order (pieces follow the keys' order); one read when the keys are few or
// `side_by_side` is false. The first failure, once every piece has ended.
template <typename Row, typename Read>
base::Result<std::vector<Row>> read_in_pieces(const std::vector<std::string>& keys, bool side_by_side, Read read) {
  const std::size_t pieces = std::clamp<std::size_t>(keys.size() / kKeysPerPiece, 1, kMostPieces);
  if (!side_by_side || pieces == 1) return read(std::span<const std::string>(keys));
  const std::size_t per_piece = (keys.size() + pieces - 1) / pieces;
  std::vector<std::future<base::Result<std::vector<Row>>>> reads;
  for (std::size_t at = 0; at < keys.size(); at += per_piece) {
    std::span<const std::string> piece(keys.data() + at, std::min(per_piece, keys.size() - at));
    reads.push_back(std::async(std::launch::async, [&read, piece] { return read(piece); }));
  }
  std::vector<base::Result<std::vector<Row>>> done;
  done.reserve(reads.size());
  std::size_t total = 0;
  for (auto& pending : reads) {
    done.push_back(pending.get());
    if (done.back()) total += done.back()->size();
  }
  for (const auto& batch : done)
    if (!batch) return std::unexpected(batch.error());
  // Joined into rows reserved once, each batch let go of as it is moved
  // in: grown one batch at a time, the joined rows stood up to twice over
  // beside the batches (hundreds of thousands of edges read back for a
  // listing-tables patch during an edit burst).
  std::vector<Row> rows;
  rows.reserve(total);
  for (auto& batch : done) {
    rows.insert(rows.end(), std::make_move_iterator(batch->begin()), std::make_move_iterator(batch->end()));
    *batch = std::vector<Row>();
  }
  return rows;
}

}  // namespace datalog_store
