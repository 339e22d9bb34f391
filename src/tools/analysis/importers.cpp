// `code_imports`; see importers.h.
#include "tools/analysis/importers.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "mcp/graph_tables.h"
#include "parse/python_root_package.h"
#include "store/datalog_store.h"
#include "tools/analysis/file_importers.h"
#include "tools/navigation/search_child.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/kept_tables.h"
#include "tools/navigation/listing_pages.h"

namespace handlers_analysis {
namespace {

constexpr std::string_view kImportKeywords[] = {"import", "from", "use ", "require"};
constexpr std::string_view kImportSearch = "(import|from|use|require).*";
// What may stand beside a searched name that begins or ends with a name
// character, so that "re" finds `import re` and not `import threading`.
constexpr std::string_view kBeforeName = "(^|[^A-Za-z0-9_$])";
constexpr std::string_view kAfterName = "([^A-Za-z0-9_$]|$)";

// The search pattern for a name already escaped for the search program.
std::string import_pattern(std::string_view name, std::string_view escaped) {
  std::string pattern(kImportSearch);
  if (!name.empty() && base::is_name_byte(name.front())) pattern += kBeforeName;
  pattern += escaped;
  if (!name.empty() && base::is_name_byte(name.back())) pattern += kAfterName;
  return pattern;
}

std::string rule() {
  std::string out;
  for (int i = 0; i < 50; ++i) out += "─";
  return out;
}

std::string found_line(std::size_t count, std::string_view name) {
  return fmt::format("Found {} files importing '{}':\n\n", count, name);
}

std::string none_line(std::string_view name) { return fmt::format("No files import '{}'.\n", name); }

// The first line holding an import keyword and the name, trimmed.
std::optional<std::string> first_import_line(std::string_view text, std::string_view name) {
  for (std::string_view line : base::split_lines(text)) {
    if (!base::contains_as_name(line, name)) continue;
    for (std::string_view keyword : kImportKeywords)
      if (line.find(keyword) != std::string_view::npos) return std::string(base::trim(line));
  }
  return std::nullopt;
}

std::string graph_answer(const std::vector<datalog_store::FileImport>& pairs, std::string_view name) {
  std::map<std::string, std::vector<std::string>> by_file;
  for (const auto& pair : pairs) by_file[pair.file_path].push_back(pair.import_name);
  std::string out = found_line(by_file.size(), name);
  for (const auto& [file, imports] : by_file) {
    out += fmt::format("  📄 {}\n", import_display_path(file));
    for (const std::string& import : imports) out += fmt::format("     → {}\n", base::trim(import));
  }
  return out;
}

std::string rg_answer(const std::filesystem::path& root, const std::vector<std::string_view>& files,
                      std::string_view name) {
  if (files.empty()) return none_line(name);
  std::string out = found_line(files.size(), name);
  for (std::string_view file : files) {
    out += fmt::format("  📄 {}\n", import_display_path(file));
    auto text = base::read_file(root / std::filesystem::path(std::string(file)));
    if (!text) continue;
    if (auto line = first_import_line(base::lossy_utf8(*text), name)) out += fmt::format("     → {}\n", *line);
  }
  return out;
}

std::string grep_answer(const std::string& root_text, const std::vector<std::string_view>& files,
                        std::string_view name) {
  if (files.empty()) return none_line(name);
  std::string out = found_line(files.size(), name);
  for (std::string_view file : files) {
    while (!root_text.empty() && file.starts_with(root_text)) file.remove_prefix(root_text.size());
    while (file.starts_with('/')) file.remove_prefix(1);
    out += fmt::format("  📄 {}\n", file);
  }
  return out;
}

}  // namespace

std::string import_display_path(std::string_view path) {
  std::string_view rest = path;
  while (true) {
    if (rest.starts_with("./")) rest.remove_prefix(2);
    else if (rest.starts_with('/')) rest.remove_prefix(1);
    else break;
  }
  if (rest == ".") rest = {};
  return rest.empty() ? std::string(path) : std::string(rest);
}

namespace {

// A list past `budget` ends at the last importing file that fits, with the
// count left out: cut by the output cap instead, linux/module.h's 1,464
// importers (112 KB) lost their end mid-entry.
std::string within_budget(std::string answer, std::size_t budget) {
  constexpr std::string_view kEntry = "\n  \U0001f4c4 ";
  if (answer.size() <= budget) return answer;
  const std::size_t cut = answer.rfind(kEntry, budget);
  if (cut == std::string::npos) return answer;
  std::size_t left = 0;
  for (std::size_t at = answer.find(kEntry, cut); at != std::string::npos; at = answer.find(kEntry, at + 1)) ++left;
  answer.resize(cut + 1);
  answer += fmt::format(
      "\n... and {} more file{} not listed: the list passes the answer's size limit. Narrow it with a longer name, or "
      "search one folder with code_grep and its path.\n",
      left, left == 1 ? "" : "s");
  return answer;
}


// Every file's every import as numbers in the tables' node list (the
// file's node, the import's), in the order of their texts (path, then
// import) and each pair of texts once: the rows of the store's join of
// every IMPORTS edge with the nodes, made once per graph generation from
// the kept edges. Every file is read because any file may import the one
// asked for; the join on each call took seconds on a large tree, 8 bytes a
// row kept (about 8 MB on the Linux tree).
struct FileImportRows {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  // False when an id stands for several nodes: the join would pair each of
  // them, so the store answers instead.
  bool whole = true;
};

FileImportRows gather_file_imports(const mcp::GraphTables& tables) {
  FileImportRows out;
  const std::optional<std::uint32_t> imports = tables.relation_index("IMPORTS");
  if (!imports) return out;
  const mcp::SnapshotNodes& nodes = tables.nodes();
  for (const mcp::GraphTables::Edge& edge : tables.edges()) {
    if (edge.relation != *imports) continue;
    const mcp::GraphTables::Endpoint source = tables.endpoint(edge.source);
    const mcp::GraphTables::Endpoint target = tables.endpoint(edge.target);
    if (!source.first_node || !target.first_node) continue;
    if (source.first_node != source.last_node || target.first_node != target.last_node) {
      out.whole = false;
      out.rows.clear();
      return out;
    }
    if (nodes.node(*target.first_node).node_type != "IMPORT") continue;
    out.rows.emplace_back(*source.first_node, *target.first_node);
  }
  const auto texts = [&](const std::pair<std::uint32_t, std::uint32_t>& row) {
    return std::pair{nodes.node(row.first).file_path, nodes.node(row.second).name};
  };
  std::ranges::sort(out.rows, {}, texts);
  const auto same = std::ranges::unique(out.rows, [&](const auto& a, const auto& b) { return texts(a) == texts(b); });
  out.rows.erase(same.begin(), same.end());
  out.rows.shrink_to_fit();
  return out;
}

// The graph's answer from the kept tables, or none when they cannot give
// the store's (no embedded store, tables not to be had).
std::optional<std::string> kept_graph_answer(mcp::McpServerState& state, std::string_view name) {
  auto loaded = handlers_core::kept_tables_with_edges(state);
  if (!loaded || !*loaded) return std::nullopt;
  const std::shared_ptr<const mcp::GraphTables> tables = std::move(*loaded);
  const std::shared_ptr<const FileImportRows> every =
      tables->derived<FileImportRows>("file imports", gather_file_imports);
  if (!every->whole) return std::nullopt;
  const mcp::SnapshotNodes& nodes = tables->nodes();
  const auto pairs_where = [&](const auto& keep) {
    std::vector<datalog_store::FileImport> pairs;
    for (const auto& [file, import] : every->rows) {
      const std::string_view file_path = nodes.node(file).file_path;
      const std::string_view import_name = nodes.node(import).name;
      if (keep(file_path, import_name)) pairs.push_back({std::string(file_path), std::string(import_name)});
    }
    return pairs;
  };
  // A project file's name asks both for the imports that resolve to it
  // and for those that name it.
  if (auto target = named_project_file(state.root, name)) {
    const ImportsOfFile leading(state.root, *target);
    auto pairs = pairs_where([&](std::string_view file, std::string_view text) { return leading.leads(file, text); });
    if (!pairs.empty()) return graph_answer(pairs, name);
  }
  const std::string root_package = parser::python_root_package(state.root);
  auto pairs = pairs_where([&](std::string_view file, std::string_view text) {
    return datalog_store::DatalogStore::import_matches(file, text, name, root_package);
  });
  if (!pairs.empty()) return graph_answer(pairs, name);
  return std::string();
}

mcp::ToolResult imports_answer(mcp::McpServerState& state, const nlohmann::json& arguments,
                               mcp::RequestContext& context) {
  const std::optional<std::string> name = handlers_core::optional_text(arguments, "name");
  if (!name || base::trim(*name).empty()) return std::unexpected(std::string("Missing 'name' argument"));
  // The name is matched as a part of import lines: one with no letter or
  // digit ("." or "/") is part of every relative import of the project.
  if (std::ranges::none_of(*name, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || c == '_' || std::isalnum(byte);
      }))
    return std::unexpected(fmt::format(
        "Invalid 'name' argument: '{}' names no module or export (give one, for example 'os.path' or 'useState')",
        *name));
  std::string out = fmt::format("📦 IMPORTS: '{}'\n{}\n\n", *name, rule());

