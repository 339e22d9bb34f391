// Reading a document and choosing its cutting rules; see chunk_document.h.
#include "parse/doc_parser/chunk_document.h"

#include "base/atomic_file.h"
#include "base/text.h"
#include "parse/doc_parser/chunk_rules.h"

namespace doc_parser {
namespace {

// The last component of the path, as a path library names it: trailing "/"
// and "/." do not count, and "", "/", "." and ".." have none.
std::string_view file_name(std::string_view path) {
  // Removing one suffix can expose the other, hence the loop: "docs/a.md/./" becomes
  // "docs/a.md/.", then "docs/a.md". The size checks leave "/" and "/." whole, and both end up
  // without a name below.
  while (true) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    if (path.size() > 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

// The text after the last "." of the name; none for "name" or ".name".
std::string_view extension_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension, so ".csv" is cut as plain text.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

DocChunkRow make_chunk(std::string_view doc_id, std::string_view source_file, std::uint64_t chunk_index,
                       std::string_view heading, std::string_view raw_text, std::string_view chunk_type) {
  DocChunkRow chunk;
  chunk.text = std::string(base::trim_white_space(raw_text));
  chunk.id = std::string(doc_id) + "_" + std::to_string(chunk_index);
  chunk.doc_id = std::string(doc_id);
  chunk.source_file = std::string(source_file);
  chunk.chunk_index = chunk_index;
  chunk.heading = std::string(heading);
  // Counted after trimming and rounded down: 1600 bytes give 400, and a text under 4 bytes gives
  // 0.
  chunk.token_count = chunk.text.size() / 4;
  chunk.chunk_type = std::string(chunk_type);
  return chunk;
}

base::Result<ChunkedDocument> chunk_document(const std::filesystem::path& path,
                                             const std::filesystem::path& project_root) {
  auto text = base::read_file(path);
  if (!text) return std::unexpected(text.error());
  // The cutters repair only the pieces they split by byte; other text enters the chunks as read,
  // so invalid bytes must stop here.
  if (!base::is_valid_utf8(*text)) return base::fail("reading {}: the file is not valid UTF-8", path.string());

  ChunkedDocument document;
  document.source_file = path.string();
  // Both ids must be set before cutting, because the cutters copy them into each chunk.
  document.doc_id = doc_id(document.source_file, project_root.string());
  // A view into document.source_file, which must stay unchanged while the name and extension are
  // in use.
  std::string_view name = file_name(document.source_file);
  // An invalid name only leaves the title empty; its extension still selects the rules.
  if (base::is_valid_utf8(name)) document.title = std::string(name);

  std::string_view extension = extension_of(name);
  if (extension == "md" || extension == "markdown") cut_markdown(*text, document);
  else if (extension == "csv") cut_csv(*text, document);
  else cut_paragraphs(*text, document);
  // Taken after the cutters have appended; a CSV with just a header line yields 0.
  document.chunk_count = document.chunks.size();
  return document;
}

}  // namespace doc_parser
