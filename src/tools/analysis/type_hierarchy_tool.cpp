// `code_hierarchy`; see type_hierarchy_tool.h.
#include "tools/analysis/type_hierarchy_tool.h"

#include <algorithm>
#include <map>
#include <set>
#include <initializer_list>
#include <iterator>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "backend/filtered_rows.h"
#include "base/freed_memory.h"
#include "tools/navigation/symbol_nodes.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/graph_tables.h"
#include "parse/code_records.h"
#include "parse/call_evidence.h"
#include "parse/call_rules.h"
#include "parse/line_base.h"
#include "parse/ts_types.h"
#include "parse/written_base.h"
#include "store/type_hierarchy.h"
#include "tools/navigation/go_implicit_interfaces.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/kept_tables.h"

namespace handlers_analysis {
namespace {

using PairSet = std::set<std::pair<std::string, std::string>>;

std::string_view trimmed_view(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string trimmed(std::string_view text) { return std::string(trimmed_view(text)); }

// Nodes named "Child ::extends:: Parent" carry a relation in the name.
bool add_named_pair(std::string_view name, std::string_view marker, PairSet& pairs) {
  const auto at = name.find(marker);
  if (at == std::string_view::npos) return false;
  pairs.emplace(trimmed(name.substr(0, at)), trimmed(name.substr(at + marker.size())));
  return true;
}

// A Rust impl of a trait is recorded as "IndexMap<K, V, S>::impl::fmt::Debug":
// the type (its generic arguments, a reference's `&'a` left out)
// implements the trait as written, without the trait's arguments.
bool add_rust_impl_pair(std::string_view name, PairSet& pairs) {
  constexpr std::string_view kMark = "::impl::";
  const auto at = name.find(kMark);
  if (at == std::string_view::npos) return false;
  std::string_view type = trimmed_view(name.substr(0, at));
  while (true) {
    if (type.starts_with('&')) type = trimmed_view(type.substr(1));
    else if (type.starts_with('\'')) type = trimmed_view(type.substr(std::min(type.find(' '), type.size())));
    else if (type.starts_with("mut ")) type = trimmed_view(type.substr(4));
    else if (type.starts_with("dyn ")) type = trimmed_view(type.substr(4));
    else break;
  }
  type = type.substr(0, type.find('<'));
  if (const auto last = type.rfind("::"); last != std::string_view::npos) type = type.substr(last + 2);
  std::string_view trait = trimmed_view(name.substr(at + kMark.size()));
  trait = trait.substr(0, trait.find('<'));
  if (type.empty() || trait.empty()) return true;
  pairs.emplace(std::string(type), std::string(trait));
  return true;
}

std::vector<std::string> sorted(std::set<std::string> names) { return {names.begin(), names.end()}; }

// A written base's own name: `Generic` of `t.Generic[T]`, `Enum` of
// `enum.Enum`.
std::string_view last_name(std::string_view written) {
  written = trimmed_view(written.substr(0, written.find_first_of("[<(")));
  const std::size_t dot = written.find_last_of(".:");
  return dot == std::string_view::npos ? written : written.substr(dot + 1);
}

// The ids inheritance links hold until resolution ties them to a type.
bool is_placeholder(std::string_view id) {
  for (std::string_view prefix : parser::inheritance_placeholder_prefixes())
    if (id.starts_with(prefix)) return true;
  return false;
}

// `type` when that key is there, else `name`; none unless a string.
std::optional<std::string> type_argument(const nlohmann::json& arguments) {
  const nlohmann::json* value = handlers_core::argument_value(arguments, "type");
  if (!value) value = handlers_core::argument_value(arguments, "name");
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

std::vector<NodePair> node_pairs(const std::vector<backend::NodeRow>& rows) {
  std::vector<NodePair> pairs;
  pairs.reserve(rows.size());
  for (const backend::NodeRow& row : rows) pairs.emplace_back(row.id, row.name);
  return pairs;
}

namespace {

// A vertex of the walk is a node's id, or the mark and a name for a base
// known only by its name (a link never tied to a node, a reference that
// names no node). Walking ids keeps two types of one name apart: jedi's
// `Name(BaseName)` and parso's `Name(_LeafWithoutNewlines)` are two types
// with two hierarchies.
constexpr char kNameMark = '\x01';

std::string name_vertex(std::string_view name) { return kNameMark + std::string(name); }

struct Vertices {
  std::map<std::string, std::string> names;                          // id -> name
  std::map<std::string, std::vector<std::string>, std::less<>> ids;  // name -> ids, in row order
  // The ids of names written with a path (`ASF::Picture::PicturePrivate`)
  // by their last part, in the order of `ids`: of_name runs once for each
  // written link, which a scan of every name made slow on large trees.
  std::map<std::string, std::vector<std::string>, std::less<>> by_last_part;
  const std::vector<NodePair>* nodes = nullptr;

  void index_paths() {
    for (const auto& [node_name, node_ids] : ids) {
      const std::size_t cut = node_name.rfind("::");
      if (cut == std::string::npos || cut == 0 || cut + 2 >= node_name.size() ||
          node_name.find("::extends::") != std::string::npos || node_name.find("::implements::") != std::string::npos)
        continue;
      std::vector<std::string>& held = by_last_part[node_name.substr(cut + 2)];
      held.insert(held.end(), node_ids.begin(), node_ids.end());
    }
  }

  // The node a reference names (its id, else the node whose id ends with
  // "_" and it), else the name display_name gives it.
  std::string of_reference(std::string_view reference) const {
    if (names.contains(std::string(reference))) return std::string(reference);
    for (const auto& [id, node_name] : *nodes) {
      if (!std::string_view(id).ends_with(reference)) continue;
      if (id.size() == reference.size() || id[id.size() - reference.size() - 1] == '_') return id;
    }
    return name_vertex(type_hierarchy::display_name(names, *nodes, reference));
  }
  std::string name_of(const std::string& vertex) const {
    if (!vertex.empty() && vertex[0] == kNameMark) return vertex.substr(1);
    auto found = names.find(vertex);
    return found == names.end() ? vertex : found->second;
  }
  // The vertices a written link's child stands for: each node of the name
  // (the link's own class among them) and the name itself.
  std::vector<std::string> of_name(std::string_view name) const {
    std::vector<std::string> out;
    if (auto found = ids.find(name); found != ids.end()) out = found->second;
    // A C++ class defined outside the class it is nested in keeps the path
    // it was written with (`class ASF::Picture::PicturePrivate : public
    // RefCounter`): asked by its own name, that is the class too, beside
    // the nested declaration of the name.
    if (name.find("::") == std::string_view::npos && !name.empty())
      if (auto found = by_last_part.find(name); found != by_last_part.end())
        out.insert(out.end(), found->second.begin(), found->second.end());
    out.push_back(name_vertex(name));
    return out;
  }
};

// The names of the vertices the walk from `starts` reaches, the starts and
// the start name left out.
std::vector<std::string> reached_names(std::string_view name, const std::vector<std::string>& starts,
                                       PairSet pairs, type_hierarchy::Direction direction, const Vertices& vertices) {
  // One synthetic vertex leads to every start, so the walk has one start.
  const std::string from_all = std::string(2, kNameMark);
  for (const std::string& start : starts)
    pairs.emplace(direction == type_hierarchy::Direction::Up ? std::pair{from_all, start} : std::pair{start, from_all});
  std::set<std::string> out;
  const std::set<std::string> start_set(starts.begin(), starts.end());
  for (const std::string& vertex : type_hierarchy::reachable_types(from_all, pairs, direction)) {
    if (start_set.contains(vertex)) continue;
    std::string vertex_name = vertices.name_of(vertex);
    if (vertex_name != name && !vertex_name.empty()) out.insert(std::move(vertex_name));
  }
  // One type of the name extending another of it (`class Channel(
  // virtual.Channel)` in another module): that one is an ancestor, and
  // this a descendant, though both are asked for.
  const auto node_starts = std::ranges::count_if(starts, [](const std::string& start) { return !start.starts_with(kNameMark); });
  for (const std::string& start : starts) {
    if (node_starts < 2) break;
    if (start.starts_with(kNameMark)) continue;
    const std::vector<std::string> reached = type_hierarchy::reachable_types(start, pairs, direction);
    if (std::ranges::any_of(reached, [&](const std::string& vertex) {
          return vertex != start && !vertex.starts_with(kNameMark) && start_set.contains(vertex);
        })) {
      out.insert(std::string(name));
      break;
    }
  }
  return sorted(std::move(out));
}

}  // namespace

TypeHierarchy build_type_hierarchy(std::string_view name, const std::vector<NodePair>& nodes,
                                   const std::vector<backend::EdgeRow>& edges) {
  Vertices vertices;
  vertices.nodes = &nodes;
  for (const auto& [id, node_name] : nodes) {
    vertices.names[id] = node_name;
    vertices.ids[node_name].push_back(id);
  }
  vertices.index_paths();

  // Links to a base that was never tied to a type node end at a
  // placeholder id ("class_valueerror"): never a name to show. The base's
  // written name comes from the link's own entity ("Thread::extends::
  // models.Model") unless a tied link already names that base.
  PairSet extends, implements, written_extends, written_implements;
  // By name, to tell which written links were tied: child -> its bases'
  // names (by child, as each written link looks its own up).
  using NamesByChild = std::map<std::string, std::set<std::string>, std::less<>>;
  NamesByChild tied_extends, tied_implements;
  for (const auto& [id, node_name] : nodes)
    if (!add_named_pair(node_name, "::extends::", written_extends) &&
        !add_named_pair(node_name, "::implements::", written_implements))
      add_rust_impl_pair(node_name, written_implements);
  // Child -> the library's names of the classes of the bases the heirs'
  // imports take from a library: the written name (`Enum` of `from enum
  // import Enum`) is that class, never a vertex the tree's class of that
  // name (cryptography's `Enum`) hangs its own bases from.
  NamesByChild library_extends, library_implements;
  for (const backend::EdgeRow& edge : edges) {
    if (edge.relation != "EXTENDS" && edge.relation != "IMPLEMENTS") continue;
    if (!vertices.names.contains(edge.target) && is_placeholder(edge.target)) continue;
    const std::optional<std::string_view> library =
        vertices.names.contains(edge.target) ? std::nullopt : parser::library_base_name(edge.target);
    std::string source = vertices.of_reference(edge.source);
    std::string target = library ? name_vertex(*library) : vertices.of_reference(edge.target);
    std::string source_name = vertices.name_of(source);
    std::string target_name = vertices.name_of(target);
    if (source_name.empty() || target_name.empty()) continue;
    const bool extending = edge.relation == "EXTENDS";
    (extending ? extends : implements).emplace(std::move(source), std::move(target));
    if (library) (extending ? library_extends : library_implements)[source_name].insert(target_name);
    (extending ? tied_extends : tied_implements)[std::move(source_name)].insert(std::move(target_name));
  }
  for (auto [written, tied, library, linked] :
       {std::tuple{&written_extends, &tied_extends, &library_extends, &extends},
        std::tuple{&written_implements, &tied_implements, &library_implements, &implements}})
    for (const auto& [child, base] : *written) {
      const auto bases = tied->find(child);
      const bool named = bases != tied->end() && std::ranges::any_of(bases->second, [&](const std::string& tied_name) {
        return tied_name == base || base.ends_with("." + tied_name) || base.ends_with("::" + tied_name);
      });
      // (A library's class is named by its module: `enum.Enum` for the
      // `Enum` written, `typing.Generic` for `t.Generic[T]`.)
      const auto given = library->find(child);
      const bool from_library = given != library->end() && std::ranges::any_of(given->second, [&](const std::string& name) {
        return last_name(name) == last_name(base);
      });
      if (named || from_library) continue;
      for (const std::string& vertex : vertices.of_name(child)) linked->emplace(vertex, name_vertex(base));
    }

  const std::vector<std::string> starts = vertices.of_name(name);
  TypeHierarchy out;
  out.name = std::string(name);
  out.ancestors = reached_names(name, starts, extends, type_hierarchy::Direction::Up, vertices);
  out.descendants = reached_names(name, starts, extends, type_hierarchy::Direction::Down, vertices);

  // What the type or an ancestor implements, walked by vertex too.
  std::set<std::string> self_and_ancestors(starts.begin(), starts.end());
  const std::string from_all = std::string(2, kNameMark);
  PairSet up = extends;
  for (const std::string& start : starts) up.emplace(from_all, start);
  for (std::string& vertex : type_hierarchy::reachable_types(from_all, up, type_hierarchy::Direction::Up))
    self_and_ancestors.insert(std::move(vertex));
  std::set<std::string> implemented, implementers;
  for (const auto& [implementer, interface] : implements) {
    if (self_and_ancestors.contains(implementer)) implemented.insert(vertices.name_of(interface));
    if (std::ranges::find(starts, interface) != starts.end()) implementers.insert(vertices.name_of(implementer));
  }
  out.implements = sorted(std::move(implemented));
  out.implemented_by = sorted(std::move(implementers));

  // The heirs of an implementer implement the type as well (every feed
  // and entry class of an Atom library through the one base that names
  // the interface), and so do the implementers of an interface extending
  // it: asked what implements an interface, a user wants them all. They
  // are walked down through both kinds of link, by vertex, and those the
  // lists above already name are left out.
  PairSet either = extends;
  either.insert(implements.begin(), implements.end());
  std::set<std::string> listed(out.descendants.begin(), out.descendants.end());
  listed.insert(out.implemented_by.begin(), out.implemented_by.end());
  listed.insert(std::string(name));
  for (std::string& heir : reached_names(name, starts, std::move(either), type_hierarchy::Direction::Down, vertices))
    if (!listed.contains(heir)) out.implemented_through_base.push_back(std::move(heir));

  const auto names_it = [&](const PairSet& pairs) {
    return std::ranges::any_of(pairs, [&](const auto& pair) {
      return vertices.name_of(pair.first) == name || vertices.name_of(pair.second) == name;
    });
  };
  const bool is_node = vertices.ids.contains(name) || starts.size() > 1;
  out.not_found = !is_node && !names_it(extends) && !names_it(implements);
  return out;
}

std::string hierarchy_lines(const TypeHierarchy& hierarchy) {
  std::string out;
  const std::pair<const char*, const std::vector<std::string>*> lines[] = {
      {"extends (ancestors)", &hierarchy.ancestors},
      {"extended by (descendants)", &hierarchy.descendants},
      {"implements", &hierarchy.implements},
      {"implemented by", &hierarchy.implemented_by},
      {"implemented through a base", &hierarchy.implemented_through_base},
  };
  for (const auto& [label, names] : lines)
    if (!names->empty()) out += fmt::format("  {}: {}\n", label, fmt::join(*names, ", "));
  return out;
}

std::string format_type_hierarchy(const TypeHierarchy& hierarchy) {
  if (hierarchy.not_found) return fmt::format("No type named '{}' in the graph.", hierarchy.name);
  const std::string lines = hierarchy_lines(hierarchy);
  return fmt::format("Hierarchy of {}\n{}", hierarchy.name,
                     lines.empty() ? std::string("  (no inheritance or implementation relationships)\n") : lines);
}

namespace {

// The node types that are types: what "used by types" may name.
bool is_type_node_type(std::string_view node_type) {
  using parser::NodeKind;
  for (NodeKind kind : {NodeKind::Class, NodeKind::Interface, NodeKind::Struct, NodeKind::Enum, NodeKind::Controller,
                        NodeKind::Service, NodeKind::Repository, NodeKind::Type})
    if (parser::node_kind_label(kind) == node_type) return true;
  return node_type == "TRAIT";
}

bool is_callable_node_type(std::string_view node_type) {
  using parser::NodeKind;
  for (NodeKind kind : {NodeKind::Function, NodeKind::Method, NodeKind::Route})
    if (parser::node_kind_label(kind) == node_type) return true;
  return false;
}

}  // namespace

std::string render_type_graph(std::string_view name, const std::vector<backend::NodeRow>& nodes,
                              const std::vector<backend::EdgeRow>& edges) {
  const TypeHierarchy hierarchy = build_type_hierarchy(name, node_pairs(nodes), edges);
  if (hierarchy.not_found) return fmt::format("No type named '{}' in the graph.", name);

  std::map<std::string_view, std::string_view> member_names;
  std::set<std::string_view> type_ids, any_type_ids;
  for (const backend::NodeRow& node : nodes) {
    member_names[node.id] = node.name;
    // (A function or method of the name, Go's `func (s *Server) Config()
    // *Config`, is none of the type: what its signature writes is no field
    // of the type, and it uses the type as any method does. A variable of
    // the name may hold the type's methods, `const Repo = { load() {} }`.)
    if (node.name == name && !is_callable_node_type(node.node_type)) type_ids.insert(node.id);
    if (is_type_node_type(node.node_type)) any_type_ids.insert(node.id);
  }
  // A method that uses the type makes its class a user of it.
  std::map<std::string_view, std::string_view> owner_of_method;
  for (const backend::EdgeRow& edge : edges)
    if (edge.relation == "HAS_METHOD" && any_type_ids.contains(edge.source)) owner_of_method[edge.target] = edge.source;
  // Unlike the hierarchy, members are not looked up by id suffix.
  const auto member_name_of = [&](std::string_view id) {
    if (auto found = member_names.find(id); found != member_names.end()) return std::string(found->second);
    const auto at = id.rfind("::");
    return std::string(at == std::string_view::npos ? id : id.substr(at + 2));
  };
  std::set<std::string> methods, uses, used_by, used_outside_types;
  if (!type_ids.empty()) {
    for (const backend::EdgeRow& edge : edges) {
      const bool from_type = type_ids.contains(edge.source);
      if (edge.relation == "HAS_METHOD" && from_type) {
        methods.insert(member_name_of(edge.target));
      } else if (edge.relation == "USES_TYPE" && from_type) {
        std::string used = member_name_of(edge.target);
        if (used != name) uses.insert(std::move(used));
      } else if (edge.relation == "USES_TYPE" && type_ids.contains(edge.target)) {
        // "used by types" names types (a method's class for the method); a
        // function or variable outside any type has a line of its own.
        std::string_view user_id = edge.source;
        if (auto owner = owner_of_method.find(user_id); owner != owner_of_method.end()) user_id = owner->second;
        std::string user = member_name_of(user_id);
        if (user != name) (any_type_ids.contains(user_id) ? used_by : used_outside_types).insert(std::move(user));
      }
    }
  }
  std::string body = hierarchy_lines(hierarchy);
  const std::pair<const char*, const std::set<std::string>*> sets[] = {
      {"methods", &methods},
      {"uses types", &uses},
      {"used by types", &used_by},
      {"used by functions and variables", &used_outside_types}};
  for (const auto& [label, names] : sets)
    if (!names->empty()) body += fmt::format("  {}: {}\n", label, fmt::join(*names, ", "));
  if (body.empty()) body = "  (no relationships, members, or type usages recorded)\n";
  return fmt::format("Type graph of {}\n{}", name, body);
}

namespace {

// Two types of one name (backend's GraphStore and memory's GraphStore)
// are walked together, as the name asks for both; an agent reading one
// list of subclasses would take them all for one class's. Where they are:
// "" for one type.
std::string same_named_types_note(std::string_view name, const std::vector<backend::NodeRow>& nodes) {
  std::vector<std::string> places;
  for (const backend::NodeRow& node : nodes)
    if (node.name == name && is_type_node_type(node.node_type))
      places.push_back(fmt::format("{}:{}", node.file_path, graph::display_line(node.start_line, node.node_type)));
  if (places.size() < 2) return {};
  return fmt::format("  ({} types are named {}: {}; the lines above join their hierarchies)\n", places.size(), name,
                     fmt::join(places, ", "));
}

struct GraphListing {
  std::vector<backend::NodeRow> nodes;
  std::vector<backend::EdgeRow> edges;
};

// The graph's rows the type tools read, in all_nodes' and all_edges'
// order: the edges of `relations`, every node but the analysis passes'
// (blocks, variables: most of a large graph's rows) and any node such an
// edge touches besides. The lock is held only while they are read.
std::expected<GraphListing, std::string> list_graph(mcp::McpServerState& state,
                                                    std::initializer_list<std::string_view> relations) {
  // The definitions copied from the kept node list rather than read from
  // the store, a scan of every stored node (seconds on a large tree).
  std::optional<handlers_core::KeptDefinitions> kept = handlers_core::kept_definitions(state);
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(std::move(access.error()));
  base::Result<std::vector<backend::NodeRow>> nodes = std::vector<backend::NodeRow>();
  if (kept) {
    nodes->reserve(kept->nodes.size());
    for (const backend::NodeView& node : kept->nodes)
      nodes->push_back({std::string(node.id), std::string(node.name), std::string(node.node_type),
                        std::string(node.file_path), node.start_line, node.end_line});
    kept.reset();
  } else {
    nodes = backend::nodes_where(**access, [](const backend::NodeView& node) {
      return !mcp::is_pass_node_type(node.node_type);
    });
  }
  if (!nodes) return std::unexpected(fmt::format("query_all_nodes failed: {}", nodes.error().message()));
  auto edges = backend::edges_of(**access, relations);
  if (!edges) return std::unexpected(fmt::format("query_all_edges failed: {}", edges.error().message()));
  std::set<std::string_view> held;
  for (const backend::NodeRow& node : *nodes) held.insert(node.id);
  std::set<std::string> missing;
  // (A library's class a base links to is no node: parser::library_base_id.)
  for (const backend::EdgeRow& edge : *edges)
    for (const std::string* end : {&edge.source, &edge.target})
      if (!held.contains(*end) && !parser::library_base_name(*end)) missing.insert(*end);
  if (!missing.empty()) {
    auto touched = (*access)->nodes_named_or_with_ids({}, std::vector<std::string>(missing.begin(), missing.end()));
    if (!touched) return std::unexpected(fmt::format("query_all_nodes failed: {}", touched.error().message()));
    nodes->insert(nodes->end(), std::make_move_iterator(touched->begin()), std::make_move_iterator(touched->end()));
    std::ranges::stable_sort(*nodes, {}, &backend::NodeRow::id);
  }
  return GraphListing{std::move(*nodes), std::move(*edges)};
}

// The tables' EXTENDS and IMPLEMENTS edges, in their order (no call
// line: no reader of the hierarchy looks at one).
std::vector<backend::EdgeRow> inheritance_edges(const mcp::GraphTables& tables) {
  std::vector<backend::EdgeRow> out;
  const std::optional<std::uint32_t> extends = tables.relation_index("EXTENDS");
  const std::optional<std::uint32_t> implements = tables.relation_index("IMPLEMENTS");
  for (const mcp::GraphTables::Edge& edge : tables.edges())
    if (edge.relation == extends || edge.relation == implements)
      out.push_back({std::string(tables.endpoint(edge.source).id), std::string(tables.endpoint(edge.target).id),
                     tables.relations()[edge.relation], 0});
  return out;
}

// The nodes of the tables' list that build_type_hierarchy can read asked
// of any name: the definitions an inheritance edge ends at, those whose
// names write a link ("A ::extends:: B", a Rust impl), those named as a
// written link's child is (whole or as the last part of a path), and
// those whose ids end in "_" and an edge end no definition bears (a
// reference resolved by its suffix); then the definitions named with a
// path, which a name asked for may end, and the edge ends no definition
// bears (read from the store: pass nodes). Made once per graph
// generation: a pass over every node on each call took a second on the
// Linux tree.
struct HierarchyNodes {
  bool usable = false;
  std::vector<std::uint32_t> base;
  std::vector<std::uint32_t> qualified;
  std::vector<std::string> missing;
  std::vector<backend::EdgeRow> edges;
  // For code_type_graph, whose listing also holds the pass nodes (variables,
  // parameters) that end a HAS_METHOD or USES_TYPE edge: those ends, in list
  // order (the relations' edges as node numbers), with the base and
  // qualified ones among them picked as the definitions are.
  std::vector<std::uint32_t> member_ends;
  std::vector<std::uint32_t> member_ends_base;
  std::vector<std::uint32_t> member_ends_qualified;
};

// The pass nodes that end an edge of `relations`, in list order; none
// bearing a library base's id (list_graph never reads those).
std::vector<std::uint32_t> pass_node_ends(const mcp::GraphTables& tables,
                                          std::initializer_list<std::string_view> relations) {
  const mcp::SnapshotNodes& list = tables.nodes();
  std::vector<bool> wanted_relation(tables.relations().size());
  for (std::string_view relation : relations)
    if (auto index = tables.relation_index(relation)) wanted_relation[*index] = true;
  std::vector<bool> end(list.size());
  for (const mcp::GraphTables::Edge& edge : tables.edges()) {
    if (!wanted_relation[edge.relation]) continue;
    for (const std::uint32_t at : {static_cast<std::uint32_t>(edge.source), static_cast<std::uint32_t>(edge.target)}) {
      const mcp::GraphTables::Endpoint endpoint = tables.endpoint(at);
      if (!endpoint.first_node) continue;
      for (std::uint32_t node = *endpoint.first_node; node <= *endpoint.last_node; ++node) end[node] = true;
    }
  }
  std::vector<std::uint32_t> out;
  for (std::size_t index = 0; index < end.size(); ++index)
    if (end[index] && list.is_pass_node(index) && !parser::library_base_name(list.node(index).id))
      out.push_back(static_cast<std::uint32_t>(index));
  return out;
}

HierarchyNodes gather_nodes(const mcp::GraphTables& tables, bool with_member_ends) {
  HierarchyNodes out;
  const mcp::SnapshotNodes& list = tables.nodes();
  if (!list.ids_ascend()) return out;
  const auto is_definition = [&](std::size_t index) { return !mcp::is_pass_node_type(list.node(index).node_type); };
  out.edges = inheritance_edges(tables);
  std::set<std::string> missing;
  std::set<std::string_view> unresolved;
  for (const backend::EdgeRow& edge : out.edges)
    for (const std::string* end : {&edge.source, &edge.target}) {
      const std::optional<std::size_t> index = list.index_of_id(*end);
      if (index && is_definition(*index)) {
        out.base.push_back(static_cast<std::uint32_t>(*index));
        continue;
      }
      if (!parser::library_base_name(*end)) missing.insert(*end);
      unresolved.insert(*end);
    }
  out.missing.assign(missing.begin(), missing.end());
  // Every node is tried against every unresolved end's suffix: the sizes
  // those ends have, and the last two bytes an id must end with to end in
  // "_" and one of them, turn most ids away before a lookup.
  const std::unordered_set<std::string_view> unresolved_ends(unresolved.begin(), unresolved.end());
  std::vector<std::size_t> suffix_sizes;
  std::vector<bool> tails(1 << 16);
  const auto tail_of = [](char before, char last) {
    return static_cast<std::size_t>(static_cast<unsigned char>(before)) << 8 | static_cast<unsigned char>(last);
  };
  for (std::string_view end : unresolved) {
    if (end.empty()) continue;
    suffix_sizes.push_back(end.size());
    tails[tail_of(end.size() > 1 ? end[end.size() - 2] : '_', end.back())] = true;
  }
  std::ranges::sort(suffix_sizes);
  suffix_sizes.erase(std::ranges::unique(suffix_sizes).begin(), suffix_sizes.end());

  // The children of the links names write, each looked up by name.
  std::set<std::string, std::less<>> children;
  const auto writes_link = [](std::string_view node_name) {
    return node_name.find("::extends::") != std::string_view::npos ||
           node_name.find("::implements::") != std::string_view::npos ||
           node_name.find("::impl::") != std::string_view::npos;
  };
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (!writes_link(list.node(index).name) || !is_definition(index)) continue;
    out.base.push_back(static_cast<std::uint32_t>(index));
    PairSet written;
    const std::string_view node_name = list.node(index).name;
    if (!add_named_pair(node_name, "::extends::", written) && !add_named_pair(node_name, "::implements::", written))
      add_rust_impl_pair(node_name, written);
    for (const auto& pair : written) children.insert(pair.first);
  }
  const std::unordered_set<std::string_view> child_names(children.begin(), children.end());
  const auto a_child = [&](std::string_view node_name) { return !child_names.empty() && child_names.contains(node_name); };
  const auto wanted_node = [&](const mcp::KeptNode& node) {
    const std::size_t cut = node.name.rfind("::");
    bool wanted = a_child(node.name) || (cut != std::string_view::npos && a_child(node.name.substr(cut + 2)));
    const std::string_view id = node.id;
    if (!wanted && id.size() >= 2 && tails[tail_of(id[id.size() - 2], id.back())])
      for (auto size = suffix_sizes.begin(); !wanted && size != suffix_sizes.end() && *size < id.size(); ++size)
        wanted = id[id.size() - *size - 1] == '_' && unresolved_ends.contains(id.substr(id.size() - *size));
    return wanted;
  };
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (!is_definition(index)) continue;
    const mcp::KeptNode node = list.node(index);
    if (wanted_node(node)) out.base.push_back(static_cast<std::uint32_t>(index));
    if (node.name.rfind("::") != std::string_view::npos) out.qualified.push_back(static_cast<std::uint32_t>(index));
  }
  if (with_member_ends) {
    out.member_ends = pass_node_ends(tables, {"EXTENDS", "IMPLEMENTS", "HAS_METHOD", "USES_TYPE"});
    for (std::uint32_t index : out.member_ends) {
      const mcp::KeptNode node = list.node(index);
      if (wanted_node(node) || writes_link(node.name)) out.member_ends_base.push_back(index);
      if (node.name.rfind("::") != std::string_view::npos) out.member_ends_qualified.push_back(index);
    }
  }
  std::ranges::sort(out.base);
  out.base.erase(std::ranges::unique(out.base).begin(), out.base.end());
  out.usable = true;
  return out;
}

HierarchyNodes gather_hierarchy_nodes(const mcp::GraphTables& tables) { return gather_nodes(tables, false); }
HierarchyNodes gather_type_graph_nodes(const mcp::GraphTables& tables) { return gather_nodes(tables, true); }

// The list's nodes at `chosen` (each once, in list order) as rows.
std::vector<backend::NodeRow> listed_rows(const mcp::SnapshotNodes& list, std::vector<std::uint32_t> chosen) {
  std::ranges::sort(chosen);
  chosen.erase(std::ranges::unique(chosen).begin(), chosen.end());
  std::vector<backend::NodeRow> nodes;
  nodes.reserve(chosen.size());
  for (std::uint32_t index : chosen) {
    const mcp::KeptNode node = list.node(index);
    nodes.push_back({std::string(node.id), std::string(node.name), std::string(node.node_type),
                     std::string(node.file_path), node.start_line, node.end_line});
  }
  return nodes;
}

// The store's rows of the edge ends in `missing` that `nodes` holds none
// of, read as list_graph reads them, and all the rows put in its order (by
// id; rows of the list, whose ids ascend, stay as they stand).
std::expected<void, std::string> add_unlisted_rows(mcp::McpServerState& state, const std::vector<std::string>& missing,
                                                   std::vector<backend::NodeRow>& nodes) {
  if (missing.empty()) return {};
  std::set<std::string_view> have;
  for (const backend::NodeRow& node : nodes) have.insert(node.id);
  std::vector<std::string> unread;
  for (const std::string& id : missing)
    if (!have.contains(id)) unread.push_back(id);
  if (!unread.empty()) {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto touched = (*access)->nodes_named_or_with_ids({}, unread);
    if (!touched) return std::unexpected(fmt::format("query_all_nodes failed: {}", touched.error().message()));
    nodes.insert(nodes.end(), std::make_move_iterator(touched->begin()), std::make_move_iterator(touched->end()));
  }
  std::ranges::stable_sort(nodes, {}, &backend::NodeRow::id);
  return {};
}

// The rows of list_graph(state, {"EXTENDS", "IMPLEMENTS"}) that
// build_type_hierarchy and same_named_types_note can read asked of `name`,
// in the order list_graph gives them: the kept HierarchyNodes and the
// definitions bearing the name or ending a path with it. Every other node
// can change no answer, and copying and mapping all of them (millions on a
// large tree) took seconds a call. None without the kept tables, and for
// a Go type, whose implied interfaces read every node: list_graph answers
// then.
std::optional<std::expected<GraphListing, std::string>> hierarchy_listing(mcp::McpServerState& state,
                                                                          std::string_view name) {
  auto tables = handlers_core::kept_tables_with_edges(state);
  if (!tables) return std::unexpected(std::move(tables.error()));
  if (!*tables) return std::nullopt;
  const mcp::SnapshotNodes& list = (*tables)->nodes();
  const std::shared_ptr<const HierarchyNodes> kept =
      (*tables)->derived<HierarchyNodes>("hierarchy nodes", gather_hierarchy_nodes);
  if (!kept->usable) return std::nullopt;

  std::vector<std::uint32_t> chosen = kept->base;
  list.for_each_named(name, [&](std::size_t index) {
    if (!list.is_pass_node(index)) chosen.push_back(static_cast<std::uint32_t>(index));
  });
  for (std::uint32_t index : kept->qualified) {
    const std::string_view node_name = list.node(index).name;
    if (node_name.substr(node_name.rfind("::") + 2) == name) chosen.push_back(index);
  }
  std::vector<backend::NodeRow> nodes = listed_rows(list, std::move(chosen));
  if (auto added = add_unlisted_rows(state, kept->missing, nodes); !added) return std::unexpected(added.error());
  if (handlers_core::names_go_type(name, nodes)) return std::nullopt;
  return GraphListing{std::move(nodes), kept->edges};
}

// The rows of list_graph(state, {"EXTENDS", "IMPLEMENTS", "HAS_METHOD",
// "USES_TYPE"}) that code_type_graph can read asked of `name`, in the order
// list_graph gives them: those hierarchy_listing picks (among the pass nodes
// that end an edge of those relations too), the type's members, the types it
// uses and their users with the classes of the users that are methods; and
// those edges, the inheritance ones and the member and type-use edges of the
// type and its users' methods, each relation's in list_graph's order. Copying
// every definition and laying out maps of all of them took seconds and a
// GB a call on the Linux tree. None without the kept tables, and for a Go
// type: list_graph answers then.
std::optional<std::expected<GraphListing, std::string>> type_graph_listing(mcp::McpServerState& state,
                                                                           std::string_view name) {
  auto tables = handlers_core::kept_tables_with_edges(state);
  if (!tables) return std::unexpected(std::move(tables.error()));
  if (!*tables) return std::nullopt;
  const mcp::GraphTables& held = **tables;
  const mcp::SnapshotNodes& list = held.nodes();
  const std::shared_ptr<const HierarchyNodes> kept =
      held.derived<HierarchyNodes>("type graph nodes", gather_type_graph_nodes);
  if (!kept->usable) return std::nullopt;
  const auto member_end = [&](std::uint32_t index) { return std::ranges::binary_search(kept->member_ends, index); };
  // A node list_graph lists: a definition, or a pass node ending such an edge.
  const auto listed = [&](std::size_t index) {
    return !list.is_pass_node(index) || member_end(static_cast<std::uint32_t>(index));
  };

  std::vector<std::uint32_t> chosen = kept->base;
  chosen.insert(chosen.end(), kept->member_ends_base.begin(), kept->member_ends_base.end());
  list.for_each_named(name, [&](std::size_t index) {
    if (listed(index)) chosen.push_back(static_cast<std::uint32_t>(index));
  });
  for (const std::vector<std::uint32_t>* qualified : {&kept->qualified, &kept->member_ends_qualified})
    for (std::uint32_t index : *qualified) {
      const std::string_view node_name = list.node(index).name;
      if (node_name.substr(node_name.rfind("::") + 2) == name) chosen.push_back(index);
    }

  // The type's endpoints: its listed nodes of the name that are no
  // function or method (render_type_graph's type ids).
  std::vector<bool> of_type(held.endpoint_count());
  list.for_each_named(name, [&](std::size_t index) {
    if (!listed(index) || is_callable_node_type(list.node(index).node_type)) return;
    of_type[held.endpoint_of_node(index)] = true;
  });
  const std::optional<std::uint32_t> has_method = held.relation_index("HAS_METHOD");
  const std::optional<std::uint32_t> uses_type = held.relation_index("USES_TYPE");
  const std::span<const mcp::GraphTables::Edge> all = held.edges();
  std::vector<std::size_t> taken;
  std::vector<bool> user(held.endpoint_count());
  for (std::size_t at = 0; at < all.size(); ++at) {
    const mcp::GraphTables::Edge& edge = all[at];
    if (edge.relation == has_method && of_type[edge.source]) taken.push_back(at);
    else if (edge.relation == uses_type && of_type[edge.source]) taken.push_back(at);
    else if (edge.relation == uses_type && of_type[edge.target]) {
      taken.push_back(at);
      user[edge.source] = true;
    }
  }
  // The classes of the users that are methods.
  for (std::size_t at = 0; at < all.size(); ++at)
    if (all[at].relation == has_method && user[all[at].target]) taken.push_back(at);
  std::ranges::sort(taken);
  taken.erase(std::ranges::unique(taken).begin(), taken.end());
  std::vector<backend::EdgeRow> edges = kept->edges;
  edges.reserve(edges.size() + taken.size());
  for (std::size_t at : taken) {
    const mcp::GraphTables::Edge& edge = all[at];
    for (const std::uint32_t end : {static_cast<std::uint32_t>(edge.source), static_cast<std::uint32_t>(edge.target)}) {
      const mcp::GraphTables::Endpoint endpoint = held.endpoint(end);
      if (!endpoint.first_node) continue;
      for (std::uint32_t node = *endpoint.first_node; node <= *endpoint.last_node; ++node)
        if (listed(node)) chosen.push_back(node);
    }
    edges.push_back({std::string(held.endpoint(edge.source).id), std::string(held.endpoint(edge.target).id),
                     held.relations()[edge.relation], 0});
  }
  std::vector<backend::NodeRow> nodes = listed_rows(list, std::move(chosen));
  if (auto added = add_unlisted_rows(state, kept->missing, nodes); !added) return std::unexpected(added.error());
  if (handlers_core::names_go_type(name, nodes)) return std::nullopt;
  return GraphListing{std::move(nodes), std::move(edges)};
}

// A Go type's interfaces are implied by its methods, never written, and
// its methods lie beside it, tied to it by their receivers: they join the
// listing's links when the name is a Go type (the methods only where the
// listing reads methods).
void add_go_implicit_links(mcp::McpServerState& state, std::string_view name, GraphListing& graph, bool with_methods) {
  if (!handlers_core::names_go_type(name, graph.nodes)) return;
  const std::filesystem::path root = state.root;
  handlers_core::GoInterfaceSatisfaction implied = handlers_core::go_interface_satisfaction(
      graph.nodes, graph.edges,
      [&](std::string_view file) -> std::optional<std::string> {
        auto text = handlers_core::read_project_file(root, file);
        if (!text) return std::nullopt;
        return std::move(*text);
      },
      with_methods ? name : std::string_view());
  graph.edges.insert(graph.edges.end(), std::make_move_iterator(implied.implements.begin()),
                     std::make_move_iterator(implied.implements.end()));
  if (with_methods)
    graph.edges.insert(graph.edges.end(), std::make_move_iterator(implied.methods.begin()),
                       std::make_move_iterator(implied.methods.end()));
}

// A TypeScript interface's own method signatures (`getScope(context):
// Scope;`) and an abstract class's abstract methods (`abstract
// getIncomingCalls(..): ..;`) have no node: the type keeps each as a field
// for the call linker (`getScope(:)`, `getIncomingCalls()`). They are its
// methods all the same, joined to the listing as the type's HAS_METHOD
// links (the method's name after the id's "::", which render_type_graph
// reads when no node holds the id).
void add_bodiless_methods(mcp::McpServerState& state, std::string_view name, GraphListing& graph) {
  const std::string_view interface = parser::node_kind_label(parser::NodeKind::Interface);
  const std::string_view cls = parser::node_kind_label(parser::NodeKind::Class);
  std::vector<std::string> ids;
  std::set<std::string> classes;
  for (const backend::NodeRow& node : graph.nodes) {
    const std::string_view file = node.file_path;
    if (node.name != name || !(file.ends_with(".ts") || file.ends_with(".tsx") || file.ends_with(".mts") ||
                               file.ends_with(".cts")))
      continue;
    if (node.node_type == interface) ids.push_back(node.id);
    if (node.node_type == cls) {
      ids.push_back(node.id);
      classes.insert(node.id);
    }
  }
  if (ids.empty()) return;
  auto access = handlers_core::lock_backend(state);
  if (!access) return;
  auto kept = (*access)->stored_field_types(ids);
  if (!kept || !*kept) return;
  for (const auto& [id, text] : **kept)
    for (const auto& [field, written] : parser::decode_field_types(text)) {
      std::string_view method;
      if (parser::is_ts_signature_key(field)) method = field.substr(0, field.size() - 3);
      else if (classes.contains(id) && field.ends_with("()") && parser::is_identifier(field.substr(0, field.size() - 2)))
        method = field.substr(0, field.size() - 2);
      if (!method.empty()) graph.edges.push_back({id, id + "::" + std::string(method), "HAS_METHOD", 0});
    }
}

}  // namespace

mcp::ToolResult handle_code_type_graph(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& /*context*/) {
  const std::optional<std::string> type = type_argument(arguments);
  if (!type) return std::unexpected(handlers_core::missing_argument("type"));
  std::string text;
  bool whole = false;
  {
    auto graph = type_graph_listing(state, *type).value_or(std::unexpected(std::string()));
    whole = !graph && graph.error().empty();
    if (whole) graph = list_graph(state, {"EXTENDS", "IMPLEMENTS", "HAS_METHOD", "USES_TYPE"});
    if (!graph) return std::unexpected(std::move(graph.error()));
    add_go_implicit_links(state, *type, *graph, true);
    add_bodiless_methods(state, *type, *graph);
    text = render_type_graph(*type, graph->nodes, graph->edges);
    if (!text.starts_with("No type named")) text += same_named_types_note(*type, graph->nodes);
  }
  // Every definition's rows were copied and freed: their pages go back now,
  // not at some later call's end (0.75 GB stayed resident on the Linux tree).
  if (whole) base::give_back_freed_memory_soon();
  return text;
}

mcp::ToolResult handle_code_hierarchy(mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext& /*context*/) {
  const std::optional<std::string> type = type_argument(arguments);
  if (!type) return std::unexpected(handlers_core::missing_argument("type"));
  auto graph = hierarchy_listing(state, *type).value_or(std::unexpected(std::string()));
  if (!graph && graph.error().empty()) graph = list_graph(state, {"EXTENDS", "IMPLEMENTS"});
  if (!graph) return std::unexpected(std::move(graph.error()));
  add_go_implicit_links(state, *type, *graph, false);
  const TypeHierarchy hierarchy = build_type_hierarchy(*type, node_pairs(graph->nodes), graph->edges);
  std::string text = format_type_hierarchy(hierarchy);
  if (!hierarchy.not_found) text += same_named_types_note(*type, graph->nodes);
  return text;
}

}  // namespace handlers_analysis
