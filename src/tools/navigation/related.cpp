// `code_related`; see related.h.
#include "tools/navigation/related.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/graph_tables.h"
#include "parse/line_base.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/left_out_files.h"
#include "tools/navigation/namesake_definitions.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

constexpr std::size_t kListedCallNames = 10;
constexpr std::size_t kListedSameFile = 5;
constexpr std::size_t kExtendedCallers = 3;
constexpr std::size_t kNamesPerExtendedCaller = 3;

void append_name_list(std::string& out, std::string_view heading, const std::vector<std::string>& names) {
  if (names.empty()) return;
  out += fmt::format("--- {} ({}) ---\n", heading, names.size());
  for (std::size_t i = 0; i < names.size() && i < kListedCallNames; ++i) out += fmt::format("• {}\n", names[i]);
  if (names.size() > kListedCallNames) out += fmt::format("... and {} more\n", names.size() - kListedCallNames);
  out += "\n";
}


void append_code(std::string& out, const std::filesystem::path& root, const backend::NodeRow& row) {
  auto lines = read_numbered_lines(root, row.file_path, graph::reader_line(row.start_line, row.node_type),
                                   graph::reader_line(row.end_line, row.node_type));
  if (!lines) return;
  out += "--- Code ---\n";
  out += *lines;
  out += "\n\n";
}

void append_extended_context(std::string& out, const backend::Backend& backend, const std::vector<std::string>& callers) {
  out += "\n--- Extended context (callers of callers) ---\n";
  for (std::size_t i = 0; i < callers.size() && i < kExtendedCallers; ++i) {
    auto theirs = backend.callers_of(callers[i]);
    if (!theirs || theirs->empty()) continue;
    out += fmt::format("{} ← {}\n", callers[i], fmt::join(first_names(*theirs, kNamesPerExtendedCaller), ", "));
  }
}

void append_knowledge(std::string& out, const backend::Backend& backend, const std::string& name) {
  auto notes = backend.knowledge_about(name);
  if (!notes || notes->empty()) return;
  out += "\n--- Knowledge ---\n";
  for (const backend::KnowledgeRecord& note : *notes) {
    out += knowledge_line(note);
    if (!note.linked_names.empty()) out += fmt::format("  -> {}\n", fmt::join(note.linked_names, ", "));
  }
}

void append_insights(std::string& out, const backend::Backend& backend, const std::string& name) {
  auto insights = backend.recall_insights(name);
  if (!insights || insights->empty()) return;
  out += "\n--- Smelted Insights ---\n";
  for (const backend::InsightRecord& insight : *insights) out += insight_line(insight);
}

// Each calling (or called) function's name once, in the order of its first
// site.
std::vector<std::string> site_names(const std::vector<backend::CallSite>& sites) {
  std::vector<std::string> names;
  for (const backend::CallSite& site : sites)
    if (std::find(names.begin(), names.end(), site.name) == names.end()) names.push_back(site.name);
  return names;
}

backend::NodeRow node_row(const mcp::KeptNode& node) {
  return {std::string(node.id),        std::string(node.name), std::string(node.node_type),
          std::string(node.file_path), node.start_line,        node.end_line};
}

}  // namespace

std::vector<backend::NodeRow> same_file_nodes(const std::vector<backend::NodeRow>& rows,
                                              const backend::NodeRow& found, std::size_t limit) {
  std::vector<backend::NodeRow> out;
  for (const backend::NodeRow& row : rows) {
    if (out.size() >= limit) break;
    if (row.file_path != found.file_path || row.id == found.id) continue;
    if (row.node_type == "FILE" || row.node_type == "IMPORT") continue;
    out.push_back(row);
  }
  return out;
}

std::vector<std::string> first_names(const std::vector<std::string>& names, std::size_t n) {
  return {names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(n, names.size()))};
}

std::string knowledge_line(const backend::KnowledgeRecord& record) {
  return fmt::format("[{}] {}\n", record.subject, record.note);
}

std::string insight_line(const backend::InsightRecord& record) {
  return fmt::format("({}) --[{}]--> ({})  conf={:.2f}\n", record.subject, record.predicate, record.object,
                     record.confidence);
}

