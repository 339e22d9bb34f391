// `code_callees`; see callees.h.
#include "tools/navigation/callees.h"

#include <algorithm>
#include <shared_mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/graph_snapshot.h"
#include "parse/call_rules.h"
#include "parse/language.h"
#include "parse/line_base.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/callers_being_linked.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/indirect_callees.h"
#include "tools/navigation/js_builtins.h"
#include "tools/navigation/left_out_files.h"
#include "tools/navigation/list_filters.h"
#include "tools/navigation/member_calls.h"
#include "tools/navigation/namesake_definitions.h"
#include "tools/navigation/unmatched_file_hint.h"

namespace handlers_core {
namespace {

// 0: in the definition's file; 1: another project file; 2: no file.
int callee_rank(const backend::CallSite& site, std::string_view definition_file) {
  if (site.file_path.empty()) return 2;
  return same_file_match(site.file_path, definition_file) ? 0 : 1;
}

std::string callee_line(const backend::CallSite& site) {
  if (site.file_path.empty()) {
    if (site.call_line > 0) return fmt::format("- {} (called at :{})", site.name, site.call_line);
    return fmt::format("- {}", site.name);
  }
  const auto line = graph::display_line(site.start_line);
  if (site.call_line > 0)
    return fmt::format("- {} ({}:{} ← called at :{})", site.name, site.file_path, line, site.call_line);
  return fmt::format("- {} ({}:{})", site.name, site.file_path, line);
}

std::string hidden_counts(std::uint64_t hidden) {
  return fmt::format("{} external call{} hidden; use include_external=true to show", hidden, plural_ending(hidden));
}

}  // namespace

std::string render_callees(std::string_view name, std::vector<backend::CallSite> sites,
                           std::string_view definition_file, bool include_external) {
  std::uint64_t hidden = 0;
  if (!include_external) {
    std::erase_if(sites, [&](const backend::CallSite& site) {
      const bool hide = site.file_path.empty() && is_js_builtin(site.name);
      if (hide) ++hidden;
      return hide;
    });
  }
  std::ranges::stable_sort(sites, {}, [&](const backend::CallSite& site) { return callee_rank(site, definition_file); });

  if (sites.empty()) {
    if (hidden > 0) return fmt::format("'{}' has no internal callees ({})", name, hidden_counts(hidden));
    return fmt::format("'{}' doesn't call any tracked functions", name) +
           (definition_file.empty() ? std::string()
                                    : parser::call_sites_unread_note(parser::language_of_path(definition_file), name));
  }
  std::vector<std::string> lines;
  lines.reserve(sites.size());
  for (const backend::CallSite& site : sites) lines.push_back(callee_line(site));
  const std::string hidden_note = hidden > 0 ? fmt::format("\n({})", hidden_counts(hidden)) : std::string();
  return fmt::format("Functions called by '{}':\n{}{}", name, fmt::join(lines, "\n"), hidden_note);
}

namespace {

// `definition_file` is set to the file of the definition the answer is of,
// left empty when no definition bears the name.
mcp::ToolResult callees_answer(mcp::McpServerState& state, const nlohmann::json& arguments,
                               std::string& definition_file) {
  auto name = required_name(arguments, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  auto checked_hint = file_hint_argument(state.root, arguments);
  if (!checked_hint) return std::unexpected(std::move(checked_hint.error()));
  const std::string hint = std::move(*checked_hint);
  const bool include_external = boolean_or(arguments, "include_external", false);

  if (auto member = owner_member_answer(state, mcp::CallDirection::callees, *name, hint,
                                        [&](const NamedSites& found, std::string_view) {
                                          definition_file = found.definition_file;
                                          return render_callees(*name, found.sites, found.definition_file,
                                                                include_external);
                                        }))
    return std::move(*member);
  {
    // Answered from the store's slice of the name: the copies build gives
    // way meanwhile (see mcp::CopiesBuild), never once the call needs them.
    const mcp::CallAnswered from_own_reads(state.copies_build);
    if (auto from_store = sites_from_store(state, mcp::CallDirection::callees, *name, hint)) {
      definition_file = from_store->definition_file;
      return render_callees(*name, std::move(from_store->sites), from_store->definition_file, include_external);
    }
  }
  if (auto failure = mcp::load_graph_snapshot(state)) return std::unexpected(std::move(*failure));
  // Held to the end: a rebuild waits for this call (lock order: snapshot,
  // then backend).
  std::shared_lock snapshot_lock(state.graph_snapshot_lock);
  std::vector<backend::CallSite> sites;
  if (state.graph_snapshot) sites = collect_sites(*state.graph_snapshot, mcp::CallDirection::callees, *name, hint);
  definition_file = definition_file_of(state, *name);
  return render_callees(*name, std::move(sites), definition_file, include_external);
}

mcp::ToolResult callees_with_note(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  bool note_unknown_name, const mcp::RequestContext* context) {
  const bool links_made = wait_for_edited_files_calls();
  const std::string name = text_or(arguments, "name", "");
  // A hint no definition of the name lies under would filter every callee
  // away ("doesn't call any tracked functions" of a function that calls):
  // the answer is the name's without it, and says so first.
  std::string hint_note;  // the hint left out, when it was
  nlohmann::json asked = arguments;
  if (const std::string hint = file_hint_argument(state.root, arguments).value_or(""); !hint.empty())
    if (auto access = lock_backend(state))
      if (!unmatched_file_hint_note(**access, name, hint, HintedAnswer::listed).empty()) {
        asked.erase("file");
        hint_note = hint;
      }
  std::string definition_file;
  mcp::ToolResult answer = callees_answer(state, asked, definition_file);
  const bool listed_any = answer && answer->starts_with("Functions called by '");
  if (note_unknown_name && answer && definition_file.empty() &&
      *answer == fmt::format("'{}' doesn't call any tracked functions", name))
    *answer += unknown_symbol_note(name, arguments) + left_out_files_note(state, name);
  // Asked by a bare name several definitions bear, the list is of all.
  // (A hint not applied has a note of its own, which says as much.)
  if (listed_any && hint_note.empty())
    *answer = namesakes_list_note(state, name, "callees", file_hint_argument(state.root, asked).value_or("")) +
              *answer;
  // A C function's calls through fields and pointers have no call edge:
  // listed after the linked ones, with what they may run.
  if (answer && context != nullptr && !definition_file.empty())
    *answer += indirect_callees_note(state, *context, name, definition_file);
  if (answer)
    if (auto access = lock_backend(state)) {
      *answer += callees_being_linked_note(**access, name);
      if (!hint_note.empty()) {
        const bool only_hidden = answer->starts_with(fmt::format("'{}' has no internal callees (", name));
        const HintedAnswer answered = listed_any    ? HintedAnswer::listed
                                      : only_hidden ? HintedAnswer::only_hidden
                                                    : HintedAnswer::nothing;
        *answer = unmatched_file_hint_note(**access, name, hint_note, answered) + *answer;
      }
    }
  return with_unlinked_edits_note(std::move(answer), links_made);
}

}  // namespace

mcp::ToolResult handle_code_callees(mcp::McpServerState& state, const nlohmann::json& arguments) {
  return callees_with_note(state, arguments, true, nullptr);
}

mcp::ToolResult handle_code_callees_served(mcp::McpServerState& state, const nlohmann::json& arguments,
                                           const mcp::RequestContext& context) {
  return callees_with_note(state, arguments, true, &context);
}

mcp::ToolResult code_callees_listing(mcp::McpServerState& state, const nlohmann::json& arguments,
                                     const mcp::RequestContext* context) {
  return callees_with_note(state, arguments, false, context);
}

}  // namespace handlers_core
