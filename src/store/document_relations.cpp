// Indexed documents: one doc_meta row per document and one doc_chunk row per
// chunk. A document is replaced in one transaction when the engine offers
// one, so a reader never sees it half removed or half written and a failed
// write leaves the old version in place. Chunk texts, which can be long,
// reach their script as a named parameter rather than a quoted literal, so
// they keep their line breaks and tabs: a section is served as the file
// has it (a code block, a YAML list), not run together on one line.
#include "store/datalog_store.h"

#include <algorithm>

#include "base/unicode_lower.h"
#include "store/quoting.h"
#include "store/store_time.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

using datalog::Row;


// Writes, lists, searches and exports indexed documents by building Datalog scripts and decoding
// the rows they return. A replacement removes the document's old rows, writes its meta row, then
// its chunks, and finally corrects the stored chunk count if it differs from what was written. The
// readers skip rows whose cells don't decode, but pass a failed query on as an error. Rendering
// chunks builds on the search, which filters in memory after reading all of one document's chunks.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A chunk's text as stored: line feeds and tabs kept, every other control
// character (a carriage return, a form feed) a blank, as text_value makes it.
std::string chunk_text_value(std::string_view text) {
  std::string out(text);
  // Each character is replaced in place, so the length stays the same: "a\r\nb" becomes "a \nb".
  // The unsigned cast matters: where char is signed, the bytes of non-ASCII UTF-8 characters are
  // negative and would be blanked too.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') c = ' ';
  return out;
}

std::string chunk_rows_script(std::string_view doc_id) {
  return fmt::format(
      "?[chunk_index, heading, text] := *doc_chunk{{doc_id, chunk_index, heading, text}}, doc_id = \"{}\" :order "
      "chunk_index",
      quote_string(doc_id));
}

}  // namespace

// Wraps the steps in a transaction where one can be had. With no database, or when beginning
// fails, scope stays empty and the steps still run, but nothing rolls them back.
base::Status DatalogStore::replace_document(const DocumentMeta& meta, const std::vector<DocChunkRow>& chunks) {
  std::optional<datalog::Transaction> scope;
  if (datalog::Database* database = engine_->database())
    if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
  base::Status replaced = replace_document_steps(meta, chunks);
  if (!replaced || !scope) return replaced;  // dropping the scope rolls it back
  // The writes count as done only once the commit succeeds, so its failure is reported as the
  // failure of the whole replacement.
  if (auto committed = scope->commit(); !committed) return base::fail("Datalog error: {}", committed.error().one_line());
  return {};
}

// Removal goes by doc_id rather than chunk id and comes before the writes. A put replaces only a
// row with the same key, so a document going from 5 chunks to 3 could otherwise keep rows of its
// old version.
base::Status DatalogStore::replace_document_steps(const DocumentMeta& meta, const std::vector<DocChunkRow>& chunks) {
  (void)execute(fmt::format("{{?[id] := *doc_chunk{{id, doc_id}}, doc_id = \"{}\" :rm doc_chunk {{id}}}}",
                            quote_string(meta.doc_id)));
  (void)execute(fmt::format("{{?[doc_id] := *doc_meta{{doc_id}}, doc_id = \"{}\" :rm doc_meta {{doc_id}}}}",
                            quote_string(meta.doc_id)));
  auto written = execute(fmt::format(
      "{{?[doc_id, source_file, title, chunk_count, indexed_at] <- [[\"{}\", \"{}\", \"{}\", {}, \"{}\"]] :put "
      "doc_meta {{doc_id => source_file, title, chunk_count, indexed_at}}}}",
      quote_string(meta.doc_id), quote_string(meta.source_file), quote_string(meta.title), meta.chunk_count,
      quote_string(now_rfc3339())));
  // A failed meta row ends the replacement before a chunk is written, and the error makes
  // replace_document leave its transaction uncommitted.
  if (!written) return std::unexpected(written.error());

  std::uint64_t stored = 0;
  for (const DocChunkRow& chunk : chunks) {
    auto put = execute(
        fmt::format("{{?[id, doc_id, source_file, chunk_index, heading, text, token_count, chunk_type] <- [[\"{}\", "
                    "\"{}\", \"{}\", {}, \"{}\", $text, {}, \"{}\"]] :put doc_chunk {{id => doc_id, source_file, "
                    "chunk_index, heading, text, token_count, chunk_type}}}}",
                    quote_string(chunk.id), quote_string(chunk.doc_id), quote_string(chunk.source_file),
                    chunk.chunk_index, quote_string(chunk.heading), chunk.token_count, quote_string(chunk.chunk_type)),
        datalog::Params{{"text", datalog::Value(chunk_text_value(chunk.text))}});
    // A chunk that fails to store doesn't stop the loop or fail the call; it is just left out of
    // the count.
    if (put) ++stored;
  }
  // The meta row was written first with the caller's count. If that said 5 and 4 puts succeeded,
  // chunk_count is updated to 4, and the call still returns success.
  if (stored != meta.chunk_count)
    (void)execute(fmt::format("{{?[doc_id, chunk_count] <- [[\"{}\", {}]] :update doc_meta {{doc_id => chunk_count}}}}",
                              quote_string(meta.doc_id), stored));
  return {};
}

