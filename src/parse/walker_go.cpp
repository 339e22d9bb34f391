// The Go walker table: struct and interface types (embedded struct fields
// and embedded interfaces as inheritance), functions, methods, import
// declarations and calls.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "base/text.h"
#include "parse/call_rules.h"
#include "parse/declaration_handlers.h"
#include "parse/go_platform.h"
#include "parse/import_bindings.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

std::string plain_type(TSNode type, std::string_view source);
// A type parameter's name and the one named type constraining it.
using GoConstraints = std::vector<std::pair<std::string, std::string>>;
GoConstraints go_constraints(TSNode list, std::string_view source);
std::string with_constraints(std::string_view plain, const GoConstraints& constraints);

// The plain named type of each result an interface's method declares, in
// order ("" for one of another shape): `(n int, err error)` gives one per
// name, `([]byte, Segment)` one per type.
std::vector<std::string> go_interface_results(TSNode result, std::string_view source) {
  std::vector<std::string> out;
  if (ts_node_is_null(result)) return out;
  if (std::string_view(ts_node_type(result)) != "parameter_list") {
    out.push_back(plain_type(result, source));
    return out;
  }
  // A result list is rarely long; one longer is cut here.
  constexpr std::size_t kMostResults = 8;
  uint32_t count = ts_node_named_child_count(result);
  for (uint32_t i = 0; i < count && out.size() < kMostResults; ++i) {
    TSNode declaration = ts_node_named_child(result, i);
    const std::string_view kind = ts_node_type(declaration);
    if (kind != "parameter_declaration" && kind != "variadic_parameter_declaration") continue;
    std::size_t names = 0;
    uint32_t parts = ts_node_child_count(declaration);
    for (uint32_t j = 0; j < parts; ++j)
      if (const char* field = ts_node_field_name_for_child(declaration, j); field && std::string_view(field) == "name")
        ++names;
    const std::string type = plain_type(child_by_field(declaration, "type"), source);
    for (std::size_t n = 0; n < std::max<std::size_t>(names, 1); ++n) out.push_back(type);
  }
  return out;
}

// The members of `type ReadCloser interface {...}`: each method kept as
// the interface's field "Header()", its type what a call of it returns
// first (`w.Header().Set()`), or "()" for one that returns nothing or no
// plain named type, so the interface's node tells its own methods; and
// each embedded interface (`io.Reader`) as a base, whose methods it has
// too.
void go_interface_members(Walk& walk, const std::string& name, TSNode interface) {
  uint32_t count = ts_node_named_child_count(interface);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode member = ts_node_named_child(interface, i);
    const std::string_view kind = ts_node_type(member);
    if (kind == "type_elem") {
      // (A constraint's union or `~T` embeds no interface.)
      if (ts_node_named_child_count(member) != 1) continue;
      TSNode type = ts_node_named_child(member, 0);
      const std::string_view type_kind = ts_node_type(type);
      if (type_kind != "type_identifier" && type_kind != "qualified_type" && type_kind != "generic_type") continue;
      walk.out().entities.push_back(inheritance_entity(name, "extends", node_text(type, walk.source()), member));
      continue;
    }
    if (kind != "method_elem" || walk.out().locals == nullptr) continue;
    const std::string method = "this." + node_text(child_by_field(member, "name"), walk.source()) + "()";
    const std::uint64_t line = ts_node_start_point(member).row + 1;
    std::vector<std::string> results = go_interface_results(child_by_field(member, "result"), walk.source());
    const std::string first = results.empty() ? std::string() : results.front();
    walk.out().locals->push_back({name, method, line, first.empty() ? std::string("()") : first});
    // `line, segment := reader.PeekLine()`: a later result is kept as
    // "PeekLine().1", so a call on `segment` follows its declared type
    // rather than going by the name to another type's method.
    for (std::size_t at = 1; at < results.size(); ++at)
      if (!results[at].empty())
        walk.out().locals->push_back({name, method + "." + std::to_string(at), line, results[at]});
  }
}

