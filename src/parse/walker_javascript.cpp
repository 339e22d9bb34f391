// The JavaScript, TypeScript and TSX walker table: classes (role from
// decorators, extends/implements links), methods, functions and
// functions given as values (declarators, assignments such as
// `exports.f = function`, object-literal pairs, class fields, named function
// expressions, generators), ES imports and import()/require() module paths,
// calls and constructor calls, JSX components, and route registrations made
// through an application or router object (app.get('/users', list)).
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/bound_names.h"
#include "parse/bounded_callee.h"
#include "parse/call_rules.h"
#include "parse/declaration_handlers.h"
#include "parse/grammars.h"
#include "parse/import_bindings.h"
#include "parse/jsdoc_types.h"
#include "parse/language.h"
#include "parse/syntax_readers.h"
#include "parse/ts_types.h"
#include "parse/walkers.h"

namespace parser {
namespace {

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

// Whether the file of `at` imports `name` at its top level from a package
// (a module path that is no relative one: `import { TabBar } from
// '@lumino/widgets'`), types alone included.
bool imported_from_package(TSNode at, std::string_view name, std::string_view source) {
  TSNode root = at;
  for (TSNode up = ts_node_parent(root); !ts_node_is_null(up); up = ts_node_parent(up)) root = up;
  for (uint32_t i = 0; i < ts_node_named_child_count(root); ++i) {
    TSNode statement = ts_node_named_child(root, i);
    if (kind_of(statement) != "import_statement") continue;
    for (const ImportBinding& binding : type_import_bindings(Language::TypeScript, node_text(statement, source)))
      if (binding.local == name && !binding.module.empty() && binding.module.front() != '.' &&
          binding.module.front() != '/')
        return true;
  }
  return false;
}

// A base of `owner` as written (`Base`, `schemas.Base`): the link keeps
// the written name, which the resolver follows through the file's imports,
// and is matched to a type by its last part (as a Python dotted base is).
// (Not one named through a package's import, `TabBar.Renderer` of
// `@lumino/widgets`: that is the package's class, whichever class of the
// project bears its last name, and is kept whole.)
ParsedEntity base_link(std::string_view owner, std::string_view link, std::string written, TSNode lines_of,
                       std::string_view source) {
  ParsedEntity e = inheritance_entity(owner, link, std::move(written), lines_of);
  std::string& target = e.targets.front();
  if (std::size_t dot = target.rfind('.'); dot != std::string::npos) {
    const std::string head = target.substr(0, target.find('.'));
    if (!is_identifier(head) || !imported_from_package(lines_of, head, source)) target.erase(0, dot + 1);
  }
  return e;
}

// The types a heritage clause names (`implements A, ns.B, C<T>`), each an
// inheritance link of `owner`: a generic one by the type it instantiates.
void link_named_types(Walk& walk, const std::string& owner, std::string_view link, TSNode clause) {
  uint32_t n = ts_node_named_child_count(clause);
  for (uint32_t m = 0; m < n; ++m) {
    TSNode type = ts_node_named_child(clause, m);
    // `interface Like extends Pick<Collection<T>, 'get'>`: its members are
    // those of the type it picks from, which the calls on it run.
    while (kind_of(type) == "generic_type" &&
           ts_keeps_argument_members(node_text(child_by_field(type, "name"), walk.source()))) {
      TSNode arguments = first_child_of_kind(type, "type_arguments");
      if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0) break;
      type = ts_node_named_child(arguments, 0);
    }
    if (kind_of(type) == "generic_type") type = child_by_field(type, "name");
    if (ts_node_is_null(type)) continue;
    std::string_view kind = kind_of(type);
    // `extends Pick<typeof Query, 'defOf'>` of `import type * as Query`:
    // the picked members are the module's exports, kept as a base written
    // "typeof Query" (no type bears that name) for the resolver to read
    // through the file's import of the name.
    if (kind == "type_query" && ts_node_named_child_count(type) == 1 &&
        kind_of(ts_node_named_child(type, 0)) == "identifier") {
      walk.out().entities.push_back(base_link(owner, link,
                                              std::string(kTypeofBase) +
                                                  node_text(ts_node_named_child(type, 0), walk.source()),
                                              clause, walk.source()));
      continue;
    }
    if (kind == "type_identifier" || kind == "identifier" || kind == "nested_type_identifier")
      walk.out().entities.push_back(base_link(owner, link, node_text(type, walk.source()), clause, walk.source()));
  }
}

// The value inside any parentheses: `(function () {})` is the function.
TSNode unparenthesised(TSNode value) {
  while (!ts_node_is_null(value) && kind_of(value) == "parenthesized_expression" &&
         ts_node_named_child_count(value) == 1)
    value = ts_node_named_child(value, 0);
  return value;
}

// A class written as `extends Mixin(Base)` extends the class that function
// returns, which is named by the function (see class_expression_name):
// the link names the function.
std::string written_base(TSNode value, std::string_view source) {
  TSNode at = unparenthesised(value);
  if (!ts_node_is_null(at) && kind_of(at) == "call_expression") {
    TSNode function = child_by_field(at, "function");
    std::string_view kind = ts_node_is_null(function) ? std::string_view() : kind_of(function);
    if (kind == "identifier" || kind == "member_expression") return node_text(function, source);
  }
  return node_text(value, source);
}

// The classes a mixin call hands on as bases: `extends Timed(Evented)`,
// `extends A(B(Base))` and the instantiated `extends M(Base<T>)` give
// their first argument's class, since a mixin's class extends the class
// it is given (`(Base) => class extends Base {...}`), and the heir has its
// methods through it. Each mixin's own class comes before (written_base).
void mixin_arguments(TSNode value, std::string_view source, std::vector<std::string>& out) {
  TSNode at = unparenthesised(value);
  // (Nested mixins are a few deep; the bound keeps a hostile file cheap.)
  for (int depth = 0; depth < 8 && !ts_node_is_null(at) && kind_of(at) == "call_expression"; ++depth) {
    TSNode arguments = child_by_field(at, "arguments");
    if (ts_node_is_null(arguments) || kind_of(arguments) != "arguments" || ts_node_named_child_count(arguments) == 0)
      return;
    TSNode argument = unparenthesised(ts_node_named_child(arguments, 0));
    if (!ts_node_is_null(argument) && kind_of(argument) == "instantiation_expression") {
      TSNode function = child_by_field(argument, "function");
      argument = ts_node_is_null(function) ? ts_node_named_child(argument, 0) : function;
    }
    if (ts_node_is_null(argument)) return;
    std::string_view kind = kind_of(argument);
    if (kind == "identifier" || kind == "member_expression") {
      out.push_back(node_text(argument, source));
      return;
    }
    if (kind != "call_expression") return;
    out.push_back(written_base(argument, source));
    at = argument;
  }
}

bool declares_types(const Walk& walk);
std::string ts_class_text(TSNode type, std::string_view source);
std::string scope_bound_type(TSNode at, std::string written, std::string_view source);
std::optional<std::size_t> class_type_parameter_place(TSNode at, std::string_view written, std::string_view source,
                                                      bool interfaces_too = false);
bool type_parameter_in_scope(TSNode at, std::string_view written, std::string_view source);

// The classes a list of type arguments names, by place (`<FetchRequest,
// JsonRpcApiProvider>` of `Pair<..>`), for a field its class declares as a
// type parameter to hold. An argument that is a type parameter in scope
// gives its bound, and nothing where it has none (the class's own bound
// then stays what the field holds).
std::vector<std::pair<std::size_t, std::string>> type_arguments_held(TSNode arguments, std::string_view source) {
  std::vector<std::pair<std::size_t, std::string>> out;
  if (ts_node_is_null(arguments)) return out;
  for (uint32_t i = 0, count = ts_node_named_child_count(arguments); i < count; ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    const std::string written = ts_class_text(argument, source);
    std::string held = scope_bound_type(argument, written, source);
    if (held == written && type_parameter_in_scope(argument, written, source)) continue;
    // (The field texts are split at ';', which an object type may hold.)
    if (held.empty() || held.find(';') != std::string::npos || held.find('\n') != std::string::npos) continue;
    out.emplace_back(i, std::move(held));
  }
  return out;
}

// `class JsonRpcSigner extends AbstractSigner<JsonRpcApiProvider>`: each
// type argument the heir gives its base, kept beside the heir's fields
// (ts_base_argument_key), so that a field the base declares as its type
// parameter holds that argument when read through the heir.
void keep_base_arguments(Walk& walk, const std::string& owner, TSNode value, TSNode arguments) {
  if (!walk.out().locals || ts_node_is_null(arguments) || !declares_types(walk)) return;
  const std::string_view kind = kind_of(value);
  if (kind != "identifier" && kind != "member_expression" && kind != "type_identifier" &&
      kind != "nested_type_identifier")
    return;
  std::string base = node_text(value, walk.source());
  if (std::size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(0, dot + 1);
  if (!is_identifier(base)) return;
  for (auto& [at, held] : type_arguments_held(arguments, walk.source()))
    walk.out().locals->push_back({owner, "this." + ts_base_argument_key(base, at),
                                  ts_node_start_point(ts_node_named_child(arguments, static_cast<uint32_t>(at))).row + 1,
                                  std::move(held)});
}

// `signer: AbstractSigner<JsonRpcApiProvider>` (a parameter, a variable, a
// field, then named "this.signer"): each type argument the value's type is
// written with, kept beside the name (`signer<AbstractSigner>0`), so that
// `signer.provider` of a field declared as the class's parameter holds
// the argument, as it does through an heir giving it.
void keep_value_type_arguments(Walk& walk, const std::string& name, TSNode at, TSNode declared) {
  if (ts_node_is_null(declared) || !declares_types(walk)) return;
  TSNode type = declared;
  if (kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1) type = ts_node_named_child(type, 0);
  if (kind_of(type) != "generic_type") return;
  const std::string cls = ts_class_text(type, walk.source());
  std::string named = node_text(child_by_field(type, "name"), walk.source());
  if (std::size_t dot = named.rfind('.'); dot != std::string::npos) named.erase(0, dot + 1);
  // (`Map<K, Foo>`, `Readonly<Foo>`: the library's types keep what they
  // hold their own way.)
  if (!is_identifier(cls) || cls != named) return;
  for (auto& [place, held] : type_arguments_held(first_child_of_kind(type, "type_arguments"), walk.source()))
    walk.bind_local(name + ts_base_argument_key(cls, place), at, std::move(held));
}

// A class's base written as an expression: the class it names or the
// mixin's, then the classes the mixin is given.
void link_written_base(Walk& walk, const std::string& owner, TSNode value, TSNode clause) {
  std::string_view source = walk.source();
  walk.out().entities.push_back(base_link(owner, "extends", written_base(value, source), clause, source));
  if (kind_of(clause) == "extends_clause") keep_base_arguments(walk, owner, value, child_by_field(clause, "type_arguments"));
  std::vector<std::string> handed_on;
  mixin_arguments(value, source, handed_on);
  for (std::string& base : handed_on) walk.out().entities.push_back(base_link(owner, "extends", base, clause, source));
}

// A class of `name` over the rows of `lines_of` (its declaration, or
// what names a class expression): its role from its decorators, its bases
// and interfaces, its body walked with the class as scope.
void class_named(Walk& walk, TSNode node, std::string name, TSNode lines_of) {
  auto decorators = decorators_of(walk, node);
  auto role = framework_role_from_decorators(decorators);
  NodeKind kind = NodeKind::Class;
  if (role && role->kind == FrameworkRole::Kind::Controller) kind = NodeKind::Controller;
  if (role && role->kind == FrameworkRole::Kind::Service) kind = NodeKind::Service;
  if (role && role->kind == FrameworkRole::Kind::Repository) kind = NodeKind::Repository;
  ParsedEntity e = entity_at(walk, lines_of, name, kind);
  e.decorators = std::move(decorators);
  e.framework_role = std::move(role);
  set_columns(e, lines_of);
  walk.out().entities.push_back(std::move(e));

  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode heritage = ts_node_child(node, i);
    if (kind_of(heritage) != "class_heritage") continue;
    uint32_t parts = ts_node_child_count(heritage);
    for (uint32_t j = 0; j < parts; ++j) {
      TSNode part = ts_node_child(heritage, j);
      std::string_view k = kind_of(part);
      if (k == "extends_clause") {
        if (TSNode value = child_by_field(part, "value"); !ts_node_is_null(value))
          link_written_base(walk, name, value, part);
      } else if (k == "implements_clause") {
        link_named_types(walk, name, "implements", part);
      } else if (k == "identifier" || k == "type_identifier" || k == "member_expression" ||
                 k == "call_expression") {
        // JavaScript writes the base as an expression: `Base`,
        // `events.EventEmitter`, `Mixin(Base)`.
        link_written_base(walk, name, part, part);
      }
    }
  }
  walk.walk_children_with_scope(node, std::move(name));
}

void js_class(Walk& walk, TSNode node) {
  class_named(walk, node, node_text(child_by_field(node, "name"), walk.source()), node);
}

// Whether a class's method is a getter (`get size(): number`).
bool is_getter(TSNode method) {
  const uint32_t count = ts_node_child_count(method);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(method, i);
    if (!ts_node_is_named(child) && kind_of(child) == "get") return true;
    if (kind_of(child) == "property_identifier" || kind_of(child) == "private_property_identifier") return false;
  }
  return false;
}

std::string constructed_class(TSNode value, std::string_view source);
// The nearest declaration of a name a node sees (see declaration_seen).
struct SeenDeclaration {
  TSNode type{}, value{};
};
SeenDeclaration declaration_seen(TSNode at, std::string_view name, std::string_view source);
std::string documented_class(const Walk& walk, TSNode node, std::string_view tag, std::string_view name = {},
                             bool unions = false);

bool is_function_kind(std::string_view k) {
  return k == "function_declaration" || k == "generator_function_declaration" || k == "method_definition" ||
         k == "function_expression" || k == "function" || k == "generator_function" || k == "arrow_function";
}

// The module-level function whose result is the object literal `object`
// (`function makeA() { return { .. } }`, `export const makeA = () => ({
// .. })`): its name, or "" where the literal is anything else (a value
// nested in another, an argument) or the function is no module's own (a
// method, a function inside another).
std::string literal_returned_by(TSNode object, std::string_view source) {
  TSNode holder = ts_node_parent(object);
  while (!ts_node_is_null(holder) && kind_of(holder) == "parenthesized_expression") holder = ts_node_parent(holder);
  if (ts_node_is_null(holder)) return {};
  TSNode function{};
  if (kind_of(holder) == "arrow_function") {
    function = holder;
  } else if (kind_of(holder) == "return_statement") {
    for (TSNode at = ts_node_parent(holder); !ts_node_is_null(at); at = ts_node_parent(at))
      if (is_function_kind(kind_of(at)) || kind_of(at) == "class_body" || kind_of(at) == "program") {
        function = at;
        break;
      }
  }
  if (ts_node_is_null(function)) return {};
  auto module_level = [](TSNode statement) {
    TSNode around = ts_node_parent(statement);
    if (!ts_node_is_null(around) && kind_of(around) == "export_statement") around = ts_node_parent(around);
    return !ts_node_is_null(around) && kind_of(around) == "program";
  };
  const std::string_view k = kind_of(function);
  if (k == "function_declaration" || k == "generator_function_declaration") {
    if (!module_level(function)) return {};
    return std::string(node_text(child_by_field(function, "name"), source));
  }
  if (k != "arrow_function" && k != "function_expression" && k != "function") return {};
  TSNode declarator = ts_node_parent(function);
  while (!ts_node_is_null(declarator) && kind_of(declarator) == "parenthesized_expression")
    declarator = ts_node_parent(declarator);
  if (ts_node_is_null(declarator) || kind_of(declarator) != "variable_declarator") return {};
  TSNode declaration = ts_node_parent(declarator);
  TSNode name = child_by_field(declarator, "name");
  if (ts_node_is_null(declaration) || !module_level(declaration) || ts_node_is_null(name) ||
      kind_of(name) != "identifier")
    return {};
  return std::string(node_text(name, source));
}

// The rows of the function or namespace around `node` (named or not),
// whose body is where a function declared at `node` is seen; none at the
// module's level or in a class body.
std::optional<std::pair<std::uint64_t, std::uint64_t>> enclosing_function_rows(TSNode node) {
  for (TSNode at = ts_node_parent(node); !ts_node_is_null(at); at = ts_node_parent(at)) {
    std::string_view k = kind_of(at);
    // (A namespace's function is a bare name inside it alone, exported or
    // not: outside, it is written through the namespace. JupyterLab's
    // `namespace Private { function getData() }` beside `namespace
    // OutputModel { export function getData() }`.)
    if (is_function_kind(k) || k == "internal_module" || k == "module")
      return std::pair<std::uint64_t, std::uint64_t>{ts_node_start_point(at).row, ts_node_end_point(at).row};
    if (k == "class_body" || k == "program") break;
  }
  return std::nullopt;
}

// `if (..) { const pushNeighbors = () => ..; return .. }` beside another
// `const pushNeighbors` after the block, in one function: a `const` or
// `let` is seen in its own block alone. The rows of that block, when it is
// no function's own body; none otherwise (the function's rows hold).
std::optional<std::pair<std::uint64_t, std::uint64_t>> lexical_block_rows(TSNode lines_of) {
  TSNode declaration = lines_of;
  if (!ts_node_is_null(declaration) && kind_of(declaration) == "variable_declarator")
    declaration = ts_node_parent(declaration);
  if (ts_node_is_null(declaration) || kind_of(declaration) != "lexical_declaration") return std::nullopt;
  for (TSNode at = ts_node_parent(declaration); !ts_node_is_null(at); at = ts_node_parent(at)) {
    const std::string_view k = kind_of(at);
    if (is_function_kind(k) || k == "internal_module" || k == "module" || k == "class_body" || k == "program")
      return std::nullopt;
    if (k != "statement_block") continue;
    TSNode holder = ts_node_parent(at);
    if (ts_node_is_null(holder) || is_function_kind(kind_of(holder))) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{ts_node_start_point(at).row, ts_node_end_point(at).row};
  }
  return std::nullopt;
}

// `getShapeGeometry<T extends Geometry2d>(id): T`: a call that names no
// type argument gets the bound, so what the function returns is read as
// the bound (the methods a caller reaches are its, not a subclass's of the
// same name). Any other type stays as written.
std::string bounded_type_parameter(TSNode function, std::string written, std::string_view source) {
  // `getFirstChild<T extends LexicalNode>(): null | T`: the member the
  // parameter is, bounded, beside the nulls.
  if (!is_identifier(written) && written.find('|') != std::string::npos && written.find('\n') == std::string::npos) {
    std::vector<std::string> members;
    std::size_t named = 0, at = 0;
    for (std::size_t bar; at <= written.size(); at = bar + 1) {
      bar = std::min(written.find('|', at), written.size());
      std::string member(base::trim(std::string_view(written).substr(at, bar - at)));
      if (member != "null" && member != "undefined") {
        if (++named > 1 || !is_identifier(member)) return written;
        member = bounded_type_parameter(function, member, source);
      }
      members.push_back(std::move(member));
    }
    std::string joined;
    for (const std::string& member : members) joined += (joined.empty() ? "" : " | ") + member;
    return joined;
  }
  if (!is_identifier(written)) return written;
  TSNode parameters = child_by_field(function, "type_parameters");
  if (ts_node_is_null(parameters)) return written;
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    if (kind_of(parameter) != "type_parameter" || node_text(child_by_field(parameter, "name"), source) != written)
      continue;
    TSNode constraint = child_by_field(parameter, "constraint");
    if (ts_node_is_null(constraint) || ts_node_named_child_count(constraint) == 0) return written;
    std::string bound = node_text(ts_node_named_child(constraint, 0), source);
    return bound.empty() || bound.find('\n') != std::string::npos ? written : bound;
  }
  return written;
}

// The type parameter `written` names in the innermost function, class,
// interface or alias around `at` that declares it, or a null node.
TSNode type_parameter_declaring(TSNode at, std::string_view written, std::string_view source) {
  if (!is_identifier(written)) return TSNode{};
  for (TSNode scope = at; !ts_node_is_null(scope); scope = ts_node_parent(scope)) {
    const std::string_view kind = kind_of(scope);
    if (!is_function_kind(kind) && kind != "class_declaration" && kind != "abstract_class_declaration" &&
        kind != "class" && kind != "interface_declaration" && kind != "type_alias_declaration")
      continue;
    TSNode parameters = child_by_field(scope, "type_parameters");
    if (ts_node_is_null(parameters)) continue;
    for (uint32_t i = 0, count = ts_node_named_child_count(parameters); i < count; ++i) {
      TSNode parameter = ts_node_named_child(parameters, i);
      if (kind_of(parameter) == "type_parameter" && node_text(child_by_field(parameter, "name"), source) == written)
        return parameter;
    }
  }
  return TSNode{};
}

// `node: T` of `function f<T extends LexicalNode>(node: T)`, or of a
// method of `class Caret<T extends LexicalNode>` (its field `origin: T`
// too, and an interface's or object type's property): the object is some
// T, whose methods the checker reads from the bound. The type parameters
// of the innermost function or class declaring the name decide. A
// parameter with no bound a class names, and any other type, stays as
// written.
std::string scope_bound_type(TSNode at, std::string written, std::string_view source) {
  TSNode parameter = type_parameter_declaring(at, written, source);
  if (ts_node_is_null(parameter)) return written;
  TSNode constraint = child_by_field(parameter, "constraint");
  if (ts_node_is_null(constraint) || ts_node_named_child_count(constraint) == 0) return written;
  std::string bound = ts_class_text(ts_node_named_child(constraint, 0), source);
  return bound.empty() ? written : bound;
}

// Whether `written` names a type parameter of a scope around `at` (a
// class's, a function's, an alias's).
bool type_parameter_in_scope(TSNode at, std::string_view written, std::string_view source) {
  return !ts_node_is_null(type_parameter_declaring(at, written, source));
}

// The place of `written` among the type parameters of the class around
// `at` (`P` of `class AbstractSigner<P extends Provider>` is 0), when that
// class (or, with `interfaces_too`, that interface) is the innermost scope
// declaring the name; none otherwise.
std::optional<std::size_t> class_type_parameter_place(TSNode at, std::string_view written, std::string_view source,
                                                      bool interfaces_too) {
  if (!is_identifier(written)) return std::nullopt;
  for (TSNode scope = at; !ts_node_is_null(scope); scope = ts_node_parent(scope)) {
    const std::string_view kind = kind_of(scope);
    const bool is_class = kind == "class_declaration" || kind == "abstract_class_declaration" || kind == "class";
    if (!is_function_kind(kind) && !is_class && kind != "interface_declaration" && kind != "type_alias_declaration")
      continue;
    TSNode parameters = child_by_field(scope, "type_parameters");
    if (ts_node_is_null(parameters)) continue;
    std::size_t place = 0;
    for (uint32_t i = 0, count = ts_node_named_child_count(parameters); i < count; ++i) {
      TSNode parameter = ts_node_named_child(parameters, i);
      if (kind_of(parameter) != "type_parameter") continue;
      if (node_text(child_by_field(parameter, "name"), source) == written)
        return is_class || (interfaces_too && kind == "interface_declaration") ? std::optional<std::size_t>(place)
                                                                              : std::nullopt;
      ++place;
    }
  }
  return std::nullopt;
}

// The class every `return new Foo(...)` of a function's body makes (none
// of a function nested in it counted); "" when a return gives anything
// else, or there is none.
// The class a returned value is of: one it constructs, or `thing
// instanceof K ? thing : new K(thing)`, K either way.
std::string returned_class(TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || kind_of(value) != "ternary_expression") return constructed_class(value, source);
  TSNode test = unparenthesised(child_by_field(value, "condition"));
  TSNode kept = unparenthesised(child_by_field(value, "consequence"));
  TSNode made = unparenthesised(child_by_field(value, "alternative"));
  if (ts_node_is_null(test) || ts_node_is_null(kept) || ts_node_is_null(made) ||
      kind_of(test) != "binary_expression" || kind_of(made) != "new_expression" || kind_of(kept) != "identifier")
    return {};
  TSNode op = child_by_field(test, "operator");
  TSNode tested = child_by_field(test, "left");
  TSNode cls = child_by_field(test, "right");
  TSNode constructor = child_by_field(made, "constructor");
  if (ts_node_is_null(op) || node_text(op, source) != "instanceof" || ts_node_is_null(tested) ||
      ts_node_is_null(cls) || ts_node_is_null(constructor) || node_text(tested, source) != node_text(kept, source) ||
      node_text(cls, source) != node_text(constructor, source))
    return {};
  return constructed_class(made, source);
}

enum class OwnNodeStep { Enter, Pass, Stop };

// Visits `body` and its nodes depth first in source order, never inside a
// function or class nested in it (what a body's own statements do, not
// what its callbacks or classes do); false when `visit` stopped the walk.
template <typename Visit>
bool visit_own_nodes(TSNode body, Visit&& visit) {
  std::vector<TSNode> pending{body};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    const std::string_view kind = kind_of(at);
    if (is_function_kind(kind) || kind == "class_declaration" || kind == "class") continue;
    const OwnNodeStep step = visit(at, kind);
    if (step == OwnNodeStep::Stop) return false;
    if (step == OwnNodeStep::Pass) continue;
    for (uint32_t i = ts_node_named_child_count(at); i-- > 0;) pending.push_back(ts_node_named_child(at, i));
  }
  return true;
}

