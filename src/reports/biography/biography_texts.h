// The texts biography synthesis depends on: the hash texts and the hash
// rule, the prompts of each level, the child-summary lines, the first
// sentence of a biography, the module of a file, and the embedding of a
// finished biography. Stored hashes stay comparable across runs only while
// these texts are reproduced byte for byte. Pure except `embed_biography`.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/graph_store.h"
#include "store/symbol_embeddings.h"

namespace synthesize {

// (child name, child biography text)
using ChildEntry = std::pair<std::string, std::string>;

std::string module_key(std::string_view file_path);

// BLAKE3 hex of the text.
std::string biography_hash(std::string_view hash_text);

// The function hash: of `embeddings::symbol_text` for the symbol.
std::string function_hash(const backend::SymbolRow& symbol, const std::vector<std::string>& callees,
                          const std::vector<std::string>& callers);
std::string file_hash_text(std::string_view file_path, const std::vector<backend::SymbolRow>& members);
std::string module_hash_text(std::string_view module, const std::vector<std::string>& files);
// Of "<own text>\nchildren: <sorted child hashes joined by ','>".
std::string combined_hash(std::string_view own_text, std::vector<std::string> child_hashes);

std::string first_sentence(std::string_view text);
std::vector<std::string> format_top_entries(const std::vector<ChildEntry>& entries, std::size_t limit);
// The lines joined by line feeds, or "(none synthesized yet)".
std::string summary_block(const std::vector<ChildEntry>& entries);

extern const std::string_view function_system_text;
extern const std::string_view file_system_text;
extern const std::string_view module_system_text;

std::string function_user_text(const backend::SymbolRow& symbol, const std::vector<std::string>& callees,
                               const std::vector<std::string>& callers);
std::string file_user_text(std::string_view file_path, const std::vector<backend::SymbolRow>& members,
                           const std::vector<ChildEntry>& children);
std::string module_user_text(std::string_view module, const std::vector<std::string>& files,
                             const std::vector<ChildEntry>& children);

// None without an embedder or for an empty text (no call made); a failure
// is one line on standard error and none.
std::optional<std::vector<float>> embed_biography(const std::shared_ptr<embeddings::Embedder>& embedder,
                                                  const std::string& text);

}  // namespace synthesize
