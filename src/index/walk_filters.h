// The pure decisions of the indexing walks: which paths a walk leaves out,
// and the small environment-driven settings the indexing road reads.
//
// Every filter takes a path relative to the project root ("src/a.py", no
// "./" prefix, "/" separators), never an absolute one: folders above the
// root must not decide anything (a project under ~/build/ or ~/.work/ is
// indexed like any other). Built-in folder names and plain ignore patterns
// are compared with whole path components, so "dist" prunes dist/ but not
// distance.py. A pattern of at least two characters that begins with "*."
// is a suffix pattern, compared with the end of the file name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/build_output.h"
#include "parse/language.h"

namespace indexing {

using IgnorePatterns = std::vector<std::string>;

// Last component of a relative path ("" for the root).
std::string_view path_name(std::string_view relative);
// The text after the last "." of `name`; nothing when there is no "." or the
// only "." is the first character (".env").
std::optional<std::string_view> name_extension(std::string_view name);
// The language of a file name by its extension (a go.mod is Go's);
// Unknown without one.
parser::Language language_of_name(std::string_view name);

// True when one ignore pattern excludes `relative`. A pattern that is just
// "target" or "build" excludes nothing by itself: it names the output of
// the tools that write there, which the walks leave out by what the folder
// shows (build_output.h), so that source kept under those names stays in.
// Any other spelling ("build/", "/target", "tools/build") is a plain name.
bool pattern_excludes(std::string_view pattern, std::string_view relative);

// Whether a component of `relative` is hidden (".github/ci.py",
// "src/.env.js"); "." and ".." are not.
bool has_hidden_name(std::string_view relative);

// The structure-cache scan's filter (directories and files alike, as
// `is_folder` says): what the index run leaves out, so that the next start
// looks at every file the graph holds and the listings show no other: any
// hidden name, the folders left out by name, build output and linked
// worktrees, minified files and bundles, and the ignore patterns.
bool should_skip_scan_path(std::string_view relative, bool is_folder, const IgnorePatterns& patterns,
                           const EntryLookup& exists);

// The watcher's filter for one file: no hidden component, none of the
// dependency and build folders, no ignore pattern, not minified, and a
// known language by its name (a script of no extension is known by its
// first line: should_index_file, script_language.h).
bool should_index_path(std::string_view relative, const IgnorePatterns& patterns, const EntryLookup& exists);
// The same without the language.
bool passes_index_filters(std::string_view relative, const IgnorePatterns& patterns, const EntryLookup& exists);

// Whether a file or folder name (or a path of them), as the file system
// gives it, can be a key of the graph: valid UTF-8. A name that is not can
// be neither stored faithfully (the graph's texts are UTF-8) nor found
// again from its stored text, so every walk and the watcher leave it out.
bool has_keyable_name(std::string_view raw);

// Folders the index run never enters (hidden ones aside), root-relative:
// the skipped names, build output by what the folder shows, and a linked
// worktree of the repository (linked_worktree.h).
bool is_collection_skipped_folder(std::string_view folder, const EntryLookup& exists);

// Whether a folder along root-relative `relative` (the last component not
// counted) holds a linked worktree: for the watcher's events, which may
// come from a folder it took in before git wrote the worktree's `.git`.
// The walks prune such a folder and never ask this of its files.
bool lies_in_linked_worktree(std::string_view relative, const EntryLookup& exists);

// Directory pruning of the watcher's walks, root-relative: the folders the
// index run never enters (hidden ones, the skipped names, build output, a
// linked worktree, a plain ignore pattern equal to the name), so that the watcher follows
// every folder whose files the graph holds. A folder inside build output
// counts as output, as the index run never reaches it.
bool is_skipped_dir(std::string_view folder, const IgnorePatterns& patterns, const EntryLookup& exists);

// Minified files and bundles by name (".min.js", ".bundle.ts", ...).
bool is_minified_name(std::string_view name);

// `CVN_MAX_FILE_BYTES` as an unsigned decimal number (a leading "+" is
// accepted, nothing is trimmed); 2000000 when unset or not a number.
std::uint64_t max_file_bytes();

// A boolean switch: unset, empty or any other text is on; "0", "no",
// "off" and "false" (trimmed, any letter case) are off.
bool env_flag_on(const char* name);

// True when MemAvailable in `meminfo` is below `CV_EMBED_MIN_MEM_MB`
// (default 600) mebibytes; false when the file or its line is unreadable.
bool low_memory_for_embeddings(const std::filesystem::path& meminfo = "/proc/meminfo");

// The nearest ancestor of `file` (the path itself not tested) holding a
// `.cvn` folder, or failing that at the same level a `.git` folder.
std::optional<std::filesystem::path> find_project_root(const std::filesystem::path& file);

}  // namespace indexing
