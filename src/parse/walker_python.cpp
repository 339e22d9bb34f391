// The Python walker table: classes with their simple bases, functions and
// methods (decorators and the framework role they imply), import statements
// and calls. A def is a method only directly in a class's body; one nested
// in another def is a function whose parent is the outer def.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/collection_text.h"
#include "base/text.h"
#include "parse/bound_names.h"
#include "parse/call_rules.h"
#include "parse/declaration_handlers.h"
#include "parse/python_docstring_types.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

// `@name` and `@a.b` call that name with the definition below them, where
// the definition stands (its class body, function or module: the caller
// the walk is in before it enters the definition). `@name(...)` is a call
// expression that the walk meets by itself.
void python_decorator_calls(Walk& walk, TSNode definition) {
  TSNode parent = ts_node_parent(definition);
  if (ts_node_is_null(parent) || std::string_view(ts_node_type(parent)) != "decorated_definition") return;
  uint32_t count = ts_node_named_child_count(parent);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode decorator = ts_node_named_child(parent, i);
    if (std::string_view(ts_node_type(decorator)) != "decorator" || ts_node_named_child_count(decorator) == 0) continue;
    TSNode expression = ts_node_named_child(decorator, 0);
    std::string_view kind = ts_node_type(expression);
    if (kind != "identifier" && kind != "attribute") continue;
    ParsedCall call;
    call.caller = walk.caller();
    call.callee = node_text(expression, walk.source());
    call.line = ts_node_start_point(expression).row + 1;
    walk.add_call(std::move(call));
  }
}

void python_class(Walk& walk, TSNode node) {
  python_decorator_calls(walk, node);
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Class));
  TSNode bases = child_by_field(node, "superclasses");
  if (!ts_node_is_null(bases)) {
    // Plain and dotted names are bases (models.Model, abc.ABC), and so is
    // the class a generic base subscripts (Base[T], typing.Generic[T]);
    // keywords (metaclass=...) and calls are not. A dotted base keeps its written
    // name and is matched to a class by its last part. The class also keeps
    // its dotted bases as written, for the call linker, which looks the
    // methods of `self` up through them.
    const std::size_t cls = walk.out().entities.size() - 1;
    uint32_t count = ts_node_child_count(bases);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode base = ts_node_child(bases, i);
      if (std::string_view(ts_node_type(base)) == "subscript") base = child_by_field(base, "value");
      if (ts_node_is_null(base)) continue;
      const std::string_view type = ts_node_type(base);
      if (type != "identifier" && type != "attribute") continue;
      ParsedEntity link = inheritance_entity(name, "extends", node_text(base, walk.source()), node);
      if (type == "attribute") {
        const std::string written = link.targets.front();
        walk.out().entities[cls].targets.push_back(written);
        link.targets.front() = written.substr(written.rfind('.') + 1);
      }
      walk.out().entities.push_back(std::move(link));
    }
  }
  walk.walk_children_with_scope(node, name);
}

// Whether the definition's innermost enclosing definition is a class: a
// def there is a method; a def inside another def is a function of its
// own, however deep.
bool defined_in_class(TSNode node) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    std::string_view kind = ts_node_type(up);
    if (kind == "class_definition") return true;
    if (kind == "function_definition") return false;
  }
  return false;
}

std::string python_class_text(TSNode node, std::string_view source);
std::string python_type_text_class(std::string_view text);
std::string python_collection_text(std::string_view text);
std::string python_tuple_parts_text(std::string_view text);
std::string python_annotation_type(TSNode node, std::string_view source);
std::vector<std::string_view> python_top_level_parts(std::string_view text, char separator);
std::string_view python_unquoted_annotation(std::string_view text);
std::string python_field_type(Walk& walk, const ParsedEntity* cls, std::string_view attribute);
const ParsedEntity* python_class_named(Walk& walk, std::string_view type);
std::string class_by_capital(TSNode value, std::string_view source, std::string_view own);
bool python_module_sees(Walk& walk, std::string_view type);
bool python_imported_class(Walk& walk, std::string_view name);
TSNode lone_assignment(TSNode statement);

// The text of the docstring of the def `definition` (its body's first
// statement, a string), without its quotes; "" when it has none.
std::string_view python_docstring(TSNode definition, std::string_view source) {
  TSNode body = child_by_field(definition, "body");
  if (ts_node_is_null(body) || ts_node_named_child_count(body) == 0) return {};
  TSNode statement = ts_node_named_child(body, 0);
  if (std::string_view(ts_node_type(statement)) != "expression_statement" || ts_node_named_child_count(statement) != 1)
    return {};
  TSNode string = ts_node_named_child(statement, 0);
  const uint32_t parts = ts_node_child_count(string);
  if (std::string_view(ts_node_type(string)) != "string" || parts < 2) return {};
  // Between the opening quotes (with any prefix) and the closing ones.
  const uint32_t from = ts_node_end_byte(ts_node_child(string, 0));
  const uint32_t to = ts_node_start_byte(ts_node_child(string, parts - 1));
  return to > from && to <= source.size() ? source.substr(from, to - from) : std::string_view();
}

// What a def's type comment says it returns (`# type: (Any) -> Buffer` on
// the line below its header, the form type checkers read in code written
// before annotations), as written; "" when it has none.
std::string_view python_type_comment_result(TSNode definition, std::string_view source) {
  TSNode body = child_by_field(definition, "body");
  if (ts_node_is_null(body)) return {};
  // (The comment lies before the body's first statement: the parser keeps
  // it in the body or, before that, in the def itself.)
  auto result_of = [&](TSNode comment) -> std::string_view {
    const uint32_t from = ts_node_start_byte(comment), to = ts_node_end_byte(comment);
    if (to > source.size() || to <= from) return {};
    std::string_view text = base::trim(source.substr(from, to - from));
    if (!text.starts_with('#')) return {};
    text = base::trim(text.substr(1));
    if (!text.starts_with("type:")) return {};
    text = base::trim(text.substr(5));
    if (!text.starts_with('(')) return {};
    const std::size_t arrow = text.rfind("->");
    return arrow == std::string_view::npos ? std::string_view() : base::trim(text.substr(arrow + 2));
  };
  for (TSNode holder : {definition, body})
    for (uint32_t i = 0; i < ts_node_child_count(holder); ++i) {
      TSNode child = ts_node_child(holder, i);
      if (ts_node_start_byte(child) >= ts_node_start_byte(body) && !ts_node_eq(holder, body)) break;
      if (std::string_view(ts_node_type(child)) != "comment") {
        if (ts_node_eq(holder, body)) break;
        continue;
      }
      if (std::string_view found = result_of(child); !found.empty()) return found;
    }
  return {};
}

// Whether a def's decorators make a context manager of its generator
// (`@contextmanager`, `@contextlib.asynccontextmanager`).
bool python_makes_manager(const std::vector<ParsedDecorator>& decorators) {
  return std::ranges::any_of(decorators, [](const ParsedDecorator& d) {
    const std::size_t dot = d.name.rfind('.');
    const std::string_view name = std::string_view(d.name).substr(dot == std::string::npos ? 0 : dot + 1);
    return name == "contextmanager" || name == "asynccontextmanager";
  });
}

// The return statements (or `yield`s, `kind` "yield") of a def's own body
// (none of a nested def, class or lambda), in order; no `yield from`.
void python_own_returns(TSNode node, std::vector<TSNode>& out, std::string_view wanted = "return_statement") {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "function_definition" || kind == "class_definition" || kind == "lambda" ||
        kind == "decorated_definition")
      continue;
    if (kind == wanted) {
      const bool delegated = ts_node_child_count(child) > 1 && std::string_view(ts_node_type(ts_node_child(child, 1))) == "from";
      if (!delegated) out.push_back(child);
    } else {
      python_own_returns(child, out, wanted);
    }
  }
}

// Whether `type`, a capitalised name a def returns a call or local of,
// is what the file defines or binds as something other than a class: a
// function of the file, a method through `self`/`cls`, a module-level
// variable or a def's parameter at its root. A method of the name binds
// no bare name in a def's body (software-properties' `def SourceEntry(
// self)` returns `SourceEntry(...)`, the class its file imports).
bool python_names_no_class(Walk& walk, std::string_view type) {
  const std::string root(type.substr(0, type.find('.')));
  if (root == "self" || root == "cls") return true;
  bool function = false, cls = false;
  for (const std::string& name : {std::string(type), root})
    for (std::size_t at : walk.entities_named(name)) {
      const ParsedEntity& e = walk.out().entities[at];
      if (e.kind == NodeKind::Class) cls = true;
      else if (e.kind == NodeKind::Function) function = true;
    }
  if (function && !cls) return true;
  if (root.size() == type.size()) return false;
  // `VALUES.core.x.Get` of `VALUES = _Sections()`: a chain through an
  // object, not a module's class.
  return std::ranges::any_of(walk.locals_named(root), [&](std::size_t at) {
    const ParsedLocal& local = (*walk.out().locals)[at];
    return local.scope == walk.input().display_path && !local.type.empty();
  });
}

// `logging.getLogger`, the text of a called function, in a file that
// imports the module `logging` whole (`import logging`, `import os.path`
// for `os.path.f`) and binds its name no other way: what that module's
// function gives, as python_module_call_mark keeps it
// ("\x1dlogging.getLogger"); "" for any other text. A capitalised last
// name is a class, no function.
std::string python_module_call_result(Walk& walk, std::string_view called) {
  const std::size_t dot = called.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view function = called.substr(dot + 1);
  const std::string root(called.substr(0, called.find('.')));
  if (!parser::is_identifier(function) || function.front() < 'a' || function.front() > 'z') return {};
  for (std::string_view rest = called.substr(0, dot); !rest.empty();) {
    const std::size_t next = rest.find('.');
    if (!parser::is_identifier(rest.substr(0, next))) return {};
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  if (!walk.entities_named(root).empty()) return {};
  if (walk.out().locals != nullptr &&
      std::ranges::any_of(walk.locals_named(root), [&](std::size_t at) {
        return (*walk.out().locals)[at].scope == walk.input().display_path;
      }))
    return {};
  std::string module;
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text)) {
      if (binding.local != root) continue;
      // (A name bound by `from m import x` may be a module or anything;
      // `import a.b as m` names the module otherwise than the call does,
      // which the file's own calls read as written.)
      if (!binding.member.empty() || binding.module != root) return {};
      module = root;
    }
  if (module.empty()) return {};
  return std::string(parser::python_module_call_mark()) + std::string(called);
}

// Whether the def `def` defines a class `name` in its own body (not in a
// def or class nested in it).
bool python_defines_class(Walk& walk, const ParsedEntity& def, std::string_view name) {
  for (std::size_t at : walk.entities_named(std::string(name))) {
    const ParsedEntity& e = walk.out().entities[at];
    if (e.kind == NodeKind::Class && e.parent == def.name && def.start_line < e.start_line && e.start_line <= def.end_line)
      return true;
  }
  return false;
}

bool python_binds_own_object(Walk& walk, TSNode definition, std::string_view name, std::uint64_t line);
std::optional<std::string> python_own_class_made(Walk& walk, TSNode node, TSNode function, TSNode arguments);

// The parts text of `return a, Foo(..)` (`value` a tuple of two parts or
// more): each part's class, the def's own local as last bound before the
// return or the class a call makes; "" when no part says one.
std::string python_returned_parts(Walk& walk, TSNode statement, TSNode value, const ParsedEntity& def) {
  const uint32_t count = ts_node_named_child_count(value);
  if (count < 2) return {};
  std::string text(parser::python_parts_mark());
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    TSNode part = ts_node_named_child(value, i);
    const std::string_view kind = ts_node_type(part);
    std::string type;
    if (kind == "call") {
      type = python_class_text(child_by_field(part, "function"), walk.source());
    } else if (kind == "identifier" && walk.out().locals != nullptr) {
      const std::string held = node_text(part, walk.source());
      const std::uint64_t line = ts_node_start_point(statement).row + 1;
      for (std::size_t at : walk.locals_named(held))
        if (const ParsedLocal& local = (*walk.out().locals)[at];
            local.scope == def.name && def.start_line < local.line && local.line <= line)
          type = local.type;
    } else if (kind == "list_splat" || kind == "parenthesized_list_splat") {
      // (`return a, *rest`: the parts after it are not counted.)
      return {};
    }
    if (!parser::python_class_name(type) || type.find_first_of("[]{}(),") != std::string::npos ||
        python_names_no_class(walk, type))
      type.clear();
    any = any || !type.empty();
    if (i > 0) text += ',';
    text += type;
  }
  return any ? text : std::string();
}

// Whether the file's class `heir` is its class `base` or derives from it
// through bases written by their plain names, each class the file's only
// one of its name (a dotted base is another module's class).
bool python_file_class_derives(Walk& walk, std::string_view heir, std::string_view base) {
  const auto lone_class = [&](std::string_view name) {
    return std::ranges::count_if(walk.out().entities, [&](const ParsedEntity& e) {
             return e.kind == NodeKind::Class && e.name == name;
           }) == 1;
  };
  if (!lone_class(base)) return false;
  std::vector<std::string> names{std::string(heir)};
  std::set<std::string> seen;
  while (!names.empty()) {
    std::string name = std::move(names.back());
    names.pop_back();
    if (name == base) return true;
    if (!seen.insert(name).second || seen.size() > 64 || !lone_class(name)) continue;
    for (const ParsedEntity& e : walk.out().entities)
      if (e.kind == NodeKind::Type && e.parent == name && e.targets.size() == 1 &&
          e.name == name + "::extends::" + e.targets.front())
        names.push_back(e.targets.front());
  }
  return false;
}

// What a def with no annotation returns, when its returns say so: the
// class each one that says anything makes or holds (`return Foo(...)`,
// `return root` of `root = RootLogger(...)`, a classmethod's `return
// cls(...)`), one class for all of them (or the one of them the others
// derive from); "" when none says or two disagree. A class by its capital, as classes are named: a call of a
// function says nothing of what it returns. Read once the def's body is
// walked, so that its own locals are known.
std::string python_inferred_return(Walk& walk, TSNode definition, const ParsedEntity& def) {
  // A classmethod's `return cls(...)` makes an object of its class.
  const bool class_method = def.kind == NodeKind::Method && def.parent && !def.parameters.empty() &&
                            std::ranges::any_of(def.decorators, [](const ParsedDecorator& d) { return d.name == "classmethod"; });
  // A plain method's first parameter is the object it runs on.
  const bool own_object = def.kind == NodeKind::Method && def.parent && !def.parameters.empty() && !class_method &&
                          std::ranges::none_of(def.decorators, [](const ParsedDecorator& d) { return d.name == "staticmethod"; });
  // A `@contextmanager` generator gives what it yields to the `with`
  // that enters it (`yield SSLStream(...)`).
  const bool manager = python_makes_manager(def.decorators);
  // A property's getter may give a class itself (`return zmq.Context`),
  // one in each branch: the classes, in the order returned.
  const bool property = own_object && std::ranges::any_of(def.decorators, [](const ParsedDecorator& d) {
    return parser::python_property_decorator(d.name);
  });
  std::vector<std::string> class_objects;
  const auto class_object = [&](TSNode value) {
    std::string text = python_class_text(value, walk.source());
    if (!python_class_name(text) || python_names_no_class(walk, text)) return std::string();
    const std::size_t dot = text.find('.');
    // (The file's class or an imported one; a module's class through the
    // module the file imports.)
    const bool known = dot == std::string::npos
                           ? python_class_named(walk, text) != nullptr || python_imported_class(walk, text)
                           : python_module_sees(walk, text.substr(0, dot));
    return known ? text : std::string();
  };
  std::vector<TSNode> returns;
  python_own_returns(child_by_field(definition, "body"), returns, manager ? "yield" : "return_statement");
  std::string found;
  // Classes other returns make beside `found`'s.
  std::vector<std::string> others;
  // `return resp, environ`: the class of each part, kept only where no
  // other return says a class (what a caller took before stays).
  std::string parts;
  bool parts_disagree = false;
  for (TSNode statement : returns) {
    if (ts_node_named_child_count(statement) != 1) continue;
    TSNode value = ts_node_named_child(statement, 0);
    const std::string_view kind = ts_node_type(value);
    if (kind == "expression_list" || kind == "tuple") {
      std::string text = python_returned_parts(walk, statement, value, def);
      if (text.empty()) continue;
      if (!parts.empty() && parts != text) parts_disagree = true;
      parts = std::move(text);
      continue;
    }
    std::string type;
    if (kind == "call") {
      TSNode function = child_by_field(value, "function");
      type = python_class_text(function, walk.source());
      // (Of whichever class it was called on, as `return self` is of the
      // object's: `Sub.create()` makes a Sub.)
      if (class_method && type == def.parameters.front().name) type = std::string(parser::python_self_type());
      // `return self.__class__(fp, ...)` or `return type(self)()` (email's
      // `Generator.clone`): a copy of the object's own class, as `cls()` is.
      else if (std::optional<std::string> made = python_own_class_made(walk, value, function, child_by_field(value, "arguments"));
               own_object && made && !made->empty() && !made->starts_with("super"))
        type = std::string(parser::python_self_type());
      // `return self.from_iterable(...)` (or a classmethod's `cls.m(...)`):
      // what that method of the class, read above this def, says it
      // returns (`return cls(it)` the object's own class again).
      else if (const std::string_view text = type; (own_object || class_method) && text.size() > def.parameters.front().name.size() + 1 &&
               text.starts_with(def.parameters.front().name + ".") &&
               parser::is_identifier(text.substr(def.parameters.front().name.size() + 1))) {
        const std::string_view method = text.substr(def.parameters.front().name.size() + 1);
        const ParsedEntity* callee = nullptr;
        for (std::size_t at : walk.entities_named(std::string(method)))
          if (const ParsedEntity& e = walk.out().entities[at];
              e.kind == NodeKind::Method && e.parent == def.parent && &e != &def && e.start_line < def.start_line)
            callee = &e;
        if (callee == nullptr || !callee->return_type) continue;
        type = *callee->return_type;
      }
      // `return from_stdlib_socket(sock)`: what the file's own function
      // (one of the name, read above this def) says it returns.
      else if (std::string_view(ts_node_type(function)) == "identifier" && !python_class_name(type)) {
        const ParsedEntity* callee = nullptr;
        int functions = 0;
        for (std::size_t at : walk.entities_named(type))
          if (const ParsedEntity& e = walk.out().entities[at]; e.kind == NodeKind::Function && !e.parent) {
            callee = &e;
            ++functions;
          }
        const bool shadowed = std::ranges::any_of(def.parameters, [&](const ParsedParameter& p) { return p.name == type; });
        if (functions != 1 || shadowed || callee == &def || !callee->return_type) continue;
        type = *callee->return_type;
      }
    } else if (kind == "identifier" && own_object && node_text(value, walk.source()) == def.parameters.front().name) {
      // `return self`: the object the method was called on, of whichever
      // class the caller reached it through.
      type = std::string(parser::python_self_type());
    } else if (kind == "attribute" && own_object) {
      // `return self._meta`, a property's usual body: what the class's
      // methods put in the field.
      TSNode object = child_by_field(value, "object");
      if (std::string_view(ts_node_type(object)) != "identifier" ||
          node_text(object, walk.source()) != def.parameters.front().name) {
        if (property)
          if (std::string cls = class_object(value); !cls.empty()) {
            if (std::ranges::find(class_objects, cls) == class_objects.end()) class_objects.push_back(std::move(cls));
            continue;
          }
        continue;
      }
      type = python_field_type(walk, python_class_named(walk, *def.parent),
                               node_text(child_by_field(value, "attribute"), walk.source()));
    } else if (kind == "identifier" && walk.out().locals != nullptr) {
      const std::string held = node_text(value, walk.source());
      // The def's own local as last bound before the return, else the
      // module's variable as last bound.
      const std::uint64_t line = ts_node_start_point(statement).row + 1;
      const ParsedLocal* own = nullptr;
      const ParsedLocal* module = nullptr;
      for (std::size_t at : walk.locals_named(held)) {
        const ParsedLocal& local = (*walk.out().locals)[at];
        if (local.scope == def.name && def.start_line < local.line && local.line <= line) own = &local;
        else if (local.scope == walk.input().display_path) module = &local;
      }
      if (own != nullptr) type = own->type;
      else if (module != nullptr) type = module->type;
      // `ret = cls()` (or `self.__class__()`) then `return ret`: the object
      // of whichever heir the method ran for, as `return cls()` is.
      if (own != nullptr && def.parent && type == *def.parent && python_binds_own_object(walk, definition, held, own->line))
        type = std::string(parser::python_self_type());
      // A factory's `return Validator` of the class it defines in its own
      // body (jsonschema's `create`, whose result `Draft7Validator =
      // create(...)` names): that class, whose methods its objects run,
      // also where the def rebinds the name to a decorated copy of it.
      if (!python_class_name(type) && python_defines_class(walk, def, held)) type = held;
    } else {
      continue;
    }
    // `return logging.getLogger(name)`, or a local bound so (kombu's
    // `get_logger`): what the imported module's function gives.
    if (std::string library = python_module_call_result(walk, type); !library.empty()) type = std::move(library);
    if (type == parser::python_self_type() || type.starts_with(parser::python_module_call_mark())) {
      if (!found.empty() && found != type) return {};
      found = std::move(type);
      continue;
    }
    if (!python_class_name(type)) continue;
    // A capitalised function's or method's result names no class
    // (`return Stringize(x)`, `return self.Get()`, `return VALUES.core.x.Get()`
    // of the module's variable), as the whole file now says.
    if (python_names_no_class(walk, type)) return {};
    if (!found.empty() && found != type) {
      if (std::ranges::find(others, type) == others.end()) others.push_back(std::move(type));
      continue;
    }
    found = std::move(type);
  }
  // Objects of several of the file's classes, one of them a base of all
  // the others (aptsources' `get_distro()` makes an Ubuntu, a Debian or a
  // plain Distribution): of that class, whose methods each of them has.
  if (!others.empty()) {
    others.push_back(found);
    const auto common = std::ranges::find_if(others, [&](const std::string& base) {
      return std::ranges::all_of(others, [&](const std::string& heir) { return python_file_class_derives(walk, heir, base); });
    });
    if (common == others.end()) return {};
    found = *common;
  }
  // (A getter giving classes and objects alike says nothing.)
  if (!class_objects.empty()) {
    if (!found.empty() || !parts.empty()) return {};
    if (class_objects.size() == 1) return class_objects.front();
    std::string either(parser::python_either_mark());
    for (std::size_t at = 0; at < class_objects.size(); ++at) either += (at ? "|" : "") + class_objects[at];
    return either;
  }
  if (found.empty() && !parts_disagree) return parts;
  return found;
}

// (The def's entity is the one its handler made, at the position it gave.)
void python_infer_return(Walk& walk, TSNode node) {
  if (walk.after_walk_tag() >= walk.out().entities.size()) return;
  ParsedEntity* def = &walk.out().entities[walk.after_walk_tag()];
  if (def->return_type) return;
  if (std::string inferred = python_inferred_return(walk, node, *def); !inferred.empty()) {
    def->return_type = std::move(inferred);
    def->return_type_inferred = true;
  }
}

// `def open_nursery() -> AbstractAsyncContextManager[Nursery]`, or a
// `@contextmanager` generator annotated `-> Iterator[Session]`: its call
// is a manager that is only ever entered, and `with open_nursery() as n`
// holds the class named inside; "" for any other annotation.
std::string python_managed_class(std::string_view text, const std::vector<ParsedDecorator>& decorators) {
  text = python_unquoted_annotation(text);
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos || !text.ends_with(']')) return {};
  std::string_view outer = base::trim(text.substr(0, open));
  outer = outer.substr(outer.rfind('.') == std::string_view::npos ? 0 : outer.rfind('.') + 1);
  static const NameSet managers{"ContextManager", "AsyncContextManager", "AbstractContextManager",
                                "AbstractAsyncContextManager"};
  static const NameSet generators{"Iterator", "Generator", "AsyncIterator", "AsyncGenerator"};
  const bool decorated = python_makes_manager(decorators);
  if (!managers.contains(outer) && !(decorated && generators.contains(outer))) return {};
  const std::vector<std::string_view> inner = python_top_level_parts(text.substr(open + 1, text.size() - open - 2), ',');
  return inner.empty() ? std::string() : python_type_text_class(inner.front());
}

// The `TypeVar(...)` call the module's own level binds `name` to (`_I =
// typing.TypeVar("_I", TextIO, BinaryIO)`), or null; `node` is any node of
// the module.
TSNode python_type_variable_call(TSNode node, std::string_view name, std::string_view source) {
  TSNode module = node;
  for (TSNode up = ts_node_parent(module); !ts_node_is_null(up); up = ts_node_parent(up)) module = up;
  for (std::uint32_t i = 0; i < ts_node_named_child_count(module); ++i) {
    TSNode statement = ts_node_named_child(module, i);
    if (std::string_view(ts_node_type(statement)) != "expression_statement" || ts_node_named_child_count(statement) == 0)
      continue;
    TSNode assignment = ts_node_named_child(statement, 0);
    if (std::string_view(ts_node_type(assignment)) != "assignment") continue;
    TSNode value = child_by_field(assignment, "right");
    if (node_text(child_by_field(assignment, "left"), source) != name || ts_node_is_null(value) ||
        std::string_view(ts_node_type(value)) != "call")
      continue;
    const std::string made = node_text(child_by_field(value, "function"), source);
    if (made == "TypeVar" || made.ends_with(".TypeVar")) return value;
  }
  return TSNode{};
}