base::Result<std::vector<DocumentEntry>> DatalogStore::list_documents() {
  // This script doesn't pass through fmt::format, so its braces are single where the formatted
  // ones double them.
  auto rows = read_rows("?[doc_id, source_file, chunk_count] := *doc_meta{doc_id, source_file, chunk_count}");
  if (!rows) return std::unexpected(rows.error());
  std::vector<DocumentEntry> documents;
  for (const Row& row : *rows) {
    auto doc_id = text_cell(row, 0);
    auto source = text_cell(row, 1);
    auto count = int_cell(row, 2);
    // The strings are moved out only after all three cells have decoded.
    if (doc_id && source && count) documents.push_back({std::move(*doc_id), std::move(*source), *count});
  }
  return documents;
}

// Chunks without a heading are filtered out by the script itself, so the indexes returned can have
// gaps.
base::Result<std::vector<DocHeading>> DatalogStore::document_headings(std::string_view doc_id) {
  auto rows = read_rows(fmt::format(
      "?[chunk_index, heading] := *doc_chunk{{doc_id, chunk_index, heading}}, doc_id = \"{}\", heading != '' "
      ":order chunk_index",
      quote_string(doc_id)));
  if (!rows) return std::unexpected(rows.error());
  std::vector<DocHeading> headings;
  for (const Row& row : *rows) {
    auto index = int_cell(row, 0);
    auto heading = text_cell(row, 1);
    if (index && heading) headings.push_back({*index, std::move(*heading)});
  }
  return headings;
}

// Keeps the chunks whose heading or text contains the query, ignoring case. An empty query is
// found in every text, so it returns all chunks that decode.
base::Result<std::vector<DocSection>> DatalogStore::search_document_chunks(std::string_view doc_id,
                                                                         std::string_view query) {
  auto rows = read_rows(chunk_rows_script(doc_id));
  if (!rows) return std::unexpected(rows.error());
  std::string wanted = base::to_lower_unicode(query);
  std::vector<DocSection> sections;
  for (const Row& row : *rows) {
    auto index = int_cell(row, 0);
    auto heading = text_cell(row, 1);
    auto text = text_cell(row, 2);
    if (!index || !heading || !text) continue;
    // Only lowercased copies are compared; the section returned keeps its original case.
    if (!contains(base::to_lower_unicode(*heading), wanted) && !contains(base::to_lower_unicode(*text), wanted))
      continue;
    sections.push_back({std::move(*heading), *index, std::move(*text)});
  }
  // The script already orders by chunk_index; being stable, this sort leaves chunks with equal
  // indexes in the order they were read.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const DocSection& a, const DocSection& b) { return a.chunk_index < b.chunk_index; });
  return sections;
}

// Renders the sections found by search_document_chunks, in the same order. Heading "Setup" with
// text "Run it." becomes "## Setup", a blank line, then "Run it."; a chunk with an empty heading
// is its text alone.
base::Result<std::vector<std::string>> DatalogStore::document_chunks(std::string_view doc_id, std::string_view query) {
  auto sections = search_document_chunks(doc_id, query);
  if (!sections) return std::unexpected(sections.error());
  std::vector<std::string> rendered;
  for (const DocSection& section : *sections)
    rendered.push_back(section.heading.empty() ? section.text : fmt::format("## {}\n\n{}", section.heading, section.text));
  return rendered;
}

// Reads the document list first, then runs one chunk query per document.
base::Result<std::vector<ExportedDocument>> DatalogStore::export_documents() {
  auto rows = read_rows("?[doc_id, source_file, title] := *doc_meta{doc_id, source_file, title}");
  if (!rows) return std::unexpected(rows.error());
  std::vector<ExportedDocument> documents;
  for (const Row& row : *rows) {
    auto doc_id = text_cell(row, 0);
    auto source = text_cell(row, 1);
    auto title = text_cell(row, 2);
    if (!doc_id || !source || !title) continue;
    auto chunk_rows = read_rows(fmt::format(
        "?[chunk_index, heading, text, token_count, chunk_type] := *doc_chunk{{doc_id, chunk_index, heading, text, "
        "token_count, chunk_type}}, doc_id = \"{}\" :order chunk_index",
        quote_string(*doc_id)));
    // One failed chunk query fails the whole export, so a caller doesn't get a partial list.
    if (!chunk_rows) return std::unexpected(chunk_rows.error());
    // doc_id is moved from here, so this must stay after the chunk query that quotes it.
    ExportedDocument document{std::move(*doc_id), std::move(*source), std::move(*title), {}};
    for (const Row& chunk : *chunk_rows) {
      auto index = int_cell(chunk, 0);
      auto heading = text_cell(chunk, 1);
      auto text = text_cell(chunk, 2);
      auto tokens = int_cell(chunk, 3);
      auto type = text_cell(chunk, 4);
      if (index && heading && text && tokens && type)
        document.chunks.push_back({*index, std::move(*heading), std::move(*text), *tokens, std::move(*type)});
    }
    // A document is exported even when none of its chunks were read or decoded; its chunk list is
    // then empty.
    documents.push_back(std::move(document));
  }
  return documents;
}

}  // namespace datalog_store