// The type a field `name` of the class around `at` is written with
// (`store: TimerMap`, `_clipPath?: Path`), read where no function lies
// between `at` and the class body (an inner function's `this` is
// another's); "" for a field the class does not declare with a type.
std::string declared_field_type(TSNode at, const std::string& name, std::string_view source) {
  TSNode body{};
  for (at = ts_node_parent(at); !ts_node_is_null(at) && ts_node_is_null(body); at = ts_node_parent(at)) {
    const std::string_view k = kind_of(at);
    if (k == "function_expression" || k == "function_declaration") return {};
    if (k == "class_body") body = at;
  }
  if (ts_node_is_null(body)) return {};
  for (uint32_t i = 0; i < ts_node_named_child_count(body); ++i) {
    TSNode member = ts_node_named_child(body, i);
    if (kind_of(member) == "public_field_definition" && node_text(child_by_field(member, "name"), source) == name)
      return ts_class_text(child_by_field(member, "type"), source);
  }
  return {};
}

// The same type where it names one class; "" otherwise.
std::string declared_field_class(TSNode at, const std::string& name, std::string_view source) {
  std::string written = declared_field_type(at, name, source);
  return is_identifier(written) ? written : std::string();
}

// `this.field.method(..)`: the field's and the method's names; none for
// any other value.
std::optional<std::pair<std::string, std::string>> this_field_call(TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || kind_of(value) != "call_expression") return std::nullopt;
  TSNode callee = child_by_field(value, "function");
  if (ts_node_is_null(callee) || kind_of(callee) != "member_expression") return std::nullopt;
  TSNode field = child_by_field(callee, "object");
  if (ts_node_is_null(field) || kind_of(field) != "member_expression" ||
      kind_of(child_by_field(field, "object")) != "this")
    return std::nullopt;
  return std::pair{node_text(child_by_field(field, "property"), source),
                   node_text(child_by_field(callee, "property"), source)};
}

// `this.store.get(id)` of a field the class declares `store: TimerMap`,
// with `type TimerMap = Map<symbol, Timer>` in the file: what the
// language's own collection gives (`Timer`), read from the field's written
// type or the file's alias of it; "" for any other value.
std::string own_collection_result(TSNode value, std::string_view source) {
  const auto call = this_field_call(value, source);
  if (!call) return {};
  const std::string& method = call->second;
  std::string written = declared_field_type(value, call->first, source);
  if (written.empty()) return {};
  // (An alias of the file's own level: `type TimerMap = Map<symbol, Timer>`.)
  if (is_identifier(written)) {
    TSNode root = value;
    for (TSNode up = ts_node_parent(root); !ts_node_is_null(up); up = ts_node_parent(up)) root = up;
    std::string aliased;
    for (uint32_t i = 0; i < ts_node_named_child_count(root) && aliased.empty(); ++i) {
      TSNode statement = ts_node_named_child(root, i);
      if (kind_of(statement) == "export_statement") statement = child_by_field(statement, "declaration");
      if (!ts_node_is_null(statement) && kind_of(statement) == "type_alias_declaration" &&
          node_text(child_by_field(statement, "name"), source) == written)
        aliased = node_text(child_by_field(statement, "value"), source);
    }
    written = std::move(aliased);
  }
  std::string_view collection;
  const std::optional<std::string_view> result = ts_collection_result(written, method, &collection);
  if (!result || !is_identifier(*result)) return {};
  return std::string(*result);
}

// `cache.get(key)` of a `const cache = new Map<string, Parser>()` (or a
// `cache: Map<string, Parser>`) that the call sees, in the module or a
// function around it: what the language's own collection gives, `Parser`;
// "" for any other value.
std::string seen_collection_result(TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || kind_of(value) != "call_expression") return {};
  TSNode callee = child_by_field(value, "function");
  if (ts_node_is_null(callee) || kind_of(callee) != "member_expression") return {};
  TSNode object = child_by_field(callee, "object");
  if (ts_node_is_null(object) || kind_of(object) != "identifier") return {};
  const SeenDeclaration seen = declaration_seen(value, node_text(object, source), source);
  std::string written;
  if (!ts_node_is_null(seen.type)) {
    written = node_text(seen.type, source);
    if (written.starts_with(':')) written.erase(0, 1);
  } else if (TSNode made = unparenthesised(seen.value); !ts_node_is_null(made) && kind_of(made) == "new_expression") {
    TSNode arguments = child_by_field(made, "type_arguments");
    if (ts_node_is_null(arguments)) return {};
    written = node_text(child_by_field(made, "constructor"), source) + node_text(arguments, source);
  }
  const std::optional<std::string_view> result =
      ts_collection_result(base::trim(written), node_text(child_by_field(callee, "property"), source), nullptr);
  if (!result || !is_identifier(*result)) return {};
  return std::string(*result);
}

// `return this._clipPath` of a field the class declares `_clipPath?: Path`:
// the class its written type names; "" for any other value, a field the
// class does not declare with one class included.
std::string own_field_class(TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || kind_of(value) != "member_expression" ||
      kind_of(child_by_field(value, "object")) != "this")
    return {};
  return declared_field_class(value, node_text(child_by_field(value, "property"), source), source);
}

// `get segments() { if (!this._segments) ..; return this._segments }` of
// a field the class declares `_segments?: Edge2d[]`: that written type,
// when every return of the body gives the one field (`!` or parentheses
// around it included); "" otherwise. A getter is read as a field, so the
// calls through it (`for (const edge of this.segments) edge.near()`) go
// by the field's type as they would by a written result.
std::string returned_own_field_type(TSNode body, std::string_view source) {
  if (ts_node_is_null(body) || kind_of(body) != "statement_block") return {};
  std::string field;
  TSNode first{};
  const bool whole = visit_own_nodes(body, [&](TSNode at, std::string_view kind) {
    if (kind != "return_statement") return OwnNodeStep::Enter;
    if (ts_node_named_child_count(at) != 1) return OwnNodeStep::Stop;
    TSNode value = unparenthesised(ts_node_named_child(at, 0));
    if (!ts_node_is_null(value) && kind_of(value) == "non_null_expression")
      value = unparenthesised(ts_node_named_child(value, 0));
    if (ts_node_is_null(value) || kind_of(value) != "member_expression" ||
        kind_of(child_by_field(value, "object")) != "this")
      return OwnNodeStep::Stop;
    const std::string name = node_text(child_by_field(value, "property"), source);
    if (!field.empty() && name != field) return OwnNodeStep::Stop;
    field = name;
    first = value;
    return OwnNodeStep::Pass;
  });
  return whole && !field.empty() ? declared_field_type(first, field, source) : std::string();
}

// `this.#clock.get(t)` of a field the class declares `#clock: Clock`:
// what that class's method gives, kept as "Clock.get()" (the class as this
// file names it) for the resolver to read from the method's own result
// wherever it is declared; "" for any other value.
std::string forwarded_method_result(TSNode value, std::string_view source) {
  const auto call = this_field_call(value, source);
  if (!call || !is_identifier(call->second)) return {};
  const std::string written = declared_field_class(value, call->first, source);
  return written.empty() ? std::string() : written + "." + call->second + "()";
}

// `const plugin = this.uppy.getPlugin(id) as ProviderPlugin; ..; return
// plugin`: the class a `const` of the body is asserted to be or made by
// (`new Foo()`, a typed collection's `get`), or that every value given a
// `let` of the name makes; "" when the body declares none such of the
// name, or two of different classes (none of a function nested in it
// counted).
std::string const_local_class(TSNode body, std::string_view name, std::string_view source) {
  std::string found;
  // (A `let` holds the class where every value the body gives it makes
  // that one: `let p = cache.get(k); if (!p) { p = new Parser(); .. }`.)
  auto agrees = [&](TSNode value) {
    std::string cls = constructed_class(value, source);
    if (cls.empty()) cls = own_collection_result(value, source);
    if (cls.empty()) cls = seen_collection_result(value, source);
    if (cls.empty() || (!found.empty() && cls != found)) return false;
    found = std::move(cls);
    return true;
  };
  bool declared_let = false;
  std::vector<TSNode> assigned;
  const bool whole = visit_own_nodes(body, [&](TSNode at, std::string_view kind) {
    if (kind == "assignment_expression" && node_text(child_by_field(at, "left"), source) == name) {
      assigned.push_back(child_by_field(at, "right"));
      return OwnNodeStep::Enter;
    }
    if (kind != "lexical_declaration") return OwnNodeStep::Enter;
    const std::string keyword = node_text(ts_node_child(at, 0), source);
    if (keyword != "const" && keyword != "let") return OwnNodeStep::Enter;
    for (uint32_t i = 0, count = ts_node_named_child_count(at); i < count; ++i) {
      TSNode declarator = ts_node_named_child(at, i);
      if (kind_of(declarator) != "variable_declarator" || node_text(child_by_field(declarator, "name"), source) != name)
        continue;
      if (!ts_node_is_null(child_by_field(declarator, "type"))) return OwnNodeStep::Stop;
      declared_let = declared_let || keyword == "let";
      TSNode value = unparenthesised(child_by_field(declarator, "value"));
      if (!ts_node_is_null(value) && kind_of(value) == "as_expression" && ts_node_named_child_count(value) == 2) {
        TSNode asserted = ts_node_named_child(value, 0);
        while (kind_of(asserted) == "as_expression" && ts_node_named_child_count(asserted) == 2)
          asserted = ts_node_named_child(asserted, 0);
        std::string cls =
            kind_of(unparenthesised(asserted)) != "this" ? ts_class_text(ts_node_named_child(value, 1), source) : "";
        if (cls.empty() || (!found.empty() && cls != found)) return OwnNodeStep::Stop;
        found = std::move(cls);
      } else if (!agrees(value)) {
        return OwnNodeStep::Stop;
      }
    }
    return OwnNodeStep::Pass;
  });
  if (!whole) return {};
  // (A const is never given another value; a let given one no reading
  // agrees with holds none that is known.)
  if (declared_let)
    for (TSNode value : assigned)
      if (!agrees(unparenthesised(value))) return {};
  return found;
}

// `let completions$: Subject<void>` of the function around `function`, which
// returns it (`() => { if (!completions$) ..; return completions$ }`): the
// class the nearest declaration of `name` seen from `function` is written
// with, found in the functions around it or the module; "" where
// `function` itself declares the name (its own locals are its body's
// reading), where that declaration writes no one class, names a type
// parameter, or where a parameter, a loop's variable or a declared
// function of the name hides it.
std::string outer_variable_class(TSNode function, std::string_view name, std::string_view source) {
  auto names_it = [&](TSNode target) {
    std::vector<std::string> names;
    collect_bound_names(target, source, names);
    return std::ranges::find(names, name) != names.end();
  };
  for (TSNode scope = function; !ts_node_is_null(scope); scope = ts_node_parent(scope)) {
    const std::string_view kind = kind_of(scope);
    TSNode body{};
    if (is_function_kind(kind)) {
      if (names_it(child_by_field(scope, "parameters")) || names_it(child_by_field(scope, "parameter"))) return {};
      body = child_by_field(scope, "body");
    } else if (kind == "program") {
      body = scope;
    }
    if (ts_node_is_null(body)) continue;
    // Every declaration of the name among the scope's own nodes (a
    // function or class nested in it keeps its own).
    int declared = 0;
    std::string written;
    std::vector<TSNode> pending{body};
    while (!pending.empty()) {
      TSNode at = pending.back();
      pending.pop_back();
      const std::string_view k = kind_of(at);
      if (!ts_node_eq(at, body) && (is_function_kind(k) || k == "class_declaration" || k == "class")) {
        if (node_text(child_by_field(at, "name"), source) == name) ++declared;
        continue;
      }
      if (k == "variable_declarator" && names_it(child_by_field(at, "name"))) {
        ++declared;
        if (kind_of(child_by_field(at, "name")) == "identifier") written = ts_class_text(child_by_field(at, "type"), source);
      } else if ((k == "for_in_statement" && names_it(child_by_field(at, "left"))) ||
                 (k == "catch_clause" && names_it(child_by_field(at, "parameter")))) {
        ++declared;
      }
      for (uint32_t i = ts_node_named_child_count(at); i-- > 0;) pending.push_back(ts_node_named_child(at, i));
    }
    if (declared == 0) continue;
    if (ts_node_eq(scope, function) || declared != 1 || !is_identifier(written) ||
        type_parameter_in_scope(scope, written, source))
      return {};
    return written;
  }
  return {};
}

// The nearest declaration of `name` that `at` sees: the type written on a
// parameter of a function around it, or the type and value of a variable
// declared there or in the module; null nodes where none is seen, where
// the scope declares the name twice, or where they write nothing.
SeenDeclaration declaration_seen(TSNode at, std::string_view name, std::string_view source) {
  for (TSNode scope = ts_node_parent(at); !ts_node_is_null(scope); scope = ts_node_parent(scope)) {
    const std::string_view kind = kind_of(scope);
    TSNode body{};
    if (is_function_kind(kind)) {
      if (node_text(child_by_field(scope, "parameter"), source) == name) return {};
      TSNode parameters = child_by_field(scope, "parameters");
      for (uint32_t i = 0, count = ts_node_is_null(parameters) ? 0 : ts_node_named_child_count(parameters); i < count;
           ++i) {
        TSNode parameter = ts_node_named_child(parameters, i);
        TSNode pattern = child_by_field(parameter, "pattern");
        if (!ts_node_is_null(pattern) && kind_of(pattern) == "identifier" && node_text(pattern, source) == name)
          return {child_by_field(parameter, "type"), TSNode{}};
      }
      body = child_by_field(scope, "body");
    } else if (kind == "program") {
      body = scope;
    }
    if (ts_node_is_null(body)) continue;
    int declared = 0;
    SeenDeclaration written;
    std::vector<TSNode> pending{body};
    while (!pending.empty()) {
      TSNode node = pending.back();
      pending.pop_back();
      const std::string_view k = kind_of(node);
      if (!ts_node_eq(node, body) && (is_function_kind(k) || k == "class_declaration" || k == "class")) continue;
      if (k == "variable_declarator" && kind_of(child_by_field(node, "name")) == "identifier" &&
          node_text(child_by_field(node, "name"), source) == name) {
        ++declared;
        written = {child_by_field(node, "type"), child_by_field(node, "value")};
      }
      for (uint32_t i = ts_node_named_child_count(node); i-- > 0;) pending.push_back(ts_node_named_child(node, i));
    }
    if (declared == 0) continue;
    return declared == 1 ? written : SeenDeclaration{};
  }
  return {};
}

// The type written for `name` where `at` sees it (see declaration_seen).
TSNode written_type_seen(TSNode at, std::string_view name, std::string_view source) {
  return declaration_seen(at, name, source).type;
}

// `effects[Symbol.iterator]()` of `effects: Iterable<Eff>` (or an array,
// a Set or a Map the code writes): the language's own iterator, "Iterator"
// as a written `Iterator<T>` names it; "" for any other value. (A project
// class's own `[Symbol.iterator]()` may give one of its classes.)
std::string language_iterator(TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || kind_of(value) != "call_expression") return {};
  TSNode callee = unparenthesised(child_by_field(value, "function"));
  if (ts_node_is_null(callee) || kind_of(callee) != "subscript_expression") return {};
  const std::string index = node_text(child_by_field(callee, "index"), source);
  if (index != "Symbol.iterator" && index != "Symbol.asyncIterator") return {};
  TSNode object = unparenthesised(child_by_field(callee, "object"));
  if (ts_node_is_null(object) || kind_of(object) != "identifier") return {};
  TSNode written = written_type_seen(value, node_text(object, source), source);
  if (ts_node_is_null(written)) return {};
  std::string text = node_text(written, source);
  if (text.starts_with(':')) text.erase(0, 1);
  const std::string_view type = base::trim(text);
  static constexpr std::array<std::string_view, 10> kIterables = {
      "Iterable<", "AsyncIterable<", "IterableIterator<", "Array<", "ReadonlyArray<",
      "Set<",      "ReadonlySet<",   "Map<",              "ReadonlyMap<", "readonly "};
  const bool iterable = std::ranges::any_of(kIterables, [&](std::string_view p) { return type.starts_with(p); }) ||
                        (type.ends_with("[]") && type.find_first_of("|&") == std::string_view::npos);
  if (!iterable) return {};
  return index == "Symbol.iterator" ? "Iterator" : "AsyncIterator";
}

// A function that writes no result and whose every return gives a
// variable of the functions around it written with one class
// (outer_variable_class): that class; "" otherwise.
std::string returned_outer_variable_class(TSNode function, std::string_view source) {
  TSNode body = child_by_field(function, "body");
  if (ts_node_is_null(body)) return {};
  auto class_of = [&](TSNode value) {
    value = unparenthesised(value);
    return !ts_node_is_null(value) && kind_of(value) == "identifier"
               ? outer_variable_class(function, node_text(value, source), source)
               : std::string();
  };
  if (kind_of(body) != "statement_block") return class_of(body);
  std::string made;
  const bool whole = visit_own_nodes(body, [&](TSNode at, std::string_view kind) {
    if (kind != "return_statement") return OwnNodeStep::Enter;
    const std::string cls = ts_node_named_child_count(at) == 1 ? class_of(ts_node_named_child(at, 0)) : std::string();
    if (cls.empty() || (!made.empty() && cls != made)) return OwnNodeStep::Stop;
    made = cls;
    return OwnNodeStep::Pass;
  });
  return whole ? made : std::string();
}

// `fluent`, for a class's own instance method: a `return this` gives
// "this", the object it was called on, as a written `: this` does.
std::string constructed_result(TSNode body, std::string_view source, bool fluent) {
  if (ts_node_is_null(body) || kind_of(body) != "statement_block") return {};
  std::string made;
  const bool whole = visit_own_nodes(body, [&](TSNode at, std::string_view kind) {
    if (kind != "return_statement") return OwnNodeStep::Enter;
    // (`return null` where there is no child: a call on the result, once
    // tested, runs what the other returns make.)
    if (ts_node_named_child_count(at) == 1) {
      const TSNode value = unparenthesised(ts_node_named_child(at, 0));
      if (kind_of(value) == "null" || kind_of(value) == "undefined" ||
          (kind_of(value) == "identifier" && node_text(value, source) == "undefined"))
        return OwnNodeStep::Pass;
    }
    const TSNode returned = ts_node_named_child_count(at) == 1 ? unparenthesised(ts_node_named_child(at, 0)) : TSNode{};
    const std::string cls = ts_node_is_null(returned)                       ? std::string()
                            : fluent && kind_of(returned) == "this"         ? std::string("this")
                            : kind_of(returned) == "identifier"
                                ? const_local_class(body, node_text(returned, source), source)
                            : kind_of(returned) == "member_expression" ? own_field_class(returned, source)
                                                                       : returned_class(returned, source);
    if (cls.empty() || (!made.empty() && cls != made)) return OwnNodeStep::Stop;
    made = cls;
    return OwnNodeStep::Pass;
  });
  return whole ? made : std::string();
}

// A TypeScript mixin that declares its class and returns it by name
// (`function createCollectionMixin(Base) { class Collection extends Base
// {...} return Collection; }`) makes that class, as one returning `class
// extends Base {}` makes the class named by the function
// (class_expression_holder). What it makes is recorded as a type of the
// function's name over the `return`, an alias of the declared class, so
// `extends createCollectionMixin(X)` reaches Collection's methods; a type
// is no call's target, so `createCollectionMixin(X)` still calls the
// function.
void returned_declared_class(Walk& walk, TSNode function, const std::string& name) {
  if (!declares_types(walk)) return;
  TSNode body = child_by_field(function, "body");
  if (ts_node_is_null(body) || kind_of(body) != "statement_block") return;
  std::string_view source = walk.source();
  std::vector<std::string> declared;
  TSNode returned{};
  const uint32_t count = ts_node_named_child_count(body);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode statement = ts_node_named_child(body, i);
    std::string_view k = kind_of(statement);
    if (k == "class_declaration") declared.push_back(node_text(child_by_field(statement, "name"), source));
    else if (k == "return_statement") returned = statement;
  }
  if (declared.size() != 1 || ts_node_is_null(returned) || ts_node_named_child_count(returned) != 1) return;
  TSNode value = unparenthesised(ts_node_named_child(returned, 0));
  if (ts_node_is_null(value) || kind_of(value) != "identifier" || node_text(value, source) != declared.front() ||
      declared.front() == name)
    return;
  ParsedEntity made = entity_at(walk, returned, name, NodeKind::Type);
  set_columns(made, returned);
  made.signature = declared.front();
  made.return_type = made.signature;
  walk.out().entities.push_back(std::move(made));
}

// `last(): Element` or `top = (): Element | undefined => ..` of `class
// Stack<Node, Element extends StackElement<Node>>`: the place of the class's
// parameter the method's written result is, kept beside the class's fields
// ("top()<>"), so that a call of it through an heir (`extends Stack<Node,
// ParserStackElement>`) gives the heir's argument, not the bound.
void keep_result_parameter_place(Walk& walk, const std::string& name, TSNode function) {
  if (!declares_types(walk)) return;
  const std::string written = ts_class_text(child_by_field(function, "return_type"), walk.source());
  if (std::optional<std::size_t> place = class_type_parameter_place(function, written, walk.source()))
    walk.bind_local("this." + ts_parameter_field_key(name + "()"), function, std::to_string(*place));
}

// Methods and function declarations share parameters, return type and
// signature; they differ in kind, decorators and the default name.
void js_callable(Walk& walk, TSNode node, bool is_method) {
  std::string_view source = walk.source();
  std::string name = field_text(node, "name", source).value_or("anonymous");
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Function);
  // `{ f() {} }`: a method of an object literal, named by no variable.
  TSNode holder = ts_node_parent(node);
  e.property_only = is_method && !ts_node_is_null(holder) && kind_of(holder) == "object";
  if (e.property_only) {
    e.object_literal_rows = std::pair(ts_node_start_point(holder).row, ts_node_end_point(holder).row);
    e.literal_this = true;
    e.returned_by = literal_returned_by(holder, source);
  }
  // A named function expression's name is seen in its own body only; a
  // declaration's in the function around it.
  if (!is_method)
    e.visible_rows = kind_of(node) == "function_declaration" || kind_of(node) == "generator_function_declaration"
                         ? enclosing_function_rows(node)
                         : std::pair<std::uint64_t, std::uint64_t>{e.start_line, e.end_line};
  if (is_method) {
    e.decorators = decorators_of(walk, node);
    e.framework_role = framework_role_from_decorators(e.decorators);
    e.kind = e.framework_role && e.framework_role->is_route() ? NodeKind::Route : NodeKind::Method;
  }
  e.parameters = extract_parameters(node, source);
  e.return_type = type_field_text(node, "return_type", source);
  if (e.return_type) e.return_type = bounded_type_parameter(node, *e.return_type, source);
  // (`@return {Doc}` of a JavaScript function's comment.)
  if (!e.return_type)
    if (std::string documented = documented_class(walk, node, "return"); !documented.empty())
      e.return_type = std::move(documented);
  e.signature = build_signature(name, e.parameters, e.return_type);
  if (is_method && !ts_node_is_null(first_child_of_kind(node, "static")))
    e.signature->insert(0, kStaticSignaturePrefix);
  // `function getStorage(s) { return new SQLiteSyncStorage(...) }`: what
  // each of its returns makes is what a call of it gives (kept beside the
  // signature, which says what the code writes).
  // (`normalize() { ..; return this }`: the object it was called on.)
  const bool fluent = is_method && !e.property_only && ts_node_is_null(first_child_of_kind(node, "static"));
  if (!e.return_type)
    if (std::string made = constructed_result(child_by_field(node, "body"), source, fluent); !made.empty()) {
      e.return_type = std::move(made);
      e.return_type_inferred = true;
    }
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  if (!is_method) returned_declared_class(walk, node, name);
  if (is_method && !e.property_only && ts_node_is_null(first_child_of_kind(node, "static")))
    keep_result_parameter_place(walk, name, node);
  // `get indexes(): Map<number, Index>`: read as a field (`c.indexes.values()`),
  // so one of that declared type to the calls through it.
  if (is_method && declares_types(walk) && is_getter(node)) {
    TSNode written = child_by_field(node, "return_type");
    if (std::string type = ts_node_is_null(written) ? returned_own_field_type(child_by_field(node, "body"), source)
                                                    : ts_class_text(written, source);
        !type.empty())
      walk.bind_local("this." + name, node, std::move(type));
  }
  walk.walk_children_with_scope(node, name);
}

void js_method(Walk& walk, TSNode node) { js_callable(walk, node, true); }
void js_function(Walk& walk, TSNode node) { js_callable(walk, node, false); }

void record_require_imports(Walk& walk, TSNode value) {
  // collect_require_imports without repeats: remember each call site so the
  // walk of the value below does not record its module path again.
  std::vector<TSNode> stack{value};
  while (!stack.empty()) {
    TSNode current = stack.back();
    stack.pop_back();
    if (kind_of(current) == "call_expression") {
      TSNode function = child_by_field(current, "function");
      if (!ts_node_is_null(function)) {
        std::string callee = node_text(function, walk.source());
        if ((callee == "import" || callee == "require") && walk.recorded_imports().insert(current.id).second)
          if (auto path = require_module_path(current, walk.source()))
            walk.out().imports.push_back(std::move(*path));
      }
    }
    uint32_t count = ts_node_child_count(current);
    for (uint32_t i = count; i > 0; --i) stack.push_back(ts_node_child(current, i - 1));
  }
}

