// The three ways of cutting a document's text into chunks; the chunker picks
// one by the file's extension. Each appends to the document's chunk list with
// consecutive chunk indices.
#pragma once

#include <string_view>

#include "parse/doc_parser/chunk_document.h"

namespace doc_parser {

// Sections under "#" headings, cut at the last blank line once a section
// reaches kMaxChunkBytes.
void cut_markdown(std::string_view text, ChunkedDocument& document);

// The header line followed by batches of kCsvRowsPerChunk lines. No CSV
// parsing: a quoted field holding a line break is cut like any other line.
void cut_csv(std::string_view text, ChunkedDocument& document);

// Paragraphs at every "\n\n", each longer one cut into kMaxChunkBytes pieces.
void cut_paragraphs(std::string_view text, ChunkedDocument& document);

}  // namespace doc_parser
