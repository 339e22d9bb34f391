// One chunk of an indexed document, and the form in which the document
// index is uploaded: a JSON array of chunk objects in document order. The
// chunker fills the chunks; the document-index tool sends the array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace parser {

struct DocChunk {
  std::string id;  // "<doc_id>_<chunk_index>"
  std::string doc_id;
  std::string source_file;
  std::uint64_t chunk_index = 0;  // 0-based position among the document's chunks
  std::string heading;            // may be empty
  std::string text;               // trimmed
  std::uint64_t token_count = 0;
  std::string chunk_type;  // "section", "paragraph" or "table"

  // One dynamic object per chunk, in the given order, each holding
  // `chunk_index`, `chunk_type`, `heading`, `text` and `token_count` (a
  // dynamic object's keys come out in that sorted order). The ids and the
  // source file stay out: the receiver keys chunks by the document.
  static nlohmann::json list_to_json(const std::vector<DocChunk>& chunks);

  friend bool operator==(const DocChunk&, const DocChunk&) = default;
};

}  // namespace parser