mcp::ToolResult handle_code_related(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto name = required_name_parameter(arguments, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  const auto given_depth = depth_argument(arguments, "depth", 1);
  if (!given_depth) return std::unexpected(given_depth.error());
  const std::uint64_t depth = *given_depth;

  return mcp::answer_from_tables(state, "code_related", {}, [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
    const mcp::SnapshotNodes& nodes = tables.nodes();
    // A definition of the name as written comes first: zod's `issue` function
    // is not its `Issue` interface, which an earlier file holds.
    std::optional<std::size_t> found = nodes.first_definition_named(*name);
    if (found) found = function_over_c_tag(nodes, *found);
    if (!found) found = nodes.first_named_ignoring_ascii_case(*name);
    // "Owner.method", as the other symbol tools take it: that class's method,
    // not nothing (a Python method is stored under its own name).
    if (!found)
      if (const std::vector<OwnedMember> members = members_of_owner(nodes, *name, {}, stored_receiver_of(state, nullptr), project_text_of(state));
          !members.empty())
        found = preferred_member(state, nodes, members);
    // A C++ member defined out of its class is stored qualified
    // (`Date::parse`); its bare name finds it, as code_get's does.
    if (!found && name->find("::") == std::string::npos) found = nodes.first_definition_qualified_by(*name);
    if (!found)
      return fmt::format("Symbol '{}' not found. Use code_search to find similar names.", *name) +
             left_out_files_note(state, *name);
    const std::size_t found_index = *found;
    const backend::NodeRow row = node_row(nodes.node(found_index));
    // The calls of the definition shown, not of every symbol of its name:
    // "run" shows one body, and the callers of all the others under it were
    // no callers of that code. Read before the lock below, which the reads
    // take themselves.
    auto caller_sites = store_sites_of_nodes(state, nodes, {found_index}, mcp::CallDirection::callers);
    if (!caller_sites) return std::unexpected(std::move(caller_sites.error()));
    auto callee_sites = store_sites_of_nodes(state, nodes, {found_index}, mcp::CallDirection::callees);
    if (!callee_sites) return std::unexpected(std::move(callee_sites.error()));
    const std::vector<std::string> callers = site_names(*caller_sites);

    auto access = lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    const backend::Backend& backend = **access;

    std::string out = fmt::format("=== {} ({}) ===\n", row.name, row.node_type);
    out += fmt::format("📍 {}:{}-{}\n", row.file_path, graph::display_line(row.start_line, row.node_type),
                       graph::display_line(row.end_line, row.node_type));
    // Each driver's own `static int sd_init`: which one this is, and where
    // the others are, so its callers are not read as the name's.
    const std::string also = namesakes_note(namesake_definitions(nodes, nodes.node(found_index)),
                                            "code_get with file and line reads another");
    out += also.empty() ? "\n" : also.substr(2) + "\n\n";
    append_code(out, state.root, row);

    append_name_list(out, "Callers", callers);
    append_name_list(out, "Calls", site_names(*callee_sites));

    std::vector<backend::NodeRow> neighbours;
    for (std::uint32_t index : nodes.nodes_of_file(nodes.file_index_of(found_index))) {
      if (neighbours.size() >= kListedSameFile) break;
      const mcp::KeptNode other = nodes.node(index);
      if (other.id == row.id || other.node_type == "FILE" || other.node_type == "IMPORT") continue;
      // The flow passes' blocks and variables are statements inside the
      // definitions, and a base's record repeats its class: no neighbours.
      if (nodes.is_pass_node(index) || parser::is_inheritance_marker(other.name)) continue;
      neighbours.push_back(node_row(other));
    }
    if (!neighbours.empty()) {
      out += "--- Same file ---\n";
      for (const backend::NodeRow& other : neighbours)
        out += fmt::format("• {} ({}) :{}\n", other.name, other.node_type, graph::display_line(other.start_line, other.node_type));
    }
    if (depth >= 2 && !callers.empty()) append_extended_context(out, backend, callers);
    append_knowledge(out, backend, row.name);
    append_insights(out, backend, row.name);
    return out;
  });
}

}  // namespace handlers_core