std::string ts_class_text(TSNode type, std::string_view source);

// The class `name<arguments>` names, whether written as a type or
// constructed (`new Map<string, Foo>()`).
std::string generic_class_text(std::string name, TSNode arguments, std::string_view source) {
  // `ReturnType<typeof make>`, `Awaited<T>`: a type computed from another
  // names no class (a map of them says nothing of its values).
  static constexpr std::array<std::string_view, 6> kComputed = {"ReturnType", "InstanceType", "Awaited",
                                                                "Parameters", "ConstructorParameters", "Record"};
  if (std::ranges::find(kComputed, name) != kComputed.end()) return {};
  // (`Readonly<Foo>`, `Exclude<T, void>`: Foo's, T's members.)
  if (ts_keeps_argument_members(name)) {
    if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0) return {};
    return ts_class_text(ts_node_named_child(arguments, 0), source);
  }
  // `Map<string, Foo>`: what its `get` gives is kept too,
  // "Map<unknown,Foo>" (the key says nothing a call needs).
  if (name == "Map" || name == "WeakMap" || name == "ReadonlyMap") {
    if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 2) return name;
    std::string value = ts_class_text(ts_node_named_child(arguments, 1), source);
    return value.empty() ? name : name + "<unknown," + value + ">";
  }
  // `Set<Foo>`: what iterating it gives is kept too.
  if (name == "Set" || name == "ReadonlySet" || name == "WeakSet") {
    if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return name;
    std::string element = ts_class_text(ts_node_named_child(arguments, 0), source);
    return element.empty() || element.find('<') != std::string::npos ? name : name + "<" + element + ">";
  }
  if (name != "Array" && name != "ReadonlyArray") return name;
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return {};
  std::string element = ts_class_text(ts_node_named_child(arguments, 0), source);
  return element.empty() || element.ends_with("[]") ? std::string() : element + "[]";
}

// The class a TypeScript type names: `Foo` of `: Foo`, `: Foo<T>` or
// `: ns.Foo`; "" for any other type.
std::string ts_class_text(TSNode type, std::string_view source) {
  if (ts_node_is_null(type)) return {};
  if (kind_of(type) == "type_annotation") {
    if (ts_node_named_child_count(type) != 1) return {};
    type = ts_node_named_child(type, 0);
  }
  std::string_view kind = kind_of(type);
  // `Foo[]`, `Array<Foo>`: an array of the class, "Foo[]", whose element
  // a call on `xs[i]` or `xs.shift()` is made on.
  if (kind == "array_type" && ts_node_named_child_count(type) == 1) {
    std::string element = ts_class_text(ts_node_named_child(type, 0), source);
    return element.empty() || element.ends_with("[]") ? std::string() : element + "[]";
  }
  if (kind == "generic_type")
    return generic_class_text(ts_class_text(child_by_field(type, "name"), source),
                              first_child_of_kind(type, "type_arguments"), source);
  // `Subscriber<any> | null`: what the variable holds when it holds
  // anything.
  if (kind == "union_type") {
    TSNode held{};
    bool one = false;
    uint32_t count = ts_node_named_child_count(type);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode member = ts_node_named_child(type, i);
      std::string text = node_text(member, source);
      if (text == "null" || text == "undefined") continue;
      if (one) return {};
      held = member;
      one = true;
    }
    return one ? ts_class_text(held, source) : std::string();
  }
  if (kind == "type_identifier" || kind == "nested_type_identifier" || kind == "identifier")
    return node_text(type, source);
  // `typeof Foo`: the class itself, read as what an object's
  // `constructor` is, `Foo['constructor']`, on which a call runs a static
  // method.
  if (kind == "type_query" && ts_node_named_child_count(type) == 1 &&
      kind_of(ts_node_named_child(type, 0)) == "identifier")
    return node_text(ts_node_named_child(type, 0), source) + "['constructor']";
  // `form: FieldApiOptions<T>['form']`: the field `form` of what the
  // options declare, which the linker and the resolver look up.
  if (kind == "lookup_type" && ts_node_named_child_count(type) == 2) {
    const std::string object = ts_class_text(ts_node_named_child(type, 0), source);
    if (object.empty() || !is_identifier(object)) return {};
    const std::string written = object + "[" + node_text(ts_node_named_child(type, 1), source) + "]";
    if (std::optional<std::pair<std::string_view, std::string_view>> access = ts_indexed_access(written))
      return object + "['" + std::string(access->second) + "']";
  }
  return {};
}

struct ParserDelete {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

// The jsdoc_union_text of a union of several classes (`GC | Item`, `A |
// B | null`: nulls aside, two members or more, each naming one class by
// name); "" for any other type.
std::string union_classes_text(TSNode type, std::string_view source) {
  if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || kind_of(type) != "union_type") return {};
  std::vector<std::string> classes;
  std::vector<TSNode> members{type};
  while (!members.empty()) {
    TSNode member = members.back();
    members.pop_back();
    if (kind_of(member) == "union_type") {
      for (uint32_t i = ts_node_named_child_count(member); i-- > 0;) members.push_back(ts_node_named_child(member, i));
      continue;
    }
    const std::string text = node_text(member, source);
    if (text == "null" || text == "undefined") continue;
    std::string cls = ts_class_text(member, source);
    if (!is_identifier(cls)) return {};
    if (std::ranges::find(classes, cls) == classes.end()) classes.push_back(std::move(cls));
  }
  return classes.size() > 1 ? jsdoc_union_text(classes) : std::string();
}

// The class a type written in a JavaScript documentation comment names, as
// the same type written as a TypeScript annotation would (`Map<number,
// Item>`, `Item | null`): the comment's type is read by the TypeScript
// grammar, one parser per thread (the indexer walks files on several).
std::string jsdoc_class_text(std::string_view written, bool unions) {
  // `import('../core/request.js')`: what that module exports, which the
  // resolver reads there.
  if (std::optional<std::string> module = jsdoc_whole_module(written)) return jsdoc_module_type(*module);
  const std::string annotation = jsdoc_annotation_text(written);
  if (annotation.empty()) return {};
  thread_local std::unique_ptr<TSParser, ParserDelete> parser = [] {
    std::unique_ptr<TSParser, ParserDelete> made(ts_parser_new());
    if (!ts_parser_set_language(made.get(), grammar_for(Language::TypeScript))) made.reset();
    return made;
  }();
  if (!parser) return {};
  const std::string source = "let _: " + annotation + ";";
  TSTree* tree = ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size()));
  if (tree == nullptr) return {};
  std::string type;
  TSNode root = ts_tree_root_node(tree);
  // (A type the grammar cannot read, Closure's `Object<string, *>`, says nothing.)
  if (!ts_node_has_error(root) && ts_node_named_child_count(root) == 1) {
    TSNode declarator = first_child_of_kind(ts_node_named_child(root, 0), "variable_declarator");
    if (!ts_node_is_null(declarator)) type = ts_class_text(child_by_field(declarator, "type"), source);
    if (!ts_node_is_null(declarator) && type.empty() && unions)
      type = union_classes_text(child_by_field(declarator, "type"), source);
  }
  ts_tree_delete(tree);
  return type;
}

// What the documentation comment before `node` says of `tag` (and of the
// parameter `name`), as a class text; "" when it says nothing. JavaScript
// only: a TypeScript file's annotations say it.
// With `unions`, a union of several classes is their jsdoc_union_text (a
// parameter's or a local's; a field's or a result's is left with no type).
std::string documented_class(const Walk& walk, TSNode node, std::string_view tag, std::string_view name,
                             bool unions) {
  if (language_of_path(walk.input().display_path) != Language::JavaScript) return {};
  const std::string_view doc = jsdoc_before(node, walk.source());
  if (doc.empty()) return {};
  std::optional<std::string> written = jsdoc_tag_type(doc, tag, name);
  return written ? jsdoc_class_text(*written, unions) : std::string();
}

// The class a JavaScript value's cast says it is (`/** @type {Item} */
// (n.right)`); "" for any other value.
std::string cast_class(const Walk& walk, TSNode value) {
  if (language_of_path(walk.input().display_path) != Language::JavaScript) return {};
  const std::string_view doc = jsdoc_cast_of(value, walk.source());
  if (doc.empty()) return {};
  std::optional<std::string> written = jsdoc_tag_type(doc, "type");
  return written ? jsdoc_class_text(*written, false) : std::string();
}

// TypeScript's `this._objects[i] as unknown as InteractiveFabricObject`:
// the class the outermost assertion says the value is. (`this as
// StateNode` is the method's own object, which the calls through it
// already read as its class, fields and all.)
std::string asserted_class(const Walk& walk, TSNode value) {
  if (!declares_types(walk)) return {};
  value = unparenthesised(value);
  if (ts_node_is_null(value) || kind_of(value) != "as_expression" || ts_node_named_child_count(value) != 2) return {};
  TSNode asserted = ts_node_named_child(value, 0);
  while (!ts_node_is_null(asserted) && kind_of(asserted) == "as_expression" && ts_node_named_child_count(asserted) == 2)
    asserted = ts_node_named_child(asserted, 0);
  asserted = unparenthesised(asserted);
  if (ts_node_is_null(asserted) || kind_of(asserted) == "this") return {};
  return ts_class_text(ts_node_named_child(value, 1), walk.source());
}

// The class `new Foo(...)` constructs.
// The class whose static method holds `node` (an arrow function keeps its
// method's `this`), by the name its declaration or its declarator gives
// it; none outside a static method.
std::string static_method_class(TSNode node, std::string_view source) {
  TSNode at = ts_node_parent(node);
  while (!ts_node_is_null(at) && !is_function_kind(kind_of(at))) at = ts_node_parent(at);
  while (!ts_node_is_null(at) && kind_of(at) == "arrow_function") {
    at = ts_node_parent(at);
    while (!ts_node_is_null(at) && !is_function_kind(kind_of(at))) at = ts_node_parent(at);
  }
  if (ts_node_is_null(at) || kind_of(at) != "method_definition" || ts_node_is_null(first_child_of_kind(at, "static")))
    return {};
  TSNode body = ts_node_parent(at);
  TSNode cls = ts_node_is_null(body) ? TSNode{} : ts_node_parent(body);
  if (ts_node_is_null(cls)) return {};
  if (std::optional<std::string> name = field_text(cls, "name", source); name && is_identifier(*name)) return *name;
  // (`const AxiosHeaders = class {..}`.)
  TSNode holder = ts_node_parent(cls);
  if (kind_of(cls) == "class" && !ts_node_is_null(holder) && kind_of(holder) == "variable_declarator")
    if (std::optional<std::string> name = field_text(holder, "name", source); name && is_identifier(*name))
      return *name;
  return {};
}

std::string constructed_class(TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || kind_of(value) != "new_expression") return {};
  TSNode constructor = child_by_field(value, "constructor");
  if (ts_node_is_null(constructor)) return {};
  std::string_view kind = kind_of(constructor);
  // `new this(first)` in a static method makes an object of its class.
  if (kind == "this") return static_method_class(value, source);
  if (kind != "identifier" && kind != "member_expression") return {};
  // `new Map<string, Foo>()` says what its `get` gives, as the type does.
  TSNode arguments = first_child_of_kind(value, "type_arguments");
  if (!ts_node_is_null(arguments) && kind == "identifier")
    return generic_class_text(node_text(constructor, source), arguments, source);
  return node_text(constructor, source);
}

// Whether the walked file declares types (TypeScript, TSX): only there do
// declarations say what an object is.
bool declares_types(const Walk& walk) {
  const Language language = language_of_path(walk.input().display_path);
  return language == Language::TypeScript || language == Language::Tsx;
}

// Whether what the file's names hold can be read from what they are given
// (TypeScript's annotations, or JavaScript's comments and constructions):
// a local given a field or a chain of them holds what those hold. In
// JavaScript only inside a function: a module's variable is read by other
// files as the module's member (`var Buffer = buffer.Buffer` of a module
// that exports its own `Buffer` object is not the one they reach).
bool reads_held_names(const Walk& walk) {
  return declares_types(walk) ||
         (language_of_path(walk.input().display_path) == Language::JavaScript && walk.scope().has_value());
}

// `this.f` as a value: the local it is given holds what the field does,
// which the class's declaration of the field says ("this.f", read by the
// call linker with the class's fields); `this` itself gives "this".
std::string this_field(const Walk& walk, TSNode value) {
  if (ts_node_is_null(value) || !reads_held_names(walk)) return {};
  std::string_view source = walk.source();
  if (kind_of(value) == "non_null_expression" && ts_node_named_child_count(value) == 1)
    value = ts_node_named_child(value, 0);
  // `const self = this`: the object itself.
  if (kind_of(value) == "this") return "this";
  if (kind_of(value) != "member_expression") return {};
  TSNode object = child_by_field(value, "object");
  TSNode property = child_by_field(value, "property");
  if (ts_node_is_null(object) || kind_of(object) != "this" || ts_node_is_null(property) ||
      (kind_of(property) != "property_identifier" && kind_of(property) != "private_property_identifier"))
    return {};
  return "this." + node_text(property, source);
}

// `const s = createSubscriber(...)`, `const s = source.subscribe(...)`:
// the local holds what the callee is declared to return. Recorded as the
// callee with "()" (what it is called with says nothing more), which the
// call linker reads as it reads a call made on the result; TypeScript,
// where declarations say what a call returns, and a JavaScript function's
// locals, whose comments may (`parent._map.get(key)` of a `Map<string,
// Item>`).
// `xs.reduce((acc, x) => .., new Map())`: the value a reduce starts from,
// whose type its accumulator and its result have (an array's `reduce` and
// a stream's `reduce<U>(fn, initial: U): U` alike). None for a reduce with
// no initial value, which folds the elements themselves.
TSNode reduce_initial_value(TSNode call, std::string_view source) {
  if (ts_node_is_null(call) || kind_of(call) != "call_expression") return TSNode{};
  TSNode function = child_by_field(call, "function");
  if (ts_node_is_null(function) || kind_of(function) != "member_expression") return TSNode{};
  const std::string method = node_text(child_by_field(function, "property"), source);
  if (method != "reduce" && method != "reduceRight") return TSNode{};
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(arguments)) return TSNode{};
  std::vector<TSNode> given;
  for (uint32_t i = 0; i < ts_node_named_child_count(arguments); ++i)
    if (TSNode argument = ts_node_named_child(arguments, i); kind_of(argument) != "comment") given.push_back(argument);
  return given.size() == 2 ? unparenthesised(given[1]) : TSNode{};
}

// The initial value of the reduce whose callback `function` is, when it is
// the first argument: what the callback's first parameter starts as.
TSNode reduce_accumulator_start(TSNode function, std::string_view source) {
  TSNode arguments = ts_node_parent(function);
  if (ts_node_is_null(arguments) || kind_of(arguments) != "arguments") return TSNode{};
  for (uint32_t i = 0; i < ts_node_named_child_count(arguments); ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    if (kind_of(argument) == "comment") continue;
    if (!ts_node_eq(argument, function)) return TSNode{};
    break;
  }
  return reduce_initial_value(ts_node_parent(arguments), source);
}

std::string call_result(Walk& walk, TSNode value) {
  if (ts_node_is_null(value) || !reads_held_names(walk)) return {};
  // `const c = await pool.getConnection()`: the call's result, whose
  // promise the linker reads as what it resolves to.
  if (kind_of(value) == "await_expression" && ts_node_named_child_count(value) == 1)
    value = unparenthesised(ts_node_named_child(value, 0));
  if (kind_of(value) == "non_null_expression" && ts_node_named_child_count(value) == 1)
    value = ts_node_named_child(value, 0);
  if (kind_of(value) != "call_expression") return {};
  TSNode function = child_by_field(value, "function");
  if (ts_node_is_null(function)) return {};
  std::string_view kind = kind_of(function);
  if (kind != "identifier" && kind != "member_expression") return {};
  // (A reduce gives back what its initial value makes, which no reading
  // of the callee's name says: Langium's stream `reduce` is generic in it.)
  if (std::string made = constructed_class(reduce_initial_value(value, walk.source()), walk.source()); !made.empty())
    return made;
  std::string callee = node_text(function, walk.source());
  if (callee == "require") return {};
  // `new OutgoingMessage(\n  name,\n).writeStateless(p)`: a chain written
  // over lines reads as on one, each run of blanks one space. (Not one
  // holding a text, whose blanks are its own.)
  if (callee.find('\n') != std::string::npos) {
    if (callee.find_first_of("'\"`") != std::string::npos) return {};
    std::string one_line;
    for (char c : callee) {
      const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (blank && (one_line.empty() || one_line.back() == ' ')) continue;
      one_line += blank ? ' ' : c;
    }
    callee = std::move(one_line);
  }
  return callee + "()";
}

// `const writes = transaction.rowMetadataWrites`, `const owner =
// partitions`, `const l = this.partition.listeners`: the local holds what
// that name or chain of fields holds, which only the call linker can read
// (a parameter's declared type, another local's, a field's). Recorded as
// the expression after kHeldExpression. TypeScript and JavaScript, where
// declarations or comments say what the chain's names hold.
std::string expression_held(Walk& walk, TSNode value) {
  if (ts_node_is_null(value) || !reads_held_names(walk)) return {};
  std::string_view kind = kind_of(value);
  // `[...this.subscriptions]`: an array of what the chain holds (a Set's
  // elements, an array's).
  if (kind == "array" && ts_node_named_child_count(value) == 1 &&
      kind_of(ts_node_named_child(value, 0)) == "spread_element" &&
      ts_node_named_child_count(ts_node_named_child(value, 0)) == 1) {
    std::string spread = expression_held(walk, ts_node_named_child(ts_node_named_child(value, 0), 0));
    if (spread.empty()) return {};
    return std::string(kHeldExpression) + "[..." + spread.substr(kHeldExpression.size()) + "]";
  }
  // `c[i]`, `this.children[0]!`: an element of what the chain holds.
  if (kind == "non_null_expression" && ts_node_named_child_count(value) == 1 &&
      kind_of(ts_node_named_child(value, 0)) == "subscript_expression")
    value = ts_node_named_child(value, 0);
  if (kind_of(value) == "subscript_expression") {
    TSNode index = child_by_field(value, "index");
    if (ts_node_is_null(index) || (kind_of(index) != "identifier" && kind_of(index) != "number")) return {};
    std::string object = expression_held(walk, child_by_field(value, "object"));
    // `b.items()[0]`: an element of what the call returns.
    if (object.empty() && kind_of(index) == "number") {
      const std::string called = call_result(walk, child_by_field(value, "object"));
      if (!called.ends_with("()") || called.find_first_of(" []") != std::string::npos) return {};
      return std::string(kHeldExpression) + called + "[" + node_text(index, walk.source()) + "]";
    }
    if (object.empty()) return {};
    return object + "[" + node_text(index, walk.source()) + "]";
  }
  if (kind != "identifier" && kind != "member_expression" && kind != "non_null_expression") return {};
  // Each step a name: no call, index or computed key in the chain, which
  // the linker would read differently from what runs.
  for (TSNode step = value; !ts_node_is_null(step);) {
    std::string_view step_kind = kind_of(step);
    if (step_kind == "identifier" || step_kind == "this") break;
    if (step_kind == "non_null_expression" && ts_node_named_child_count(step) == 1) {
      step = ts_node_named_child(step, 0);
      continue;
    }
    if (step_kind != "member_expression") return {};
    TSNode property = child_by_field(step, "property");
    if (ts_node_is_null(property) ||
        (kind_of(property) != "property_identifier" && kind_of(property) != "private_property_identifier"))
      return {};
    step = child_by_field(step, "object");
  }
  std::string text = node_text(value, walk.source());
  if (text.find_first_of("\n ") != std::string::npos) return {};
  return std::string(kHeldExpression) + text;
}

bool condition_narrows(TSNode condition, bool when_false, std::string_view source);

// Whether a value is written as no object at all: `null`, `undefined`.
bool holds_nothing(TSNode value, std::string_view source) {
  return !ts_node_is_null(value) &&
         (kind_of(value) == "null" || kind_of(value) == "undefined" ||
          (kind_of(value) == "identifier" && node_text(value, source) == "undefined"));
}

// What a value with no declared type holds, as the declarations it reads
// say: a class it constructs, a field of `this`, what a call returns. `a ||
// b` holds what both sides hold; `a ?? b`, a default for a missing value
// of the same type (`opts?.rows ?? this.rows`), what either side says. A
// side of `||` that says nothing may be another type (`config.storage ||
// window.localStorage || makeStorage()`), and sides that disagree say
// nothing.
std::string value_holds(Walk& walk, TSNode value) {
  value = unparenthesised(value);
  if (ts_node_is_null(value)) return {};
  // (A side given only as a name or fields says less than a written
  // type, which `??` and `??=` take first; `||` needs both sides written.)
  auto written = [](const std::string& side) { return !side.empty() && !side.starts_with(kHeldExpression); };
  // `const layout = (this.layout = new PanelLayout())`: an assignment's
  // value is what it assigns.
  if (kind_of(value) == "assignment_expression") return value_holds(walk, child_by_field(value, "right"));
  // `(this.rows ??= new WeakMap())`: the field's type, else what the
  // default makes.
  if (kind_of(value) == "augmented_assignment_expression" &&
      kind_of(child_by_field(value, "operator")) == "?\?=") {
    std::string left = value_holds(walk, child_by_field(value, "left"));
    std::string right = value_holds(walk, child_by_field(value, "right"));
    if (written(left) || written(right)) return written(left) ? left : right;
    return left.empty() ? right : left;
  }
  if (kind_of(value) == "binary_expression") {
    const std::string_view op = kind_of(child_by_field(value, "operator"));
    if (op != "??" && op != "||") return {};
    std::string left = value_holds(walk, child_by_field(value, "left"));
    // `parent._map.get(key) || null`: the left side's object, or nothing.
    if (holds_nothing(unparenthesised(child_by_field(value, "right")), walk.source())) return left;
    std::string right = value_holds(walk, child_by_field(value, "right"));
    if (op == "??" && !(written(left) && written(right))) {
      if (written(left) || written(right)) return written(left) ? left : right;
      return left.empty() ? right : left;
    }
    if (!written(left) || !written(right)) return {};
    return left == right ? left : std::string();
  }
  // `shouldInsert ? this.insertParagraph() : null`: the other side's
  // object, or nothing (lexical's `insertedParagraph.remove()` went by the
  // name to another class's). Two sides that both hold something are left
  // as before, and so is a side the test narrows (`focus.type === 'text' ?
  // focus.getNode() : null`), which read apart from its test would hold
  // what the whole union's member gives.
  if (kind_of(value) == "ternary_expression") {
    const TSNode test = child_by_field(value, "condition");
    const TSNode chosen = unparenthesised(child_by_field(value, "consequence"));
    const TSNode other = unparenthesised(child_by_field(value, "alternative"));
    if (holds_nothing(other, walk.source()))
      return condition_narrows(test, false, walk.source()) ? std::string() : value_holds(walk, chosen);
    if (holds_nothing(chosen, walk.source()))
      return condition_narrows(test, true, walk.source()) ? std::string() : value_holds(walk, other);
    return {};
  }
  std::string type = constructed_class(value, walk.source());
  if (type.empty()) type = this_field(walk, value);
  // `let stack = [this]` (PostCSS's `Container.cleanRaws`): an array of
  // the object itself, which `stack.pop()` gives back.
  if (type.empty() && reads_held_names(walk) && kind_of(value) == "array" && ts_node_named_child_count(value) > 0) {
    bool all_this = true;
    for (uint32_t i = 0; i < ts_node_named_child_count(value) && all_this; ++i)
      all_this = kind_of(ts_node_named_child(value, i)) == "this";
    if (all_this) type = "this[]";
  }
  if (type.empty()) type = call_result(walk, value);
  if (type.empty()) type = expression_held(walk, value);
  return type;
}

// The names `{ a, b: c, d = 1, e: f = 2 }` binds, each with the property
// it takes (a of a, b of c, d of d, e of f: a default only stands in for a
// missing property, so the name still holds the property's type when it
// is there); a computed key or a nested pattern names none.
template <typename Bound>
void each_destructured(TSNode pattern, std::string_view source, Bound bound) {
  uint32_t count = ts_node_named_child_count(pattern);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode part = ts_node_named_child(pattern, i);
    std::string_view part_kind = kind_of(part);
    if (part_kind == "object_assignment_pattern") {
      part = child_by_field(part, "left");
      if (ts_node_is_null(part)) continue;
      part_kind = kind_of(part);
    }
    if (part_kind == "shorthand_property_identifier_pattern") {
      std::string local = node_text(part, source);
      bound(local, local);
    } else if (part_kind == "pair_pattern") {
      TSNode key = child_by_field(part, "key");
      TSNode local = child_by_field(part, "value");
      if (!ts_node_is_null(local) && kind_of(local) == "assignment_pattern") local = child_by_field(local, "left");
      if (!ts_node_is_null(key) && !ts_node_is_null(local) && kind_of(local) == "identifier")
        bound(node_text(local, source), node_text(key, source));
    }
  }
}

