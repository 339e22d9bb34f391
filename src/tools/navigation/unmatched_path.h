// What a listing kept to a `path` says when the path matched nothing: an
// empty listing ("0 items in 0 files") reads as a fact about that file,
// while the path is often something the index keeps elsewhere or leaves
// out. The note says what the path is: a symbolic link (the index keeps
// each file once, under its own path), a file the index holds without a
// definition, a file it does not hold, a folder of no indexed file, or no
// path of the project at all.
//
// Reads the file system (status and links only, never file contents);
// safe from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tools/navigation/listing_facts.h"

namespace handlers_core {

// `indexed` answers whether the graph holds a file, asked with its stored
// path ("./pkg/a.py").
std::string unmatched_path_note(const std::filesystem::path& root, std::string_view path,
                                const std::function<bool(std::string_view stored)>& indexed);
// Whether the listing holds the file of a stored path.
bool lists_file(const mcp::SnapshotNodes& nodes, const ListingFacts& facts, std::string_view stored);
// The note, asking the listing's own files.
std::string unmatched_path_note(const std::filesystem::path& root, std::string_view path,
                                const mcp::SnapshotNodes& nodes, const ListingFacts& facts);

}  // namespace handlers_core
