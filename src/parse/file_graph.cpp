// build_file_graph and its ids; see file_graph.h.
#include "parse/file_graph.h"

#include <unordered_map>
#include <unordered_set>

#include "base/unicode_lower.h"

namespace graph {
namespace {

using parser::CodeEdge;
using parser::CodeNode;
using parser::EdgeRelation;
using parser::NodeKind;
using parser::ParsedEntity;

std::string clean(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '/' || c == '\\' || c == '.' || c == '-' || c == ' ') c = '_';
  return base::to_lower_unicode(out);
}

// clean(path): every id of a file starts with it, and ids are made by the
// thousand for the same path, so the last one made on this thread is kept.
const std::string& cleaned_path(std::string_view path) {
  thread_local std::string last_path;
  thread_local std::string last_cleaned;
  thread_local bool any = false;
  if (!any || path != last_path) {
    last_path.assign(path);
    last_cleaned = clean(path);
    any = true;
  }
  return last_cleaned;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string kind_word(NodeKind kind) { return ascii_lower(parser::node_kind_label(kind)); }

// The entities of a given name, in list order, found by scanning the list:
// enough for one question.
class ScannedNames {
 public:
  explicit ScannedNames(const std::vector<ParsedEntity>& entities) : entities_(entities) {}
  // Calls visit(entity) for each entity named `name` until it returns true.
  template <typename Visit>
  void each(std::string_view name, Visit visit) const {
    for (const ParsedEntity& e : entities_)
      if (e.name == name && visit(e)) return;
  }

 private:
  const std::vector<ParsedEntity>& entities_;
};

// The same from an index by name made once: building a file's graph asks
// for names again and again, and a scan for each would grow with the square
// of the file.
class IndexedNames {
 public:
  explicit IndexedNames(const std::vector<ParsedEntity>& entities) {
    by_name_.reserve(entities.size());
    for (const ParsedEntity& e : entities) by_name_[e.name].push_back(&e);
  }
  template <typename Visit>
  void each(std::string_view name, Visit visit) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return;
    for (const ParsedEntity* e : found->second)
      if (visit(*e)) return;
  }

 private:
  std::unordered_map<std::string_view, std::vector<const ParsedEntity*>> by_name_;
};

template <typename Names>
const ParsedEntity* first_named(const Names& names, std::string_view name) {
  const ParsedEntity* first = nullptr;
  names.each(name, [&](const ParsedEntity& e) {
    first = &e;
    return true;
  });
  return first;
}

bool is_callable(NodeKind kind) { return kind == NodeKind::Function || kind == NodeKind::Method; }

bool is_class_like(NodeKind kind) {
  switch (kind) {
    case NodeKind::Class: case NodeKind::Interface: case NodeKind::Struct: case NodeKind::Enum:
    case NodeKind::Controller: case NodeKind::Service: case NodeKind::Repository: case NodeKind::Type:
      return true;
    default:
      return false;
  }
}

// Among the entities named `name` (and accepted by `accept`) the one starting
// last at or before `line`, ties to the later; else the first accepted one.
template <typename Names, typename Accept>
const ParsedEntity* nearest_before(const Names& names, std::string_view name, std::uint64_t line, Accept accept) {
  const ParsedEntity* best = nullptr;
  const ParsedEntity* first = nullptr;
  names.each(name, [&](const ParsedEntity& e) {
    if (!accept(e)) return false;
    if (!first) first = &e;
    if (e.start_line <= line && (!best || e.start_line >= best->start_line)) best = &e;
    return false;
  });
  return best ? best : first;
}

template <typename Names>
std::string entity_id(std::string_view path, const ParsedEntity& entity, const Names& names) {
  std::string id = node_id(path, entity.kind, entity.name);
  int same = 0;
  names.each(entity.name, [&](const ParsedEntity& e) { return e.kind == entity.kind && ++same > 1; });
  if (same > 1) id += "__l" + std::to_string(entity.start_line);
  return id;
}

std::string normalise_callee(std::string_view text);

template <typename Names>
std::string call_target(std::string_view path, std::string_view callee, const Names& names) {
  std::size_t colons = callee.rfind("::");
  std::string_view last_colon = colons == std::string_view::npos ? callee : callee.substr(colons + 2);
  std::size_t dot = callee.rfind('.');
  std::string_view last_dot = dot == std::string_view::npos ? callee : callee.substr(dot + 1);
  for (std::string_view candidate : {callee, last_colon, last_dot})
    if (const ParsedEntity* e = first_named(names, candidate)) return entity_id(path, *e, names);
  return "call_" + normalise_callee(callee);
}

std::string normalise_callee(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    char mapped = '_';
    if (c >= 'A' && c <= 'Z') mapped = static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) mapped = static_cast<char>(c);
    if (mapped == '_' && !out.empty() && out.back() == '_') continue;
    // Each non-ASCII character is one "_": its continuation bytes fold into
    // the run anyway.
    out += mapped;
  }
  std::size_t start = out.find_first_not_of('_');
  if (start == std::string::npos) return {};
  std::size_t end = out.find_last_not_of('_');
  return out.substr(start, end - start + 1);
}