// The value of `bound=` in the arguments of a `TypeVar(...)` call, or null.
TSNode python_type_variable_bound_value(TSNode arguments, std::string_view source) {
  for (std::uint32_t i = 1; !ts_node_is_null(arguments) && i < ts_node_named_child_count(arguments); ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    if (std::string_view(ts_node_type(argument)) == "keyword_argument" &&
        node_text(child_by_field(argument, "name"), source) == "bound")
      return child_by_field(argument, "value");
  }
  return TSNode{};
}

// Whether a method's return annotation is the very type variable its
// first parameter is annotated with (`self: T` then `-> T`, quoted or
// not): it returns the object it was called on. A type that is some class
// (`self: "Node" -> "Node"`) reads as that class already.
bool python_returns_own_receiver(TSNode function, std::string_view source) {
  const auto unquoted = [](std::string_view text) {
    text = base::trim(text);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
      text = base::trim(text.substr(1, text.size() - 2));
    return text;
  };
  TSNode annotation = child_by_field(function, "return_type");
  TSNode parameters = child_by_field(function, "parameters");
  if (ts_node_is_null(annotation) || ts_node_is_null(parameters) || ts_node_named_child_count(parameters) == 0)
    return false;
  TSNode first = ts_node_named_child(parameters, 0);
  const std::string_view first_kind = ts_node_type(first);
  if (first_kind != "typed_parameter" && first_kind != "typed_default_parameter") return false;
  const std::string declared = node_text(child_by_field(first, "type"), source);
  const std::string returned = node_text(annotation, source);
  std::string_view variable = unquoted(declared);
  // A classmethod's `cls: Type[T]` (zmq's `def instance(cls: Type[T]) ->
  // T`): an object of whichever class it was called on, as `cls()` is.
  for (std::string_view outer : {"Type[", "type[", "typing.Type["})
    if (variable.starts_with(outer) && variable.ends_with(']')) {
      variable = unquoted(variable.substr(outer.size(), variable.size() - outer.size() - 1));
      break;
    }
  if (!parser::is_identifier(variable) || variable != unquoted(returned)) return false;
  // The name is a type variable the module's own level makes (`T =
  // typing.TypeVar("T", ...)`); any other name is a class, which the
  // annotation reads as already.
  return !ts_node_is_null(python_type_variable_call(function, variable, source));
}

void python_function(Walk& walk, TSNode node) {
  python_decorator_calls(walk, node);
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  auto decorators = decorators_of(walk, node);
  auto role = framework_role_from_decorators(decorators);
  NodeKind kind = role && role->is_route()            ? NodeKind::Route
                  : walk.scope() && defined_in_class(node) ? NodeKind::Method
                                                           : NodeKind::Function;
  ParsedEntity e = entity_at(walk, node, name, kind);
  e.decorators = std::move(decorators);
  e.framework_role = std::move(role);
  e.parameters = extract_parameters(node, walk.source());
  // A def that is a statement of the module itself (decorated or not)
  // replaces the module's earlier functions of its name for good.
  if (kind == NodeKind::Function && !walk.scope()) {
    TSNode statement = ts_node_parent(node);
    if (!ts_node_is_null(statement) && std::string_view(ts_node_type(statement)) == "decorated_definition")
      statement = ts_node_parent(statement);
    if (!ts_node_is_null(statement) && std::string_view(ts_node_type(statement)) == "module")
      for (std::size_t index : walk.entities_named(name))
        if (ParsedEntity& earlier = walk.out().entities[index];
            earlier.kind == NodeKind::Function && !earlier.parent && earlier.start_line < e.start_line)
          earlier.replaced_below = true;
  }
  // `def getLogger(name) -> VerboseLogger`: what a call of it holds
  // (`Any`, `object` and `Self` say nothing of that).
  TSNode annotation = child_by_field(node, "return_type");
  std::string returned = python_managed_class(node_text(annotation, walk.source()), e.decorators);
  if (returned.empty()) returned = python_class_text(annotation, walk.source());
  const std::string_view last = std::string_view(returned).substr(returned.rfind('.') + 1);
  if (!returned.empty() && last != "Any" && last != "object" && last != "Self") e.return_type = std::move(returned);
  // `-> t.List["Parameter"]`, `-> Iterator[Node]`: what a loop over the
  // result holds. Kept as a collection's mark, which names no class (and,
  // as inferred, no type the def uses beyond what it did before).
  if (!e.return_type && returned.empty() && !ts_node_is_null(annotation))
    if (std::string collection = python_collection_text(node_text(annotation, walk.source())); !collection.empty()) {
      e.return_type = std::move(collection);
      e.return_type_inferred = true;
    }
  // `-> Tuple[Name, Rdataset]`: the class of each part, for the names a
  // caller takes them apart into.
  if (!e.return_type && returned.empty() && !ts_node_is_null(annotation))
    if (std::string parts = python_tuple_parts_text(node_text(annotation, walk.source())); !parts.empty()) {
      e.return_type = std::move(parts);
      e.return_type_inferred = true;
    }
  // `:rtype: pkg.futures.TransferFuture` in a def without an annotation:
  // what the docstring declares it returns, read as the returns would be
  // (inferred: it names no type the def's signature uses).
  if (!e.return_type && ts_node_is_null(annotation))
    if (std::string declared = python_type_text_class(python_docstring_result_type(python_docstring(node, walk.source())));
        parser::python_class_name(declared)) {
      e.return_type = std::move(declared);
      e.return_type_inferred = true;
    }
  // So does a type comment, `# type: (Any) -> Messagebuffer` (`Any`,
  // `None` and the like say nothing of a class).
  if (!e.return_type && ts_node_is_null(annotation))
    if (std::string declared = python_type_text_class(python_type_comment_result(node, walk.source()));
        parser::python_class_name(declared)) {
      static const NameSet says_nothing{"Any", "None", "object", "Self", "NoReturn", "Text", "AnyStr"};
      if (!says_nothing.contains(std::string_view(declared).substr(declared.rfind('.') + 1))) {
        e.return_type = std::move(declared);
        e.return_type_inferred = true;
      }
    }
  // `def __enter__(self: T) -> T` with `T = TypeVar("T", bound="Client")`:
  // the way to say `-> Self` before typing had it.
  const bool returns_receiver = last == "Self" || (kind == NodeKind::Method && python_returns_own_receiver(node, walk.source()));
  const bool annotated = e.return_type.has_value() || returns_receiver;
  // A method's `-> Self` is the object it was called on, as `return self`
  // says (kept as the same mark; it names no class the method uses).
  if (returns_receiver && kind == NodeKind::Method) {
    e.return_type = std::string(parser::python_self_type());
    e.return_type_inferred = true;
  }
  // The parameter list keeps no defaulted parameter (what the arity of a
  // call is fitted to), and a result read as a collection or a tuple keeps
  // only its mark: their types are still ones the def's signature names.
  if (TSNode parameters = child_by_field(node, "parameters"); !ts_node_is_null(parameters))
    for (uint32_t i = 0; i < ts_node_named_child_count(parameters); ++i)
      if (TSNode parameter = ts_node_named_child(parameters, i);
          std::string_view(ts_node_type(parameter)) == "typed_default_parameter")
        if (TSNode type = child_by_field(parameter, "type"); !ts_node_is_null(type))
          e.written_annotations.push_back(node_text(type, walk.source()));
  if (!ts_node_is_null(annotation) && (!e.return_type || e.return_type_inferred))
    e.written_annotations.push_back(node_text(annotation, walk.source()));
  walk.out().entities.push_back(std::move(e));
  const std::size_t at = walk.out().entities.size() - 1;
  walk.walk_children_with_scope(node, name);
  if (!annotated && (kind == NodeKind::Function || kind == NodeKind::Method))
    walk.after_walk(python_infer_return, node, at);
}

// The typing module's generics and the forms that stand for no class of
// their own: `List[Foo]` holds a list, not a Foo, and `Callable[..., Foo]`
// is called, not asked for methods. (Read before, as now, as no class.)
bool python_typing_container(std::string_view name) {
  static const NameSet names{"List", "Dict", "Set", "FrozenSet", "Tuple", "Type", "Sequence", "MutableSequence",
                             "Mapping", "MutableMapping", "Iterable", "Iterator", "Generator", "AsyncIterator",
                             "AsyncIterable", "AsyncGenerator", "Callable", "Awaitable", "Coroutine", "Collection",
                             "Container", "Literal", "Union", "DefaultDict", "OrderedDict", "Counter", "Deque",
                             "ChainMap", "AbstractSet", "MutableSet", "KeysView", "ValuesView", "ItemsView",
                             "ContextManager", "AsyncContextManager", "Pattern", "Match", "IO", "TextIO", "BinaryIO",
                             "Protocol", "Generic", "TypeGuard", "Concatenate", "Required", "NotRequired", "Unpack",
                             "Any", "Self", "Never", "NoReturn"};
  return names.contains(name);
}

// `text` cut at each `separator` outside brackets, each piece trimmed.
// An annotation's text, trimmed, without the quotes of a forward reference
// (`"Reader | None"` reads as `Reader | None`).
std::string_view python_unquoted_annotation(std::string_view text) {
  text = base::trim(text);
  if (text.size() > 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = base::trim(text.substr(1, text.size() - 2));
  return text;
}

std::vector<std::string_view> python_top_level_parts(std::string_view text, char separator) {
  std::vector<std::string_view> parts = base::split_outside_brackets(text, separator);
  for (std::string_view& part : parts) part = base::trim(part);
  return parts;
}

bool python_dotted_name(std::string_view text) {
  return !text.empty() && !text.starts_with('.') && !text.ends_with('.') && !(text.front() >= '0' && text.front() <= '9') &&
         std::ranges::all_of(text, [](char c) {
           return c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// The class a type written as text names (a forward reference's text, a
// subscripted annotation): `Foo`, `mod.Foo`, `Optional[Foo]`, `Foo | None`,
// `Union[Foo, None]`, and a generic class of the project's, `Deferred[_T]`
// (an object of the generic class itself); "" when it names none, or
// several.
std::string python_type_text_class(std::string_view text);

// Whether a member of a union holds no object with methods of the
// project's: None, a built-in scalar or collection, one of typing's
// containers. `Any` and `object` may be anything.
bool python_union_member_of_builtins(std::string_view text) {
  text = base::trim(text);
  if (text == "None") return true;
  const std::string_view outer = text.substr(0, text.find('['));
  const std::string_view last = outer.substr(outer.rfind('.') == std::string_view::npos ? 0 : outer.rfind('.') + 1);
  if (last == "Any" || last == "object" || last == "Self") return false;
  static const NameSet builtins{"str", "bytes", "bytearray", "int", "float", "complex", "bool", "list", "dict",
                                "tuple", "set", "frozenset", "type"};
  return builtins.contains(last) || python_typing_container(last);
}

// The class a union names when one member alone can be an object of a
// class (`ContentRange | str | None`, `Union[Foo, bytes]`): a call on it
// that runs a method of the project's runs that class's; "" when none or
// several members are classes.
std::string python_union_class(const std::vector<std::string_view>& members) {
  std::string_view one;
  for (std::string_view member : members) {
    if (python_union_member_of_builtins(member)) continue;
    if (!one.empty()) return {};
    one = member;
  }
  return one.empty() ? std::string() : python_type_text_class(one);
}

std::string python_type_text_class(std::string_view text) {
  text = base::trim(text);
  // A forward reference inside another type (`t.Optional["BaseLoader"]`,
  // `Union["Node", None]`) names its class as the bare name would.
  if (text.size() > 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = base::trim(text.substr(1, text.size() - 2));
  if (text.empty()) return {};
  if (std::vector<std::string_view> either = python_top_level_parts(text, '|'); either.size() >= 2)
    return python_union_class(either);
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) return python_dotted_name(text) ? std::string(text) : std::string();
  if (!text.ends_with(']')) return {};
  const std::string_view outer = base::trim(text.substr(0, open));
  if (!python_dotted_name(outer)) return {};
  const std::string_view last = outer.substr(outer.rfind('.') == std::string_view::npos ? 0 : outer.rfind('.') + 1);
  const std::vector<std::string_view> inner = python_top_level_parts(text.substr(open + 1, text.size() - open - 2), ',');
  if (last == "Optional" && inner.size() == 1) return python_type_text_class(inner[0]);
  if (last == "Union" && inner.size() >= 2) return python_union_class(inner);
  if ((last == "Annotated" || last == "ClassVar" || last == "Final") && !inner.empty())
    return python_type_text_class(inner[0]);
  // A class by its capital, as classes are named (`list[int]` and the
  // typing module's containers hold no object of the project's).
  if (python_typing_container(last) || !(last.front() >= 'A' && last.front() <= 'Z')) return {};
  return std::string(outer);
}

std::string python_class_object_text(std::string_view text);

// `list[Foo]`, `t.Iterator["Node"]`, `Optional[Sequence[Foo]]`: "[]Foo";
// `dict[str, list[Rule]]`: "{}[]Rule" (see python_sequence_mark); "" for
// any other text, or when the element names no class a call could use
// (`Any`, `object`, a type variable `T`).
// The parts text of a tuple annotation of fixed parts (`Tuple[Name, int]`,
// `tuple[A, B]`): each part's class, "" where it names none; "" when no
// part does or the annotation is no such tuple.
std::string python_tuple_parts_text(std::string_view text) {
  text = base::trim(text);
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos || !text.ends_with(']')) return {};
  std::string_view outer = base::trim(text.substr(0, open));
  outer = outer.substr(outer.rfind('.') == std::string_view::npos ? 0 : outer.rfind('.') + 1);
  if (outer != "tuple" && outer != "Tuple") return {};
  const std::vector<std::string_view> inner = python_top_level_parts(text.substr(open + 1, text.size() - open - 2), ',');
  if (inner.size() < 2) return {};
  std::string out(parser::python_parts_mark());
  bool any = false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const std::string_view written = base::trim(inner[i]);
    if (written == "...") return {};
    // (A part written as a collection, `Dict[str, str]`, says no class.)
    std::string cls = written.find('[') == std::string_view::npos ? python_type_text_class(written) : std::string();
    if (cls.empty() && written.size() > 2 && (written.front() == '"' || written.front() == '\'') && written.back() == written.front())
      cls = python_type_text_class(written.substr(1, written.size() - 2));
    const std::string_view last = std::string_view(cls).substr(cls.rfind('.') == std::string::npos ? 0 : cls.rfind('.') + 1);
    if (!parser::python_class_name(cls) || last == "Any" || cls.find_first_of("[](),") != std::string::npos) cls.clear();
    any = any || !cls.empty();
    if (i > 0) out += ',';
    out += cls;
  }
  return any ? out : std::string();
}

std::string python_collection_text(std::string_view text) {
  text = python_unquoted_annotation(text);
  if (text.empty()) return {};
  if (std::vector<std::string_view> either = python_top_level_parts(text, '|'); either.size() > 1) {
    if (either.size() != 2) return {};
    if (either[1] == "None") return python_collection_text(either[0]);
    if (either[0] == "None") return python_collection_text(either[1]);
    return {};
  }
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos || !text.ends_with(']')) return {};
  std::string_view outer = base::trim(text.substr(0, open));
  if (!python_dotted_name(outer)) return {};
  outer = outer.substr(outer.rfind('.') == std::string_view::npos ? 0 : outer.rfind('.') + 1);
  const std::vector<std::string_view> inner = python_top_level_parts(text.substr(open + 1, text.size() - open - 2), ',');
  if (inner.empty()) return {};
  if ((outer == "Optional" && inner.size() == 1) || outer == "Annotated" || outer == "Final" || outer == "ClassVar")
    return python_collection_text(inner[0]);
  if (outer == "Union" && inner.size() == 2) {
    if (inner[1] == "None") return python_collection_text(inner[0]);
    if (inner[0] == "None") return python_collection_text(inner[1]);
    return {};
  }
  // An element: a class, a collection itself, or a class held itself
  // (`dict[bytes, Type[Key]]`, whose values' classmethods are Key's).
  auto element = [](std::string_view written) -> std::string {
    std::string cls = python_type_text_class(written);
    if (cls.empty() && written.size() > 2 && (written.front() == '"' || written.front() == '\'') && written.back() == written.front())
      cls = python_type_text_class(written.substr(1, written.size() - 2));
    if (cls.empty()) {
      std::string held = python_collection_text(written);
      return held.empty() ? python_class_object_text(written) : held;
    }
    const std::string_view last = std::string_view(cls).substr(cls.rfind('.') == std::string::npos ? 0 : cls.rfind('.') + 1);
    if (last == "Any" || last == "object" || std::ranges::none_of(last, [](char c) { return c >= 'a' && c <= 'z'; }))
      return {};
    return cls;
  };
  static const NameSet sequences{"list", "List", "Sequence", "MutableSequence", "Iterable", "Iterator", "Generator",
                                 "AsyncIterator", "AsyncIterable", "AsyncGenerator", "set", "Set", "frozenset",
                                 "FrozenSet", "AbstractSet", "MutableSet", "Collection", "Deque", "deque", "KeysView",
                                 "ValuesView", "Reversible"};
  static const NameSet mappings{"dict", "Dict", "Mapping", "MutableMapping", "DefaultDict", "defaultdict", "OrderedDict"};
  // (`tuple[Foo, ...]` is a sequence; a tuple of fixed parts is not one type.)
  const bool tuple = (outer == "tuple" || outer == "Tuple") && inner.size() == 2 && inner[1] == "...";
  if (sequences.contains(outer) || tuple) {
    std::string held = element(inner[0]);
    return held.empty() ? std::string() : std::string(parser::python_sequence_mark()) + held;
  }
  if (mappings.contains(outer) && inner.size() == 2) {
    std::string held = element(inner[1]);
    return held.empty() ? std::string() : std::string(parser::python_mapping_mark()) + held;
  }
  return {};
}

// The class an annotation says the name holds itself, not an object of
// (`binding: ClassVar[Type[KeyBinding]]`, `factory: type[Foo] | None`):
// a method called on it is that class's, as on its objects; "" for any
// other text.
std::string python_class_object_text(std::string_view text) {
  text = python_unquoted_annotation(text);
  if (std::vector<std::string_view> either = python_top_level_parts(text, '|'); either.size() == 2) {
    if (either[1] == "None") return python_class_object_text(either[0]);
    if (either[0] == "None") return python_class_object_text(either[1]);
    return {};
  }
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos || !text.ends_with(']')) return {};
  const std::string_view outer = base::trim(text.substr(0, open));
  if (!python_dotted_name(outer)) return {};
  const std::string_view last = outer.substr(outer.rfind('.') == std::string_view::npos ? 0 : outer.rfind('.') + 1);
  const std::vector<std::string_view> inner = python_top_level_parts(text.substr(open + 1, text.size() - open - 2), ',');
  if (inner.size() != 1) return {};
  if (last == "ClassVar" || last == "Final" || last == "Optional") return python_class_object_text(inner[0]);
  if (last != "Type" && last != "type") return {};
  std::string_view held = inner[0];
  if (held.size() > 2 && (held.front() == '"' || held.front() == '\'') && held.back() == held.front())
    held = held.substr(1, held.size() - 2);
  // (`Type[Any]`, `type[T]` of a type variable: no class of the project's.)
  std::string cls = held.find('[') == std::string_view::npos ? python_type_text_class(held) : std::string();
  const std::string_view name = std::string_view(cls).substr(cls.rfind('.') == std::string::npos ? 0 : cls.rfind('.') + 1);
  if (name == "Any" || name == "object" || std::ranges::none_of(name, [](char c) { return c >= 'a' && c <= 'z'; }))
    return {};
  return cls;
}

// What an annotation says the name holds: its class, else a collection's
// mark (python_collection_text), else the class it holds itself.
std::string python_annotation_type(TSNode node, std::string_view source) {
  if (ts_node_is_null(node)) return {};
  std::string type = python_class_text(node, source);
  if (type.empty()) type = python_collection_text(node_text(node, source));
  if (type.empty()) type = python_class_object_text(node_text(node, source));
  return type;
}

// What a value declared by the annotation `annotation` holds, as
// python_annotation_type reads it, and also when the annotation names no
// class of its own but says the value is none of the project's objects,
// so that its methods (`self.aw.__await__()`) are not taken for the file's
// methods of the name:
// - a type variable of the module (`self.reader: _I`) holds what its bound
//   names (`bound=SupportsClose`), or its first constraint when every
//   constraint is one of typing's (`TextIO, BinaryIO`);
// - `typing.Awaitable[T]`, `ContextManager[T]`, `IO[str]` are the library's
//   objects, kept by the generic's name, which no project class has.
std::string python_declared_type(TSNode annotation, std::string_view source) {
  std::string type = python_annotation_type(annotation, source);
  if (ts_node_is_null(annotation)) return type;
  if (parser::is_identifier(type))
    if (TSNode made = python_type_variable_call(annotation, type, source); !ts_node_is_null(made)) {
      TSNode arguments = child_by_field(made, "arguments");
      std::vector<TSNode> constraints;
      for (std::uint32_t i = 1; !ts_node_is_null(arguments) && i < ts_node_named_child_count(arguments); ++i) {
        TSNode argument = ts_node_named_child(arguments, i);
        if (std::string_view(ts_node_type(argument)) != "keyword_argument") constraints.push_back(argument);
      }
      if (TSNode bound = python_type_variable_bound_value(arguments, source); !ts_node_is_null(bound))
        return python_class_text(bound, source);
      const bool typing_only = !constraints.empty() && std::ranges::all_of(constraints, [&](TSNode constraint) {
        const std::string text = node_text(constraint, source);
        return parser::is_identifier(std::string_view(text).substr(text.rfind('.') + 1)) &&
               python_typing_container(std::string_view(text).substr(text.rfind('.') + 1));
      });
      return typing_only ? node_text(constraints.front(), source) : type;
    }
  if (!type.empty()) return type;
  TSNode written = annotation;
  if (std::string_view(ts_node_type(written)) == "type" && ts_node_named_child_count(written) == 1)
    written = ts_node_named_child(written, 0);
  const std::string_view kind = ts_node_type(written);
  const std::string head = kind == "subscript"      ? node_text(child_by_field(written, "value"), source)
                           : kind == "generic_type" ? node_text(ts_node_named_child(written, 0), source)
                                                    : node_text(written, source);
  static const NameSet library_objects{"Awaitable", "Coroutine",           "ContextManager", "AsyncContextManager",
                                       "IO",        "TextIO",              "BinaryIO"};
  const std::string_view last = std::string_view(head).substr(head.rfind('.') + 1);
  return library_objects.contains(last) && (head == last || head.starts_with("typing.") || head.starts_with("t."))
             ? head
             : std::string();
}

// Names bound by variables: a parameter or local that is called calls what
// it holds. Module-level ones belong to the file.
// The class a call constructs or a type names, as written: `Foo` of
// `Foo(...)`, `mod.Foo` of `mod.Foo(...)`.
std::string python_class_text(TSNode node, std::string_view source) {
  if (ts_node_is_null(node)) return {};
  std::string_view kind = ts_node_type(node);
  if (kind == "type" && ts_node_named_child_count(node) == 1) return python_class_text(ts_node_named_child(node, 0), source);
  if (kind == "identifier" || kind == "attribute") return node_text(node, source);
  // A forward reference, `options: "ConsoleOptions"`, names the class too.
  if (kind == "string") {
    std::string text = node_text(node, source);
    if (text.size() > 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
      return python_type_text_class(std::string_view(text).substr(1, text.size() - 2));
    return {};
  }
  // `Optional[Foo]` and `Foo | None` hold a Foo whenever they hold anything.
  if (kind == "generic_type" && ts_node_named_child_count(node) == 2) {
    TSNode outer = ts_node_named_child(node, 0);
    TSNode parameters = ts_node_named_child(node, 1);
    if (node_text(outer, source) == "Optional" && ts_node_named_child_count(parameters) == 1)
      return python_class_text(ts_node_named_child(parameters, 0), source);
  }
  if (kind == "subscript" && ts_node_named_child_count(node) == 2) {
    std::string outer = node_text(child_by_field(node, "value"), source);
    if (outer == "Optional" || outer == "typing.Optional")
      return python_class_text(child_by_field(node, "subscript"), source);
  }
  const bool either = kind == "union_type" || (kind == "binary_operator" &&
                                               node_text(child_by_field(node, "operator"), source) == "|");
  if (either && ts_node_named_child_count(node) == 2) {
    TSNode left = ts_node_named_child(node, 0);
    TSNode right = ts_node_named_child(node, 1);
    if (node_text(right, source) == "None") return python_class_text(left, source);
    if (node_text(left, source) == "None") return python_class_text(right, source);
  }
  // `ContentRange | str | None`: the one member that can be an object of
  // a class, as the text says.
  if (either) return python_type_text_class(node_text(node, source));
  // `Deferred[_T]`, `Union[Foo, None]`: read as the text says.
  if (kind == "generic_type" || kind == "subscript") return python_type_text_class(node_text(node, source));
  return {};
}

// The built-in type a literal makes (`[]`, `{}`, `""`, a comprehension).
std::string_view python_literal_type(TSNode node) {
  if (ts_node_is_null(node)) return {};
  std::string_view kind = ts_node_type(node);
  if (kind == "list" || kind == "list_comprehension") return "list";
  if (kind == "dictionary" || kind == "dictionary_comprehension") return "dict";
  if (kind == "set" || kind == "set_comprehension") return "set";
  if (kind == "string" || kind == "concatenated_string") return "str";
  if (kind == "tuple") return "tuple";
  return {};
}

// The class the docstring of the def around the parameters `node`
// declares for the parameter `name` (`:type osutil: pkg.utils.OSUtils`),
// as an annotation would name it; "" when it declares none that names a
// class (`list of callbacks`, `dict`).
std::string python_docstring_parameter_class(TSNode node, std::string_view name, std::string_view source) {
  TSNode def = ts_node_parent(node);
  if (ts_node_is_null(def) || std::string_view(ts_node_type(def)) != "function_definition") return {};
  const std::string_view declared = python_docstring_parameter_type(python_docstring(def, source), name);
  std::string type = python_type_text_class(declared);
  return parser::python_class_name(type) ? type : std::string();
}

// What a parameter with no annotation holds by its default, evaluated
// where the def stands: an object the default makes (`lparen=LParen()`,
// a class's or a function's result) or the module's object the default
// names (`policy=compat32` of `from email._policybase import compat32`,
// or the file's own `compat32 = Compat32()`), by the class it reads as;
// "" for a literal, None, a class itself (`cls=JSONDecoder` holds the
// class, not an object of it) and whatever says no class.
std::string python_default_type(Walk& walk, TSNode value) {
  if (ts_node_is_null(value)) return {};
  const std::string_view kind = ts_node_type(value);
  if (kind == "call") {
    std::string made = python_class_text(child_by_field(value, "function"), walk.source());
    return parser::is_identifier(made) || python_dotted_name(made) ? made : std::string();
  }
  if (kind != "identifier") return {};
  const std::string name = node_text(value, walk.source());
  if (parser::python_class_name(name)) return {};
  const std::string_view module = walk.input().display_path;
  if (walk.out().locals != nullptr)
    for (auto bound = walk.out().locals->rbegin(); bound != walk.out().locals->rend(); ++bound)
      if (bound->scope == module && bound->name == name)
        return parser::python_class_name(bound->type) && !parser::python_collection_type(bound->type) ? bound->type
                                                                                                     : std::string();
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == name && !binding.member.empty()) return name;
  return {};
}

