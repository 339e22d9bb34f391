// The wrapper rows, grouped as the agent-facing texts list them. A row's tool
// is its namespace's prefix followed by the method, except `cvn.code.query`
// (kept apart so that it ends the `code` namespace) and `cvn.session.remember`.
#include "mcp/code_mode/wrapper_table.h"

#include <algorithm>
#include <array>

namespace mcp {
namespace {

// Holds the fixed table of wrapper rows and answers queries over it: the whole table, its distinct
// namespaces, or the rows of one namespace. The macros spell each row's strings from the method's
// name, so a method and its tool cannot drift apart. The table and its literals have static
// storage, so the span and the string views handed out stay valid for the whole run.
#define CVN_CODE(m) CodeModeWrapper{"code", #m, "code_" #m}
// The tool prefix differs from the namespace, which CVN_ROW cannot express: CVN_SMART(read) gives
// "smart", "read" and "code_smart_read".
#define CVN_SMART(m) CodeModeWrapper{"smart", #m, "code_smart_" #m}
#define CVN_ROW(ns, m) CodeModeWrapper{#ns, #m, #ns "_" #m}

// Change the count with the rows: too many rows fail to compile, but too few leave blank rows at
// the end, which would show up as an empty namespace.
constexpr std::array<CodeModeWrapper, 69> kWrappers = {
    CVN_CODE(overview), CVN_CODE(structure), CVN_CODE(signature), CVN_CODE(get),
    CVN_CODE(context), CVN_CODE(search), CVN_CODE(callers), CVN_CODE(callees),
    CVN_CODE(error_context), CVN_CODE(grep), CVN_CODE(files), CVN_CODE(projects),
    CVN_CODE(switch_project), CVN_CODE(quick), CVN_CODE(related), CVN_CODE(map),
    CVN_CODE(hotspots), CVN_CODE(summary), CVN_CODE(toc), CVN_CODE(diff_context),
    CVN_CODE(trace), CVN_CODE(imports), CVN_CODE(type), CVN_CODE(dead),
    CVN_CODE(test_for), CVN_CODE(changelog), CVN_CODE(annotate), CVN_CODE(embed_index),
    CVN_CODE(semantic_search), CVN_CODE(similar), CVN_CODE(schema), CVN_CODE(route),
    CVN_CODE(env), CVN_CODE(rename_symbol), CVN_CODE(impact), CVN_CODE(route_trace),
    CVN_CODE(type_usages), CVN_CODE(build), CVN_CODE(test), CVN_CODE(lint),
    CVN_CODE(exec), CVN_CODE(knowledge), CVN_CODE(patterns), CVN_CODE(rules),
    CVN_CODE(memory), CVN_CODE(config), CVN_CODE(deadgame), CVN_CODE(agenda),
    CVN_CODE(checkpoint),
    CVN_SMART(read), CVN_SMART(grep), CVN_SMART(diff), CVN_SMART(context),
    CVN_ROW(doc, index), CVN_ROW(doc, list), CVN_ROW(doc, toc), CVN_ROW(doc, get),
    CVN_ROW(doc, query),
    CVN_ROW(deliberation, start), CVN_ROW(deliberation, opinion), CVN_ROW(deliberation, status),
    CVN_ROW(deliberation, result),
    CVN_ROW(conductor, ci), CVN_ROW(conductor, suggest), CVN_ROW(conductor, plan),
    CVN_ROW(squad, status), CVN_ROW(squad, conflicts),
    CVN_CODE(query),
    CodeModeWrapper{"session", "remember", "remember"},
};

#undef CVN_CODE
#undef CVN_SMART
#undef CVN_ROW

}  // namespace

std::span<const CodeModeWrapper> code_mode_wrappers() { return kWrappers; }

std::vector<std::string_view> code_mode_namespaces() {
  std::vector<std::string_view> names;
  for (const auto& row : kWrappers) {
    // Searches all names found so far, not just the last one, because the rows of `code` are not
    // contiguous: its `query` row follows those of `squad`.
    if (std::ranges::find(names, row.ns) == names.end()) names.push_back(row.ns);
  }
  std::ranges::sort(names);
  return names;
}

std::vector<CodeModeWrapper> code_mode_wrappers_of(std::string_view ns) {
  std::vector<CodeModeWrapper> rows;
  for (const auto& row : kWrappers) {
    // An unknown namespace gives an empty vector, not an error.
    if (row.ns == ns) rows.push_back(row);
  }
  return rows;
}

}  // namespace mcp
