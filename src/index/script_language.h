// The language of a file a walk meets on the disk: its name's, or for a
// name with no extension (`bin/deploy`, git's `git-sh-setup`) the one the
// interpreter of its `#!` line names. Only such files are opened, and only
// their first bytes read, so the walks stay listings-only for every file
// with an extension.
#pragma once

#include <filesystem>
#include <string_view>

#include "index/walk_filters.h"
#include "parse/language.h"

namespace indexing {

// Unknown for a file that cannot be opened as a regular file (links are
// not followed), or whose first line names no interpreter cvn reads.
parser::Language language_of_file(std::string_view name, const std::filesystem::path& disk_path);

// should_index_path for a file of the disk, with its language as
// language_of_file finds it; a script chosen by its first line is
// remembered under its stored path (parser::remember_script_language), and
// stays chosen once it is gone from the disk, so that its removal is seen.
bool should_index_file(std::string_view relative, const IgnorePatterns& patterns,
                       const std::filesystem::path& disk_path, const EntryLookup& exists);

}  // namespace indexing