// The generic a module-level type alias stands for, where an annotation
// names one of its file (`_PEMMap = Dict[bytes, Type['SSHKey']]`, then
// `_pem_map: _PEMMap = {}`): the alias's right side, null when the name is
// no such alias, or the module binds it more than once (which one an
// annotation sees depends on when it runs).
TSNode python_module_type_alias(TSNode annotation, std::string_view source) {
  TSNode written = annotation;
  if (!ts_node_is_null(written) && std::string_view(ts_node_type(written)) == "type" && ts_node_named_child_count(written) == 1)
    written = ts_node_named_child(written, 0);
  if (ts_node_is_null(written) || std::string_view(ts_node_type(written)) != "identifier") return TSNode{};
  const std::string name = node_text(written, source);
  TSNode module = written;
  while (!ts_node_is_null(ts_node_parent(module))) module = ts_node_parent(module);
  TSNode found{};
  for (TSNode statement = ts_node_named_child(module, 0); !ts_node_is_null(statement);
       statement = ts_node_next_named_sibling(statement)) {
    if (std::string_view(ts_node_type(statement)) != "expression_statement" || ts_node_named_child_count(statement) != 1)
      continue;
    TSNode assignment = ts_node_named_child(statement, 0);
    if (std::string_view(ts_node_type(assignment)) != "assignment") continue;
    TSNode left = child_by_field(assignment, "left");
    if (std::string_view(ts_node_type(left)) != "identifier" || node_text(left, source) != name) continue;
    if (!ts_node_is_null(found)) return TSNode{};
    TSNode right = child_by_field(assignment, "right");
    if (ts_node_is_null(right)) return TSNode{};
    // (`Either = Reader | Writer` as much as `Either = Union[Reader, Writer]`.)
    const std::string_view kind = ts_node_type(right);
    if (kind != "subscript" &&
        !(kind == "binary_operator" && node_text(child_by_field(right, "operator"), source) == "|"))
      return TSNode{};
    found = right;
  }
  return found;
}

std::vector<std::string> python_union_classes(std::string_view text);

// The module variable's type text (python_union_alias_mark) of a value
// that is a union of classes (`Union[Reader, Writer]`, `Reader | Writer`,
// `Optional[Union['Reader', Writer]]`); "" for any other value.
std::string python_union_alias_text(TSNode value, std::string_view source) {
  if (ts_node_is_null(value)) return {};
  const std::string_view kind = ts_node_type(value);
  if (kind != "subscript" && !(kind == "binary_operator" && node_text(child_by_field(value, "operator"), source) == "|"))
    return {};
  std::vector<std::string> members = python_union_classes(node_text(value, source));
  // `TextType = Union[str, "Text"]`, `MaybeNode = Optional[Node]`: one
  // class beside values of built-in types, whose methods a call on an
  // object declared so runs where it runs one of the project's. (A
  // subscript of anything else, `CONFIG["key"]`, is no type.)
  // (A name in capitals alone is a constant, `READ | WRITE` no type.)
  const auto class_like = [](const std::string& name) {
    const std::string_view last = std::string_view(name).substr(name.rfind('.') + 1);
    return parser::python_class_name(name) && std::ranges::any_of(last, [](char c) { return c >= 'a' && c <= 'z'; });
  };
  if (members.empty() && kind == "subscript") {
    const std::string outer = node_text(child_by_field(value, "value"), source);
    const std::string_view last = std::string_view(outer).substr(outer.rfind('.') + 1);
    if (last == "Union" || last == "Optional")
      if (std::string lone = python_type_text_class(node_text(value, source)); class_like(lone))
        members.push_back(std::move(lone));
  } else if (members.empty()) {
    if (std::string lone = python_type_text_class(node_text(value, source)); class_like(lone))
      members.push_back(std::move(lone));
  }
  if (members.empty()) return {};
  std::string text(parser::python_union_alias_mark());
  for (std::size_t i = 0; i < members.size(); ++i) text += (i > 0 ? "|" : "") + members[i];
  return text;
}

// What an annotation declares, as python_declared_type reads it, through
// a module-level alias of its file when it names one.
std::string python_declared_type_through_alias(TSNode annotation, std::string_view source) {
  if (TSNode alias = python_module_type_alias(annotation, source); !ts_node_is_null(alias))
    if (std::string type = python_declared_type(alias, source); !type.empty()) return type;
  return python_declared_type(annotation, source);
}

void python_parameters(Walk& walk, TSNode node) {
  walk.bind_locals(node, node);
  // A parameter's annotation says what it holds (`x: Foo`); a parameter
  // without one, what the def's docstring declares of it.
  uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(node, i);
    std::string_view kind = ts_node_type(parameter);
    if (kind == "identifier" || kind == "default_parameter") {
      TSNode name = kind == "identifier" ? parameter : child_by_field(parameter, "name");
      if (ts_node_is_null(name) || std::string_view(ts_node_type(name)) != "identifier") continue;
      const std::string named = node_text(name, walk.source());
      std::string type = python_docstring_parameter_class(node, named, walk.source());
      if (type.empty() && kind == "default_parameter") type = python_default_type(walk, child_by_field(parameter, "value"));
      if (!type.empty()) walk.bind_local(named, node, std::move(type));
      continue;
    }
    if (kind != "typed_parameter" && kind != "typed_default_parameter") continue;
    std::string type = python_declared_type_through_alias(child_by_field(parameter, "type"), walk.source());
    TSNode name = kind == "typed_parameter" ? first_child_of_kind(parameter, "identifier") : child_by_field(parameter, "name");
    if (!type.empty() && !ts_node_is_null(name)) walk.bind_local(node_text(name, walk.source()), node, std::move(type));
  }
}

// The def whose body `node` is in, not across a class or lambda between
// them (their names are not the def's parameters); null when there is none.
TSNode python_enclosing_def(TSNode node) {
  TSNode def = ts_node_parent(node);
  while (!ts_node_is_null(def) && std::string_view(ts_node_type(def)) != "function_definition") {
    const std::string_view kind = ts_node_type(def);
    if (kind == "class_definition" || kind == "lambda") return TSNode{};
    def = ts_node_parent(def);
  }
  return def;
}

// The annotation of the parameter `name` of `def`; null when the def
// (null itself) has no such parameter or it has none.
TSNode python_parameter_type(Walk& walk, TSNode def, std::string_view name) {
  if (ts_node_is_null(def)) return TSNode{};
  TSNode parameters = child_by_field(def, "parameters");
  TSNode found{};
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    const std::string_view kind = ts_node_type(parameter);
    if (kind != "typed_parameter" && kind != "typed_default_parameter") continue;
    TSNode named = kind == "typed_parameter" ? first_child_of_kind(parameter, "identifier") : child_by_field(parameter, "name");
    if (!ts_node_is_null(named) && node_text(named, walk.source()) == name) {
      found = child_by_field(parameter, "type");
      break;
    }
  }
  return found;
}

// The class the annotation of the parameter `name` of the def around
// `node` names (`layout: Layout | None = None`), as written; "" when that
// def has no such parameter or its annotation names no class.
std::string python_parameter_annotation(Walk& walk, TSNode node, std::string_view name) {
  TSNode annotation = python_parameter_type(walk, python_enclosing_def(node), name);
  return ts_node_is_null(annotation) ? std::string() : python_declared_type_through_alias(annotation, walk.source());
}

// Whether `name` is a parameter of the def around `node` that says nothing
// of what it holds: no annotation, and not a method's own first parameter
// (`self`, `cls`). What calling it, or a method of it, gives is unknown.
bool python_untyped_parameter(TSNode node, std::string_view name, std::string_view source) {
  TSNode def = python_enclosing_def(node);
  if (ts_node_is_null(def)) return false;
  TSNode parameters = child_by_field(def, "parameters");
  const uint32_t count = ts_node_named_child_count(parameters);
  TSNode holder = ts_node_parent(def);
  if (!ts_node_is_null(holder) && std::string_view(ts_node_type(holder)) == "decorated_definition")
    holder = ts_node_parent(holder);
  const bool method = !ts_node_is_null(holder) && !ts_node_is_null(ts_node_parent(holder)) &&
                      std::string_view(ts_node_type(ts_node_parent(holder))) == "class_definition";
  bool first = true;
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    const std::string_view kind = ts_node_type(parameter);
    // (A comment may stand before the first: `def urlopen(  # type: ignore`.)
    if (kind == "comment") continue;
    TSNode named = kind == "identifier" ? parameter
                   : kind == "default_parameter" ? child_by_field(parameter, "name")
                                                 : TSNode{};
    if (!ts_node_is_null(named) && node_text(named, source) == name) return !(method && first);
    first = false;
  }
  return false;
}

// Whether `function` is the standard library's `module.member` (called
// through the module, or bound by `from module import member`), as
// `weakref.proxy` or `copy.deepcopy`.
bool python_library_function(Walk& walk, TSNode function, std::string_view module, std::string_view member) {
  const std::string called = node_text(function, walk.source());
  const std::size_t dot = called.rfind('.');
  const std::string local = called.substr(0, dot == std::string::npos ? called.size() : dot);
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == local && binding.module == module &&
          (dot == std::string::npos ? binding.member == member : binding.member.empty() && called.substr(dot + 1) == member))
        return true;
  return false;
}

// What a visit of a scope's own nodes does next.
enum class OwnScopeStep { into, past, stop };

// Visits `root` and the nodes below it that belong to its own scope, in
// source order: a def, class or lambda inside is a scope of its own and is
// passed over whole. `visit(node, kind)` says whether to go into the node's
// children, pass them over or stop; the result says whether a visit stopped.
template <typename Visit>
bool visit_own_scope(TSNode root, Visit&& visit) {
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (ts_node_is_null(at)) continue;
    const std::string_view kind = ts_node_type(at);
    if (kind == "function_definition" || kind == "class_definition" || kind == "lambda") continue;
    const OwnScopeStep step = visit(at, kind);
    if (step == OwnScopeStep::stop) return true;
    if (step == OwnScopeStep::past) continue;
    for (std::uint32_t i = ts_node_named_child_count(at); i-- > 0;) pending.push_back(ts_node_named_child(at, i));
  }
  return false;
}

// Whether the statements of `body` (not a def, class or lambda inside it)
// bind `name` again: an assignment to it, alone or among others, a loop's
// variable, a `with ... as`, a walrus.
bool python_body_binds(TSNode body, std::string_view name, std::string_view source) {
  return visit_own_scope(body, [&](TSNode at, std::string_view kind) {
    TSNode target = kind == "assignment" || kind == "augmented_assignment" || kind == "for_statement"
                        ? child_by_field(at, "left")
                    : kind == "named_expression" ? child_by_field(at, "name")
                    : kind == "as_pattern"       ? child_by_field(at, "alias")
                                                 : TSNode{};
    if (!ts_node_is_null(target)) {
      std::vector<std::string> names;
      collect_bound_names(target, source, names);
      if (std::ranges::find(names, name) != names.end()) return OwnScopeStep::stop;
    }
    return OwnScopeStep::into;
  });
}

// The class the default of the parameter `name` of the def around `node`
// names, when the parameter has no annotation and its default is a class
// itself (`sftp_si=SFTPServerInterface`, `factory=mod.Reader`): calling
// the parameter makes an object of that class. "" for any other default
// (an object, None, a function) or none.
std::string python_parameter_default_class(Walk& walk, TSNode node, std::string_view name) {
  TSNode def = python_enclosing_def(node);
  if (ts_node_is_null(def)) return {};
  TSNode parameters = child_by_field(def, "parameters");
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    if (std::string_view(ts_node_type(parameter)) != "default_parameter" ||
        node_text(child_by_field(parameter, "name"), walk.source()) != name)
      continue;
    // (A body that binds the name again, `if make is None: make = Other`,
    // may call something else.)
    if (python_body_binds(child_by_field(def, "body"), name, walk.source())) return {};
    TSNode value = child_by_field(parameter, "value");
    const std::string text = class_by_capital(value, walk.source(), "self");
    const std::string_view root = std::string_view(text).substr(0, text.find('.'));
    // (Named as the module sees it: its own class, or a name its imports
    // bind; a capitalised constant, `DEFAULT`, names no class.)
    if (text.empty() || !parser::python_class_name(text) ||
        std::ranges::none_of(text, [](char c) { return c >= 'a' && c <= 'z'; }))
      return {};
    if (text.find('.') == std::string::npos ? python_class_named(walk, text) == nullptr && !python_imported_class(walk, text)
                                            : !python_module_sees(walk, root))
      return {};
    return text;
  }
  return {};
}

// Whether the module's imports bind `name` and it reads as a class's
// (`E = KeyPressEvent` of `from .key_processor import KeyPressEvent`; not
// a constant, `DEFAULT = DEFAULT_STYLE`).
bool python_imported_class(Walk& walk, std::string_view name) {
  if (!parser::python_class_name(name) || std::ranges::none_of(name, [](char c) { return c >= 'a' && c <= 'z'; }))
    return false;
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == name) return true;
  return false;
}

// Whether `name`, in the walk's current function, is the module-level
// import of a module (`from . import helpers`, `import zlib`): bound by
// one of the file's imports, written as no class is (`from .x import
// Parser` is a class), and no parameter or local of the function. A
// function imported by name passes too; the resolver finds no module of
// that name and the field says no more than before.
bool python_imported_module(Walk& walk, std::string_view name) {
  if (!parser::is_identifier(name) || std::ranges::any_of(name, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return false;
  if (walk.out().locals != nullptr)
    for (std::size_t at : walk.locals_named(std::string(name)))
      if ((*walk.out().locals)[at].scope == walk.caller()) return false;
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == name) return true;
  return false;
}

// Whether the class text names a class the module imports from another
// package: an absolute module whose first name is none of the file's
// folders (`from pathlib import Path` in `./poetry/inspection/info.py`;
// `from poetry.core.packages import Package` is the project's own).
bool python_class_of_other_package(Walk& walk, std::string_view cls) {
  if (!parser::python_class_name(cls) || python_class_named(walk, cls) != nullptr) return false;
  const std::string_view local = cls.substr(0, cls.find('.'));
  std::vector<std::string_view> folders = util::split_nonempty(walk.input().display_path, '/');
  if (!folders.empty()) folders.pop_back();
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text)) {
      if (binding.local != local) continue;
      if (binding.module.empty() || binding.module.starts_with('.')) return false;
      const std::string_view top = std::string_view(binding.module).substr(0, binding.module.find('.'));
      return std::ranges::find(folders, top) == folders.end();
    }
  return false;
}

// Whether `name` is an import the module may lack: bound by an import and,
// at the module's own level, to None as well (`try: from ._cy import Reader
// as _CyReader` / `except ImportError: _CyReader = None`). `node` is any
// node of the module.
bool python_optional_import(Walk& walk, TSNode node, std::string_view name) {
  if (!python_imported_class(walk, name)) return false;
  TSNode module = node;
  for (TSNode up = ts_node_parent(module); !ts_node_is_null(up); up = ts_node_parent(up)) module = up;
  return visit_own_scope(module, [&](TSNode at, std::string_view kind) {
    if (kind != "assignment") return OwnScopeStep::into;
    TSNode value = child_by_field(at, "right");
    return !ts_node_is_null(value) && std::string_view(ts_node_type(value)) == "none" &&
                   node_text(child_by_field(at, "left"), walk.source()) == name
               ? OwnScopeStep::stop
               : OwnScopeStep::past;
  });
}

// The class the variable `name` of the walk's current caller holds, as the
// latest binding of it says; "" when none says.
std::string python_bound_type(Walk& walk, std::string_view name) {
  if (walk.out().locals == nullptr) return {};
  const std::string caller = walk.caller();
  for (auto bound = walk.out().locals->rbegin(); bound != walk.out().locals->rend(); ++bound)
    if (bound->scope == caller && bound->name == name) return bound->type;
  return {};
}

// Whether a def around `node` (it or one it is nested in) takes a
// parameter named `name`.
bool python_enclosing_parameter(Walk& walk, TSNode node, std::string_view name) {
  for (TSNode def = python_enclosing_def(node); !ts_node_is_null(def); def = python_enclosing_def(def)) {
    TSNode parameters = child_by_field(def, "parameters");
    for (uint32_t i = 0; !ts_node_is_null(parameters) && i < ts_node_named_child_count(parameters); ++i) {
      TSNode parameter = ts_node_named_child(parameters, i);
      const std::string_view kind = ts_node_type(parameter);
      TSNode named = kind == "identifier" ? parameter
                     : (kind == "default_parameter" || kind == "typed_default_parameter")
                         ? child_by_field(parameter, "name")
                         : first_child_of_kind(parameter, "identifier");
      if (!ts_node_is_null(named) && node_text(named, walk.source()) == name) return true;
    }
  }
  return false;
}

// What the module's mapping `name` holds where a def reads it as a global
// (`handler = _pem_map.get(k)` of `_pem_map: Dict[bytes, Type[Key]] = {}`
// at module level): "{}Key", read as the walk reads a local's. "" when the
// def (or a def around it) binds the name itself, as a parameter or a
// local, or the module's latest binding of it is no mapping.
std::string python_module_mapping_type(Walk& walk, TSNode node, std::string_view name) {
  if (!walk.scope() || walk.out().locals == nullptr) return {};
  const std::string caller = walk.caller();
  const std::string_view module = walk.input().display_path;
  const std::vector<std::size_t>& bound = walk.locals_named(std::string(name));
  const ParsedLocal* latest = nullptr;
  for (std::size_t at : bound) {
    const ParsedLocal& local = (*walk.out().locals)[at];
    if (local.scope == caller) return {};
    if (local.scope == module) latest = &local;
  }
  if (latest == nullptr || !latest->type.starts_with(parser::python_mapping_mark())) return {};
  return python_enclosing_parameter(walk, node, name) ? std::string() : latest->type;
}

// `get_ssh_vendor = SubprocessSSHVendor` at module level, the module's one
// binding of the name, then `get_ssh_vendor()` in a def that binds the
// name neither as a local nor as a parameter: the class the name holds
// (one of the file's or an imported one), whose object the call makes;
// "" otherwise. (A name given an object, `x = Foo()`, is no class: its
// call runs `__call__`.)
std::string python_module_class_alias(Walk& walk, TSNode node, std::string_view name) {
  if (!walk.scope() || walk.out().locals == nullptr || !walk.entities_named(std::string(name)).empty()) return {};
  const std::string caller = walk.caller();
  for (std::size_t at : walk.locals_named(std::string(name)))
    if ((*walk.out().locals)[at].scope == caller) return {};
  if (python_enclosing_parameter(walk, node, name)) return {};
  TSNode module = node;
  while (!ts_node_is_null(ts_node_parent(module))) module = ts_node_parent(module);
  std::string held;
  std::size_t bindings = 0;
  const uint32_t count = ts_node_named_child_count(module);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode assignment = lone_assignment(ts_node_named_child(module, i));
    if (ts_node_is_null(assignment) || node_text(child_by_field(assignment, "left"), walk.source()) != name) continue;
    ++bindings;
    TSNode right = child_by_field(assignment, "right");
    held = !ts_node_is_null(right) && std::string_view(ts_node_type(right)) == "identifier"
               ? node_text(right, walk.source())
               : std::string();
  }
  if (bindings != 1 || held.empty() || !(python_class_named(walk, held) || python_imported_class(walk, held))) return {};
  return held;
}

// `_allocate_lock = _thread.allocate_lock` at module level, the module's
// one binding of the name to a function of a module it imports (`_thread`
// bound by an import, the attribute not capitalised as classes are), read
// in a def that binds the name neither as a local nor as a parameter: that
// path ("_thread.allocate_lock"); "" otherwise.
std::string python_module_function_alias(Walk& walk, TSNode node, std::string_view name) {
  if (!walk.scope() || walk.out().locals == nullptr || !walk.entities_named(std::string(name)).empty()) return {};
  const std::string caller = walk.caller();
  const std::string_view module = walk.input().display_path;
  // (A binding may be kept twice on its line, untyped and typed.)
  const ParsedLocal* held = nullptr;
  for (std::size_t at : walk.locals_named(std::string(name))) {
    const ParsedLocal& local = (*walk.out().locals)[at];
    if (local.scope == caller) return {};
    if (local.scope != module) continue;
    if (held != nullptr && held->line != local.line) return {};
    if (held == nullptr || !local.type.empty()) held = &local;
  }
  if (held == nullptr || python_enclosing_parameter(walk, node, name)) return {};
  const std::string_view path = held->type;
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos || path.find('.', dot + 1) != std::string_view::npos) return {};
  const std::string_view root = path.substr(0, dot), attribute = path.substr(dot + 1);
  if (!parser::is_identifier(root) || !parser::is_identifier(attribute) || (attribute.front() >= 'A' && attribute.front() <= 'Z'))
    return {};
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == root && member_of(binding).empty()) return std::string(path);
  return {};
}

// `random = _inst.random` at module level, `_inst` made by a class of
// this file (`_inst = Random()`): the module's `random` is that method (as
// random.py gives its functions). It gets a second name, so that
// `random.random()` from another module reaches the method while a method
// alone is no attribute of its module.
void python_module_alias(Walk& walk, TSNode left, TSNode right) {
  if (walk.scope() || walk.out().locals == nullptr || ts_node_is_null(right) ||
      std::string_view(ts_node_type(left)) != "identifier" || std::string_view(ts_node_type(right)) != "attribute")
    return;
  TSNode object = child_by_field(right, "object");
  if (std::string_view(ts_node_type(object)) != "identifier") return;
  const std::string type = python_bound_type(walk, node_text(object, walk.source()));
  if (type.empty()) return;
  const std::string method = node_text(child_by_field(right, "attribute"), walk.source());
  // (`__version__ = __version_info__.__version__` of a `@property`: the
  // name holds the value the getter gives, no function.)
  const bool defined = std::ranges::any_of(walk.out().entities, [&](const ParsedEntity& e) {
    return e.kind == NodeKind::Method && e.name == method && e.parent == type &&
           std::ranges::none_of(e.decorators,
                                [](const parser::ParsedDecorator& d) { return parser::python_property_decorator(d.name); });
  });
  if (!defined) return;
  const std::string name = node_text(left, walk.source());
  ParsedEntity alias = entity_at(walk, left, name, NodeKind::Function);
  alias.signature = alias_signature(name, method);
  walk.out().entities.push_back(std::move(alias));
}

// The class whose own body holds `node` (not a def of it), or null: at
// module level and in a function there is none.
TSNode python_body_class(TSNode node) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = ts_node_type(up);
    if (kind == "class_definition") return up;
    if (kind == "function_definition" || kind == "lambda") break;
  }
  return TSNode{};
}

// The innermost class whose lines hold `node` (through defs too: a
// method's statement lies in its class); null outside any.
TSNode python_class_node_around(TSNode node) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up))
    if (std::string_view(ts_node_type(up)) == "class_definition") return up;
  return TSNode{};
}

// Whether no def, class or lambda encloses `node`: a module-level statement,
// under `if` or `try` too.
bool python_at_module_level(TSNode node) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = ts_node_type(up);
    if (kind == "class_definition" || kind == "function_definition" || kind == "lambda") return false;
  }
  return true;
}

// Strips the parentheses around a Python expression.
TSNode python_unparenthesized(TSNode value) {
  while (!ts_node_is_null(value) && std::string_view(ts_node_type(value)) == "parenthesized_expression" &&
         ts_node_named_child_count(value) == 1)
    value = ts_node_named_child(value, 0);
  return value;
}

