// The embedding tools; see embedding_tools.h.
#include "tools/source/embedding_tools.h"

#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "backend/symbol_embedding_pass.h"
#include "index/content_digest.h"
#include "memory/embedder_choice.h"
#include "tools/navigation/conventions.h"
#include "tools/source/embedding_ranking.h"

namespace handlers_smart {
namespace {

// Shared by semantic search and similar symbols when `top_k` is missing or negative.
constexpr std::int64_t kDefaultTopK = 10;
constexpr std::int64_t kDefaultBatchSize = 32;

// A count argument: a JSON integer of 0 or more, else the default.
std::int64_t count_or(const nlohmann::json& arguments, std::string_view key, std::int64_t fallback) {
  auto value = handlers_core::optional_integer(arguments, key);
  // 0 is kept, not replaced: as a `top_k` it shows no hits, and the batch size handles it
  // separately.
  return value && *value >= 0 ? *value : fallback;
}

std::expected<std::shared_ptr<embeddings::Embedder>, std::string> provider() {
  auto chosen = embeddings::embedder_from_env();
  // The failure is flattened to one line and prefixed, so a configuration error can be told from a
  // graph error.
  if (!chosen) return std::unexpected("embedding provider: " + chosen.error().one_line());
  return *chosen;
}

// The server's Backend, held by this call alone once the lock is given
// back: provider calls may take minutes and must not hold up a project
// switch or any tool waiting behind one.
std::expected<std::shared_ptr<backend::Backend>, std::string> own_backend(mcp::McpServerState& state) {
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  // The returned shared pointer keeps the backend alive after `access` releases the lock, even if
  // the server takes up another one meanwhile.
  return access->backend;
}

// Walks the ranking and prints the hits whose symbol still exists (and
// passes `keep`), until `top_k` are shown. Missing symbols take no place.
template <typename Keep>
std::string shown_hits(const backend::Backend& graph, const std::vector<backend::EmbeddingRow>& rows,
                       const std::vector<ScoredRow>& ranked, std::uint64_t top_k, Keep keep) {
  std::string text;
  std::uint64_t shown = 0;
  for (const ScoredRow& hit : ranked) {
    // Tested before the lookup, so a `top_k` of 0 touches no symbol and the walk stops as soon as
    // enough hits are printed.
    if (shown >= top_k) break;
    auto meta = graph.symbol_meta(rows[hit.row].symbol_id);
    // A failed lookup is treated like a deleted symbol: the hit is skipped and the search goes on
    // with the next one.
    if (!meta || !*meta || !keep(**meta)) continue;
    text += result_lines(hit.score, **meta);
    ++shown;
  }
  return text;
}

// The first row, in load order, whose symbol bears `name`. The names come
// from one symbol listing; only ids it does not hold (another node kind, a
// deleted node) are looked up one by one, so the answer is that of a
// lookup per row without its cost.
std::optional<std::size_t> first_row_named(const backend::Backend& graph,
                                           const std::vector<backend::EmbeddingRow>& rows, std::string_view name) {
  // If the listing fails the map stays empty and every row takes the single lookup below: slower,
  // but with the same rule for a match.
  std::unordered_map<std::string, std::string> names_by_id;
  if (auto symbols = graph.list_symbols()) {
    names_by_id.reserve(symbols->size());
    for (auto& symbol : *symbols) names_by_id.emplace(std::move(symbol.id), std::move(symbol.name));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto listed = names_by_id.find(rows[i].symbol_id); listed != names_by_id.end()) {
      if (listed->second == name) return i;
      // The listing has settled this id under another name, so no lookup is spent on it.
      continue;
    }
    auto meta = graph.symbol_meta(rows[i].symbol_id);
    if (meta && *meta && (**meta).name == name) return i;
  }
  return std::nullopt;
}

}  // namespace

// Runs the embedding pass over the graph's symbols and turns its report into one of three answers:
// an error when nothing could be embedded, a short note when nothing had changed, or the full
// report.
mcp::ToolResult handle_code_embed_index(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext&) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  // 0 cannot cut the symbols into batches: it takes the default.
  std::int64_t batch_size = count_or(arguments, "batch_size", kDefaultBatchSize);
  if (batch_size == 0) batch_size = kDefaultBatchSize;
  const bool force = handlers_core::boolean_or(arguments, "force", false);
  // The provider is chosen before the backend is fetched, so a configuration error returns without
  // taking the lock.
  auto embedder = provider();
  if (!embedder) return std::unexpected(embedder.error());
  auto graph = own_backend(state);
  if (!graph) return std::unexpected(graph.error());

  const embeddings::EmbedPassServices services{
      .text_hash = [](std::string_view text) { return indexing::blake3_hex(text); }};
  // Works on the backend through the shared pointer with the server's lock already given back, as
  // this call can last for many batches.
  auto report = embeddings::index_symbol_embeddings(**graph, *embedder, static_cast<std::size_t>(batch_size), force,
                                                    std::nullopt, services);
  if (!report) return std::unexpected("embed index: " + report.error().one_line());
  // An error only when not one symbol was embedded: 0 embedded and 40 failed ends here, while 39
  // embedded and 1 failed goes on to the normal report.
  if (report->embedded == 0 && report->failed > 0 && report->first_error) {
    return std::unexpected(fmt::format(
        "Embedding provider unreachable — 0 of {} symbols embedded.\n\n{}\n\nFix one of:\n"
        "  • Start Ollama and pull the model:  ollama serve  &&  ollama pull nomic-embed-text\n"
        "  • Point at a running Ollama:        set OLLAMA_URL=http://<host>:11434\n"
        "  • Use OpenAI instead:               set CV_EMBED_PROVIDER=openai and OPENAI_API_KEY",
        report->failed, *report->first_error));
  }
  if (report->embedded == 0 && report->unchanged > 0)
    return fmt::format("Already up to date — {} symbols indexed ({} unchanged)", report->unchanged, report->unchanged);
  return embeddings::report_text(*report);
}