// `const { _connection, a: b } = this`: each name holds its field.
void bind_fields_taken_apart(Walk& walk, TSNode pattern, TSNode value, TSNode at) {
  if (ts_node_is_null(pattern) || ts_node_is_null(value) || kind_of(pattern) != "object_pattern" ||
      !declares_types(walk))
    return;
  if (kind_of(value) == "this") {
    each_destructured(pattern, walk.source(), [&](std::string local, const std::string& field) {
      if (is_identifier(field)) walk.bind_local(std::move(local), at, "this." + field);
    });
    return;
  }
  // `const { buffer, subs } = record`: each name holds its field of what
  // the local holds, written as the receiver expression that reads it.
  if (kind_of(value) == "identifier") {
    const std::string object = node_text(value, walk.source());
    each_destructured(pattern, walk.source(), [&](std::string local, const std::string& field) {
      if (is_identifier(field) && local != object)
        walk.bind_local(std::move(local), at, std::string(kHeldExpression) + object + "." + field);
    });
    return;
  }
  // `const { uppy } = this.plugin`, `const { a } = list[0]`: the same, of
  // what the chain of fields holds (a field's declared type, a parameter's).
  const std::string held = expression_held(walk, value);
  if (held.empty() || held.starts_with(std::string(kHeldExpression) + "[")) return;
  const std::string_view chain = std::string_view(held).substr(kHeldExpression.size());
  const std::string_view root = chain.substr(0, chain.find_first_of(".!?["));
  each_destructured(pattern, walk.source(), [&](std::string local, const std::string& field) {
    // (`const { next } = next.state` reads the outer next, which the new
    // name hides from the linker.)
    if (is_identifier(field) && local != root) walk.bind_local(std::move(local), at, held + "." + field);
  });
}

bool is_function_value(TSNode value) {
  if (ts_node_is_null(value)) return false;
  std::string_view k = kind_of(value);
  return k == "function" || k == "function_expression" || k == "arrow_function" || k == "generator_function";
}

// The class an arrow's body makes when it writes no result: its
// expression's `new Foo(..)`, or what each `return` of its block makes; ""
// when it makes anything else.
std::string arrow_made_class(TSNode arrow, std::string_view source) {
  if (ts_node_is_null(arrow) || kind_of(arrow) != "arrow_function") return {};
  TSNode body = child_by_field(arrow, "body");
  if (ts_node_is_null(body)) return {};
  if (kind_of(body) == "statement_block") return constructed_result(body, source, false);
  body = unparenthesised(body);
  if (std::string made = returned_class(body, source); !made.empty()) return made;
  if (std::string given = own_collection_result(body, source); !given.empty()) return given;
  return forwarded_method_result(body, source);
}

// A function given as a value under a name (a declarator, an assignment, an
// object-literal pair): one entity of that name over the rows of `lines_of`
// (as a function-valued variable records it: no parameters or signature),
// and the value walked with the name as scope so calls inside start at it.
void function_value(Walk& walk, TSNode lines_of, TSNode value, std::string name, NodeKind kind,
                    bool property_only = false, bool this_member = false, std::string prototype_owner = {},
                    bool signed_method = false) {
  ParsedEntity e = entity_at(walk, lines_of, name, kind);
  // (Stored with its signature, as a method written in a literal is: the
  // resolver keeps such a method apart from objects nothing types.)
  if (signed_method) e.signature = build_signature(name, extract_parameters(value, walk.source()), std::nullopt);
  // `readonly use = <T>(type: SliceType<T>): Slice<T> => ..` of a class:
  // a method whose written result says what a call of it gives, as a
  // method's does (`this.use(type).get()`).
  if (kind == NodeKind::Method && !property_only && !this_member && declares_types(walk) && !ts_node_is_null(value) &&
      (kind_of(value) == "arrow_function" || kind_of(value) == "function_expression"))
    if (std::optional<std::string> returned = type_field_text(value, "return_type", walk.source())) {
      e.parameters = extract_parameters(value, walk.source());
      e.return_type = bounded_type_parameter(value, *returned, walk.source());
      e.signature = build_signature(name, e.parameters, e.return_type);
    } else if (std::string made = arrow_made_class(value, walk.source()); !made.empty()) {
      // (`static create = (type: string) => new Element(type)`: what its
      // body makes, as a method returning `new` gives; its signature, as
      // that method's, says only what the code writes.)
      e.parameters = extract_parameters(value, walk.source());
      e.signature = build_signature(name, e.parameters, std::nullopt);
      e.return_type = std::move(made);
      e.return_type_inferred = true;
    }
  // `const getSubject = (): Subject<void> => ..`, at module level or in a
  // function: its written result types a call of it (`getSubject().next()`),
  // as a declared function's does. (Only what is written: what the body
  // makes stays the methods' reading.)
  if (kind == NodeKind::Function && !property_only && !this_member && declares_types(walk) && !ts_node_is_null(value) &&
      (kind_of(value) == "arrow_function" || kind_of(value) == "function_expression") && !e.return_type)
    if (std::optional<std::string> returned = type_field_text(value, "return_type", walk.source())) {
      e.parameters = extract_parameters(value, walk.source());
      e.return_type = bounded_type_parameter(value, *returned, walk.source());
      e.signature = build_signature(name, e.parameters, e.return_type);
    } else {
      std::vector<ParsedParameter> parameters = extract_parameters(value, walk.source());
      // `const loop = (cb: (record: WindowRecord<T>) => void) => ..`: a
      // callback handed to it (`loop((record) => record.window.next(v))`)
      // takes its parameters' types from the signature, as one handed to a
      // declared function does.
      const bool takes_callback = std::ranges::any_of(parameters, [](const ParsedParameter& p) {
        return p.type_annotation && p.type_annotation->find("=>") != std::string::npos;
      });
      // (`const getCompletionSubject = () => { ..; return completions$ }`
      // of `let completions$: Subject<void>` around it: what that
      // variable's written type says, which it keeps wherever it is given.)
      std::string held = returned_outer_variable_class(value, walk.source());
      // (`export const sizeAfterTransform = (..) => { ..; return new
      // Point(..) }`: what each of its returns makes, as for a declared
      // function.)
      if (held.empty()) held = arrow_made_class(value, walk.source());
      if (takes_callback || !held.empty()) {
        e.parameters = std::move(parameters);
        e.signature = build_signature(name, e.parameters, std::nullopt);
      }
      if (!held.empty()) {
        e.return_type = std::move(held);
        e.return_type_inferred = true;
      }
    }
  e.property_only = property_only;
  e.this_member = this_member;
  if (TSNode holder = ts_node_parent(lines_of); property_only && !ts_node_is_null(holder) && kind_of(holder) == "object") {
    e.object_literal_rows = std::pair(ts_node_start_point(holder).row, ts_node_end_point(holder).row);
    e.literal_this = !ts_node_is_null(value) && kind_of(value) != "arrow_function";
    e.returned_by = literal_returned_by(holder, walk.source());
  }
  e.prototype_owner = std::move(prototype_owner);
  if (!ts_node_is_null(value) && kind_of(value) == "function_expression")
    e.expression_name = field_text(value, "name", walk.source()).value_or("");
  // (`const ack = () => ...` inside a function: a name of that function.)
  if (kind == NodeKind::Function && !property_only) {
    e.visible_rows = lexical_block_rows(lines_of);
    if (!e.visible_rows) e.visible_rows = enclosing_function_rows(lines_of);
  }
  walk.out().entities.push_back(std::move(e));
  walk.walk_nodes({value}, std::move(name));
}

// The module of `require('m')`, when `value` is that call.
std::optional<std::string> required_module(TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || kind_of(value) != "call_expression") return std::nullopt;
  TSNode function = child_by_field(value, "function");
  if (ts_node_is_null(function) || kind_of(function) != "identifier" || node_text(function, source) != "require")
    return std::nullopt;
  return require_module_path(value, source);
}

// `const x = require('m')`, `const {a, b: c} = require('m')` and
// `const y = require('m').y` bind names of module m, as an import would.
bool record_require_bindings(Walk& walk, TSNode name, TSNode value) {
  std::vector<ImportBinding>* bindings = walk.out().bindings;
  std::string_view source = walk.source();
  std::string member;
  std::optional<std::string> module = required_module(value, source);
  if (!module && !ts_node_is_null(value) && kind_of(value) == "member_expression") {
    module = required_module(child_by_field(value, "object"), source);
    if (module) member = node_text(child_by_field(value, "property"), source);
  }
  // `const parserStore = require('../parserStore')('db2')`: what the
  // module's function makes (see kFactoryResultMember).
  if (!module && !ts_node_is_null(value) && kind_of(value) == "call_expression") {
    module = required_module(unparenthesised(child_by_field(value, "function")), source);
    if (module) {
      if (bindings && kind_of(name) == "identifier")
        bindings->push_back({node_text(name, source), *module, std::string(kFactoryResultMember), false, false});
      return true;
    }
  }
  if (!module) return false;
  if (!bindings) return true;
  std::string_view name_kind = kind_of(name);
  if (name_kind == "identifier") {
    bindings->push_back({node_text(name, source), *module, member, false, false});
  } else if (name_kind == "object_pattern" && member.empty()) {
    each_destructured(name, source, [&](std::string local, std::string key) {
      bindings->push_back({std::move(local), *module, std::move(key), false, false});
    });
  }
  return true;
}

// The function type a module's variable is written with, by a cast of
// its value (`export var isMap = makePredicate(Map) as (x: any) => x is
// Map`) or by its annotation (`const run: (job: Job) => void = pick()`):
// still a variable (a call of it runs what it holds), but its type says
// what a guard's call tells of its argument, here and in the files that
// import it (the file's node keeps its module variables' types).
TSNode declared_function_type(const Walk& walk, TSNode declarator, TSNode value) {
  if (!declares_types(walk) || walk.scope() || ts_node_is_null(value) || is_function_value(value)) return TSNode{};
  TSNode name = child_by_field(declarator, "name");
  if (ts_node_is_null(name) || kind_of(name) != "identifier") return TSNode{};
  auto function_type = [](TSNode type) {
    while (!ts_node_is_null(type) && (kind_of(type) == "type_annotation" || kind_of(type) == "parenthesized_type") &&
           ts_node_named_child_count(type) == 1)
      type = ts_node_named_child(type, 0);
    return !ts_node_is_null(type) && kind_of(type) == "function_type" ? type : TSNode{};
  };
  if (TSNode annotated = function_type(child_by_field(declarator, "type")); !ts_node_is_null(annotated))
    return annotated;
  if (kind_of(value) != "as_expression" || ts_node_named_child_count(value) != 2) return TSNode{};
  return function_type(ts_node_named_child(value, 1));
}

// `[new Subject<T>()]`: an array of the one class its elements are made
// by ("Subject[]"), which `windows.shift()` then gives; "" for any other
// value (an empty array says nothing).
std::string constructed_elements(const Walk& walk, TSNode value) {
  if (!declares_types(walk) || ts_node_is_null(value) || kind_of(value) != "array") return {};
  std::string cls;
  const uint32_t count = ts_node_named_child_count(value);
  for (uint32_t i = 0; i < count; ++i) {
    std::string made = constructed_class(ts_node_named_child(value, i), walk.source());
    if (made.empty() || made.find_first_of("<[") != std::string::npos || (!cls.empty() && made != cls)) return {};
    cls = std::move(made);
  }
  return cls.empty() ? std::string() : cls + "[]";
}

// `const Base = require('./base')` at a module's top level is recorded
// with the name it binds (`Base = require('./base')`): the files that
// extend or call `Base` are read later from the stored imports alone, and a
// class it names there is that module's, whatever the class calls itself.
void record_named_require(Walk& walk, TSNode declarator, TSNode value) {
  if (walk.scope() || language_of_path(walk.input().display_path) != Language::JavaScript) return;
  TSNode name = child_by_field(declarator, "name");
  TSNode call = unparenthesised(value);
  if (ts_node_is_null(name) || kind_of(name) != "identifier" || ts_node_is_null(call)) return;
  std::optional<std::string> module = required_module(call, walk.source());
  if (!module || module->find_first_of(" ()'\"=") != std::string::npos) return;
  if (!walk.recorded_imports().insert(call.id).second) return;
  walk.out().imports.push_back(node_text(name, walk.source()) + " = require('" + *module + "')");
}

void js_declarator(Walk& walk, TSNode declarator) {
  TSNode value = child_by_field(declarator, "value");
  record_named_require(walk, declarator, value);
  record_require_imports(walk, value);
  TSNode function = unparenthesised(value);
  if (TSNode type = declared_function_type(walk, declarator, function); !ts_node_is_null(type)) {
    TSNode name = child_by_field(declarator, "name");
    walk.bind_locals(name, declarator);
    // (One line, as a module variable's type is kept.)
    std::string written;
    bool blank = false;
    for (char c : node_text(type, walk.source())) {
      const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (space) blank = !written.empty() && !written.ends_with('(');
      else {
        if (blank && c != ')' && c != ',') written += ' ';
        blank = false;
        written += c;
      }
    }
    if (written.find(';') == std::string::npos) walk.bind_local(node_text(name, walk.source()), declarator, written);
    walk.walk_nodes({value}, walk.scope());
    return;
  }
  // A variable that holds no function of its own is a local: a call of it
  // calls what it holds (a required module binds like an import instead).
  // (`const Foo = class {}` names a class, as a declaration does.)
  const bool class_value = !ts_node_is_null(function) && kind_of(function) == "class";
  if (!is_function_value(function) && !class_value &&
      !record_require_bindings(walk, child_by_field(declarator, "name"), function)) {
    TSNode name = child_by_field(declarator, "name");
    walk.bind_locals(name, declarator);
    // `let list = { split(..) {..} }`: the name holds that object, whose
    // own functions its calls run (`list.split(..)`), whatever names the
    // language's own objects give theirs.
    if (!ts_node_is_null(function) && kind_of(function) == "object" && kind_of(name) == "identifier" &&
        ts_node_is_null(child_by_field(declarator, "type")) && walk.out().locals && !walk.out().locals->empty() &&
        walk.out().locals->back().name == node_text(name, walk.source()))
      walk.out().locals->back().object_literal_last_line = ts_node_end_point(function).row + 1;
    // `const x = new Foo()` and `const x: Foo = ...` say what x holds.
    std::string type = ts_class_text(child_by_field(declarator, "type"), walk.source());
    if (type.empty()) type = documented_class(walk, declarator, "type", {}, true);
    if (type.empty()) type = cast_class(walk, value);
    if (type.empty()) type = asserted_class(walk, function);
    if (type.empty()) type = constructed_class(function, walk.source());
    if (type.empty()) type = constructed_elements(walk, function);
    if (type.empty()) type = value_holds(walk, function);
    if (type.empty() && declares_types(walk)) type = language_iterator(function, walk.source());
    if (!type.empty() && kind_of(name) == "identifier") {
      walk.bind_local(node_text(name, walk.source()), declarator, type);
      keep_value_type_arguments(walk, node_text(name, walk.source()), declarator, child_by_field(declarator, "type"));
    }
    bind_fields_taken_apart(walk, name, function, declarator);
  }
  if (is_function_value(function)) {
    std::string name = node_text(child_by_field(declarator, "name"), walk.source());
    // The declaration's rows, not the declarator's: the entity spans `const`.
    // In a list (`const day = (dt) => .., ms = day(later)`) each function
    // keeps to its own declarator, so that the calls of the others are no
    // calls of it; the first still starts at `const`.
    TSNode declaration = ts_node_parent(declarator);
    uint32_t declarators = 0;
    for (uint32_t i = 0; i < ts_node_named_child_count(declaration); ++i)
      declarators += kind_of(ts_node_named_child(declaration, i)) == "variable_declarator" ? 1 : 0;
    if (declarators > 1) {
      const std::size_t entity = walk.out().entities.size();
      function_value(walk, declarator, function, std::move(name), NodeKind::Function);
      if (ts_node_eq(first_child_of_kind(declaration, "variable_declarator"), declarator))
        walk.out().entities[entity].start_line = ts_node_start_point(declaration).row;
    } else {
      function_value(walk, declaration, function, std::move(name), NodeKind::Function);
    }
  } else {
    walk.walk_nodes({value}, walk.scope());
  }
}

// `app.use = function use(fn) {}`, `X.prototype.m = function () {}`,
// `exports.f = () => {}`, `f = function* () {}`: the function is named by
// the left side's last property or its identifier.
std::optional<std::string> assignment_name(TSNode assignment, std::string_view source) {
  TSNode left = child_by_field(assignment, "left");
  if (ts_node_is_null(left)) return std::nullopt;
  std::string name;
  std::string_view lk = kind_of(left);
  if (lk == "identifier") name = node_text(left, source);
  else if (lk == "member_expression") name = node_text(child_by_field(left, "property"), source);
  if (name.empty()) return std::nullopt;
  return name;
}

// A second name of a function: an entity over `lines_of` whose signature
// says which function of the file it names ("set = header"), so a call of
// either name ends at that function (alias_target reads it back).
void alias_entity(Walk& walk, TSNode lines_of, std::string alias, std::string_view target) {
  ParsedEntity e = entity_at(walk, lines_of, alias, NodeKind::Function);
  e.signature = alias_signature(alias, target);
  set_columns(e, lines_of);
  walk.out().entities.push_back(std::move(e));
}

// The name a module's export takes from `left`: "exports" for
// `module.exports` or `exports` itself (the module's function, as a
// function assigned there is named), the property for `exports.f` and
// `module.exports.f`; none for another left side.
std::optional<std::string> export_name(TSNode left, std::string_view source) {
  if (ts_node_is_null(left)) return std::nullopt;
  std::string text = node_text(left, source);
  if (text == "module.exports" || text == "exports") return std::string("exports");
  if (kind_of(left) != "member_expression") return std::nullopt;
  std::string object = node_text(child_by_field(left, "object"), source);
  if (object != "module.exports" && object != "exports") return std::nullopt;
  return node_text(child_by_field(left, "property"), source);
}

// Whether `left` is the module's exports themselves (`module.exports`,
// `exports`), not one property of them.
bool is_module_export(TSNode left, std::string_view source) {
  if (ts_node_is_null(left)) return false;
  std::string text = node_text(left, source);
  return text == "module.exports" || text == "exports";
}

// The modules a module's exports are when a file hands on another module
// (`module.exports = require('./lib')`, `module.exports = native ||
// implementation` with `var implementation = require('./implementation')`):
// each is recorded as `module.exports = require('m')`, which the resolver
// follows when the module itself is called. A value the file computes
// (`bind.call(call, $hasOwn)`) hands on none.
void record_module_reexports(Walk& walk, TSNode value) {
  std::string_view source = walk.source();
  std::vector<TSNode> pending{value};
  while (!pending.empty()) {
    TSNode at = unparenthesised(pending.back());
    pending.pop_back();
    if (ts_node_is_null(at)) continue;
    std::string_view kind = kind_of(at);
    std::optional<std::string> module;
    if (kind == "call_expression") {
      module = required_module(at, source);
      // (Recorded here in full: not again as a bare path.)
      if (module) walk.recorded_imports().insert(at.id);
    } else if (kind == "identifier" && walk.out().bindings) {
      std::string name = node_text(at, source);
      for (const ImportBinding& binding : *walk.out().bindings)
        if (binding.local == name && binding.member.empty()) module = binding.module;
    } else if (kind == "binary_expression") {
      std::string op = node_text(child_by_field(at, "operator"), source);
      if (op == "||" || op == "&&" || op == "??") {
        pending.push_back(child_by_field(at, "left"));
        pending.push_back(child_by_field(at, "right"));
      }
    } else if (kind == "ternary_expression") {
      pending.push_back(child_by_field(at, "consequence"));
      pending.push_back(child_by_field(at, "alternative"));
    }
    if (module && module->find_first_of(" ()'\"=") == std::string::npos)
      walk.out().imports.push_back(std::string(kModuleExportsLocal) + " = require('" + *module + "')");
  }
}

// `traps.set = function () {}` at a TypeScript module's top level: a
// function added to a variable's object, as `{ set() {} }` writes one, so a method of that
// object only, never a declaration of the module another file imports
// (immer's `arrayTraps.set` was taken for the barrel's `export let set`).
// A capitalised holder is by custom a class or namespace (`Observable.create
// = ...`: a static member), and the module's own objects (`exports.f`,
// `module.exports.f`) export what they hold: both stay functions.
bool is_object_property_function(const Walk& walk, TSNode left) {
  // (Inside a function, `socket.onopen = (e) => {}` hands a value to an
  // object another owns: a function used as a value, as code_dead says.)
  if (!declares_types(walk) || walk.scope() || ts_node_is_null(left) || kind_of(left) != "member_expression")
    return false;
  TSNode object = child_by_field(left, "object");
  if (ts_node_is_null(object) || kind_of(object) != "identifier") return false;
  const std::string holder = node_text(object, walk.source());
  if (holder.empty() || (holder.front() >= 'A' && holder.front() <= 'Z')) return false;
  static constexpr std::array<std::string_view, 6> kModuleObjects = {"exports", "module", "window",
                                                                      "global", "globalThis", "self"};
  return std::ranges::find(kModuleObjects, holder) == kModuleObjects.end();
}

// `Aggregate.prototype.exec` names a method of the objects the
// constructor `Aggregate` makes: its name; "" for any other left side.
std::string prototype_owner(TSNode left, std::string_view source) {
  if (ts_node_is_null(left) || kind_of(left) != "member_expression") return {};
  TSNode holder = child_by_field(left, "object");
  if (ts_node_is_null(holder) || kind_of(holder) != "member_expression" ||
      node_text(child_by_field(holder, "property"), source) != "prototype")
    return {};
  TSNode owner = child_by_field(holder, "object");
  if (ts_node_is_null(owner) || kind_of(owner) != "identifier") return {};
  return node_text(owner, source);
}

// The class constructor whose own body (no function nested in it) holds
// `node`; a null node when another function or none does.
TSNode enclosing_constructor(TSNode node, std::string_view source) {
  for (TSNode at = ts_node_parent(node); !ts_node_is_null(at); at = ts_node_parent(at)) {
    const std::string_view k = kind_of(at);
    if (!is_function_kind(k)) continue;
    if (k == "method_definition" && node_text(child_by_field(at, "name"), source) == "constructor") return at;
    break;
  }
  return TSNode{};
}

// How many assignments under `node` give `left` (`this._output`) a value.
int assignments_to(TSNode node, std::string_view left, std::string_view source) {
  int found = kind_of(node) == "assignment_expression" && node_text(child_by_field(node, "left"), source) == left;
  for (uint32_t i = 0, count = ts_node_named_child_count(node); i < count; ++i)
    found += assignments_to(ts_node_named_child(node, i), left, source);
  return found;
}

// JavaScript's `this._output = { writeErr: (s) => ... }`, the constructor's
// one value of the field: the checker types the field by what the
// constructor gives it, whatever other methods assign later (a copy of
// another object's, a spread of it), so the field holds that literal.
void bind_constructor_literal_field(Walk& walk, TSNode node, TSNode left, TSNode right) {
  if (declares_types(walk) || ts_node_is_null(right) || kind_of(right) != "object" || ts_node_is_null(left) ||
      kind_of(left) != "member_expression" || node_text(child_by_field(left, "object"), walk.source()) != "this")
    return;
  TSNode constructor = enclosing_constructor(node, walk.source());
  if (ts_node_is_null(constructor)) return;
  const std::string field = node_text(left, walk.source());
  if (assignments_to(constructor, field, walk.source()) != 1) return;
  walk.bind_local(field, node);
  if (walk.out().locals && !walk.out().locals->empty())
    walk.out().locals->back().object_literal_last_line = ts_node_end_point(right).row + 1;
}

// lodash's `var getTag = baseGetTag;` at the module's level, then `getTag =
// function (value) {..}` in an `if` where an old runtime's tags differ:
// the function the declaration names ("baseGetTag"), when the module's own
// statements also give the variable a function; "" for any other name. The
// checker types the variable by its declaration, and a call of it before
// the `if`, or where the test fails, runs that function.
std::string declared_function_kept(TSNode at, std::string_view name, std::string_view source) {
  TSNode root = at;
  for (TSNode up = ts_node_parent(root); !ts_node_is_null(up); up = ts_node_parent(up)) root = up;
  std::string declared;
  int declarations = 0;
  bool reassigned = false;
  visit_own_nodes(root, [&](TSNode node, std::string_view kind) {
    if (kind == "variable_declarator" && kind_of(child_by_field(node, "name")) == "identifier" &&
        node_text(child_by_field(node, "name"), source) == name) {
      ++declarations;
      TSNode value = unparenthesised(child_by_field(node, "value"));
      // (`var onDone = undefined` names no function.)
      if (!ts_node_is_null(value) && kind_of(value) == "identifier" && node_text(value, source) != name &&
          node_text(value, source) != "undefined")
        declared = node_text(value, source);
    } else if (kind == "assignment_expression" && kind_of(child_by_field(node, "left")) == "identifier" &&
               node_text(child_by_field(node, "left"), source) == name &&
               is_function_value(unparenthesised(child_by_field(node, "right")))) {
      reassigned = true;
    }
    return OwnNodeStep::Enter;
  });
  return declarations == 1 && reassigned ? declared : std::string();
}