std::string import_id(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '.' || c == '/' || c == ' ' || c == '"' || c == '\'' || c == '-' || c == ';' || c == '\\') c = '_';
  return "import_" + base::to_lower_unicode(out);
}

std::string import_name(std::string_view text) {
  // Quotes and control characters (C0, DEL and the C1 range) become blanks;
  // then white space runs collapse to one blank.
  std::string spaced;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\'' || c == '`' || c < 0x20 || c == 0x7f) {
      spaced += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      spaced += ' ';
      ++i;
    } else {
      spaced += static_cast<char>(c);
    }
  }
  std::string out;
  std::size_t i = 0;
  while (i < spaced.size()) {
    while (i < spaced.size() && (spaced[i] == ' ' || (spaced[i] >= '\t' && spaced[i] <= '\r'))) ++i;
    std::size_t start = i;
    while (i < spaced.size() && !(spaced[i] == ' ' || (spaced[i] >= '\t' && spaced[i] <= '\r'))) ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(spaced, start, i - start);
    }
  }
  return out;
}

CodeNode node_of(const ParsedEntity& e, std::string id, const std::string& path) {
  CodeNode n;
  n.id = std::move(id);
  n.name = e.name;
  n.node_type = std::string(parser::node_kind_label(e.kind));
  n.file_path = path;
  for (const auto& d : e.decorators) n.decorators.push_back(d.name);
  n.signature = e.signature;
  n.return_type = e.return_type;
  if (e.framework_role) n.framework_role = parser::framework_role_text(*e.framework_role);
  n.start_line = e.start_line;
  n.end_line = e.end_line;
  n.start_col = e.start_col;
  n.end_col = e.end_col;
  return n;
}

CodeEdge edge(std::string source, std::string target, EdgeRelation relation,
              std::optional<std::string> target_name = std::nullopt, std::uint64_t call_line = 0) {
  return CodeEdge{std::move(source), std::move(target), std::move(target_name), call_line, relation};
}

// The marker edges of an inheritance entity; false when no marker applies
// (the caller then ties the entity to the file).
bool append_marker_edge(const ParsedEntity& e, const std::string& path, const IndexedNames& names,
                        std::vector<CodeEdge>& edges) {
  auto parent_kind = [&]() {
    const ParsedEntity* p = first_named(names, *e.parent);
    return p ? p->kind : NodeKind::Class;
  };
  if (e.targets.empty()) return false;
  const std::string& base_name = e.targets.front();
  if (e.name.find("::impl::") != std::string::npos) {
    if (e.parent)
      edges.push_back(edge(node_id(path, NodeKind::Struct, *e.parent), "trait_" + base::to_lower_unicode(base_name),
                           EdgeRelation::Implements, base_name));
    return true;
  }
  if (e.name.find("::implements::") != std::string::npos) {
    if (e.parent)
      edges.push_back(edge(node_id(path, parent_kind(), *e.parent), "interface_" + base::to_lower_unicode(base_name),
                           EdgeRelation::Implements, base_name));
    return true;
  }
  if (e.name.find("::extends::") != std::string::npos) {
    if (e.parent) {
      NodeKind kind = parent_kind();
      edges.push_back(edge(node_id(path, kind, *e.parent), kind_word(kind) + "_" + base::to_lower_unicode(base_name),
                           EdgeRelation::Extends, base_name));
    }
    return true;
  }
  return false;
}

std::optional<parser::CodeNode> file_route_node(const std::string& path, std::string& route_id) {
  std::string np = path;
  for (char& c : np)
    if (c == '\\') c = '/';
  std::size_t slash = np.rfind('/');
  std::string file_name = slash == std::string::npos ? np : np.substr(slash + 1);
  bool page = file_name == "page.ts" || file_name == "page.js" || file_name == "page.tsx" || file_name == "page.jsx";
  bool astro = !page && ascii_lower(np).ends_with(".astro");
  if (!page && !astro) return std::nullopt;
  std::string_view first = page ? "/app/" : "/pages/";
  std::string_view second = page ? "app/" : "pages/";
  std::size_t at = np.find(first);
  std::size_t len = first.size();
  if (at == std::string::npos) {
    at = np.find(second);
    len = second.size();
  }
  if (at == std::string::npos) return std::nullopt;
  std::string rest = np.substr(at + len);
  if (page) {
    std::size_t last = rest.rfind('/');
    rest = last == std::string::npos ? std::string() : rest.substr(0, last);
  } else if (std::size_t dot = rest.rfind('.'); dot != std::string::npos) {
    rest = rest.substr(0, dot);
  }
  std::string route = "/";
  bool any = false;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (auto kept = route_segment(std::string_view(rest).substr(start, end - start))) {
      if (any) route += '/';
      route += *kept;
      any = true;
    }
    start = end + 1;
  }
  route_id = "fileroute_get_" + clean(route + path);
  CodeNode n;
  n.id = route_id;
  n.name = "GET " + route;
  n.node_type = "ROUTE";
  n.file_path = path;
  n.framework_role = "FileRoute";
  return n;
}

}  // namespace