void go_type_spec(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  TSNode type = child_by_field(node, "type");
  std::string_view type_kind = ts_node_is_null(type) ? "" : ts_node_type(type);
  walk.out().entities.push_back(
      entity_at(walk, node, name, type_kind == "interface_type" ? NodeKind::Interface : NodeKind::Struct));
  // A type declared once per build line (x/exp's `TypeParamList`, a struct
  // before Go 1.18 and an alias of go/types' after) says which with its
  // node, as functions do: the one built here is the type its values have.
  if (std::string build = go_build_line(source); !build.empty())
    walk.out().entities.back().signature = "type " + name + std::string(kGoBuildMark) + build;
  if (type_kind == "interface_type") {
    go_interface_members(walk, name, type);
    return;
  }
  // `type keyExtractor func(echo.Context) (string, error)`: what a call of
  // a value of it gives, kept as the declaration is written (its results
  // are read as a function's).
  if (type_kind == "function_type") {
    ParsedEntity& declared = walk.out().entities.back();
    const std::string built = declared.signature ? declared.signature->substr(("type " + name).size()) : std::string();
    declared.signature = "type " + name + " " + base::collapse_white_space(node_text(type, source)) + built;
    return;
  }
  // `type byName []os.FileInfo`, `type set map[*Conn]bool`: the
  // collection it is, for what its index, receive or range gives.
  // (`type stringers[T fmt.Stringer] []T`: its elements are of T's
  // constraint, as its fields are.)
  const GoConstraints constraints = go_constraints(child_by_field(node, "type_parameters"), source);
  // Each parameter's named constraint, for the methods other files of the
  // package declare on the type (go_type_parameter).
  if (walk.out().locals != nullptr)
    for (std::size_t i = 0; i < constraints.size(); ++i)
      if (!constraints[i].second.empty())
        walk.out().locals->push_back({name, "this." + go_constraint_field(i), ts_node_start_point(node).row + 1,
                                      constraints[i].second});
  if (type_kind == "slice_type" || type_kind == "array_type" || type_kind == "map_type" || type_kind == "channel_type") {
    if (std::string held = with_constraints(plain_type(type, source), constraints);
        !held.empty() && walk.out().locals != nullptr)
      walk.out().locals->push_back(
          {name, "this." + std::string(go_element_hop()), ts_node_start_point(node).row + 1, std::move(held)});
    return;
  }
  if (type_kind != "struct_type" || ts_node_child_count(type) < 2) return;
  TSNode fields = ts_node_child(type, 1);
  uint32_t count = ts_node_child_count(fields);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode field = ts_node_child(fields, i);
    if (std::string_view(ts_node_type(field)) != "field_declaration") continue;
    // `mu sync.Mutex`: the field's plain type, for calls through it
    // (`c.mu.Lock()`), kept as a field of the struct; with the struct's
    // node too, for calls through it from the package's other files and
    // from importers (`r.Header.Get()` of a Request another file declares).
    std::string held = plain_type(child_by_field(field, "type"), source);
    // `extensionMap func(pointer) *extensionMap`: a field holding a
    // function is kept as an interface's method is, "extensionMap()" and
    // what a call of it returns first (protobuf's
    // `mi.extensionMap(p).Clear(xt)`).
    if (TSNode field_type = child_by_field(field, "type");
        !ts_node_is_null(field_type) && std::string_view(ts_node_type(field_type)) == "function_type" &&
        walk.out().locals != nullptr) {
      const std::vector<std::string> results = go_interface_results(child_by_field(field_type, "result"), source);
      if (!results.empty() && !results.front().empty()) {
        const std::string result = with_constraints(results.front(), constraints);
        uint32_t parts = ts_node_child_count(field);
        for (uint32_t j = 0; j < parts; ++j)
          if (const char* part = ts_node_field_name_for_child(field, j); part && std::string_view(part) == "name")
            walk.out().locals->push_back({name, "this." + node_text(ts_node_child(field, j), source) + "()",
                                          ts_node_start_point(field).row + 1, result});
      }
      continue;
    }
    if (!ts_node_is_null(child_by_field(field, "name"))) {
      held = with_constraints(held, constraints);
      if (held.empty() || walk.out().locals == nullptr) continue;
      uint32_t parts = ts_node_child_count(field);
      for (uint32_t j = 0; j < parts; ++j)
        if (const char* part = ts_node_field_name_for_child(field, j); part && std::string_view(part) == "name")
          walk.out().locals->push_back({name, "this." + node_text(ts_node_child(field, j), source),
                                        ts_node_start_point(field).row + 1, held});
      continue;
    }
    TSNode base = child_by_field(field, "type");
    if (ts_node_is_null(base)) continue;
    // An embedded field is named by its type's own name (`sync.Mutex`
    // gives `x.Mutex.Lock()`).
    if (!held.empty() && walk.out().locals != nullptr)
      walk.out().locals->push_back({name, "this." + held.substr(held.rfind('.') + 1),
                                    ts_node_start_point(field).row + 1, held});
    // The pinned grammar keeps the "*" of an embedded pointer outside the
    // type field; the base is written as in the source (*Base), so take
    // the text from the declaration's start to the type's end.
    std::size_t from = std::min<std::size_t>(ts_node_start_byte(field), source.size());
    std::size_t to = std::min<std::size_t>(ts_node_end_byte(base), source.size());
    std::string text(source.substr(from, to > from ? to - from : 0));
    walk.out().entities.push_back(inheritance_entity(name, "extends", std::move(text), field));
  }
}

// `type Command = Node`: the same type under a second name, so a value
// declared with either (`cmd *Command`) has the named type's methods and
// fields. Kept as a type of its own name that extends the one it names,
// whose methods the resolver finds through that base.
void go_type_alias(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  TSNode type = child_by_field(node, "type");
  if (ts_node_is_null(type)) return;
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Type);
  e.signature = base::collapse_white_space(node_text(type, source));
  if (std::string build = go_build_line(source); !build.empty()) *e.signature += std::string(kGoBuildMark) + build;
  walk.out().entities.push_back(std::move(e));
  const std::string_view type_kind = ts_node_type(type);
  if (type_kind == "type_identifier" || type_kind == "qualified_type" || type_kind == "generic_type" ||
      type_kind == "pointer_type")
    walk.out().entities.push_back(inheritance_entity(name, "extends", node_text(type, source), node));
}

// A function or method with its declaration line as signature (`func (m
// *Mutex) Lock()`): the receiver's type says which type's method it is,
// which the node itself does not (a type's methods lie anywhere in its
// package).
void go_callable(Walk& walk, TSNode node, NodeKind kind) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, kind);
  TSNode body = child_by_field(node, "body");
  std::size_t from = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  std::size_t to = std::min<std::size_t>(ts_node_is_null(body) ? ts_node_end_byte(node) : ts_node_start_byte(body),
                                         source.size());
  if (to > from) {
    std::string head;
    for (char c : base::trim(source.substr(from, to - from))) {
      bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (!blank) head += c;
      else if (!head.empty() && head.back() != ' ') head += ' ';
    }
    // A file built on some platforms only says so with its definitions.
    if (std::string build = go_build_line(source); !build.empty()) head += std::string(kGoBuildMark) + build;
    e.signature = std::move(head);
  }
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, std::move(name));
}