// Whether a value is made of plain names and None alone, joined by `or`
// and `a if cond else b` (the condition aside): what a second name may
// stand for (`scanstring = c_scanstring or py_scanstring`).
bool python_names_value(Walk& walk, TSNode value) {
  value = python_unparenthesized(value);
  if (ts_node_is_null(value)) return false;
  const std::string_view kind = ts_node_type(value);
  if (kind == "identifier" || kind == "none") return true;
  if (kind == "boolean_operator")
    return node_text(child_by_field(value, "operator"), walk.source()) == "or" &&
           python_names_value(walk, child_by_field(value, "left")) &&
           python_names_value(walk, child_by_field(value, "right"));
  if (kind == "conditional_expression" && ts_node_named_child_count(value) == 3)
    return python_names_value(walk, ts_node_named_child(value, 0)) &&
           python_names_value(walk, ts_node_named_child(value, 2));
  return false;
}

// The value of a second name's assignment `name = target` (or `name =
// a or b`, `name = a if cond else b`), or null when it is no such value.
TSNode python_second_name_target(Walk& walk, TSNode node) {
  TSNode right = python_unparenthesized(child_by_field(node, "right"));
  return !ts_node_is_null(right) && python_names_value(walk, right) ? right : TSNode{};
}

// Whether the statements of `block` (a module or a class body; under `if`
// and `try` too, not in a def) assign None to `name` on a row before
// `before`: the standard fallback `except ImportError: f = None`.
bool python_bound_to_none(Walk& walk, TSNode block, std::string_view name, std::uint64_t before) {
  std::vector<TSNode> pending{block};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    const std::string_view kind = ts_node_type(at);
    if (kind == "function_definition" || kind == "class_definition" || kind == "decorated_definition" ||
        kind == "lambda" || ts_node_start_point(at).row >= before)
      continue;
    if (kind == "assignment") {
      TSNode right = python_unparenthesized(child_by_field(at, "right"));
      if (node_text(child_by_field(at, "left"), walk.source()) == name && !ts_node_is_null(right) &&
          std::string_view(ts_node_type(right)) == "none")
        return true;
      continue;
    }
    const uint32_t count = ts_node_named_child_count(at);
    for (uint32_t i = 0; i < count; ++i) pending.push_back(ts_node_named_child(at, i));
  }
  return false;
}

// Whether the class `cls` (its node `body_of`) assigns its attribute `name`
// anywhere in its methods (`self._parse = breaker`, `ParserElement._parse =
// ParserElement._parseCache`, `self._transform, self._transform_inv =
// transform`): what the name holds then changes as the program runs.
bool python_class_rebinds(Walk& walk, TSNode body_of, std::string_view cls, std::string_view name) {
  std::vector<TSNode> pending{body_of};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    const std::string_view kind = ts_node_type(at);
    if (kind == "attribute") {
      const std::string object = node_text(child_by_field(at, "object"), walk.source());
      TSNode up = ts_node_parent(at);
      while (!ts_node_is_null(up) && (std::string_view(ts_node_type(up)) == "pattern_list" ||
                                      std::string_view(ts_node_type(up)) == "tuple_pattern"))
        up = ts_node_parent(up);
      const bool assigned = !ts_node_is_null(up) && (std::string_view(ts_node_type(up)) == "assignment" ||
                                                     std::string_view(ts_node_type(up)) == "augmented_assignment");
      if (assigned && (object == "self" || object == "cls" || object == cls) &&
          node_text(child_by_field(at, "attribute"), walk.source()) == name) {
        // (Only as what is assigned, never as the value read.)
        TSNode left = child_by_field(up, "left");
        if (ts_node_start_byte(at) >= ts_node_start_byte(left) && ts_node_end_byte(at) <= ts_node_end_byte(left))
          return true;
      }
    }
    const uint32_t count = ts_node_named_child_count(at);
    for (uint32_t i = 0; i < count; ++i) pending.push_back(ts_node_named_child(at, i));
  }
  return false;
}

// Whether an import statement of the module's own level (under `if` or
// `try` too) binds `name` on a row after `after` and before `node`'s.
bool python_imported_between(Walk& walk, TSNode node, std::string_view name, std::uint64_t after) {
  TSNode root = node;
  while (!ts_node_is_null(ts_node_parent(root))) root = ts_node_parent(root);
  const std::uint64_t before = ts_node_start_point(node).row;
  return visit_own_scope(root, [&](TSNode at, std::string_view kind) {
    const std::uint64_t row = ts_node_start_point(at).row;
    if (kind == "import_statement" || kind == "import_from_statement") {
      if (row > after && row < before)
        for (const ImportBinding& binding : import_bindings(Language::Python, node_text(at, walk.source())))
          if (binding.local == name) return OwnScopeStep::stop;
      return OwnScopeStep::past;
    }
    return row >= before || ts_node_end_point(at).row < after ? OwnScopeStep::past : OwnScopeStep::into;
  });
}

// `decodestring = decode` at module level and `shutdown = close` (or
// `_address_class = IPv4Address`) in a class body: one more name for the
// file's function, or the class's method or the file's class, defined
// above it. The name gets an entity of its own whose signature names what
// it stands for, so that calls of it, from this module or an importer,
// `self.` and an object of the class, reach that definition, and the name
// is a symbol an agent can ask about. Read once the whole file is walked:
// a def of the name further down (tempfile's `TemporaryFile =
// NamedTemporaryFile` on other platforms, its own def on this one) or an
// import of it keeps the name theirs.
//
// The value may join names by `or` and `a if cond else b`: the name then
// stands for each definition that may be what the value gives. `a or b`
// gives `a` when it is such a definition (a function or class is never
// false); `b` only when `a` may be None, as a name its scope sets to None
// is (the standard library's fallback to its Python code, `try: from
// _json import scanstring as c_scanstring` / `except ImportError:
// c_scanstring = None`, then `scanstring = c_scanstring or
// py_scanstring`). A name that may be anything else (the C module's
// function, a value read from elsewhere) adds nothing: what runs then is
// not the file's. One definition is all an entity's signature names, so
// a value that may be two of them stays unlinked.
void python_second_name(Walk& walk, TSNode node) {
  TSNode left = child_by_field(node, "left");
  TSNode value = python_second_name_target(walk, node);
  if (ts_node_is_null(value) || ts_node_is_null(left) || std::string_view(ts_node_type(left)) != "identifier") return;
  const std::string name = node_text(left, walk.source());
  TSNode cls_node = python_body_class(node);
  const bool module = ts_node_is_null(cls_node) && python_at_module_level(node);
  if (!module && ts_node_is_null(cls_node)) return;
  const std::string cls = module ? std::string() : node_text(child_by_field(cls_node, "name"), walk.source());
  const std::uint64_t row = ts_node_start_point(node).row;
  // Where a name of the value may be set to None: the module, or the
  // class's body.
  TSNode block = node;
  if (module)
    while (!ts_node_is_null(ts_node_parent(block))) block = ts_node_parent(block);
  else
    block = child_by_field(cls_node, "body");
  // The definition a plain name of the value stands for at this line, or
  // none.
  auto definition = [&](std::string_view target) -> const ParsedEntity* {
    // What the name means at this line: the latest definition of it above.
    const ParsedEntity* defined = nullptr;
    for (std::size_t index : walk.entities_named(std::string(target))) {
      const ParsedEntity& e = walk.out().entities[index];
      if (e.start_line < row &&
          (e.kind == NodeKind::Function || e.kind == NodeKind::Method || e.kind == NodeKind::Class) &&
          (!defined || e.start_line >= defined->start_line))
        defined = &e;
    }
    if (defined == nullptr || (defined->signature && !alias_target(defined->name, *defined->signature).empty()))
      return nullptr;
    // A module's name for a top-level function or class of its own; a
    // class body's for a method of that class (a def or class of another
    // scope, a nested class's method, is not what the name there means).
    // (A module's `_PyFuture = Future` is a second name of the class
    // already, as a variable holding it, which bases and types read.)
    if (module ? defined->parent.has_value() || defined->kind != NodeKind::Function
               : defined->kind != NodeKind::Class ? defined->kind != NodeKind::Method || defined->parent != cls ||
                                                        defined->start_line < ts_node_start_point(cls_node).row
                                                  : defined->parent.has_value())
      return nullptr;
    // The target is an import's where one rebinds it between its def and
    // the second name (asyncio's `from _asyncio import _enter_task` under
    // `try`, then `_c_enter_task = _enter_task` under `else`).
    if (module && python_imported_between(walk, node, target, defined->start_line)) return nullptr;
    return defined;
  };
  std::vector<std::string> targets;
  // Adds the definitions `part` may give to `targets`; whether it may be
  // None.
  std::function<bool(TSNode)> reach = [&](TSNode part) -> bool {
    part = python_unparenthesized(part);
    const std::string_view kind = ts_node_type(part);
    if (kind == "none") return true;
    if (kind == "boolean_operator") return reach(child_by_field(part, "left")) && reach(child_by_field(part, "right"));
    if (kind == "conditional_expression") {
      const bool first = reach(ts_node_named_child(part, 0));
      return reach(ts_node_named_child(part, 2)) || first;
    }
    const std::string text = node_text(part, walk.source());
    if (definition(text) != nullptr) {
      if (std::ranges::find(targets, text) == targets.end()) targets.push_back(text);
      return false;
    }
    return python_bound_to_none(walk, block, text, row);
  };
  reach(value);
  if (targets.size() != 1 || targets.front() == name) return;
  const std::string& target = targets.front();
  // A name an import of the module binds (`try: from _x import f` before
  // `except ImportError: f = _py_f`) is the import's: the C one runs. Not
  // where the import may have left it None (`except ImportError: f =
  // None`, then `f = f or _py_f` or `if f is None: f = _py_f`): then the
  // fallback is what runs.
  if (module && !python_bound_to_none(walk, block, name, row))
    for (const std::string& text : walk.out().imports)
      for (const ImportBinding& binding : import_bindings(Language::Python, text))
        if (binding.local == name) return;
  // A def of the name in the same scope stays the one entity the name has.
  for (std::size_t index : walk.entities_named(name)) {
    const ParsedEntity& e = walk.out().entities[index];
    if (is_callable_kind(e.kind) || e.kind == NodeKind::Class)
      if (module ? !e.parent.has_value() : e.parent == cls) return;
  }
  if (!module && python_class_rebinds(walk, cls_node, cls, name)) return;
  ParsedEntity alias = entity_at(walk, left, name, module ? NodeKind::Function : NodeKind::Method);
  alias.signature = alias_signature(name, target);
  walk.out().entities.push_back(std::move(alias));
}

// What the field `attribute` of an object of the class `cls` holds, as a
// method of that class assigns it (`self.stderr_writer = _ConsoleWriter(...)`
// in `__init__`), of the methods walked so far; "" when none of them says.
std::string python_field_type(Walk& walk, const ParsedEntity* cls, std::string_view attribute) {
  if (walk.out().locals == nullptr || cls == nullptr) return {};
  const std::string field = "self." + std::string(attribute);
  std::string held, declared;
  for (const ParsedLocal& local : *walk.out().locals) {
    const std::uint64_t row = local.line == 0 ? 0 : local.line - 1;
    // (A chain of fields another says nothing here: the linker follows it.)
    if (local.type.empty() || parser::python_self_chain(local.type) || row < cls->start_line || cls->end_line < row)
      continue;
    if (local.name == field) held = local.type;
    // `items: t.List["Pair"]` in the class's own body (a dataclass's or
    // a node's declared fields), when no method says.
    else if (local.name == attribute && local.scope == cls->name) declared = local.type;
  }
  return held.empty() ? declared : held;
}

// Whether the class `cls` around `node` gives `self.<field>` a value other
// than None in its text after `node` (a method the walk reaches later).
bool python_field_given_below(Walk& walk, TSNode node, const ParsedEntity& cls, std::string_view field) {
  const std::string_view source = walk.source();
  // (The end of the class's last row.)
  std::size_t end = 0;
  for (std::uint64_t row = 0; row <= cls.end_line && end != std::string_view::npos; ++row)
    end = source.find('\n', row == 0 ? 0 : end + 1);
  if (end == std::string_view::npos) end = source.size();
  const std::string written = "self." + std::string(field);
  for (std::size_t at = source.find(written, ts_node_end_byte(node)); at != std::string_view::npos && at < end;
       at = source.find(written, at + written.size())) {
    std::string_view rest = source.substr(at + written.size(), end - at - written.size());
    rest = base::trim(rest.substr(0, rest.find('\n')));
    if (!rest.starts_with('=') || rest.starts_with("==")) continue;
    rest = base::trim(rest.substr(1));
    if (!rest.empty() && rest != "None") return true;
  }
  return false;
}

// The class of this file named `type` (the last defined so), or none.
const ParsedEntity* python_class_named(Walk& walk, std::string_view type) {
  const ParsedEntity* cls = nullptr;
  if (type.empty() || type.find('.') != std::string_view::npos) return cls;
  for (const ParsedEntity& e : walk.out().entities)
    if (e.kind == NodeKind::Class && e.name == type) cls = &e;
  return cls;
}

// The innermost class whose rows hold `node`: the class of `self` in a
// method there.
const ParsedEntity* python_class_around(Walk& walk, TSNode node) {
  const std::uint64_t row = ts_node_start_point(node).row;
  const ParsedEntity* cls = nullptr;
  for (const ParsedEntity& e : walk.out().entities)
    if (e.kind == NodeKind::Class && e.start_line <= row && row <= e.end_line &&
        (cls == nullptr || e.start_line >= cls->start_line))
      cls = &e;
  return cls;
}

// The assignment a statement is when it is nothing else (`x = y` on its
// own line); a null node otherwise.
TSNode lone_assignment(TSNode statement) {
  if (std::string_view(ts_node_type(statement)) != "expression_statement" || ts_node_named_child_count(statement) != 1)
    return TSNode{};
  TSNode assignment = ts_node_named_child(statement, 0);
  return std::string_view(ts_node_type(assignment)) == "assignment" ? assignment : TSNode{};
}

// The class a name or dotted name (`Graph`, `nx.Graph`) reads as, by the
// capital of its last part; "" for anything else, or for a name under
// `own` (`self.x`, `cls.x`: an attribute, not a class).
std::string class_by_capital(TSNode value, std::string_view source, std::string_view own) {
  const std::string_view kind = ts_node_type(value);
  if (kind != "identifier" && kind != "attribute") return {};
  std::string text = node_text(value, source);
  const std::size_t dot = text.rfind('.');
  const char capital = text[dot == std::string::npos ? 0 : dot + 1];
  if (capital < 'A' || capital > 'Z' || text.starts_with(std::string(own) + ".")) return {};
  return text;
}

// `cls.G = nx.Graph` in a classmethod of the class body `body` (a test
// class's `setup_class(cls)`): the class the attribute `name` holds, as
// the last such assignment at a classmethod's own level writes it, a
// class by its capital; "" when none does. (An object put there, `cls.G =
// nx.Graph()`, is no class its objects call to make one.)
std::string python_classmethod_attribute_class(Walk& walk, TSNode body, std::string_view name) {
  std::string held;
  const uint32_t count = ts_node_named_child_count(body);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode statement = ts_node_named_child(body, i);
    if (std::string_view(ts_node_type(statement)) != "decorated_definition") continue;
    TSNode def = child_by_field(statement, "definition");
    if (ts_node_is_null(def) || std::string_view(ts_node_type(def)) != "function_definition") continue;
    bool class_method = false;
    for (uint32_t d = 0; d < ts_node_named_child_count(statement); ++d) {
      TSNode decorator = ts_node_named_child(statement, d);
      if (std::string_view(ts_node_type(decorator)) == "decorator" &&
          base::trim(node_text(decorator, walk.source())) == "@classmethod")
        class_method = true;
    }
    TSNode parameters = child_by_field(def, "parameters");
    if (!class_method || ts_node_named_child_count(parameters) == 0) continue;
    TSNode first = ts_node_named_child(parameters, 0);
    if (std::string_view(ts_node_type(first)) != "identifier") continue;
    const std::string owner = node_text(first, walk.source());
    TSNode statements = child_by_field(def, "body");
    for (uint32_t j = 0; j < ts_node_named_child_count(statements); ++j) {
      TSNode assignment = lone_assignment(ts_node_named_child(statements, j));
      if (ts_node_is_null(assignment)) continue;
      TSNode left = child_by_field(assignment, "left");
      TSNode right = child_by_field(assignment, "right");
      if (ts_node_is_null(right) || std::string_view(ts_node_type(left)) != "attribute" ||
          node_text(child_by_field(left, "object"), walk.source()) != owner ||
          node_text(child_by_field(left, "attribute"), walk.source()) != name)
        continue;
      if (std::string text = class_by_capital(right, walk.source(), owner); !text.empty()) held = std::move(text);
    }
  }
  return held;
}

// The classes a class's objects hold themselves in a field, by field:
// `self.retry_error_cls = retry_error_cls` of a method's parameter
// `retry_error_cls: t.Type[RetryError] = RetryError`, or a method's own
// `self.factory: type[Foo] = ...`. Calling such a field makes an object of
// the class, where a field holding an object of it gives nothing known. A
// field the class assigns anything else anywhere (a value other than None,
// a parameter saying something else, two classes) is left out. Read once
// per class for the walk.
const std::unordered_map<std::string, std::string>& python_class_object_fields(Walk& walk, TSNode class_body) {
  using Fields = std::unordered_map<std::string, std::string>;
  const std::string key = "python class object fields " + std::to_string(ts_node_start_byte(class_body)) + "-" +
                          std::to_string(ts_node_end_byte(class_body));
  return walk.per_file<Fields>(key, [&] {
    const std::string_view source = walk.source();
    Fields held;
    std::unordered_set<std::string> spoiled;
    const auto parameter_class = [&](TSNode def, std::string_view name) {
      TSNode parameters = child_by_field(def, "parameters");
      const uint32_t count = ts_node_is_null(parameters) ? 0 : ts_node_named_child_count(parameters);
      for (uint32_t i = 0; i < count; ++i) {
        TSNode parameter = ts_node_named_child(parameters, i);
        const std::string_view kind = ts_node_type(parameter);
        if (kind != "typed_parameter" && kind != "typed_default_parameter") continue;
        TSNode named =
            kind == "typed_parameter" ? first_child_of_kind(parameter, "identifier") : child_by_field(parameter, "name");
        if (!ts_node_is_null(named) && node_text(named, source) == name)
          return python_class_object_text(node_text(child_by_field(parameter, "type"), source));
      }
      return std::string();
    };
    // Every assignment of a field of `self` in the class's methods, at
    // any depth of their blocks.
    std::vector<std::pair<TSNode, TSNode>> pending;  // (node, the def it is in)
    const uint32_t count = ts_node_named_child_count(class_body);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode def = ts_node_named_child(class_body, i);
      if (std::string_view(ts_node_type(def)) == "decorated_definition") def = child_by_field(def, "definition");
      if (ts_node_is_null(def) || std::string_view(ts_node_type(def)) != "function_definition") continue;
      pending.emplace_back(child_by_field(def, "body"), def);
    }
    while (!pending.empty()) {
      auto [node, def] = pending.back();
      pending.pop_back();
      if (ts_node_is_null(node)) continue;
      const std::string_view kind = ts_node_type(node);
      // (A nested def or class has an object of its own.)
      if (kind == "function_definition" || kind == "class_definition" || kind == "lambda") continue;
      if (kind == "assignment" || kind == "augmented_assignment") {
        TSNode left = child_by_field(node, "left");
        if (std::string_view(ts_node_type(left)) == "attribute" &&
            node_text(child_by_field(left, "object"), source) == "self") {
          const std::string field = node_text(child_by_field(left, "attribute"), source);
          TSNode right = child_by_field(node, "right");
          TSNode annotation = child_by_field(node, "type");
          std::string cls;
          if (kind == "assignment" && !ts_node_is_null(annotation))
            cls = python_class_object_text(node_text(annotation, source));
          else if (kind == "assignment" && !ts_node_is_null(right) &&
                   std::string_view(ts_node_type(right)) == "identifier")
            cls = parameter_class(def, node_text(right, source));
          // (`self.x: int` alone declares no value: it spoils nothing.)
          const bool none = kind == "assignment" &&
                            (ts_node_is_null(right) || std::string_view(ts_node_type(right)) == "none");
          if (cls.empty() && !none) spoiled.insert(field);
          else if (!cls.empty() && !held.try_emplace(field, cls).second && held[field] != cls) spoiled.insert(field);
        }
      }
      const uint32_t children = ts_node_named_child_count(node);
      for (uint32_t c = 0; c < children; ++c) pending.emplace_back(ts_node_named_child(node, c), def);
    }
    for (const std::string& field : spoiled) held.erase(field);
    return held;
  });
}

// The body of the class whose method holds `node` itself (no def nested
// in the method between them); a null node otherwise.
TSNode python_method_class_body(TSNode node) {
  TSNode up = ts_node_parent(node);
  int functions = 0;
  for (; !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = ts_node_type(up);
    if (kind == "class_definition") break;
    if (kind == "function_definition" && ++functions > 1) return TSNode{};
  }
  if (ts_node_is_null(up) || functions != 1) return TSNode{};
  return child_by_field(up, "body");
}

// The class the field `name` of `self` holds itself (python_class_object_fields)
// in the class whose method holds `node`, when that class defines no
// method of the name; "" otherwise.
std::string python_class_object_field(Walk& walk, TSNode node, std::string_view name) {
  TSNode body = python_method_class_body(node);
  if (ts_node_is_null(body)) return {};
  const auto& fields = python_class_object_fields(walk, body);
  const auto found = fields.find(std::string(name));
  if (found == fields.end()) return {};
  const uint32_t count = ts_node_named_child_count(body);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode def = ts_node_named_child(body, i);
    if (std::string_view(ts_node_type(def)) == "decorated_definition") def = child_by_field(def, "definition");
    if (!ts_node_is_null(def) && std::string_view(ts_node_type(def)) == "function_definition" &&
        node_text(child_by_field(def, "name"), walk.source()) == name)
      return {};
  }
  return found->second;
}

// `clientProtocol = imap4.IMAP4Client` (or `clientProtocol:
// Type[imap4.IMAP4Client] = imap4.IMAP4Client`) in the body of the class
// whose method holds `node`: the class the attribute `name` holds, as its
// last such assignment writes it; "" when the body gives it none that reads
// as a class (by its capital).
std::string python_class_attribute_class(Walk& walk, TSNode node, std::string_view name) {
  TSNode body = python_method_class_body(node);
  if (ts_node_is_null(body)) return {};
  std::string held;
  const uint32_t count = ts_node_named_child_count(body);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode assignment = lone_assignment(ts_node_named_child(body, i));
    if (ts_node_is_null(assignment)) continue;
    TSNode left = child_by_field(assignment, "left");
    TSNode right = child_by_field(assignment, "right");
    if (ts_node_is_null(right) || std::string_view(ts_node_type(left)) != "identifier" ||
        node_text(left, walk.source()) != name)
      continue;
    if (std::string text = class_by_capital(right, walk.source(), "self"); !text.empty()) held = std::move(text);
  }
  if (held.empty()) held = python_classmethod_attribute_class(walk, body, name);
  return held;
}

std::string python_value_type(Walk& walk, TSNode node, TSNode right, int depth = 0);

// The element a loop over `iterable` gives (its type `held`, as
// python_value_type reads it): a collection's element, else what the
// def or class `held` names gives when iterated (the linker reads it);
// "" for a built-in's or when nothing says. (`sorted(xs)`, `list(xs)` and
// the like hold the elements of `xs`.)
std::string python_loop_element(Walk& walk, TSNode node, TSNode iterable) {
  while (!ts_node_is_null(iterable) && std::string_view(ts_node_type(iterable)) == "parenthesized_expression" &&
         ts_node_named_child_count(iterable) == 1)
    iterable = ts_node_named_child(iterable, 0);
  if (ts_node_is_null(iterable)) return {};
  // `for route in self.routes or []`: an empty literal after `or` stands
  // in for a missing collection and gives no elements of its own.
  if (std::string_view(ts_node_type(iterable)) == "boolean_operator") {
    TSNode right = child_by_field(iterable, "right");
    const std::string operator_text = node_text(child_by_field(iterable, "operator"), walk.source());
    const std::string_view right_kind = ts_node_is_null(right) ? "" : ts_node_type(right);
    if (operator_text == "or" && (right_kind == "list" || right_kind == "tuple") && ts_node_named_child_count(right) == 0)
      return python_loop_element(walk, node, child_by_field(iterable, "left"));
  }
  if (std::string_view(ts_node_type(iterable)) == "call") {
    static const NameSet copies{"sorted", "list", "reversed", "tuple", "set", "frozenset", "iter"};
    TSNode function = child_by_field(iterable, "function");
    TSNode arguments = child_by_field(iterable, "arguments");
    if (std::string_view(ts_node_type(function)) == "identifier" && copies.contains(node_text(function, walk.source())) &&
        !ts_node_is_null(arguments) && ts_node_named_child_count(arguments) >= 1 &&
        walk.entities_named(node_text(function, walk.source())).empty())
      return python_loop_element(walk, node, ts_node_named_child(arguments, 0));
  }
  // (`for field in self` in a container's method: what the class's
  // `__iter__` gives, which the linker reads, knowing whose `self` it is.)
  if (std::string_view(ts_node_type(iterable)) == "identifier" && node_text(iterable, walk.source()) == "self")
    return "self" + std::string(parser::python_sequence_mark());
  std::string held = python_value_type(walk, node, iterable);
  // `for route in self.routes` of a property (`def routes(self) ->
  // List[BaseRoute]`): what the class's def of the name says it gives,
  // read by the linker, as for `self.get_routes()`; a plain field's
  // stays untyped there.
  if (held.empty() && std::string_view(ts_node_type(iterable)) == "attribute" &&
      node_text(child_by_field(iterable, "object"), walk.source()) == "self")
    return node_text(iterable, walk.source()) + std::string(parser::python_sequence_mark());
  if (held.starts_with(parser::python_sequence_mark())) return held.substr(parser::python_sequence_mark().size());
  // (An element of another file's class's field: the resolver reads it.)
  if (held.starts_with(parser::python_field_mark())) return parser::python_field_text(held, parser::python_iterated_hop());
  // (A mapping's loop gives its keys; a literal's and a built-in's
  // elements are no class of the project's.)
  static const NameSet builtins{"list", "dict", "set", "str", "tuple", "bytes", "range", "enumerate", "zip",
                                "map", "filter", "frozenset", "dir", "vars"};
  if (held.empty() || parser::python_collection_type(held) || parser::python_iterated_type(held) ||
      builtins.contains(held))
    return {};
  return held + std::string(parser::python_sequence_mark());
}