mcp::ToolResult handle_code_semantic_search(mcp::McpServerState& state, const nlohmann::json& arguments,
                                            mcp::RequestContext&) {
  // Arguments that are not a JSON object count as a missing query.
  auto query = arguments.is_object() ? handlers_core::optional_text(arguments, "query") : std::nullopt;
  if (!query) return std::unexpected(std::string("semantic_search requires 'query'"));
  const auto top_k = static_cast<std::uint64_t>(count_or(arguments, "top_k", kDefaultTopK));
  const std::optional<std::string> filter = handlers_core::optional_text(arguments, "file_filter");
  auto embedder = provider();
  if (!embedder) return std::unexpected(embedder.error());
  // The model name selects which stored vectors are counted and loaded, so the query is compared
  // only with rows recorded under the same name.
  const std::string model = (*embedder)->model_name();
  auto graph = own_backend(state);
  if (!graph) return std::unexpected(graph.error());

  // Counted before the query is embedded, so an empty index is reported without a provider call.
  auto count = (*graph)->embedding_count(model);
  if (!count) return std::unexpected("count: " + count.error().message());
  if (*count == 0) return fmt::format("No embeddings yet for model `{}`. Run `code_embed_index` first.", model);
  // A batch of one text; its vector is the front of the result, hence the check for an empty
  // result before it is read.
  auto vectors = (*embedder)->embed_batch({*query});
  if (!vectors) return std::unexpected("embed query: " + vectors.error().one_line());
  if (vectors->empty()) return std::unexpected(std::string("empty embed result"));
  auto rows = (*graph)->load_embeddings(model);
  if (!rows) return std::unexpected("load embeddings: " + rows.error().message());

  // All rows are ranked and the file filter is applied while printing, so hits in other files use
  // up none of the `top_k` places.
  const auto ranked = rank_rows(*rows, vectors->front());
  const std::string lines = shown_hits(**graph, *rows, ranked, top_k, [&](const backend::SymbolMeta& meta) {
    return !filter || meta.file_path.find(*filter) != std::string::npos;
  });
  // Reached when the filter or missing symbols leave nothing, and also for a `top_k` of 0.
  if (lines.empty()) {
    return filter ? fmt::format("No matches for \"{}\" (file_filter: {}).", *query, *filter)
                  : fmt::format("No matches for \"{}\".", *query);
  }
  // The symbol count is that of the stored embeddings for the model, not of the hits shown.
  return fmt::format("=== Semantic search: \"{}\" (model: {}, {} symbols) ===\n\n", *query, model, *count) + lines;
}

mcp::ToolResult handle_code_similar(mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext&) {
  auto name = arguments.is_object() ? handlers_core::optional_text(arguments, "name") : std::nullopt;
  if (!name) return std::unexpected(std::string("similar requires 'name'"));
  const auto top_k = static_cast<std::uint64_t>(count_or(arguments, "top_k", kDefaultTopK));
  // Needed here only for its model name: the reference is a vector already stored, so no text is
  // sent to the provider.
  auto embedder = provider();
  if (!embedder) return std::unexpected(embedder.error());
  const std::string model = (*embedder)->model_name();
  auto graph = own_backend(state);
  if (!graph) return std::unexpected(graph.error());

  auto rows = (*graph)->load_embeddings(model);
  if (!rows) return std::unexpected("load: " + rows.error().message());
  if (rows->empty()) return std::string("No embeddings built yet — run `code_embed_index`.");
  // When several symbols share the name, the first loaded row becomes the reference; the others
  // stay in the ranking and may appear as hits.
  auto target = first_row_named(**graph, *rows, *name);
  if (!target) return std::unexpected(fmt::format("Symbol '{}' not found in embeddings", *name));

  // The reference row itself is skipped, since compared with itself it would score about 1 and
  // take a place among the results.
  const auto ranked = rank_rows(*rows, (*rows)[*target].vector, *target);
  // With no hit to show, the reply is the title line alone.
  return fmt::format("=== Similar to `{}` ===\n\n", *name) +
         shown_hits(**graph, *rows, ranked, top_k, [](const backend::SymbolMeta&) { return true; });
}

}  // namespace handlers_smart