void go_function(Walk& walk, TSNode node) { go_callable(walk, node, NodeKind::Function); }
void go_method(Walk& walk, TSNode node) { go_callable(walk, node, NodeKind::Method); }
// An import declaration's text without its comments: a comment above a
// path in a group (`//nolint:staticcheck // Ignore SA1019.` before
// "github.com/golang/protobuf/proto") read as words took its last word for
// the path's alias, and the package's name was left unbound.
void go_import(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> comments;
  std::vector<TSNode> pending{node};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (std::string_view(ts_node_type(at)) == "comment") {
      comments.emplace_back(ts_node_start_byte(at), ts_node_end_byte(at));
      continue;
    }
    for (std::uint32_t i = ts_node_child_count(at); i-- > 0;) pending.push_back(ts_node_child(at, i));
  }
  if (comments.empty()) {
    node_text_import(walk, node);
    return;
  }
  std::ranges::sort(comments);
  std::string text;
  std::uint32_t from = ts_node_start_byte(node);
  const std::uint32_t end = std::min<std::uint32_t>(ts_node_end_byte(node), static_cast<std::uint32_t>(source.size()));
  for (const auto& [start, stop] : comments) {
    if (start > from) text += source.substr(from, start - from);
    from = std::max(from, stop);
  }
  if (end > from) text += source.substr(from, end - from);
  walk.out().imports.push_back(std::move(text));
}

// A chain written a call a line (`list.ShowSecondaryText(false).\n\t\t
// SetMainTextColor(c)`): each later call is named with its chain joined
// (Go ends each line on its dot) and sits on the line of its own name, as
// a reader and the compiler place it.
void go_call(Walk& walk, TSNode node) {
  TSNode function = child_by_field(node, "function");
  // `First[pkg.Item](xs)`: the instance called is the generic function's
  // (the grammar may read its type arguments as an index). Only a bare
  // name: `c.handlers[Kind](x)` calls an element of a field.
  if (std::string_view(ts_node_type(function)) == "index_expression") {
    if (TSNode operand = child_by_field(function, "operand"), index = child_by_field(function, "index");
        !ts_node_is_null(operand) && std::string_view(ts_node_type(operand)) == "identifier" &&
        !ts_node_is_null(index) && go_type_arguments(node_text(index, walk.source())))
      function = operand;
  } else if (std::string_view(ts_node_type(function)) == "type_instantiation_expression") {
    if (TSNode generic = child_by_field(function, "type"); !ts_node_is_null(generic)) function = generic;
  }
  std::string callee = node_text(function, walk.source());
  std::string joined;
  joined.reserve(callee.size());
  for (std::size_t i = 0; i < callee.size(); ++i) {
    joined += callee[i];
    if (callee[i] != '.') continue;
    std::size_t next = i + 1;
    while (next < callee.size() && (callee[next] == ' ' || callee[next] == '\t' || callee[next] == '\r')) ++next;
    if (next == callee.size() || callee[next] != '\n') continue;
    while (next < callee.size() && (callee[next] == ' ' || callee[next] == '\t' || callee[next] == '\r' ||
                                    callee[next] == '\n'))
      ++next;
    i = next - 1;
  }
  record_call(walk, node, std::move(joined));
  if (std::string_view(ts_node_type(function)) == "selector_expression")
    if (TSNode field = child_by_field(function, "field"); !ts_node_is_null(field))
      walk.out().calls.back().line = ts_node_start_point(field).row + 1;
}

// Whether the file imports a package under `name` (its imports come before
// its code).
bool go_imports_package(Walk& walk, std::string_view name) {
  if (name.empty()) return false;
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Go, text))
      if (binding.local == name) return true;
  return false;
}

// `First[pkg.Item](xs)`, `lib.First[pkg.Item](xs)` read, to the grammar,
// as a conversion to a generic type; it is a call of the generic function
// First when that is one, which the resolver tells (a name of the package
// or of an imported one called is only ever its function, and a type's
// converts, with no edge: `set.Rules[Path](r)` never runs go-cty's method
// `Set.Rules`).
void go_generic_conversion(Walk& walk, TSNode node) {
  TSNode type = child_by_field(node, "type");
  if (ts_node_is_null(type) || std::string_view(ts_node_type(type)) != "generic_type") return;
  TSNode generic = child_by_field(type, "type");
  if (ts_node_is_null(generic)) return;
  const std::string_view kind = ts_node_type(generic);
  if (kind != "type_identifier" && kind != "qualified_type") return;
  // (`c.handlers[Kind](x)` reads so too: an element of a field called.)
  if (kind == "qualified_type" && !go_imports_package(walk, node_text(child_by_field(generic, "package"), walk.source())))
    return;
  record_call(walk, node, node_text(generic, walk.source()));
  // (Its one argument is the conversion's operand.)
  if (TSNode operand = child_by_field(node, "operand"); !ts_node_is_null(operand))
    walk.out().calls.back().arguments = {first_identifier(operand, walk.source())};
}

// The named type a declaration gives its variables when it is a plain
// one: `T`, `*T`, `pkg.T`, `*pkg.T` (a generic's arguments dropped), or a
// slice or array of one, "[]T" (whose elements a range loop gives); ""
// for a map, function, channel or literal type, whose methods are no
// type's of the project.
std::string plain_type(TSNode type, std::string_view source) {
  if (ts_node_is_null(type)) return {};
  return plain_go_type(source.substr(ts_node_start_byte(type), ts_node_end_byte(type) - ts_node_start_byte(type)));
}