std::string node_id(std::string_view path, NodeKind kind, std::string_view name) {
  return cleaned_path(path) + "_" + kind_word(kind) + "_" + clean(name);
}

std::string entity_node_id(std::string_view path, const ParsedEntity& entity,
                           const std::vector<ParsedEntity>& entities) {
  return entity_id(path, entity, ScannedNames(entities));
}

std::string resolve_call_target(std::string_view path, std::string_view callee,
                                const std::vector<ParsedEntity>& entities) {
  return call_target(path, callee, ScannedNames(entities));
}

std::optional<std::string> route_segment(std::string_view s) {
  if (s.empty() || s == "index") return std::nullopt;
  if (s.starts_with('(') && s.ends_with(')')) return std::nullopt;
  if (s.size() > 4 && s.starts_with("[...") && s.ends_with(']')) return std::string("*");
  if (s.size() >= 2 && s.starts_with('[') && s.ends_with(']'))
    return ":" + std::string(s.substr(1, s.size() - 2));
  return std::string(s);
}

FileGraph build_file_graph(const parser::ParsedFile& file) {
  FileGraph out;
  out.file_path = file.file_path;
  const std::string& path = file.file_path;
  const auto& entities = file.entities;
  const std::string file_id = node_id(path, NodeKind::File, path);
  std::unordered_set<std::string> emitted;
  const IndexedNames names(entities);

  for (const ParsedEntity& e : entities) {
    std::string id = entity_id(path, e, names);
    if (!emitted.insert(id).second) continue;
    out.nodes.push_back(node_of(e, id, path));
    if (is_class_like(e.kind)) {
      if (!append_marker_edge(e, path, names, out.edges))
        out.edges.push_back(edge(file_id, id, EdgeRelation::Contains));
    } else if (e.kind == NodeKind::Function) {
      if (e.parent) out.edges.push_back(edge(node_id(path, NodeKind::Class, *e.parent), id, EdgeRelation::HasMethod));
      else out.edges.push_back(edge(file_id, id, EdgeRelation::Contains));
    } else if ((e.kind == NodeKind::Method || e.kind == NodeKind::Route) && e.parent) {
      const ParsedEntity* first = first_named(names, *e.parent);
      if (first && is_callable(first->kind)) {
        const ParsedEntity* outer = nearest_before(names, *e.parent, e.start_line,
                                                   [](const ParsedEntity& p) { return is_callable(p.kind); });
        out.edges.push_back(edge(entity_id(path, *outer, names), id, EdgeRelation::Calls, e.name, e.start_line));
      } else {
        out.edges.push_back(edge(node_id(path, NodeKind::Class, *e.parent), id, EdgeRelation::HasMethod));
      }
    }
    if (e.kind == NodeKind::Route) {
      if (!e.targets.empty() && !e.targets.front().empty())
        out.edges.push_back(edge(id, call_target(path, e.targets.front(), names),
                                 EdgeRelation::HandlesRoute, e.targets.front()));
      else
        out.edges.push_back(edge(id, file_id, EdgeRelation::HandlesRoute, std::string()));
    }
  }

  for (const parser::ParsedCall& call : file.calls) {
    const ParsedEntity* caller =
        nearest_before(names, call.caller, call.line, [](const ParsedEntity&) { return true; });
    // A caller that names no entity is the file itself, so the edge never
    // dangles from an id that names no node.
    std::string source = caller ? entity_id(path, *caller, names) : file_id;
    out.edges.push_back(edge(std::move(source), call_target(path, call.callee, names),
                             EdgeRelation::Calls, call.callee, call.line));
  }

  for (const std::string& text : file.imports) {
    if (text.empty()) continue;
    CodeNode n;
    n.id = import_id(text);
    n.name = import_name(text);
    n.node_type = "IMPORT";
    n.file_path = path;
    out.edges.push_back(edge(file_id, n.id, EdgeRelation::Imports));
    out.nodes.push_back(std::move(n));
  }

  std::string route_id;
  if (auto route = file_route_node(path, route_id)) {
    out.nodes.push_back(std::move(*route));
    out.edges.push_back(edge(route_id, file_id, EdgeRelation::HandlesRoute));
  }
  return out;
}

}  // namespace graph
