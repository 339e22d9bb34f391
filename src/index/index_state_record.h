// The stored form of the index state (`index_state.json`): when the last
// index run happened, a content digest per indexed file, and the graph's
// node and edge totals after it. The indexer compares it with the files on
// disk to decide what to index again; status reports read its time.
//
// Only the form lives here; computing the digests and choosing the file's
// location is the indexing pipeline's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/codec.h"

namespace indexing {

// The form version every writer records; a state written before versions
// were recorded reads as 0.
inline constexpr std::int64_t current_index_state_schema = 6;

struct IndexState {
  // RFC 3339 in UTC with the offset "+00:00" (never "Z"), as the run wrote
  // it; kept as text and not checked on reading.
  std::string last_index_at;
  // Path of each file that could be read -> 64 lower-case hex digits.
  std::map<std::string, std::string> file_hashes;
  std::uint64_t node_count = 0;
  std::uint64_t edge_count = 0;
  std::int64_t schema_version = current_index_state_schema;
};

// The whole text of `index_state.json` in; the state or the reader's error out.
base::Result<IndexState> read_index_state(std::string_view text);
// The document as stored: pretty layout, no final line feed.
std::string index_state_text(const IndexState& state);

}  // namespace indexing

template <>
struct records::RecordSchema<indexing::IndexState> {
  static constexpr std::string_view name = "IndexState";
  static auto fields() {
    using R = indexing::IndexState;
    return std::make_tuple(field("last_index_at", &R::last_index_at), field("file_hashes", &R::file_hashes),
                           field("node_count", &R::node_count), field("edge_count", &R::edge_count),
                           field("schema_version", &R::schema_version).with_default(0));
  }
};
