// Symbol listings and stored embeddings on the graph service. Embedding
// nodes are merged on symbol_id alone, so a symbol holds one vector, of
// whichever model wrote it last; reads select a model by its property.
//
// The listings are read page by page: every function, method, class and
// struct comes back, however many there are.
#include "backend/graph_service/graph_service_store.h"

#include "backend/graph_service/graph_service_paging.h"
#include "backend/graph_service/reply_decoders.h"
#include "backend/graph_service/vector_json.h"
#include "backend/quote_literal.h"
#include "store/store_time.h"

namespace backend {

namespace {

constexpr std::size_t function_page = 1000;
constexpr std::size_t symbol_page = 5000;

}  // namespace

// Runs one paged query per label, so every function comes before every method; within a label the
// order is the service's internal node id, not the name. The label goes into the text unquoted,
// which works because it comes from the fixed list here.
base::Result<std::vector<FunctionRow>> GraphServiceStore::list_functions() {
  std::vector<FunctionRow> functions;
  for (std::string_view label : {"FUNCTION", "METHOD"}) {
    // The ORDER BY gives the pages a common order; without it, rows could repeat or go missing
    // between one page and the next.
    auto rows = query_all_pages(
        *this,
        fmt::format("MATCH (n:{}) RETURN n.id, n.name, n.file_path, n.start_line, n.end_line ORDER BY id(n)", label),
        function_page);
    // A label whose statement failed adds nothing; the runner logged it.
    if (!rows) continue;
    for (const ReplyValue& row : *rows) {
      // The 5 matches the five RETURN columns, and the indexes below follow their order, so a
      // change to the RETURN list has to be made in all three places. A row that yields no cells
      // is skipped.
      const auto* cells = row_cells(row, 5);
      if (!cells) continue;
      const auto& c = *cells;
      functions.push_back(
          {reply_string(c[0]), reply_string(c[1]), reply_string(c[2]), reply_i64(c[3]), reply_i64(c[4])});
    }
  }
  return functions;
}

// Covers the four labels in one statement, so functions and classes come back interleaved by
// internal id. Here a failed query is returned as an error, whereas list_functions carries on with
// the next label.
base::Result<std::vector<SymbolRow>> GraphServiceStore::list_symbols() {
  auto rows = query_all_pages(*this,
                              "MATCH (n) WHERE labels(n)[0] IN ['FUNCTION', 'METHOD', 'CLASS', 'STRUCT'] RETURN n.id, "
                              "n.name, labels(n)[0], n.file_path, n.signature ORDER BY id(n)",
                              symbol_page);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<SymbolRow> symbols;
  for (const ReplyValue& row : *rows) {
    const auto* cells = row_cells(row, 5);
    if (!cells) continue;
    const auto& c = *cells;
    SymbolRow symbol{reply_string(c[0]), reply_string(c[1]), reply_string(c[2]), reply_string(c[3]),
                     reply_string(c[4])};
    // A symbol needs both an id and a name to be listed; an empty file path or signature does not
    // exclude it.
    if (symbol.id.empty() || symbol.name.empty()) continue;
    symbols.push_back(std::move(symbol));
  }
  return symbols;
}

// Separates two outcomes: a failed query is an error, while an id that matches no node is a
// success holding an empty optional. The match names no label, so if nodes of different labels
// share the id, LIMIT 1 picks one of them.
base::Result<std::optional<SymbolMeta>> GraphServiceStore::symbol_meta(std::string_view id) {
  auto reply = query(fmt::format(
      "MATCH (n {{id: '{}'}}) RETURN n.name, labels(n)[0], n.file_path, n.start_line, n.signature LIMIT 1",
      quote_literal(id)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  const auto& rows = reply_rows(*reply);
  // The emptiness test must come first, since front() on an empty list is undefined.
  const auto* cells = rows.empty() ? nullptr : row_cells(rows.front(), 5);
  if (!cells) return std::optional<SymbolMeta>();
  const auto& c = *cells;
  return std::optional<SymbolMeta>(
      SymbolMeta{reply_string(c[0]), reply_string(c[1]), reply_string(c[2]), reply_i64(c[3]), reply_string(c[4])});
}

// Counts by the model stored now: a symbol embedded under model A and then under B adds 0 to A's
// count and 1 to B's.
base::Result<std::int64_t> GraphServiceStore::embedding_count(std::string_view model) {
  auto reply = query(fmt::format("MATCH (e:Embedding {{model: '{}'}}) RETURN count(e)", quote_literal(model)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return reply_count(*reply);
}

// Unusable rows (missing cells, empty id or text, vector text that does not parse) are skipped
// without an error, so the result can be shorter than embedding_count for the same model.
base::Result<std::vector<EmbeddingRow>> GraphServiceStore::load_embeddings(std::string_view model) {
  auto reply = query(
      fmt::format("MATCH (e:Embedding {{model: '{}'}}) RETURN e.symbol_id, e.vector_json", quote_literal(model)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  std::vector<EmbeddingRow> embeddings;
  for (const ReplyValue& row : reply_rows(*reply)) {
    const auto* cells = row_cells(row, 2);
    if (!cells) continue;
    std::string symbol_id = reply_string((*cells)[0]);
    std::string text = reply_string((*cells)[1]);
    if (symbol_id.empty() || text.empty()) continue;
    auto vector = parse_vector_json(text);
    if (!vector) continue;
    embeddings.push_back({std::move(symbol_id), std::move(*vector)});
  }
  return embeddings;
}

// The SET list rewrites every property on each call, so model, vector, hash and dim always
// describe the same write. The vector is stored as JSON text, which load_embeddings parses back;
// dim is its element count, 3 for a vector of three floats.
base::Status GraphServiceStore::upsert_embedding(std::string_view symbol_id, std::string_view model,
                                                 const std::vector<float>& vector, std::string_view hash) {
  auto written = query(fmt::format(
      "MERGE (e:Embedding {{symbol_id: '{}'}}) SET e.model = '{}', e.vector_json = '{}', e.hash = '{}', e.dim = {}, "
      "e.updated_at = '{}'",
      quote_literal(symbol_id), quote_literal(model), quote_literal(vector_json(vector)), quote_literal(hash),
      vector.size(), quote_literal(datalog_store::now_rfc3339())));
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

base::Result<std::optional<std::string>> GraphServiceStore::get_embedding_hash(std::string_view symbol_id,
                                                                               std::string_view model) {
  // Both symbol and model must match, so once another model has overwritten the symbol's node,
  // asking for the earlier model finds no row.
  auto reply = query(fmt::format("MATCH (e:Embedding {{symbol_id: '{}', model: '{}'}}) RETURN e.hash LIMIT 1",
                                 quote_literal(symbol_id), quote_literal(model)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return first_cell_string(*reply);
}

base::Status GraphServiceStore::delete_all_embeddings() {
  auto deleted = query("MATCH (e:Embedding) DELETE e");
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return {};
}

}  // namespace backend
