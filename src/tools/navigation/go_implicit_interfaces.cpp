// Go interfaces satisfied by method sets; see go_implicit_interfaces.h.
#include "tools/navigation/go_implicit_interfaces.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "base/text.h"
#include "parse/call_rules.h"
#include "tools/navigation/go_standard_interfaces.h"

namespace handlers_core {
namespace {

// A method as an interface asks for it: its name and how many parameters
// and results it has (`Flush()` is not `Flush() error`). The types are
// left out: two declarations spell them alike only by convention (a
// parameter's name is optional, a type may be named through an alias).
using MethodKey = std::tuple<std::string, std::size_t, std::size_t>;
using MethodSet = std::set<MethodKey>;
// A Go type by its package (the file's folder) and name.
using TypeKey = std::pair<std::string, std::string>;

bool is_go_file(std::string_view path) { return parser::language_of_path(path) == parser::Language::Go; }

bool is_type_label(std::string_view node_type) {
  return node_type == "STRUCT" || node_type == "TYPE" || node_type == "CLASS" || node_type == "INTERFACE";
}

std::string package_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The text with comments and the insides of string and rune literals
// blanked (newlines kept), so brackets are counted on code alone.
std::string code_only(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "//") == 0) {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (out.compare(i, 2, "/*") == 0) {
      const std::size_t end = out.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
      for (; i < stop; ++i)
        if (out[i] != '\n') out[i] = ' ';
      --i;
    } else if (out[i] == '"' || out[i] == '\'' || out[i] == '`') {
      const char quote = out[i];
      for (++i; i < out.size() && out[i] != quote; ++i) {
        if (quote != '`' && out[i] == '\\' && i + 1 < out.size()) out[i++] = ' ';
        if (out[i] != '\n') out[i] = ' ';
      }
    }
  }
  return out;
}

