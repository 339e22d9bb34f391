// Dependency closures and compatibility checks; see dependency_closure.h.
#include "tools/workflow/dependency_closure.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "base/text.h"
#include "parse/header_language.h"
#include "store/quoting.h"
#include "tools/navigation/conventions.h"

namespace closure {
namespace {

// A missing column and a cell that is not a string both read as empty text, so callers need to
// test only for emptiness.
std::string text_cell(const datalog::Row& row, std::size_t column) {
  return column < row.size() && row[column].is_string() ? row[column].as_string() : std::string();
}

// The single way this file queries the store. Read-only mode means that neither the closure nor
// the compatibility check can alter the graph.
base::Result<std::vector<datalog::Row>> read_rows(datalog_store::DatalogStore& store, const std::string& script) {
  auto result = store.run_script(script, datalog::Mode::ReadOnly);
  if (!result) return std::unexpected(result.error());
  return std::move(result->rows);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// An empty project gives "none", so the verdict does not end in an empty pair of brackets.
std::string target_languages_text(const std::vector<std::string>& languages) {
  return languages.empty() ? "none" : joined(languages);
}

}  // namespace

// Goes by the extension alone, in any letter case: `App.TSX` gives "tsx". A path without a dot is
// compared whole, so `Makefile` gives "unknown". A `.h` file is "c" here; `FileLanguages::of`
// reads the header to tell C from C++.
std::string language_of_path(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string extension = base::ascii_lower(dot == std::string_view::npos ? path : path.substr(dot + 1));
  static const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> kLanguages = {
      {{"c", "h"}, "c"},
      {{"rs"}, "rust"},
      {{"py", "pyi"}, "python"},
      {{"ts", "mts", "cts"}, "typescript"},
      {{"tsx"}, "tsx"},
      {{"js", "mjs", "cjs"}, "javascript"},
      {{"jsx"}, "jsx"},
      {{"go"}, "go"},
      {{"rb"}, "ruby"},
      {{"cc", "cpp", "cxx", "hpp"}, "cpp"},
      {{"cs"}, "csharp"},
      {{"php"}, "php"},
      {{"java"}, "java"},
      {{"astro"}, "astro"},
  };
  for (const auto& [extensions, language] : kLanguages)
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) return std::string(language);
  return "unknown";
}

const std::string& FileLanguages::of(const std::string& path) {
  // Each path is settled once per object. Many nodes share a file, and without this a header would
  // be read again for each of them.
  if (auto known = known_.find(path); known != known_.end()) return known->second;
  std::string language = language_of_path(path);
  // Only `.h` is in doubt: `.c` is C by its name, and the other C++ extensions are already told
  // apart.
  if (language == "c" && base::ascii_lower(path).ends_with(".h")) {
    // An unreadable header stays C, as the extension says.
    if (auto text = handlers_core::read_project_file(project_, path); text && parser::reads_as_cpp(*text))
      language = "cpp";
  }
  return known_.emplace(path, std::move(language)).first->second;
}

// Walks the graph breadth first from every node that bears the root's name, so a node is recorded
// at its shortest distance. A failed query ends the walk with the error and no partial closure is
// returned.
base::Result<workflow::DependencyClosure> dependency_closure(datalog_store::DatalogStore& store,
                                                            const std::filesystem::path& project, std::string_view root,
                                                            std::uint64_t depth, std::uint64_t node_cap) {
  FileLanguages languages(project);
  // Zero stands for the default of 200 nodes, not for an unlimited walk; `code_closure` passes 0
  // when `max_nodes` is absent.
  if (node_cap == 0) node_cap = 200;
  workflow::DependencyClosure closure;
  closure.root = std::string(root);
  // Stays "unknown" if no start node has a path, and `check_compat` then finds no matching
  // language.
  closure.language = "unknown";
  auto starts = read_rows(store, 
      fmt::format("?[id, file_path] := *code_node{{id, name: \"{}\", file_path}}", datalog_store::quote_string(root)));
  if (!starts) return std::unexpected(starts.error());
  // Tells an unknown symbol from one that exists and needs nothing; both have an empty node list.
  closure.found = !starts->empty();
  std::unordered_set<std::string> visited;
  std::deque<std::pair<std::string, std::uint64_t>> queue;
  for (const datalog::Row& row : *starts) {
    // The last row with a path names the language.
    if (row.size() > 1 && row[1].is_string()) closure.language = languages.of(row[1].as_string());
    if (row.empty() || !row[0].is_string()) continue;
    std::string id = row[0].as_string();
    // Start nodes count as visited from the outset, so a cycle that leads back to the root adds an
    // edge but does not list the root as its own dependency.
    visited.insert(id);
    queue.emplace_back(std::move(id), 0);
  }
  while (!queue.empty()) {
    // The pair is moved into a new object before `pop_front`, so `id` stays valid after the queue
    // entry is gone.
    auto [id, at] = std::move(queue.front());
    queue.pop_front();
    // A node at the limit is listed but not expanded. With depth 2 the start nodes (0) and their
    // targets (1) are expanded, and nodes at 2 end the walk.
    if (at >= depth) continue;
    const auto quoted = datalog_store::quote_string(id);
    auto rows = read_rows(store, fmt::format(
        "?[src_name, rel, tgt_id, tgt_name, tgt_type, tgt_file] := *code_node{{id: \"{0}\", name: src_name}}, "
        "*code_edge{{source: \"{0}\", target: tgt_id, relation: rel}}, "
        "rel in ['CALLS', 'IMPORTS', 'USES_TYPE', 'EXTENDS', 'IMPLEMENTS'], "
        "*code_node{{id: tgt_id, name: tgt_name, node_type: tgt_type, file_path: tgt_file}}",
        quoted));
    if (!rows) return std::unexpected(rows.error());
    for (const datalog::Row& row : *rows) {
      std::string target = text_cell(row, 2);
      if (target.empty()) continue;
      // Recorded before the visited test: a second way to a known node is still an edge. In a
      // diamond where A needs B and C, and both need D, there are 3 nodes but 4 edges.
      closure.edges.push_back({text_cell(row, 0), text_cell(row, 1), text_cell(row, 3)});
      if (!visited.insert(target).second) continue;
      // Beyond the cap the loop goes on, so the remaining edges of the queued nodes are still
      // recorded, but no further node is listed or expanded. `truncated` is set only when a new
      // node was really turned away; a closure that just fills the cap counts as complete.
      if (closure.nodes.size() >= node_cap) {
        closure.truncated = true;
        continue;
      }
      const std::string file = text_cell(row, 5);
      closure.nodes.push_back({target, text_cell(row, 3), text_cell(row, 4), file, languages.of(file), at + 1});
      // `target` is moved away here, so this has to follow the line above, which still copies it.
      queue.emplace_back(std::move(target), at + 1);
    }
  }
  return closure;
}

std::string render_closure(const workflow::DependencyClosure& closure) {
  // Without a start node there is no language or dependency to report, so this must be answered
  // before the text about a self-contained symbol.
  if (!closure.found) return fmt::format("No symbol named `{}` in this project's graph.", closure.root);
  std::string out = fmt::format("Dependency closure of `{}` [{}] \u2014 {} dep(s){}\n", closure.root, closure.language,
                                closure.nodes.size(), closure.truncated ? ", truncated (node cap hit)" : "");
  if (closure.nodes.empty()) return out + "  (no run-needs dependencies \u2014 self-contained)\n";
  std::set<std::string> other_languages;
  std::size_t foreign = 0;
  for (const auto& node : closure.nodes) {
    // Compared with the root's language as exact text, so "typescript" and "tsx" count as
    // different languages.
    const bool cross = node.language != closure.language;
    if (cross) {
      ++foreign;
      other_languages.insert(node.language);
    }
    out += fmt::format("  d{} {} {} {} {}{}\n", node.depth, base::pad_to_characters(node.name, 28),
                       base::pad_to_characters(node.kind, 10), base::pad_to_characters(node.language, 11), node.file,
                       cross ? "  \u26A0 cross-language" : "");
  }
  out += fmt::format("\n{} edge(s) traversed.\n", closure.edges.size());
  if (foreign > 0)
    out += fmt::format(
        "Reuse gate: {} dep(s) in other language(s) [{}] \u2014 structural port only, not a verbatim copy.\n", foreign,
        joined({other_languages.begin(), other_languages.end()}));
  else
    out += fmt::format("Reuse gate: all deps are {} \u2014 language matches, portable as code.\n", closure.language);
  return out;
}

// Compares a closure, possibly from another project, with the graph in `store`. It first gathers
// the languages that project contains, then looks each dependency up by name, and last words the
// verdict. `project` is needed only to read headers.
base::Result<CompatReport> check_compat(datalog_store::DatalogStore& store, const std::filesystem::path& project,
                                        const workflow::DependencyClosure& closure) {
  CompatReport report;
  report.root = closure.root;
  report.language = closure.language;
  auto files = read_rows(store, "?[file_path] := *code_node{file_path}");
  if (!files) return std::unexpected(files.error());
  std::set<std::string> languages;
  std::vector<std::string> headers;
  for (const datalog::Row& row : *files) {
    std::string path = text_cell(row, 0);
    std::string language = language_of_path(path);
    if (language == "c" && base::ascii_lower(path).ends_with(".h")) headers.push_back(std::move(path));
    // "unknown" is never added, so a closure of unknown language can match no target.
    if (language != "unknown") languages.insert(std::move(language));
  }
  // A project of C++ headers alone speaks C++: its headers are read only
  // when nothing else says so.
  if (closure.language == "cpp" && !languages.contains("cpp")) {
    FileLanguages header_languages(project);
    for (const std::string& header : headers)
      if (header_languages.of(header) == "cpp") {
        languages.insert("cpp");
        // One C++ header settles the question, so the rest need not be read from disk.
        break;
      }
  }
  report.target_languages.assign(languages.begin(), languages.end());
  report.language_match = languages.contains(closure.language);
  for (const auto& node : closure.nodes) {
    // The match is by name alone, whatever the kind or file. A function in the closure and a class
    // of the same name in the target count as satisfied, which is why the report shows the
    // target's kind beside the dependency's own.
    auto rows = read_rows(store, fmt::format("?[node_type] := *code_node{{name: \"{}\", node_type}}",
                                            datalog_store::quote_string(node.name)));
    if (!rows) return std::unexpected(rows.error());
    CompatDep dep{node.name, node.kind, node.language, std::nullopt, false};
    if (!rows->empty() && !rows->front().empty() && rows->front()[0].is_string()) {
      dep.satisfied = true;
      // If several nodes share the name, the first row supplies the kind.
      dep.target_kind = rows->front()[0].as_string();
      report.satisfied.push_back(std::move(dep));
    } else {
      report.missing.push_back(std::move(dep));
    }
  }
  const std::size_t s = report.satisfied.size(), m = report.missing.size();
  // The language decides between the two verdicts; the counts only fill in the first. With 3
  // dependencies found and 2 missing it reads "3 of 5 dep(s) already in target, 2 must be ported".
  // On a language mismatch both lists are still filled and rendered.
  report.verdict =
      report.language_match
          ? fmt::format("Portable ({} match): {} of {} dep(s) already in target, {} must be ported.", report.language, s,
                        s + m, m)
          : fmt::format("Not portable: target project has no {} code (languages: {}).", report.language,
                        target_languages_text(report.target_languages));
  return report;
}

std::string render_compat(const CompatReport& report) {
  const std::string languages = target_languages_text(report.target_languages);
  std::string out = fmt::format("Compatibility of `{}` [{}] against target\n", report.root, report.language);
  out += fmt::format("Language gate: {} \u2014 target speaks [{}]\n", report.language_match ? "MATCH" : "NO MATCH",
                     languages);
  if (report.satisfied.empty()) {
    out += "\nSatisfied deps (reuse target's): (none)\n";
  } else {
    out += fmt::format("\nSatisfied deps (reuse target's) \u2014 {}:\n", report.satisfied.size());
    for (const CompatDep& dep : report.satisfied)
      out += fmt::format("  \u2713 {} {} \u2192 target {}\n", base::pad_to_characters(dep.name, 28),
                         base::pad_to_characters(dep.kind, 10), dep.target_kind.value_or("?"));
  }
  if (report.missing.empty()) {
    out += "\nMissing deps (must port): (none)\n";
  } else {
    out += fmt::format("\nMissing deps (must port) \u2014 {}:\n", report.missing.size());
    for (const CompatDep& dep : report.missing)
      out += fmt::format("  \u2717 {} {} {}\n", base::pad_to_characters(dep.name, 28),
                         base::pad_to_characters(dep.kind, 10), dep.language);
  }
  out += fmt::format("\nVerdict: {}\n", report.verdict);
  return out;
}

}  // namespace closure

