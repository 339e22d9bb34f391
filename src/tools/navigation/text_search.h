// `code_grep`: a text search of the project's files with rg (grep where rg
// cannot be started), its matches ranked so that lines defining the
// searched name come first, or returned as printed.
//
// The search program runs with an explicit argument list, the pattern
// after "-e", and a time-out after which its process group is killed. A
// pattern longer than 16 KiB is refused with a clear message. It
// needs no graph; where the server has one, the lines on which the graph
// puts a definition's name are definitions whatever keyword they begin
// with (a C function, a Java method). Safe from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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
  std::int32_t kind_points = 0;  // the part of the score its kind gave
};

// Where the code graph says a definition whose name holds the pattern is
// written: the one-based lines of its file its name may stand on (its
// first lines: a C function's return type may come a line before its
// name), its name as the code writes it, and the kind a hit there shows.
struct DefinitionSite {
  std::string file;  // stored form, "./src/a.c"
  std::uint32_t first_line = 0;
  std::uint32_t last_line = 0;
  std::string name;
  std::string kind;
};

// The sites of the definitions whose name holds the (literal) pattern in
// any letter case, among the files `searched` accepts; none when no graph
// can tell.
using DefinitionSites =
    std::function<std::vector<DefinitionSite>(std::string_view pattern,
                                              const std::function<bool(std::string_view file)>& searched)>;

// With a request, the search runs as its child: it stops when the request
// is given up or cancelled, instead of running on to its own time-out.
// With `sites`, ranked hits on a definition's name line are definitions.
mcp::ToolResult handle_code_grep(const std::filesystem::path& root, const nlohmann::json& arguments,
                                 const mcp::RequestContext* request = nullptr,
                                 const DefinitionSites* sites = nullptr);

// Makes a definition of each site's first hit that holds the site's name
// as a word within its lines: its kind is the site's, and its score takes
// a definition's points in place of those its text gave. Hits keep their
// order; a site whose lines have no such hit changes nothing.
void mark_definition_sites(std::vector<GrepHit>& hits, const std::vector<DefinitionSite>& sites);

// Outputs larger than this are ranked in pieces of about this size on a
// few threads; smaller ones on the calling thread.
inline constexpr size_t kGrepChunkBytes = size_t{1} << 20;

// The matching lines of one file that are counted; the search asks for
// one more, so a file that has more is known and the answer says so.
inline constexpr size_t kMaxMatchesPerFile = 100;

// The hits of the search program's output for the pattern, in output
// order. The result does not depend on `chunk_bytes`; tests pass a small
// one to split small outputs.
//
// A hit's kind comes from how its code begins: a declaration keyword
// (after modifiers such as "pub" or "export") that is a word at the start,
// not anywhere in the line ("a subclass of" declares nothing). Comment and
// docstring lines are usages and rank below code.
std::vector<GrepHit> grep_hits(std::string_view output, std::string_view pattern,
                               size_t chunk_bytes = kGrepChunkBytes);

// Best first; a stable sort keeps output order among equal scores.
void sort_hits_by_score(std::vector<GrepHit>& hits);

// grep_hits, sorted by score.
std::vector<GrepHit> rank_grep_hits(std::string_view output, std::string_view pattern,
                                    size_t chunk_bytes = kGrepChunkBytes);

// Keeps the first `cap` hits of each file (hits in output order) and
// returns the files that had more, in order of their first hit.
std::vector<std::string> keep_first_hits_per_file(std::vector<GrepHit>& hits, size_t cap);

// Keeps the definition hits for "def", the others for "usage", every hit
// for any other kind; the order of the rest is kept.
void filter_hits_by_kind(std::vector<GrepHit>& hits, std::string_view kind);

void register_text_search_tool(mcp::ToolTable& table);

}  // namespace handlers_core