// The innermost def whose rows hold `node`.
const ParsedEntity* python_def_around(Walk& walk, TSNode node) {
  const std::uint64_t row = ts_node_start_point(node).row;
  const ParsedEntity* def = nullptr;
  for (const ParsedEntity& e : walk.out().entities)
    if ((e.kind == NodeKind::Method || e.kind == NodeKind::Function) && e.start_line <= row && row <= e.end_line &&
        (def == nullptr || e.start_line >= def->start_line))
      def = &e;
  return def;
}

// A call that makes an object of the class of the method it is made in,
// whichever heir the method ran for (as `self.add()` in it is read):
// `self.__class__(...)` and `type(self)(...)` in a plain method, `cls(...)`
// in a classmethod; the class's name. A `super(...)` call gives the proxy
// of the caller's bases, "super", when it is the plain form (no arguments,
// or the class around and `self`); one naming another class starts
// elsewhere in the order of bases, which the linker cannot tell: "super?",
// whose methods it leaves unlinked. No value (std::nullopt) for a call of
// any other form.
std::optional<std::string> python_own_class_made(Walk& walk, TSNode node, TSNode function, TSNode arguments) {
  const std::string_view source = walk.source();
  const std::string_view function_kind = ts_node_type(function);
  const bool bare_super = function_kind == "identifier" && node_text(function, source) == "super" &&
                          walk.entities_named("super").empty() && python_bound_type(walk, "super").empty();
  if (!walk.scope()) return std::nullopt;
  const ParsedEntity* def = python_def_around(walk, node);
  const ParsedEntity* cls = python_class_around(walk, node);
  const bool method = def != nullptr && cls != nullptr && def->kind == NodeKind::Method && def->parent &&
                      *def->parent == cls->name && !def->parameters.empty();
  if (bare_super) {
    const std::uint32_t count = ts_node_is_null(arguments) ? 0 : ts_node_named_child_count(arguments);
    if (count == 0) return std::string("super");
    if (count == 2 && method && node_text(ts_node_named_child(arguments, 0), source) == cls->name &&
        node_text(ts_node_named_child(arguments, 1), source) == def->parameters.front().name)
      return std::string("super");
    return std::string("super?");
  }
  if (!method) return std::nullopt;
  const std::string& first = def->parameters.front().name;
  const auto decorated = [&](std::string_view name) {
    return std::ranges::any_of(def->decorators, [&](const ParsedDecorator& d) { return d.name == name; });
  };
  const bool class_method = decorated("classmethod");
  const bool plain = !class_method && !decorated("staticmethod");
  // (A parameter rebound in the body holds something else.)
  if (!python_bound_type(walk, first).empty()) return std::nullopt;
  const std::string called = node_text(function, source);
  if (class_method && called == first) return cls->name;
  if (plain && called == first + ".__class__") return cls->name;
  if (plain && function_kind == "call") {
    TSNode inner = child_by_field(function, "function");
    TSNode inner_arguments = child_by_field(function, "arguments");
    if (node_text(inner, source) == "type" && walk.entities_named("type").empty() && !ts_node_is_null(inner_arguments) &&
        ts_node_named_child_count(inner_arguments) == 1 &&
        node_text(ts_node_named_child(inner_arguments, 0), source) == first)
      return cls->name;
  }
  return std::nullopt;
}

// Whether the def `definition` binds `name` on `line` (one-based) to an
// object of the class around made through itself (python_own_class_made:
// `ret = cls()`, `ret = self.__class__()`), rather than by the class's name.
bool python_binds_own_object(Walk& walk, TSNode definition, std::string_view name, std::uint64_t line) {
  bool own = false;
  visit_own_scope(child_by_field(definition, "body"), [&](TSNode node, std::string_view kind) {
    if (kind != "assignment" || ts_node_start_point(node).row + 1 != line) return OwnScopeStep::into;
    TSNode left = child_by_field(node, "left");
    TSNode right = child_by_field(node, "right");
    if (!ts_node_is_null(left) && node_text(left, walk.source()) == name && !ts_node_is_null(right) &&
        std::string_view(ts_node_type(right)) == "call")
      if (std::optional<std::string> made = python_own_class_made(walk, node, child_by_field(right, "function"),
                                                                  child_by_field(right, "arguments"))) {
        own = !made->empty() && !made->starts_with("super");
        return OwnScopeStep::stop;
      }
    return OwnScopeStep::into;
  });
  return own;
}

// The class a module-level `TypeVar(...)` call bounds its variable by (the
// `bound=` value), or null: inside a def or class, or where the module
// defines a `TypeVar` of its own, the call makes no type variable.
TSNode python_type_variable_bound(Walk& walk, TSNode function, TSNode arguments) {
  if (walk.scope() || ts_node_is_null(function)) return TSNode{};
  const std::string called = node_text(function, walk.source());
  if (called != "TypeVar" && called != "typing.TypeVar" && called != "t.TypeVar") return TSNode{};
  if (!walk.entities_named("TypeVar").empty()) return TSNode{};
  return python_type_variable_bound_value(arguments, walk.source());
}

// `self.list = []` in a method, then `self.list.append(MergedEntry(e))`
// in the class's methods (or `found = []` and `found.append(Foo())` in one
// def): the one class every append of the name makes, as "[]Class";
// "" when an append gives anything else, the list is also extended or
// inserted into, or no append says. (A module's lists are left alone.)
std::string python_appended_class(Walk& walk, TSNode node) {
  TSNode left = child_by_field(node, "left");
  if (ts_node_is_null(left)) return {};
  const std::string name = node_text(left, walk.source());
  const std::string_view left_kind = ts_node_type(left);
  TSNode scope{};
  if (left_kind == "identifier") {
    scope = python_enclosing_def(node);
  } else if (left_kind == "attribute" && node_text(child_by_field(left, "object"), walk.source()) == "self" &&
             !ts_node_is_null(python_enclosing_def(node))) {
    for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up))
      if (std::string_view(ts_node_type(up)) == "class_definition") {
        scope = up;
        break;
      }
  }
  if (ts_node_is_null(scope)) return {};
  std::string made;
  std::vector<TSNode> pending{scope};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    const uint32_t count = ts_node_named_child_count(at);
    for (uint32_t i = 0; i < count; ++i) pending.push_back(ts_node_named_child(at, i));
    if (std::string_view(ts_node_type(at)) != "call") continue;
    TSNode function = child_by_field(at, "function");
    if (std::string_view(ts_node_type(function)) != "attribute" ||
        node_text(child_by_field(function, "object"), walk.source()) != name)
      continue;
    const std::string method = node_text(child_by_field(function, "attribute"), walk.source());
    if (method == "extend" || method == "insert") return {};
    if (method != "append") continue;
    TSNode arguments = child_by_field(at, "arguments");
    if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return {};
    TSNode item = ts_node_named_child(arguments, 0);
    if (std::string_view(ts_node_type(item)) != "call") return {};
    std::string cls = python_class_text(child_by_field(item, "function"), walk.source());
    if (!parser::python_class_name(cls) || (cls.find('.') == std::string::npos && python_class_named(walk, cls) == nullptr &&
                                            !python_imported_class(walk, cls)))
      return {};
    if (!made.empty() && cls != made) return {};
    made = std::move(cls);
  }
  return made.empty() ? std::string() : std::string(parser::python_sequence_mark()) + made;
}

// What the expression `right` holds (the statement `node` its binding),
// as far as the walker can tell: `Foo(...)` makes a Foo, a local or field
// holds what its binding says; "" when nothing says.
bool python_module_sees(Walk& walk, std::string_view type);

std::string python_value_read(Walk& walk, TSNode node, TSNode right, int depth);

// The class around a method that `name` holds there as a class, not an
// object: a classmethod's first parameter, or a local given
// `type(self)` or `self.__class__` alone in a plain method (bound once in
// the def's own body); nullptr otherwise. (Whichever heir the method ran
// for, its attributes are read as the class around's, as `self.x` is.)
const ParsedEntity* python_own_class_named(Walk& walk, TSNode node, std::string_view name) {
  const ParsedEntity* def = python_def_around(walk, node);
  const ParsedEntity* cls = python_class_around(walk, node);
  if (def == nullptr || cls == nullptr || def->kind != NodeKind::Method || !def->parent || *def->parent != cls->name ||
      def->parameters.empty())
    return nullptr;
  const auto decorated = [&](std::string_view decorator) {
    return std::ranges::any_of(def->decorators, [&](const ParsedDecorator& d) { return d.name == decorator; });
  };
  const std::string& first = def->parameters.front().name;
  if (decorated("classmethod")) return name == first ? cls : nullptr;
  if (decorated("staticmethod") || name == first) return nullptr;
  TSNode definition = python_enclosing_def(node);
  if (ts_node_is_null(definition)) return nullptr;
  const std::string_view source = walk.source();
  std::size_t bindings = 0;
  bool own = false;
  visit_own_scope(child_by_field(definition, "body"), [&](TSNode at, std::string_view kind) {
    if (kind == "assignment" || kind == "augmented_assignment" || kind == "for_statement" ||
        kind == "named_expression" || kind == "with_item" || kind == "as_pattern") {
      TSNode left = child_by_field(at, kind == "named_expression" ? "name" : "left");
      if (kind == "with_item" || kind == "as_pattern") left = TSNode{};
      if (!ts_node_is_null(left) && node_text(left, source) == name) {
        ++bindings;
        const std::string right = node_text(child_by_field(at, "right"), source);
        own = kind == "assignment" && (right == "type(" + first + ")" || right == first + ".__class__");
      }
    }
    return OwnScopeStep::into;
  });
  return bindings == 1 && own && walk.entities_named("type").empty() ? cls : nullptr;
}

// (`self.stream = stream` of `headers, stream = encode(..)`: a part only
// the linker can read is copied as the whole call, as it was before parts
// were kept.)
// The names the module around `node` binds by defs and classes of its
// own level, read once per file.
struct PythonModuleDefinitions {
  std::unordered_set<std::string> classes, functions;
};
const PythonModuleDefinitions& python_module_definitions(Walk& walk, TSNode node) {
  return walk.per_file<PythonModuleDefinitions>("python module definitions", [&] {
    TSNode module = node;
    for (TSNode up = ts_node_parent(module); !ts_node_is_null(up); up = ts_node_parent(up)) module = up;
    PythonModuleDefinitions names;
    const uint32_t count = ts_node_named_child_count(module);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode statement = ts_node_named_child(module, i);
      if (std::string_view(ts_node_type(statement)) == "decorated_definition")
        statement = child_by_field(statement, "definition");
      const std::string_view kind = ts_node_is_null(statement) ? "" : ts_node_type(statement);
      if (kind == "class_definition")
        names.classes.insert(node_text(child_by_field(statement, "name"), walk.source()));
      else if (kind == "function_definition")
        names.functions.insert(node_text(child_by_field(statement, "name"), walk.source()));
    }
    return names;
  });
}

// Whether the module around `node` defines a class `name` at its own
// level, above or below `node` (a def's body runs after the module has
// bound every class: `_MarkerFactory` above the marker classes it picks).
bool python_module_defines_class(Walk& walk, TSNode node, std::string_view name) {
  return python_module_definitions(walk, node).classes.contains(std::string(name));
}

// Whether it defines `name` by a def or a class of its own level.
bool python_module_defines(Walk& walk, TSNode node, std::string_view name) {
  const PythonModuleDefinitions& names = python_module_definitions(walk, node);
  return names.classes.contains(std::string(name)) || names.functions.contains(std::string(name));
}

// The two sides of a conditional that reads as `a or b`: `a if a else b`,
// `a if a is not None else b`, `b if a is None else a` (`a` a name or a
// dotted name); null nodes for any other conditional.
std::pair<TSNode, TSNode> python_tested_or_fallback(Walk& walk, TSNode conditional) {
  const std::string_view source = walk.source();
  TSNode body = ts_node_named_child(conditional, 0);
  TSNode test = ts_node_named_child(conditional, 1);
  TSNode other = ts_node_named_child(conditional, 2);
  const auto name_like = [](TSNode n) {
    const std::string_view kind = ts_node_type(n);
    return kind == "identifier" || kind == "attribute";
  };
  if (name_like(test) && name_like(body) && node_text(test, source) == node_text(body, source)) return {body, other};
  if (std::string_view(ts_node_type(test)) == "comparison_operator" && ts_node_named_child_count(test) == 2 &&
      std::string_view(ts_node_type(ts_node_named_child(test, 1))) == "none") {
    TSNode tested = ts_node_named_child(test, 0);
    // (The operator's text between the two sides: `is` or `is not`.)
    const std::string op(base::trim(source.substr(ts_node_end_byte(tested),
                                                  ts_node_start_byte(ts_node_named_child(test, 1)) -
                                                      ts_node_end_byte(tested))));
    if (name_like(tested) && op == "is not" && name_like(body) && node_text(tested, source) == node_text(body, source))
      return {body, other};
    if (name_like(tested) && op == "is" && name_like(other) && node_text(tested, source) == node_text(other, source))
      return {other, body};
  }
  return {};
}

std::string python_value_type(Walk& walk, TSNode node, TSNode right, int depth) {
  std::string type = python_value_read(walk, node, right, depth);
  if (const std::size_t at = type.rfind("[#"); at != std::string::npos && parser::python_part_index(std::string_view(type).substr(at))) {
    type.resize(at);
    if (type.ends_with('.')) type.pop_back();
  }
  return type;
}

std::string python_value_read(Walk& walk, TSNode node, TSNode right, int depth) {
  // `x = (\n    Foo(...)\n)`, as long lines are wrapped: what is inside.
  while (!ts_node_is_null(right) && std::string_view(ts_node_type(right)) == "parenthesized_expression" &&
         ts_node_named_child_count(right) == 1)
    right = ts_node_named_child(right, 0);
  // `conn = await connect(host)`: an `async def` declares what awaiting its
  // call gives, so the awaited call holds what the call would. Only a call:
  // awaiting a name or field (`await self.waiter`) gives what a future
  // holds, which its own type does not say. Only a local: a field given
  // awaited results in one branch and an object in another (Starlette's
  // `self._form = await parser.parse()` beside `FormData()`) is read from
  // its annotation and the object, as before.
  if (TSNode bound = child_by_field(node, "left");
      !ts_node_is_null(right) && std::string_view(ts_node_type(right)) == "await" &&
      ts_node_named_child_count(right) == 1 && !ts_node_is_null(bound) &&
      std::string_view(ts_node_type(bound)) == "identifier") {
    TSNode awaited = ts_node_named_child(right, 0);
    while (std::string_view(ts_node_type(awaited)) == "parenthesized_expression" &&
           ts_node_named_child_count(awaited) == 1)
      awaited = ts_node_named_child(awaited, 0);
    if (std::string_view(ts_node_type(awaited)) == "call") right = awaited;
  }
  if (ts_node_is_null(right) || depth > 4) return {};
  std::string type;
  const std::string_view kind = ts_node_type(right);
  // `self.clipboard = clipboard or InMemoryClipboard()`: the class the
  // left side holds, as its annotation says (`clipboard: Clipboard |
  // None`); the right side's where the left says nothing. A left side that
  // holds what no class names (`self.make() or Dummy()`) leaves the object
  // untyped, as before.
  if (kind == "boolean_operator" && node_text(child_by_field(right, "operator"), walk.source()) == "or") {
    // `_CyBufferedReader or _PyBufferedReader`, the first imported under
    // `try` from a compiled module and None where that module is missing:
    // the compiled twin is no source the index reads, so what the name can
    // hold of the project is the other side's class.
    if (TSNode first = child_by_field(right, "left");
        std::string_view(ts_node_type(first)) == "identifier" &&
        python_optional_import(walk, node, node_text(first, walk.source())))
      if (std::string other = python_value_type(walk, node, child_by_field(right, "right"), depth + 1);
          parser::python_class_name(other))
        return other;
    type = python_value_type(walk, node, child_by_field(right, "left"), depth + 1);
    if (type.empty()) type = python_value_type(walk, node, child_by_field(right, "right"), depth + 1);
    return parser::python_class_name(type) ? type : std::string();
  }
  // `self._usage = ConnectionUsage() if collect_usage else None`: the
  // class both branches name, or the one beside a None; branches of two
  // classes, or of one nothing types, leave the object untyped.
  // (`self.routes = [] if routes is None else list(routes)`: an empty
  // literal stands in for a missing collection, the other branch's
  // elements are what it holds; beside an object of a class it says the
  // value may be no such object.)
  // `self.handler = handler if handler else SequentialThreadingHandler()`
  // (or `X() if handler is None else handler`) is `handler or X()` written
  // out: the tested name's class, else the fallback's, as for `or`.
  if (kind == "conditional_expression" && ts_node_named_child_count(right) == 3)
    if (auto [tested, fallback] = python_tested_or_fallback(walk, right); !ts_node_is_null(tested)) {
      type = python_value_type(walk, node, tested, depth + 1);
      if (type.empty()) type = python_value_type(walk, node, fallback, depth + 1);
      // (A collection, `[] if routes is None else routes`, is the branches'
      // to say, below.)
      if (parser::python_class_name(type)) return type;
      type.clear();
    }
  if (kind == "conditional_expression" && ts_node_named_child_count(right) == 3) {
    std::string chosen;
    bool empty_literal = false;
    for (const std::uint32_t branch : {0U, 2U}) {
      TSNode value = ts_node_named_child(right, branch);
      const std::string_view value_kind = ts_node_type(value);
      if (value_kind == "none") continue;
      if ((value_kind == "list" || value_kind == "tuple" || value_kind == "dictionary") &&
          ts_node_named_child_count(value) == 0) {
        empty_literal = true;
        continue;
      }
      std::string held = python_value_type(walk, node, value, depth + 1);
      if (!(parser::python_class_name(held) || parser::python_collection_type(held)) ||
          (!chosen.empty() && held != chosen))
        return {};
      chosen = std::move(held);
    }
    if (parser::python_collection_type(chosen) ? !empty_literal : empty_literal) return {};
    return chosen;
  }
  // `setup_py = path / "setup.py"` of a `path: Path` of pathlib: a path
  // again, an object of the left side's class, where that class is another
  // package's (a class of the project's own may define `/` otherwise).
  if (kind == "binary_operator" && node_text(child_by_field(right, "operator"), walk.source()) == "/") {
    std::string left = python_value_type(walk, node, child_by_field(right, "left"), depth + 1);
    if (python_class_of_other_package(walk, left)) return left;
    // `archive = self._chef.cache_dir(n) / n`, `src = self._env.path /
    // "src" / name`: the path joined as by `.joinpath()` to what the left
    // side's method or property gives, which only the linker can tell (a
    // number divided, `/ 2`, is no such join).
    TSNode leftmost = right;
    bool joined = true;
    while (std::string_view(ts_node_type(leftmost)) == "binary_operator" &&
           node_text(child_by_field(leftmost, "operator"), walk.source()) == "/") {
      const std::string_view joined_kind = ts_node_type(child_by_field(leftmost, "right"));
      if (joined_kind == "integer" || joined_kind == "float") joined = false;
      leftmost = child_by_field(leftmost, "left");
    }
    const std::string_view leftmost_kind = ts_node_type(leftmost);
    if (joined && (leftmost_kind == "call" || leftmost_kind == "attribute"))
      return node_text(leftmost, walk.source()) + ".joinpath";
    return {};
  }
  if (kind == "call") {
    TSNode function = child_by_field(right, "function");
    // `self.rules.get(key)` of `dict[str, list[Rule]]`: a value;
    // `.values()` the values.
    if (std::string_view(ts_node_type(function)) == "attribute") {
      const std::string method = node_text(child_by_field(function, "attribute"), walk.source());
      if (method == "get" || method == "values") {
        TSNode object = child_by_field(function, "object");
        const std::string mapping = python_value_type(walk, node, object, depth + 1);
        if (mapping.starts_with(parser::python_mapping_mark())) {
          std::string value = mapping.substr(parser::python_mapping_mark().size());
          return method == "get" ? value : std::string(parser::python_sequence_mark()) + value;
        }
        // `self.get_hooks().values()`, `hooks.values()` of `hooks =
        // self.get_hooks()`, `self.hooks.values()` of a property: the values
        // of the mapping the class's def of the name declares it gives
        // (`-> dict[str, BuildHookInterface]`), which the linker reads, as
        // it reads `for x in self.get_rows()`.
        TSNode arguments = child_by_field(right, "arguments");
        const bool bare_call = !ts_node_is_null(arguments) && ts_node_named_child_count(arguments) == 0;
        std::string own = mapping;
        if (own.empty() && std::string_view(ts_node_type(object)) == "attribute") own = node_text(object, walk.source());
        if (method == "values" && bare_call && own.starts_with("self.") && parser::is_identifier(std::string_view(own).substr(5)))
          return std::string(parser::python_sequence_mark()) + own + std::string(parser::python_mapping_mark()) +
                 std::string(parser::python_sequence_mark());
      }
    }
    // `self.args = tuple(args)`, `list(xs)`, `sorted(xs)` of a list of a
    // class: a list of the same elements.
    if (std::string_view(ts_node_type(function)) == "identifier") {
      static const NameSet copies{"sorted", "list", "reversed", "tuple"};
      const std::string called = node_text(function, walk.source());
      TSNode arguments = child_by_field(right, "arguments");
      if (copies.contains(called) && walk.entities_named(called).empty() && !ts_node_is_null(arguments) &&
          ts_node_named_child_count(arguments) == 1)
        if (std::string held = python_value_type(walk, node, ts_node_named_child(arguments, 0), depth + 1);
            held.starts_with(parser::python_sequence_mark()))
          return held;
    }
    // `type_ = cast(GraphQLObjectType, type_)` (`typing.cast`, `t.cast`):
    // what the first argument names, as an annotation would.
    if (const std::string called = node_text(function, walk.source());
        called == "cast" || called == "typing.cast" || called == "t.cast") {
      TSNode arguments = child_by_field(right, "arguments");
      if (!ts_node_is_null(arguments) && ts_node_named_child_count(arguments) == 2 &&
          walk.entities_named("cast").empty())
        return python_annotation_type(ts_node_named_child(arguments, 0), walk.source());
    }
    // `ManagerBound = TypeVar('ManagerBound', bound=PluginManager)`: a
    // value another module declares with the variable (`manager:
    // ManagerBound`) is an object of the bound, as in this module.
    if (TSNode bound = python_type_variable_bound(walk, function, child_by_field(right, "arguments"));
        !ts_node_is_null(bound))
      return python_class_text(bound, walk.source());
    // `self.transport = weakref.proxy(transport)`: a proxy forwards every
    // attribute to its referent, so it holds what the referent holds.
    // (So does a copy: `e = copy(self._source_entry)` is an object of the
    // class of what it copies.)
    if (python_library_function(walk, function, "weakref", "proxy") ||
        python_library_function(walk, function, "copy", "copy") ||
        python_library_function(walk, function, "copy", "deepcopy")) {
      TSNode arguments = child_by_field(right, "arguments");
      if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0) return {};
      return python_value_type(walk, node, ts_node_named_child(arguments, 0), depth + 1);
    }
    // `self.server = sftp_si(server)` of a parameter `sftp_si=SFTPServerInterface`
    // that nothing else binds: an object of the default's class.
    if (std::string_view(ts_node_type(function)) == "identifier") {
      const std::string called = node_text(function, walk.source());
      if (python_bound_type(walk, called).empty())
        if (std::string made = python_parameter_default_class(walk, node, called); !made.empty()) return made;
    }
    if (std::optional<std::string> made = python_own_class_made(walk, node, function, child_by_field(right, "arguments")))
      return *made;
    if (std::string_view(ts_node_type(function)) == "identifier")
      if (std::string made = python_module_class_alias(walk, node, node_text(function, walk.source())); !made.empty())
        return made;
    // `self._block = _allocate_lock()` of threading's module-level
    // `_allocate_lock = _thread.allocate_lock`: what the imported module's
    // function gives, as `_thread.allocate_lock()` would, never an object
    // of one of the file's classes that the name match would pick.
    if (std::string_view(ts_node_type(function)) == "identifier")
      if (std::string held = python_module_function_alias(walk, node, node_text(function, walk.source()));
          !held.empty())
        return held;
    type = python_class_text(function, walk.source());
    // `self.client = self.clientProtocol()`: an object of the class the
    // class's attribute holds.
    if (type.starts_with("self.") && parser::is_identifier(std::string_view(type).substr(5))) {
      const std::string field = type.substr(5);
      if (std::string held = python_class_attribute_class(walk, node, field); !held.empty()) type = std::move(held);
      // `retry_exc = self.retry_error_cls(fut)` of a field given a
      // parameter `t.Type[RetryError]`: an object of that class.
      else if (std::string made = python_class_object_field(walk, node, field); !made.empty())
        type = std::move(made);
    }
    return type;
  }
  if (kind == "subscript") {
    // `self.rules[key]` of a mapping: a value; `xs[0]` of a sequence: an
    // element.
    const std::string held = python_value_type(walk, node, child_by_field(right, "value"), depth + 1);
    if (held.starts_with(parser::python_mapping_mark())) return held.substr(parser::python_mapping_mark().size());
    const bool slice = std::string_view(ts_node_type(child_by_field(right, "subscript"))) == "slice";
    if (held.starts_with(parser::python_sequence_mark()) && !slice) return held.substr(parser::python_sequence_mark().size());
    if (held.starts_with(parser::python_field_mark()) && !slice)
      return parser::python_field_text(held, parser::python_indexed_hop());
    return {};
  }
  // `states = [DFAState(...)]`: a list of the one class its items make.
  if (kind == "list" && ts_node_named_child_count(right) > 0) {
    std::string made;
    const uint32_t count = ts_node_named_child_count(right);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode item = ts_node_named_child(right, i);
      std::string cls = std::string_view(ts_node_type(item)) == "call"
                            ? python_class_text(child_by_field(item, "function"), walk.source())
                            : std::string();
      if (cls.empty() || !parser::python_class_name(cls) || (!made.empty() && cls != made)) {
        made.clear();
        break;
      }
      made = std::move(cls);
    }
    if (!made.empty()) return std::string(parser::python_sequence_mark()) + made;
  }
  if (kind == "list" && ts_node_named_child_count(right) == 0)
    if (std::string appended = python_appended_class(walk, node); !appended.empty()) return appended;
  type = std::string(python_literal_type(right));
  if (!type.empty()) return type;
  // `self.specifier = specifier` of a parameter `specifier: SpecifierSet`
  // (or of a local that says what it holds) holds what that one holds.
  if (kind == "identifier") {
    type = python_bound_type(walk, node_text(right, walk.source()));
    if (type.empty()) type = python_module_mapping_type(walk, node, node_text(right, walk.source()));
    // `result = self` in a method (then `result = result.double()` in a
    // loop): the method's own object, of the class around it.
    if (type.empty() && walk.scope() && node_text(right, walk.source()) == "self" &&
        std::string_view(ts_node_type(node)) == "assignment")
      if (const ParsedEntity* cls = python_class_around(walk, node); cls != nullptr) type = cls->name;
    // `_PyFuture = Future` at module level, Future a class of this file: a
    // second name of the class, which other modules subclass and call
    // (`class Task(futures._PyFuture)`); its methods are the class's. So is
    // `_safe_super = super` (unittest.mock's): a second name of `super`.
    // A class body's `binding = ECBinding` holds the class for its objects
    // and heirs, whose `cls.binding.load()` runs that class's method (a
    // class's methods are found on the class as on its objects).
    // So is a def's local given a class (`marker_cls = _App0Marker` in a
    // branch of a factory): `marker_cls.from_stream(..)` runs that class's
    // classmethod, never the file's first method of the name.
    const bool in_class_body = !ts_node_is_null(python_body_class(node));
    const bool local_of_def =
        walk.scope() && std::string_view(ts_node_type(node)) == "assignment" &&
        std::string_view(ts_node_type(child_by_field(node, "left"))) == "identifier";
    if (type.empty() && (!walk.scope() || in_class_body || local_of_def))
      if (const std::string held = node_text(right, walk.source());
          python_class_named(walk, held) || held == "super" || python_imported_class(walk, held) ||
          (local_of_def && python_module_defines_class(walk, node, held) &&
           !python_enclosing_parameter(walk, node, held)))
        type = held;
    // `self.layout = layout` after `layout = create_dummy_layout()`, the
    // parameter declared `layout: Layout | None`: whatever the def puts in
    // its parameter is of the declared class, so where the latest
    // assignment names none, the annotation does.
    if (!parser::python_class_name(type))
      if (std::string declared = python_parameter_annotation(walk, node, node_text(right, walk.source()));
          parser::python_class_name(declared))
        type = std::move(declared);
    return type;
  }
  // `err = _log_manager.stderr_writer`, `_log_manager` an object of a class
  // of this file, and `xs = self.xmlstream` in a method: what that class's
  // methods put in the field.
  if (kind == "attribute") {
    TSNode object = child_by_field(right, "object");
    const std::string field = node_text(child_by_field(right, "attribute"), walk.source());
    // `t.args` of a `t: TypeAliasType` another file defines (or of such a
    // field again): what that class's node keeps, which the resolver reads.
    const auto elsewhere = [&](const std::string& holder) {
      return python_class_named(walk, holder) == nullptr && parser::is_identifier(field) && walk.entities_named(holder).empty()
                 ? parser::python_field_text(holder, field)
                 : std::string();
    };
    if (std::string_view(ts_node_type(object)) == "identifier") {
      const std::string name = node_text(object, walk.source());
      // (A module-level `def infer_binop(self: nodes.BinOp)`, set on the
      // class later, has no class around it: its `self` is the parameter
      // its annotation types.)
      const bool own = name == "self" && walk.scope() && python_class_around(walk, node) != nullptr;
      const std::string bound = own ? std::string() : python_bound_type(walk, name);
      const ParsedEntity* cls = own ? python_class_around(walk, node) : python_class_named(walk, bound);
      // `lock = Writer.th_lock`, a class of this file read by its own name
      // (no variable of the name): the attribute its body gives, as the
      // same read through `self` has.
      // So is one read through `cls` of a classmethod, or a local given
      // `type(self)`.
      if (!own && cls == nullptr) {
        const ParsedEntity* named_class = nullptr;
        if (bound.empty() && !python_enclosing_parameter(walk, node, name))
          if (const ParsedEntity* found = python_class_named(walk, name); found != nullptr && !found->parent)
            named_class = found;
        if (named_class == nullptr) named_class = python_own_class_named(walk, node, name);
        if (named_class != nullptr) type = python_field_type(walk, named_class, field);
      }
      if (type.empty())
      type = python_field_type(walk, cls, field);
      if (type.empty() && !own && cls == nullptr && !bound.empty()) type = elsewhere(bound);
      // (A field a method below gives an object, `self._entry = Entry()`
      // after `__init__`'s `self._entry = None`: the walk has not read it
      // yet, and the class's node keeps it for the resolver.)
      if (type.empty() && own && cls != nullptr && parser::is_identifier(field) &&
          python_field_given_below(walk, node, *cls, field))
        type = parser::python_field_text(cls->name, field);
    } else if (std::string_view(ts_node_type(object)) == "attribute") {
      // `self.map.rules`: the field of the class the field before holds,
      // a class of this file.
      const std::string holder = python_value_type(walk, node, object, depth + 1);
      const ParsedEntity* cls = python_class_named(walk, holder);
      type = python_field_type(walk, cls, field);
      if (type.empty() && cls == nullptr && !holder.empty()) type = elsewhere(holder);
    }
    // `StringTransport = testing.StringTransport` at module level: the
    // module's name for another module's class (by its capital, as
    // classes are named), whose methods calls through the module reach.
    const std::string& attribute = field;
    if (type.empty() && (!walk.scope() || !ts_node_is_null(python_body_class(node))) && !attribute.empty() &&
        attribute.front() >= 'A' && attribute.front() <= 'Z' && std::string_view(ts_node_type(object)) == "identifier")
      type = node_text(right, walk.source());
    // `config = context.config` at module level, `context` a name the
    // module imports and defines nothing of: the module's name for that
    // module's variable, so a call through it (`config.get_main_option()`
    // in a def) reaches what that module says the variable holds.
    if (type.empty() && !walk.scope() && ts_node_is_null(python_body_class(node)) && parser::is_identifier(attribute) &&
        std::string_view(ts_node_type(object)) == "identifier") {
      const std::string holder = node_text(object, walk.source());
      if (walk.entities_named(holder).empty() && python_module_sees(walk, holder) &&
          !(walk.out().locals != nullptr && std::ranges::any_of(walk.locals_named(holder), [&](std::size_t at) {
            return (*walk.out().locals)[at].scope == walk.input().display_path;
          })))
        type = node_text(right, walk.source());
    }
    // `engine = cherrypy.engine` in a def, `cherrypy` a name the module
    // imports and neither the module nor the def binds otherwise (no
    // local, parameter or import of the def's own): the same module
    // variable as at module level, so `engine.subscribe()` reaches what
    // that module says `engine` holds, as `cherrypy.engine.subscribe()`
    // written out does, not a same-named method the name alone finds.
    if (type.empty() && walk.scope() && parser::is_identifier(attribute) &&
        std::string_view(ts_node_type(object)) == "identifier") {
      const std::string holder = node_text(object, walk.source());
      const std::string caller = walk.caller();
      const bool bound_here =
          walk.out().locals != nullptr && std::ranges::any_of(walk.locals_named(holder), [&](std::size_t at) {
            const std::string& scope = (*walk.out().locals)[at].scope;
            return scope == caller || scope == walk.input().display_path;
          });
      const bool imported_here =
          walk.out().scoped_imports != nullptr &&
          std::ranges::any_of(*walk.out().scoped_imports, [&](const ScopedImport& scoped) {
            return std::ranges::any_of(import_bindings(Language::Python, scoped.text),
                                       [&](const ImportBinding& binding) { return binding.local == holder; });
          });
      if (holder != "self" && holder != "cls" && walk.entities_named(holder).empty() && !bound_here &&
          !imported_here && !python_enclosing_parameter(walk, node, holder) && python_module_sees(walk, holder) &&
          !python_class_named(walk, holder) && !python_imported_class(walk, holder))
        type = node_text(right, walk.source());
    }
  }
  return type;
}

