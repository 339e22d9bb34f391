// Symbol embeddings for semantic search: the fixed-layout text of a symbol
// (also what the biography synthesis feeds its model), and the embedding
// pass that refreshes one stored vector per symbol of the embedded store,
// skipping symbols whose text fingerprint for the model is unchanged.
//
// The providers behind `Embedder` live elsewhere; the pass only needs the
// model's name and a batch call.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "store/datalog_store.h"

namespace embeddings {

class Embedder {
 public:
  virtual ~Embedder() = default;
  // One vector per text, in the order of the texts.
  virtual base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) = 0;
  virtual std::size_t dimension() const = 0;
  virtual std::string model_name() const = 0;
  // A cheap check made before a pass reads every symbol to embed (on a
  // large tree, minutes of reads): a provider known to be down says why.
  // The default asks nothing.
  virtual base::Status reachable() { return {}; }
};

struct EmbedIndexReport {
  std::string model;
  std::optional<std::string> first_error;  // of the first failed batch
  std::size_t embedded = 0;
  std::size_t unchanged = 0;
  std::size_t failed = 0;    // symbols of failed batches plus failed stores
  std::size_t deferred = 0;  // cut off by the limit
};

// "Embedded {} symbols with `{}`; {} unchanged, {} failed", with the
// unreachable-provider line when nothing was embedded and a batch failed.
std::string report_text(const EmbedIndexReport& report);

// The symbol text: every line ends with a line feed. Kind "symbol" when
// empty; the docstring cleaned of comment markers and cut at 240
// characters; at most 8 distinct callees and 6 distinct callers; the file
// without leading "./".
std::string symbol_text(std::string_view kind, std::string_view name, std::optional<std::string_view> signature,
                        std::optional<std::string_view> docstring, const std::vector<std::string>& callees,
                        const std::vector<std::string>& callers, std::optional<std::string_view> file);

// What the pass takes from its caller besides the store and the embedder.
struct EmbedPassServices {
  // The fingerprint of a symbol text (BLAKE3 as 64 lower-case hex digits);
  // given by the caller, which links the digest.
  std::function<std::string(std::string_view)> text_hash;
  // The monotonic clock the slow-batch guard reads.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// The slow-batch limit in whole seconds from CV_EMBED_SLOW_BATCH_S: 15 when
// unset or not an unsigned decimal (an optional "+"; blanks around it are
// ignored); 0 turns the guard off.
std::uint64_t slow_batch_limit_seconds();

// The embedding pass over the embedded store. Fails only when the symbol
// list cannot be read; a batch size of 0 is taken as 1.
base::Result<EmbedIndexReport> index_symbol_embeddings(datalog_store::DatalogStore& store,
                                                       std::shared_ptr<Embedder> embedder, std::size_t batch_size,
                                                       bool force, std::optional<std::size_t> limit,
                                                       const EmbedPassServices& services);

}  // namespace embeddings
