// `code_db_lineage`; see db_lineage_tool.h.
#include "tools/analysis/db_lineage_tool.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/lineage/table_access.h"
#include "backend/filtered_rows.h"
#include "base/atomic_file.h"
#include "base/text.h"
#include "tools/navigation/search_child.h"
#include "tools/analysis/taint_tool.h"
#include "tools/navigation/conventions.h"

namespace handlers_analysis {

// Lists the SQL tables that the project's files mention, with the sites of each, or the sites of
// one table when `table` is given. Paths come from the graph, under the lock, and from a search
// for .sql files holding an SQL keyword; if that search fails, the graph's paths are used alone.
// Each file is then read from disk, its table references are extracted, and unique_tables gathers
// them by table name for the report.
mcp::ToolResult handle_code_db_lineage(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& context) {
  const std::optional<std::string> table = handlers_core::optional_text(arguments, "table");
  std::vector<std::string> paths;
  {
    // Only the listing needs the graph; the files are read unlocked.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto stored = backend::node_file_paths(**access);
    if (!stored) return std::unexpected(fmt::format("query_all_nodes failed: {}", stored.error().message()));
    paths = std::move(*stored);
  }
  // Schema files are not code the graph holds: they are found by name.
  if (auto listed = handlers_core::run_rg(context, state.root, {"-l", "-i", "--glob", "*.sql"},
                                          R"(\b(create|alter|drop|insert|update|delete|select)\b)"))
    for (std::string_view line : base::split_lines(listed->output))
      if (!line.empty()) paths.push_back("./" + std::string(line));
  // A path found by both sources in the same spelling is dropped here; different spellings of one
  // file are caught later by the canonical path.
  std::ranges::sort(paths);
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  const std::filesystem::path root = state.root;
  std::set<std::string> seen;
  std::vector<std::pair<std::string, std::vector<db_lineage::TableAccess>>> files;
  for (const std::string& stored : paths) {
    if (stored.empty()) continue;
    // Stored paths may be absolute or relative to the project root; only the relative ones are
    // joined to it.
    const std::filesystem::path full = stored.starts_with("/") ? std::filesystem::path(stored) : root / stored;
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(full, error);
    if (error) canonical = full;
    // "./db/a.sql" and "db/a.sql" have the same canonical path, so the file is read once and its
    // sites are not counted twice. The first spelling in sorted order is the one shown. Where no
    // canonical path can be had, the joined path serves as the key.
    if (!seen.insert(canonical.string()).second) continue;
    const auto text = base::read_file(full);
    // A file that cannot be read, such as one deleted since it was indexed, is skipped and the
    // report goes on without it.
    if (!text) continue;
    std::vector<db_lineage::TableAccess> references = db_lineage::extract_tables(*text, full.string());
    if (!references.empty()) files.emplace_back(analysis_display_path(root, full.string()), std::move(references));
  }

  const auto lineage = db_lineage::unique_tables(files);
  if (lineage.empty()) return std::string("No SQL table references found in the indexed source.");
  if (table) {
    auto found = lineage.find(*table);
    // The name is looked up as given; a miss answers with the known tables, so the caller can pick
    // a spelling that exists.
    if (found == lineage.end()) {
      std::vector<std::string_view> known;
      for (const auto& [name, _] : lineage) known.push_back(name);
      return fmt::format("No references to table '{}'. Known tables: {}", *table, fmt::join(known, ", "));
    }
    std::string out = fmt::format("Table '{}' — {} site(s):\n", *table, found->second.size());
    for (const auto& [path, kind, line] : found->second) out += fmt::format("  [{}] {}:{}\n", kind, path, line);
    return out;
  }
  std::string out = fmt::format("DB lineage: {} table(s)\n", lineage.size());
  for (const auto& [name, sites] : lineage) {
    // Two reads and one write print as "3 site(s) (r2 w1 d0)". A site of another kind would count
    // in the total but in none of the three figures.
    std::size_t reads = 0, writes = 0, ddl = 0;
    for (const auto& [path, kind, line] : sites) {
      if (kind == "read") ++reads;
      else if (kind == "write") ++writes;
      else if (kind == "ddl") ++ddl;
    }
    out += fmt::format("  {}: {} site(s) (r{} w{} d{})\n", name, sites.size(), reads, writes, ddl);
  }
  return out;
}

}  // namespace handlers_analysis
