// See indirect_callees.h.
#include "tools/navigation/indirect_callees.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "mcp/call_graph.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/line_base.h"
#include "tools/navigation/c_field_stores.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/list_filters.h"

namespace handlers_core {

namespace {

// Files read for the structs their stores are of: a driver's own tables
// come first, and a field named like every other (`open`) stops here.
constexpr std::size_t kStoringFilesRead = 200;
constexpr std::size_t kFunctionsShown = 6;
// Calls listed of one function (a dispatcher's hundreds stay readable).
constexpr std::size_t kCallsShown = 40;

bool is_c_file(std::string_view path) { return path.ends_with(".c") || path.ends_with(".h"); }

// A field a call runs what is stored in: of a struct known or not.
struct Target {
  std::string field;
  StructOf owner;
};

// How one call is reached: through a field, or a variable that holds a
// field's value, a function named, or its caller's argument.
struct Reached {
  IndirectCall call;
  std::vector<Target> fields;
  std::vector<std::string> functions;  // named in the function itself (`fn = chip_reset`)
  std::string variable_note;           // "local `fn`", "parameter `cb`"
  std::vector<std::string> set_from;   // a variable's values, as written
};

std::string function_with_place(const backend::Backend& graph, const std::string& name, std::string_view near) {
  auto rows = graph.nodes_named_or_with_ids({name}, {});
  const backend::NodeRow* best = nullptr;
  std::size_t best_near = 0;
  if (rows)
    for (const backend::NodeRow& row : *rows) {
      if (row.name != name || !mcp::is_callable_label(row.node_type)) continue;
      const std::size_t here = same_file_match(row.file_path, near) ? 1000 : shared_folder_count(row.file_path, near);
      if (!best || here > best_near) {
        best = &row;
        best_near = here;
      }
    }
  if (!best) return name;
  return fmt::format("{} ({}:{})", name, best->file_path, graph::display_line(best->start_line, best->node_type));
}

// "mac_reset (./mac.c:2), phy_reset (./phy.c:4)" of the stores given,
// each function once, at most kFunctionsShown.
std::string stored_functions(const backend::Backend& graph, const std::vector<const FieldPlace*>& stores) {
  std::vector<std::string> shown;
  std::set<std::string> seen;
  for (const FieldPlace* store : stores) {
    if (!seen.insert(store->function).second) continue;
    if (shown.size() < kFunctionsShown) shown.push_back(function_with_place(graph, store->function, store->file));
  }
  std::string out;
  for (const std::string& one : shown) out += (out.empty() ? "" : ", ") + one;
  if (seen.size() > shown.size()) out += fmt::format(" and {} more", seen.size() - shown.size());
  return out;
}

std::string target_text(const backend::Backend& graph, const Target& target, const std::vector<FieldPlace>& stores) {
  std::vector<const FieldPlace*> matching;
  if (!target.owner.name.empty()) {
    for (const FieldPlace& store : stores)
      if (store.field == target.field && store.owner.name == target.owner.name) matching.push_back(&store);
    return fmt::format("field `{}` of struct {}, {}", target.field, target.owner.name,
                       matching.empty() ? std::string("no function stored there found")
                                        : "stored there: " + stored_functions(graph, matching));
  }
  for (const FieldPlace& store : stores)
    if (store.field == target.field) matching.push_back(&store);
  return fmt::format("field `{}` of a struct not known ({}){}", target.field, target.owner.unknown,
                     matching.empty() ? std::string()
                                      : "; by the field's name alone, stored in one of that name: " +
                                            stored_functions(graph, matching));
}

}  // namespace

std::string indirect_callees_note(mcp::McpServerState& state, const mcp::RequestContext& context,
                                  std::string_view name, std::string_view definition_file) {
  if (!is_c_file(definition_file) || state.root.empty()) return {};
  std::vector<Reached> reached;
  std::set<std::string> fields;
  {
    auto access = lock_backend(state);
    if (!access) return {};
    auto rows = (*access)->nodes_named_or_with_ids({std::string(name)}, {});
    if (!rows) return {};
    // Each definition of the name in the file: `#if` twins (a stub under
    // `#else`) each make their own calls.
    std::vector<const backend::NodeRow*> definitions;
    for (const backend::NodeRow& row : *rows)
      if (row.name == name && mcp::is_callable_label(row.node_type) && same_file_match(row.file_path, definition_file))
        definitions.push_back(&row);
    if (definitions.empty()) return {};
    auto text = read_project_file(state.root, definitions.front()->file_path);
    // A C++ header's `obj.method()` is a method's call, linked as such.
    if (!text || cfg::pass_language(definitions.front()->file_path, *text) != parser::Language::C) return {};
    CStructTypes types(**access, state.root);
    std::set<std::pair<std::int64_t, std::string>> listed;  // (line, callee): twins sharing rows list a call once
    for (const backend::NodeRow* definition : definitions) {
      const FunctionScan scan =
          scan_c_function(*text, graph::display_line(definition->start_line, definition->node_type) - 1,
                          graph::display_line(definition->end_line, definition->node_type) - 1);
      const auto field_target = [&](const std::string& field, const ObjectChain& object) {
        StructOf owner = types.resolve(object, scan, definition->file_path);
        if (!owner.name.empty() && !types.declares_field(owner.name, field))
          owner = {"", fmt::format("struct {} has no field `{}` the graph reads", owner.name, field)};
        fields.insert(field);
        return Target{field, std::move(owner)};
      };
      for (const IndirectCall& call : scan.calls) {
        if (!listed.emplace(call.line, call.callee).second) continue;
        Reached one{call, {}, {}, {}, {}};
        if (!call.field.empty()) {
          one.fields.push_back(field_target(call.field, call.object));
        } else {
          const DeclaredVariable& variable = scan.variables.find(call.callee)->second;
          one.variable_note = fmt::format("{} `{}`", variable.parameter ? "parameter" : "local", call.callee);
          for (const AssignedValue& value : variable.values) {
            one.set_from.push_back(value.text);
            if (!value.field.empty()) one.fields.push_back(field_target(value.field, value.object));
            else one.functions.push_back(value.text);
          }
          // Only names the graph holds functions of are offered.
          if (!one.functions.empty()) {
            std::set<std::string> known;
            if (auto named = (*access)->nodes_named_or_with_ids(one.functions, {}))
              for (const backend::NodeRow& row : *named)
                if (mcp::is_callable_label(row.node_type)) known.insert(row.name);
            std::erase_if(one.functions, [&](const std::string& f) { return !known.contains(f); });
          }
        }
        reached.push_back(std::move(one));
      }
    }
    std::ranges::stable_sort(reached, {}, [](const Reached& one) { return one.call.line; });
  }
  if (reached.empty()) return {};
  // Searched with the lock let go: rg reads the whole tree.
  std::vector<FieldPlace> stores = search_field_stores(context, state.root, fields, "");
  auto access = lock_backend(state);
  if (!access) return {};
  CFieldReader reader(**access, state.root);
  const std::size_t unread = settle_owners(reader, stores, definition_file, kStoringFilesRead);

  std::string out = fmt::format(
      "\n\nCalls through a field or a function pointer ({}; no call edge: each runs the function stored there):",
      reached.size());
  for (std::size_t at = 0; at < reached.size() && at < kCallsShown; ++at) {
    const Reached& one = reached[at];
    out += fmt::format("\n- {} (called at :{}): ", one.call.callee, one.call.line);
    if (one.call.field.empty()) {
      out += one.variable_note;
      if (one.set_from.empty()) {
        out += one.variable_note.starts_with("parameter") ? ": runs whatever function its caller passes"
                                                          : ", set nowhere in the function";
        continue;
      }
      out += ", set from " + fmt::format("{}", fmt::join(one.set_from, ", "));
      if (!one.functions.empty()) {
        std::vector<std::string> placed;
        for (const std::string& function : one.functions)
          placed.push_back(function_with_place(**access, function, definition_file));
        out += fmt::format("; runs {}", fmt::join(placed, ", "));
      }
      for (const Target& target : one.fields) out += "; " + target_text(**access, target, stores);
      continue;
    }
    out += target_text(**access, one.fields.front(), stores);
  }
  if (reached.size() > kCallsShown) out += fmt::format("\n... and {} more", reached.size() - kCallsShown);
  if (unread > 0)
    out += fmt::format("\n({} store{} in files farther off not read for their struct)", unread,
                       unread == 1 ? "" : "s");
  return out;
}

}  // namespace handlers_core
