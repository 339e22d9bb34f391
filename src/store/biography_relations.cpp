// Biographies: per entity and level, a short synthesized description with
// its vector. Values travel as named parameters; the calls go to the engine
// directly (no busy retry) and their errors name the member.
#include "store/value_decoding.h"
#include "store/datalog_store.h"

#include "store/store_time.h"
#include "store/vector_bytes.h"

namespace datalog_store {

namespace {

using datalog::Value;


}  // namespace

// Three outcomes: an error when the script fails, an empty optional when no row matches, else the
// record. The query's output order fixes the indexes 0 to 4 used below, so a column added or moved
// there must be moved here too.
base::Result<std::optional<BiographyRecord>> DatalogStore::get_biography(std::string_view entity_id,
                                                                        std::string_view level) {
  auto result = engine_->run_script(
      "?[bio_text, bio_vector, bio_hash, bio_model, bio_updated_at] := *biography{entity_id: $eid, level: $lvl, "
      "bio_text, bio_vector, bio_hash, bio_model, bio_updated_at}",
      {{"eid", Value(std::string(entity_id))}, {"lvl", Value(std::string(level))}}, datalog::Mode::ReadOnly);
  if (!result) return base::fail("get_biography: {}", result.error().one_line());
  if (result->rows.empty() || result->rows.front().size() < 5) return std::nullopt;
  const datalog::Row& row = result->rows.front();
  BiographyRecord record;
  // The key is bound as parameters and not among the returned columns, so it is copied from the
  // arguments.
  record.entity_id = std::string(entity_id);
  record.level = std::string(level);
  record.bio_text = text_or_empty(row, 0);
  // A cell that is not bytes leaves the vector empty while the rest of the record is still
  // returned.
  if (row[1].is_bytes()) record.bio_vector = decode_vector(row[1].as_bytes().data);
  record.bio_hash = text_or_empty(row, 2);
  record.bio_model = text_or_empty(row, 3);
  record.bio_updated_at = text_or_empty(row, 4);
  return record;
}

// Writes the whole record for one (entity_id, level) pair, the key columns before `=>` in the
// script. The values in the inner list are matched to the head by position, so both must keep the
// same order; the parameter map is matched by name. The vector goes in through encode_vector and
// comes back through decode_vector in get_biography, so the two forms must change together. The
// time is taken here, so writing unchanged text still moves bio_updated_at.
base::Status DatalogStore::upsert_biography(std::string_view entity_id, std::string_view level, std::string_view text,
                                            const std::vector<float>& vector, std::string_view hash,
                                            std::string_view model) {
  auto result = engine_->run_script(
      "?[entity_id, level, bio_text, bio_vector, bio_hash, bio_model, bio_updated_at] <- [[$eid, $lvl, $txt, $vec, "
      "$h, $mdl, $ts]] :put biography {entity_id, level => bio_text, bio_vector, bio_hash, bio_model, "
      "bio_updated_at}",
      {{"eid", Value(std::string(entity_id))},
       {"lvl", Value(std::string(level))},
       {"txt", Value(std::string(text))},
       {"vec", Value(datalog::Bytes{encode_vector(vector)})},
       {"h", Value(std::string(hash))},
       {"mdl", Value(std::string(model))},
       {"ts", Value(now_rfc3339())}},
      datalog::Mode::Mutable);
  if (!result) return base::fail("upsert_biography: {}", result.error().one_line());
  return {};
}

// Asks for the hash column alone, so a caller that only compares hashes does not load the text and
// vector.
base::Result<std::optional<std::string>> DatalogStore::get_biography_hash(std::string_view entity_id,
                                                                         std::string_view level) {
  auto result = engine_->run_script("?[bio_hash] := *biography{entity_id: $eid, level: $lvl, bio_hash}",
                                    {{"eid", Value(std::string(entity_id))}, {"lvl", Value(std::string(level))}},
                                    datalog::Mode::ReadOnly);
  if (!result) return base::fail("get_biography_hash: {}", result.error().one_line());
  // A missing row and a hash that is not a string both give an empty optional, not an error. An
  // empty string stored as the hash is still returned as a value.
  if (result->rows.empty() || result->rows.front().empty() || !result->rows.front()[0].is_string())
    return std::nullopt;
  return result->rows.front()[0].as_string();
}

}  // namespace datalog_store