// What a value gives its variable: the type a composite literal builds
// (`exec.Cmd{...}`, `&exec.Cmd{...}`), or what the linker reads the type
// from (a call's declaration, a field).
std::string built_type(TSNode value, std::string_view source) {
  if (ts_node_is_null(value)) return {};
  std::string_view kind = ts_node_type(value);
  if (kind == "unary_expression") {
    TSNode operand = child_by_field(value, "operand");
    if (ts_node_is_null(operand)) return {};
    // `ev := <-w.Events`: what the channel sends ("=w.Events.[]").
    if (node_text(child_by_field(value, "operator"), source) == "<-") {
      std::string chain = go_call_chain(node_text(operand, source));
      return chain.empty() ? std::string() : "=" + chain + "." + std::string(go_element_hop());
    }
    const std::string_view operand_kind = ts_node_type(operand);
    // `d := &p.List[i]`, `m := &ms[i]`, `f := &m.fields`: a pointer to an
    // element, a field or a variable has the methods of what it points at
    // (protobuf's descriptor loops went by the name to another type's).
    // `url := *r.URL`: what a pointer points at runs the same methods
    // (x/tools' `u.String()` on a copied url.URL had gone by the name to
    // the file's own String).
    const std::string op = node_text(child_by_field(value, "operator"), source);
    if ((op == "&" || op == "*") &&
        (operand_kind == "index_expression" || operand_kind == "selector_expression" || operand_kind == "identifier"))
      return built_type(operand, source);
    return operand_kind == "composite_literal" ? built_type(operand, source) : std::string();
  }
  if (kind == "call_expression") {
    // `new(T)` builds a T; a call of a function or method (`NewReader(r)`,
    // `bufio.NewReader(r)`, `r.URL.Query()`) gives what its declaration
    // returns first, which the linker or the resolver reads from it
    // ("=bufio.NewReader()").
    TSNode function = child_by_field(value, "function");
    if (ts_node_is_null(function)) return {};
    // `ee := (*exec.ExitError)(nil)`, the `errors.As` idiom: a conversion
    // to a pointer type written in parentheses is of that type (x/tools'
    // `ee.ProcessState.String()` had gone by the name to the file's own
    // String).
    if (std::string_view(ts_node_type(function)) == "parenthesized_expression" &&
        ts_node_named_child_count(function) == 1)
      if (TSNode inner = ts_node_named_child(function, 0); std::string_view(ts_node_type(inner)) == "unary_expression" &&
                                                           node_text(child_by_field(inner, "operator"), source) == "*")
        if (TSNode pointed = child_by_field(inner, "operand");
            !ts_node_is_null(pointed) && (std::string_view(ts_node_type(pointed)) == "identifier" ||
                                          std::string_view(ts_node_type(pointed)) == "selector_expression"))
          return plain_type(pointed, source);
    std::string called = node_text(function, source);
    // `y0 := new(Int).Set(y)`: what the method of the object made returns
    // ("=new(Int).Set()"), the type `new` names kept for the linker.
    if (const std::string text = node_text(value, source); text.starts_with("new(") && called != "new") {
      std::size_t close = std::string::npos;
      for (std::size_t i = 3, depth = 0; i < text.size() && close == std::string::npos; ++i) {
        if (text[i] == '(' || text[i] == '[') ++depth;
        else if ((text[i] == ')' || text[i] == ']') && --depth == 0) close = i + 1;
      }
      if (close == std::string::npos || close >= text.size() || text[close] != '.') return {};
      const std::string type = plain_go_type(base::trim(std::string_view(text).substr(4, close - 5)));
      std::string chain = go_call_chain(std::string_view(text).substr(close + 1));
      return type.empty() || chain.empty() ? std::string() : "=new(" + type + ")." + chain;
    }
    if (called == "new") {
      TSNode arguments = child_by_field(value, "arguments");
      return ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1
                 ? std::string()
                 : plain_type(ts_node_named_child(arguments, 0), source);
    }
    // `h := make(textproto.MIMEHeader)`, `closers := make([]io.Closer, 0,
    // n)`: the type `make` names, a collection's with its element.
    if (called == "make") {
      TSNode arguments = child_by_field(value, "arguments");
      return ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0
                 ? std::string()
                 : plain_type(ts_node_named_child(arguments, 0), source);
    }
    std::string chain = go_call_chain(node_text(value, source));
    return chain.empty() ? std::string() : "=" + chain;
  }
  if (kind == "index_expression") {
    // `submap := j.entries[key]`: an element of what the field holds.
    std::string chain = go_call_chain(node_text(child_by_field(value, "operand"), source));
    return chain.empty() ? std::string() : "=" + chain + "." + std::string(go_element_hop());
  }
  if (kind == "selector_expression") {
    // `cc := cs.cc`: what the field holds, which the linker follows from
    // the root's type ("=cs.cc").
    std::string chain = go_call_chain(node_text(value, source));
    return chain.empty() ? std::string() : "=" + chain;
  }
  // `src := r`: what the other name holds (Go's names keep one type: a
  // later assignment changes no call's method).
  if (kind == "identifier") {
    std::string name = node_text(value, source);
    return name == "nil" || name == "true" || name == "false" || name == "iota" ? std::string() : "=" + name;
  }
  // `buf := pool.Get().(*bytes.Buffer)`: the asserted type.
  if (kind == "type_assertion_expression") return plain_type(child_by_field(value, "type"), source);
  if (kind != "composite_literal") return {};
  TSNode type = child_by_field(value, "type");
  // `var extProp = struct { sync.RWMutex; m map[K]V }{..}`: a literal of a
  // struct written in place has the methods of its embedded field alone.
  // One embedded field of another package gives its type (golang/
  // protobuf's `extProp.Lock()` had gone by the name to the file's own
  // `notLocker.Lock`); any other such struct stays unknown.
  if (!ts_node_is_null(type) && std::string_view(ts_node_type(type)) == "struct_type" &&
      ts_node_child_count(type) >= 2) {
    TSNode fields = ts_node_child(type, 1);
    TSNode embedded{};
    int embeddings = 0;
    for (uint32_t i = 0; i < ts_node_child_count(fields); ++i) {
      TSNode field = ts_node_child(fields, i);
      if (std::string_view(ts_node_type(field)) != "field_declaration" || !ts_node_is_null(child_by_field(field, "name")))
        continue;
      ++embeddings;
      embedded = child_by_field(field, "type");
    }
    if (embeddings != 1 || ts_node_is_null(embedded)) return {};
    if (std::string_view(ts_node_type(embedded)) == "pointer_type" && ts_node_named_child_count(embedded) == 1)
      embedded = ts_node_named_child(embedded, 0);
    return std::string_view(ts_node_type(embedded)) == "qualified_type" ? plain_type(embedded, source) : std::string();
  }
  return plain_type(type, source);
}

