// Biographies on the graph service: Biography nodes merged on (entity_id,
// level), the vector kept as JSON array text in bio_vector_json. Every
// statement error is returned; an unreadable vector reads as empty.
#include "backend/graph_service/graph_service_store.h"

#include "backend/graph_service/reply_decoders.h"
#include "backend/graph_service/vector_json.h"
#include "backend/quote_literal.h"
#include "store/store_time.h"

namespace backend {

// Three outcomes reach the caller: an error when the statement fails, an empty optional when there
// is no biography to read, and otherwise the filled record.
base::Result<std::optional<BiographyRecord>> GraphServiceStore::get_biography(std::string_view entity_id,
                                                                              std::string_view level) {
  auto reply = query(fmt::format(
      "MATCH (b:Biography {{entity_id: '{}', level: '{}'}}) RETURN b.bio_text, b.bio_vector_json, b.bio_hash, "
      "b.bio_model, b.bio_updated_at LIMIT 1",
      quote_literal(entity_id), quote_literal(level)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  const auto& rows = reply_rows(*reply);
  // The 5 here and the indexes below follow the RETURN columns in number and order, so a column
  // added to the statement has to be added in all these places.
  const auto* cells = rows.empty() ? nullptr : row_cells(rows.front(), 5);
  if (!cells) return std::optional<BiographyRecord>();
  const auto& c = *cells;
  BiographyRecord record;
  // The statement does not return the two keys: the match required them to equal the arguments, so
  // they are copied from there.
  record.entity_id = std::string(entity_id);
  record.level = std::string(level);
  record.bio_text = reply_string(c[0]);
  // A vector that does not parse becomes an empty one instead of failing the read, so the text,
  // hash and model still arrive.
  record.bio_vector = parse_vector_json(reply_string(c[1])).value_or(std::vector<float>{});
  record.bio_hash = reply_string(c[2]);
  record.bio_model = reply_string(c[3]);
  record.bio_updated_at = reply_string(c[4]);
  return std::optional<BiographyRecord>(std::move(record));
}

base::Status GraphServiceStore::upsert_biography(std::string_view entity_id, std::string_view level,
                                                 std::string_view bio_text, const std::vector<float>& vector,
                                                 std::string_view hash, std::string_view model) {
  // MERGE finds or creates the node of this pair, and SET then overwrites all five properties in
  // the same statement. A second call for the same pair therefore replaces text, vector, hash,
  // model and time together instead of adding a node. The doubled braces are fmt's escape for
  // literal ones.
  auto written = query(fmt::format(
      "MERGE (b:Biography {{entity_id: '{}', level: '{}'}}) SET b.bio_text = '{}', b.bio_vector_json = '{}', "
      "b.bio_hash = '{}', b.bio_model = '{}', b.bio_updated_at = '{}'",
      quote_literal(entity_id), quote_literal(level), quote_literal(bio_text), quote_literal(vector_json(vector)),
      quote_literal(hash), quote_literal(model), quote_literal(datalog_store::now_rfc3339())));
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

base::Result<std::optional<std::string>> GraphServiceStore::get_biography_hash(std::string_view entity_id,
                                                                               std::string_view level) {
  // Asks for the hash alone, so the text and the vector do not travel with the reply.
  auto reply = query(fmt::format("MATCH (b:Biography {{entity_id: '{}', level: '{}'}}) RETURN b.bio_hash LIMIT 1",
                                 quote_literal(entity_id), quote_literal(level)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return first_cell_string(*reply);
}

}  // namespace backend
