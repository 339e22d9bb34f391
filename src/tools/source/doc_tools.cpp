// The document tools; see doc_tools.h.
#include "tools/source/doc_tools.h"

#include <algorithm>

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "backend/doc_id.h"
#include "base/confine_path.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/doc_parser/chunk_document.h"
#include "store/datalog_store.h"
#include "tools/navigation/conventions.h"

namespace handlers_smart {
namespace {

namespace fs = std::filesystem;

// The size check is a strict greater-than, so a file of exactly 10485760 bytes is still accepted.
constexpr std::uint64_t kMaxDocumentBytes = 10ull * 1024 * 1024;
// Matched byte for byte and without the dot, so the test is case-sensitive: "notes.md" passes,
// "NOTES.MD" does not. The array size must follow the list.
constexpr std::array<std::string_view, 9> kAllowedExtensions = {"md",   "markdown", "csv", "txt", "rst",
                                                                 "toml", "yaml",     "yml", "json"};
constexpr std::string_view kNeedsDatalog = "doc_index requires Datalog backend. Run: cvn init . --backend datalog";

// Falls back to "." when the root's bytes are not valid UTF-8, so that paths and messages built
// from the root do not carry its broken bytes. A relative document path then resolves against the
// process's working directory.
std::string root_text(const mcp::McpServerState& state) {
  const std::string& native = state.root.native();
  return base::is_valid_utf8(native) ? native : std::string(".");
}

// The text after the last "." of the last component; empty for a name
// without one, a leading dot only (".env"), ".." and no component.
std::string_view extension_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  // The directory part goes first so that a dot in it cannot count: "v1.2/README" has no
  // extension, while "v1.2/notes.tar.md" gives "md".
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return {};
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  // A name ending in a dot gives an empty view here, since substr at the very end of the text is
  // valid.
  return name.substr(dot + 1);
}

std::string joined(std::span<const std::string_view> values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::string(values[i]);
  return out;
}

// The document id a tool argument names (an id, or a document's path).
std::expected<std::string, std::string> doc_id_argument(const mcp::McpServerState& state,
                                                        const nlohmann::json& arguments) {
  auto value = handlers_core::optional_text(arguments, "doc_id");
  if (!value) return std::unexpected(std::string("Missing required parameter: doc_id"));
  // The readers query with this id and also print it in their replies, so what the user sees is
  // the converted id and not the argument as typed.
  return backend::doc_id_for_path(state.root, *value);
}

// Runs one store query on the embedded store; the graph service holds no
// documents, so it gives the empty answer there.
template <typename T, typename Query>
std::expected<std::vector<T>, std::string> query_documents(mcp::McpServerState& state, Query query) {
  // The lock lives as long as `access`, so the query runs under it. It is released on return, and
  // callers format the rows without holding it.
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  datalog_store::DatalogStore* store = access->backend->embedded_store();
  // An empty vector is a success, not an error, so each reader answers with its own "nothing
  // found" text.
  if (store == nullptr) return std::vector<T>{};
  auto rows = query(*store);
  if (!rows) return handlers_core::backend_failure(rows.error());
  return std::move(*rows);
}

std::string_view preview(std::string_view text) {
  if (text.size() <= 400) return text;
  // Byte 400 exists here, because shorter texts have returned already. The loop steps back while
  // the cut would fall on a UTF-8 continuation byte: with a three-byte character at bytes 399 to
  // 401, the cut moves from 400 to 399 and the whole character is left out.
  size_t cut = 400;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace

// Checks run from cheap to costly: guard, argument, confinement, existence, extension, size. Only
// then is the document cut into chunks, and the store is locked last, for the write alone.
mcp::ToolResult handle_doc_index(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext&) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  auto path = handlers_core::optional_text(arguments, "path");
  if (!path) return std::unexpected(std::string("Missing required parameter: path"));
  const std::string root = root_text(state);
  std::string full_path = *path;
  if (!path->starts_with('/')) {
    std::string_view trimmed_root = root;
    while (trimmed_root.ends_with('/')) trimmed_root.remove_suffix(1);
    // Trailing slashes were stripped to avoid a doubled separator: "/srv/app/" and "docs/a.md"
    // give "/srv/app/docs/a.md". A root of "/" shrinks to nothing and still gives "/docs/a.md".
    full_path = fmt::format("{}/{}", trimmed_root, *path);
  }
  // Only the project's own documents: an absolute path elsewhere, "../"
  // or a link leading out would make any readable file (a client
  // configuration with its tokens) readable through doc_get.
  if (!base::confine_to_root(state.root, fs::path(full_path)))
    return std::unexpected(fmt::format("Path is outside the project root: {}", full_path));

  std::error_code error;
  // Comes after the confinement check, so whether a file exists is told only for paths within the
  // root. The overload with an error code does not throw on a file system error; such a failure is
  // reported as a missing file.
  const fs::file_status status = fs::status(full_path, error);
  if (error || !fs::exists(status)) return std::unexpected(fmt::format("File not found: {}", full_path));
  const std::string_view extension = extension_of(full_path);
  if (std::find(kAllowedExtensions.begin(), kAllowedExtensions.end(), extension) == kAllowedExtensions.end())
    return std::unexpected(
        fmt::format("Unsupported file type: .{}. Allowed: {}", extension, joined(kAllowedExtensions)));
  // file_size is asked only of regular files; anything else counts as 0 bytes and goes on to the
  // chunker, whose error is returned if it refuses.
  std::uint64_t size = fs::is_regular_file(status) ? fs::file_size(full_path, error) : 0;
  // On failure file_size returns the largest possible value, which would be reported as a file too
  // large. With 0 the size test passes and the chunker's attempt decides.
  if (error) size = 0;
  if (size > kMaxDocumentBytes)
    return std::unexpected(fmt::format("File too large ({} MB). Maximum is 10 MB.", size / (1024 * 1024)));

  // Chunking happens before the lock is taken, so a long document does not hold up other tools
  // that need the backend.
  auto document = doc_parser::chunk_document(full_path, root);
  if (!document) return std::unexpected(document.error().message());
  std::uint64_t tokens = 0;
  std::vector<datalog_store::DocChunkRow> rows;
  rows.reserve(document->chunks.size());
  for (const auto& chunk : document->chunks) {
    tokens += chunk.token_count;
    // Filled by position: the order must match the fields of DocChunkRow, and swapping two fields
    // of the same type would still compile.
    rows.push_back({chunk.id, chunk.doc_id, chunk.source_file, chunk.chunk_index, chunk.heading, chunk.text,
                    chunk.token_count, chunk.chunk_type});
  }
  {
    // The block ends the lock before the reply is built. The rows are complete by now, so only the
    // store call runs under it.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    datalog_store::DatalogStore* store = access->backend->embedded_store();
    // Tested only after the file was checked and chunked, so a bad path or type is reported first
    // even where documents cannot be stored.
    if (store == nullptr) return std::unexpected(std::string(kNeedsDatalog));
    const datalog_store::DocumentMeta meta{document->doc_id, document->source_file, document->title,
                                           document->chunk_count};
    if (auto written = store->replace_document(meta, rows); !written)
      return std::unexpected(written.error().message());
  }
  // The id in the suggested follow-up calls is the one the chunker gave, so they can be copied as
  // they stand. The token figure is the sum over the chunks.
  return fmt::format(
      "[DOC] Indexed.\ndoc_id: {0}\nsource: {1}\nchunks: {2}\ntokens: ~{3}\n\nNext: doc_toc(doc_id=\"{0}\") or "
      "doc_query(doc_id=\"{0}\", keyword=\"...\")",
      document->doc_id, full_path, document->chunks.size(), tokens);
}

mcp::ToolResult handle_doc_list(mcp::McpServerState& state, const nlohmann::json&, mcp::RequestContext&) {
  auto documents = query_documents<datalog_store::DocumentEntry>(
      state, [](datalog_store::DatalogStore& store) { return store.list_documents(); });
  if (!documents) return std::unexpected(documents.error());
  // Also the answer when the backend has no embedded store, since the query then gives an empty
  // list.
  if (documents->empty()) return std::string("No documents indexed. Use `doc_index(path=\"...\")` to index a file.");
  std::string out = fmt::format("**{} indexed document(s):**\n\n", documents->size());
  for (const auto& d : *documents) out += fmt::format("- `{}` — {} chunks (`{}`)\n", d.doc_id, d.chunk_count, d.source_file);
  return out;
}

mcp::ToolResult handle_doc_toc(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
  auto doc_id = doc_id_argument(state, arguments);
  if (!doc_id) return std::unexpected(doc_id.error());
  std::uint64_t limit = 50;
  // A negative, fractional or non-numeric limit is ignored and 50 stays. A limit of 0 is accepted:
  // no heading is printed, only the line telling how many there are.
  if (const nlohmann::json* value = handlers_core::argument_value(arguments, "limit")) {
    // Unsigned values are taken first because one above the signed 64-bit maximum would turn
    // negative in the signed test below.
    if (value->is_number_unsigned()) limit = value->get<std::uint64_t>();
    else if (value->is_number_integer() && value->get<std::int64_t>() >= 0) limit = value->get<std::uint64_t>();
  }
  auto headings = query_documents<datalog_store::DocHeading>(
      state, [&](datalog_store::DatalogStore& store) { return store.document_headings(*doc_id); });
  if (!headings) return std::unexpected(headings.error());
  // The empty list does not tell a document without headings from an unknown id, so the text names
  // both.
  if (headings->empty())
    return fmt::format("[DOC] `{}` has no section headings, or is not indexed.\nUse `doc_query` to search by keyword instead.",
                       *doc_id);
  std::string out = fmt::format("[DOC] Table of contents for `{}`:\n\n", *doc_id);
  const std::uint64_t count = headings->size();
  for (std::uint64_t i = 0; i < count && i < limit; ++i)
    out += fmt::format("  [{}] {}\n", (*headings)[i].chunk_index, (*headings)[i].heading);
  // With 62 headings and a limit of 50 this prints "12 more — pass limit=62", the limit that shows
  // them all.
  if (count > limit) out += fmt::format("  … ({} more — pass limit={} to see all)\n", count - limit, count);
  out += fmt::format("\nFetch a section: `doc_get(doc_id=\"{}\", section=\"<heading>\")`", *doc_id);
  return out;
}

// Looks for the section in up to two passes: first by chunk index or heading over the document's
// chunks, filtered here, then, for text that no heading holds, through the store's own search.
// Several chunks may match, and all of them are returned.
mcp::ToolResult handle_doc_get(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
  auto doc_id = doc_id_argument(state, arguments);
  if (!doc_id) return std::unexpected(doc_id.error());
  const nlohmann::json* value = handlers_core::argument_value(arguments, "section");
  if (value == nullptr || !(value->is_string() || value->is_number()))
    return std::unexpected(std::string("Missing required parameter: section"));
  // A JSON number is turned into its text, so 3 and "3" ask for the same chunk. 3.0 becomes "3.0",
  // which is not all digits and is therefore looked up as a heading.
  const std::string section = value->is_string() ? value->get<std::string>() : value->dump();
  auto all = query_documents<datalog_store::DocSection>(
      state, [&](datalog_store::DatalogStore& store) { return store.search_document_chunks(*doc_id, ""); });
  if (!all) return std::unexpected(all.error());
  // A number is the index doc_toc shows ("[3]"); other text names a
  // heading. Only when no heading holds it do chunks whose text does count.
  const std::string_view wanted = base::trim_white_space(section);
  // The emptiness test is needed because all_of is true for no characters. A section that trims to
  // nothing is thus a heading search, and its empty text is found in every heading.
  const bool index = !wanted.empty() && std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::string lowered = base::to_lower_unicode(wanted);
  std::vector<std::string> picked;
  for (const auto& chunk : *all) {
    // Indexes are compared as text, which avoids overflow on a long run of digits; it also means
    // "03" does not find chunk 3. Headings match on any part, without regard to case: "install"
    // finds "Installation notes".
    const bool hit = index ? std::to_string(chunk.chunk_index) == wanted
                           : !chunk.heading.empty() &&
                                 base::to_lower_unicode(chunk.heading).find(lowered) != std::string::npos;
    if (hit) picked.push_back(chunk.heading.empty() ? chunk.text : fmt::format("## {}\n\n{}", chunk.heading, chunk.text));
  }
  std::expected<std::vector<std::string>, std::string> texts = std::move(picked);
  // An index that matches no chunk does not fall back to the text search, where "7" could hit any
  // passage holding that digit. The fallback gets the section as given, neither trimmed nor
  // lowered.
  if (texts->empty() && !index) {
    texts = query_documents<std::string>(
        state, [&](datalog_store::DatalogStore& store) { return store.document_chunks(*doc_id, section); });
    if (!texts) return std::unexpected(texts.error());
  }
  if (texts->empty())
    return fmt::format(
        "[DOC] No section matching `{0}` in `{1}`.\nUse `doc_toc(doc_id=\"{1}\")` to see available sections.", section,
        *doc_id);
  std::string out = fmt::format("[DOC] `{}` — section(s) matching `{}`:\n\n", *doc_id, section);
  for (size_t i = 0; i < texts->size(); ++i) out += (i ? "\n\n---\n\n" : "") + (*texts)[i];
  return out;
}

mcp::ToolResult handle_doc_query(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
  auto doc_id = doc_id_argument(state, arguments);
  if (!doc_id) return std::unexpected(doc_id.error());
  const nlohmann::json* keyword_value = handlers_core::argument_value(arguments, "keyword");
  const nlohmann::json* query_value = handlers_core::argument_value(arguments, "query");
  // `keyword` wins when both are given. If it is present but not a string the call fails, even
  // with a usable `query`.
  const nlohmann::json* chosen = keyword_value != nullptr ? keyword_value : query_value;
  if (chosen == nullptr || !chosen->is_string())
    return std::unexpected(std::string("Missing required parameter: keyword (or query)"));
  const std::string keyword = chosen->get<std::string>();
  auto matches = query_documents<datalog_store::DocSection>(
      state, [&](datalog_store::DatalogStore& store) { return store.search_document_chunks(*doc_id, keyword); });
  if (!matches) return std::unexpected(matches.error());
  if (matches->empty()) return fmt::format("[DOC] No matches for `{}` in `{}`.", keyword, *doc_id);
  std::string out = fmt::format("[DOC] {} match(es) for `{}` in `{}`:\n\n", matches->size(), keyword, *doc_id);
  // Only the first five matches are printed, in the order the store gave them and each cut by
  // preview; the heading line above still counts them all.
  for (size_t i = 0; i < matches->size() && i < 5; ++i) {
    const auto& m = (*matches)[i];
    if (m.heading.empty()) out += fmt::format("**[{}]**\n{}\n\n", m.chunk_index, preview(m.text));
    else out += fmt::format("**[{}] {}**\n{}\n\n", m.chunk_index, m.heading, preview(m.text));
  }
  // With 8 matches this reports 3 more.
  if (matches->size() > 5)
    out += fmt::format("...{} more match(es). Use `doc_get` with a specific heading to narrow down.",
                       matches->size() - 5);
  return out;
}

}  // namespace handlers_smart