// `for i, row in enumerate(rows)`, `for a, b in zip(xs, ys)` and `for key,
// rules in self.rules.items()`: each name that one of the iterated parts
// gives, what it holds (the index and the key say nothing).
void python_bind_unpacked(Walk& walk, TSNode node, TSNode left, TSNode right) {
  const std::string_view shape = ts_node_type(left);
  if ((shape != "pattern_list" && shape != "tuple_pattern") || ts_node_is_null(right) ||
      std::string_view(ts_node_type(right)) != "call")
    return;
  std::vector<TSNode> names;
  const uint32_t count = ts_node_named_child_count(left);
  for (uint32_t i = 0; i < count; ++i) names.push_back(ts_node_named_child(left, i));
  TSNode function = child_by_field(right, "function");
  TSNode arguments = child_by_field(right, "arguments");
  if (ts_node_is_null(arguments)) return;
  std::vector<TSNode> parts;
  const uint32_t given = ts_node_named_child_count(arguments);
  for (uint32_t i = 0; i < given; ++i) parts.push_back(ts_node_named_child(arguments, i));
  std::vector<std::string> held(names.size());
  const std::string called = node_text(function, walk.source());
  const bool own = std::string_view(ts_node_type(function)) == "identifier" && walk.entities_named(called).empty();
  if (own && called == "enumerate" && names.size() == 2 && !parts.empty()) {
    held[1] = python_loop_element(walk, node, parts[0]);
  } else if (own && called == "zip" && names.size() == parts.size()) {
    for (std::size_t i = 0; i < parts.size(); ++i) held[i] = python_loop_element(walk, node, parts[i]);
  } else if (std::string_view(ts_node_type(function)) == "attribute" && names.size() == 2 && parts.empty() &&
             node_text(child_by_field(function, "attribute"), walk.source()) == "items") {
    const std::string mapping = python_value_type(walk, node, child_by_field(function, "object"));
    if (mapping.starts_with(parser::python_mapping_mark())) held[1] = mapping.substr(parser::python_mapping_mark().size());
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!held[i].empty() && std::string_view(ts_node_type(names[i])) == "identifier")
      walk.bind_local(node_text(names[i], walk.source()), node, std::move(held[i]));
}

// Whether the root name of `type` (`oinspect` of `oinspect.Inspector`) is
// one the module binds by an import of its own level or a class it
// defines.
bool python_module_sees(Walk& walk, std::string_view type) {
  const std::string_view root = type.substr(0, type.find_first_of(".["));
  if (!parser::is_identifier(root)) return false;
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == root) return true;
  for (std::size_t index : walk.entities_named(std::string(root))) {
    const ParsedEntity& e = walk.out().entities[index];
    if (e.kind == NodeKind::Class && !e.parent) return true;
  }
  return false;
}

// Whether the def around `at` declares `name` global (in its own body, not
// a nested definition's).
bool python_declares_global(TSNode at, std::string_view name, std::string_view source) {
  TSNode function = ts_node_parent(at);
  while (!ts_node_is_null(function) && std::string_view(ts_node_type(function)) != "function_definition") {
    if (std::string_view(ts_node_type(function)) == "class_definition") return false;
    function = ts_node_parent(function);
  }
  if (ts_node_is_null(function)) return false;
  std::vector<TSNode> pending = {child_by_field(function, "body")};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    if (ts_node_is_null(node)) continue;
    const std::string_view kind = ts_node_type(node);
    if (kind == "function_definition" || kind == "class_definition") continue;
    if (kind == "global_statement") {
      for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i)
        if (node_text(ts_node_named_child(node, i), source) == name) return true;
      continue;
    }
    // (Statements only: a global statement stands in none of the expressions.)
    if (kind.ends_with("expression") || kind == "call" || kind == "assignment") continue;
    for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) pending.push_back(ts_node_named_child(node, i));
  }
  return false;
}

// `resp, environ = wsgi.create(..)`: each name holds its part of what the
// function returns, read here when the file's own function says it, else
// kept as the call with the part's hop for the linker to follow.
void python_bind_returned_parts(Walk& walk, TSNode node, TSNode left, TSNode right) {
  const std::string_view shape = ts_node_type(left);
  if ((shape != "pattern_list" && shape != "tuple_pattern") || ts_node_is_null(right) ||
      std::string_view(ts_node_type(right)) != "call")
    return;
  const std::string type = python_value_type(walk, node, right);
  const bool parts = type.starts_with(parser::python_parts_mark());
  // (Only a function called by its bare name, one the file imports: a
  // class's object unpacked says nothing of its parts, and a call through
  // a module or an object keeps what the names were given before.)
  const auto own_function = [&] {
    return std::ranges::any_of(walk.entities_named(type), [&](std::size_t at) {
      const ParsedEntity& e = walk.out().entities[at];
      return e.kind == NodeKind::Function && !e.parent;
    });
  };
  // `wsgi.create(..)` of a module the file imports whole: its function.
  const std::size_t dot = type.rfind('.');
  const bool through_module = dot != std::string::npos && type.find('.') == dot &&
                              parser::is_identifier(std::string_view(type).substr(0, dot)) &&
                              parser::is_identifier(std::string_view(type).substr(dot + 1)) &&
                              !parser::python_class_name(type.substr(0, dot)) && python_module_sees(walk, type);
  if (!parts && !through_module &&
      (!parser::is_identifier(type) || parser::python_class_name(type) || !(python_module_sees(walk, type) || own_function())))
    return;
  const uint32_t count = ts_node_named_child_count(left);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode name = ts_node_named_child(left, i);
    if (std::string_view(ts_node_type(name)) != "identifier") continue;
    std::string held = parts ? parser::python_part_of(type, i) : type + parser::python_part_hop(i);
    if (!held.empty()) walk.bind_local(node_text(name, walk.source()), node, std::move(held));
  }
}

// `isp, prompt = IPythonInputSplitter(), 'In> '`: each name holds what its
// own part of the right side gives.
void python_bind_parallel(Walk& walk, TSNode node, TSNode left, TSNode right) {
  const std::string_view shape = ts_node_type(left);
  if ((shape != "pattern_list" && shape != "tuple_pattern") || ts_node_is_null(right)) return;
  const std::string_view given = ts_node_type(right);
  if (given != "expression_list" && given != "tuple") return;
  const uint32_t count = ts_node_named_child_count(left);
  if (count != ts_node_named_child_count(right)) return;
  for (uint32_t i = 0; i < count; ++i) {
    TSNode name = ts_node_named_child(left, i);
    if (std::string_view(ts_node_type(name)) != "identifier") continue;
    if (std::string type = python_value_type(walk, node, ts_node_named_child(right, i)); !type.empty())
      walk.bind_local(node_text(name, walk.source()), node, std::move(type));
  }
}

// The class the annotation of `statement` declares, where it is an
// annotated assignment whose left side `binds` takes (`x: Optional[Foo]
// = None`); "" for any other statement and an annotation of no class.
template <typename Binds>
std::string python_annotated_class(Walk& walk, TSNode statement, const Binds& binds) {
  TSNode assignment = lone_assignment(statement);
  if (ts_node_is_null(assignment)) return {};
  TSNode annotation = child_by_field(assignment, "type");
  if (ts_node_is_null(annotation) || !binds(child_by_field(assignment, "left"))) return {};
  std::string type = python_declared_type_through_alias(annotation, walk.source());
  return parser::python_class_name(type) && !parser::python_collection_type(type) ? type : std::string();
}

// The classes a class's methods' own statements `self.x: T = ...` declare
// (asyncio's `self._task: Optional[tasks.Task] = None` in `__init__`), by
// field, as the last such statement names each; read once per class for
// the walk (every untyped assignment of a field asks). Only a method
// body's own statements are read: that is where an object's fields are
// declared.
const std::unordered_map<std::string, std::string>& python_method_declared_fields(Walk& walk, TSNode class_body) {
  using Fields = std::unordered_map<std::string, std::string>;
  const std::string key = "python method fields " + std::to_string(ts_node_start_byte(class_body)) + "-" +
                          std::to_string(ts_node_end_byte(class_body));
  return walk.per_file<Fields>(key, [&] {
    Fields declared;
    const auto binds = [&](TSNode left) {
      return std::string_view(ts_node_type(left)) == "attribute" &&
             node_text(child_by_field(left, "object"), walk.source()) == "self";
    };
    const uint32_t count = ts_node_named_child_count(class_body);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode def = ts_node_named_child(class_body, i);
      if (std::string_view(ts_node_type(def)) == "decorated_definition") def = child_by_field(def, "definition");
      if (ts_node_is_null(def) || std::string_view(ts_node_type(def)) != "function_definition") continue;
      TSNode body = child_by_field(def, "body");
      const uint32_t statements = ts_node_is_null(body) ? 0 : ts_node_named_child_count(body);
      for (uint32_t j = 0; j < statements; ++j) {
        TSNode statement = ts_node_named_child(body, j);
        if (std::string type = python_annotated_class(walk, statement, binds); !type.empty())
          declared[node_text(child_by_field(child_by_field(lone_assignment(statement), "left"), "attribute"),
                             walk.source())] = std::move(type);
      }
    }
    return declared;
  });
}

// `_ctx: typing.Optional[HashContext]` in the body of the class whose
// method holds `node` (cryptography's `Hash`): the class the body declares
// its objects' field `attribute` holds, as the last such annotation names
// it, else as a method's `self.attribute: T` names it; "" when neither
// declares it a class. A value's annotation binds what every assignment
// of the field must give, so it speaks for one whose value names no
// class (`self._ctx = backend.create_hash_ctx()`).
std::string python_declared_field(Walk& walk, TSNode node, std::string_view attribute) {
  TSNode cls = python_class_node_around(node);
  if (ts_node_is_null(cls)) return {};
  TSNode body = child_by_field(cls, "body");
  if (ts_node_is_null(body)) return {};
  const auto binds = [&](TSNode left) {
    return std::string_view(ts_node_type(left)) == "identifier" && node_text(left, walk.source()) == attribute;
  };
  std::string declared;
  const uint32_t count = ts_node_named_child_count(body);
  for (uint32_t i = 0; i < count; ++i)
    if (std::string type = python_annotated_class(walk, ts_node_named_child(body, i), binds); !type.empty())
      declared = std::move(type);
  if (declared.empty()) {
    const auto& in_methods = python_method_declared_fields(walk, body);
    if (auto found = in_methods.find(std::string(attribute)); found != in_methods.end()) declared = found->second;
  }
  return declared;
}

void python_bind_left(Walk& walk, TSNode node) {
  TSNode left = child_by_field(node, "left");
  walk.bind_locals(left, node);
  if (ts_node_is_null(left)) return;
  const std::string_view statement = ts_node_type(node);
  if (statement == "assignment") {
    python_bind_parallel(walk, node, left, child_by_field(node, "right"));
    python_bind_returned_parts(walk, node, left, child_by_field(node, "right"));
    python_module_alias(walk, left, child_by_field(node, "right"));
    if (std::string_view(ts_node_type(left)) == "identifier" && !ts_node_is_null(python_second_name_target(walk, node)))
      walk.after_walk(python_second_name, node);
  }
  std::string type;
  if (statement == "for_statement" || statement == "for_in_clause") {
    // `for rule in self.rules[key]`: each element, not the collection.
    type = python_loop_element(walk, node, child_by_field(node, "right"));
    python_bind_unpacked(walk, node, left, child_by_field(node, "right"));
  } else {
    // `x = Foo(...)`, `x: Foo = ...`, `xs: list[Foo] = []` and `self.x =
    // Foo(...)` say what x holds; the annotation first.
    type = python_declared_type_through_alias(child_by_field(node, "type"), walk.source());
    // `f = self.f = Filter()`: every name of the chain holds the value at
    // its end.
    TSNode value = child_by_field(node, "right");
    while (!ts_node_is_null(value) && std::string_view(ts_node_type(value)) == "assignment")
      value = child_by_field(value, "right");
    if (type.empty()) type = python_value_type(walk, node, value);
    // `self.helpers: Any = helpers` of `from . import helpers`: the field
    // holds the module, whose functions a call through it runs (an
    // annotation of `Any` says nothing of it).
    if ((type.empty() || type == "Any" || type == "typing.Any") && statement == "assignment" && !ts_node_is_null(value) &&
        std::string_view(ts_node_type(value)) == "identifier" && std::string_view(ts_node_type(left)) == "attribute" &&
        node_text(child_by_field(left, "object"), walk.source()) == "self")
      if (const std::string held = node_text(value, walk.source()); python_imported_module(walk, held))
        type = std::string(parser::python_module_field_mark()) + held;
    // `self._refs = self._repo.refs`, of a `self._repo` whose class this
    // file cannot say (an imported function's result): the field keeps the
    // chain, which the linker follows through what it knows of each hop.
    if (type.empty() && statement == "assignment" && !ts_node_is_null(value) &&
        std::string_view(ts_node_type(left)) == "attribute" &&
        node_text(child_by_field(left, "object"), walk.source()) == "self")
      if (std::string chain = std::string(parser::python_chain_mark()) + node_text(value, walk.source());
          parser::python_self_chain(chain))
        type = std::move(chain);
    // `t = factory(sock)`, `u = sock.make()` of parameters nothing types:
    // the call's text names no class, and says no more than no type would.
    if (!ts_node_is_null(value) && std::string_view(ts_node_type(value)) == "call" && !parser::python_class_name(type))
      if (const std::string called = node_text(child_by_field(value, "function"), walk.source());
          called == type && python_untyped_parameter(node, called.substr(0, called.find('.')), walk.source()))
        type.clear();
    // `Stream = Union[Reader, Writer]` at the module's level: the union,
    // for other files that declare objects with the name (`s: Stream` of
    // `from .aliases import Stream`), which only the resolver reads there.
    if (statement == "assignment" && !walk.scope() && std::string_view(ts_node_type(left)) == "identifier" &&
        ts_node_is_null(child_by_field(node, "type")))
      if (std::string members = python_union_alias_text(value, walk.source()); !members.empty())
        type = std::move(members);
  }
  std::string_view left_kind = ts_node_type(left);
  // (What another file's class's field holds is read through a local
  // only: a field given it, `self.events = app.events`, says no class
  // here, and its annotation still says what it holds.)
  if (left_kind != "identifier" && type.starts_with(parser::python_field_mark())) type.clear();
  // (`self._ctx = backend.create_hash_ctx()` under the class body's `_ctx:
  // Optional[HashContext]`: the declaration says what the call gives. So it
  // does for a value declared `Any`, which says nothing: structlog's
  // `self.sync_bl = _sync_bl` of `_sync_bl: Any` under `sync_bl:
  // BoundLogger`.)
  const std::string_view type_last = std::string_view(type).substr(type.rfind('.') + 1);
  const bool says_nothing = type_last == "Any" && (type == "Any" || type.starts_with("typing.") || type.starts_with("t."));
  if (statement == "assignment" && left_kind == "attribute" &&
      node_text(child_by_field(left, "object"), walk.source()) == "self" &&
      (!parser::python_class_name(type) || says_nothing) &&
      !type.starts_with(parser::python_either_mark()) && !type.starts_with(parser::python_module_field_mark()))
    if (std::string declared =
            python_declared_field(walk, node, node_text(child_by_field(left, "attribute"), walk.source()));
        !declared.empty())
      type = std::move(declared);
  // `self.sock = npipe_socket`, of a value that says no class: the field is
  // the class's own all the same, so a base of another file does not
  // declare it, and what a name match finds stays the best answer.
  if (type.empty() && statement == "assignment" && left_kind == "attribute" &&
      node_text(child_by_field(left, "object"), walk.source()) == "self")
    walk.bind_local(node_text(left, walk.source()), node);
  if (type.empty()) return;
  if (left_kind == "identifier") {
    std::string name = node_text(left, walk.source());
    // `global inspector` then `inspector = oinspect.Inspector()` in a
    // test's `setup_module`: what the module's variable holds for the
    // file's other functions (its `inspector = None` says nothing).
    // The class must be named as the module sees it: a name imported
    // inside the function (asyncio's `from . import DefaultEventLoopPolicy`
    // in `_init_event_loop_policy`) is no name of the module's.
    if (walk.scope() && walk.out().locals != nullptr && !type.starts_with(parser::python_field_mark()) &&
        python_module_sees(walk, type) &&
        python_declares_global(node, name, walk.source()))
      walk.out().locals->push_back(
          {std::string(walk.input().display_path), name, std::uint64_t{ts_node_start_point(node).row} + 1, type});
    // A comprehension's variable is its own (`[t.to_dict() for t in
    // self.transitions]`, then `[t.to_dict() for t in self.rules]`): it
    // holds from the comprehension's first line to its last, where its
    // call stands before the `for` that binds it.
    TSNode comprehension = ts_node_parent(node);
    if (statement == "for_in_clause" && !ts_node_is_null(comprehension) && walk.out().locals != nullptr) {
      walk.out().locals->push_back({walk.caller(), std::move(name), std::uint64_t{ts_node_start_point(comprehension).row} + 1,
                                    std::move(type), std::uint64_t{ts_node_end_point(comprehension).row} + 1});
      return;
    }
    walk.bind_local(std::move(name), node, std::move(type));
  } else if (left_kind == "attribute" && std::string_view(ts_node_type(child_by_field(left, "object"))) == "identifier")
    walk.bind_local(node_text(left, walk.source()), node, std::move(type));
}
// The class the file's one top-level function `name` (walked above
// `at`) returns when its call is no manager of another object: it returns
// or is annotated to return that class, and neither a manager's annotation
// (`ContextManager[Foo]`, kept as Foo) nor `@contextmanager` says its call
// enters something else; "" otherwise.
std::string python_plain_result(Walk& walk, TSNode at, std::string_view name) {
  if (!parser::is_identifier(name)) return {};
  const ParsedEntity* function = nullptr;
  for (std::size_t index : walk.entities_named(std::string(name))) {
    const ParsedEntity& e = walk.out().entities[index];
    if (e.kind != NodeKind::Function || e.parent) continue;
    if (function) return {};
    function = &e;
  }
  if (function == nullptr || !function->return_type || python_makes_manager(function->decorators)) return {};
  const std::string& type = *function->return_type;
  if (!python_class_name(type) || parser::python_collection_type(type) || type == parser::python_self_type()) return {};
  if (!function->return_type_inferred) {
    // An annotation: read it again, as a manager's says the element.
    TSNode root = at;
    while (!ts_node_is_null(ts_node_parent(root))) root = ts_node_parent(root);
    const TSPoint start{static_cast<uint32_t>(function->start_line), 0};
    TSNode def = ts_node_descendant_for_point_range(root, start, start);
    while (!ts_node_is_null(def) && std::string_view(ts_node_type(def)) != "function_definition") def = ts_node_parent(def);
    if (ts_node_is_null(def) || ts_node_start_point(def).row != function->start_line) return {};
    if (!python_managed_class(node_text(child_by_field(def, "return_type"), walk.source()), function->decorators).empty())
      return {};
  }
  return type;
}

