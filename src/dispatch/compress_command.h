// `cvn compress`: runs the MCP server's output compression on a text and
// shows the result with its token counts, or the counts alone.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "mcp/output_compression.h"

namespace main {

// Prints the result; an unreadable input is the error, before any output.
base::Status run_compress(const std::string& input, const std::string& mode, bool stats);

// The compression mode a mode word selects (exact words; every other word,
// "none" included, is smart).
compress::CompressionMode compression_mode_for(const std::string& mode);

// The model name from CV_OLLAMA_MODEL: "llama3.2" when unset or not UTF-8.
std::string ollama_model_from(const char* value);

}  // namespace main
