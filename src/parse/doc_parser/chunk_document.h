// Cutting one document of the project into chunks that an agent can fetch
// one at a time: Markdown by headings, CSV into tables of up to 20 rows under
// the header line, every other text into paragraphs at blank lines. The
// document tools store the result and find it again by `doc_id`.
//
// Pure functions apart from reading the file; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "parse/doc_chunk_record.h"

namespace doc_parser {

// A Markdown section or a plain-text paragraph is cut once it reaches this
// many bytes.
inline constexpr std::size_t kMaxChunkBytes = 1600;
// Data rows per CSV chunk; each chunk repeats the header line.
inline constexpr std::size_t kCsvRowsPerChunk = 20;

using DocChunkRow = parser::DocChunk;

struct ChunkedDocument {
  std::string doc_id;
  std::string source_file;  // the path exactly as passed in
  std::string title;        // the path's file name; empty when it has none
  std::uint64_t chunk_count = 0;
  std::vector<DocChunkRow> chunks;  // in chunk order
};

// Reads the file whole (it must be valid UTF-8) and cuts it by the rules its
// extension selects: "md" and "markdown" Markdown, "csv" CSV, anything else
// (also an upper-case "MD") plain text. Only reading can fail; an empty file
// gives a document without chunks.
base::Result<ChunkedDocument> chunk_document(const std::filesystem::path& path,
                                             const std::filesystem::path& project_root);

// The id a document is stored under: the path without the root prefix (a
// plain text test) and leading "/", every character that is neither a letter
// nor a digit replaced by "_", then "_" trimmed from both ends. So
// docs/guide/setup.md gives docs_guide_setup_md. Never fails.
std::string doc_id(std::string_view path, std::string_view project_root);

// One chunk: the raw text trimmed, id = doc_id + "_" + chunk_index, and
// token_count = the trimmed byte length / 4.
DocChunkRow make_chunk(std::string_view doc_id, std::string_view source_file, std::uint64_t chunk_index,
                       std::string_view heading, std::string_view raw_text, std::string_view chunk_type);

}  // namespace doc_parser
