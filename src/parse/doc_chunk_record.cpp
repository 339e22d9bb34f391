/*
 * Copies chunk fields by hand, so a field added to DocChunk stays out of the upload until it is
 * named here.
 */
#include "parse/doc_chunk_record.h"

namespace parser {

nlohmann::json DocChunk::list_to_json(const std::vector<DocChunk>& chunks) {
  // An explicit array keeps an empty list as [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& chunk : chunks) {
    nlohmann::json object = nlohmann::json::object();
    object["text"] = chunk.text;
    object["chunk_index"] = chunk.chunk_index;
    object["heading"] = chunk.heading;
    object["token_count"] = chunk.token_count;
    object["chunk_type"] = chunk.chunk_type;
    list.push_back(std::move(object));
  }
  return list;
}

}  // namespace parser