// `this.right = right` in a JavaScript class's constructor documented
// `@param {Item|null} right`: the field holds what the comment says the
// parameter is (as `constructor(public right: Item | null)` says it in
// TypeScript); "" for any other value or function.
std::string documented_constructor_parameter(const Walk& walk, TSNode assignment, TSNode value) {
  if (ts_node_is_null(value) || kind_of(value) != "identifier") return {};
  TSNode function = ts_node_parent(assignment);
  while (!ts_node_is_null(function) && !is_function_kind(kind_of(function))) function = ts_node_parent(function);
  if (ts_node_is_null(function) || kind_of(function) != "method_definition" ||
      field_text(function, "name", walk.source()).value_or("") != "constructor")
    return {};
  const std::string name = node_text(value, walk.source());
  // (Only a parameter of the constructor itself, no local of its body.)
  TSNode parameters = child_by_field(function, "parameters");
  bool parameter = false;
  for (uint32_t i = 0; !ts_node_is_null(parameters) && i < ts_node_named_child_count(parameters); ++i) {
    TSNode each = ts_node_named_child(parameters, i);
    if (kind_of(each) == "assignment_pattern") each = child_by_field(each, "left");
    parameter = parameter || (kind_of(each) == "identifier" && node_text(each, walk.source()) == name);
  }
  return parameter ? documented_class(walk, function, "param", name, true) : std::string();
}

void js_assignment(Walk& walk, TSNode node) {
  TSNode right = unparenthesised(child_by_field(node, "right"));
  // `res.set = res.header = function header() {}`: the function the chain
  // ends in is named by its own assignment below; each name before it is
  // a second name of that function.
  // (Read from the outermost link only: the inner ones are walked too.)
  TSNode holder = ts_node_parent(node);
  while (!ts_node_is_null(holder) && kind_of(holder) == "parenthesized_expression") holder = ts_node_parent(holder);
  const bool inner_link = !ts_node_is_null(holder) && kind_of(holder) == "assignment_expression";
  if (!inner_link && !ts_node_is_null(right) && kind_of(right) == "assignment_expression") {
    TSNode last = right;
    TSNode value = unparenthesised(child_by_field(last, "right"));
    while (!ts_node_is_null(value) && kind_of(value) == "assignment_expression") {
      last = value;
      value = unparenthesised(child_by_field(last, "right"));
    }
    // (A function expression's own name gives way to its holder's, as
    // named_by_holder says; a chain ending in a name is read link by link
    // below, as the module's exports.)
    std::optional<std::string> target = is_function_value(value) ? assignment_name(last, walk.source()) : std::nullopt;
    if (target)
      for (TSNode at = node; !ts_node_eq(at, last); at = unparenthesised(child_by_field(at, "right")))
        if (std::optional<std::string> alias = assignment_name(at, walk.source()); alias && *alias != *target)
          alias_entity(walk, node, std::move(*alias), *target);
  }
  // `module.exports = typeofrequest` with `function typeofrequest` in the
  // file: the module's function is that one (kept only when the file
  // defines it: settle_aliases).
  if (!ts_node_is_null(right) && kind_of(right) == "identifier" && !walk.scope())
    if (std::optional<std::string> exported = export_name(child_by_field(node, "left"), walk.source()))
      if (std::string target = node_text(right, walk.source()); *exported != target)
        alias_entity(walk, node, std::move(*exported), target);
  // `this.x = new Foo()` says what the field holds, and so does a
  // JavaScript comment's `@type {Map<number, Item>}` before it.
  std::string field_type = documented_class(walk, node, "type");
  if (field_type.empty()) field_type = cast_class(walk, child_by_field(node, "right"));
  if (field_type.empty()) field_type = constructed_class(right, walk.source());
  if (field_type.empty()) field_type = documented_constructor_parameter(walk, node, right);
  // JavaScript's `this._target = createTarget(size)` (after a `null` the
  // constructor gave it): what that function returns, as its comment or
  // its body says, which the field route reads as a TypeScript field's
  // `private x = atom(...)`.
  if (field_type.empty() && !declares_types(walk) && !ts_node_is_null(right) && kind_of(right) == "call_expression") {
    TSNode function = child_by_field(right, "function");
    if (!ts_node_is_null(function) && kind_of(function) == "identifier")
      if (std::string made = node_text(function, walk.source()); made != "require" && made != "import")
        field_type = made + "()";
  }
  if (std::string type = std::move(field_type); !type.empty()) {
    TSNode left = child_by_field(node, "left");
    if (!ts_node_is_null(left) && kind_of(left) == "member_expression" &&
        node_text(child_by_field(left, "object"), walk.source()) == "this")
      walk.bind_local(node_text(left, walk.source()), node, std::move(type));
  } else {
    bind_constructor_literal_field(walk, node, child_by_field(node, "left"), right);
  }
  // `exports = module.exports = require('./debug')`: the names assigned
  // hold the module, as a declarator's would (`exports.enable()` is its).
  if (!is_function_value(right)) {
    TSNode left = child_by_field(node, "left");
    TSNode value = right;
    // (`exports = module.exports = ...`: any link may be the export.)
    bool exports = is_module_export(left, walk.source());
    while (!ts_node_is_null(value) && kind_of(value) == "assignment_expression") {
      exports = exports || is_module_export(child_by_field(value, "left"), walk.source());
      value = unparenthesised(child_by_field(value, "right"));
    }
    if (!inner_link && exports && !walk.scope()) record_module_reexports(walk, value);
    // `left = new Item(...)`: from here on the variable holds that class,
    // whatever it was declared with (a base, a union) or given before.
    if (!ts_node_is_null(left) && kind_of(left) == "identifier" && reads_held_names(walk))
      if (std::string made = constructed_class(right, walk.source()); !made.empty())
        walk.bind_local(node_text(left, walk.source()), node, std::move(made));
    if (!ts_node_is_null(left) && kind_of(left) == "identifier") record_require_bindings(walk, left, value);
    return;
  }
  std::optional<std::string> name = assignment_name(node, walk.source());
  if (!name) return;  // walked as any other expression
  TSNode left = child_by_field(node, "left");
  // (`getTag = function` of `var getTag = baseGetTag`: the variable keeps
  // naming its declaration's function; this one is a value, walked as any
  // other expression.)
  if (!walk.scope() && kind_of(left) == "identifier" && !declared_function_kept(node, *name, walk.source()).empty())
    return;
  walk.walk_nodes({left}, walk.scope());
  // (`x = function` rebinds the variable x; `a.x = function` binds none.)
  const NodeKind kind = is_object_property_function(walk, left) ? NodeKind::Method : NodeKind::Function;
  const bool member = kind_of(left) == "member_expression";
  const bool this_member = member && node_text(child_by_field(left, "object"), walk.source()) == "this";
  const std::size_t entity = walk.out().entities.size();
  function_value(walk, node, right, std::move(*name), kind, member, this_member, prototype_owner(left, walk.source()));
  if (TSNode object = member ? child_by_field(left, "object") : TSNode{};
      !ts_node_is_null(object) && kind_of(object) == "identifier")
    walk.out().entities[entity].property_holder = node_text(object, walk.source());
  // (`module.exports.f = function` is the export `exports.f` names.)
  else if (!ts_node_is_null(object) && node_text(object, walk.source()) == "module.exports")
    walk.out().entities[entity].property_holder = "exports";
  // (`x = () => {}` in a function gives a variable declared elsewhere a
  // new value; at the module's level it may be the name's only binding.)
  if (kind_of(left) == "identifier" && walk.scope()) walk.out().entities[entity].reassigned = true;
}

// A member's name from its key: an identifier of `identifier_kind` or
// `other_identifier_kind`, or a string; a computed or numeric key names
// none.
std::optional<std::string> member_key_name(TSNode key, std::string_view source, std::string_view identifier_kind,
                                           std::string_view other_identifier_kind) {
  if (ts_node_is_null(key)) return std::nullopt;
  std::string_view kk = kind_of(key);
  std::string name;
  if (kk == identifier_kind || kk == other_identifier_kind) name = node_text(key, source);
  else if (kk == "string") name = string_literal_value(key, source).value_or("");
  if (name.empty()) return std::nullopt;
  return name;
}

// A pair's key as a method name.
std::optional<std::string> pair_name(TSNode pair, std::string_view source) {
  return member_key_name(child_by_field(pair, "key"), source, "property_identifier", "identifier");
}

// Whether `pair` is the accessor of a property descriptor handed to a call
// (`Object.defineProperty(t, k, { get: () => m[k], enumerable: true })`,
// as bundlers write every module's exports): the engine runs it when the
// property is read, and no object nothing types has it as a method of
// that name.
bool descriptor_accessor(TSNode pair, std::string_view name, std::string_view source) {
  if (name != "get" && name != "set") return false;
  TSNode object = ts_node_parent(pair);
  if (ts_node_is_null(object) || kind_of(object) != "object") return false;
  // (Or one of a choice of descriptors: `m ? { get: () => m.default,
  // enumerable: true } : { value: m }`.)
  TSNode holder = ts_node_parent(object);
  while (!ts_node_is_null(holder) && (kind_of(holder) == "parenthesized_expression" ||
                                      kind_of(holder) == "ternary_expression" || kind_of(holder) == "binary_expression"))
    holder = ts_node_parent(holder);
  if (ts_node_is_null(holder) || kind_of(holder) != "arguments") return false;
  bool flag = false;
  const uint32_t count = ts_node_named_child_count(object);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode member = ts_node_named_child(object, i);
    if (kind_of(member) == "comment") continue;
    if (kind_of(member) != "pair") return false;
    std::optional<std::string> key = pair_name(member, source);
    if (!key) return false;
    if (*key == "enumerable" || *key == "configurable" || *key == "writable") flag = true;
    else if (*key != "get" && *key != "set") return false;
  }
  return flag;
}

// A member whose value is a function is recorded as a method under `name`.
void function_member(Walk& walk, TSNode node, std::optional<std::string> name) {
  TSNode value = unparenthesised(child_by_field(node, "value"));
  if (!is_function_value(value) || !name) return;
  const bool accessor = kind_of(node) == "pair" && descriptor_accessor(node, *name, walk.source());
  function_value(walk, node, value, std::move(*name), NodeKind::Method, kind_of(node) == "pair", false, {}, accessor);
}

// An import of the file's handed on under another name (`export { m as b
// }` of an imported m): recorded as the re-export it is (`export { m as b }
// from './m'`), which the resolver follows as any other. None for a name
// the file does not import.
void hand_on_import(Walk& walk, std::string_view name, std::string_view alias) {
  std::string handed_on;
  auto consider = [&](const ImportBinding& binding) {
    if (binding.local == name && !binding.module.empty() && (binding.default_export || !binding.member.empty()) &&
        binding.member != "*" && binding.member != kFactoryResultMember)
      handed_on = fmt::format("export {{ {} as {} }} from '{}';", binding.default_export ? "default" : binding.member,
                              alias, binding.module);
  };
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::JavaScript, text)) consider(binding);
  // (`const { promiseMap } = require('./map')` is kept as its binding.)
  if (walk.out().bindings)
    for (const ImportBinding& binding : *walk.out().bindings) consider(binding);
  if (!handed_on.empty()) walk.out().imports.push_back(std::move(handed_on));
}

// Whether an object literal is what the module exports: the value of a
// `module.exports = {..}` (or `exports = module.exports = {..}`) statement
// of the file's top level.
bool is_module_export_object(Walk& walk, TSNode object) {
  if (walk.scope()) return false;
  TSNode holder = ts_node_parent(object);
  while (!ts_node_is_null(holder) && kind_of(holder) == "parenthesized_expression") holder = ts_node_parent(holder);
  return !ts_node_is_null(holder) && kind_of(holder) == "assignment_expression" &&
         is_module_export(child_by_field(holder, "left"), walk.source()) &&
         ts_node_eq(unparenthesised(child_by_field(holder, "right")), object);
}

// `{ next: (v) => {...} }` is the method `next` of the object, as the
// shorthand `{ next(v) {...} }` is. In the object a module exports, `{ map:
// promiseMap, parse: peg$parse }` names a function of the file (or one it
// imports) under the key, as `export { peg$parse as parse }` would:
// `utils.map(..)` of the required module runs that function.
// Whether the module's own statements give its exports' `name` a function
// of its own (`module.exports.isValidUTF8 = function (buf) {..}`, in an
// `if` of the top level too): that function replaces the key's value of
// the literal exported before, as ws's validation does where the runtime
// has a faster check.
bool export_reassigned(TSNode node, std::string_view name, std::string_view source) {
  TSNode root = node;
  for (TSNode up = ts_node_parent(root); !ts_node_is_null(up); up = ts_node_parent(up)) root = up;
  return !visit_own_nodes(root, [&](TSNode at, std::string_view kind) {
    if (kind != "assignment_expression") return OwnNodeStep::Enter;
    const std::optional<std::string> exported = export_name(child_by_field(at, "left"), source);
    if (exported && *exported == name && is_function_value(unparenthesised(child_by_field(at, "right"))))
      return OwnNodeStep::Stop;
    return OwnNodeStep::Enter;
  });
}

void js_pair(Walk& walk, TSNode node) {
  std::optional<std::string> name = pair_name(node, walk.source());
  TSNode value = unparenthesised(child_by_field(node, "value"));
  if (name && !ts_node_is_null(value) && kind_of(value) == "identifier" && is_identifier(*name) &&
      *name != "exports" && is_module_export_object(walk, ts_node_parent(node)) &&
      !export_reassigned(node, *name, walk.source())) {
    const std::string target = node_text(value, walk.source());
    if (target != *name) {
      alias_entity(walk, node, *name, target);
      hand_on_import(walk, target, *name);
    }
    return;
  }
  function_member(walk, node, std::move(name));
}

// Whether an object literal is one a caller gets hold of by name: what a
// function returns (`return { get, put }`, `() => ({ get })`), a
// variable's value, or a module's default export.
bool object_held_by_name(TSNode object) {
  TSNode holder = ts_node_parent(object);
  while (!ts_node_is_null(holder) && kind_of(holder) == "parenthesized_expression") holder = ts_node_parent(holder);
  if (ts_node_is_null(holder)) return false;
  const std::string_view k = kind_of(holder);
  return k == "return_statement" || k == "arrow_function" || k == "variable_declarator" || k == "export_statement";
}

// `return { debounce, isDebounced }`: a property named after the function
// it holds, the factory's own or the module's. It is recorded as a second
// name of that function on the literal (kept only when the file defines
// the function: settle_javascript_aliases), so a call through the object
// (`debouncer.isDebounced(id)`) runs that function as `{ isDebounced:
// (id) => ... }` would.
void js_shorthand_property(Walk& walk, TSNode node) {
  TSNode object = ts_node_parent(node);
  if (ts_node_is_null(object) || kind_of(object) != "object" || !object_held_by_name(object)) return;
  const std::string name = node_text(node, walk.source());
  if (!is_identifier(name)) return;
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Method);
  e.signature = alias_signature(name, name);
  e.property_only = true;
  e.object_literal_rows = std::pair(ts_node_start_point(object).row, ts_node_end_point(object).row);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
}

// `class A { handle = (e) => {...}; static make = function () {} }`: a
// method of the class named by the field, as a method definition is. The
// field's name: a property (or `#private`) identifier or a string; a
// computed name names none. JavaScript calls the node field_definition
// (name under "property"), TypeScript public_field_definition ("name").
std::optional<std::string> field_name(TSNode field, std::string_view source) {
  TSNode key = child_by_field(field, kind_of(field) == "field_definition" ? "property" : "name");
  return member_key_name(key, source, "property_identifier", "private_property_identifier");
}

// Whether a written type annotation says something of the value: `any`
// and `unknown` say nothing.
bool annotation_says_a_type(TSNode annotation, std::string_view source) {
  if (ts_node_is_null(annotation)) return false;
  if (kind_of(annotation) == "type_annotation" && ts_node_named_child_count(annotation) == 1)
    annotation = ts_node_named_child(annotation, 0);
  const std::string written = node_text(annotation, source);
  return written != "any" && written != "unknown";
}

void js_field(Walk& walk, TSNode node) {
  std::optional<std::string> name = field_name(node, walk.source());
  // `private x: Foo` and `x = new Foo()` say what the field holds, and so
  // does `x = atom(...)`: what that function returns (a bare name's call;
  // `this.make()` in a field's value runs before the object is whole).
  if (name) {
    std::string type = scope_bound_type(node, ts_class_text(child_by_field(node, "type"), walk.source()), walk.source());
    // (JavaScript's annotation is its comment: `/** @type {Map<Effect,
    // number>} */ #pending = null;`, `/** @type {Scope | null} */ parent;`.)
    if (type.empty()) type = documented_class(walk, node, "type");
    TSNode value = unparenthesised(child_by_field(node, "value"));
    if (type.empty()) type = constructed_class(value, walk.source());
    if (type.empty() && !ts_node_is_null(value) && kind_of(value) == "call_expression" &&
        kind_of(child_by_field(value, "function")) == "identifier")
      type = call_result(walk, value);
    // (A field of a type no class says, `destination: Subscriber<any> |
    // Observer<any>`, is still the class's own: kept with no type.)
    const bool object_literal = type.empty() && ts_node_is_null(child_by_field(node, "type")) &&
                                !ts_node_is_null(value) && kind_of(value) == "object";
    const bool declared_untyped = type.empty() && annotation_says_a_type(child_by_field(node, "type"), walk.source());
    walk.bind_local("this." + *name, node, std::move(type));
    if (declared_untyped && walk.out().locals && !walk.out().locals->empty())
      walk.out().locals->back().declared_untyped = true;
    if (object_literal && walk.out().locals && !walk.out().locals->empty())
      walk.out().locals->back().object_literal_last_line = ts_node_end_point(value).row + 1;
    // (`readonly provider!: P`: the class's parameter it is, which an
    // heir's type argument fills.)
    if (std::optional<std::size_t> place = class_type_parameter_place(
            node, ts_class_text(child_by_field(node, "type"), walk.source()), walk.source()))
      walk.bind_local("this." + ts_parameter_field_key(*name), node, std::to_string(*place));
    keep_value_type_arguments(walk, "this." + *name, node, child_by_field(node, "type"));
    // (`top = (): Element | undefined => ..`: a method whose result is
    // the class's parameter, which an heir's type argument fills.)
    if (!ts_node_is_null(value) && (kind_of(value) == "arrow_function" || kind_of(value) == "function_expression"))
      keep_result_parameter_place(walk, *name, value);
  }
  function_member(walk, node, std::move(name));
}

// `interface Opts { ... }` and `type Match = { observer: Box }`: a type
// another file's calls reach objects through, so its node keeps what its
// properties hold (as a class's fields). `type Handler = (e: Event) =>
// void` keeps the type it names, which a callback's parameters are read
// from.
void ts_interface(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Interface);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  // `interface IDep extends INode, IBox<T>`: its bases, as a class's.
  TSNode bases = first_child_of_kind(node, "extends_type_clause");
  if (!ts_node_is_null(bases)) link_named_types(walk, name, "extends", bases);
  // (`extends BaseCaret<T, D, 'text'>`: the arguments given each base, as
  // a class's `extends` keeps them.)
  if (!ts_node_is_null(bases))
    for (uint32_t i = 0, count = ts_node_named_child_count(bases); i < count; ++i)
      if (TSNode base = ts_node_named_child(bases, i); kind_of(base) == "generic_type")
        keep_base_arguments(walk, name, child_by_field(base, "name"), child_by_field(base, "type_arguments"));
  walk.walk_children_with_scope(node, std::move(name));
}

// `enum ArchType { Object, Array }` (`const enum`, `declare enum`): a type
// the reader asks for by its name and sees in the file's outline, which
// answers for a namespace of its name merged with it.
void ts_enum(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  if (name.empty()) return;
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Enum);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, std::move(name));
}

// Whether a declaration beside `node` in its block (or the block an
// `export` wrapping it stands in) is a class, function, enum or interface
// named `name`: a namespace merged with it (`class Route {..}` and
// `namespace Route {..}`) is that declaration's, which already answers
// for the name.
bool merged_with_sibling(TSNode node, std::string_view name, std::string_view source) {
  TSNode at = node;
  TSNode parent = ts_node_parent(at);
  while (!ts_node_is_null(parent) && (kind_of(parent) == "export_statement" || kind_of(parent) == "ambient_declaration" ||
                                      kind_of(parent) == "expression_statement")) {
    at = parent;
    parent = ts_node_parent(at);
  }
  if (ts_node_is_null(parent)) return false;
  const uint32_t count = ts_node_named_child_count(parent);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode sibling = ts_node_named_child(parent, i);
    while (!ts_node_is_null(sibling) && (kind_of(sibling) == "export_statement" ||
                                         kind_of(sibling) == "ambient_declaration")) {
      TSNode inner = child_by_field(sibling, "declaration");
      if (ts_node_is_null(inner) && ts_node_named_child_count(sibling) > 0) inner = ts_node_named_child(sibling, 0);
      if (ts_node_is_null(inner) || ts_node_eq(inner, sibling)) break;
      sibling = inner;
    }
    if (ts_node_is_null(sibling) || ts_node_eq(sibling, node)) continue;
    const std::string_view kind = kind_of(sibling);
    if (kind != "class_declaration" && kind != "abstract_class_declaration" && kind != "function_declaration" &&
        kind != "function_signature" && kind != "enum_declaration" && kind != "interface_declaration")
      continue;
    if (node_text(child_by_field(sibling, "name"), source) == name) return true;
  }
  return false;
}

// `namespace Paths { ... }` (and `declare namespace`, `module Paths {}`):
// a block the reader asks for by its name and sees in the file's outline.
// Its functions stay the module's: the walk goes on in the current scope,
// so what they are named and how their calls link is as before. A
// `declare module "pkg"` names a module, not a namespace of this file.
// `export namespace BoxLayout { export function getStretch() {..} }`
// merged with `class BoxLayout`: each function and class its block
// declares is reached as `BoxLayout.getStretch(..)` (`new
// Widget.ChildMessage(..)`), as one given to the class object (`Base.color
// = function () {}`) is; bare names inside still reach it. Read once the
// block's declarations are walked.
void merged_namespace_functions(Walk& walk, TSNode node) {
  const std::string holder = node_text(child_by_field(node, "name"), walk.source());
  TSNode body = child_by_field(node, "body");
  if (ts_node_is_null(body) || !is_identifier(holder)) return;
  for (uint32_t i = 0, count = ts_node_named_child_count(body); i < count; ++i) {
    TSNode statement = ts_node_named_child(body, i);
    TSNode declared = statement;
    if (kind_of(statement) == "export_statement") declared = child_by_field(statement, "declaration");
    if (ts_node_is_null(declared)) continue;
    const std::string_view kind = kind_of(declared);
    const bool function = kind == "function_declaration";
    if (!function && kind != "class_declaration" && kind != "abstract_class_declaration") continue;
    const std::string name = node_text(child_by_field(declared, "name"), walk.source());
    for (std::size_t at : walk.entities_named(name)) {
      ParsedEntity& e = walk.out().entities[at];
      if (e.kind == (function ? NodeKind::Function : NodeKind::Class) && !e.parent && e.property_holder.empty() &&
          (e.start_line == ts_node_start_point(declared).row || e.start_line == ts_node_start_point(statement).row))
        e.property_holder = holder;
    }
  }
}

void ts_namespace(Walk& walk, TSNode node) {
  TSNode name_node = child_by_field(node, "name");
  const std::string_view name_kind = kind_of(name_node);
  if (name_kind != "identifier" && name_kind != "nested_identifier") return;
  std::string name = node_text(name_node, walk.source());
  if (merged_with_sibling(node, name, walk.source())) {
    if (kind_of(node) == "internal_module") walk.after_walk(merged_namespace_functions, node);
    return;
  }
  ParsedEntity e = entity_at(walk, node, std::move(name), NodeKind::Type);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
}

// The alias an object type is part of: the declaration when the object
// type is its value, or one member of an intersection that is (`type
// Group = Key & { keys: Map<K, V> }`, which holds every member's
// properties); a null node for any other object type.
TSNode alias_of_object_type(TSNode object_type) {
  TSNode at = ts_node_parent(object_type);
  while (!ts_node_is_null(at) && (kind_of(at) == "intersection_type" || kind_of(at) == "parenthesized_type"))
    at = ts_node_parent(at);
  return !ts_node_is_null(at) && kind_of(at) == "type_alias_declaration" ? at : TSNode{};
}

// `type Group = Key & Box<T> & { ... }`: the named members give the alias
// their properties, as an interface's bases do; `Omit<Tx, 'a'> & {...}`
// has Tx's (the one left out is declared again beside it).
void link_intersected_types(Walk& walk, const std::string& owner, TSNode type) {
  std::string_view kind = kind_of(type);
  if (kind == "intersection_type" || kind == "parenthesized_type") {
    uint32_t count = ts_node_named_child_count(type);
    for (uint32_t i = 0; i < count; ++i) link_intersected_types(walk, owner, ts_node_named_child(type, i));
    return;
  }
  if (kind == "generic_type" &&
      ts_keeps_argument_members(node_text(child_by_field(type, "name"), walk.source()))) {
    TSNode arguments = first_child_of_kind(type, "type_arguments");
    if (!ts_node_is_null(arguments) && ts_node_named_child_count(arguments) > 0)
      link_intersected_types(walk, owner, ts_node_named_child(arguments, 0));
    return;
  }
  if (kind == "generic_type") type = child_by_field(type, "name");
  if (ts_node_is_null(type)) return;
  kind = kind_of(type);
  if (kind == "type_identifier" || kind == "nested_type_identifier")
    walk.out().entities.push_back(base_link(owner, "extends", node_text(type, walk.source()), type, walk.source()));
}