// A name that holds from `from`'s line to the end of `block` only (a
// closure's, a case's, a loop's rows), with `type` there ("" unknown,
// which still hides the function's own binding of the name: `func(i, j
// int)` inside a method whose receiver is `j`).
void bind_rows(Walk& walk, std::string name, uint32_t first, uint32_t last, std::string type,
               bool literal_parameter = false) {
  if (walk.out().locals == nullptr || name.empty()) return;
  walk.out().locals->push_back({walk.caller(), std::move(name), first, std::move(type), last});
  walk.out().locals->back().literal_parameter = literal_parameter;
}
void bind_from(Walk& walk, std::string name, TSNode from, TSNode block, std::string type) {
  bind_rows(walk, std::move(name), ts_node_start_point(from).row + 1, ts_node_end_point(block).row + 1, std::move(type));
}
void bind_in_block(Walk& walk, std::string name, TSNode block, std::string type) {
  bind_from(walk, std::move(name), block, block, std::move(type));
}

// The block a declaration inside a function declares its names in: an
// `if`, `for` or `switch` statement's for its initializer, a case, a
// braced block; null for the function's own body (and the file's).
TSNode scope_of(TSNode declaration) {
  for (TSNode p = ts_node_parent(declaration); !ts_node_is_null(p); p = ts_node_parent(p)) {
    std::string_view kind = ts_node_type(p);
    if (kind == "if_statement" || kind == "for_statement" || kind == "expression_switch_statement" ||
        kind == "type_switch_statement" || kind == "expression_case" || kind == "default_case" ||
        kind == "type_case" || kind == "communication_case")
      return p;
    if (kind == "block") {
      TSNode owner = ts_node_parent(p);
      std::string_view owner_kind = ts_node_is_null(owner) ? "" : ts_node_type(owner);
      return owner_kind == "function_declaration" || owner_kind == "method_declaration" ? TSNode{} : p;
    }
    if (kind == "function_declaration" || kind == "method_declaration" || kind == "source_file") break;
  }
  return TSNode{};
}

// A name a declaration binds with `type` ("" unknown): in the block that
// holds the declaration, from there on (`if s := sizes[k]; s > 0` hides a
// receiver s in that statement only), else in the whole function.
void bind_declared(Walk& walk, TSNode name, TSNode declaration, std::string type) {
  const bool identifier = std::string_view(ts_node_type(name)) == "identifier";
  if (TSNode block = scope_of(declaration); identifier && !ts_node_is_null(block)) {
    bind_from(walk, node_text(name, walk.source()), declaration, block, std::move(type));
    return;
  }
  if (type.empty() || !identifier) walk.bind_locals(name, declaration);
  else walk.bind_local(node_text(name, walk.source()), declaration, std::move(type));
}

// The function literal whose parameters or results `declaration` lists;
// null for a declared function's.
TSNode closure_of(TSNode declaration) {
  TSNode list = ts_node_parent(declaration);
  TSNode closure = ts_node_is_null(list) ? list : ts_node_parent(list);
  if (ts_node_is_null(closure) || std::string_view(ts_node_type(closure)) != "func_literal") return TSNode{};
  return closure;
}

// What the name at `index` of several given one value holds: a call's
// result at that place, which the linker reads from the call's
// declaration; the first for anything else (an assertion's type, a
// declared type all the names share).
std::string result_at(const std::string& type, std::size_t index) {
  if (index == 0 || type.empty()) return type;
  if (!type.starts_with('=') || !type.ends_with("()")) return {};
  return type + "." + std::to_string(index);
}

// Each "name" child of `node` bound with `type` ("" unknown); with
// `results`, the names are given one call's results in turn.
void bind_named(Walk& walk, TSNode node, const std::string& type, bool results = false) {
  TSNode closure = closure_of(node);
  uint32_t count = ts_node_child_count(node);
  std::size_t index = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (const char* field = ts_node_field_name_for_child(node, i); field && std::string_view(field) == "name") {
      TSNode name = ts_node_child(node, i);
      std::string held = results ? result_at(type, index++) : type;
      if (!ts_node_is_null(closure) && std::string_view(ts_node_type(name)) == "identifier") {
        // A literal handed to a call on a name it rebinds (chi's `r.Get("/",
        // func(w http.ResponseWriter, r *http.Request) {..})`) shares that
        // call's line: the call's `r` is still the enclosing one. A body of
        // several lines starts on the line after its brace (gofmt's
        // layout), so the parameter is bound from there; a body of one line
        // keeps the literal's line, where nothing tells the two apart.
        TSNode body = child_by_field(closure, "body");
        const uint32_t line = ts_node_start_point(closure).row + 1;
        const bool spread = !ts_node_is_null(body) && ts_node_end_point(body).row > ts_node_start_point(body).row;
        bind_rows(walk, node_text(name, walk.source()),
                  spread ? ts_node_start_point(body).row + 2 : line, ts_node_end_point(closure).row + 1, std::move(held),
                  spread);
      } else bind_declared(walk, name, node, std::move(held));
    }
}

// A type parameter list's parameters in order, each with its constraint
// when that is one named type (`[T fmt.Stringer]`, `[S inner.Shower]`): a
// value of the parameter has only the constraint's methods, which are the
// methods a call on it runs (go/types names the interface's), never a
// project method found by its name. `any`, `comparable`, unions and
// literal interfaces name none ("").
GoConstraints go_constraints(TSNode list, std::string_view source) {
  GoConstraints constraints;
  if (ts_node_is_null(list)) return constraints;
  for (uint32_t i = 0; i < ts_node_named_child_count(list); ++i) {
    TSNode declaration = ts_node_named_child(list, i);
    if (std::string_view(ts_node_type(declaration)) != "type_parameter_declaration") continue;
    TSNode constraint = child_by_field(declaration, "type");
    std::string named;
    if (!ts_node_is_null(constraint) && ts_node_named_child_count(constraint) == 1) {
      const std::string_view kind = ts_node_type(ts_node_named_child(constraint, 0));
      if (kind == "type_identifier" || kind == "qualified_type" || kind == "generic_type")
        named = plain_type(ts_node_named_child(constraint, 0), source);
      if (named == "any" || named == "comparable" || named.starts_with('[')) named.clear();
    }
    for (uint32_t j = 0; j < ts_node_child_count(declaration); ++j)
      if (const char* field = ts_node_field_name_for_child(declaration, j); field && std::string_view(field) == "name")
        constraints.emplace_back(node_text(ts_node_child(declaration, j), source), named);
  }
  return constraints;
}

