// Markdown, CSV and plain-text cutting; see chunk_rules.h.
#include "parse/doc_parser/chunk_rules.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/text.h"

namespace doc_parser {
namespace {

bool has_content(std::string_view text) { return !base::trim_white_space(text).empty(); }

void add_chunk(ChunkedDocument& document, std::string_view heading, std::string_view text,
               std::string_view chunk_type) {
  document.chunks.push_back(
      make_chunk(document.doc_id, document.source_file, document.chunks.size(), heading, text, chunk_type));
}

}  // namespace

void cut_markdown(std::string_view text, ChunkedDocument& document) {
  std::string heading;
  std::string buffer;
  for (std::string_view line : base::split_lines(text)) {
    if (line.starts_with('#')) {
      // A buffer of white space only stays: it adds nothing that trimming
      // would keep, and no empty section is emitted for a bare heading.
      if (has_content(buffer)) {
        add_chunk(document, heading, buffer, "section");
        buffer.clear();
      }
      heading = base::trim_white_space(line.substr(std::min(line.find_first_not_of('#'), line.size())));
      continue;
    }
    buffer += line;
    buffer += '\n';
    if (buffer.size() - 1 < kMaxChunkBytes) continue;
    // Without a blank line the section keeps growing; it is never cut
    // inside a paragraph.
    std::size_t paragraph_break = buffer.rfind("\n\n");
    if (paragraph_break == std::string::npos) continue;
    std::string_view head = std::string_view(buffer).substr(0, paragraph_break);
    if (has_content(head)) add_chunk(document, heading, head, "section");
    buffer.erase(0, paragraph_break + 2);
  }
  if (has_content(buffer)) add_chunk(document, heading, buffer, "section");
}

void cut_csv(std::string_view text, ChunkedDocument& document) {
  std::vector<std::string_view> lines = base::split_lines(text);
  if (lines.size() < 2) return;
  const std::string_view header = lines.front();
  for (std::size_t first = 1; first < lines.size(); first += kCsvRowsPerChunk) {
    std::size_t last = std::min(first + kCsvRowsPerChunk, lines.size());  // one past the batch
    std::string table(header);
    for (std::size_t row = first; row < last; ++row) {
      table += '\n';
      table += lines[row];
    }
    add_chunk(document, fmt::format("rows {}-{}", first, last - 1), table, "table");
  }
}

void cut_paragraphs(std::string_view text, ChunkedDocument& document) {
  while (true) {
    std::size_t separator = text.find("\n\n");
    std::string_view paragraph = base::trim_white_space(text.substr(0, separator));
    if (paragraph.size() <= kMaxChunkBytes) {
      if (!paragraph.empty()) add_chunk(document, "", paragraph, "paragraph");
    } else {
      // Byte pieces: a cut inside a character leaves replacement characters
      // on both sides rather than an invalid text.
      for (std::size_t at = 0; at < paragraph.size(); at += kMaxChunkBytes) {
        std::string piece = base::lossy_utf8(paragraph.substr(at, kMaxChunkBytes));
        if (has_content(piece)) add_chunk(document, "", piece, "paragraph");
      }
    }
    if (separator == std::string_view::npos) break;
    text.remove_prefix(separator + 2);
  }
}

}  // namespace doc_parser
