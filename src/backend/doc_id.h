// Document ids for the document tools: an argument may be a document's id
// or the path of its file; both must reach the document the chunker stored.
// Pure; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace backend {

// The id the document chunker gives a file: the path without the root text
// when it begins with it (a byte-wise prefix test), without leading "/",
// every character that is not a Unicode letter or digit made "_", and "_"
// trimmed from both ends. May be empty.
std::string doc_id_from_path(std::string_view path, std::string_view root);

// An argument without ".", "/" and "-" is taken as an id and returned
// unchanged; anything else goes through doc_id_from_path with the root
// ("." when the root is not UTF-8).
std::string doc_id_for_path(const std::filesystem::path& project_root, std::string_view argument);

}  // namespace backend
