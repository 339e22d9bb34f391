// The embedding pass, written once for every store that offers the
// symbol listing, the call relations and the embedding rows under the same
// names (the embedded store and each store behind the graph front): symbol
// texts, fingerprints that skip unchanged symbols, batches to the provider
// and the slow-batch guard.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/output.h"
#include "store/datalog_store.h"
#include "store/embedding_batches.h"
#include "store/symbol_embeddings.h"

namespace embeddings {

namespace embedding_pass_detail {

struct PendingEmbedding {
  std::string symbol_id, text, hash;
};


// A provider that throws is a failed batch like one that reports an error.
base::Result<std::vector<std::vector<float>>> run_batch(Embedder& embedder, const std::vector<std::string>& texts);

}  // namespace embedding_pass_detail

// The embedded store's reset cannot fail; other stores report theirs.
inline base::Status reset_embeddings(datalog_store::DatalogStore& store) {
  store.delete_all_embeddings();
  return {};
}
template <typename Store>
base::Status reset_embeddings(Store& store) {
  return store.delete_all_embeddings();
}

// Fails only when the reset or the symbol list fails; a batch size of 0 is
// taken as 1.
template <typename Store>
base::Result<EmbedIndexReport> run_embedding_pass(Store& store, std::shared_ptr<Embedder> embedder,
                                                  std::size_t batch_size, bool force,
                                                  std::optional<std::size_t> limit,
                                                  const EmbedPassServices& services) {
  if (batch_size == 0) batch_size = 1;
  EmbedIndexReport report;
  report.model = embedder->model_name();
  // A forced run drops the stored vectors only once the provider has
  // answered a batch: a provider that is down leaves the old ones usable.
  bool reset_due = force;
  auto reset_if_due = [&]() -> base::Status {
    if (!reset_due) return {};
    reset_due = false;
    return reset_embeddings(store);
  };

  auto symbols = store.list_symbols();
  if (!symbols) return std::unexpected(symbols.error());
  if (symbols->empty()) {
    if (auto reset = reset_if_due(); !reset) return std::unexpected(reset.error());
    return report;
  }
  // The watcher's background pass comes back every minute: without a
  // provider it read every symbol's callers and callees each time for
  // nothing.
  if (auto up = embedder->reachable(); !up) {
    report.failed = symbols->size();
    report.first_error = up.error().message();
    return report;
  }

  std::vector<embedding_pass_detail::PendingEmbedding> pending;
  for (std::size_t from = 0; from < symbols->size(); from += kSymbolsPerCallRead) {
    const std::size_t to = std::min(symbols->size(), from + kSymbolsPerCallRead);
    std::vector<std::string> names, ids;
    for (std::size_t i = from; i < to; ++i) {
      names.push_back((*symbols)[i].name);
      ids.push_back((*symbols)[i].id);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // A text built without its calls would be embedded and fingerprinted
    // as if the symbol had none: a failed read ends the pass instead.
    auto calls = call_names_of(store, names);
    if (!calls) return std::unexpected(calls.error());
    // A failed read of the fingerprints only embeds the chunk again.
    std::unordered_map<std::string, std::string> stored;
    if (!force) stored = embedding_hashes(store, ids, report.model).value_or(decltype(stored){});
    for (std::size_t i = from; i < to; ++i) {
      const auto& symbol = (*symbols)[i];
      static const std::vector<std::string> none;
      auto found = calls->find(symbol.name);
      const std::vector<std::string>& callers = found == calls->end() ? none : found->second.callers;
      const std::vector<std::string>& callees = found == calls->end() ? none : found->second.callees;
      std::optional<std::string_view> signature;
      if (!symbol.signature.empty()) signature = symbol.signature;
      std::string text =
          symbol_text(symbol.node_type, symbol.name, signature, std::nullopt, callees, callers, symbol.file_path);
      std::string hash = services.text_hash(text);
      if (auto kept = stored.find(symbol.id); kept != stored.end() && kept->second == hash) {
        ++report.unchanged;
        continue;
      }
      pending.push_back({symbol.id, std::move(text), std::move(hash)});
    }
  }
  if (limit && pending.size() > *limit) {
    report.deferred = pending.size() - *limit;
    pending.resize(*limit);
  }

  std::uint64_t slow_limit = slow_batch_limit_seconds();
  // A provider that is down fails every batch alike: once the first few
  // have failed with nothing embedded the rest are counted failed unasked
  // (on a large tree, hundreds of thousands of batches each waiting on a
  // refused connection or its retries).
  constexpr std::size_t kBatchesBeforeUnreachable = 3;
  std::size_t failed_in_a_row = 0;
  for (std::size_t start = 0; start < pending.size(); start += batch_size) {
    if (report.embedded == 0 && failed_in_a_row >= kBatchesBeforeUnreachable) {
      report.failed += pending.size() - start;
      break;
    }
    std::size_t end = std::min(pending.size(), start + batch_size);
    std::vector<std::string> texts;
    for (std::size_t i = start; i < end; ++i) texts.push_back(pending[i].text);
    auto began = services.now();
    auto vectors = embedding_pass_detail::run_batch(*embedder, texts);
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
      ++failed_in_a_row;
      continue;
    }
    failed_in_a_row = 0;
    if (auto reset = reset_if_due(); !reset) return std::unexpected(reset.error());
    // The batch's vectors land in one write: one commit, not one a vector.
    std::size_t pairs = std::min(vectors->size(), end - start);
    std::vector<EmbeddingWrite> writes;
    writes.reserve(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
      const embedding_pass_detail::PendingEmbedding& item = pending[start + i];
      writes.push_back({item.symbol_id, &(*vectors)[i], item.hash});
    }
    const std::size_t written =
        upsert_embeddings(store, report.model, std::span<const EmbeddingWrite>(writes)).value_or(0);
    report.embedded += written;
    report.failed += pairs - written;
  }
  return report;
}


}  // namespace embeddings
