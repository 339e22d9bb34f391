// `code_safe_move`: one TypeScript or JavaScript function moved from its
// file to another (with the comment and decorator lines above it), marked
// `export`, and the relative named imports of its importers pointed at the
// new file. What the moved code uses from its old file's top level (its
// exported names, its imports) is imported by the destination; a name
// the old file does not export refuses the move. A dry run (the default)
// only reports.
//
// Nothing is created or written before every check has passed (paths
// confined to the project root, danger zones over the source, the
// destination and every importer). A real run holds the project's
// WriterLock from reading the source to its last write and writes the
// destination, then the importers, then the source, putting back what it
// wrote when a write fails, so the moved block is never lost. Re-exports
// (`export { f } from './a'`) are importers too. After the writes the move
// checks itself (the project's own tsc when a tsconfig.json configures
// one, else a re-parse and an import check of what it wrote) and puts
// every file back when the project no longer checks.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_refactor {

// The module specifier from a folder to a file: "./" or "../" steps, the
// file's remaining components, a final .ts/.js/.tsx/.jsx/.mjs/.cjs removed.
std::string relative_import_path(const std::filesystem::path& folder, const std::filesystem::path& file);

mcp::ToolResult handle_code_safe_move(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_refactor
