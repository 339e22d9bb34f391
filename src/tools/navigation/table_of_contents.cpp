// The table of contents; see table_of_contents.h.
#include "tools/navigation/table_of_contents.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "parse/line_base.h"
#include "mcp/graph_tables.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/listing_facts.h"
#include "tools/navigation/unmatched_path.h"
#include "tools/navigation/listing_pages.h"

namespace handlers_core {
namespace {

std::string_view marker_of(std::string_view node_type) {
  if (node_type == "FUNCTION") return " F";
  if (node_type == "CLASS" || node_type == "STRUCT") return " C";
  if (node_type == "METHOD") return "  M";
  return "  .";
}

std::string rule() {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "─";
  return text;
}

}  // namespace

std::string toc_display_name(std::string_view file_path) {
  // The whole root-relative path: dropping its first folder ("src/") made
  // ./src/x.py and ./tests/x.py one line "x.py", and a project's top files
  // and its folders' files read alike.
  std::string_view path = file_path;
  while (path.starts_with("./")) path.remove_prefix(2);
  return std::string(path);
}

namespace {

// One file's lines in the full form: its name line and its symbols in line
// order, from `skip` on. With `fit` set, the lines stop where the text
// would pass `budget` (after one symbol at least), and `cut_at` says how
// many symbols were written.
struct FileBlock {
  std::string text;
  std::uint64_t symbols = 0;   // the file's listed symbols in all
  std::uint64_t cut_at = 0;    // the index of the first symbol not written
  bool complete = true;
};

FileBlock full_block(const mcp::SnapshotNodes& nodes, const FileFacts& file, std::string_view name,
                     std::uint64_t skip, bool fit, std::size_t room) {
  // Only the shown files' symbols are put in line order: what the file
  // defines, as every listing shows it. Not its imports: an IMPORT node is
  // one for the whole project, lineless, kept under whichever file wrote
  // it last, so it would show at line 1 of one importer and of no other.
  std::vector<mcp::KeptNode> list;
  list.reserve(file.listed.size());
  for (std::uint32_t index : file.listed) list.push_back(nodes.node(index));
  std::stable_sort(list.begin(), list.end(),
                   [](const mcp::KeptNode& a, const mcp::KeptNode& b) { return a.start_line < b.start_line; });
  FileBlock block;
  block.symbols = list.size();
  block.text = skip == 0 ? fmt::format("{}\n", name)
                         : fmt::format("{} (from symbol {} of {})\n", name, skip + 1, list.size());
  std::uint64_t at = std::min<std::uint64_t>(skip, list.size());
  for (; at < list.size(); ++at) {
    const mcp::KeptNode& row = list[at];
    std::string line = fmt::format("  {} {} [{}:{}]\n", marker_of(row.node_type), row.name,
                                   graph::display_line(row.start_line, row.node_type),
                                   graph::display_line(row.end_line, row.node_type));
    if (fit && at > skip && block.text.size() + line.size() > room) {
      block.complete = false;
      break;
    }
    block.text += line;
  }
  block.cut_at = at;
  block.text += "\n";
  return block;
}

}  // namespace

mcp::ToolResult handle_code_toc(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::optional<std::string> filter = optional_text(arguments, "path");
  const bool compact = boolean_or(arguments, "compact", true);
  const PageWindow window = page_window(arguments, 30);
  // Where the first listed file's table continues, after a page that was
  // cut inside it.
  const std::uint64_t symbol_offset = as_count(integer_or(arguments, "symbol_offset", 0));

  return mcp::answer_from_tables(state, "code_toc", {}, [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
    const mcp::SnapshotNodes& nodes = tables.nodes();
    const std::shared_ptr<const ListingFacts> facts = listing_facts(tables);

    std::vector<std::uint32_t> files;
    std::uint64_t symbols = 0;
    const std::string_view named = filter ? file_named_by(nodes, *facts, *filter) : std::string_view();
    for (std::uint32_t file : facts->sorted_files) {
      if (filter && (named.empty() ? nodes.file_path(file).find(*filter) == std::string_view::npos
                                   : nodes.file_path(file) != named))
        continue;
      files.push_back(file);
      symbols += facts->files[file].symbols;
    }

    const std::uint64_t file_count = files.size();
    const std::uint64_t first = window.offset;
    const std::uint64_t page = window_size(window, file_count);
    const std::size_t budget = listing_budget(state);

    // The page stops early when the next entry would pass the budget; the
    // hint then names the offset that continues it.
    std::string body;
    std::uint64_t shown = 0;
    std::string continuation;
    for (std::uint64_t i = first; i < first + page; ++i) {
      const FileFacts& file = facts->files[files[i]];
      const std::string name = toc_display_name(nodes.file_path(files[i]));
      if (compact) {
        std::string line = fmt::format("{} ({} symbols)\n", name, file.symbols);
        if (shown > 0 && body.size() + line.size() > budget) break;
        body += line;
        ++shown;
        continue;
      }
      const bool alone = shown == 0;
      const std::size_t room = budget > body.size() ? budget - body.size() : 0;
      FileBlock block = full_block(nodes, file, name, i == first ? symbol_offset : 0, alone, room);
      if (!alone && body.size() + block.text.size() > budget) break;
      body += block.text;
      ++shown;
      if (!block.complete) {
        continuation = fmt::format("\n... {} more symbols of {} (use offset={} symbol_offset={} to continue)\n",
                                   block.symbols - block.cut_at, name, i, block.cut_at);
        break;
      }
    }
    if (continuation.empty() && first + shown < file_count && shown > 0)
      continuation = fmt::format("\n... {} more files (use offset={} for next page)\n", file_count - first - shown,
                                 first + shown);

    std::string text = "TABLE OF CONTENTS\n";
    if (shown > 0)
      text += fmt::format("Files: {} | Symbols: {} | Showing: {}-{}\n", file_count, symbols, first + 1, first + shown);
    else
      text += fmt::format("Files: {} | Symbols: {} | Showing: none\n", file_count, symbols);
    text += rule() + "\n\n";
    if (shown > 0) text += body;
    else if (file_count == 0 && filter && !filter->empty())
      text += unmatched_path_note(state.root, *filter, nodes, *facts) + "\n";
    else text += empty_page_note(window, file_count, "files") + "\n";
    text += continuation;
    text += "\nUse code_get(name) to read any symbol";
    return text;
  }, arguments.dump());
}

}  // namespace handlers_core