namespace handlers_conductor {
namespace {

// A non-negative JSON integer, else none.
std::optional<std::uint64_t> count_argument(const nlohmann::json& arguments, std::string_view key) {
  // Absent, negative, fractional and text values all give none, so the caller falls back to its
  // default and does not reject the call.
  const nlohmann::json* value = handlers_core::argument_value(arguments, key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // The sign is checked before the cast, because -1 would become an enormous count.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

// Settles the arguments before it asks for the backend, so a call without a symbol does not wait
// for the lock. The JSON form is the one to hand to `code_compat_check` in the target project.
mcp::ToolResult code_closure(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
  const auto given = handlers_core::optional_text(arguments, "symbol");
  const std::string symbol = given ? std::string(base::trim_white_space(*given)) : std::string();
  if (symbol.empty()) return std::unexpected("Missing symbol \u2014 the root to compute the dependency closure for");
  const auto depth_argument = count_argument(arguments, "depth");
  // Absent means 4, zero is raised to 1 and larger values stop at 12, so 30 gives 12.
  const std::uint64_t depth = !depth_argument ? 4 : *depth_argument == 0 ? 1 : std::min<std::uint64_t>(*depth_argument, 12);
  const std::uint64_t cap = count_argument(arguments, "max_nodes").value_or(0);
  const nlohmann::json* as_json_value = handlers_core::argument_value(arguments, "as_json");
  // Anything but a JSON true, including the string "true", selects the readable text.
  const bool as_json = as_json_value && as_json_value->is_boolean() && as_json_value->get<bool>();
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  // The pointer is obtained through `access`, so `access` must stay in scope for as long as the
  // store is used.
  datalog_store::DatalogStore* store = (*access)->embedded_store();
  if (!store) return std::unexpected("code_closure is only available on the local Datalog backend (the default).");
  // The variable hides the namespace of the same name, yet `closure::` still works below, because
  // a name before `::` is not looked up among variables.
  auto closure = closure::dependency_closure(*store, state.root, symbol, depth, cap);
  if (!closure) return std::unexpected(closure.error().message());
  return as_json ? closure->to_json_pretty() : closure::render_closure(*closure);
}

mcp::ToolResult code_compat_check(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext&) {
  const nlohmann::json* argument = handlers_core::argument_value(arguments, "closure");
  if (!argument) return std::unexpected("Missing closure \u2014 the JSON output of code_closure (as_json=true)");
  // Parsed before the backend is locked, so a malformed closure is turned down without waiting for
  // the graph.
  auto closure = workflow::closure_from_argument(*argument);
  if (!closure) return std::unexpected(closure.error().message());
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  datalog_store::DatalogStore* store = (*access)->embedded_store();
  if (!store) return std::unexpected("code_compat_check is only available on the local Datalog backend (the default).");
  auto report = closure::check_compat(*store, state.root, *closure);
  if (!report) return std::unexpected(report.error().message());
  return closure::render_compat(*report);
}

}  // namespace handlers_conductor
