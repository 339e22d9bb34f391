// The notes `code_annotate` keeps on symbol names, read where a symbol is
// shown: one JSON object of name -> note in `.cvn/annotations.json` (or the
// legacy `.dedi-divur/annotations.json` while only that one exists). The
// writer lives with the tool (quality/annotations.h); reading is here so
// that code_signature, which the tool promises shows the note, reads the
// same file the same way.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace handlers_core {

// The file notes are read from and written to, chosen afresh each call.
std::filesystem::path annotations_path(const std::filesystem::path& root);

// Sorted keys: the file diffs cleanly and a view lists names in a stable order.
using AnnotationNotes = std::map<std::string, std::string>;

struct LoadedAnnotations {
  AnnotationNotes notes;
  bool unreadable = false;  // the file exists but does not hold notes
};

// A missing file holds no notes; one that is not an object of strings is
// `unreadable` (its notes are then empty); an I/O failure or text that is
// not UTF-8 is the error "Failed to read annotations: {}".
std::expected<LoadedAnnotations, std::string> load_annotations(const std::filesystem::path& file);

// The note on `name` in the project's file; none when there is none or the
// file cannot be read.
std::optional<std::string> annotation_of(const std::filesystem::path& root, std::string_view name);

}  // namespace handlers_core
