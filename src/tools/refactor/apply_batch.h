// `code_apply_batch`: a list of line-anchored replacements across project
// files applied as one operation. Every edit is checked in memory first
// (nothing is written when any fails); then the files are snapshotted,
// written, re-parsed, and put back from the snapshot when a write fails or
// a file gained syntax errors. An applied batch is one history line that
// `code_revert` undoes.
//
// The whole call holds the project's WriterLock, from the first read to
// the last write, so concurrent batches never lose each other's edits.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"
#include "tools/refactor/batch_edit_record.h"

namespace handlers_refactor {

// The edits of one file, in input order, and the text they apply to.
struct FileEdits {
  std::vector<refactor::EditSpec> edits;
};

// The new text of a file after its edits (bottom-up by line, ties in input
// order), or the validation messages of the failing edits. `file` names the
// file in the messages.
struct PreparedFile {
  std::string content;
  std::vector<std::string> errors;
};
PreparedFile apply_file_edits(std::string_view file, std::string_view text, std::vector<refactor::EditSpec> edits);

mcp::ToolResult handle_code_apply_batch(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_refactor