// `plain` (a plain type, "T" or "[]T" or "[K]T") with each type parameter
// the constraints name written as its constraint.
std::string with_constraints(std::string_view plain, const GoConstraints& constraints) {
  if (constraints.empty()) return std::string(plain);
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string out;
  for (std::size_t i = 0; i < plain.size();) {
    if (!word_char(plain[i])) {
      out += plain[i++];
      continue;
    }
    std::size_t end = i;
    while (end < plain.size() && (word_char(plain[end]) || plain[end] == '.')) ++end;
    const std::string_view word = plain.substr(i, end - i);
    auto given = std::ranges::find(constraints, word, &GoConstraints::value_type::first);
    out += given == constraints.end() || given->second.empty() ? std::string(word) : given->second;
    i = end;
  }
  return out;
}

// A method of a generic type (`func (s *Set[T]) Add(v T)`): its receiver
// names the type's parameters anew, in order, and their constraints are
// those of the type's declaration when this file holds it; when another
// file of the package does, each parameter is written as the resolver
// reads its constraint from that declaration (go_type_parameter).
GoConstraints receiver_constraints(TSNode method, std::string_view source) {
  TSNode receivers = child_by_field(method, "receiver");
  if (ts_node_is_null(receivers) || ts_node_named_child_count(receivers) == 0) return {};
  TSNode type = child_by_field(ts_node_named_child(receivers, 0), "type");
  if (!ts_node_is_null(type) && std::string_view(ts_node_type(type)) == "pointer_type" &&
      ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || std::string_view(ts_node_type(type)) != "generic_type") return {};
  const std::string name = node_text(child_by_field(type, "type"), source);
  TSNode arguments = child_by_field(type, "type_arguments");
  TSNode root = method;
  while (!ts_node_is_null(ts_node_parent(root))) root = ts_node_parent(root);
  GoConstraints declared;
  bool declared_here = false;
  for (uint32_t i = 0; i < ts_node_named_child_count(root) && !declared_here; ++i) {
    TSNode declaration = ts_node_named_child(root, i);
    if (std::string_view(ts_node_type(declaration)) != "type_declaration") continue;
    for (uint32_t j = 0; j < ts_node_named_child_count(declaration); ++j)
      if (TSNode named = ts_node_named_child(declaration, j); std::string_view(ts_node_type(named)) == "type_spec" &&
                                                               node_text(child_by_field(named, "name"), source) == name) {
        declared = go_constraints(child_by_field(named, "type_parameters"), source);
        declared_here = true;
      }
  }
  GoConstraints renamed;
  if (ts_node_is_null(arguments)) return renamed;
  if (!declared_here && parser::is_identifier(name)) {
    for (uint32_t i = 0; i < ts_node_named_child_count(arguments); ++i)
      renamed.emplace_back(std::string(base::trim(node_text(ts_node_named_child(arguments, i), source))),
                           go_type_parameter(name, i));
    return renamed;
  }
  if (ts_node_named_child_count(arguments) != declared.size()) return renamed;
  for (uint32_t i = 0; i < declared.size(); ++i)
    renamed.emplace_back(std::string(base::trim(node_text(ts_node_named_child(arguments, i), source))),
                         declared[i].second);
  return renamed;
}

// The constraints of the generic function or type a parameter list
// belongs to (its own, or the enclosing declaration's for a literal's).
GoConstraints enclosing_constraints(TSNode node, std::string_view source) {
  for (TSNode p = ts_node_parent(node); !ts_node_is_null(p); p = ts_node_parent(p)) {
    const std::string_view kind = ts_node_type(p);
    if (kind == "function_declaration") return go_constraints(child_by_field(p, "type_parameters"), source);
    if (kind == "method_declaration") return receiver_constraints(p, source);
  }
  return {};
}

// Names bound by variables and parameters: a called one calls what it
// holds, and a plain declared type (a receiver's, a parameter's, `var x
// T`, `x := &T{}`) says whose methods a call on it means.
void go_bind_parameters(Walk& walk, TSNode node) {
  const std::string plain = plain_type(child_by_field(node, "type"), walk.source());
  bind_named(walk, node, plain.empty() ? plain : with_constraints(plain, enclosing_constraints(node, walk.source())));
}
// `values ...Value` is a `[]Value` inside the function, so a range loop
// over it or an index of it gives a Value (go-cty's `for _, val := range
// values { val.Type() }` went by the name to another type's method).
void go_bind_variadic(Walk& walk, TSNode node) {
  TSNode type = child_by_field(node, "type");
  const std::string plain = ts_node_is_null(type) ? std::string() : plain_go_type("[]" + node_text(type, walk.source()));
  bind_named(walk, node, plain.empty() ? plain : with_constraints(plain, enclosing_constraints(node, walk.source())));
}

// `switch x := v.(type) { case *T: x.M() }`: in each case of one type, x
// is of that type; in a case of several (or the default) its type is v's,
// which is not known here.
void go_type_switch(Walk& walk, TSNode node) {
  TSNode alias = child_by_field(node, "alias");
  if (ts_node_named_child_count(alias) != 1) return;
  TSNode name = ts_node_named_child(alias, 0);
  if (std::string_view(ts_node_type(name)) != "identifier") return;
  const std::string variable = node_text(name, walk.source());
  uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode clause = ts_node_named_child(node, i);
    std::string_view kind = ts_node_type(clause);
    if (kind != "type_case" && kind != "default_case") continue;
    TSNode only{};
    int types = 0;
    uint32_t parts = ts_node_child_count(clause);
    for (uint32_t j = 0; j < parts; ++j)
      if (const char* field = ts_node_field_name_for_child(clause, j); field && std::string_view(field) == "type") {
        ++types;
        only = ts_node_child(clause, j);
      }
    std::string type = types == 1 ? plain_type(only, walk.source()) : std::string();
    if (type == "nil") type.clear();
    bind_in_block(walk, variable, clause, std::move(type));
  }
}
// Whether the names left of `node`'s operator are declared there (`:=`),
// not assigned.
bool declares(TSNode node, TSNode left) {
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    if (ts_node_start_byte(child) < ts_node_end_byte(left) || ts_node_is_named(child)) continue;
    return std::string_view(ts_node_type(child)) == ":=";
  }
  return false;
}

