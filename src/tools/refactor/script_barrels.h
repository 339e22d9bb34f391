// Relative module specifiers of TypeScript and JavaScript files, and the
// barrels that re-export a module whole (`export * from './common'`),
// followed to any depth: a file importing a name from a barrel of barrels
// takes it from the module at the end of the chain.
//
// Reads the files it follows from disk; holds no state between calls.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace handlers_refactor {

// The canonical form of `path`, or none where it does not resolve (a file
// not written yet).
std::optional<std::filesystem::path> canonical_of(const std::filesystem::path& path);

// The ending of a specifier that TypeScript reads as its source's ending
// (ESM projects import "./a.js" for "./a.ts"), or empty.
std::string_view script_ending(std::string_view specifier);

// The canonical file a relative specifier names from `folder` ("./a",
// "./a.js" for a.ts, "./lib" for lib/index.ts), or none.
std::optional<std::filesystem::path> resolve_script_specifier(const std::filesystem::path& folder,
                                                              std::string_view specifier);

// Whether `barrel` (canonical) re-exports `file` whole: by an `export *
// from` naming it, or naming another barrel that does, at any depth. A
// cycle of barrels ends the walk. A file not written yet is named by its
// path without the ending. A namespace re-export (`export * as ns`) names
// the module under ns alone and is not followed.
bool re_exports_whole(const std::filesystem::path& barrel, const std::filesystem::path& file);

}  // namespace handlers_refactor
