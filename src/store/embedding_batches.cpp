// The embedded store's batch reads and writes for the embedding pass; see
// embedding_batches.h.
#include "store/embedding_batches.h"

#include "store/quoting.h"
#include "store/store_time.h"
#include "store/vector_bytes.h"

namespace embeddings {

namespace {

using datalog::Value;

// A script's list literal of the texts, each through quote_string.
std::string text_list_literal(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const std::string& text : texts) {
    if (list.size() > 1) list += ", ";
    list += fmt::format("\"{}\"", datalog_store::quote_string(text));
  }
  return list + "]";
}

// The rows' first two texts, each row's second appended to its first's
// list through `list_of`.
template <typename ListOf>
void gather(const std::vector<datalog::Row>& rows, CallNamesByName& out, ListOf list_of) {
  for (const datalog::Row& row : rows) {
    if (row.size() < 2 || !row[0].is_string() || !row[1].is_string()) continue;
    list_of(out[row[0].as_string()]).push_back(row[1].as_string());
  }
}

}  // namespace

base::Result<CallNamesByName> call_names_of(datalog_store::DatalogStore& store, const std::vector<std::string>& names) {
  CallNamesByName out;
  if (names.empty()) return out;
  const std::string listed = text_list_literal(names);
  // The joins of callees_of and callers_of with the name taken from the
  // list first, so that the index on names serves each. A rule's rows come
  // in column order, so each name's run of rows is its answer in the order
  // the per-name query gives.
  auto callees = store.run_script(
      fmt::format("?[caller_name, callee_name] := is_in(caller_name, {}), *code_node{{id: source_id, name: "
                  "caller_name}}, *code_edge{{source: source_id, target: target_id, relation}}, relation = 'CALLS', "
                  "*code_node{{id: target_id, name: callee_name}}",
                  listed),
      datalog::Mode::ReadOnly);
  if (!callees) return std::unexpected(callees.error());
  gather(callees->rows, out, [](CallNames& names) -> std::vector<std::string>& { return names.callees; });
  auto callers = store.run_script(
      fmt::format("?[callee_name, caller_name] := is_in(callee_name, {}), *code_node{{id: target_id, name: "
                  "callee_name}}, *code_edge{{source: source_id, target: target_id, relation}}, relation = 'CALLS', "
                  "*code_node{{id: source_id, name: caller_name}}",
                  listed),
      datalog::Mode::ReadOnly);
  if (!callers) return std::unexpected(callers.error());
  gather(callers->rows, out, [](CallNames& names) -> std::vector<std::string>& { return names.callers; });
  return out;
}

base::Result<std::unordered_map<std::string, std::string>> embedding_hashes(datalog_store::DatalogStore& store,
                                                                            const std::vector<std::string>& ids,
                                                                            std::string_view model) {
  std::unordered_map<std::string, std::string> hashes;
  if (ids.empty()) return hashes;
  auto result = store.run_script(
      fmt::format("?[symbol_id, hash] := is_in(symbol_id, {}), *embedding{{symbol_id, model, hash}}, model = \"{}\"",
                  text_list_literal(ids), datalog_store::quote_string(model)),
      datalog::Mode::ReadOnly);
  if (!result) return base::fail("embedding_hashes: {}", result.error().one_line());
  for (const datalog::Row& row : result->rows)
    if (row.size() >= 2 && row[0].is_string() && row[1].is_string())
      hashes.emplace(row[0].as_string(), row[1].as_string());
  return hashes;
}

base::Result<std::size_t> upsert_embeddings(datalog_store::DatalogStore& store, std::string_view model,
                                            std::span<const EmbeddingWrite> rows) {
  if (rows.empty()) return 0;
  const Value stamp(datalog_store::now_rfc3339());
  const Value model_value{std::string(model)};
  datalog::List list;
  list.reserve(rows.size());
  for (const EmbeddingWrite& row : rows)
    list.push_back(Value(datalog::List{Value(std::string(row.symbol_id)), model_value,
                                       Value(static_cast<std::int64_t>(row.vector->size())),
                                       Value(std::string(row.hash)),
                                       Value(datalog::Bytes{datalog_store::encode_vector(*row.vector)}), stamp}));
  auto result = store.execute(
      "?[symbol_id, model, dim, hash, vector, updated_at] <- $rows :put embedding "
      "{symbol_id => model, dim, hash, vector, updated_at}",
      {{"rows", Value(std::move(list))}});
  if (!result) return base::fail("upsert_embeddings: {}", result.error().one_line());
  return rows.size();
}

}  // namespace embeddings