// `with Foo(...) as x` and `async with open_thing() as x`: x holds what
// entering the manager gives. A class's manager gives what its
// `__enter__` (`__aenter__`) returns, which the resolver reads from that
// method wherever the class lies; a function's call gives what the
// function says its manager holds (a `ContextManager[Foo]` result).
std::string python_entered_type(Walk& walk, TSNode pattern) {
  TSNode item = ts_node_parent(pattern);
  if (ts_node_is_null(item) || std::string_view(ts_node_type(item)) != "with_item") return {};
  TSNode value = ts_node_named_child(pattern, 0);
  if (ts_node_is_null(value) || std::string_view(ts_node_type(value)) != "call") return {};
  std::string made = python_class_text(child_by_field(value, "function"), walk.source());
  if (made.empty() || made.starts_with("self.") || made.starts_with("cls.")) return {};
  if (!python_class_name(made)) {
    // `with open_db() as db`, the file's function above returning a plain
    // `Database` (no manager's annotation, no `@contextmanager`): what that
    // class's `__enter__` gives, as for `with Database() as db`.
    if (std::string cls = python_plain_result(walk, pattern, made); !cls.empty()) made = std::move(cls);
    else return made;
  }
  // (`async with` marks its statement with a leading `async`.)
  bool async = false;
  for (TSNode up = ts_node_parent(item); !ts_node_is_null(up); up = ts_node_parent(up))
    if (std::string_view(ts_node_type(up)) == "with_statement") {
      TSNode first = ts_node_child(up, 0);
      async = !ts_node_is_null(first) && std::string_view(ts_node_type(first)) == "async";
      break;
    }
  return made + (async ? ".__aenter__" : ".__enter__");
}

void python_bind_alias(Walk& walk, TSNode node) {
  TSNode alias = child_by_field(node, "alias");
  walk.bind_locals(alias, node);
  if (ts_node_is_null(alias) || std::string_view(ts_node_type(node)) != "as_pattern") return;
  // (The target is the pattern's `as_pattern_target` around one name.)
  TSNode name = ts_node_named_child_count(alias) == 1 ? ts_node_named_child(alias, 0) : alias;
  if (std::string_view(ts_node_type(name)) != "identifier") return;
  if (std::string type = python_entered_type(walk, node); !type.empty())
    walk.bind_local(node_text(name, walk.source()), node, std::move(type));
}
void python_bind_name(Walk& walk, TSNode node) { walk.bind_locals(child_by_field(node, "name"), node); }

// Whether the function declares one of the names an import binds `global`
// (`global xmlrpclib` then `import xmlrpc.client as xmlrpclib`): the import
// then binds the module's name. The statements of nested definitions are
// theirs.
bool python_binds_globals(TSNode function, std::string_view import_text, std::string_view source) {
  std::vector<std::string> bound;
  for (const ImportBinding& binding : import_bindings(Language::Python, import_text))
    if (!binding.local.empty()) bound.push_back(binding.local.substr(0, binding.local.find('.')));
  if (bound.empty()) return false;
  std::vector<TSNode> pending = {child_by_field(function, "body")};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (ts_node_is_null(at)) continue;
    const std::string_view kind = ts_node_type(at);
    if (kind == "function_definition" || kind == "class_definition") continue;
    if (kind == "global_statement") {
      for (std::uint32_t i = 0; i < ts_node_named_child_count(at); ++i)
        if (std::ranges::find(bound, node_text(ts_node_named_child(at, i), source)) != bound.end()) return true;
      continue;
    }
    for (std::uint32_t i = 0; i < ts_node_named_child_count(at); ++i) pending.push_back(ts_node_named_child(at, i));
  }
  return false;
}

// An import inside a function binds names of that function alone, and one
// in a class body names of the class (`class Message: from email.iterators
// import walk` is `self.walk()`, never the module's `walk`); one at the
// module's level is the module's, and so is one of names the function
// declares global.
void python_import(Walk& walk, TSNode node) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = ts_node_type(up);
    if (kind != "function_definition" && kind != "class_definition") continue;
    if (walk.out().scoped_imports == nullptr || !walk.scope()) break;
    if (kind == "function_definition" && python_binds_globals(up, node_text(node, walk.source()), walk.source())) break;
    const TSNode block = ts_node_parent(node);
    walk.out().scoped_imports->push_back({node_text(node, walk.source()), *walk.scope(),
                                          std::uint64_t{ts_node_start_point(node).row} + 1,
                                          std::uint64_t{ts_node_end_point(block).row} + 1});
    return;
  }
  node_text_import(walk, node);
}

// A called expression's text with its explicit line joins taken out
// (`super(Sub, self).\<newline>    many` is `super(Sub, self).many`), so that
// the receiver and the name read as they do on one line.
std::string python_joined_callee(std::string text) {
  for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at)) {
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '\r') ++end;
    if (end >= text.size() || text[end] != '\n') {
      at = end;
      continue;
    }
    std::size_t from = at;
    while (from > 0 && (text[from - 1] == ' ' || text[from - 1] == '\t')) --from;
    ++end;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    text.erase(from, end - from);
    at = from;
  }
  return text;
}

// Whether `block` ends by leaving it: `return`, `raise`, `continue` or
// `break` as its last statement.
bool python_block_leaves(TSNode block) {
  const std::uint32_t count = ts_node_named_child_count(block);
  for (std::uint32_t i = count; i-- > 0;) {
    const std::string_view kind = ts_node_type(ts_node_named_child(block, i));
    if (kind == "comment") continue;
    return kind == "return_statement" || kind == "raise_statement" || kind == "continue_statement" ||
           kind == "break_statement";
  }
  return false;
}

// Whether a statement of `scope` between rows `first` and `last` binds
// `name` again (an assignment, a loop, a `with`'s `as`, a walrus): there
// the guard no longer says what it holds.
bool python_rebinds_between(TSNode scope, std::string_view name, std::uint64_t first, std::uint64_t last,
                            std::string_view source) {
  std::vector<TSNode> pending{scope};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (ts_node_end_point(at).row < first || ts_node_start_point(at).row > last) continue;
    const std::string_view kind = ts_node_type(at);
    if (kind == "function_definition" || kind == "class_definition" || kind == "lambda") continue;
    TSNode bound{};
    if (kind == "assignment" || kind == "augmented_assignment" || kind == "for_statement" || kind == "for_in_clause")
      bound = child_by_field(at, "left");
    else if (kind == "as_pattern")
      bound = child_by_field(at, "alias");
    else if (kind == "named_expression")
      bound = child_by_field(at, "name");
    if (!ts_node_is_null(bound)) {
      std::vector<std::string> names;
      collect_bound_names(bound, source, names);
      if (std::ranges::find(names, name) != names.end()) return true;
    }
    for (std::uint32_t i = 0; i < ts_node_named_child_count(at); ++i) pending.push_back(ts_node_named_child(at, i));
  }
  return false;
}

// `if isinstance(other, DNSName):` holds `other` as a DNSName in its
// block, as an annotation would; `if not isinstance(other, DNSName):
// return False` (a block that leaves, with no `elif` or `else`) holds it
// so from the statement after the test to the end of the block around
// it, the common head of an `__eq__`. Only a plain name tested against
// one class; none where the block binds the name again.
void python_isinstance_guard(Walk& walk, TSNode node) {
  if (walk.out().locals == nullptr) return;
  TSNode condition = python_unparenthesized(child_by_field(node, "condition"));
  if (ts_node_is_null(condition)) return;
  const bool negated = std::string_view(ts_node_type(condition)) == "not_operator";
  if (negated) condition = python_unparenthesized(child_by_field(condition, "argument"));
  if (ts_node_is_null(condition) || std::string_view(ts_node_type(condition)) != "call" ||
      node_text(child_by_field(condition, "function"), walk.source()) != "isinstance")
    return;
  TSNode arguments = child_by_field(condition, "arguments");
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 2) return;
  TSNode object = ts_node_named_child(arguments, 0);
  TSNode cls = ts_node_named_child(arguments, 1);
  const std::string_view cls_kind = ts_node_type(cls);
  if (std::string_view(ts_node_type(object)) != "identifier" || (cls_kind != "identifier" && cls_kind != "attribute"))
    return;
  std::string name = node_text(object, walk.source());
  std::string type = node_text(cls, walk.source());
  if (name == "self" || name == "cls" || !parser::python_class_name(type)) return;
  TSNode consequence = child_by_field(node, "consequence");
  if (ts_node_is_null(consequence)) return;
  std::uint64_t first = 0, last = 0;
  TSNode scope{};
  if (!negated) {
    first = ts_node_start_point(consequence).row;
    last = ts_node_end_point(consequence).row;
    scope = consequence;
  } else {
    for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      const std::string_view clause = ts_node_type(ts_node_named_child(node, i));
      if (clause == "elif_clause" || clause == "else_clause") return;
    }
    TSNode around = ts_node_parent(node);
    if (ts_node_is_null(around) || !python_block_leaves(consequence)) return;
    first = ts_node_end_point(node).row + 1;
    last = ts_node_end_point(around).row;
    scope = around;
  }
  if (first > last || python_rebinds_between(scope, name, first, last, walk.source())) return;
  walk.out().locals->push_back({walk.caller(), std::move(name), first + 1, std::move(type), last + 1});
}

// The imported function a module-level import binds as `local`, as
// "module|member" ("._termui_impl|getchar"); "" when no import of the
// module binds the name, or it binds a module.
std::string python_imported_function_key(const std::vector<std::string>& imports, std::string_view local) {
  std::string key;
  for (const std::string& text : imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == local) {
        if (member_of(binding).empty() || !key.empty()) return {};
        key = binding.module + "|" + binding.member;
      }
  return key;
}

// How the module's name `name` is bound in the file: by plain `name =
// value` assignments (in source order), or otherwise too (an unpacking, a
// loop, `with .. as`, `:=`, `+=`, a def or class of the name,
// typing_extensions' `class _TypedDictMeta` in the branch beside
// `_TypedDictMeta = typing._TypedDictMeta`). A binding counts where it is
// the module's name: at module level or in a def that declares it global,
// never in a class body.
struct PythonModuleNameBindings {
  std::vector<TSNode> assignments;
  bool otherwise = false;
};

PythonModuleNameBindings python_module_name_bindings(TSNode root, std::string_view name, std::string_view source) {
  PythonModuleNameBindings out;
  const auto the_modules = [&](TSNode at) {
    return ts_node_is_null(python_body_class(at)) &&
           (python_at_module_level(at) || python_declares_global(at, name, source));
  };
  std::vector<TSNode> pending{root};
  while (!pending.empty() && !out.otherwise) {
    TSNode at = pending.back();
    pending.pop_back();
    for (uint32_t i = ts_node_named_child_count(at); i > 0; --i) pending.push_back(ts_node_named_child(at, i - 1));
    const std::string_view kind = ts_node_type(at);
    TSNode bound{};
    if (kind == "assignment" && std::string_view(ts_node_type(child_by_field(at, "left"))) == "identifier") {
      if (node_text(child_by_field(at, "left"), source) == name && the_modules(at)) out.assignments.push_back(at);
      continue;
    }
    if (kind == "augmented_assignment" || kind == "for_statement" || kind == "for_in_clause" || kind == "assignment")
      bound = child_by_field(at, "left");
    else if (kind == "as_pattern")
      bound = child_by_field(at, "alias");
    else if (kind == "named_expression" || kind == "function_definition" || kind == "class_definition")
      bound = child_by_field(at, "name");
    if (ts_node_is_null(bound)) continue;
    std::vector<TSNode> names{bound};
    bool binds = false;
    while (!names.empty() && !binds) {
      TSNode part = names.back();
      names.pop_back();
      binds = std::string_view(ts_node_type(part)) == "identifier" && node_text(part, source) == name;
      for (uint32_t i = 0; i < ts_node_named_child_count(part); ++i) names.push_back(ts_node_named_child(part, i));
    }
    out.otherwise = binds && the_modules(at);
  }
  return out;
}

// A module variable that holds one function, called from a def:
//
//     _getchar: t.Optional[t.Callable[[bool], str]] = None    # click's termui
//     def getchar(echo):
//         global _getchar
//         if _getchar is None:
//             from ._termui_impl import getchar as f
//             _getchar = f
//         return _getchar(echo)
//
// or `_imp = other` of an imported function, `_fmt = impl.format` of an
// imported module's, at module level. The call runs the one function
// every binding of the module's name gives (None aside): that function's
// name as the call reads it ("f", "other", "impl.format"), where the name
// reads at the call as it did at the binding, for the linker to link the
// call by (ParsedCall::held_callee; the call keeps its written name). ""
// where a binding gives anything else or another function, where a def
// of another scope sets it (which one ran first the code does not say),
// or where the name is the caller's own.
std::string python_held_function_callee(Walk& walk, TSNode call, std::string_view name) {
  if (!walk.scope() || walk.out().locals == nullptr || walk.out().scoped_imports == nullptr || !walk.entities_named(std::string(name)).empty() ||
      python_enclosing_parameter(walk, call, name))
    return {};
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == name) return {};
  // (Most bare calls are of builtins and imports: only a name the module
  // binds itself is read further, as its locals record it.)
  const std::string_view module_scope = walk.input().display_path;
  if (std::ranges::none_of(walk.locals_named(std::string(name)), [&](std::size_t at) {
        return (*walk.out().locals)[at].scope == module_scope;
      }))
    return {};
  const std::string_view source = walk.source();
  const TSNode caller_def = python_enclosing_def(call);
  const bool caller_global = python_declares_global(call, name, source);
  if (!caller_global)
    for (std::size_t at : walk.locals_named(std::string(name)))
      if ((*walk.out().locals)[at].scope == walk.caller()) return {};
  // (Read once per name and file: a name like gettext's `_` is called
  // hundreds of times in one module.)
  const PythonModuleNameBindings& bindings =
      walk.per_file<PythonModuleNameBindings>("python module name bindings " + std::string(name), [&] {
        TSNode root = call;
        while (!ts_node_is_null(ts_node_parent(root))) root = ts_node_parent(root);
        return python_module_name_bindings(root, name, source);
      });
  if (bindings.otherwise) return {};
  // Whether `held` reads at the call as the module's name: no parameter,
  // local or import of the caller's binds it.
  auto reads_as_module = [&](std::string_view held) {
    if (python_enclosing_parameter(walk, call, held)) return false;
    for (std::size_t at : walk.locals_named(std::string(held)))
      if ((*walk.out().locals)[at].scope == walk.caller()) return false;
    for (const ScopedImport& scoped : *walk.out().scoped_imports)
      if (scoped.scope == walk.caller())
        for (const ImportBinding& binding : import_bindings(Language::Python, scoped.text))
          if (binding.local == held) return false;
    return true;
  };
  std::string key, callee;
  for (TSNode at : bindings.assignments) {
    const bool module = python_at_module_level(at);
    TSNode right = python_unparenthesized(child_by_field(at, "right"));
    if (ts_node_is_null(right) || std::string_view(ts_node_type(right)) == "none") continue;
    const std::string_view kind = ts_node_type(right);
    const std::string held = node_text(right, source);
    std::string found;
    if (kind == "identifier" && module && python_module_defines_class(walk, call, held) &&
        !python_module_definitions(walk, call).functions.contains(held) &&
        python_imported_function_key(walk.out().imports, held).empty()) {
      // `Alias = Thing` of the file's own class: a call of Alias makes a
      // Thing. (A second name of a def is read as one already.)
      if (!reads_as_module(held)) return {};
      found = "class|" + held;
    } else if (kind == "identifier" && module) {
      found = python_imported_function_key(walk.out().imports, held);
      if (found.empty() || !walk.entities_named(held).empty() || !reads_as_module(held)) return {};
    } else if (kind == "identifier") {
      // Set in the caller itself from the caller's own import of a function.
      if (!ts_node_eq(python_enclosing_def(at), caller_def)) return {};
      for (const ScopedImport& scoped : *walk.out().scoped_imports)
        if (scoped.scope == walk.caller() && scoped.line <= ts_node_start_point(at).row + 1)
          for (const ImportBinding& binding : import_bindings(Language::Python, scoped.text))
            if (binding.local == held) found = member_of(binding).empty() ? "" : binding.module + "|" + binding.member;
      if (found.empty()) return {};
    } else if (kind == "attribute" && module) {
      TSNode object = child_by_field(right, "object");
      const std::string attribute = node_text(child_by_field(right, "attribute"), source);
      // (A capital after any underscores names a class: `typing._TypedDictMeta`.)
      const std::size_t first = attribute.find_first_not_of('_');
      if (std::string_view(ts_node_type(object)) != "identifier" || first == std::string::npos ||
          (attribute[first] >= 'A' && attribute[first] <= 'Z'))
        return {};
      const std::string root_name = node_text(object, source);
      bool a_module = false;
      for (const std::string& text : walk.out().imports)
        for (const ImportBinding& binding : import_bindings(Language::Python, text))
          if (binding.local == root_name)
            a_module = member_of(binding).empty() || !python_submodule(Language::Python, binding).empty();
      if (!a_module || !walk.entities_named(root_name).empty() || !reads_as_module(root_name)) return {};
      found = "attribute|" + held;
    } else {
      return {};
    }
    if (!key.empty() && key != found) return {};
    key = found;
    callee = held;
  }
  return callee;
}

// The one statement of `def`'s own body that binds `name`, a plain `name
// = value`; null where none does, two do, or anything else binds it there
// (a loop, an unpacking, `with .. as`, `except .. as`, `+=`, `:=`, an
// import, a nested def or class of the name, `global`, `nonlocal`, `del`,
// a `match` naming it).
TSNode python_lone_local_assignment(TSNode def, std::string_view name, std::string_view source) {
  const auto names_it = [&](TSNode at) {
    std::vector<TSNode> inside{at};
    while (!inside.empty()) {
      TSNode node = inside.back();
      inside.pop_back();
      if (std::string_view(ts_node_type(node)) == "identifier" && node_text(node, source) == name) return true;
      for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) inside.push_back(ts_node_named_child(node, i));
    }
    return false;
  };
  TSNode found{};
  std::vector<TSNode> pending{child_by_field(def, "body")};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (ts_node_is_null(at)) continue;
    const std::string_view kind = ts_node_type(at);
    if (kind == "function_definition" || kind == "class_definition") {
      if (node_text(child_by_field(at, "name"), source) == name) return TSNode{};
      continue;
    }
    if (kind == "lambda") continue;
    static const NameSet naming{"global_statement", "nonlocal_statement", "import_statement", "import_from_statement",
                                "delete_statement", "match_statement"};
    if (naming.contains(kind)) {
      if (names_it(at)) return TSNode{};
      continue;
    }
    TSNode bound{};
    if (kind == "assignment") {
      TSNode left = child_by_field(at, "left");
      if (std::string_view(ts_node_type(left)) == "identifier" && node_text(left, source) == name) {
        // (`a = g = f`: a chain, whose links are read by no one here.)
        TSNode right = child_by_field(at, "right");
        if (!ts_node_is_null(found) || ts_node_is_null(right) || std::string_view(ts_node_type(right)) == "assignment" ||
            std::string_view(ts_node_type(ts_node_parent(at))) == "assignment")
          return TSNode{};
        found = at;
      } else {
        bound = left;
      }
    } else if (kind == "augmented_assignment" || kind == "for_statement" || kind == "for_in_clause") {
      bound = child_by_field(at, "left");
    } else if (kind == "as_pattern" || kind == "except_clause") {
      bound = child_by_field(at, "alias");
    } else if (kind == "named_expression") {
      bound = child_by_field(at, "name");
    }
    if (!ts_node_is_null(bound)) {
      std::vector<std::string> names;
      collect_bound_names(bound, source, names);
      if (std::ranges::find(names, name) != names.end()) return TSNode{};
    }
    for (std::uint32_t i = 0; i < ts_node_named_child_count(at); ++i) pending.push_back(ts_node_named_child(at, i));
  }
  return found;
}

// Whether the class body `body` defines `name` as a def whose call runs
// it: undecorated, a classmethod or a staticmethod. (Pyramid's `renderer =
// self.renderer` of a `@reify` def holds what the getter gave, which the
// call runs; another decorator may make anything of the def.)
bool python_plain_method_of(TSNode body, std::string_view name, std::string_view source) {
  for (std::uint32_t i = 0; i < ts_node_named_child_count(body); ++i) {
    TSNode statement = ts_node_named_child(body, i);
    TSNode def = statement;
    if (std::string_view(ts_node_type(statement)) == "decorated_definition") def = child_by_field(statement, "definition");
    if (ts_node_is_null(def) || std::string_view(ts_node_type(def)) != "function_definition" ||
        node_text(child_by_field(def, "name"), source) != name)
      continue;
    if (std::string_view(ts_node_type(statement)) != "decorated_definition") return true;
    for (std::uint32_t j = 0; j < ts_node_named_child_count(statement); ++j) {
      TSNode decorator = ts_node_named_child(statement, j);
      if (std::string_view(ts_node_type(decorator)) != "decorator") continue;
      const std::string text = node_text(decorator, source);
      if (text != "@classmethod" && text != "@staticmethod") return false;
    }
    return true;
  }
  return false;
}

