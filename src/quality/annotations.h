// `code_annotate`: free-text notes on symbol names, kept in one JSON object
// (`.cvn/annotations.json`, or the legacy `.dedi-divur/annotations.json`
// while only that one exists) so they outlive the server and are shared by
// every client of the project.
//
// The notes are the user's: a file that does not parse is copied aside
// before a save replaces it, every save goes through a temporary sibling,
// and load-modify-save runs under the project's writer lock so two saves
// at once both keep their note. Keys are written in byte order.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_quality {

// The file notes are read from and written to, chosen afresh each call.
std::filesystem::path annotations_path(const std::filesystem::path& root);

mcp::ToolResult code_annotate(const std::filesystem::path& root, const nlohmann::json& arguments);

}  // namespace handlers_quality
