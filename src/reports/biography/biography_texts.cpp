// Biography texts and hashes; see biography_texts.h.
#include "reports/biography/biography_texts.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "base/output.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "index/content_digest.h"

namespace synthesize {

namespace {

// The separator goes between items only: {"a", "b"} with ", " gives "a, b", one item gives itself
// and an empty list gives an empty string. Hash texts and prompts both pass through here, so a
// change to the output changes stored hashes too.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// Keeps the order and any duplicates of `members`; a caller that needs a fixed order sorts the
// result itself.
std::vector<std::string> member_names(const std::vector<backend::SymbolRow>& members) {
  std::vector<std::string> names;
  for (const auto& m : members) names.push_back(m.name);
  return names;
}

}  // namespace

// A const object at namespace scope is local to its file by default; these three are visible
// outside because the header declares them extern first.
const std::string_view function_system_text =
    "You are a code documentation expert. Write a concise, precise one-to-three sentence biography of the given "
    "code symbol. Focus on purpose and role, not implementation details. Use plain prose.";
const std::string_view file_system_text =
    "You are a code documentation expert. Write a concise one-to-three sentence biography of the given source "
    "file. Describe its purpose and responsibilities. Use plain prose.";
const std::string_view module_system_text =
    "You are a code documentation expert. Write a concise one-to-three sentence biography of the given code module "
    "(directory). Describe its role in the overall system. Use plain prose.";

// Gives the parent directory with forward slashes: "src/a/b.cpp" gives "src/a". A bare "main.cpp"
// has no parent and gives ".", as do an empty path and a lone root, so the key is never empty.
std::string module_key(std::string_view file_path) {
  const std::filesystem::path path{std::string(file_path)};
  if (path.empty() || path == path.root_path()) return ".";
  const std::string parent = path.parent_path().generic_string();
  return parent.empty() ? "." : parent;
}

std::string biography_hash(std::string_view hash_text) { return indexing::blake3_hex(hash_text); }

// The kind is lowercased here, while `function_user_text` shows `node_type` as stored. Callees and
// callers are passed on in the order received.
std::string function_hash(const backend::SymbolRow& symbol, const std::vector<std::string>& callees,
                          const std::vector<std::string>& callers) {
  const std::string kind = base::to_lower_unicode(symbol.node_type);
  // An empty signature is passed as absent rather than as an empty text. The view points into
  // `symbol`, which outlives the call.
  std::optional<std::string_view> signature;
  if (!symbol.signature.empty()) signature = symbol.signature;
  return biography_hash(
      embeddings::symbol_text(kind, symbol.name, signature, std::nullopt, callees, callers, symbol.file_path));
}

// Sorting makes the text independent of the order in which the members arrive. Names and kinds are
// sorted separately, so the third kind need not belong to the third name. Members b (Function) and
// a (Class) give "members: a, b" and "kinds: Class, Function".
std::string file_hash_text(std::string_view file_path, const std::vector<backend::SymbolRow>& members) {
  std::vector<std::string> names = member_names(members);
  std::vector<std::string> kinds;
  for (const auto& m : members) kinds.push_back(m.node_type);
  std::sort(names.begin(), names.end());
  std::sort(kinds.begin(), kinds.end());
  return fmt::format("file {}\nmembers: {}\nkinds: {}", file_path, joined(names, ", "), joined(kinds, ", "));
}

std::string module_hash_text(std::string_view module, const std::vector<std::string>& files) {
  // Sorted in a copy, since `module_user_text` shows the same list in the caller's order.
  std::vector<std::string> sorted = files;
  std::sort(sorted.begin(), sorted.end());
  return fmt::format("module {}\nfiles: {}", module, joined(sorted, ", "));
}

// A parent's hash covers its children's hashes, so a change in a child's hash reaches the parent
// even when its own text stays the same. The list is taken by value to be sorted here: {"b2",
// "a1"} ends the text with "children: a1,b2", whichever came first.
std::string combined_hash(std::string_view own_text, std::vector<std::string> child_hashes) {
  std::sort(child_hashes.begin(), child_hashes.end());
  return biography_hash(fmt::format("{}\nchildren: {}", own_text, joined(child_hashes, ",")));
}

// Cuts just after the first '.', '!' or '?': "Loads rows. Sorts them." gives "Loads rows.". A text
// with none of them is cut after 120 characters.
std::string first_sentence(std::string_view text) {
  const size_t stop = text.find_first_of(".!?");
  if (stop != std::string_view::npos) return std::string(text.substr(0, stop + 1));
  size_t at = 0;
  // Counts UTF-8 sequences, not bytes, so the cut does not fall inside a character: 120 two-byte
  // letters keep 240 bytes. A reported length of 0 advances one byte, without which the loop would
  // stay in place until the count ran out.
  for (size_t count = 0; at < text.size() && count < 120; ++count) {
    const size_t length = base::utf8_sequence_length(text, at);
    at += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, at));
}

// Takes the first `limit` entries as they come; nothing is ranked here, so a caller wanting the
// most important ones puts them first.
std::vector<std::string> format_top_entries(const std::vector<ChildEntry>& entries, std::size_t limit) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < entries.size() && i < limit; ++i)
    lines.push_back(fmt::format("- {}: {}", entries[i].first, first_sentence(entries[i].second)));
  return lines;
}

std::string summary_block(const std::vector<ChildEntry>& entries) {
  if (entries.empty()) return "(none synthesized yet)";
  // At most six children are quoted, which bounds this part of the prompt however many a file or
  // module has.
  return joined(format_top_entries(entries, 6), "\n");
}

std::string function_user_text(const backend::SymbolRow& symbol, const std::vector<std::string>& callees,
                               const std::vector<std::string>& callers) {
  return fmt::format("Symbol: {} `{}` in `{}`\nSignature: {}\nCalls: {}\nCalled by: {}", symbol.node_type, symbol.name,
                     symbol.file_path, symbol.signature.empty() ? "(unknown)" : symbol.signature,
                     joined(callees, ", "), joined(callers, ", "));
}

// The count and the names cover all members, in the caller's order, while the summaries stop at
// the limit of `summary_block`.
std::string file_user_text(std::string_view file_path, const std::vector<backend::SymbolRow>& members,
                           const std::vector<ChildEntry>& children) {
  return fmt::format("File: {}\nMembers ({}): {}\nFunction summaries:\n{}", file_path, members.size(),
                     joined(member_names(members), ", "), summary_block(children));
}

std::string module_user_text(std::string_view module, const std::vector<std::string>& files,
                             const std::vector<ChildEntry>& children) {
  return fmt::format("Module directory: {}\nFiles ({}): {}\nFile summaries:\n{}", module, files.size(),
                     joined(files, ", "), summary_block(children));
}

std::optional<std::vector<float>> embed_biography(const std::shared_ptr<embeddings::Embedder>& embedder,
                                                  const std::string& text) {
  if (!embedder || text.empty()) return std::nullopt;
  // The embedder works on batches, so the text goes in as a batch of one and the first vector is
  // the answer.
  auto vectors = embedder->embed_batch({text});
  if (!vectors) {
    base::eprint("synthesize: embed failed (skipping vector): {}\n", vectors.error().message());
    return std::nullopt;
  }
  // A successful call may still bring no vector; `front` on an empty list would be undefined.
  if (vectors->empty()) return std::nullopt;
  return std::move(vectors->front());
}

}  // namespace synthesize
