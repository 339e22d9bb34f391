// Symbol embeddings: one vector per code symbol, keyed by symbol id alone,
// so an embedding by another model replaces the symbol's row. Values travel
// as named parameters; the calls go to the engine directly (no busy retry)
// and their errors name the member.
#include "store/datalog_store.h"

#include "store/store_time.h"
#include "store/value_decoding.h"
#include "store/vector_bytes.h"

namespace datalog_store {

using datalog::Value;

// The fingerprint goes in with the vector in one row, so get_embedding_hash can't report a hash
// whose vector was not stored.
base::Status DatalogStore::upsert_embedding(std::string_view symbol_id, std::string_view model,
                                            const std::vector<float>& vector, std::string_view hash) {
  // Only symbol_id stands before the "=>", so :put overwrites whatever row the symbol had. dim is
  // taken from the vector itself: 768 floats give dim 768.
  auto result = engine_->run_script(
      "?[symbol_id, model, dim, hash, vector, updated_at] <- [[$sid, $mdl, $dim, $h, $vec, $ts]] :put embedding "
      "{symbol_id => model, dim, hash, vector, updated_at}",
      {{"sid", Value(std::string(symbol_id))},
       {"mdl", Value(std::string(model))},
       {"dim", Value(static_cast<std::int64_t>(vector.size()))},
       {"h", Value(std::string(hash))},
       {"vec", Value(datalog::Bytes{encode_vector(vector)})},
       {"ts", Value(now_rfc3339())}},
      datalog::Mode::Mutable);
  if (!result) return base::fail("upsert_embedding: {}", result.error().one_line());
  return {};
}

// Filters by model as well as id: a symbol last embedded by model B has no hash for model A, and a
// pass under A embeds it again even if its text is the same.
base::Result<std::optional<std::string>> DatalogStore::get_embedding_hash(std::string_view symbol_id,
                                                                         std::string_view model) {
  auto result = engine_->run_script("?[hash] := *embedding{symbol_id: $sid, model: $mdl, hash}",
                                    {{"sid", Value(std::string(symbol_id))}, {"mdl", Value(std::string(model))}},
                                    datalog::Mode::ReadOnly);
  if (!result) return base::fail("get_embedding_hash: {}", result.error().one_line());
  // No row, or a hash that isn't text, is an empty optional and not an error; only a failed query
  // is one.
  if (result->rows.empty() || result->rows.front().empty() || !result->rows.front()[0].is_string())
    return std::nullopt;
  return result->rows.front()[0].as_string();
}

// As a symbol has one row at most, this is the number of symbols whose current vector came from
// the model.
base::Result<std::int64_t> DatalogStore::embedding_count(std::string_view model) {
  auto result = engine_->run_script("?[count(symbol_id)] := *embedding{symbol_id, model: $mdl}",
                                    {{"mdl", Value(std::string(model))}}, datalog::Mode::ReadOnly);
  if (!result) return base::fail("embedding_count: {}", result.error().one_line());
  return first_cell_i64(std::move(*result));
}

base::Result<std::vector<SymbolVector>> DatalogStore::load_embeddings_for_model(std::string_view model) {
  auto result = engine_->run_script("?[symbol_id, vector] := *embedding{symbol_id, model: $mdl, vector}",
                                    {{"mdl", Value(std::string(model))}}, datalog::Mode::ReadOnly);
  if (!result) return base::fail("load_embeddings_for_model: {}", result.error().one_line());
  std::vector<SymbolVector> vectors;
  for (const datalog::Row& row : result->rows) {
    // A blob under 4 bytes can't hold one float. Such rows are skipped without an error, yet
    // embedding_count counts them, so the list may be shorter than that count.
    if (row.size() < 2 || !row[0].is_string() || !row[1].is_bytes() || row[1].as_bytes().data.size() < 4) continue;
    vectors.push_back({row[0].as_string(), decode_vector(row[1].as_bytes().data)});
  }
  return vectors;
}

// Removes the rows of every model. run_embedding_pass gets here through reset_embeddings before
// its first upsert; run later, it would drop vectors just written.
void DatalogStore::delete_all_embeddings() {
  (void)engine_->run_script("?[symbol_id] := *embedding{symbol_id} :rm embedding {symbol_id}", {},
                            datalog::Mode::Mutable);
}

}  // namespace datalog_store