// The index just past the bracket group that opens at `at`.
std::size_t past_group(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if ((c == ')' || c == ']' || c == '}') && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// How many parameters a parameter list's inside declares: `a, b int` is
// two, as is `*http.Request, *RouteMatch`.
std::size_t parameter_count(std::string_view inside) {
  if (trimmed(inside).empty()) return 0;
  std::size_t count = 1;
  int depth = 0;
  for (char c : inside) {
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    else if (c == ',' && depth == 0) ++count;
  }
  // A trailing comma before a line break ends the last one, no new one.
  if (const std::size_t last = inside.find_last_not_of(" \t\r\n"); last != std::string_view::npos && inside[last] == ',')
    --count;
  return count;
}

// How many results follow a parameter list: `(int, error)` two, `error`
// one, none before the body's brace or the end.
std::size_t result_count(std::string_view rest) {
  rest = trimmed(rest);
  while (!rest.empty() && (rest.front() == '\n' || rest.front() == ' ')) rest.remove_prefix(1);
  if (rest.empty() || rest.front() == '{') return 0;
  if (rest.front() != '(') return 1;
  const std::size_t end = past_group(rest, 0);
  return end == std::string_view::npos ? 1 : parameter_count(rest.substr(1, end - 2));
}

// A result type as a method set compares it: its name with the package
// it is written through (`*mux.Route`, `fs.File`, `int`), "?" for any
// type that is no plain name (a func, a map, a generic), which matches
// any. See qualified_result for a name written bare.
std::string result_type_name(std::string_view written) {
  std::string type;
  for (char c : written)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') type += c;
  std::size_t at = 0;
  while (at < type.size() && (type[at] == '*' || type.compare(at, 2, "[]") == 0)) at += type[at] == '*' ? 1 : 2;
  const std::string_view name = std::string_view(type).substr(at);
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos) return "?";
  if (name.empty() || dot == 0 || dot + 1 == name.size() ||
      !std::ranges::all_of(name, [](char c) { return c == '.' || is_word_char(c); }))
    return "?";
  return type;
}

// A result type name written bare in the package `package` (its folder's
// name, as importers name it by custom): that package's type, qualified so
// (`File` in afero is `afero.File`); a predeclared type stays bare.
std::string qualified_result(const std::string& name, std::string_view package) {
  static constexpr std::string_view kPredeclared[] = {
      "bool",   "byte",   "complex64", "complex128", "error", "float32", "float64", "int",     "int8", "int16",
      "int32",  "int64",  "rune",      "string",     "uint",  "uint8",   "uint16",  "uint32", "uint64", "uintptr",
      "any"};
  if (name == "?" || package.empty()) return name;
  std::size_t at = 0;
  while (at < name.size() && (name[at] == '*' || name.compare(at, 2, "[]") == 0)) at += name[at] == '*' ? 1 : 2;
  const std::string_view bare = std::string_view(name).substr(at);
  if (bare.find('.') != std::string_view::npos || std::ranges::find(kPredeclared, bare) != std::end(kPredeclared))
    return name;
  return name.substr(0, at) + std::string(package) + "." + std::string(bare);
}


// The types of the results that follow a parameter list, one
// result_type_name each (`(n int, err error)`: int, error; a name sharing
// its type with the next, `(a, b int)`, "?").
std::vector<std::string> result_type_names(std::string_view rest) {
  while (!rest.empty() && (rest.front() == '\n' || rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r'))
    rest.remove_prefix(1);
  if (rest.empty() || rest.front() == '{') return {};
  std::vector<std::string_view> items;
  if (rest.front() == '(') {
    const std::size_t end = past_group(rest, 0);
    if (end == std::string_view::npos) return {"?"};
    const std::string_view inside = rest.substr(1, end - 2);
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= inside.size(); ++i) {
      const char c = i < inside.size() ? inside[i] : ',';
      if (c == '(' || c == '[' || c == '{') ++depth;
      else if (c == ')' || c == ']' || c == '}') --depth;
      else if (c == ',' && depth == 0) {
        if (std::string_view item = trimmed(inside.substr(start, i - start)); !item.empty()) items.push_back(item);
        start = i + 1;
      }
    }
  } else {
    // (Up to the body's brace, which a space comes before: `[]interface{} {`.)
    std::string_view single = rest.substr(0, rest.find('\n'));
    if (const std::size_t body = single.find(" {"); body != std::string_view::npos) single = single.substr(0, body);
    else if (single.ends_with('{') && !single.ends_with("interface{") && !single.ends_with("struct{")) single.remove_suffix(1);
    items.push_back(trimmed(single));
  }
  const bool named = std::ranges::any_of(items, [](std::string_view item) {
    return item.find_first_of(" \t") != std::string_view::npos && !item.starts_with("func") && !item.starts_with("map") &&
           !item.starts_with("chan") && !item.starts_with("interface") && !item.starts_with("struct");
  });
  std::vector<std::string> out;
  for (std::string_view item : items) {
    if (named) {
      const std::size_t space = item.find_first_of(" \t");
      out.push_back(space == std::string_view::npos ? std::string("?") : result_type_name(item.substr(space + 1)));
    } else {
      out.push_back(result_type_name(item));
    }
  }
  return out;
}

// Whether a method's result types may be those an interface asks for:
// equal names, or one not told ("?").
bool results_fit(const std::vector<std::string>& have, const std::vector<std::string>& want) {
  if (have.size() != want.size()) return true;  // (counted apart already)
  for (std::size_t i = 0; i < have.size(); ++i)
    if (have[i] != "?" && want[i] != "?" && have[i] != want[i]) return false;
  return true;
}

// A word at `at`, or "".
std::string_view word_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_word_char(text[end])) ++end;
  return text.substr(at, end - at);
}

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  return at;
}

// The name a Go file's package clause gives (`package logr`), "" when
// none is read.
std::string package_clause(std::string_view text) {
  for (std::size_t at = text.find("package"); at != std::string_view::npos; at = text.find("package", at + 1)) {
    if (at > 0 && text[at - 1] != '\n') continue;
    const std::size_t start = skip_space(text, at + 7);
    if (start == at + 7) continue;
    return std::string(word_at(text, start));
  }
  return {};
}

struct MethodHead {
  std::string receiver;
  MethodKey key;
  std::vector<std::string> results;  // result_type_names
};