// Whether `name` is an operand of a selector in `value` (`peer` in
// `peer.FromContext(ctx)`), at any depth.
bool selects_from(TSNode value, std::string_view name, std::string_view source) {
  if (ts_node_is_null(value)) return false;
  if (std::string_view(ts_node_type(value)) == "selector_expression") {
    TSNode operand = child_by_field(value, "operand");
    if (!ts_node_is_null(operand) && std::string_view(ts_node_type(operand)) == "identifier" &&
        node_text(operand, source) == name)
      return true;
  }
  uint32_t count = ts_node_named_child_count(value);
  for (uint32_t i = 0; i < count; ++i)
    if (selects_from(ts_node_named_child(value, i), name, source)) return true;
  return false;
}

void go_bind_declaration(Walk& walk, TSNode node);

// `peer, ok := peer.FromContext(ctx)`, `url, err := url.Parse(s)`: a name
// `:=` declares holds from the statement's end on, so its right side
// still reads the package (or outer variable) the name hid before. Such a
// name is bound from the line after the statement.
void go_bind_left(Walk& walk, TSNode node) {
  const std::size_t before = walk.out().locals ? walk.out().locals->size() : 0;
  go_bind_declaration(walk, node);
  if (walk.out().locals == nullptr || std::string_view(ts_node_type(node)) != "short_var_declaration") return;
  TSNode right = child_by_field(node, "right");
  std::vector<ParsedLocal>& locals = *walk.out().locals;
  for (std::size_t i = before; i < locals.size(); ++i)
    if (selects_from(right, locals[i].name, walk.source()))
      locals[i].line = std::max<std::uint64_t>(locals[i].line, ts_node_end_point(node).row + 2);
}

void go_bind_declaration(Walk& walk, TSNode node) {
  TSNode left = child_by_field(node, "left");
  TSNode right = child_by_field(node, "right");
  std::vector<TSNode> names, values;
  for (TSNode list : {left, right}) {
    if (ts_node_is_null(list)) continue;
    std::vector<TSNode>& into = ts_node_eq(list, left) ? names : values;
    // (A receive's right side is the one expression `<-ch`, no list.)
    if (std::string_view(ts_node_type(list)) != "expression_list") {
      into.push_back(list);
      continue;
    }
    uint32_t count = ts_node_named_child_count(list);
    for (uint32_t i = 0; i < count; ++i) into.push_back(ts_node_named_child(list, i));
  }
  // (`case wr := <-pc.writech:` declares as `:=` does.)
  const bool short_declaration = std::string_view(ts_node_type(node)) == "short_var_declaration" ||
                                 (std::string_view(ts_node_type(node)) == "receive_statement" && declares(node, left));
  // `r, err := NewRequest(...)`: each name holds the call's result at its
  // place (`r, w, err := os.Pipe()`: w the second, "=os.Pipe().1").
  // `v, ok := x.(*T)`, `v, ok := m[k]`: the asserted type, the element,
  // is the first name's.
  // `v, ok := <-ch`: what the channel sends is the first's.
  if (short_declaration && values.size() == 1 && names.size() > 1 &&
      (std::string_view(ts_node_type(values[0])) == "call_expression" ||
       std::string_view(ts_node_type(values[0])) == "type_assertion_expression" ||
       std::string_view(ts_node_type(values[0])) == "index_expression" ||
       std::string_view(ts_node_type(values[0])) == "unary_expression")) {
    const std::string type = built_type(values[0], walk.source());
    for (std::size_t i = 0; i < names.size(); ++i) bind_declared(walk, names[i], node, result_at(type, i));
    return;
  }
  // `for i, f := range s.fields`: f holds an element of what the range
  // goes over ("=s.fields.[]"); the first name (or a lone one) a map's key,
  // a channel's element or a slice's index ("=s.fields.[k]"). (What a
  // range goes over is one expression, no list.) They hold in the loop
  // only, where they hide the function's names (`for _, s := range
  // s.children` in a method of receiver s).
  TSNode loop = ts_node_parent(node);
  auto identifiers = [&] {
    return std::ranges::all_of(names, [](TSNode name) { return std::string_view(ts_node_type(name)) == "identifier"; });
  };
  if (std::string_view(ts_node_type(node)) == "range_clause" && (names.size() == 1 || names.size() == 2) &&
      !ts_node_is_null(right) && !ts_node_is_null(loop) && declares(node, left) && identifiers()) {
    // (`for _, x := range *m` of a pointer to a named map: what it points
    // at is ranged over.)
    TSNode ranged = right;
    if (std::string_view(ts_node_type(right)) == "unary_expression" &&
        node_text(child_by_field(right, "operator"), walk.source()) == "*")
      if (TSNode operand = child_by_field(right, "operand"); !ts_node_is_null(operand)) ranged = operand;
    std::string chain = go_call_chain(node_text(ranged, walk.source()));
    auto through = [&](std::string_view hop) { return chain.empty() ? std::string() : "=" + chain + "." + std::string(hop); };
    bind_in_block(walk, node_text(names[0], walk.source()), loop, through(go_key_hop()));
    if (names.size() == 2) bind_in_block(walk, node_text(names[1], walk.source()), loop, through(go_element_hop()));
    return;
  }
  if (names.size() != values.size() || !short_declaration) {
    walk.bind_locals(left, node);
    return;
  }
  for (std::size_t i = 0; i < names.size(); ++i) bind_declared(walk, names[i], node, built_type(values[i], walk.source()));
}
void go_bind_name(Walk& walk, TSNode node) {
  std::string type = plain_type(child_by_field(node, "type"), walk.source());
  bool results = false;
  if (type.empty())
    if (TSNode value = child_by_field(node, "value"); !ts_node_is_null(value) && ts_node_named_child_count(value) == 1) {
      // `var r, w = os.Pipe()`: one call's results in turn.
      type = built_type(ts_node_named_child(value, 0), walk.source());
      results = true;
    }
  bind_named(walk, node, type, results);
}