// A def's local that holds one function or class, called in the def:
//
//     def _batch_appends(self, items):
//         save = self.save
//         ...
//         save(x)
//
// or `g = helper` of the module's def or class or a class it imports,
// `f = mod.f` of a module it imports: the call runs what the one binding
// gives, by the name it gives ("self.save", "helper", "mod.f"), for the
// linker to link the call by (ParsedCall::held_callee), the call keeping
// its written name. "" where anything else binds the name in the def, the
// binding comes after the call or lies in another def, or the value is
// anything else (`w = fdst.write` of a parameter nothing types, whose
// method only a guess would name).
std::string python_local_held_callee(Walk& walk, TSNode call, std::string_view name) {
  if (!walk.scope() || walk.out().locals == nullptr) return {};
  // (Most bare calls are of builtins and the module's names: only a name
  // the caller binds before the call is read further.)
  const std::string caller = walk.caller();
  const std::uint64_t line = ts_node_start_point(call).row + 1;
  if (std::ranges::none_of(walk.locals_named(std::string(name)), [&](std::size_t at) {
        const ParsedLocal& local = (*walk.out().locals)[at];
        return local.scope == caller && local.line < line;
      }))
    return {};
  const std::string_view source = walk.source();
  TSNode def = python_enclosing_def(call);
  if (ts_node_is_null(def) || python_enclosing_parameter(walk, call, name)) return {};
  TSNode binding = python_lone_local_assignment(def, name, source);
  if (ts_node_is_null(binding) || ts_node_end_point(binding).row >= ts_node_start_point(call).row) return {};
  TSNode value = python_unparenthesized(child_by_field(binding, "right"));
  const std::string_view kind = ts_node_is_null(value) ? "" : ts_node_type(value);
  // Whether `held` reads in the def as the module's name.
  const auto module_name = [&](const std::string& held) {
    if (held == name || python_enclosing_parameter(walk, call, held)) return false;
    for (std::size_t at : walk.locals_named(held))
      if ((*walk.out().locals)[at].scope == caller) return false;
    for (const ScopedImport& scoped : *walk.out().scoped_imports)
      if (scoped.scope == caller)
        for (const ImportBinding& binding : import_bindings(Language::Python, scoped.text))
          if (binding.local == held) return false;
    return true;
  };
  if (kind == "identifier") {
    const std::string held = node_text(value, source);
    if (walk.out().scoped_imports == nullptr || !module_name(held)) return {};
    if (python_module_defines(walk, call, held)) return held;
    // (An imported class only: an imported function may be one its module
    // replaces with a C module's by a star import below the def, as
    // bisect's `bisect` is, which no file here says.)
    const std::size_t letter = held.find_first_not_of('_');
    if (letter != std::string::npos && held[letter] >= 'A' && held[letter] <= 'Z' &&
        !python_imported_function_key(walk.out().imports, held).empty())
      return held;
    return {};
  }
  if (kind != "attribute") return {};
  TSNode object = child_by_field(value, "object");
  TSNode attribute = child_by_field(value, "attribute");
  if (std::string_view(ts_node_type(object)) != "identifier" || ts_node_is_null(attribute)) return {};
  const std::string root = node_text(object, source);
  // `self.save` in a method: the method's own object, its first parameter.
  TSNode parameters = child_by_field(def, "parameters");
  TSNode first = ts_node_is_null(parameters) || ts_node_named_child_count(parameters) == 0
                     ? TSNode{}
                     : ts_node_named_child(parameters, 0);
  TSNode cls_body = ts_node_parent(def);
  if (!ts_node_is_null(cls_body) && std::string_view(ts_node_type(cls_body)) == "decorated_definition")
    cls_body = ts_node_parent(cls_body);
  const bool method = !ts_node_is_null(cls_body) && std::string_view(ts_node_type(cls_body)) == "block" &&
                      std::string_view(ts_node_type(ts_node_parent(cls_body))) == "class_definition";
  if (method && (root == "self" || root == "cls") && !ts_node_is_null(first) &&
      std::string_view(ts_node_type(first)) == "identifier" && node_text(first, source) == root &&
      !python_rebinds_between(child_by_field(def, "body"), root, 0, ts_node_start_point(call).row, source) &&
      python_plain_method_of(cls_body, node_text(attribute, source), source))
    return node_text(value, source);
  // `f = mod.f` of a module the file imports whole.
  if (walk.out().scoped_imports == nullptr || !module_name(root) || python_module_defines(walk, call, root)) return {};
  for (const std::string& text : walk.out().imports)
    for (const ImportBinding& binding : import_bindings(Language::Python, text))
      if (binding.local == root && (member_of(binding).empty() || !python_submodule(Language::Python, binding).empty()))
        return node_text(value, source);
  return {};
}

// The def a method of the class around `call` nests and sets on its object
// as the attribute `attribute` (fsspec's `CachingFileSystem.__init__`:
// `def _strip_protocol(path): ..` then `self._strip_protocol =
// _strip_protocol`), as python_own_function_mark writes it: the object's
// own attribute, which a call through `self` in any method of the class
// runs before a method of the name the class or a base defines. "" where
// no method sets it so, or the class sets it otherwise too.
std::string python_own_function(Walk& walk, TSNode call, std::string_view attribute) {
  TSNode cls = python_class_node_around(call);
  TSNode body = ts_node_is_null(cls) ? TSNode{} : child_by_field(cls, "body");
  if (ts_node_is_null(body)) return {};
  // (Read once per class for the walk: every `self.x()` of it asks. Each
  // attribute its methods set: the text for the one nested def it is
  // given, "" where it is given anything else or bound otherwise.)
  using Held = std::unordered_map<std::string, std::string>;
  const std::string key = "python own functions " + std::to_string(ts_node_start_byte(cls)) + "-" +
                          std::to_string(ts_node_end_byte(cls));
  const Held& held = walk.per_file<Held>(key, [&] {
    const std::string_view source = walk.source();
    Held out;
    std::vector<std::pair<TSNode, TSNode>> pending;  // (a node, the body of the method it lies in)
    for (std::uint32_t i = 0; i < ts_node_named_child_count(body); ++i) {
      TSNode def = ts_node_named_child(body, i);
      if (std::string_view(ts_node_type(def)) == "decorated_definition") def = child_by_field(def, "definition");
      if (!ts_node_is_null(def) && std::string_view(ts_node_type(def)) == "function_definition")
        pending.emplace_back(child_by_field(def, "body"), child_by_field(def, "body"));
    }
    static const NameSet binders{"augmented_assignment", "pattern_list", "tuple_pattern", "list_pattern",
                                 "for_statement", "for_in_clause", "as_pattern_target"};
    while (!pending.empty()) {
      auto [at, method_body] = pending.back();
      pending.pop_back();
      if (ts_node_is_null(at)) continue;
      const std::string_view kind = ts_node_type(at);
      if (kind == "function_definition" || kind == "class_definition" || kind == "lambda") continue;
      if (kind == "attribute" && node_text(child_by_field(at, "object"), source) == "self") {
        TSNode parent = ts_node_parent(at);
        const std::string_view held_by = ts_node_type(parent);
        const bool assigned = held_by == "assignment" && ts_node_eq(child_by_field(parent, "left"), at);
        if (assigned || binders.contains(held_by)) {
          const std::string name = node_text(child_by_field(at, "attribute"), source);
          TSNode value = assigned ? python_unparenthesized(child_by_field(parent, "right")) : TSNode{};
          // (The def the method's own body nests under the value's name.)
          std::string text;
          if (!ts_node_is_null(value) && std::string_view(ts_node_type(value)) == "identifier")
            for (std::uint32_t i = 0; i < ts_node_named_child_count(method_body); ++i) {
              TSNode statement = ts_node_named_child(method_body, i);
              if (std::string_view(ts_node_type(statement)) == "decorated_definition")
                statement = child_by_field(statement, "definition");
              if (!ts_node_is_null(statement) && std::string_view(ts_node_type(statement)) == "function_definition" &&
                  node_text(child_by_field(statement, "name"), source) == node_text(value, source))
                text = std::string(parser::python_own_function_mark()) + node_text(value, source) + "@" +
                       std::to_string(ts_node_start_point(statement).row);
            }
          auto [place, fresh] = out.try_emplace(name, text);
          if (!fresh && place->second != text) place->second.clear();
          continue;
        }
      }
      for (std::uint32_t i = 0; i < ts_node_named_child_count(at); ++i)
        pending.emplace_back(ts_node_named_child(at, i), method_body);
    }
    return out;
  });
  auto found = held.find(std::string(attribute));
  return found == held.end() ? std::string() : found->second;
}

// The classes a union annotation names when two or more of its members
// can be objects of a class (`Reader | Writer`, `Optional[Union[Reader,
// Writer]]`, `'Reader | Writer | None'`), each as written; none where
// fewer do, or where a member may be anything (`Any`, `object`, a type
// variable, a generic written out), since then the classes named are not
// all the object can be.
std::vector<std::string> python_union_classes(std::string_view text) {
  text = python_unquoted_annotation(text);
  std::vector<std::string_view> members = python_top_level_parts(text, '|');
  if (members.size() < 2) {
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos || !text.ends_with(']')) return {};
    const std::string_view outer = base::trim(text.substr(0, open));
    const std::string_view last = outer.substr(outer.rfind('.') == std::string_view::npos ? 0 : outer.rfind('.') + 1);
    const std::vector<std::string_view> inner = python_top_level_parts(text.substr(open + 1, text.size() - open - 2), ',');
    if (last == "Optional" && inner.size() == 1) return python_union_classes(inner[0]);
    if (last != "Union" || inner.size() < 2) return {};
    members = inner;
  }
  std::vector<std::string> classes;
  for (std::string_view member : members) {
    member = base::trim(member);
    if (member.size() > 2 && (member.front() == '"' || member.front() == '\'') && member.back() == member.front())
      member = base::trim(member.substr(1, member.size() - 2));
    if (python_union_member_of_builtins(member)) continue;
    if (member.find('[') != std::string_view::npos || !python_dotted_name(member)) return {};
    const std::string_view last = member.substr(member.rfind('.') == std::string_view::npos ? 0 : member.rfind('.') + 1);
    // (A class by its capital, as classes are named; `T`, `AnyStr` and the
    // like are type variables, which may hold anything.)
    if (last == "Any" || last == "object" || last == "Self" || !(last.front() >= 'A' && last.front() <= 'Z') ||
        std::ranges::none_of(last, [](char c) { return c >= 'a' && c <= 'z'; }))
      return {};
    if (std::ranges::find(classes, member) == classes.end()) classes.emplace_back(member);
  }
  if (classes.size() < 2) return {};
  return classes;
}

// The text of an annotation, through a module-level alias of its file
// when it names one (`Stream = Union[Reader, Writer]`).
std::string python_annotation_text_through_alias(TSNode annotation, std::string_view source) {
  if (TSNode alias = python_module_type_alias(annotation, source); !ts_node_is_null(alias)) return node_text(alias, source);
  return node_text(annotation, source);
}

// The union classes (python_union_classes) the parameter `name` of the
// def around `node` is annotated with; none when the def has no such
// parameter, the body binds the name again before `row`, or the walk
// bound it to anything before the call (an `isinstance` test narrowing
// it, an assignment).
std::vector<std::string> python_parameter_union(Walk& walk, TSNode node, const std::string& name, std::uint64_t row) {
  TSNode def = python_enclosing_def(node);
  TSNode annotation = python_parameter_type(walk, def, name);
  if (ts_node_is_null(annotation)) return {};
  std::vector<std::string> classes = python_union_classes(python_annotation_text_through_alias(annotation, walk.source()));
  if (classes.empty()) return {};
  TSNode body = child_by_field(def, "body");
  if (ts_node_is_null(body) || python_rebinds_between(body, name, ts_node_start_point(body).row, row, walk.source()))
    return {};
  return classes;
}

// The union classes a class's methods give its objects' field `attribute`
// where nothing declares it: `self.stream = stream` of a parameter
// declared `stream: Reader | Writer`, every assignment of the field in
// the class giving such a parameter of one union (or None); none where
// any gives anything else, or binds the field otherwise (a tuple's part,
// a loop, `+=`).
std::vector<std::string> python_field_union_given(Walk& walk, TSNode cls, std::string_view attribute) {
  std::vector<std::string> agreed;
  std::vector<TSNode> pending{child_by_field(cls, "body")};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (ts_node_is_null(at)) continue;
    const std::string_view kind = ts_node_type(at);
    if (kind == "class_definition") continue;
    if (kind == "attribute" && std::string_view(ts_node_type(child_by_field(at, "object"))) == "identifier" &&
        node_text(child_by_field(at, "object"), walk.source()) == "self" &&
        node_text(child_by_field(at, "attribute"), walk.source()) == attribute) {
      TSNode parent = ts_node_parent(at);
      const std::string_view held_by = ts_node_type(parent);
      const bool assigned = held_by == "assignment" && ts_node_eq(child_by_field(parent, "left"), at);
      if (assigned) {
        TSNode value = child_by_field(parent, "right");
        if (ts_node_is_null(value)) return {};
        if (std::string_view(ts_node_type(value)) == "none") continue;
        if (std::string_view(ts_node_type(value)) != "identifier") return {};
        std::vector<std::string> given =
            python_parameter_union(walk, parent, node_text(value, walk.source()), ts_node_start_point(parent).row);
        if (given.empty() || (!agreed.empty() && given != agreed)) return {};
        agreed = std::move(given);
        continue;
      }
      static const NameSet binders{"pattern_list", "tuple_pattern", "list_pattern", "as_pattern_target",
                                   "for_statement", "for_in_clause", "augmented_assignment", "named_expression"};
      if (binders.contains(held_by)) return {};
      continue;
    }
    for (std::uint32_t i = 0; i < ts_node_named_child_count(at); ++i) pending.push_back(ts_node_named_child(at, i));
  }
  return agreed;
}

// The union classes the class around `node` declares its objects' field
// `attribute` with: a class body's `attribute: A | B`, else a method's own
// `self.attribute: A | B = ...`, the last such annotation; none when
// neither declares a union of classes.
std::vector<std::string> python_field_union_of(Walk& walk, TSNode cls, TSNode body, std::string_view attribute);

std::vector<std::string> python_field_union(Walk& walk, TSNode node, std::string_view attribute) {
  TSNode cls = python_class_node_around(node);
  TSNode body = ts_node_is_null(cls) ? TSNode{} : child_by_field(cls, "body");
  if (ts_node_is_null(body)) return {};
  // (Read once per class and field for the walk: every call through the
  // field asks, and the fallback reads the whole class.)
  const std::string key = "python field union " + std::to_string(ts_node_start_byte(cls)) + "-" +
                          std::to_string(ts_node_end_byte(cls)) + " " + std::string(attribute);
  return walk.per_file<std::vector<std::string>>(key, [&] { return python_field_union_of(walk, cls, body, attribute); });
}

std::vector<std::string> python_field_union_of(Walk& walk, TSNode cls, TSNode body, std::string_view attribute) {
  std::string written;
  bool in_body = false;
  const auto annotation_of = [&](TSNode statement, bool field) -> std::string {
    TSNode assignment = std::string_view(ts_node_type(statement)) == "expression_statement" &&
                                ts_node_named_child_count(statement) == 1 &&
                                std::string_view(ts_node_type(ts_node_named_child(statement, 0))) == "assignment"
                            ? ts_node_named_child(statement, 0)
                            : TSNode{};
    TSNode annotation = ts_node_is_null(assignment) ? TSNode{} : child_by_field(assignment, "type");
    if (ts_node_is_null(annotation)) return {};
    TSNode left = child_by_field(assignment, "left");
    const bool binds = field ? std::string_view(ts_node_type(left)) == "attribute" &&
                                   node_text(child_by_field(left, "object"), walk.source()) == "self" &&
                                   node_text(child_by_field(left, "attribute"), walk.source()) == attribute
                             : std::string_view(ts_node_type(left)) == "identifier" &&
                                   node_text(left, walk.source()) == attribute;
    return binds ? python_annotation_text_through_alias(annotation, walk.source()) : std::string();
  };
  const uint32_t count = ts_node_named_child_count(body);
  for (uint32_t i = 0; i < count; ++i)
    if (std::string text = annotation_of(ts_node_named_child(body, i), false); !text.empty()) {
      written = std::move(text);
      in_body = true;
    }
  for (uint32_t i = 0; i < count && !in_body; ++i) {
    TSNode def = ts_node_named_child(body, i);
    if (std::string_view(ts_node_type(def)) == "decorated_definition") def = child_by_field(def, "definition");
    if (ts_node_is_null(def) || std::string_view(ts_node_type(def)) != "function_definition") continue;
    TSNode block = child_by_field(def, "body");
    const uint32_t statements = ts_node_is_null(block) ? 0 : ts_node_named_child_count(block);
    for (uint32_t j = 0; j < statements; ++j)
      if (std::string text = annotation_of(ts_node_named_child(block, j), true); !text.empty()) written = std::move(text);
  }
  return written.empty() ? python_field_union_given(walk, cls, attribute) : python_union_classes(written);
}

// Whether the walk bound `name` in the caller before `line` (an
// assignment, an `isinstance` test), other than on `parameters_line`,
// where the def's parameters are bound: what it holds there is that
// binding's, not what a declaration says.
bool python_bound_before(Walk& walk, const std::string& name, std::uint64_t line, std::uint64_t parameters_line = 0) {
  if (walk.out().locals == nullptr) return false;
  const std::string caller = walk.caller();
  return std::ranges::any_of(walk.locals_named(name), [&](std::size_t at) {
    const ParsedLocal& local = (*walk.out().locals)[at];
    return local.scope == caller && local.line <= line && local.line != parameters_line;
  });
}

// The element type a sequence annotation is written with, as written
// (`A | B` of `list[A | B]`, `Optional[Sequence[Union[A, B]]]`); "" for
// any other annotation.
std::string_view python_sequence_element_text(std::string_view text) {
  text = python_unquoted_annotation(text);
  if (std::vector<std::string_view> either = python_top_level_parts(text, '|'); either.size() == 2) {
    if (either[1] == "None") return python_sequence_element_text(either[0]);
    if (either[0] == "None") return python_sequence_element_text(either[1]);
    return {};
  }
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos || !text.ends_with(']')) return {};
  std::string_view outer = base::trim(text.substr(0, open));
  outer = outer.substr(outer.rfind('.') == std::string_view::npos ? 0 : outer.rfind('.') + 1);
  const std::vector<std::string_view> inner = python_top_level_parts(text.substr(open + 1, text.size() - open - 2), ',');
  if (outer == "Optional" && inner.size() == 1) return python_sequence_element_text(inner[0]);
  static const NameSet sequences{"list", "List", "Sequence", "MutableSequence", "Iterable", "Iterator",
                                 "set", "Set", "frozenset", "FrozenSet", "Collection", "AbstractSet"};
  return sequences.contains(outer) && inner.size() == 1 ? inner[0] : std::string_view();
}

// The union classes a def's local holds at a call on `line` where its last
// binding before the call is an annotated assignment of a union that
// says no more (`stream: Reader | Writer = self.pick()`); none where that
// binding gives a class of its own or is no such assignment, or the name
// is bound again between it and the call.
std::vector<std::string> python_local_union(Walk& walk, TSNode def, const std::string& name, std::uint64_t line,
                                            std::uint64_t parameters_line) {
  const ParsedLocal* last = nullptr;
  const std::string caller = walk.caller();
  for (std::size_t at : walk.locals_named(name)) {
    const ParsedLocal& local = (*walk.out().locals)[at];
    if (local.scope == caller && local.line <= line && local.line != parameters_line &&
        (last == nullptr || local.line >= last->line))
      last = &local;
  }
  TSNode body = child_by_field(def, "body");
  if (last == nullptr || !last->type.empty() || ts_node_is_null(body)) return {};
  const std::uint64_t row = last->line - 1;
  std::vector<TSNode> pending{body};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (ts_node_start_point(at).row > row || ts_node_end_point(at).row < row) continue;
    const std::string_view kind = ts_node_type(at);
    if (kind == "function_definition" || kind == "class_definition" || kind == "lambda") continue;
    // `for item in items:` of a parameter `items: list[A | B]`: each
    // element is of the union.
    if (kind == "for_statement" && ts_node_start_point(at).row == row) {
      TSNode left = child_by_field(at, "left");
      TSNode right = child_by_field(at, "right");
      if (std::string_view(ts_node_type(left)) != "identifier" || node_text(left, walk.source()) != name ||
          std::string_view(ts_node_type(right)) != "identifier")
        return {};
      TSNode annotation = python_parameter_type(walk, def, node_text(right, walk.source()));
      if (ts_node_is_null(annotation) ||
          python_rebinds_between(body, node_text(right, walk.source()), ts_node_start_point(body).row, row,
                                 walk.source()))
        return {};
      std::vector<std::string> classes = python_union_classes(
          python_sequence_element_text(python_annotation_text_through_alias(annotation, walk.source())));
      if (classes.empty() || python_rebinds_between(child_by_field(at, "body"), name, row + 1, line - 1, walk.source()))
        return {};
      return classes;
    }
    if (kind == "assignment" && ts_node_start_point(at).row == row) {
      TSNode left = child_by_field(at, "left");
      TSNode annotation = child_by_field(at, "type");
      if (ts_node_is_null(annotation) || std::string_view(ts_node_type(left)) != "identifier" ||
          node_text(left, walk.source()) != name)
        return {};
      std::vector<std::string> classes =
          python_union_classes(python_annotation_text_through_alias(annotation, walk.source()));
      if (classes.empty() ||
          python_rebinds_between(body, name, ts_node_end_point(at).row + 1, line - 1, walk.source()))
        return {};
      return classes;
    }
    for (std::uint32_t i = 0; i < ts_node_named_child_count(at); ++i) pending.push_back(ts_node_named_child(at, i));
  }
  return {};
}

void python_call(Walk& walk, TSNode node) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = python_joined_callee(node_text(child_by_field(node, "function"), walk.source()));
  if (TSNode function = child_by_field(node, "function"); std::string_view(ts_node_type(function)) == "identifier")
    if (std::string held = python_held_function_callee(walk, node, call.callee); !held.empty())
      call.held_callee = std::move(held);
    else if (std::string local = python_local_held_callee(walk, node, call.callee); !local.empty())
      call.held_callee = std::move(local);
  if (TSNode function = child_by_field(node, "function");
      std::string_view(ts_node_type(function)) == "attribute" &&
      std::string_view(ts_node_type(child_by_field(function, "object"))) == "identifier" &&
      node_text(child_by_field(function, "object"), walk.source()) == "self")
    if (std::string own = python_own_function(walk, node, node_text(child_by_field(function, "attribute"), walk.source()));
        !own.empty())
      call.held_callee = std::move(own);
  call.arguments = argument_texts(child_by_field(node, "arguments"), walk.source());
  call.line = ts_node_start_point(node).row + 1;
  // `stream.close()` on a parameter declared `stream: Reader | Writer`, or
  // `self.stream.close()` of a field so declared, runs one member's method
  // or the other's: a call for each, as on an object of that class
  // (`Reader().close`), where one class's method would be half the answer
  // and the match by name alone any class's.
  TSNode function = child_by_field(node, "function");
  if (!ts_node_is_null(function) && std::string_view(ts_node_type(function)) == "attribute") {
    TSNode object = child_by_field(function, "object");
    const std::string method = node_text(child_by_field(function, "attribute"), walk.source());
    const std::string_view object_kind = ts_node_type(object);
    std::vector<std::string> classes;
    std::string receiver;
    if (object_kind == "identifier") {
      receiver = node_text(object, walk.source());
      TSNode def = python_enclosing_def(node);
      const std::uint64_t parameters_line =
          ts_node_is_null(def) ? 0 : ts_node_start_point(child_by_field(def, "parameters")).row + 1;
      if (receiver != "self" && receiver != "cls" && parameters_line != 0)
        classes = python_bound_before(walk, receiver, call.line, parameters_line)
                      ? python_local_union(walk, def, receiver, call.line, parameters_line)
                      : python_parameter_union(walk, node, receiver, ts_node_start_point(node).row);
    } else if (object_kind == "attribute" &&
               std::string_view(ts_node_type(child_by_field(object, "object"))) == "identifier" &&
               node_text(child_by_field(object, "object"), walk.source()) == "self") {
      receiver = node_text(object, walk.source());
      if (!python_bound_before(walk, receiver, call.line))
        classes = python_field_union(walk, node, node_text(child_by_field(object, "attribute"), walk.source()));
    }
    if (!classes.empty() && parser::is_identifier(method) && call.callee == receiver + "." + method) {
      for (const std::string& cls : classes) {
        ParsedCall each = call;
        each.callee = cls + "()." + method;
        walk.add_call(std::move(each));
      }
      return;
    }
  }
  walk.add_call(std::move(call));
}

}  // namespace

const WalkerTable& python_walker_table() {
  static const WalkerTable table{
      .rules = {{"class_definition", "name", python_class},
                {"function_definition", "name", python_function},
                {"import_statement", "", python_import},
                {"import_from_statement", "", python_import},
                {"call", "function", python_call},
                {"parameters", "", python_parameters},
                {"lambda_parameters", "", python_parameters},
                {"assignment", "left", python_bind_left},
                {"augmented_assignment", "left", python_bind_left},
                {"for_statement", "left", python_bind_left},
                {"for_in_clause", "left", python_bind_left},
                {"as_pattern", "alias", python_bind_alias},
                {"except_clause", "alias", python_bind_alias},
                {"named_expression", "name", python_bind_name},
                {"if_statement", "condition", python_isinstance_guard}},
      .kinds_read = {"identifier", "attribute", "decorator", "function_definition", "class_definition", "global_statement", "decorated_definition", "keyword_argument",
                     "typed_parameter", "argument_list", "default_parameter", "typed_default_parameter",
                     "list_splat_pattern", "dictionary_splat_pattern", "pattern_list", "tuple_pattern",
                     "list_pattern", "as_pattern_target", "type", "call", "subscript", "parenthesized_expression",
                     "boolean_operator", "lambda", "expression_statement", "string", "block",
                     "not_operator", "elif_clause", "else_clause", "return_statement", "raise_statement",
                     "continue_statement", "break_statement", "comment", "augmented_assignment", "for_in_clause",
                     "named_expression", "as_pattern"},
      .fields_read = {"name", "body", "superclasses", "function", "arguments", "parameters", "type",
                      "value", "left", "alias", "right", "object", "return_type", "operator",
                      "condition", "consequence", "argument"},
  };
  return table;
}

}  // namespace parser