  if (std::optional<std::string> kept = kept_graph_answer(state, *name)) {
    if (!kept->empty()) return out + *kept;
  } else {
    // Only the graph step needs the lock; the searches run without it, so a
    // long search never holds up a project switch.
    // Without a graph the text search still answers.
    auto access = handlers_core::lock_backend(state);
    if (auto* store = access ? (*access)->embedded_store() : nullptr) {
      // A project file's name asks both for the imports that resolve to it
      // and for those that name it: both come from one read of the edges
      // (each a read of every stored edge, seconds on a large tree).
      std::optional<std::vector<datalog_store::FileImport>> every;
      if (auto target = named_project_file(state.root, *name)) {
        if (auto read = store->every_file_import()) {
          every = std::move(*read);
          auto pairs = imports_of_file(state.root, datalog_store::DatalogStore::imports_matching(*every, ""), *target);
          if (!pairs.empty()) return out + graph_answer(pairs, *name);
        }
      }
      auto pairs = every ? base::Result<std::vector<datalog_store::FileImport>>(
                               datalog_store::DatalogStore::imports_matching(
                                   *every, *name, parser::python_root_package(state.root)))
                         : store->file_imports(*name);
      if (pairs && !pairs->empty()) return out + graph_answer(*pairs, *name);
    }
  }

  const std::filesystem::path root = state.root;
  if (auto rg = handlers_core::run_rg(context, root,
                                      {"-l", "-g", "*.ts", "-g", "*.tsx", "-g", "*.js", "-g", "*.jsx", "-g", "*.py",
                                       "-g", "*.rs", "-g", "*.go"},
                                      import_pattern(*name, base::escape_rg_regex(*name))))
    return out + rg_answer(root, handlers_core::output_lines(rg->output), *name);

  const std::string root_text = base::lossy_utf8(root.string());
  auto grep = handlers_core::run_grep(context, {"-rl", "-E"}, import_pattern(*name, handlers_core::escape_ere(*name)),
                                      {root_text});
  if (!grep || handlers_core::search_failed(*grep))
    return out + fmt::format("Search failed (rg and grep both unavailable). Try: code_grep(\"import.*{}\")\n", *name);
  return out + grep_answer(root_text, handlers_core::output_lines(grep->output), *name);
}

}  // namespace

mcp::ToolResult handle_code_imports(mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext& context) {
  mcp::ToolResult answer = imports_answer(state, arguments, context);
  if (answer) *answer = within_budget(std::move(*answer), handlers_core::listing_budget(state));
  return answer;
}

}  // namespace handlers_analysis
