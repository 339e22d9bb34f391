// Where a configured C tree keeps its build configuration: the
// `include/generated/autoconf.h` a Kconfig build (Linux's `make
// defconfig`, `make oldconfig`) writes below its root. The indexer reads
// it once per process and root, so every file of a run is read with the
// same values, and records its digest in the index state: a graph read
// with other values (or none) is indexed again whole at the next start.
// With it are read the names of capitals the tree's headers define as
// object-like macros that call (BuildConfiguration::header_calling_
// constants), part of the digest alike: an edit that adds or drops one
// counts from the next start, as an edit of autoconf.h does.
//
// Threads: safe; the configuration is shared, never changed once read.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "parse/build_configuration.h"

namespace indexing {

// The configuration of the tree at `root`, or nullptr when it has none
// (no such header, or one that defines no `CONFIG_` value: the graph is
// read as before) or `root` is empty.
std::shared_ptr<const parser::BuildConfiguration> build_configuration_at(const std::filesystem::path& root);

// Reads every root's configuration again at its next use. A process
// reads one configuration a root for its whole life, so that what its
// runs record is what they read with; one that knows the tree was
// configured again since (a test) starts over here.
void forget_build_configurations();

// Its digest, "" for none: what the index state records. A Rust crate's
// default features at `root` (rust_crate_features.h) count as part of it.
std::string build_configuration_digest(const std::filesystem::path& root);

// The root a file's stored form (`./a/b.c`) and its path on disk name, or
// empty when the path does not end in it.
std::filesystem::path root_of_stored(const std::filesystem::path& disk_path, std::string_view key);

}  // namespace indexing