// `func (r *Route) Match(req *http.Request, m *RouteMatch) bool {` from
// the method's first row on: its receiver's type, name and parameter count.
std::optional<MethodHead> method_head(std::string_view text) {
  const std::string code = code_only(text);
  const std::string_view view(code);
  std::size_t at = skip_space(view, 0);
  if (!view.substr(at).starts_with("func")) return std::nullopt;
  at = skip_space(view, at + 4);
  if (at >= view.size() || view[at] != '(') return std::nullopt;
  const std::size_t after_receiver = past_group(view, at);
  if (after_receiver == std::string_view::npos) return std::nullopt;
  MethodHead head;
  head.receiver = parser::go_receiver_type(view.substr(0, after_receiver));
  if (head.receiver.empty()) return std::nullopt;
  at = skip_space(view, after_receiver);
  const std::string_view name = word_at(view, at);
  if (name.empty()) return std::nullopt;
  at = skip_space(view, at + name.size());
  if (at < view.size() && view[at] == '[') at = skip_space(view, past_group(view, at));
  if (at >= view.size() || view[at] != '(') return std::nullopt;
  const std::size_t end = past_group(view, at);
  if (end == std::string_view::npos) return std::nullopt;
  head.key = {std::string(name), parameter_count(view.substr(at + 1, end - at - 2)), result_count(view.substr(end))};
  head.results = result_type_names(view.substr(end));
  return head;
}

struct InterfaceBody {
  MethodSet methods;
  // Each listed method's result_type_names.
  std::map<MethodKey, std::vector<std::string>> results;
  std::vector<std::string> embedded;  // same-package interfaces by name
  // Embedded interfaces of the standard library (`http.Handler`, `error`),
  // whose methods go_standard_interface knows.
  std::vector<GoStandardInterface> standard;
  bool checkable = true;
};

// The elements of `type X interface { ... }`: methods, embedded
// interfaces of its own package or of the standard library, and anything
// else (another package's embed, a type set) that makes its satisfiers
// unknowable here.
InterfaceBody interface_body(std::string_view text) {
  InterfaceBody body;
  const std::string code = code_only(text);
  const std::string_view view(code);
  std::size_t keyword = std::string_view::npos;
  for (std::size_t at = view.find("interface"); at != std::string_view::npos; at = view.find("interface", at + 1))
    if ((at == 0 || !is_word_char(view[at - 1])) && !is_word_char(at + 9 < view.size() ? view[at + 9] : ' ')) {
      keyword = at;
      break;
    }
  const std::size_t open = keyword == std::string_view::npos ? keyword : view.find('{', keyword);
  const std::size_t close = open == std::string_view::npos ? open : past_group(view, open);
  if (close == std::string_view::npos) {
    body.checkable = false;
    return body;
  }
  const std::string_view inside = view.substr(open + 1, close - open - 2);
  std::vector<std::string_view> elements;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= inside.size(); ++i) {
    const char c = i < inside.size() ? inside[i] : '\n';
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    else if ((c == '\n' || c == ';') && depth == 0) {
      elements.push_back(trimmed(inside.substr(start, i - start)));
      start = i + 1;
    }
  }
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    const std::string_view name = word_at(element, 0);
    const std::size_t after = skip_space(element, name.size());
    if (!name.empty() && after < element.size() && element[after] == '(') {
      const std::size_t end = past_group(element, after);
      if (end == std::string_view::npos) {
        body.checkable = false;
        continue;
      }
      const MethodKey key{std::string(name), parameter_count(element.substr(after + 1, end - after - 2)),
                          result_count(element.substr(end))};
      body.methods.insert(key);
      body.results[key] = result_type_names(element.substr(end));
    } else if (std::optional<GoStandardInterface> standard = go_standard_interface(element)) {
      body.standard.push_back(std::move(*standard));
    } else if (!name.empty() && name.size() == element.size() && name != "comparable" && name != "any") {
      body.embedded.emplace_back(name);
    } else {
      body.checkable = false;
    }
  }
  return body;
}

// A file's rows from `first` through `last`, joined.
std::string rows_of(const std::vector<std::string_view>& lines, std::int64_t first, std::int64_t last) {
  std::string out;
  for (std::int64_t row = std::max<std::int64_t>(first, 0);
       row <= last && row < static_cast<std::int64_t>(lines.size()); ++row) {
    out += lines[static_cast<std::size_t>(row)];
    out += '\n';
  }
  return out;
}

}  // namespace

