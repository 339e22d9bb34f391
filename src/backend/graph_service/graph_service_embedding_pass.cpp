// The graph service's embedding pass; see graph_service_embedding_pass.h.
#include "backend/graph_service/graph_service_embedding_pass.h"

#include <exception>

#include "base/output.h"

namespace backend {

namespace {

struct PendingEmbedding {
  std::string symbol_id, text, hash;
};

// A provider that throws is a failed batch like one that reports an error.
base::Result<std::vector<std::vector<float>>> run_batch(embeddings::Embedder& embedder,
                                                        const std::vector<std::string>& texts) {
  try {
    return embedder.embed_batch(texts);
  } catch (const std::exception& error) {
    return base::fail("embedding worker stopped: {}", error.what());
  } catch (...) {
    return base::fail("embedding worker stopped");
  }
}

}  // namespace

base::Result<embeddings::EmbedIndexReport> index_symbol_embeddings_on_service(
    GraphStore& store, std::shared_ptr<embeddings::Embedder> embedder, std::size_t batch_size, bool force,
    std::optional<std::size_t> limit, const embeddings::EmbedPassServices& services) {
  if (batch_size == 0) batch_size = 1;
  embeddings::EmbedIndexReport report;
  report.model = embedder->model_name();
  if (force)
    if (auto reset = store.delete_all_embeddings(); !reset) return std::unexpected(std::move(reset.error()));

  auto symbols = store.list_symbols();
  if (!symbols) return std::unexpected(std::move(symbols.error()));
  if (symbols->empty()) return report;

  std::vector<PendingEmbedding> pending;
  for (const SymbolRow& symbol : *symbols) {
    std::vector<std::string> callers = store.callers_of(symbol.name).value_or(std::vector<std::string>{});
    std::vector<std::string> callees = store.callees_of(symbol.name).value_or(std::vector<std::string>{});
    std::optional<std::string_view> signature;
    if (!symbol.signature.empty()) signature = symbol.signature;
    std::string text = embeddings::symbol_text(symbol.node_type, symbol.name, signature, std::nullopt, callees,
                                               callers, symbol.file_path);
    std::string hash = services.text_hash(text);
    if (!force) {
      // A failed lookup counts as a missing fingerprint.
      auto stored = store.get_embedding_hash(symbol.id, report.model);
      if (stored && *stored && **stored == hash) {
        ++report.unchanged;
        continue;
      }
    }
    pending.push_back({symbol.id, std::move(text), std::move(hash)});
  }
  if (limit && pending.size() > *limit) {
    report.deferred = pending.size() - *limit;
    pending.resize(*limit);
  }

  std::uint64_t slow_limit = embeddings::slow_batch_limit_seconds();
  for (std::size_t start = 0; start < pending.size(); start += batch_size) {
    std::size_t end = std::min(pending.size(), start + batch_size);
    std::vector<std::string> texts;
    for (std::size_t i = start; i < end; ++i) texts.push_back(pending[i].text);
    auto began = services.now();
    auto vectors = run_batch(*embedder, texts);
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(services.now() - began).count();
    if (slow_limit > 0 && elapsed > 0 && static_cast<std::uint64_t>(elapsed) > slow_limit) {
      base::eprint(
          "Embed batch took {}s (> {}s limit) \u2014 provider too slow, deferring the rest. {} embedded so far; run "
          "code_embed_index when the provider is warm, or raise CV_EMBED_SLOW_BATCH_S.\n",
          elapsed, slow_limit, report.embedded);
      break;
    }
    if (!vectors) {
      report.failed += end - start;
      if (!report.first_error) report.first_error = vectors.error().message();
      continue;
    }
    std::size_t pairs = std::min(vectors->size(), end - start);
    for (std::size_t i = 0; i < pairs; ++i) {
      const PendingEmbedding& item = pending[start + i];
      if (store.upsert_embedding(item.symbol_id, report.model, (*vectors)[i], item.hash)) ++report.embedded;
      else ++report.failed;
    }
  }
  return report;
}

}  // namespace backend
