// The export document that travels beside a feature's git bundle
// (`<base>.corvelle` next to `<base>.corvelle.bundle`): the bundle's file
// name and the book. It is built as one dynamic object, so both its own
// keys and the book's come out in ascending key order.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "books/book_record.h"

namespace books {

struct ExportDocument {
  Corvelle book;
  // The document's folder ("." when it has none) joined with "bundle"'s
  // text, or with "" when that key is missing or not a string.
  std::filesystem::path bundle_path;
};

// Pretty text: "bundle" (the last component of `bundle_path`, "" when it
// has none) then "corvelle".
std::string export_document_text(const Corvelle& book, const std::filesystem::path& bundle_path);

// Reads a document's text; `document_path` places the bundle. A document
// that is not an object or has no "corvelle" fails with "invalid type:
// null, expected struct Corvelle".
base::Result<ExportDocument> read_export_document_text(std::string_view text,
                                                       const std::filesystem::path& document_path);

base::Status write_export_document(const std::filesystem::path& document_path, const Corvelle& book,
                                   const std::filesystem::path& bundle_path);
base::Result<ExportDocument> read_export_document(const std::filesystem::path& document_path);

}  // namespace books
