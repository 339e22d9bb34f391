// The embedding pass's reads and writes by the batch: the call names that
// go into many symbols' texts (the biographies' too), their stored
// fingerprints and the batch's vectors, a few statements for a thousand
// symbols where the pass once spent three a symbol (90,000 statements on a
// tree of 30,000 symbols, in the watcher's pass every minute).
//
// The embedded store answers each in one statement or two; any other store
// (the graph service) by its per-name and per-symbol members, so that its
// statements stay the ones it has always been sent.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "store/datalog_store.h"

namespace embeddings {

// The symbols whose calls a pass over every symbol reads together.
inline constexpr std::size_t kSymbolsPerCallRead = 1000;

// What callers_of and callees_of answer for one name, in their order.
struct CallNames {
  std::vector<std::string> callers, callees;
  bool operator==(const CallNames&) const = default;
};
using CallNamesByName = std::unordered_map<std::string, CallNames>;

// One symbol's vector as the pass writes it, with the fingerprint of the
// text it was made from; views valid for the call.
struct EmbeddingWrite {
  std::string_view symbol_id;
  const std::vector<float>* vector = nullptr;
  std::string_view hash;
};

// callers_of and callees_of of each name as the store holds it (as
// list_symbols gives it: a control character stored as a blank); a name
// with neither may be absent. Two statements, whatever the number of
// names.
base::Result<CallNamesByName> call_names_of(datalog_store::DatalogStore& store, const std::vector<std::string>& names);

// The fingerprints stored for `model` of those of `ids` that have a row
// for it. One statement.
base::Result<std::unordered_map<std::string, std::string>> embedding_hashes(datalog_store::DatalogStore& store,
                                                                            const std::vector<std::string>& ids,
                                                                            std::string_view model);

// upsert_embedding of every row in one statement, so one commit: all or
// none. The number written.
base::Result<std::size_t> upsert_embeddings(datalog_store::DatalogStore& store, std::string_view model,
                                            std::span<const EmbeddingWrite> rows);

template <typename Store>
base::Result<CallNamesByName> call_names_of(Store& store, const std::vector<std::string>& names) {
  CallNamesByName out;
  for (const std::string& name : names) {
    if (out.contains(name)) continue;
    auto callers = store.callers_of(name);
    if (!callers) return std::unexpected(callers.error());
    auto callees = store.callees_of(name);
    if (!callees) return std::unexpected(callees.error());
    out.emplace(name, CallNames{std::move(*callers), std::move(*callees)});
  }
  return out;
}

// A failed read of one symbol's fingerprint is taken as none.
template <typename Store>
base::Result<std::unordered_map<std::string, std::string>> embedding_hashes(Store& store,
                                                                            const std::vector<std::string>& ids,
                                                                            std::string_view model) {
  std::unordered_map<std::string, std::string> hashes;
  for (const std::string& id : ids)
    if (auto stored = store.get_embedding_hash(id, model); stored && *stored) hashes.emplace(id, std::move(**stored));
  return hashes;
}

template <typename Store>
base::Result<std::size_t> upsert_embeddings(Store& store, std::string_view model,
                                            std::span<const EmbeddingWrite> rows) {
  std::size_t written = 0;
  for (const EmbeddingWrite& row : rows)
    if (store.upsert_embedding(row.symbol_id, model, *row.vector, row.hash)) ++written;
  return written;
}

}  // namespace embeddings