bool names_go_type(std::string_view name, const std::vector<backend::NodeRow>& nodes) {
  return std::ranges::any_of(nodes, [&](const backend::NodeRow& node) {
    return node.name == name && is_type_label(node.node_type) && is_go_file(node.file_path);
  });
}

GoInterfaceSatisfaction go_interface_satisfaction(const std::vector<backend::NodeRow>& nodes,
                                                  const std::vector<backend::EdgeRow>& edges,
                                                  const ProjectFileText& read_file, std::string_view methods_of) {
  // Each Go file holding a method or an interface is read once.
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, std::vector<std::string_view>, std::less<>> lines_by_file;
  auto lines_of = [&](std::string_view file) -> const std::vector<std::string_view>& {
    if (auto found = lines_by_file.find(file); found != lines_by_file.end()) return found->second;
    std::string& text = texts[std::string(file)];
    if (std::optional<std::string> read = read_file(file)) text = std::move(*read);
    return lines_by_file.emplace(std::string(file), base::split_lines(text)).first->second;
  };
  // (Read once a file: the package clause comes before any declaration.)
  std::map<std::string, std::string, std::less<>> package_names;
  auto package_of_file = [&](std::string_view file) -> const std::string& {
    if (auto found = package_names.find(file); found != package_names.end()) return found->second;
    lines_of(file);
    return package_names.emplace(std::string(file), package_clause(code_only(texts[std::string(file)]))).first->second;
  };

  std::map<TypeKey, const backend::NodeRow*> types;  // the non-interface types
  std::map<TypeKey, const backend::NodeRow*> interfaces;
  std::unordered_map<std::string_view, TypeKey> key_of_id;
  std::map<TypeKey, MethodSet> own_methods;
  std::map<std::pair<TypeKey, MethodKey>, std::string_view> method_ids;
  std::unordered_map<std::string_view, std::vector<std::string>> method_results;
  for (const backend::NodeRow& node : nodes) {
    if (!is_go_file(node.file_path) || !is_type_label(node.node_type)) continue;
    TypeKey key{package_of(node.file_path), node.name};
    key_of_id.emplace(node.id, key);
    (node.node_type == "INTERFACE" ? interfaces : types).emplace(std::move(key), &node);
  }
  // Only the methods whose names an interface lists can satisfy one, so
  // only their heads are read (on Go's standard library a small part of
  // its methods), besides those of the packages whose type is listed.
  std::set<std::string, std::less<>> listed_names;
  for (const auto& [key, node] : interfaces) {
    const InterfaceBody body = interface_body(rows_of(lines_of(node->file_path), node->start_line, node->end_line));
    for (const auto& method : body.methods) listed_names.insert(std::get<0>(method));
    for (const GoStandardInterface& standard : body.standard)
      for (const auto& method : standard.methods) listed_names.insert(std::get<0>(method));
  }
  std::set<std::string, std::less<>> listing_packages;
  if (!methods_of.empty())
    for (const auto* kind : {&types, &interfaces})
      for (const auto& [key, node] : *kind)
        if (key.second == methods_of) listing_packages.insert(key.first);
  for (const backend::NodeRow& node : nodes) {
    if (node.node_type != "METHOD" || !is_go_file(node.file_path)) continue;
    if (!listed_names.contains(node.name) && !listing_packages.contains(package_of(node.file_path))) continue;
    // (A head spans a few rows at most; the body is not needed.)
    const std::optional<MethodHead> head =
        method_head(rows_of(lines_of(node.file_path), node.start_line, std::min(node.end_line, node.start_line + 16)));
    if (!head) continue;
    TypeKey owner{package_of(node.file_path), head->receiver};
    own_methods[owner].insert(head->key);
    std::vector<std::string> results;
    for (const std::string& result : head->results) results.push_back(qualified_result(result, package_of_file(node.file_path)));
    method_results.emplace(node.id, std::move(results));
    method_ids.emplace(std::pair{std::move(owner), head->key}, node.id);
  }
  GoInterfaceSatisfaction out;
  for (const auto& [key, id] : method_ids)
    if (auto type = types.find(key.first); type != types.end() && listing_packages.contains(key.first.first))
      out.methods.push_back({type->second->id, std::string(id), "HAS_METHOD", 0});
  for (const auto& [key, node] : interfaces)
    if (listing_packages.contains(key.first))
      for (const auto& [name, parameters, results] :
           interface_body(rows_of(lines_of(node->file_path), node->start_line, node->end_line)).methods)
        out.methods.push_back({node->id, node->id + "::" + name, "HAS_METHOD", 0});
  if (interfaces.empty() || own_methods.empty()) return out;

  // Embedded types promote their methods: EXTENDS rows name the embedded
  // type by its node or by a placeholder ("struct_routeconf").
  std::map<TypeKey, std::vector<TypeKey>> embeds;
  std::map<TypeKey, MethodSet> standard_embeds;
  for (const backend::EdgeRow& edge : edges) {
    if (edge.relation != "EXTENDS") continue;
    auto source = key_of_id.find(edge.source);
    if (source == key_of_id.end()) continue;
    if (auto target = key_of_id.find(edge.target); target != key_of_id.end()) {
      embeds[source->second].push_back(target->second);
      continue;
    }
    // An embedded pointer (`*http2HeadersFrame`) promotes the same methods.
    const std::size_t cut = edge.target.find('_');
    std::string wanted = cut == std::string::npos ? std::string() : edge.target.substr(cut + 1);
    if (wanted.starts_with('*')) wanted.erase(0, 1);
    // (`funcr.Formatter` of another package of the project: the type of
    // that name in a package of that name, as its files' clause says.)
    std::string package = source->second.first;
    if (const std::size_t dot = wanted.find('.'); dot != std::string::npos) {
      package = wanted.substr(0, dot);
      wanted.erase(0, dot + 1);
    }
    const bool elsewhere = package != source->second.first;
    bool found = false;
    for (const auto* kind : {&types, &interfaces})
      for (const auto& [key, node] : *kind)
        if ((elsewhere ? package_of_file(node->file_path) == package : key.first == package) &&
            base::ascii_lower(key.second) == wanted) {
          embeds[source->second].push_back(key);
          found = true;
        }
    // (`type fromIOFSFile struct { fs.File; .. }`: a standard interface
    // embedded in a struct of a file importing its package promotes its
    // methods, which no node of the project declares.)
    if (found || !elsewhere) continue;
    if (std::optional<GoStandardInterface> standard = go_standard_interface(package + "." + wanted, true))
      if (auto holder = types.find(source->second); holder != types.end()) {
        lines_of(holder->second->file_path);
        if (texts[holder->second->file_path].find("\"" + std::string(standard->import_path) + "\"") != std::string::npos)
          standard_embeds[source->second].insert(standard->methods.begin(), standard->methods.end());
      }
  }
  // An interface's whole method list, its embedded ones' included; none
  // when it cannot be told.
  std::map<TypeKey, std::optional<MethodSet>> wanted_sets;
  // The result types each interface's methods declare, its embedded
  // ones' included (none for a standard interface's: any fits).
  std::map<TypeKey, std::map<MethodKey, std::vector<std::string>>> wanted_results;
  std::function<std::optional<MethodSet>(const TypeKey&, std::set<TypeKey>&)> wanted_of =
      [&](const TypeKey& key, std::set<TypeKey>& seen) -> std::optional<MethodSet> {
    if (auto found = wanted_sets.find(key); found != wanted_sets.end()) return found->second;
    auto node = interfaces.find(key);
    if (node == interfaces.end() || !seen.insert(key).second) return std::nullopt;
    const InterfaceBody body =
        interface_body(rows_of(lines_of(node->second->file_path), node->second->start_line, node->second->end_line));
    std::optional<MethodSet> out;
    // (A standard interface is the one meant only where the file imports
    // its package by its path: `http.Handler` of a package of its own
    // named http is another interface.)
    const std::string& text = texts[node->second->file_path];
    const bool imported = std::ranges::all_of(body.standard, [&](const GoStandardInterface& standard) {
      return standard.import_path.empty() ||
             text.find("\"" + std::string(standard.import_path) + "\"") != std::string::npos;
    });
    if (body.checkable && imported) {
      out = body.methods;
      for (const auto& [method, results] : body.results) {
        std::vector<std::string> qualified;
        for (const std::string& result : results) qualified.push_back(qualified_result(result, package_of_file(node->second->file_path)));
        wanted_results[key].emplace(method, std::move(qualified));
      }
      for (const GoStandardInterface& standard : body.standard) out->insert(standard.methods.begin(), standard.methods.end());
      for (const std::string& embedded : body.embedded) {
        std::optional<MethodSet> inner = wanted_of({key.first, embedded}, seen);
        if (!inner) {
          out.reset();
          break;
        }
        out->insert(inner->begin(), inner->end());
        const auto& inner_results = wanted_results[{key.first, embedded}];
        wanted_results[key].insert(inner_results.begin(), inner_results.end());
      }
    }
    wanted_sets[key] = out;
    return out;
  };

  std::map<TypeKey, MethodSet> method_sets;
  std::function<const MethodSet&(const TypeKey&, std::set<TypeKey>&)> method_set_of =
      [&](const TypeKey& key, std::set<TypeKey>& seen) -> const MethodSet& {
    if (auto found = method_sets.find(key); found != method_sets.end()) return found->second;
    MethodSet out;
    if (auto own = own_methods.find(key); own != own_methods.end()) out = own->second;
    if (auto standard = standard_embeds.find(key); standard != standard_embeds.end())
      out.insert(standard->second.begin(), standard->second.end());
    // (A struct embedding an interface, `type BasePathFile struct { File }`,
    // has the interface's methods.)
    if (interfaces.contains(key)) {
      std::set<TypeKey> asked;
      if (std::optional<MethodSet> listed = wanted_of(key, asked)) out.insert(listed->begin(), listed->end());
    }
    if (seen.insert(key).second)
      if (auto inner = embeds.find(key); inner != embeds.end())
        for (const TypeKey& embedded : inner->second) {
          const MethodSet& promoted = method_set_of(embedded, seen);
          out.insert(promoted.begin(), promoted.end());
        }
    return method_sets.emplace(key, std::move(out)).first->second;
  };

  // The method that gives a type one of its methods: its own, else the
  // one an embedded type promotes.
  std::function<std::optional<std::string_view>(const TypeKey&, const MethodKey&, std::set<TypeKey>&)> provider =
      [&](const TypeKey& key, const MethodKey& method, std::set<TypeKey>& seen) -> std::optional<std::string_view> {
    if (auto own = method_ids.find({key, method}); own != method_ids.end()) return own->second;
    if (!seen.insert(key).second) return std::nullopt;
    if (auto inner = embeds.find(key); inner != embeds.end())
      for (const TypeKey& embedded : inner->second)
        if (auto found = provider(embedded, method, seen)) return found;
    return std::nullopt;
  };

  for (const auto& [interface_key, interface_node] : interfaces) {
    std::set<TypeKey> seen;
    const std::optional<MethodSet> wanted = wanted_of(interface_key, seen);
    if (!wanted || wanted->empty()) continue;
    // An unexported method name is its package's own: only a type of the
    // interface's package can have it.
    const bool package_only = std::ranges::any_of(*wanted, [](const MethodKey& method) {
      const std::string& name = std::get<0>(method);
      return !name.empty() && !(name[0] >= 'A' && name[0] <= 'Z');
    });
    for (const auto& [type_key, type_node] : types) {
      if (package_only && type_key.first != interface_key.first) continue;
      std::set<TypeKey> visiting;
      const MethodSet& have = method_set_of(type_key, visiting);
      if (!std::ranges::includes(have, *wanted)) continue;
      // (`WithCallDepth(int) Logger` is no `WithCallDepth(int) LogSink`:
      // results of other names are other methods.)
      const auto& declared = wanted_results[interface_key];
      std::vector<std::string_view> providers;
      bool fits = true;
      for (const MethodKey& method : *wanted) {
        std::set<TypeKey> searched;
        const std::optional<std::string_view> id = provider(type_key, method, searched);
        if (!id) continue;
        providers.push_back(*id);
        const auto results = method_results.find(*id);
        const auto asked = declared.find(method);
        if (results != method_results.end() && asked != declared.end() && !results_fit(results->second, asked->second))
          fits = false;
      }
      if (!fits) continue;
      out.implements.push_back({type_node->id, interface_node->id, "IMPLEMENTS", 0});
      for (std::string_view id : providers) out.interface_methods.emplace(id);
    }
  }
  return out;
}

}  // namespace handlers_core
