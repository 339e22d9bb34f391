// Callers of an interface's member; see interface_callers.h.
#include "tools/navigation/interface_callers.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/path_matching.h"
#include "parse/call_evidence.h"
#include "parse/call_rules.h"
#include "parse/language.h"
#include "parse/line_base.h"
#include "parse/repeated_calls.h"
#include "parse/ts_types.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/list_filters.h"

namespace handlers_core {
namespace {

// How many records of the member's name are read: a member called more
// often than this is listed from the first ones, as the note on unlinked
// calls does.
constexpr std::size_t kRecordsRead = 2000;
// Interfaces extending interfaces: deeper chains are not met in practice.
constexpr int kExtendingDepth = 4;

bool declares_types(std::string_view file) {
  const parser::Language language = parser::language_of_path(file);
  return language == parser::Language::TypeScript || language == parser::Language::Tsx;
}

// An interface, or an object type's alias (`type Store = { get(k): V }`),
// that calls on its values can be made through; never an inheritance
// link's node ("A::extends::B"), which is a TYPE too.
bool is_value_type(const backend::NodeRow& row) {
  if (row.node_type != "INTERFACE" && row.node_type != "TYPE") return false;
  return row.name.find("::") == std::string::npos && declares_types(row.file_path);
}

bool is_class_node(std::string_view node_type) {
  return node_type == "CLASS" || node_type == "CONTROLLER" || node_type == "SERVICE" || node_type == "REPOSITORY";
}

// A call of the interface's member, as the answer lists it.
backend::CallSite call_site(std::string name, std::string file_path, std::int64_t start_line, std::int64_t call_line,
                            const std::string& interface_file) {
  backend::CallSite site;
  site.name = std::move(name);
  site.file_path = std::move(file_path);
  site.start_line = start_line;
  site.call_line = call_line;
  site.definition_file = interface_file;
  return site;
}

std::string_view stem_of(std::string_view path) {
  if (const std::size_t slash = path.find_last_of('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (const std::size_t dot = path.find('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  return path;
}

// "Owner::implements::Base" and "Owner::extends::Base" of `base`: the owner.
std::optional<std::pair<std::string, std::string>> owner_of_link(std::string_view link, std::string_view base) {
  for (std::string_view kind : {"::implements::", "::extends::"}) {
    const std::size_t at = link.find(kind);
    if (at == std::string_view::npos || at == 0) continue;
    std::string_view named = link.substr(at + kind.size());
    if (const std::size_t open = named.find('<'); open != std::string_view::npos) named = named.substr(0, open);
    if (named != base) continue;
    return std::make_pair(std::string(link.substr(0, at)), std::string(kind.substr(2, kind.size() - 4)));
  }
  return std::nullopt;
}

// Classes and interfaces whose fields a route from an object goes through.
constexpr int kBaseDepth = 4;
// At most so many `extends` links of one class are read.
constexpr std::uint64_t kBasesRead = 16;

// The declared type of the field `field` of the TypeScript class or
// interface `owner` (or of a base it extends), as the stored fields say;
// "" when that is not known: no such type, several of the name that
// disagree, a store that keeps no fields' types.
std::string declared_field_type(const backend::Backend& graph, const std::string& owner, std::string_view field,
                                int depth = 0) {
  if (depth > kBaseDepth || owner.empty()) return {};
  auto nodes = graph.nodes_named_or_with_ids({owner}, {});
  if (!nodes) return {};
  std::vector<std::string> ids;
  std::vector<const backend::NodeRow*> owners;
  for (const backend::NodeRow& node : *nodes)
    if (node.name == owner && declares_types(node.file_path) &&
        (is_class_node(node.node_type) || node.node_type == "INTERFACE" || node.node_type == "TYPE")) {
      ids.push_back(node.id);
      owners.push_back(&node);
    }
  if (ids.empty()) return {};
  auto kept = graph.stored_field_types(ids);
  if (!kept || !*kept) return {};
  std::set<std::string> found;
  for (const auto& [id, text] : **kept)
    for (const auto& [name, type] : parser::decode_field_types(text))
      if (name == field) found.emplace(type);
  if (found.size() == 1) return *found.begin();
  if (!found.empty()) return {};
  // (`protected output: Writer` of a base another file declares.)
  auto links = graph.nodes_named_from(owner + "::extends::", kBasesRead);
  if (!links) return {};
  for (const backend::NodeRow& link : *links) {
    if (std::ranges::none_of(owners, [&](const backend::NodeRow* row) { return row->file_path == link.file_path; }))
      continue;
    const std::string base(parser::ts_type_class(std::string_view(link.name).substr(owner.size() + 11)));
    if (std::string type = declared_field_type(graph, base, field, depth + 1); !type.empty()) found.insert(type);
  }
  return found.size() == 1 ? *found.begin() : std::string();
}

// The result type the TypeScript function `name` declares (`owner`'s
// method, or a function no class holds when `owner` is ""); "" when no
// one such declaration says.
std::string declared_result(const backend::Backend& graph, const std::string& owner, const std::string& name) {
  std::vector<std::string> names{name};
  if (!owner.empty()) names.push_back(owner);
  auto nodes = graph.nodes_named_or_with_ids(names, {});
  if (!nodes) return {};
  std::set<std::string> found;
  for (const backend::NodeRow& node : *nodes) {
    if (node.name != name || !declares_types(node.file_path) ||
        (node.node_type != "METHOD" && node.node_type != "FUNCTION"))
      continue;
    const bool held = std::ranges::any_of(*nodes, [&](const backend::NodeRow& cls) {
      return is_class_node(cls.node_type) && cls.file_path == node.file_path && cls.start_line <= node.start_line &&
             node.start_line <= cls.end_line && (owner.empty() || cls.name == owner);
    });
    if (held != !owner.empty()) continue;
    auto meta = graph.symbol_meta(node.id);
    if (!meta || !*meta) return {};
    std::optional<std::string_view> result = parser::ts_signature_return_type((*meta)->signature);
    if (!result) return {};
    found.emplace(*result);
  }
  return found.size() == 1 ? *found.begin() : std::string();
}

// The class a call's route of fields ends at, by the types those fields
// are declared with and the results the methods on the way declare
// (`node.select(0, 0).insertText(s)` of `select(): RangeSelection`); ""
// when a step is not known.
std::string route_class(const backend::Backend& graph, const parser::CallEvidence& said) {
  std::string current;
  std::string function;  // a route starting at a function's result: its name
  if (said.holder.ends_with("()")) function = said.holder.substr(0, said.holder.size() - 2);
  else current = std::string(parser::ts_type_class(said.holder));
  for (const parser::FieldHop& hop : said.fields) {
    std::string type;
    if (hop.kind == parser::FieldHop::Kind::Field && !current.empty()) {
      type = declared_field_type(graph, current, hop.name);
    } else if (hop.kind == parser::FieldHop::Kind::Returns && hop.name.empty() && !function.empty()) {
      type = declared_result(graph, {}, function);
      function.clear();
    } else if (hop.kind == parser::FieldHop::Kind::Returns && !hop.name.empty() && !current.empty()) {
      type = declared_result(graph, current, hop.name);
    } else {
      return {};
    }
    current = std::string(hop.kind == parser::FieldHop::Kind::Returns ? parser::ts_result_class(type)
                                                                       : parser::ts_type_class(type));
    if (current.empty()) return {};
  }
  return current;
}

// The calls linked to an implementation's method (`implementations`: the
// method's node id and how the answer names it) whose object the caller
// reached through fields or a call's result: the resolver took the class
// for the interface such a route so often ends at. A call on an object
// the caller types as the class itself (its owner), or reached through a
// field declared as that class, is that class's (`classes`: the owner of
// each method, by the method's node id).
void add_calls_through_implementations(
    const backend::Backend& graph, const std::map<std::string, std::string>& implementations,
    const std::map<std::string, std::string>& classes,
    const std::map<std::tuple<std::string, std::string, std::int64_t>, std::string>& evidence_at,
    std::set<std::tuple<std::string, std::string, std::int64_t, std::int64_t>>& seen, InterfaceMemberCalls& out) {
  std::vector<std::string> targets;
  for (const auto& [id, label] : implementations) targets.push_back(id);
  auto edges = graph.call_edges_touching({}, targets);
  if (!edges || edges->empty()) return;
  std::vector<std::string> sources;
  for (const backend::CallEdgeRow& edge : *edges) sources.push_back(edge.source);
  auto callers = graph.nodes_named_or_with_ids({}, sources);
  if (!callers) return;
  std::map<std::string, const backend::NodeRow*> caller_by_id;
  for (const backend::NodeRow& node : *callers) caller_by_id.emplace(node.id, &node);
  for (const backend::CallEdgeRow& edge : *edges) {
    auto implementation = implementations.find(edge.target);
    auto caller = caller_by_id.find(edge.source);
    if (implementation == implementations.end() || caller == caller_by_id.end()) continue;
    for (const std::int64_t line : parser::all_call_lines(edge.call_line, edge.later_lines)) {
      const backend::NodeRow& node = *caller->second;
      auto evidence = evidence_at.find(std::tuple(node.name, node.file_path, line));
      if (evidence == evidence_at.end()) continue;
      const parser::CallEvidence said = parser::decode_call_evidence(evidence->second);
      if (said.holder.empty() || said.fields.empty()) continue;
      if (auto owner = classes.find(edge.target); owner != classes.end() && route_class(graph, said) == owner->second)
        continue;
      if (!seen.emplace(node.name, node.file_path, node.start_line, line).second) continue;
      out.through_implementations.push_back(
          {call_site(node.name, node.file_path, node.start_line, line, out.interface_file), implementation->second});
    }
  }
  std::ranges::sort(out.through_implementations, {}, [](const InterfaceMemberCalls::ThroughImplementation& call) {
    return std::tie(call.site.file_path, call.site.start_line, call.site.call_line);
  });
}

}  // namespace

std::vector<backend::NodeRow> interfaces_named(const backend::Backend& graph, std::string_view owner,
                                               std::string_view file_hint) {
  std::vector<backend::NodeRow> interfaces;
  auto owners = graph.nodes_named_or_with_ids({std::string(owner)}, {});
  if (!owners) return interfaces;
  for (backend::NodeRow& row : *owners)
    if (row.name == owner && is_value_type(row) && (file_hint.empty() || mcp::file_matches_hint(row.file_path, file_hint)))
      interfaces.push_back(std::move(row));
  std::ranges::sort(interfaces, {}, [](const backend::NodeRow& row) { return std::tie(row.file_path, row.start_line); });
  return interfaces;
}

std::vector<backend::NodeRow> abstract_classes_declaring(const backend::Backend& graph, std::string_view owner,
                                                         std::string_view member, std::string_view file_hint) {
  std::vector<backend::NodeRow> classes;
  auto owners = graph.nodes_named_or_with_ids({std::string(owner)}, {});
  if (!owners) return classes;
  std::vector<std::string> ids;
  for (backend::NodeRow& row : *owners)
    if (row.name == owner && is_class_node(row.node_type) && declares_types(row.file_path) &&
        (file_hint.empty() || mcp::file_matches_hint(row.file_path, file_hint))) {
      ids.push_back(row.id);
      classes.push_back(std::move(row));
    }
  if (classes.empty()) return classes;
  // (The class's declared methods are kept among its fields' types, each
  // as "name()"; its methods with a body are nodes.)
  auto kept = graph.stored_field_types(ids);
  std::set<std::string> declaring;
  if (kept && *kept)
    for (const auto& [id, text] : **kept)
      for (const auto& [name, type] : parser::decode_field_types(text))
        if (name.size() == member.size() + 2 && name.starts_with(member) && name.ends_with("()")) declaring.insert(id);
  std::erase_if(classes, [&](const backend::NodeRow& row) { return !declaring.contains(row.id); });
  std::ranges::sort(classes, {}, [](const backend::NodeRow& row) { return std::tie(row.file_path, row.start_line); });
  return classes;
}

std::optional<InterfaceMemberCalls> interface_member_calls(const backend::Backend& graph, std::string_view owner,
                                                           std::string_view member, std::string_view file_hint) {
  std::vector<backend::NodeRow> interfaces = interfaces_named(graph, owner, file_hint);
  // An abstract class's abstract method is kept as an interface's member
  // is: no node, its calls those through values of the class.
  const bool abstract_method = interfaces.empty();
  if (abstract_method) interfaces = abstract_classes_declaring(graph, owner, member, file_hint);
  if (interfaces.empty()) return std::nullopt;

  // The interfaces whose values reach the member (the asked one and those
  // extending it), with their files; the classes implementing any of them.
  std::set<std::pair<std::string, std::string>> typed;  // (name, file)
  for (const backend::NodeRow& row : interfaces) typed.emplace(row.name, row.file_path);
  std::set<std::pair<std::string, std::string>> classes;
  std::vector<std::string> wave{std::string(owner)};
  std::set<std::string> asked{std::string(owner)};
  for (int depth = 0; depth < kExtendingDepth && !wave.empty(); ++depth) {
    std::vector<std::string> next;
    for (const std::string& base : wave) {
      auto links = graph.nodes_qualifying(base);
      if (!links) continue;
      std::vector<std::pair<std::string, std::string>> heirs;  // (name, file)
      for (const backend::NodeRow& link : *links)
        if (link.node_type == "TYPE")
          if (auto heir = owner_of_link(link.name, base)) heirs.emplace_back(heir->first, link.file_path);
      if (heirs.empty()) continue;
      std::vector<std::string> names;
      for (const auto& heir : heirs) names.push_back(heir.first);
      auto nodes = graph.nodes_named_or_with_ids(names, {});
      if (!nodes) continue;
      for (const backend::NodeRow& node : *nodes) {
        const bool listed = std::ranges::any_of(
            heirs, [&](const auto& heir) { return heir.first == node.name && heir.second == node.file_path; });
        if (!listed) continue;
        if (node.node_type == "INTERFACE") {
          if (typed.emplace(node.name, node.file_path).second && asked.insert(node.name).second)
            next.push_back(node.name);
        } else if (is_class_node(node.node_type)) {
          classes.emplace(node.name, node.file_path);
        }
      }
    }
    wave = std::move(next);
  }

  InterfaceMemberCalls out;
  out.abstract_method = abstract_method;
  out.owner_name = std::string(owner);
  out.interface_file = interfaces.front().file_path;
  out.interface_line = graph::display_line(interfaces.front().start_line, interfaces.front().node_type);
  std::set<std::string> interface_files;
  for (const auto& [name, file] : typed) interface_files.insert(file);
  // Of several interfaces of one name, a call is the one's whose module
  // its file imports the type from (by the module's file name).
  const bool one_per_name = std::ranges::all_of(typed, [&](const auto& entry) {
    return std::ranges::count_if(typed, [&](const auto& other) { return other.first == entry.first; }) == 1;
  });
  auto reaches = [&](const parser::CallEvidence& said, std::string_view caller_file) {
    const bool named = std::ranges::any_of(typed, [&](const auto& entry) { return entry.first == said.owner; });
    if (!named) return false;
    if (one_per_name) return true;
    for (const auto& [name, file] : typed) {
      if (name != said.owner) continue;
      if (mcp::file_matches_hint(caller_file, file) || caller_file == file) return true;
      if (std::ranges::any_of(said.modules, [&](const parser::ModuleRef& ref) {
            return stem_of(ref.module) == stem_of(file);
          }))
        return true;
    }
    return false;
  };

  // Each record's evidence by (caller, file, call line), for the calls
  // linked to an implementation below.
  std::map<std::tuple<std::string, std::string, std::int64_t>, std::string> evidence_at;
  // One site per call line, as the callers of a function are listed.
  std::set<std::tuple<std::string, std::string, std::int64_t, std::int64_t>> seen;
  // The class each route of fields ends at, by the record's evidence: one
  // route is met by many calls.
  std::map<std::string, std::string> route_ends;
  if (auto calls = graph.calls_named(member, kRecordsRead)) {
    for (const backend::UnlinkedCall& call : calls->calls) {
      for (const std::int64_t line : call.call_lines)
        evidence_at.emplace(std::tuple(call.caller_name, call.caller_file, line), call.evidence);
      parser::CallEvidence said = parser::decode_call_evidence(call.evidence);
      // A call through fields whose route ends at a value of the type
      // (`adapter.connectionPool.getConnection()` of a field declared as
      // the abstract pool) is one through the type, as a typed local's is.
      if (said.member && said.owner.empty() && !said.holder.empty() && !said.fields.empty()) {
        auto [ended, fresh] = route_ends.try_emplace(call.evidence);
        if (fresh) ended->second = route_class(graph, said);
        if (!ended->second.empty()) {
          said.owner = ended->second;
          said.loose_owner = false;
        }
      }
      if (!said.member || said.loose_owner || said.owner.empty() || !reaches(said, call.caller_file)) continue;
      const std::vector<std::int64_t> lines = call.call_lines.empty() ? std::vector<std::int64_t>{0} : call.call_lines;
      for (const std::int64_t line : lines) {
        if (!seen.emplace(call.caller_name, call.caller_file, call.caller_line, line).second) continue;
        out.sites.push_back(call_site(call.caller_name, call.caller_file, call.caller_line, line, out.interface_file));
      }
    }
  }
  std::ranges::sort(out.sites, {}, [](const backend::CallSite& site) {
    return std::tie(site.file_path, site.start_line, site.call_line);
  });

  if (!classes.empty()) {
    std::vector<std::string> names{std::string(member)};
    for (const auto& [name, file] : classes) names.push_back(name);
    if (auto nodes = graph.nodes_named_or_with_ids(names, {})) {
      std::vector<const backend::NodeRow*> holders;
      for (const backend::NodeRow& node : *nodes)
        if (is_class_node(node.node_type) && classes.contains({node.name, node.file_path})) holders.push_back(&node);
      std::map<std::string, std::string> implementation_ids;  // node id -> as listed
      std::map<std::string, std::string> implementation_classes;  // node id -> its class
      for (const backend::NodeRow& node : *nodes) {
        if (node.name != member || node.node_type != "METHOD") continue;
        for (const backend::NodeRow* holder : holders)
          if (holder->file_path == node.file_path && holder->start_line <= node.start_line &&
              node.start_line <= holder->end_line) {
            out.implementations.push_back(fmt::format("{}.{} ({}:{})", holder->name, node.name, node.file_path,
                                                      graph::display_line(node.start_line, node.node_type)));
            implementation_ids.emplace(node.id, out.implementations.back());
            implementation_classes.emplace(node.id, holder->name);
          }
      }
      std::ranges::sort(out.implementations);
      out.implementations.erase(std::unique(out.implementations.begin(), out.implementations.end()),
                                out.implementations.end());
      add_calls_through_implementations(graph, implementation_ids, implementation_classes, evidence_at, seen, out);
    }
  }
  // Neither a call nor a class shows the interface has the member (a name
  // misspelt, or a member of another type): the lookup by name answers.
  if (out.sites.empty() && out.implementations.empty() && out.through_implementations.empty()) return std::nullopt;
  return out;
}

std::string render_interface_member_callers(std::string_view name, std::string_view member,
                                            const InterfaceMemberCalls& calls) {
  // (A caller of the member's own name, a wrapper's `get` calling its
  // inner store's, is a caller here: only the asked name is the member.)
  (void)member;
  std::string text = render_callers(name, calls.sites, calls.interface_file, name);
  // Listed apart, each under the method it was linked to: what typed the
  // object is not kept, so these are the calls that may be the member's.
  std::map<std::string, std::vector<std::string>> through;
  std::uint64_t dropped = 0;
  for (const InterfaceMemberCalls::ThroughImplementation& call : calls.through_implementations)
    if (keep_caller(call.site.name, call.site.file_path, name, calls.interface_file, dropped))
      through[call.implementation].push_back(fmt::format("- {} ({}:{} \u2192 calls at :{})", call.site.name,
                                                         call.site.file_path, graph::display_line(call.site.start_line),
                                                         call.site.call_line));
  for (const auto& [implementation, lines] : through)
    text += fmt::format(
        "\n\nThrough an implementation: calls linked to {}, made on an object reached through fields or what a "
        "call returns, which may be declared as the interface:\n{}",
        implementation, fmt::join(lines, "\n"));
  if (calls.abstract_method)
    text += fmt::format(
        "\n\n'{}' is an abstract method of the class {} ({}:{}): its callers are the calls through values of that "
        "class, and what runs is the override of the value's class.",
        name, calls.owner_name, calls.interface_file, calls.interface_line);
  else
    text += fmt::format(
        "\n\n'{}' is a member of an interface ({}:{}): its callers are the calls through values of that type, and "
        "what runs is the method of the value's class.",
        name, calls.interface_file, calls.interface_line);
  if (!calls.implementations.empty())
    text += fmt::format("\n{}:\n- {}", calls.abstract_method ? "Overridden by" : "Implemented by",
                        fmt::join(calls.implementations, "\n- "));
  return text;
}

std::string interface_calls_note(const backend::Backend& graph, std::string_view name) {
  // Only calls on objects can be through a value of an interface.
  auto calls = graph.unlinked_calls_named(name, kRecordsRead, backend::RecordedCalls::OnObjects);
  if (!calls) return {};
  return interface_calls_note(graph, name, *calls);
}

std::string interface_calls_note(const backend::Backend& graph, std::string_view name,
                                 const backend::UnlinkedCalls& calls) {
  std::map<std::string, std::size_t> by_owner;
  for (const backend::UnlinkedCall& call : calls.calls) {
    const parser::CallEvidence said = parser::decode_call_evidence(call.evidence);
    if (said.member && !said.loose_owner && !said.owner.empty() && declares_types(call.caller_file))
      by_owner[said.owner] += std::max<std::size_t>(call.call_lines.size(), 1);
  }
  if (by_owner.empty()) return {};
  std::vector<std::string> owners;
  for (const auto& [owner, count] : by_owner) owners.push_back(owner);
  auto nodes = graph.nodes_named_or_with_ids(owners, {});
  if (!nodes) return {};
  std::vector<std::string> listed;
  for (const auto& [owner, count] : by_owner) {
    const bool is_interface = std::ranges::any_of(
        *nodes, [&](const backend::NodeRow& row) { return row.name == owner && is_value_type(row); });
    if (is_interface)
      listed.push_back(fmt::format("{}.{} ({} call{})", owner, name, count, count == 1 ? "" : "s"));
  }
  if (listed.empty()) return {};
  return fmt::format(
      "\n\nCalls of '{}' through values of an interface type, which no class's method answers alone: {}. Ask "
      "code_callers with that name to list them.",
      name, fmt::join(listed, ", "));
}

}  // namespace handlers_core
