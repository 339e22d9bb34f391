// `code_grep`: a text search of the project's files with rg (grep where rg
// cannot be started), its matches ranked so that lines defining the
// searched name come first, or returned as printed.
//
// The search program runs with an explicit argument list, the pattern
// after "-e", and a time-out after which its process group is killed. It
// needs no graph and takes no lock. Safe from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_core {

struct GrepHit {
  std::string file;  // as printed, with the project root replaced by "."
  std::string text;  // the matched line, untrimmed
  std::string kind;  // "fn def", "def", "class", "struct", "interface", "type", "var", "import", "usage"
  std::uint32_t line = 0;
  std::int32_t score = 0;
};

mcp::ToolResult handle_code_grep(const std::filesystem::path& root, const nlohmann::json& arguments);

// Outputs larger than this are ranked in pieces of about this size on a
// few threads; smaller ones on the calling thread.
inline constexpr size_t kGrepChunkBytes = size_t{1} << 20;

// The hits of the search program's output for the pattern, best first
// (a stable sort keeps output order among equal scores). The result does
// not depend on `chunk_bytes`; tests pass a small one to split small
// outputs.
std::vector<GrepHit> rank_grep_hits(std::string_view output, std::string_view pattern,
                                    size_t chunk_bytes = kGrepChunkBytes);

// Keeps the definition hits for "def", the others for "usage", every hit
// for any other kind; the order of the rest is kept.
void filter_hits_by_kind(std::vector<GrepHit>& hits, std::string_view kind);

void register_text_search_tool(mcp::ToolTable& table);

}  // namespace handlers_core