std::string constant_type(TSNode line, std::string_view source, int depth);

// What a constant expression is a value of, by the constants of its own
// block it is made of (`All = BCP47 | Legacy | Macro`): an operation on a
// typed constant has its type, a shift its left operand's, a comparison
// none (untyped bool); a conversion (`Form(2)`) its type. "" for an untyped
// or unknown value.
std::string const_value_type(TSNode value, TSNode block, std::string_view source, int depth) {
  if (ts_node_is_null(value) || depth > 8) return {};
  const std::string_view kind = ts_node_type(value);
  if (kind == "call_expression") return built_type(value, source);
  if (kind == "parenthesized_expression")
    return ts_node_named_child_count(value) == 1 ? const_value_type(ts_node_named_child(value, 0), block, source, depth)
                                                  : std::string();
  if (kind == "unary_expression") {
    const std::string op = node_text(child_by_field(value, "operator"), source);
    return op == "-" || op == "+" || op == "^" ? const_value_type(child_by_field(value, "operand"), block, source, depth)
                                               : std::string();
  }
  if (kind == "binary_expression") {
    const std::string op = node_text(child_by_field(value, "operator"), source);
    if (op == "<<" || op == ">>") return const_value_type(child_by_field(value, "left"), block, source, depth);
    static constexpr std::string_view kArithmetic[] = {"|", "&", "^", "&^", "+", "-", "*", "/", "%"};
    if (std::ranges::find(kArithmetic, op) == std::end(kArithmetic)) return {};
    std::string left = const_value_type(child_by_field(value, "left"), block, source, depth);
    return left.empty() ? const_value_type(child_by_field(value, "right"), block, source, depth) : left;
  }
  if (kind != "identifier" || ts_node_is_null(block)) return {};
  const std::string name = node_text(value, source);
  for (uint32_t i = 0, n = ts_node_named_child_count(block); i < n; ++i) {
    TSNode declared = ts_node_named_child(block, i);
    if (std::string_view(ts_node_type(declared)) != "const_spec") continue;
    for (uint32_t j = 0, parts = ts_node_child_count(declared); j < parts; ++j)
      if (const char* field = ts_node_field_name_for_child(declared, j);
          field && std::string_view(field) == "name" && node_text(ts_node_child(declared, j), source) == name)
        return constant_type(declared, source, depth + 1);
  }
  return {};
}

// `const ( NFC Form = iota; NFD; NFKC )`: a constant is a value of its
// written type, whose methods a call on it runs (x/text's
// `norm.NFD.String(s)`). A line of the block with neither type nor value
// repeats the last one above it that has either, its type included; one
// whose value alone is written takes the type that value has (see
// const_value_type).
std::string constant_type(TSNode line, std::string_view source, int depth) {
  TSNode written = line;
  for (TSNode at = line; !ts_node_is_null(at); at = ts_node_prev_named_sibling(at)) {
    const std::string_view kind = ts_node_type(at);
    if (kind == "comment") continue;
    if (kind != "const_spec") break;
    if (!ts_node_is_null(child_by_field(at, "type")) || !ts_node_is_null(child_by_field(at, "value"))) {
      written = at;
      break;
    }
  }
  if (TSNode type = child_by_field(written, "type"); !ts_node_is_null(type)) return plain_type(type, source);
  TSNode value = child_by_field(written, "value");
  if (ts_node_is_null(value) || ts_node_named_child_count(value) != 1) return {};
  return const_value_type(ts_node_named_child(value, 0), ts_node_parent(written), source, depth);
}

void go_bind_const(Walk& walk, TSNode node) { bind_named(walk, node, constant_type(node, walk.source(), 0)); }

}  // namespace

const WalkerTable& go_walker_table() {
  static const WalkerTable table{
      .rules = {{"type_spec", "name", go_type_spec},
                {"type_alias", "name", go_type_alias},
                {"function_declaration", "name", go_function},
                {"method_declaration", "name", go_method},
                {"import_declaration", "", go_import},
                {"call_expression", "function", go_call},
                {"type_conversion_expression", "type", go_generic_conversion},
                {"parameter_declaration", "", go_bind_parameters},
                {"variadic_parameter_declaration", "", go_bind_variadic},
                {"short_var_declaration", "left", go_bind_left},
                {"range_clause", "left", go_bind_left},
                // (`case wr := <-pc.writech:` binds wr in the case.)
                {"receive_statement", "left", go_bind_left},
                {"var_spec", "name", go_bind_name},
                {"const_spec", "name", go_bind_const},
                {"type_switch_statement", "alias", go_type_switch}},
      .kinds_read = {"interface_type", "struct_type", "slice_type", "array_type", "map_type", "channel_type", "field_declaration", "field_declaration_list",
                     "argument_list", "identifier", "expression_list", "composite_literal", "unary_expression",
                     "call_expression", "selector_expression", "method_elem", "parameter_list",
                     "type_assertion_expression", "func_literal", "type_case", "default_case", "index_expression",
                     "block", "if_statement", "for_statement", "expression_switch_statement", "type_switch_statement",
                     "expression_case", "communication_case", "function_declaration", "method_declaration",
                     "source_file", "receive_statement", "type_elem", "type_identifier", "qualified_type",
                     "generic_type", "pointer_type", "type_instantiation_expression"},
      .fields_read = {"name", "type", "function", "arguments", "left", "right", "operand", "value", "body", "result",
                      "alias", "operator", "index"},
  };
  return table;
}

}  // namespace parser
