// The file listing; see file_listing.h.
#include "tools/navigation/file_listing.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "index/left_out_summary.h"
#include "index/structure_cache.h"
#include "index/walk_filters.h"
#include "base/atomic_file.h"
#include "parse/header_language.h"
#include "parse/language.h"
#include "mcp/graph_snapshot.h"
#include "tools/navigation/conventions.h"
#include "mcp/graph_tables.h"
#include "tools/navigation/file_groups.h"
#include "tools/navigation/listing_facts.h"
#include "tools/navigation/unmatched_path.h"
#include "tools/navigation/unmatched_path.h"
#include "tools/navigation/listing_pages.h"

namespace handlers_core {
namespace {

struct FastArguments {
  std::string path;
  std::optional<std::string> language;  // lower-cased
  PageWindow window;
};

// What one pass over the cache gathers: its counts and the page.
struct CachePage {
  std::uint64_t total = 0;
  std::uint64_t cached_indexed = 0;
  std::uint64_t matches = 0;
  std::vector<indexing::FileMeta> page;
};

bool language_matches(const indexing::FileMeta& meta, const std::optional<std::string>& language) {
  if (!language) return true;
  return !language->empty() && base::to_lower_unicode(meta.language) == *language;
}

// One pass under the cache's read lock, copying only the page's records,
// so the listing stays quick on a large tree.
CachePage read_cache_page(const indexing::StructureCache* cache, const FastArguments& args) {
  CachePage result;
  if (cache == nullptr) return result;
  cache->for_each_file([&](const indexing::FileMeta& meta) {
    ++result.total;
    if (meta.is_indexed) ++result.cached_indexed;
    if (!language_matches(meta, args.language) || !path_passes_filter(meta.path, args.path)) return;
    const std::uint64_t position = result.matches++;
    if (position >= args.window.offset && position - args.window.offset < args.window.limit)
      result.page.push_back(meta);
  });
  return result;
}

// A graph whose every node is not read for a listing's count: its tables
// are built beside the calls, or (before any were built, a restarted
// server's first minute) its tree's last index saw as many files as make
// the start-up's look outlast a call. Without the second, a restarted
// server's first code_files on the Linux tree read every stored path
// (8.5 s warm, at load 65) only to answer that the graph was still loading.
bool large_graph(const mcp::McpServerState& state) {
  return mcp::graph_is_large(state) || state.startup.files_last_seen() >= mcp::StartupGate::kFilesOutlastingTheWait;
}

// The number of distinct file paths of the graph; none when it cannot be
// read (the listing then falls back on the cache's own count, which the
// watcher keeps as it takes files in). On the embedded store a current
// graph snapshot has counted them already; without one the count is a
// query of its own (building a snapshot here would make the first listing
// after every edit slower than the query), but for a large graph: there
// the query reads every node, 2-11 s a listing on the Linux tree while an
// edit burst is taken in. The graph service, which other clients may
// write, is always asked.
std::optional<std::uint64_t> graph_path_count(mcp::McpServerState& state) {
  bool embedded = false;
  {
    auto graph = lock_backend(state);
    if (!graph) return std::nullopt;
    embedded = !(*graph)->is_graph_service();
  }
  // Lock order: the snapshot before the Backend.
  if (embedded) {
    if (auto kept = mcp::current_file_path_count(state)) return kept;
    if (large_graph(state)) return std::nullopt;
  }
  auto graph = lock_backend(state);
  if (!graph) return std::nullopt;
  auto paths = (*graph)->file_paths();
  if (!paths) return std::nullopt;
  // A node without a path (a taint sink) is no file.
  return static_cast<std::uint64_t>(std::ranges::count_if(*paths, [](const std::string& path) { return !path.empty(); }));
}

// Why a path filter matched no file, on a line of its own ("" with a
// language filter too: the language may be what left the file out). A file
// that matched nothing is no file of the listing.
std::string unmatched_file_note(const mcp::McpServerState& state, const FastArguments& args,
                                const std::function<bool(std::string_view)>& indexed) {
  if (args.path.empty() || args.language) return "";
  return "\n" + unmatched_path_note(state.root, args.path, indexed);
}

std::string fast_listing(mcp::McpServerState& state, const FastArguments& args,
                         std::optional<std::uint64_t> graph_paths) {
  const CachePage cache = read_cache_page(state.structure_cache.get(), args);
  const std::uint64_t indexed = graph_paths.value_or(cache.cached_indexed);
  if (cache.matches == 0)
    return fmt::format("No files found (cache has {} total files, {} indexed){}", cache.total, indexed,
                       unmatched_file_note(state, args, [](std::string_view) { return false; }));

  // The page stops before the output cap would cut it; the hint names the
  // offset of the first file not shown.
  const std::size_t budget = listing_budget(state);
  const std::uint64_t offset = args.window.offset;
  std::string lines;
  std::uint64_t shown = 0;
  for (const indexing::FileMeta& meta : cache.page) {
    // A file the index left out says why, so its absence from the graph
    // is not taken for a file not yet reached.
    std::string why;
    if (!meta.is_indexed)
      if (auto reason = state.structure_cache->left_out_reason(meta.path))
        why = " — left out: " + indexing::left_out_reason_text(*reason);
    std::string line = fmt::format("  {} {} [{}]{}\n", meta.is_indexed ? "✓" : " ",
                                   files_display_path(meta.path, state.root), meta.language, why);
    if (shown > 0 && lines.size() + line.size() > budget) break;
    lines += line;
    ++shown;
  }
  if (shown == 0)
    return fmt::format("Files ({} of {} total, {} indexed, showing none):\n\n{}\n", cache.matches, cache.total,
                       indexed, empty_page_note(args.window, cache.matches, "files"));
  std::string text = fmt::format("Files ({} of {} total, {} indexed, showing {}-{}):\n\n", cache.matches,
                                 cache.total, indexed, offset + 1, offset + shown);
  text += lines;
  if (cache.matches > offset + shown)
    text += fmt::format("\n... {} more files (use offset={} to see next page)\n", cache.matches - (offset + shown),
                        offset + shown);
  return text;
}

// The graph's files, paged like the cache's: without the window and the
// budget a call made before the cache was read (a server just started on
// drivers/net, fs and include) listed all 12,922 files, 805 KB that the
// output cap then cut, whatever `limit` asked.
mcp::ToolResult graph_listing(mcp::McpServerState& state, std::string_view filter, const PageWindow& window,
                              std::string_view asked) {
  return mcp::answer_from_tables(state, "code_files", {}, [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
    const mcp::SnapshotNodes& nodes = tables.nodes();
    const std::shared_ptr<const ListingFacts> facts = listing_facts(tables);

    // Two FILE nodes of one path are two rows, and both show the path's counts.
    std::vector<std::uint32_t> rows;
    for (std::uint32_t node : facts->file_nodes)
      if (path_passes_filter(nodes.node(node).file_path, filter)) rows.push_back(node);
    if (rows.empty()) return std::string("No indexed files found");

    std::string text = fmt::format("Indexed files ({}):\n\n", rows.size());
    const std::uint64_t total = rows.size();
    const std::uint64_t wanted = window_size(window, total);
    if (wanted == 0) return text + empty_page_note(window, total, "files") + "\n";
    const std::size_t budget = listing_budget(state);
    std::uint64_t shown = 0;
    for (; shown < wanted; ++shown) {
      const std::uint32_t node = rows[window.offset + shown];
      const FileFacts& counts = facts->files[nodes.file_index_of(node)];
      std::string line = fmt::format("  {} ({} functions, {} classes)\n",
                                     files_display_path(nodes.node(node).file_path, state.root), counts.functions,
                                     counts.classes);
      if (shown > 0 && text.size() + line.size() > budget) break;
      text += line;
    }
    const std::uint64_t next = window.offset + shown;
    if (total > next)
      text += fmt::format("\n... {} more files (use offset={} to see next page)\n", total - next, next);
    return text;
  }, asked);
}

// The language the cache would name for a graph file: its extension's,
// but a ".h" header or a script of no extension is read, as the index
// read it, so the early listing names what the later one will.
std::string graph_file_language(std::string_view stored, const std::filesystem::path& root) {
  const std::string shown = files_display_path(stored, root);
  const parser::Language by_name = indexing::language_of_name(indexing::path_name(shown));
  if (by_name != parser::Language::Unknown && !shown.ends_with(".h")) return std::string(parser::language_name(by_name));
  if (by_name == parser::Language::Unknown)
    if (const parser::Language script = parser::remembered_script_language(stored); script != parser::Language::Unknown)
      return std::string(parser::language_name(script));
  const std::filesystem::path disk = std::filesystem::path(stored).is_absolute() ? std::filesystem::path(stored) : root / shown;
  const auto content = base::read_file(disk);
  if (!content) return std::string(parser::language_name(by_name));
  const auto extension = indexing::name_extension(indexing::path_name(shown));
  return std::string(parser::language_name(parser::language_of_source(extension.value_or(""), *content)));
}

// The fast listing's answer over the graph's files, for a server whose
// structure cache is not loaded yet (its first moments, while the start-up
// index runs): every file the graph holds is indexed, in the cache's order
// (by path), so an agent that reads the listing's form gets the same form
// before and after the cache is there.
mcp::ToolResult early_fast_listing(mcp::McpServerState& state, const FastArguments& args, std::string_view asked) {
  return mcp::answer_from_tables(state, "code_files", {}, [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
    const mcp::SnapshotNodes& nodes = tables.nodes();
    const std::shared_ptr<const ListingFacts> facts = listing_facts(tables);
    const std::uint64_t total = facts->sorted_files.size();

    struct Row {
      std::string_view path;
      std::string language;
    };
    std::vector<Row> rows;
    std::uint64_t matches = 0;
    for (std::uint32_t file : facts->sorted_files) {
      const std::string_view path = nodes.file_path(file);
      if (!path_passes_filter(path, args.path)) continue;
      // A file's language is read only when the filter or the page needs it.
      std::string language;
      if (args.language) {
        language = graph_file_language(path, state.root);
        if (args.language->empty() || base::to_lower_unicode(language) != *args.language) continue;
      }
      const std::uint64_t position = matches++;
      if (position >= args.window.offset && position - args.window.offset < args.window.limit)
        rows.push_back({path, std::move(language)});
    }
    if (matches == 0)
      return fmt::format("No files found (cache has {} total files, {} indexed){}", total, total,
                         unmatched_file_note(state, args, [&](std::string_view stored) {
                           return lists_file(nodes, *facts, stored);
                         }));

    const std::size_t budget = listing_budget(state);
    const std::uint64_t offset = args.window.offset;
    std::string lines;
    std::uint64_t shown = 0;
    for (Row& row : rows) {
      if (row.language.empty()) row.language = graph_file_language(row.path, state.root);
      std::string line = fmt::format("  ✓ {} [{}]\n", files_display_path(row.path, state.root), row.language);
      if (shown > 0 && lines.size() + line.size() > budget) break;
      lines += line;
      ++shown;
    }
    if (shown == 0)
      return fmt::format("Files ({} of {} total, {} indexed, showing none):\n\n{}\n", matches, total, total,
                         empty_page_note(args.window, matches, "files"));
    std::string text = fmt::format("Files ({} of {} total, {} indexed, showing {}-{}):\n\n", matches, total, total,
                                   offset + 1, offset + shown);
    text += lines;
    if (matches > offset + shown)
      text += fmt::format("\n... {} more files (use offset={} to see next page)\n", matches - (offset + shown),
                          offset + shown);
    return text;
  }, asked);
}

}  // namespace

std::string files_display_path(std::string_view stored, const std::filesystem::path& root) {
  const std::string root_text = base::lossy_utf8(root.native());
  std::string_view path = stored;
  if (path.starts_with(root_text)) path.remove_prefix(root_text.size());
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.starts_with("./")) path.remove_prefix(2);
  return base::lossy_utf8(path);
}

mcp::ToolResult handle_code_files(mcp::McpServerState& state, const nlohmann::json& arguments) {
  FastArguments args;
  args.path = optional_text(arguments, "path").value_or("");
  if (auto language = optional_text(arguments, "language")) args.language = base::to_lower_unicode(*language);
  const bool fast = boolean_or(arguments, "fast", true);
  args.window = page_window(arguments, 50);

  if (!fast) return graph_listing(state, args.path, args.window, arguments.dump());
  const bool cache_has_files = state.structure_cache && state.structure_cache->file_count() > 0;
  const std::optional<std::uint64_t> graph_paths = graph_path_count(state);
  // An empty cache: the graph may know files the cache has not loaded yet.
  // A large graph's paths are not counted: its size says it holds some.
  const bool graph_has_files = graph_paths ? *graph_paths > 0 : large_graph(state);
  if (!cache_has_files && graph_has_files) return early_fast_listing(state, args, arguments.dump());
  return fast_listing(state, args, graph_paths);
}

}  // namespace handlers_core