// The type parameter whose class an alias's value is (`T['constructor']`,
// `GenericConstructor<T> & T['constructor']`, a conditional type whose
// branches both give it); "" for any other value.
std::string class_object_parameter(TSNode type, std::string_view source) {
  if (ts_node_is_null(type)) return {};
  const std::string_view kind = kind_of(type);
  if (kind == "parenthesized_type" && ts_node_named_child_count(type) == 1)
    return class_object_parameter(ts_node_named_child(type, 0), source);
  if (kind == "lookup_type" && ts_node_named_child_count(type) == 2) {
    TSNode object = ts_node_named_child(type, 0);
    const std::string key = node_text(ts_node_named_child(type, 1), source);
    if (kind_of(object) == "type_identifier" && (key == "'constructor'" || key == "\"constructor\""))
      return node_text(object, source);
    return {};
  }
  if (kind == "conditional_type") {
    std::string consequence = class_object_parameter(child_by_field(type, "consequence"), source);
    return consequence == class_object_parameter(child_by_field(type, "alternative"), source) ? consequence
                                                                                                 : std::string();
  }
  if (kind == "intersection_type") {
    std::string held;
    for (uint32_t i = 0, count = ts_node_named_child_count(type); i < count; ++i)
      if (std::string member = class_object_parameter(ts_node_named_child(type, i), source); !member.empty()) {
        if (!held.empty() && held != member) return {};
        held = std::move(member);
      }
    return held;
  }
  return {};
}

// `type Klass<T extends LexicalNode> = ... T['constructor'] ...`: a value
// of the alias is the bound's class itself, "LexicalNode['constructor']",
// on which a call runs a static method; "" for any other alias.
std::string class_object_alias(TSNode alias, TSNode value, std::string_view source) {
  const std::string parameter = class_object_parameter(value, source);
  TSNode parameters = child_by_field(alias, "type_parameters");
  if (parameter.empty() || ts_node_is_null(parameters)) return {};
  for (uint32_t i = 0, count = ts_node_named_child_count(parameters); i < count; ++i) {
    TSNode declared = ts_node_named_child(parameters, i);
    if (kind_of(declared) != "type_parameter" || node_text(child_by_field(declared, "name"), source) != parameter)
      continue;
    TSNode constraint = child_by_field(declared, "constraint");
    if (ts_node_is_null(constraint) || ts_node_named_child_count(constraint) == 0) return {};
    const std::string bound = ts_class_text(ts_node_named_child(constraint, 0), source);
    return is_identifier(bound) ? bound + "['constructor']" : std::string();
  }
  return {};
}

void ts_type_alias(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Type);
  set_columns(e, node);
  TSNode value = child_by_field(node, "value");
  if (!ts_node_is_null(value) && kind_of(value) != "object_type") {
    e.signature = base::collapse_white_space(node_text(value, walk.source()));
    // (Where a class keeps its fields: a changed alias relinks the calls
    // that read it.) An alias giving its type parameter's class keeps that
    // reading there instead, which the resolver takes a value of it for.
    std::string class_object = class_object_alias(node, value, walk.source());
    e.return_type = class_object.empty() ? e.signature : std::move(class_object);
  }
  walk.out().entities.push_back(std::move(e));
  if (!ts_node_is_null(value) && kind_of(value) == "intersection_type") link_intersected_types(walk, name, value);
  walk.walk_children_with_scope(node, std::move(name));
}

// Whether a written type is a function's (`() => T`), or an intersection
// of overloads (`((f: Up) => void) & ((v: T) => void)`).
bool is_function_type(TSNode type) {
  if (ts_node_is_null(type)) return false;
  if (kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1) type = ts_node_named_child(type, 0);
  const std::string_view kind = kind_of(type);
  if (kind == "function_type") return true;
  if (kind != "intersection_type" && kind != "parenthesized_type") return false;
  const uint32_t count = ts_node_named_child_count(type);
  for (uint32_t i = 0; i < count; ++i)
    if (!is_function_type(ts_node_named_child(type, i))) return false;
  return count > 0;
}

// What a written function type (`(cxt: KeywordCxt, n: number) => void`)
// declares each of its parameters to be, by place (`this` not counted): a
// type parameter's bound where it has one, "" where no class is named.
std::vector<std::string> function_type_parameters(TSNode function_type, std::string_view source) {
  std::vector<std::string> out;
  TSNode parameters = child_by_field(function_type, "parameters");
  if (ts_node_is_null(parameters)) return out;
  for (uint32_t i = 0, count = ts_node_named_child_count(parameters); i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    const std::string_view kind = kind_of(parameter);
    if (kind != "required_parameter" && kind != "optional_parameter") continue;
    TSNode pattern = child_by_field(parameter, "pattern");
    if (!ts_node_is_null(pattern) && kind_of(pattern) == "this") continue;
    std::string held = scope_bound_type(parameter, ts_class_text(child_by_field(parameter, "type"), source), source);
    out.push_back(is_identifier(held) ? std::move(held) : std::string());
  }
  return out;
}

// `code: (cxt: KeywordCxt) => void`: each typed parameter is kept as a
// field `code(0)` of the holder, which a function an object literal of
// the holder's type gives the property takes its untyped parameters from.
void declared_parameter_fields(Walk& walk, TSNode property, const std::string& name) {
  TSNode type = child_by_field(property, "type");
  if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || kind_of(type) != "function_type") return;
  std::vector<std::string> held = function_type_parameters(type, walk.source());
  for (std::size_t at = 0; at < held.size(); ++at)
    if (!held[at].empty())
      walk.bind_local("this." + ts_parameter_key(name, static_cast<int>(at)), property, std::move(held[at]));
}

// `getNode: () => TextNode`: the class the property's function gives is
// kept as the field `getNode(=>)` of the holder, so that a call through
// the property (`point.getNode().getFormat()`) reads that class.
void declared_result_field(Walk& walk, TSNode property, const std::string& name) {
  TSNode type = child_by_field(property, "type");
  if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || kind_of(type) != "function_type") return;
  TSNode result = child_by_field(type, "return_type");
  if (!ts_node_is_null(result) && kind_of(result) == "type_annotation" && ts_node_named_child_count(result) == 1)
    result = ts_node_named_child(result, 0);
  if (ts_node_is_null(result)) return;
  std::string held = scope_bound_type(result, ts_class_text(result, walk.source()), walk.source());
  if (is_identifier(held)) walk.bind_local("this." + ts_property_result_key(name), property, std::move(held));
}

// `observer: Box` in an interface or an object type's alias: a field of
// that type. (An object type written elsewhere, as a parameter's, is
// nobody's field.)
void ts_property_signature(Walk& walk, TSNode node) {
  TSNode body = ts_node_parent(node);
  TSNode declaration = ts_node_is_null(body) ? body : ts_node_parent(body);
  if (ts_node_is_null(declaration)) return;
  const bool declared = (kind_of(body) == "interface_body" && kind_of(declaration) == "interface_declaration") ||
                        (kind_of(body) == "object_type" && !ts_node_is_null(alias_of_object_type(body)));
  TSNode key = child_by_field(node, "name");
  if (!declared || ts_node_is_null(key)) return;
  // `[$mobx]: Administration`: a member keyed by a constant, which
  // `thing[$mobx]` reads; named with its brackets.
  std::string name;
  if (kind_of(key) == "property_identifier") {
    name = node_text(key, walk.source());
  } else if (kind_of(key) == "computed_property_name" && ts_node_named_child_count(key) == 1 &&
             kind_of(ts_node_named_child(key, 0)) == "identifier") {
    name = "[" + node_text(ts_node_named_child(key, 0), walk.source()) + "]";
  } else {
    return;
  }
  const std::string written_type = ts_class_text(child_by_field(node, "type"), walk.source());
  std::string type = scope_bound_type(node, written_type, walk.source());
  // (`readonly origin: T` of `interface BaseCaret<T extends LexicalNode>`:
  // the interface's parameter it is, which a value's declared type
  // argument or an heir's `extends` fills, as a class's field.)
  if (kind_of(declaration) == "interface_declaration")
    if (std::optional<std::size_t> place = class_type_parameter_place(node, written_type, walk.source(), true))
      walk.bind_local("this." + ts_parameter_field_key(name), node, std::to_string(*place));
  // `get: () => T`: a member the object holds as a function value, which
  // runs whatever function the object was given; kept as a field so a call
  // of it is no search by name for another object's `get`.
  if (type.empty() && is_function_type(child_by_field(node, "type"))) {
    type = "Function";
    declared_parameter_fields(walk, node, name);
    declared_result_field(walk, node, name);
  }
  if (!type.empty()) walk.bind_local("this." + name, node, std::move(type));
  // `type: 'element'`: the string, kept as the field `type(=)`, for a test
  // of it that picks one member of a union (`point.type === 'element'`).
  if (type.empty()) {
    TSNode written = child_by_field(node, "type");
    if (!ts_node_is_null(written) && kind_of(written) == "type_annotation" && ts_node_named_child_count(written) == 1)
      written = ts_node_named_child(written, 0);
    if (!ts_node_is_null(written) && kind_of(written) == "literal_type" && ts_node_named_child_count(written) == 1 &&
        kind_of(ts_node_named_child(written, 0)) == "string") {
      const std::string quoted = node_text(ts_node_named_child(written, 0), walk.source());
      std::string value = quoted.size() >= 3 ? quoted.substr(1, quoted.size() - 2) : std::string();
      if (!value.empty() && std::ranges::all_of(value, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
          }))
        walk.bind_local("this." + ts_property_literal_key(name), node, std::move(value));
    }
  }
}

// `getClock(): number` in an interface: kept as the interface's own
// method (ts_signature_key), with its signature as a method's node keeps
// it, so that a call of a name the interface does not declare is told for
// a base's, and a callback handed to it is given its written parameters.
void ts_method_signature(Walk& walk, TSNode node) {
  TSNode key = child_by_field(node, "name");
  if (ts_node_is_null(key) || kind_of(key) != "property_identifier") return;
  TSNode body = ts_node_parent(node);
  TSNode declaration = ts_node_is_null(body) ? body : ts_node_parent(body);
  if (ts_node_is_null(declaration) || kind_of(body) != "interface_body" ||
      kind_of(declaration) != "interface_declaration")
    return;
  const std::string name = node_text(key, walk.source());
  std::optional<std::string> result = type_field_text(node, "return_type", walk.source());
  if (result && result->empty()) result.reset();
  // (A field's record ends at a `;`: an object type's members are written
  // apart by `,` instead, which reads the same.)
  std::string signature = build_signature(name, extract_parameters(node, walk.source()), result);
  std::ranges::replace(signature, ';', ',');
  walk.bind_local("this." + ts_signature_key(name), node, std::move(signature));
}

// `abstract getConnection(): Promise<Conn>;` in an abstract class: a
// member with no body, so no node of its own (as an interface's members
// have none); what runs is an heir's override. The class keeps it as a
// declared method, "getConnection()" with its written result, so that a
// call through the class's values reaches only the heirs' overrides,
// never a stranger's method of the name.
void ts_abstract_method(Walk& walk, TSNode node) {
  TSNode key = child_by_field(node, "name");
  if (ts_node_is_null(key) || kind_of(key) != "property_identifier") return;
  TSNode body = ts_node_parent(node);
  if (ts_node_is_null(body) || kind_of(body) != "class_body") return;
  std::optional<std::string> result = type_field_text(node, "return_type", walk.source());
  walk.bind_local("this." + node_text(key, walk.source()) + "()", node,
                  result && !result->empty() ? std::move(*result) : std::string("()"));
}

// Whether a named function expression is already recorded under the name
// its holder gives it (a declarator, an assignment or a pair). A holder
// that names nothing (`{[Symbol.iterator]: function* it() {}}`,
// `a[0] = function f() {}`) leaves it to its own name.
bool named_by_holder(TSNode function, std::string_view source) {
  TSNode child = function;
  TSNode parent = ts_node_parent(child);
  while (!ts_node_is_null(parent) && kind_of(parent) == "parenthesized_expression") {
    child = parent;
    parent = ts_node_parent(child);
  }
  if (ts_node_is_null(parent)) return false;
  std::string_view k = kind_of(parent);
  auto is_field = [&](const char* field) { return ts_node_eq(child_by_field(parent, field), child); };
  if (k == "variable_declarator") return is_field("value");
  if (k == "pair") return is_field("value") && pair_name(parent, source);
  if (k == "field_definition" || k == "public_field_definition")
    return is_field("value") && field_name(parent, source);
  if (k == "assignment_expression") return is_field("right") && assignment_name(parent, source);
  return false;
}

// `function name() {}` as a value elsewhere (an argument, a return value):
// a function of its own name. Anonymous ones stay unrecorded.
void js_function_expression(Walk& walk, TSNode node) {
  if (ts_node_is_null(child_by_field(node, "name")) || named_by_holder(node, walk.source())) return;
  js_callable(walk, node, false);
}

// What names a class written as a value, and the rows its node spans: the
// variable (`const Foo = class {}`, the declaration's rows), the
// assignment's left side (`exports.X = class {}`: X; `module.exports =
// class {}`: exports), an object's key or a class's field, `default` for
// `export default class {}` (the checker's name for it, which the
// module's export then names), and the function that returns it (`function
// Mix(B) { return class extends B {} }`, `const Mix = (B) => class extends
// B {}`: Mix, which `extends Mix(Base)` then names). None for a class given
// any other way (an argument).
struct ClassHolder {
  std::string name;
  TSNode lines_of;
  // Whether the name is a variable's or an export's, which may call the
  // class by it when the class has a name of its own.
  bool binds = false;
  // `export default class {}`: the module's own export.
  bool module_export = false;
};

// Whether `node` is a function of a name: declared with one, or named by
// its holder (a variable, an assignment, an object's key).
bool is_named_function(TSNode node, std::string_view source) {
  std::string_view k = kind_of(node);
  if (k == "function_declaration" || k == "generator_function_declaration" || k == "method_definition") return true;
  if (!ts_node_is_null(child_by_field(node, "name"))) return true;
  if (k != "function_expression" && k != "function" && k != "generator_function" && k != "arrow_function")
    return false;
  return named_by_holder(node, source);
}

// The function a `return` statement returns from.
TSNode returning_function(TSNode statement) {
  for (TSNode at = ts_node_parent(statement); !ts_node_is_null(at); at = ts_node_parent(at)) {
    std::string_view k = kind_of(at);
    if (is_function_kind(k)) return at;
    if (k == "class_body" || k == "program") break;
  }
  return TSNode{};
}

std::optional<ClassHolder> class_expression_holder(const Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  TSNode child = node;
  TSNode parent = ts_node_parent(child);
  while (!ts_node_is_null(parent) && kind_of(parent) == "parenthesized_expression") {
    child = parent;
    parent = ts_node_parent(child);
  }
  if (ts_node_is_null(parent)) return std::nullopt;
  std::string_view k = kind_of(parent);
  auto is_field = [&](const char* field) { return ts_node_eq(child_by_field(parent, field), child); };
  if (k == "variable_declarator" && is_field("value")) {
    TSNode name = child_by_field(parent, "name");
    if (ts_node_is_null(name) || kind_of(name) != "identifier") return std::nullopt;
    return ClassHolder{node_text(name, source), ts_node_parent(parent), true};
  }
  if (k == "assignment_expression" && is_field("right")) {
    std::optional<std::string> name = assignment_name(parent, source);
    if (!name) return std::nullopt;
    // `exports = module.exports = internals.Ext = class {..}`: the module
    // is the class, whichever link of the chain names it.
    bool module_export = false;
    for (TSNode link = parent, outer = ts_node_parent(parent);
         !ts_node_is_null(outer) && kind_of(outer) == "assignment_expression" &&
         ts_node_eq(child_by_field(outer, "right"), link);
         link = outer, outer = ts_node_parent(outer))
      module_export = module_export || is_module_export(child_by_field(outer, "left"), source);
    return ClassHolder{std::move(*name), parent, true, module_export && *name != "exports"};
  }
  if (k == "pair" && is_field("value"))
    if (std::optional<std::string> name = pair_name(parent, source)) return ClassHolder{std::move(*name), parent};
  if ((k == "field_definition" || k == "public_field_definition") && is_field("value"))
    if (std::optional<std::string> name = field_name(parent, source)) return ClassHolder{std::move(*name), parent};
  if (k == "export_statement" && is_field("value")) return ClassHolder{"default", parent, true, true};
  // (A callback's return names nothing: `xs.map(() => class {})`.)
  TSNode function = k == "return_statement"                    ? returning_function(parent)
                    : k == "arrow_function" && is_field("body") ? parent
                                                                : TSNode{};
  if (!ts_node_is_null(function) && is_named_function(function, source) && walk.scope())
    return ClassHolder{*walk.scope(), node};
  return std::nullopt;
}

// `const Foo = class {}` and the other classes written as values: a class
// as a declared one is, named by its holder or, when it has one, by its own
// name (as the TypeScript checker names it), the holder's name then a
// second name of it (`module.exports = class Foo {}`: exports is Foo).
// An anonymous class given any other way stays unrecorded, as an
// anonymous function does.
void js_class_expression(Walk& walk, TSNode node) {
  std::optional<ClassHolder> holder = class_expression_holder(walk, node);
  TSNode own = child_by_field(node, "name");
  if (ts_node_is_null(own) && !holder) return;
  std::string name = ts_node_is_null(own) ? holder->name : node_text(own, walk.source());
  if (holder && holder->binds && holder->name != name) alias_entity(walk, holder->lines_of, holder->name, name);
  // (`export default class {}`: the module's export is that class.)
  if (holder && holder->module_export && !walk.scope()) alias_entity(walk, holder->lines_of, "exports", name);
  const std::size_t at = walk.out().entities.size();
  // (`exports.ValidationError = class extends Error {..}`: the class is
  // that export, which `new exports.ValidationError(..)` makes.)
  const bool exported = holder && !walk.scope() && kind_of(holder->lines_of) == "assignment_expression" &&
                        export_name(child_by_field(holder->lines_of, "left"), walk.source()).value_or("exports") ==
                            holder->name;
  class_named(walk, node, std::move(name), holder ? holder->lines_of : node);
  if (exported && at < walk.out().entities.size()) walk.out().entities[at].property_holder = "exports";
}

void js_declaration(Walk& walk, TSNode node) {
  std::vector<TSNode> declarators;
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    if (kind_of(child) != "variable_declarator" || ts_node_is_null(child_by_field(child, "name"))) continue;
    if (!ts_node_is_null(child_by_field(child, "value"))) {
      declarators.push_back(child);
      continue;
    }
    // `let x;`, and `let x: Foo;` that says what x will hold.
    TSNode name = child_by_field(child, "name");
    walk.bind_locals(name, child);
    std::string type = ts_class_text(child_by_field(child, "type"), walk.source());
    if (!type.empty() && kind_of(name) == "identifier") {
      walk.bind_local(node_text(name, walk.source()), child, type);
      keep_value_type_arguments(walk, node_text(name, walk.source()), child, child_by_field(child, "type"));
    }
  }
  walk.walk_nodes_with(declarators, js_declarator);
}

bool ends_with_lower(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

bool is_router_object(std::string_view segment, const std::unordered_set<std::string>* variables) {
  std::string lower(segment);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::array<std::string_view, 6> kNames{"app", "api", "hono", "router", "server", "fastify"};
  for (std::string_view n : kNames)
    if (lower == n) return true;
  if (ends_with_lower(lower, "app")) return true;
  if (lower.size() > 5 && ends_with_lower(lower, "router")) return true;
  return variables && variables->contains(std::string(segment));
}

std::optional<HttpMethod> route_method(std::string_view property) {
  if (property == "get" || property == "all") return HttpMethod::Get;
  if (property == "post") return HttpMethod::Post;
  if (property == "put") return HttpMethod::Put;
  if (property == "delete" || property == "del") return HttpMethod::Delete;  // Express 4 keeps `del` as an alias
  if (property == "patch") return HttpMethod::Patch;
  if (property == "options") return HttpMethod::Options;
  if (property == "head") return HttpMethod::Head;
  return std::nullopt;
}

void js_route_registration(Walk& walk, TSNode call, TSNode function) {
  std::string_view source = walk.source();
  if (kind_of(function) != "member_expression") return;
  auto object = field_text(function, "object", source);
  auto property = field_text(function, "property", source);
  if (!object || !property) return;
  std::size_t cut = object->find_last_of(".:");
  std::string_view segment = cut == std::string::npos ? std::string_view(*object)
                                                      : std::string_view(*object).substr(cut + 1);
  if (!is_router_object(segment, walk.input().framework_variables)) return;
  auto method = route_method(*property);
  if (!method) return;
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(arguments)) return;
  uint32_t count = ts_node_named_child_count(arguments);
  if (count == 0) return;
  auto path = string_literal_value(ts_node_named_child(arguments, 0), source);
  if (!path || path->empty() || path->front() != '/') return;
  std::string handler = handler_name(ts_node_named_child(arguments, count - 1), source).value_or("");
  ParsedEntity e = entity_at(walk, call,
                             std::string(http_method_upper_name(*method)) + " " + *path, NodeKind::Route);
  e.targets.push_back(std::move(handler));
  e.framework_role = FrameworkRole::route(*method, *path);
  set_columns(e, call);
  walk.out().entities.push_back(std::move(e));
}

// A callee as one line: a chain broken before its dots (`query\n
// .fetch()`) is `query.fetch`.
std::string joined_chain(std::string text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (blank(text[i])) {
      std::size_t end = i;
      while (end < text.size() && blank(text[end])) ++end;
      const bool before_dot = end < text.size() && (text[end] == '.' || text.compare(end, 2, "?.") == 0);
      const bool after_dot = !out.empty() && out.back() == '.';
      if (!before_dot && !after_dot) out.append(text, i, end - i);
      i = end - 1;
      continue;
    }
    out += text[i];
  }
  return out;
}

// A JavaScript callee whose chain starts at a cast (`/** @type
// {AbstractType<any>} */ (item.parent)._map.set`), written as TypeScript
// writes the cast (`(item.parent as AbstractType<any>)._map.set`), which the
// call linker reads; "" when the chain starts at none.
std::string cast_callee(const Walk& walk, TSNode function) {
  if (language_of_path(walk.input().display_path) != Language::JavaScript) return {};
  TSNode at = function;
  for (int steps = 0; steps < 64 && !ts_node_is_null(at); ++steps) {
    const std::string_view kind = kind_of(at);
    if (kind == "member_expression" || kind == "subscript_expression") at = child_by_field(at, "object");
    else if (kind == "call_expression") at = child_by_field(at, "function");
    else break;
  }
  if (ts_node_is_null(at) || ts_node_eq(at, function) || kind_of(at) != "parenthesized_expression" ||
      ts_node_named_child_count(at) != 1)
    return {};
  const std::string_view doc = jsdoc_cast_of(at, walk.source());
  if (doc.empty()) return {};
  const std::optional<std::string> written = jsdoc_tag_type(doc, "type");
  const std::string annotation = written ? jsdoc_annotation_text(*written) : std::string();
  if (annotation.empty()) return {};
  const std::string_view source = walk.source();
  const std::string_view whole = node_source(function, source);
  const std::size_t cast_start = ts_node_start_byte(at) - ts_node_start_byte(function);
  const std::size_t cast_end = ts_node_end_byte(at) - ts_node_start_byte(function);
  if (cast_end > whole.size()) return {};
  return std::string(whole.substr(0, cast_start)) + "(" + node_text(ts_node_named_child(at, 0), source) + " as " +
         annotation + ")" + std::string(whole.substr(cast_end));
}

// The classes of the union the caller's parameter or local `name` is
// documented as, where the call at `line` sees that binding (the caller's
// own, bound before the line); none for any other name.
std::vector<std::string> union_bound(Walk& walk, const std::string& name, std::uint64_t line) {
  const ParsedLocal* bound = nullptr;
  const std::string caller = walk.caller();
  for (std::size_t at : walk.locals_named(name)) {
    const ParsedLocal& local = (*walk.out().locals)[at];
    if (local.scope == caller && local.line <= line) bound = &local;
  }
  std::vector<std::string> classes;
  if (bound != nullptr)
    for (std::string_view cls : jsdoc_union_members(bound->type)) classes.emplace_back(cls);
  return classes;
}

// `await a.b<T>(x).c()`: the pinned grammar reads `(await a.b)<T>(x).c()`
// (see js_call), so the chain `c` is called on is `a.b<T>(x)`, the await
// applying to the whole call. The chain's text without that await, or ""
// where no such call is inside it.
std::string_view unawaited_chain(TSNode function, std::string_view source) {
  for (TSNode at = function; !ts_node_is_null(at);) {
    const std::string_view k = kind_of(at);
    if (k == "member_expression") {
      at = child_by_field(at, "object");
    } else if (k == "call_expression") {
      TSNode called = child_by_field(at, "function");
      if (!ts_node_is_null(called) && kind_of(called) == "await_expression" &&
          ts_node_named_child_count(called) == 1 && !ts_node_is_null(child_by_field(at, "type_arguments"))) {
        const uint32_t start = ts_node_start_byte(ts_node_named_child(called, 0));
        const uint32_t end = ts_node_end_byte(function);
        return start < end && end <= source.size() ? source.substr(start, end - start) : std::string_view();
      }
      at = called;
    } else {
      break;
    }
  }
  return {};
}

