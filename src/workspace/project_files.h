// Names of the per-project files this layer owns, the legacy names still
// read, the store-name vocabulary of `.cvn.json`, and the default text of
// the ignore file.
#pragma once

#include <string>
#include <string_view>

namespace workspace {

inline constexpr std::string_view kConfigFileName = ".cvn.json";
inline constexpr std::string_view kLegacyConfigFileName = ".dedi-divur.json";
inline constexpr std::string_view kIgnoreFileName = ".cvnignore";
inline constexpr std::string_view kLegacyIgnoreFileName = ".cvignore";

// The lock every writer of project files holds while it writes, in the
// project's `.cvn` folder: the edit tools, and whoever must stop a process
// of the program without tearing its write.
inline constexpr std::string_view kWriterLockName = "writer.lock";

// The file spells the store "local" or "shared" (aliases "embedded" and
// "server"); in memory it is "datalog" or "falkor". Other texts, letter
// case included, are kept as read.
std::string backend_from_file(std::string_view text);
// "falkor" is written "shared", everything else "local".
std::string_view backend_for_file(std::string_view backend);

// The ignore file written for a folder that has none (31 lines).
std::string_view default_ignore_text();
// The variant written by `cvn init`: without the tooling block.
std::string_view init_ignore_text();

}  // namespace workspace
