// See export_document.h.
#include "books/export_document.h"

#include "base/atomic_file.h"
#include "records/record_file.h"
#include "records/json_writer.h"
#include "records/path_text.h"

namespace books {

// Writes and reads the JSON document that pairs a book with its bundle. Only the last component of
// the bundle path is stored, and reading joins it to the folder of the document being read, so the
// two files can be moved together. The writer also uses the reader, to judge the text already at
// the target path.
std::string export_document_text(const Corvelle& book, const std::filesystem::path& bundle_path) {
  nlohmann::json document = nlohmann::json::object();
  // A name with no faithful UTF-8 form is written as "", like a missing one.
  const auto name = bundle_path.filename();
  document["bundle"] = records::check_path_is_utf8(name) ? name.string() : std::string();
  document["corvelle"] = book.to_json_value();
  return records::write_dynamic(document, true);
}

base::Result<ExportDocument> read_export_document_text(std::string_view text,
                                                       const std::filesystem::path& document_path) {
  auto parsed = records::parse_dynamic(text);
  if (!parsed) return std::unexpected(parsed.error());
  // A missing member leaves its value null, so the decoder below reports the absent book and no
  // separate check is needed here.
  nlohmann::json record;  // null unless the document holds the member
  nlohmann::json bundle;
  if (parsed->is_object()) {
    if (auto it = parsed->find("corvelle"); it != parsed->end()) record = *it;
    if (auto it = parsed->find("bundle"); it != parsed->end()) bundle = *it;
  }
  auto book = Corvelle::from_json_value(record);
  if (!book) return std::unexpected(book.error());
  std::filesystem::path folder = document_path.parent_path();
  // A bare `a.corvelle` has an empty parent path; with "." its bundle becomes
  // `./a.corvelle.bundle`.
  if (folder.empty()) folder = ".";
  return ExportDocument{std::move(*book), folder / (bundle.is_string() ? bundle.get<std::string>() : std::string())};
}

base::Status write_export_document(const std::filesystem::path& document_path, const Corvelle& book,
                                   const std::filesystem::path& bundle_path) {
  const auto text = export_document_text(book, bundle_path);
  // The predicate tells whether the old text reads as an export document; a parse error or an
  // undecodable book gives false.
  return records::replace_record_file(document_path, text, [&](std::string_view old) {
    return read_export_document_text(old, document_path).has_value();
  });
}

base::Result<ExportDocument> read_export_document(const std::filesystem::path& document_path) {
  auto text = base::read_file(document_path);
  if (!text) return std::unexpected(text.error());
  return read_export_document_text(*text, document_path);
}

}  // namespace books