void narrow_after_assertion(Walk& walk, TSNode call);

void js_call(Walk& walk, TSNode node) {
  narrow_after_assertion(walk, node);
  std::string_view source = walk.source();
  TSNode function = child_by_field(node, "function");
  // `await this.provider.list<T>(path)`: the pinned grammar reads it as a
  // call of `await this.provider.list` (a real `(await f)<T>()` keeps its
  // parentheses); what is called is the awaited name.
  if (!ts_node_is_null(function) && kind_of(function) == "await_expression" &&
      ts_node_named_child_count(function) == 1 && !ts_node_is_null(child_by_field(node, "type_arguments")))
    function = ts_node_named_child(function, 0);
  ParsedCall call;
  call.caller = walk.caller();
  // Cut before it is joined: a long chain's every call holds the chain.
  const std::string cast = cast_callee(walk, function);
  std::string_view written = node_source(function, source);
  if (kind_of(function) == "member_expression")
    if (std::string_view unawaited = unawaited_chain(function, source); !unawaited.empty()) written = unawaited;
  call.callee = joined_chain(bounded_callee(cast.empty() ? written : std::string_view(cast)));
  call.arguments = argument_texts(child_by_field(node, "arguments"), source);
  call.line = ts_node_start_point(node).row + 1;
  call.column = ts_node_start_point(node).column;
  bool module_call = call.callee == "import" || call.callee == "require";
  // `encoder.toUint8Array()` on `@param {UpdateEncoderV1 | UpdateEncoderV2}
  // encoder` runs one member's method or the other's: a call for each, as
  // if cast to it (`(encoder as UpdateEncoderV1).toUint8Array`), where a
  // match by the name alone would pick some class's.
  TSNode object = kind_of(function) == "member_expression" ? child_by_field(function, "object") : TSNode{};
  if (cast.empty() && !ts_node_is_null(object) && kind_of(object) == "identifier" && walk.out().locals) {
    const std::string name = node_text(object, source);
    const std::vector<std::string> classes = union_bound(walk, name, call.line);
    const std::string_view rest = std::string_view(call.callee).substr(std::min(name.size(), call.callee.size()));
    if (!classes.empty() && call.callee.starts_with(name) && (rest.starts_with(".") || rest.starts_with("?."))) {
      for (const std::string& cls : classes) {
        ParsedCall each = call;
        each.callee = "(" + name + " as " + cls + ")" + std::string(rest);
        walk.add_call(std::move(each));
      }
      js_route_registration(walk, node, function);
      return;
    }
  }
  walk.add_call(std::move(call));
  if (module_call && walk.recorded_imports().insert(node.id).second)
    if (auto path = require_module_path(node, source)) walk.out().imports.push_back(std::move(*path));
  js_route_registration(walk, node, function);
}

void js_new(Walk& walk, TSNode node) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = node_text(child_by_field(node, "constructor"), walk.source());
  call.arguments = argument_texts(child_by_field(node, "arguments"), walk.source());
  call.line = ts_node_start_point(node).row + 1;
  call.column = ts_node_start_point(node).column;
  walk.add_call(std::move(call));
}

bool starts_upper(std::string_view name) {
  if (name.empty()) return false;
  unsigned char c = static_cast<unsigned char>(name.front());
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  // A non-ASCII first letter: upper case when lower-casing changes it.
  char32_t cp = 0;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra && i < static_cast<int>(name.size()); ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(name[i]) & 0x3F);
  return base::lower_code_point(cp) != cp;
}

void js_jsx(Walk& walk, TSNode node) {
  TSNode element = node;
  if (kind_of(node) == "jsx_element") {
    if (ts_node_child_count(node) == 0) return;
    element = ts_node_child(node, 0);
  }
  auto name = field_text(element, "name", walk.source());
  if (!name || !starts_upper(*name)) return;
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = *name;
  call.arguments = call_arguments(element, walk.source());
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
}

// Where a function given as an argument goes: the function or class it
// is passed to (`operate(...)`, `new Observable(...)`, by a plain name)
// and its argument's place; none for a function given any other way, or
// in a file with no declared types.
std::optional<CallbackOrigin> callback_origin(Walk& walk, TSNode function) {
  if (!reads_held_names(walk)) return std::nullopt;
  TSNode arguments = ts_node_parent(function);
  if (ts_node_is_null(arguments) || kind_of(arguments) != "arguments") return std::nullopt;
  TSNode call = ts_node_parent(arguments);
  if (ts_node_is_null(call)) return std::nullopt;
  CallbackOrigin origin;
  origin.constructed = kind_of(call) == "new_expression";
  TSNode callee = child_by_field(call, origin.constructed ? "constructor" : "function");
  if (ts_node_is_null(callee)) return std::nullopt;
  origin.callee = node_text(callee, walk.source());
  // A method's callback where the method is an array's, which hands it
  // the array's elements (`this.observers.forEach((o) => ...)`), or, in a
  // file that declares types, any method whose own signature says what its
  // callback is given (`this.iteratePlugins((plugin) => ...)`).
  if (kind_of(callee) == "member_expression" && !origin.constructed) {
    std::string method = node_text(child_by_field(callee, "property"), walk.source());
    if ((!array_callback_element(method) && !declares_types(walk)) ||
        origin.callee.find('\n') != std::string::npos)
      return std::nullopt;
  } else if (kind_of(callee) != "identifier" || !declares_types(walk)) {
    // (A JavaScript function declares no types for its callback's
    // parameters: only an array's or a collection's method says.)
    return std::nullopt;
  }
  int index = 0;
  uint32_t count = ts_node_named_child_count(arguments);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    if (ts_node_eq(argument, function)) {
      origin.argument = index;
      return origin;
    }
    if (kind_of(argument) != "comment") ++index;
  }
  return std::nullopt;
}

// Parameters, loop variables and caught errors are locals of the function
// they belong to.
// An object type written out (`{ a: A; b: B }`) as one line, short enough
// to keep beside a local; "" for any other type.
// The type annotation of the member `name` of a written object type (`{
// a: Foo; b?: Bar }`), none for another type or a member it lacks.
// (`{ uppy: Uppy } & GooglePickerOptions`: the member of the object type an
// intersection joins.)
TSNode object_type_member(TSNode type, std::string_view name, std::string_view source) {
  if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (!ts_node_is_null(type) && kind_of(type) == "intersection_type") {
    const uint32_t parts = ts_node_named_child_count(type);
    for (uint32_t i = 0; i < parts; ++i)
      if (TSNode member = object_type_member(ts_node_named_child(type, i), name, source); !ts_node_is_null(member))
        return member;
    return TSNode{};
  }
  if (ts_node_is_null(type) || kind_of(type) != "object_type") return TSNode{};
  const uint32_t count = ts_node_named_child_count(type);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode member = ts_node_named_child(type, i);
    if (kind_of(member) != "property_signature") continue;
    TSNode key = child_by_field(member, "name");
    if (!ts_node_is_null(key) && kind_of(key) == "property_identifier" && node_text(key, source) == name)
      return child_by_field(member, "type");
  }
  return TSNode{};
}

// `{ uppy: Uppy } & GooglePickerOptions`: the one member of an
// intersection that names a type of an identifier (type arguments
// dropped); "" for any other type, or an intersection of two such.
std::string intersected_named_type(TSNode type, std::string_view source) {
  if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || kind_of(type) != "intersection_type") return {};
  std::string named;
  for (uint32_t i = 0, parts = ts_node_named_child_count(type); i < parts; ++i) {
    TSNode member = ts_node_named_child(type, i);
    if (kind_of(member) == "object_type") continue;
    std::string cls = kind_of(member) == "type_identifier" ? node_text(member, source)
                      : kind_of(member) == "generic_type"   ? node_text(child_by_field(member, "name"), source)
                                                            : std::string();
    if (!is_identifier(cls) || !named.empty()) return {};
    named = std::move(cls);
  }
  return named;
}

std::string written_object_type(TSNode type, std::string_view source) {
  if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || kind_of(type) != "object_type") return {};
  constexpr std::size_t kLongest = 400;
  if (ts_node_end_byte(type) - ts_node_start_byte(type) > kLongest) return {};
  // Member by member, each ended by ";" (the source may end them by a
  // line break alone).
  std::string out = "{";
  const uint32_t count = ts_node_named_child_count(type);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode member = ts_node_named_child(type, i);
    if (kind_of(member) == "comment") continue;
    out += ' ';
    bool blank = false;
    for (char c : node_text(member, source)) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        blank = true;
        continue;
      }
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
    if (!out.ends_with(';') && !out.ends_with(',')) out += ';';
  }
  return out + " }";
}

// A JavaScript function's parameters typed by its comment's `@param {T}
// name` (a plain name, or one given a default); a callback's that its
// comment does not type hold what the array or collection whose method it
// is handed to gives it (`items.forEach((item) => ...)`).
void documented_parameters(Walk& walk, TSNode node, const std::optional<CallbackOrigin>& origin) {
  TSNode function = ts_node_parent(node);
  if (ts_node_is_null(function)) return;
  const bool documented = !jsdoc_before(function, walk.source()).empty();
  if (!documented && !origin) return;
  const uint32_t count = ts_node_named_child_count(node);
  int position = 0;
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(node, i);
    if (kind_of(parameter) == "comment") continue;
    const int at = position++;
    if (kind_of(parameter) == "assignment_pattern") parameter = child_by_field(parameter, "left");
    if (ts_node_is_null(parameter) || kind_of(parameter) != "identifier") continue;
    const std::string name = node_text(parameter, walk.source());
    std::string type = documented ? documented_class(walk, function, "param", name, true) : std::string();
    if (type.empty() && origin) {
      CallbackOrigin handed = *origin;
      handed.parameter = at;
      type = encode_callback_origin(handed);
    }
    if (!type.empty()) walk.bind_local(name, node, std::move(type));
  }
}

// `const def: KeywordDef = { code(cxt) {...} }`, or `code: (cxt) =>
// ...`: the type the literal's variable is declared with (of an
// intersection, its first member), whose property `code` gives the
// function's parameters; "" for a function held any other way.
std::string declared_literal_holder(TSNode function, std::string_view source, std::string& property) {
  if (ts_node_is_null(function)) return {};
  TSNode member = function;
  std::optional<std::string> name;
  if (kind_of(function) == "method_definition") {
    name = member_key_name(child_by_field(function, "name"), source, "property_identifier", "identifier");
  } else {
    member = ts_node_parent(function);
    while (!ts_node_is_null(member) && kind_of(member) == "parenthesized_expression") member = ts_node_parent(member);
    if (ts_node_is_null(member) || kind_of(member) != "pair") return {};
    name = pair_name(member, source);
  }
  TSNode object = ts_node_parent(member);
  TSNode declarator = ts_node_is_null(object) ? object : ts_node_parent(object);
  if (!name || !is_identifier(*name) || kind_of(object) != "object" || ts_node_is_null(declarator) ||
      kind_of(declarator) != "variable_declarator")
    return {};
  TSNode type = child_by_field(declarator, "type");
  if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (!ts_node_is_null(type) && kind_of(type) == "intersection_type" && ts_node_named_child_count(type) > 0)
    type = ts_node_named_child(type, 0);
  std::string holder = ts_class_text(type, source);
  if (!is_identifier(holder)) return {};
  property = std::move(*name);
  return holder;
}

// `bool: (w, v) => w.bool(v)` of `const scalarWriters: Record<Scalar, (w:
// Writer, value: unknown) => unknown> = {..}`: the class the record's value
// function declares for the parameter at `at`, which every function of the
// literal is given; "" for anything else.
std::string record_value_parameter(TSNode function, int at, std::string_view source) {
  if (ts_node_is_null(function) || at < 0 || kind_of(function) == "method_definition") return {};
  TSNode member = ts_node_parent(function);
  while (!ts_node_is_null(member) && kind_of(member) == "parenthesized_expression") member = ts_node_parent(member);
  if (ts_node_is_null(member) || kind_of(member) != "pair") return {};
  TSNode object = ts_node_parent(member);
  TSNode declarator = ts_node_is_null(object) ? object : ts_node_parent(object);
  if (ts_node_is_null(object) || kind_of(object) != "object" || ts_node_is_null(declarator) ||
      kind_of(declarator) != "variable_declarator")
    return {};
  TSNode type = child_by_field(declarator, "type");
  if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
    type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || kind_of(type) != "generic_type" ||
      node_text(child_by_field(type, "name"), source) != "Record")
    return {};
  TSNode arguments = first_child_of_kind(type, "type_arguments");
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 2) return {};
  TSNode value = ts_node_named_child(arguments, 1);
  while (!ts_node_is_null(value) && kind_of(value) == "parenthesized_type" && ts_node_named_child_count(value) == 1)
    value = ts_node_named_child(value, 0);
  if (ts_node_is_null(value) || kind_of(value) != "function_type") return {};
  std::vector<std::string> held = function_type_parameters(value, source);
  return static_cast<std::size_t>(at) < held.size() ? std::move(held[static_cast<std::size_t>(at)]) : std::string();
}

void js_parameters_bound(Walk& walk, TSNode node) {
  walk.bind_locals(node, node);
  // A callback's parameters that declare no type have the ones its callee
  // declares for them.
  std::optional<CallbackOrigin> origin = callback_origin(walk, ts_node_parent(node));
  if (!declares_types(walk)) {
    documented_parameters(walk, node, origin);
    return;
  }
  // A typed parameter says what it holds; `constructor(private x: Foo)`
  // makes it a field of the class too; `function (this: Foo)` says what
  // `this` is.
  std::string literal_property;
  const std::string literal_holder = declared_literal_holder(ts_node_parent(node), walk.source(), literal_property);
  uint32_t count = ts_node_named_child_count(node);
  int position = 0;
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(node, i);
    std::string_view kind = kind_of(parameter);
    if (kind != "required_parameter" && kind != "optional_parameter") continue;
    TSNode pattern = child_by_field(parameter, "pattern");
    const bool is_this = !ts_node_is_null(pattern) && kind_of(pattern) == "this";
    const int at = is_this ? -1 : position++;
    TSNode declared = child_by_field(parameter, "type");
    // `({ gen, data }: SerializeCxt)`: each name holds its field of what
    // the parameter is declared to be, read as the type `SerializeCxt['gen']`.
    if (!ts_node_is_null(pattern) && kind_of(pattern) == "object_pattern") {
      const std::string whole = scope_bound_type(node, ts_class_text(declared, walk.source()), walk.source());
      if (is_identifier(whole))
        each_destructured(pattern, walk.source(), [&](std::string local, const std::string& field) {
          if (is_identifier(field)) walk.bind_local(std::move(local), node, whole + "['" + field + "']");
        });
      // `({ server, httpRequest }: { server: ApolloServer; httpRequest:
      // HTTPGraphQLRequest })`: each name holds what its member of the
      // written object type is declared as.
      // (`{ uppy: Uppy } & GooglePickerOptions`: a name no written member
      // holds is the field of the one named type the intersection joins.)
      else {
        const std::string joined = intersected_named_type(declared, walk.source());
        each_destructured(pattern, walk.source(), [&](std::string local, const std::string& field) {
          std::string type = scope_bound_type(
              node, ts_class_text(object_type_member(declared, field, walk.source()), walk.source()), walk.source());
          if (type.empty() && !joined.empty() && is_identifier(field)) type = joined + "['" + field + "']";
          if (!type.empty()) walk.bind_local(std::move(local), node, std::move(type));
        });
      }
      continue;
    }
    if (ts_node_is_null(pattern) || (kind_of(pattern) != "identifier" && !is_this)) continue;
    std::string type = scope_bound_type(node, ts_class_text(declared, walk.source()), walk.source());
    // `record: { buffer: T[]; subs: Subscription }`: the object type as
    // written (one line), whose members say what `record.subs` holds.
    const std::string object_type = type.empty() ? written_object_type(declared, walk.source()) : std::string();
    // `constructor(public values_ = new Map())`: what its default makes.
    if (ts_node_is_null(declared)) type = constructed_class(unparenthesised(child_by_field(parameter, "value")), walk.source());
    std::string name = node_text(pattern, walk.source());
    // `xs.reduce((acc, x) => acc.add(x), new MultiMap())`: the accumulator
    // is what the initial value makes.
    if (type.empty() && ts_node_is_null(declared) && at == 0)
      type = constructed_class(reduce_accumulator_start(ts_node_parent(node), walk.source()), walk.source());
    if (type.empty() && ts_node_is_null(declared) && !is_this && !literal_holder.empty())
      type = literal_holder + "['" + ts_parameter_key(literal_property, at) + "']";
    if (type.empty() && ts_node_is_null(declared) && !is_this && literal_holder.empty())
      type = record_value_parameter(ts_node_parent(node), at, walk.source());
    if (type.empty() && ts_node_is_null(declared) && origin && !is_this) {
      origin->parameter = at;
      walk.bind_local(name, node, encode_callback_origin(*origin));
      continue;
    }
    if (type.empty() && !object_type.empty()) walk.bind_local(name, node, object_type);
    // (`constructor(readonly manager: SnapManager)` declares the field as
    // `private manager` does; one of a type no class says, such as a
    // union, is still this class's field, with no type.)
    const bool field = !ts_node_is_null(first_child_of_kind(parameter, "accessibility_modifier")) ||
                       !ts_node_is_null(first_child_of_kind(parameter, "readonly")) ||
                       !ts_node_is_null(first_child_of_kind(parameter, "override_modifier"));
    if (field) {
      walk.bind_local("this." + name, node, type);
      if (type.empty() && annotation_says_a_type(declared, walk.source()) && walk.out().locals &&
          !walk.out().locals->empty())
        walk.out().locals->back().declared_untyped = true;
    }
    if (type.empty()) continue;
    walk.bind_local(name, node, type);
    keep_value_type_arguments(walk, name, node, declared);
    if (field) keep_value_type_arguments(walk, "this." + name, node, declared);
  }
}
void js_arrow_parameter_bound(Walk& walk, TSNode node) {
  TSNode parameter = child_by_field(node, "parameter");
  walk.bind_locals(parameter, node);
  // `/** @param {AbstractType} type */ const f = type => ...`: what the
  // comment says of it.
  if (!ts_node_is_null(parameter) && kind_of(parameter) == "identifier")
    if (std::string type = documented_class(walk, node, "param", node_text(parameter, walk.source()), true);
        !type.empty()) {
      walk.bind_local(node_text(parameter, walk.source()), node, std::move(type));
      return;
    }
  // `subscriber => ...` passed to a callee: its one parameter.
  if (!ts_node_is_null(parameter) && kind_of(parameter) == "identifier")
    if (std::optional<CallbackOrigin> origin = callback_origin(walk, node)) {
      origin->parameter = 0;
      walk.bind_local(node_text(parameter, walk.source()), node, encode_callback_origin(*origin));
    }
}

// A parameter holds from its function's start, on its own line too: the
// second of `xs.map((p) => p.a())` and `ys.map((p) => p.b())` on two lines
// is another `p`, which no call of the first line sees.
// It holds in its function's text alone: a call before the function on its
// line, or after it, sees the name as the scope has it.
template <void (*Bind)(Walk&, TSNode)>
void parameters_bound(Walk& walk, TSNode node) {
  const std::size_t before = walk.out().locals == nullptr ? 0 : walk.out().locals->size();
  Bind(walk, node);
  if (walk.out().locals == nullptr) return;
  const TSNode function = kind_of(node) == "formal_parameters" ? ts_node_parent(node) : node;
  const TSPoint from = ts_node_start_point(function), to = ts_node_end_point(function);
  for (std::size_t i = before; i < walk.out().locals->size(); ++i) {
    ParsedLocal& local = (*walk.out().locals)[i];
    local.literal_parameter = true;
    // (A function type's parameter, `restore: (effect: X) => X`, names
    // nothing a body reads; it still hides the name in the whole scope, as
    // it did: a module's export reached through it in its place could be
    // the module's nested helper of the name, which the resolver cannot
    // yet tell from the export.)
    if (ts_node_is_null(function) || !is_function_kind(kind_of(function))) continue;
    local.held_from_line = from.row + 1;
    local.held_to_line = to.row + 1;
    local.held_from_column = from.column;
    local.held_to_column = to.column;
  }
}
void js_parameters(Walk& walk, TSNode node) { parameters_bound<js_parameters_bound>(walk, node); }
void js_arrow_parameter(Walk& walk, TSNode node) { parameters_bound<js_arrow_parameter_bound>(walk, node); }

// `for (const s of Object.values(this.perTypeStat))` in a method of a class
// declaring `perTypeStat: { [k: string]: OurTypeStat }` (or a `Record<string,
// OurTypeStat>`): each value is of the class the declaration names, which
// the field's own type, a map of no class, does not say. "" otherwise.
std::string own_field_values_class(TSNode loop, TSNode iterated, std::string_view source) {
  iterated = unparenthesised(iterated);
  if (ts_node_is_null(iterated) || kind_of(iterated) != "call_expression" ||
      node_text(child_by_field(iterated, "function"), source) != "Object.values")
    return {};
  TSNode arguments = child_by_field(iterated, "arguments");
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return {};
  TSNode field = ts_node_named_child(arguments, 0);
  if (kind_of(field) != "member_expression" || node_text(child_by_field(field, "object"), source) != "this")
    return {};
  const std::string name = node_text(child_by_field(field, "property"), source);
  // (`this` of the nearest class: a `function` on the way has its own.)
  TSNode body{};
  for (TSNode at = ts_node_parent(loop); !ts_node_is_null(at) && ts_node_is_null(body); at = ts_node_parent(at)) {
    std::string_view k = kind_of(at);
    if (k == "function_expression" || k == "function_declaration") return {};
    if (k == "class_body") body = at;
  }
  if (ts_node_is_null(body)) return {};
  for (uint32_t i = 0; i < ts_node_named_child_count(body); ++i) {
    TSNode member = ts_node_named_child(body, i);
    if (kind_of(member) != "public_field_definition" || node_text(child_by_field(member, "name"), source) != name)
      continue;
    TSNode type = child_by_field(member, "type");
    if (!ts_node_is_null(type) && kind_of(type) == "type_annotation" && ts_node_named_child_count(type) == 1)
      type = ts_node_named_child(type, 0);
    if (ts_node_is_null(type)) return {};
    TSNode value{};
    if (kind_of(type) == "object_type" && ts_node_named_child_count(type) == 1 &&
        kind_of(ts_node_named_child(type, 0)) == "index_signature") {
      value = child_by_field(ts_node_named_child(type, 0), "type");
      if (!ts_node_is_null(value) && kind_of(value) == "type_annotation" && ts_node_named_child_count(value) == 1)
        value = ts_node_named_child(value, 0);
    } else if (kind_of(type) == "generic_type" && node_text(child_by_field(type, "name"), source) == "Record") {
      TSNode type_arguments = first_child_of_kind(type, "type_arguments");
      if (!ts_node_is_null(type_arguments) && ts_node_named_child_count(type_arguments) == 2)
        value = ts_node_named_child(type_arguments, 1);
    }
    if (ts_node_is_null(value) || kind_of(value) != "type_identifier") return {};
    return node_text(value, source);
  }
  return {};
}

void js_for_in(Walk& walk, TSNode node) {
  TSNode left = child_by_field(node, "left");
  const std::size_t before = walk.out().locals != nullptr ? walk.out().locals->size() : 0;
  walk.bind_locals(left, node);
  // A `const` or `let` of the loop holds in the loop alone, and there it
  // hides whatever the name held before, typed or not: langium's `for
  // (const [node, keywords] of map.entriesGroupedByKey())` after a block's
  // `const keywords = stream(..)` is no stream. (Where a type follows, the
  // typed binding below says what the name holds.)
  const std::string declared = node_text(child_by_field(node, "kind"), walk.source());
  const auto hold_in_loop = [&] {
    if (walk.out().locals == nullptr || (declared != "const" && declared != "let")) return;
    for (std::size_t i = before; i < walk.out().locals->size(); ++i)
      (*walk.out().locals)[i].last_line = ts_node_end_point(node).row + 1;
  };
  // `for (const x of this.items)`: x holds an element of what is iterated.
  TSNode right = child_by_field(node, "right");
  if (!declares_types(walk) || ts_node_is_null(left) || ts_node_is_null(right) ||
      node_text(child_by_field(node, "operator"), walk.source()) != "of" ||
      (kind_of(left) != "identifier" && kind_of(left) != "object_pattern")) {
    hold_in_loop();
    return;
  }
  if (kind_of(left) == "identifier")
    if (std::string values = own_field_values_class(node, right, walk.source()); !values.empty()) {
      walk.bind_local(node_text(left, walk.source()), node, std::move(values));
      return;
    }
  std::string iterated = node_text(right, walk.source());
  if (iterated.find('\n') != std::string::npos) return;
  if (kind_of(left) == "identifier") {
    walk.bind_local(node_text(left, walk.source()), node, iterated + std::string(kIteratedElement));
  } else if (kind_of(left) == "object_pattern") {
    // `for (const { collection, a: b } of this.records.values())`: each
    // name holds its field of an element, written as the receiver
    // expression that reads it.
    each_destructured(left, walk.source(), [&](std::string local, const std::string& field) {
      if (is_identifier(field))
        walk.bind_local(std::move(local), node, std::string(kHeldExpression) + "(" + iterated + ")[0]." + field);
    });
  }
}
void js_catch(Walk& walk, TSNode node) { walk.bind_locals(child_by_field(node, "parameter"), node); }

