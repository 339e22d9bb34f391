// Where a Rust file's crate keeps its features: the nearest `Cargo.toml`
// at or above the file's folder, within the indexed tree. Each manifest
// is read once per process, so every file of a crate is read with the
// same features.
//
// Threads: safe; what is read is shared, never changed.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "parse/rust_features.h"

namespace indexing {

// The features of the crate holding the Rust file at `disk_path`, looked
// for up to `root` (the tree's root, included); nullptr when the file is
// no Rust source, no manifest is found, or it declares no feature.
std::shared_ptr<const parser::RustFeatures> rust_crate_features(const std::filesystem::path& disk_path,
                                                                const std::filesystem::path& root);

// What the features of the crate at `root` itself (its own Cargo.toml)
// come to, "" when it has none: part of what the index state records of
// the build a graph was read with, so that an edit of the default
// features reads the tree again at the next start.
std::string rust_root_features_digest(const std::filesystem::path& root);

// After an edit of the Rust file at `parent`: where its `mod` items now
// say otherwise than when it was last read (an item added, removed, or
// under another `#[cfg]`), it is read anew, and the files whose build
// that changes (those it names, and the files below a folder it names)
// are returned, to be read again with their new state. Empty for any
// other edit, or a file no module file's state was read from.
std::vector<std::filesystem::path> rust_modules_settled_anew(const std::filesystem::path& parent,
                                                             const std::filesystem::path& root);

// Reads every manifest again at its next use (a test that edits one).
void forget_rust_crate_features();

}  // namespace indexing