// What one test says of its object: (x, its type or guard), when it says.
// `x instanceof Foo` makes x a Foo, as the checker narrows it; a call of a
// function on x (`isMap(x)`) makes x what the function's declared type
// predicate says, which the call linker reads, here or in the file that
// declares it (a plain boolean function leaves x as it was).
// `point.type === 'element'` (or `'element' == point.type`) makes point the
// member of its union whose `type` is that literal.
// With `excluded`, the test says the property is anything but that literal
// (`point.type !== 'element'`, or the else of `===`): the one member left.
std::optional<std::pair<std::string, std::string>> discriminant_narrowing(TSNode left, TSNode right,
                                                                         std::string_view source, bool excluded) {
  if (ts_node_is_null(left) || ts_node_is_null(right)) return std::nullopt;
  if (kind_of(left) != "member_expression") std::swap(left, right);
  if (kind_of(left) != "member_expression" || kind_of(right) != "string") return std::nullopt;
  TSNode object = child_by_field(left, "object");
  TSNode property = child_by_field(left, "property");
  if (ts_node_is_null(object) || kind_of(object) != "identifier" || ts_node_is_null(property) ||
      kind_of(property) != "property_identifier")
    return std::nullopt;
  const std::string quoted = node_text(right, source);
  if (quoted.size() < 3) return std::nullopt;
  const std::string value = quoted.substr(1, quoted.size() - 2);
  if (!std::ranges::all_of(value, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }))
    return std::nullopt;
  return std::pair{node_text(object, source), std::string(kGuardedBy) + std::string(kDiscriminant) +
                                                  node_text(property, source) + (excluded ? "!" : "=") + value};
}

// A test known to be false (`is_false`) says something only of a
// discriminant: a guard or `instanceof` that fails leaves x as it was.
std::optional<std::pair<std::string, std::string>> guard_narrowing(TSNode condition, std::string_view source,
                                                                   bool is_false = false) {
  if (ts_node_is_null(condition)) return std::nullopt;
  if (kind_of(condition) == "binary_expression") {
    TSNode left = unparenthesised(child_by_field(condition, "left"));
    TSNode right = unparenthesised(child_by_field(condition, "right"));
    const std::string_view op = kind_of(child_by_field(condition, "operator"));
    if (op == "===" || op == "==") return discriminant_narrowing(left, right, source, is_false);
    if (op == "!==" || op == "!=") return discriminant_narrowing(left, right, source, !is_false);
    if (is_false) return std::nullopt;
    if (kind_of(child_by_field(condition, "operator")) != "instanceof" || ts_node_is_null(left) ||
        kind_of(left) != "identifier" || ts_node_is_null(right) || kind_of(right) != "identifier")
      return std::nullopt;
    return std::pair{node_text(left, source), node_text(right, source)};
  }
  if (is_false || kind_of(condition) != "call_expression") return std::nullopt;
  TSNode guard = child_by_field(condition, "function");
  TSNode arguments = child_by_field(condition, "arguments");
  if (ts_node_is_null(guard) || kind_of(guard) != "identifier" || ts_node_is_null(arguments) ||
      ts_node_named_child_count(arguments) == 0)
    return std::nullopt;
  TSNode object = ts_node_named_child(arguments, 0);
  if (kind_of(object) != "identifier") return std::nullopt;
  return std::pair{node_text(object, source), std::string(kGuardedBy) + node_text(guard, source)};
}

bool is_logical(TSNode node, std::string_view op) {
  return !ts_node_is_null(node) && kind_of(node) == "binary_expression" &&
         kind_of(child_by_field(node, "operator")) == op;
}

// One test a condition decides, and whether it is then false.
struct HeldTest {
  TSNode test;
  bool is_false = false;
};

// The tests a condition holds to when it is true (`a && !b`: a true, b
// false) or, with `when_false`, when it is false (`!a || b`: a true, b
// false).
std::vector<HeldTest> held_tests(TSNode whole, bool when_false) {
  std::vector<HeldTest> held;
  std::vector<TSNode> pending{unparenthesised(whole)};
  while (!pending.empty()) {
    TSNode test = pending.back();
    pending.pop_back();
    if (ts_node_is_null(test)) continue;
    if (is_logical(test, when_false ? "||" : "&&")) {
      pending.push_back(unparenthesised(child_by_field(test, "left")));
      pending.push_back(unparenthesised(child_by_field(test, "right")));
      continue;
    }
    if (kind_of(test) == "unary_expression" && kind_of(child_by_field(test, "operator")) == "!")
      held.push_back({unparenthesised(child_by_field(test, "argument")), !when_false});
    else
      held.push_back({test, when_false});
  }
  return held;
}

// Whether a condition, true (or `when_false`), says what some object is.
bool condition_narrows(TSNode condition, bool when_false, std::string_view source) {
  return std::ranges::any_of(held_tests(condition, when_false), [&](const HeldTest& held) {
    return guard_narrowing(held.test, source, held.is_false).has_value();
  });
}

void bind_narrowed(Walk& walk, std::pair<std::string, std::string> narrowed, uint32_t first_row, uint32_t last_row) {
  walk.out().locals->push_back({walk.caller(), std::move(narrowed.first), first_row + 1, std::move(narrowed.second),
                                last_row + 1});
}

// Whether a statement (a block's last one) always leaves where it stands:
// return, throw, continue or break.
bool always_leaves(TSNode statement) {
  if (!ts_node_is_null(statement) && kind_of(statement) == "statement_block") {
    const uint32_t count = ts_node_named_child_count(statement);
    statement = count == 0 ? TSNode{} : ts_node_named_child(statement, count - 1);
  }
  const std::string_view kind = ts_node_is_null(statement) ? std::string_view() : kind_of(statement);
  return kind == "return_statement" || kind == "throw_statement" || kind == "continue_statement" ||
         kind == "break_statement";
}

// `if (x instanceof Foo && ...) { x.run() }`: inside the branch x is a Foo
// (a ComputedValue's `set`, not another class's of that name): a binding
// over the branch's rows only. So for a guard's test (`if (isMap(x) &&
// ...)`). A negated test (`if (!isMap(x) || ...)`) narrows x in the else
// branch, and over the rest of the block when the branch always leaves it
// (return, throw, continue, break) and no else follows. (`isMap(x) ||
// isSet(x)` makes x either, which no one class says.)
void js_if_statement(Walk& walk, TSNode node) {
  if (!declares_types(walk) || walk.out().locals == nullptr) return;
  TSNode consequence = child_by_field(node, "consequence");
  if (ts_node_is_null(consequence)) return;
  std::string_view source = walk.source();
  TSNode whole = unparenthesised(child_by_field(node, "condition"));
  for (const HeldTest& held : held_tests(whole, false))
    if (auto narrowed = guard_narrowing(held.test, source, held.is_false))
      bind_narrowed(walk, std::move(*narrowed), ts_node_start_point(consequence).row, ts_node_end_point(consequence).row);
  TSNode alternative = child_by_field(node, "alternative");
  if (!ts_node_is_null(alternative)) {
    // (The else's rows may begin where the branch ends: `} else {`.)
    const uint32_t first = std::max(ts_node_start_point(alternative).row, ts_node_end_point(consequence).row + 1);
    if (first <= ts_node_end_point(alternative).row)
      for (const HeldTest& held : held_tests(whole, true))
        if (auto narrowed = guard_narrowing(held.test, source, held.is_false))
          bind_narrowed(walk, std::move(*narrowed), first, ts_node_end_point(alternative).row);
    return;
  }
  // `if (!isMap(x)) return`: the rest of the enclosing block.
  TSNode block = ts_node_parent(node);
  if (ts_node_is_null(whole) || ts_node_is_null(block) ||
      (kind_of(block) != "statement_block" && kind_of(block) != "program"))
    return;
  if (!always_leaves(consequence)) return;
  for (const HeldTest& held : held_tests(whole, true))
    if (auto narrowed = guard_narrowing(held.test, source, held.is_false))
      bind_narrowed(walk, std::move(*narrowed), ts_node_end_point(node).row + 1, ts_node_end_point(block).row);
}

// `switch (ast._tag) { case 'Declaration': .. }`: inside a case its own
// label alone reaches, ast is the member of its union whose `_tag` is that
// literal, as an if's `===` makes it. (A case an earlier one falls into,
// or sharing a line with another, is left as it was: rows say where a
// binding holds.)
void js_switch_statement(Walk& walk, TSNode node) {
  if (!declares_types(walk) || walk.out().locals == nullptr) return;
  TSNode tested = unparenthesised(child_by_field(node, "value"));
  TSNode body = child_by_field(node, "body");
  if (ts_node_is_null(tested) || ts_node_is_null(body) || kind_of(tested) != "member_expression") return;
  bool fallen_into = false;
  uint32_t last_row_before = 0;
  bool first = true;
  const uint32_t count = ts_node_named_child_count(body);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode label = ts_node_named_child(body, i);
    if (kind_of(label) != "switch_case" && kind_of(label) != "switch_default") continue;
    TSNode literal = child_by_field(label, "value");
    std::vector<TSNode> statements;
    for (uint32_t j = 0, n = ts_node_named_child_count(label); j < n; ++j) {
      TSNode child = ts_node_named_child(label, j);
      if (!ts_node_eq(child, literal) && kind_of(child) != "comment") statements.push_back(child);
    }
    const uint32_t from = statements.empty() ? 0 : ts_node_start_point(statements.front()).row;
    const uint32_t to = ts_node_end_point(label).row;
    TSNode next = i + 1 < count ? ts_node_named_child(body, i + 1) : TSNode{};
    const bool shares_line = (!first && from <= last_row_before) ||
                             (!ts_node_is_null(next) && ts_node_start_point(next).row <= to);
    if (!statements.empty() && !fallen_into && !shares_line && kind_of(label) == "switch_case")
      if (auto narrowed = discriminant_narrowing(tested, literal, walk.source(), false))
        bind_narrowed(walk, std::move(*narrowed), from, to);
    fallen_into = statements.empty() || !always_leaves(statements.back());
    last_row_before = to;
    first = false;
  }
}

// `invariant($isTextNode(node), 'expected a text node')`, `assert(x
// instanceof Foo)`: a statement of its own that throws unless its first
// argument holds, as `if (!cond) throw` does, so what the test says holds
// over the rest of the block. (By the name alone: lexical's `invariant`,
// tiny-invariant's and Node's `assert` all throw; `console.assert`, a
// member call, only logs.)
void narrow_after_assertion(Walk& walk, TSNode call) {
  if (!declares_types(walk) || walk.out().locals == nullptr) return;
  TSNode function = child_by_field(call, "function");
  if (ts_node_is_null(function) || kind_of(function) != "identifier") return;
  const std::string name = node_text(function, walk.source());
  if (name != "invariant" && name != "assert") return;
  TSNode statement = ts_node_parent(call);
  if (ts_node_is_null(statement) || kind_of(statement) != "expression_statement") return;
  TSNode block = ts_node_parent(statement);
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(block) || (kind_of(block) != "statement_block" && kind_of(block) != "program") ||
      ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0)
    return;
  const uint32_t first = ts_node_end_point(statement).row + 1, last = ts_node_end_point(block).row;
  if (first > last) return;
  for (const HeldTest& held : held_tests(ts_node_named_child(arguments, 0), false))
    if (auto narrowed = guard_narrowing(held.test, walk.source(), held.is_false))
      bind_narrowed(walk, std::move(*narrowed), first, last);
}

// `while (isElement(node)) { node.first() }`: the body, as an if's branch.
void js_while_statement(Walk& walk, TSNode node) {
  if (!declares_types(walk) || walk.out().locals == nullptr) return;
  TSNode body = child_by_field(node, "body");
  for (const HeldTest& held : held_tests(child_by_field(node, "condition"), false))
    if (auto narrowed = guard_narrowing(held.test, walk.source(), held.is_false))
      bind_narrowed(walk, std::move(*narrowed), ts_node_start_point(body).row, ts_node_end_point(body).row);
}

// Whether `within` calls a method of `name` on rows first..last outside
// `narrowed` (`x.a() && isB(x) && x.b()` on one line): a binding by rows
// would narrow that call too, so none is made. (`test`, the test itself,
// reads no method: `x.type === 'a' ? x.run() : 0`.)
bool used_beside(TSNode within, TSNode narrowed, std::string_view name, uint32_t first, uint32_t last,
                 std::string_view source, TSNode test = {}) {
  const uint32_t from = ts_node_start_byte(narrowed), to = ts_node_end_byte(narrowed);
  std::vector<TSNode> pending{within};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    if (ts_node_end_point(node).row < first || ts_node_start_point(node).row > last) continue;
    if (ts_node_start_byte(node) >= from && ts_node_end_byte(node) <= to) continue;
    if (!ts_node_is_null(test) && ts_node_start_byte(node) >= ts_node_start_byte(test) &&
        ts_node_end_byte(node) <= ts_node_end_byte(test))
      continue;
    if (kind_of(node) == "member_expression") {
      TSNode object = child_by_field(node, "object");
      if (!ts_node_is_null(object) && kind_of(object) == "identifier" && node_text(object, source) == name &&
          (ts_node_start_byte(node) < from || ts_node_start_byte(node) >= to))
        return true;
    }
    for (uint32_t i = 0, n = ts_node_named_child_count(node); i < n; ++i) pending.push_back(ts_node_named_child(node, i));
  }
  return false;
}

// The statement a condition stands in: what a binding over its rows may
// reach besides the narrowed operand.
TSNode enclosing_statement(TSNode node) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = kind_of(up);
    if (kind.ends_with("statement") || kind.ends_with("declaration") || kind == "statement_block" ||
        kind == "arrow_function" || kind == "program")
      return up;
    node = up;
  }
  return node;
}

// The guards a test holds to, over the operand they decide (`isElement(x)
// && !x.isInline()`, `isText(x) ? x.text() : ''`, `!isText(x) || x.
// text()`): the same narrowing as an if's branch, in an expression.
void narrow_operand(Walk& walk, TSNode test, bool when_false, TSNode operand) {
  if (ts_node_is_null(operand)) return;
  std::string_view source = walk.source();
  const uint32_t first = ts_node_start_point(operand).row, last = ts_node_end_point(operand).row;
  TSNode statement{};
  for (const HeldTest& held : held_tests(test, when_false)) {
    const TSNode condition = held.test;
    auto narrowed = guard_narrowing(condition, source, held.is_false);
    if (!narrowed) continue;
    if (ts_node_is_null(statement)) statement = enclosing_statement(operand);
    // (A test of the object's property is no call on it.)
    const bool discriminant = narrowed->second.starts_with(std::string(kGuardedBy) + std::string(kDiscriminant));
    if (used_beside(statement, operand, narrowed->first, first, last, source, discriminant ? condition : TSNode{}))
      continue;
    bind_narrowed(walk, std::move(*narrowed), first, last);
  }
}

void js_logical_expression(Walk& walk, TSNode node) {
  if (!declares_types(walk) || walk.out().locals == nullptr) return;
  const bool both = is_logical(node, "&&");
  if (!both && !is_logical(node, "||")) return;
  narrow_operand(walk, child_by_field(node, "left"), !both, unparenthesised(child_by_field(node, "right")));
}

void js_ternary_expression(Walk& walk, TSNode node) {
  if (!declares_types(walk) || walk.out().locals == nullptr) return;
  TSNode condition = child_by_field(node, "condition");
  narrow_operand(walk, condition, false, unparenthesised(child_by_field(node, "consequence")));
  narrow_operand(walk, condition, true, unparenthesised(child_by_field(node, "alternative")));
}

// `export { a as b }`: b is a second name of the file's a ("b = a", kept
// only when the file defines a; `a as default` is the module's export),
// and for an a the file imports, that import handed on under b.
void export_clause_names(Walk& walk, TSNode clause) {
  uint32_t count = ts_node_named_child_count(clause);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode specifier = ts_node_named_child(clause, i);
    if (kind_of(specifier) != "export_specifier") continue;
    TSNode name_node = child_by_field(specifier, "name");
    TSNode alias_node = child_by_field(specifier, "alias");
    if (ts_node_is_null(name_node) || ts_node_is_null(alias_node) || kind_of(name_node) != "identifier") continue;
    std::string name = node_text(name_node, walk.source());
    std::string alias = node_text(alias_node, walk.source());
    if (alias == name || !is_identifier(alias)) continue;
    alias_entity(walk, specifier, alias == "default" ? "exports" : alias, name);
    if (alias != "default") hand_on_import(walk, name, alias);
  }
}

// `export { a } from './a'` re-exports: an import of that module.
// `export default function f() {}`, `export default class C {}` and
// `export default f;` make f the module's own export, which a default
// import takes under any name (`import g from './f'`, `export { default
// as g } from './f'`): named "exports", as `module.exports = f` names it
// (kept only when the file defines f: settle_javascript_aliases).
void js_export(Walk& walk, TSNode node) {
  if (!ts_node_is_null(child_by_field(node, "source"))) {
    node_text_import(walk, node);
    return;
  }
  if (walk.scope()) return;
  if (TSNode clause = first_child_of_kind(node, "export_clause"); !ts_node_is_null(clause)) {
    export_clause_names(walk, clause);
    return;
  }
  if (ts_node_is_null(first_child_of_kind(node, "default"))) return;
  TSNode exported = child_by_field(node, "declaration");
  std::string name;
  if (!ts_node_is_null(exported)) {
    std::string_view kind = kind_of(exported);
    if (kind == "function_declaration" || kind == "generator_function_declaration" || kind == "class_declaration" ||
        kind == "abstract_class_declaration")
      name = node_text(child_by_field(exported, "name"), walk.source());
  } else if (TSNode value = unparenthesised(child_by_field(node, "value"));
             !ts_node_is_null(value) && kind_of(value) == "identifier") {
    name = node_text(value, walk.source());
    // (`export default getTag` of `var getTag = baseGetTag`, reassigned
    // later: the module exports the function the declaration names.)
    // (Where that function is another module's default export, this
    // module is that one, as `module.exports = require('m')` makes it.)
    if (std::string kept = declared_function_kept(node, name, walk.source()); !kept.empty()) {
      for (const std::string& text : std::vector<std::string>(walk.out().imports))
        for (const ImportBinding& binding : import_bindings(Language::JavaScript, text))
          if (binding.local == kept && binding.default_export && !binding.module.empty() &&
              binding.module.find_first_of(" ()'\"=") == std::string::npos)
            walk.out().imports.push_back(std::string(kModuleExportsLocal) + " = require('" + binding.module + "')");
      name = std::move(kept);
    }
  } else if (!ts_node_is_null(value) && is_function_value(value) && ts_node_is_null(child_by_field(value, "name"))) {
    // `export default function (Handlebars) {..}`: a function of no name
    // of its own, the module's export, as `module.exports = function ()
    // {..}` makes one; a default import calls it under any name.
    function_value(walk, node, value, "exports", NodeKind::Function);
    return;
  }
  if (name.empty() || name == "exports") return;
  alias_entity(walk, node, "exports", name);
  // The second name is declared by the statement's head: spanning the
  // function's body too, it would be the innermost node of every line
  // there, as if that code were the alias's rather than the function's.
  if (!ts_node_is_null(exported)) {
    ParsedEntity& alias = walk.out().entities.back();
    TSNode body = child_by_field(exported, "body");
    TSPoint head_end = ts_node_is_null(body) ? ts_node_end_point(exported) : ts_node_start_point(body);
    if (head_end.row != alias.start_line) head_end = ts_node_end_point(child_by_field(exported, "name"));
    alias.end_line = alias.start_line;
    alias.end_col = head_end.row == alias.start_line ? head_end.column : alias.start_col;
  }
}

}  // namespace

void settle_javascript_aliases(std::vector<ParsedEntity>& entities) {
  // An export of a name the file does not define as a function or class
  // (`module.exports = router`, a required module) is no function.
  std::unordered_set<std::string_view> defined;
  for (const ParsedEntity& e : entities)
    if ((e.kind == NodeKind::Function || e.kind == NodeKind::Class) && !e.parent &&
        (!e.signature || alias_target(e.name, *e.signature).empty()))
      defined.insert(e.name);
  // A literal's property named after a function (`return { get }`) stands
  // for the file's one function of that name, at any depth; with none, or
  // several, which one the object holds is not told here.
  std::unordered_map<std::string_view, int> functions;
  for (const ParsedEntity& e : entities)
    if (e.kind == NodeKind::Function && !e.property_only && (!e.signature || alias_target(e.name, *e.signature).empty()))
      ++functions[e.name];
  std::erase_if(entities, [&](const ParsedEntity& e) {
    if (!e.signature) return false;
    std::string_view target = alias_target(e.name, *e.signature);
    if (target.empty()) return false;
    if (e.kind == NodeKind::Method && e.property_only && target == e.name) {
      auto count = functions.find(target);
      return count == functions.end() || count->second != 1;
    }
    return e.kind == NodeKind::Function && !defined.contains(target);
  });
}

const WalkerTable& javascript_walker_table() {
  static const WalkerTable table{
      .rules = {{"class_declaration", "name", js_class},
                // (The keyword `class` has the same kind name, and no body.)
                {"class", "body", js_class_expression},
                // `abstract class Removable`: its concrete methods are
                // inherited and run as any base class's.
                {"abstract_class_declaration", "name", js_class},
                {"interface_declaration", "name", ts_interface},
                {"type_alias_declaration", "name", ts_type_alias},
                {"enum_declaration", "name", ts_enum},
                {"internal_module", "name", ts_namespace},
                {"module", "name", ts_namespace},
                {"property_signature", "", ts_property_signature},
                {"abstract_method_signature", "", ts_abstract_method},
                {"method_signature", "", ts_method_signature},
                {"method_definition", "name", js_method},
                {"function_declaration", "", js_function},
                {"generator_function_declaration", "", js_function},
                {"function_expression", "", js_function_expression},
                {"generator_function", "", js_function_expression},
                {"assignment_expression", "right", js_assignment},
                {"pair", "value", js_pair},
                {"shorthand_property_identifier", "", js_shorthand_property},
                {"field_definition", "", js_field},
                {"public_field_definition", "", js_field},
                {"lexical_declaration", "", js_declaration},
                {"variable_declaration", "", js_declaration},
                {"import_statement", "", node_text_import},
                {"export_statement", "", js_export},
                {"formal_parameters", "", js_parameters},
                {"arrow_function", "parameter", js_arrow_parameter},
                {"for_in_statement", "left", js_for_in},
                {"catch_clause", "parameter", js_catch},
                {"if_statement", "consequence", js_if_statement},
                {"while_statement", "body", js_while_statement},
                {"switch_statement", "body", js_switch_statement},
                {"binary_expression", "right", js_logical_expression},
                {"ternary_expression", "consequence", js_ternary_expression},
                {"call_expression", "function", js_call},
                {"new_expression", "constructor", js_new},
                {"jsx_element", "", js_jsx},
                {"jsx_self_closing_element", "", js_jsx}},
      .kinds_read = {"class_heritage", "identifier", "object", "variable_declarator", "function_expression",
                     "arrow_function", "member_expression", "arguments", "string", "string_fragment",
                     "template_string", "template_substitution", "decorator", "generator_function",
                     "parenthesized_expression", "property_identifier", "object_pattern", "array_pattern",
                     "pair_pattern", "shorthand_property_identifier_pattern", "assignment_pattern",
                     "object_assignment_pattern", "rest_pattern", "new_expression", "this", "comment",
                     "binary_expression", "augmented_assignment_expression", "ternary_expression", "default", "export_clause", "export_specifier",
                     "return_statement", "function_declaration", "generator_function_declaration", "class_body",
                     "program", "unary_expression", "statement_block", "throw_statement", "continue_statement",
                     "break_statement", "call_expression", "array", "await_expression", "switch_body", "switch_case",
                     "switch_default", "expression_statement"},
      .fields_read = {"name", "value", "function", "arguments", "constructor", "object", "property",
                      "parameters", "pattern", "left", "right", "key", "parameter", "source", "operator",
                      "consequence", "alternative", "declaration", "alias", "condition", "argument", "kind", "body"},
      .dialect_kinds = {"function", "abstract_class_declaration", "interface_declaration", "type_alias_declaration",
                        "property_signature", "interface_body", "object_type", "field_definition", "public_field_definition", "private_property_identifier",
                        "generic_type", "nested_type_identifier", "accessibility_modifier",
                        "extends_clause", "implements_clause", "extends_type_clause", "type_identifier",
                        "type_annotation", "union_type", "required_parameter", "optional_parameter",
                        "jsx_element", "jsx_self_closing_element", "jsx_opening_element",
                        "non_null_expression", "array_type", "type_arguments", "as_expression", "function_type",
                        "parenthesized_type", "type_predicate_annotation", "object_type", "computed_property_name",
                        "internal_module", "module", "nested_identifier", "ambient_declaration", "enum_declaration",
                        "function_signature", "expression_statement", "index_signature",
                        "abstract_method_signature", "method_signature"},
      .dialect_fields = {"return_type", "type", "type_arguments"},
  };
  return table;
}

}  // namespace parser
