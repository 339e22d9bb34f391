// The PHP walker table: classes (kind and framework role from the MVC naming
// conventions: ...Controller, ...Service, ...Repository, ...Middleware, a
// Model or Controller parent), traits, interfaces and enums, methods with
// PHP-style signatures, functions, namespace and use declarations, and the
// call forms (f(), $o->m(), $o?->m(), C::m(), new C). A class's bases
// (`extends`, `implements`, the traits it `use`s) are inheritance entities,
// so that `$this->m()` and `parent::m()` reach a method a base defines.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "parse/call_rules.h"
#include "parse/declaration_handlers.h"
#include "parse/declaration_readers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

ClassConvention php_class_convention(std::string_view name, TSNode node, std::string_view source) {
  using Role = FrameworkRole::Kind;
  if (auto by_name = class_convention_by_suffix(name)) return std::move(*by_name);
  TSNode base = first_child_of_kind(node, "base_clause");
  if (ts_node_is_null(base)) return {};
  std::string text = node_text(base, source);
  if (text.find("Model") != std::string::npos) return {NodeKind::Class, FrameworkRole::unit(Role::Entity)};
  if (text.find("Controller") != std::string::npos)
    return {NodeKind::Controller, FrameworkRole::unit(Role::Controller)};
  return {};
}

// The class name a base clause writes, without its namespace: classes are
// the graph's nodes by their short names (`\Monolog\Formatter\NormalizerFormatter`
// is NormalizerFormatter).
std::string php_short_name(TSNode name, std::string_view source) {
  std::string text = node_text(name, source);
  const std::size_t cut = text.rfind('\\');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

// A base written by its full name (`extends \Lib\Rx\Subject`) as the
// marker keeps it, the namespace in the marker's own form
// ("::Lib::Rx::Subject", parser::marked_base). A qualified name relative to
// the file (`Rx\Subject` under `use Lib\Rx;`, `Model\Subject` in `namespace
// App;`) is made full as PHP reads it: by the `use` line that names its
// first part, else within the file's namespace. "" for a name alone
// (`Subject`), which the marker leaves bare, and for a relative one in a
// file of several namespaces, whose `use` lines belong to each.
std::string php_written_base(std::string_view text, const std::vector<std::string>& imports) {
  std::string resolved;
  if (!text.starts_with('\\') && text.find('\\') != std::string_view::npos && !text.starts_with("namespace\\")) {
    const auto spaces = std::ranges::count_if(imports, [](const std::string& line) {
      return base::trim(line).starts_with("namespace ");
    });
    if (spaces > 1) return {};
    resolved = "\\" + php_full_class_name(text, imports);
    text = resolved;
  }
  if (!text.starts_with('\\') || text.size() < 2) return {};
  std::string written;
  for (char c : text) {
    if (c == '\\') written += "::";
    else if (c != ' ' && c != '\n' && c != '\t') written += c;
  }
  return written;
}

// Each name of a base list (`extends A`, `implements B, C`, `use T1, T2;`)
// as the owner's inheritance entity of that link.
void php_base_list(Walk& walk, TSNode list, std::string_view owner, std::string_view link) {
  const uint32_t count = ts_node_named_child_count(list);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode base = ts_node_named_child(list, i);
    const std::string_view kind = ts_node_type(base);
    if (kind != "name" && kind != "qualified_name") continue;
    std::string short_name = php_short_name(base, walk.source());
    // `class RuntimeException extends \RuntimeException`: a class of the
    // same short name is another namespace's (the language's own), never
    // the class itself.
    if (short_name.empty() || short_name == owner) continue;
    walk.out().entities.push_back(
        inheritance_entity(owner, link, std::move(short_name), base,
                           link == "extends" ? php_written_base(node_text(base, walk.source()), walk.out().imports)
                                             : std::string()));
  }
}

// A class's or interface's `extends` and a class's `implements`; an
// interface extending others lists them in its base clause.
void php_bases(Walk& walk, TSNode node, std::string_view owner) {
  const uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "base_clause") php_base_list(walk, child, owner, "extends");
    else if (kind == "class_interface_clause") php_base_list(walk, child, owner, "implements");
  }
}

void php_class(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  ClassConvention convention = php_class_convention(name, node, walk.source());
  ParsedEntity e = entity_at(walk, node, name, convention.kind);
  e.framework_role = std::move(convention.role);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  php_bases(walk, node, name);
  walk.walk_children_with_scope(node, name);
}

// `use Loggable;` in a class body: the trait's methods are the class's as
// a base's are.
void php_trait_use(Walk& walk, TSNode node) {
  if (!walk.scope()) return;
  php_base_list(walk, node, *walk.scope(), "extends");
}

void php_trait(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Class); }
void php_interface(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Interface));
  php_bases(walk, node, name);
  walk.walk_children_with_scope(node, std::move(name));
}
void php_enum(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Enum); }

// The class a declared type names (`?\App\Out\Buffer` holds a Buffer),
// "" for the language's own types, unions of classes and intersections.
// A class the file imports under an alias (`use A\Git as GitUtil;`) is
// held by its own name.
std::string php_held_class(Walk& walk, TSNode type) {
  if (ts_node_is_null(type)) return {};
  return std::string(php_imported_class(php_declared_class(node_text(type, walk.source())), walk.out().imports));
}

// A variable's name without its `$`.
std::string php_variable(TSNode variable, std::string_view source) {
  std::string text = node_text(variable, source);
  if (text.starts_with('$')) text.erase(0, 1);
  return text;
}

// `private BufferedOutput $buffer;`: kept as the class's own "this." local,
// so that `$this->buffer->flush()` in its methods is BufferedOutput's.
void php_property(Walk& walk, TSNode node) {
  std::string held = php_held_class(walk, child_by_field(node, "type"));
  if (held.empty()) return;
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode element = ts_node_named_child(node, i);
    if (std::string_view(ts_node_type(element)) != "property_element") continue;
    std::string name = php_variable(child_by_field(element, "name"), walk.source());
    if (!name.empty()) walk.bind_local("this." + name, element, held);
  }
}

// A constructor's promoted parameter (`private OutputInterface $out`) is a
// property of that declared class, as a declaration makes one.
void php_promoted_properties(Walk& walk, TSNode method) {
  TSNode parameters = child_by_field(method, "parameters");
  if (ts_node_is_null(parameters)) return;
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    if (std::string_view(ts_node_type(parameter)) != "property_promotion_parameter") continue;
    std::string held = php_held_class(walk, child_by_field(parameter, "type"));
    std::string name = php_variable(child_by_field(parameter, "name"), walk.source());
    if (!held.empty() && !name.empty()) walk.bind_local("this." + name, parameter, std::move(held));
  }
}

// The function, method or closure around `node` (a null node outside any).
TSNode php_enclosing_function(Walk& walk, TSNode node) {
  return walk.enclosing(node, [](std::string_view kind) {
    return kind == "method_declaration" || kind == "function_definition" || kind == "anonymous_function" ||
           kind == "arrow_function";
  });
}

// The class of the declared parameter `$name` of `function`; "" when it
// has none or declares no class.
std::string php_parameter_class(Walk& walk, TSNode function, std::string_view name) {
  if (ts_node_is_null(function)) return {};
  TSNode parameters = child_by_field(function, "parameters");
  if (ts_node_is_null(parameters)) return {};
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    if (php_variable(child_by_field(parameter, "name"), walk.source()) == name)
      return php_held_class(walk, child_by_field(parameter, "type"));
  }
  return {};
}

// The class a value is known to be of: `new Foo(...)` (`new static` and
// `new self` in a class: that class), `$this`, or a parameter that
// declares its class. "" otherwise (what a call returns is the linker's; `new parent`
// and `new $name` say no class here).
std::string php_value_class(Walk& walk, TSNode value) {
  const std::string_view kind = ts_node_type(value);
  if (kind == "object_creation_expression") {
    const uint32_t count = ts_node_named_child_count(value);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_named_child(value, i);
      const std::string_view child_kind = ts_node_type(child);
      if (child_kind != "name" && child_kind != "qualified_name") continue;
      std::string made = php_short_name(child, walk.source());
      if (made == "static" || made == "self") {
        TSNode cls = walk.enclosing(value, [](std::string_view k) { return k == "class_declaration"; });
        return ts_node_is_null(cls) ? std::string() : node_text(child_by_field(cls, "name"), walk.source());
      }
      if (made == "parent") return {};
      return std::string(php_imported_class(made, walk.out().imports));
    }
    return {};
  }
  if (kind == "variable_name") {
    // (`$instance = $this;`: the object of the class around.)
    if (node_text(value, walk.source()) == "$this") {
      TSNode cls = walk.enclosing(value, [](std::string_view k) { return k == "class_declaration"; });
      return ts_node_is_null(cls) ? std::string() : node_text(child_by_field(cls, "name"), walk.source());
    }
    return php_parameter_class(walk, php_enclosing_function(walk, value), php_variable(value, walk.source()));
  }
  return {};
}

// Binds the local `variable` (as written, with its `$`) to `held`; with
// no class known, to none (the language's "mixed", which names no class
// of the project) where an earlier binding of the caller, or the typed
// parameter of that name, gave it one: `$o = new A(); ...; foreach ($list
// as $o)` leaves no A behind. A local never typed keeps no binding, and
// its calls are matched by name. A typed parameter bound anew is first
// bound to its class where its function starts, so that the calls before
// the new binding keep it.
void php_bind_local(Walk& walk, TSNode variable, TSNode at, std::string held) {
  std::string name = node_text(variable, walk.source());
  if (walk.out().locals == nullptr || name == "$this" || !name.starts_with('$')) return;
  const std::string caller = walk.caller();
  bool typed_before = false;
  for (std::size_t earlier : walk.locals_named(name))
    if (const ParsedLocal& local = (*walk.out().locals)[earlier];
        local.scope == caller && local.last_line == 0 && !local.type.empty()) {
      typed_before = true;
      break;
    }
  if (!typed_before)
    if (TSNode function = php_enclosing_function(walk, at);
        !ts_node_is_null(function) && std::string_view(ts_node_type(function)) != "anonymous_function" &&
        std::string_view(ts_node_type(function)) != "arrow_function")
      if (std::string declared = php_parameter_class(walk, function, std::string_view(name).substr(1));
          !declared.empty()) {
        walk.out().locals->push_back({caller, name, ts_node_start_point(function).row + 1, std::move(declared)});
        typed_before = true;
      }
  if (held.empty() && typed_before) held = "mixed";
  if (!held.empty()) walk.bind_local(std::move(name), at, std::move(held));
}

// Every variable a binding form writes (`[$a, $b]`, `$k => &$v`), as
// bound to no known class.
void php_unknown_bindings(Walk& walk, TSNode target, TSNode at) {
  const std::string_view kind = ts_node_type(target);
  if (kind == "variable_name") {
    php_bind_local(walk, target, at, {});
    return;
  }
  // (`$a[$i]` and `$o->f` write into an object, binding no local.)
  if (kind == "subscript_expression" || kind == "member_access_expression" ||
      kind == "scoped_property_access_expression")
    return;
  const uint32_t count = ts_node_named_child_count(target);
  for (uint32_t i = 0; i < count; ++i) php_unknown_bindings(walk, ts_node_named_child(target, i), at);
}

// `foreach ($items as $key => $item)`: the key and the value are bound
// anew at each turn, to what the list holds.
void php_foreach(Walk& walk, TSNode node) {
  TSNode body = child_by_field(node, "body");
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 1; i < count; ++i)
    if (TSNode child = ts_node_named_child(node, i); !ts_node_eq(child, body)) php_unknown_bindings(walk, child, node);
}

// `catch (TransportException $e)`: the one class caught; none for several.
void php_catch(Walk& walk, TSNode node) {
  TSNode name = child_by_field(node, "name");
  if (!ts_node_is_null(name)) php_bind_local(walk, name, node, php_held_class(walk, child_by_field(node, "type")));
}

// A closure's parameters (`function (Foo $o)`, `fn($o) => ...`) hold in
// the closure alone, hiding there what the function around it bound to
// the name (on the closure's own line too).
void php_closure(Walk& walk, TSNode node) {
  TSNode parameters = child_by_field(node, "parameters");
  if (ts_node_is_null(parameters) || walk.out().locals == nullptr) return;
  const std::uint64_t first_line = ts_node_start_point(node).row + 1;
  const std::uint64_t last_line = ts_node_end_point(node).row + 1;
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    TSNode name = child_by_field(parameter, "name");
    if (ts_node_is_null(name) || std::string_view(ts_node_type(name)) != "variable_name") continue;
    walk.out().locals->push_back({walk.caller(), node_text(name, walk.source()), first_line,
                                  php_held_class(walk, child_by_field(parameter, "type"))});
    walk.out().locals->back().last_line = last_line;
  }
}

TSNode php_unparenthesized(TSNode node) {
  while (!ts_node_is_null(node) && std::string_view(ts_node_type(node)) == "parenthesized_expression" &&
         ts_node_named_child_count(node) == 1)
    node = ts_node_named_child(node, 0);
  return node;
}

std::string_view php_operator(TSNode node) {
  TSNode op = child_by_field(node, "operator");
  return ts_node_is_null(op) ? std::string_view() : std::string_view(ts_node_type(op));
}

// The local and the class of one `$x instanceof Foo` test ("" class when
// it is not one: `self`, `static` and `parent` say nothing here).
std::string php_instanceof_class(Walk& walk, TSNode test, TSNode variable) {
  TSNode right = child_by_field(test, "right");
  if (ts_node_is_null(variable) || ts_node_is_null(right) ||
      std::string_view(ts_node_type(variable)) != "variable_name")
    return {};
  const std::string_view right_kind = ts_node_type(right);
  if (right_kind != "name" && right_kind != "qualified_name") return {};
  std::string cls(php_imported_class(php_short_name(right, walk.source()), walk.out().imports));
  if (cls == "self" || cls == "static" || cls == "parent") return {};
  return cls;
}

// The `$x instanceof Foo` tests a condition joins with `&&` (or `and`).
void php_instanceof_tests(Walk& walk, TSNode condition, std::vector<std::pair<TSNode, std::string>>& out) {
  condition = php_unparenthesized(condition);
  if (ts_node_is_null(condition) || std::string_view(ts_node_type(condition)) != "binary_expression") return;
  const std::string_view operator_kind = php_operator(condition);
  if (operator_kind == "&&" || operator_kind == "and") {
    php_instanceof_tests(walk, child_by_field(condition, "left"), out);
    php_instanceof_tests(walk, child_by_field(condition, "right"), out);
    return;
  }
  if (operator_kind != "instanceof") return;
  TSNode variable = child_by_field(condition, "left");
  if (std::string cls = php_instanceof_class(walk, condition, variable); !cls.empty())
    out.emplace_back(variable, std::move(cls));
}

// The test of `if (!$x instanceof Foo)`, which the language reads as
// `!($x instanceof Foo)` (the grammar may hang the `!` on `$x` alone).
std::optional<std::pair<TSNode, std::string>> php_negated_instanceof(Walk& walk, TSNode condition) {
  condition = php_unparenthesized(condition);
  if (ts_node_is_null(condition)) return std::nullopt;
  const std::string_view kind = ts_node_type(condition);
  if (kind == "unary_op_expression" && php_operator(condition) == "!") {
    TSNode test = php_unparenthesized(child_by_field(condition, "argument"));
    if (ts_node_is_null(test) || std::string_view(ts_node_type(test)) != "binary_expression" ||
        php_operator(test) != "instanceof")
      return std::nullopt;
    TSNode variable = child_by_field(test, "left");
    if (std::string cls = php_instanceof_class(walk, test, variable); !cls.empty())
      return std::pair(variable, std::move(cls));
    return std::nullopt;
  }
  if (kind == "binary_expression" && php_operator(condition) == "instanceof") {
    TSNode negated = child_by_field(condition, "left");
    if (ts_node_is_null(negated) || std::string_view(ts_node_type(negated)) != "unary_op_expression" ||
        php_operator(negated) != "!")
      return std::nullopt;
    TSNode variable = php_unparenthesized(child_by_field(negated, "argument"));
    if (std::string cls = php_instanceof_class(walk, condition, variable); !cls.empty())
      return std::pair(variable, std::move(cls));
  }
  return std::nullopt;
}

// Whether a statement always leaves the code after it: a `return`, a
// `throw`, a `continue` or `break`, or a block ending in one.
bool php_always_leaves(TSNode statement) {
  if (ts_node_is_null(statement)) return false;
  std::string_view kind = ts_node_type(statement);
  if (kind == "compound_statement") {
    const uint32_t count = ts_node_named_child_count(statement);
    if (count == 0) return false;
    statement = ts_node_named_child(statement, count - 1);
    kind = ts_node_type(statement);
  }
  if (kind == "return_statement" || kind == "continue_statement" || kind == "break_statement") return true;
  if (kind == "expression_statement" && ts_node_named_child_count(statement) == 1)
    return std::string_view(ts_node_type(ts_node_named_child(statement, 0))) == "throw_expression";
  return false;
}

// `if ($e instanceof TransportException) { $e->getHeaders(); }`: inside the
// branch the local holds that class, whatever it was declared as; after
// `if (!$e instanceof TransportException) { return; }` the rest of the
// block does.
void php_narrowing(Walk& walk, TSNode node) {
  TSNode body = child_by_field(node, "body");
  if (ts_node_is_null(body) || walk.out().locals == nullptr) return;
  std::vector<std::pair<TSNode, std::string>> tests;
  php_instanceof_tests(walk, child_by_field(node, "condition"), tests);
  for (auto& [variable, cls] : tests) {
    walk.out().locals->push_back({walk.caller(), node_text(variable, walk.source()),
                                  ts_node_start_point(body).row + 1, std::move(cls)});
    walk.out().locals->back().last_line = ts_node_end_point(body).row + 1;
  }
  TSNode block = ts_node_parent(node);
  if (std::string_view(ts_node_type(node)) != "if_statement" || ts_node_is_null(block) ||
      std::string_view(ts_node_type(block)) != "compound_statement" ||
      !ts_node_is_null(child_by_field(node, "alternative")) || !php_always_leaves(body))
    return;
  if (auto negated = php_negated_instanceof(walk, child_by_field(node, "condition"))) {
    walk.out().locals->push_back({walk.caller(), node_text(negated->first, walk.source()),
                                  ts_node_end_point(node).row + 2, std::move(negated->second)});
    walk.out().locals->back().last_line = ts_node_end_point(block).row + 1;
  }
}

// The locals `global $a, $b;` and `static $n = 0;` declare.
void php_global_locals(Walk& walk, TSNode node) { php_unknown_bindings(walk, node, node); }
void php_static_local(Walk& walk, TSNode node) {
  if (TSNode name = child_by_field(node, "name"); !ts_node_is_null(name)) php_bind_local(walk, name, node, {});
}

// How many times `node`'s subtree writes the variable `name` (with its
// `$`): an assignment's left side of any kind, a `foreach`'s key or
// value, a `catch`, a reference (`&$x`, a closure's `use (&$x)`), a
// `global` or `static` declaration, or a parameter of that name.
int php_writes_of(TSNode node, std::string_view source, std::string_view name) {
  int writes = 0;
  const uint32_t count = ts_node_named_child_count(node);
  const std::string_view kind = ts_node_type(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    if (std::string_view(ts_node_type(child)) == "variable_name" && node_text(child, source) == name) {
      const bool written =
          ((kind == "assignment_expression" || kind == "augmented_assignment_expression" ||
            kind == "reference_assignment_expression") &&
           ts_node_eq(child_by_field(node, "left"), child)) ||
          kind == "foreach_statement" || kind == "pair" || kind == "list_literal" || kind == "array_element_initializer" ||
          kind == "catch_clause" || kind == "by_ref" || kind == "global_declaration" ||
          kind == "static_variable_declaration" || kind == "simple_parameter" || kind == "variadic_parameter" ||
          kind == "property_promotion_parameter";
      writes += written ? 1 : 0;
      continue;
    }
    writes += php_writes_of(child, source, name);
  }
  return writes;
}

// The class `new X(..)` makes in every binding of the local `name` (with
// its `$`) in `method`, each an assignment; "" where one binds it
// otherwise, or two make different classes.
std::string php_local_made(Walk& walk, TSNode method, std::string_view name) {
  std::string made;
  int bindings = 0;
  bool agree = true;
  const auto visit = [&](const auto& self, TSNode node) -> void {
    const uint32_t count = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < count && agree; ++i) {
      TSNode child = ts_node_named_child(node, i);
      if (std::string_view(ts_node_type(child)) == "assignment_expression") {
        TSNode left = child_by_field(child, "left");
        if (!ts_node_is_null(left) && std::string_view(ts_node_type(left)) == "variable_name" &&
            node_text(left, walk.source()) == name) {
          TSNode right = child_by_field(child, "right");
          std::string cls = !ts_node_is_null(right) &&
                                    std::string_view(ts_node_type(right)) == "object_creation_expression"
                                ? php_value_class(walk, right)
                                : std::string();
          if (cls.empty() || (!made.empty() && cls != made)) agree = false;
          made = std::move(cls);
          ++bindings;
        }
      }
      self(self, child);
    }
  };
  visit(visit, method);
  if (!agree || bindings == 0 || php_writes_of(method, walk.source(), name) != bindings) return {};
  return made;
}

// The class a method that declares no result returns: the one every
// `return` of its body gives, each `new X(..)` or a local the method
// binds only to `new X(..)` (`$twig = new Environment(..); ...; return
// $twig;`). "" where one returns anything else, or nothing.
std::string php_returned_class(Walk& walk, TSNode method) {
  if (!ts_node_is_null(child_by_field(method, "return_type"))) return {};
  TSNode body = child_by_field(method, "body");
  if (ts_node_is_null(body)) return {};
  std::string returned;
  bool agree = true;
  const auto visit = [&](const auto& self, TSNode node) -> void {
    const uint32_t count = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < count && agree; ++i) {
      TSNode child = ts_node_named_child(node, i);
      const std::string_view kind = ts_node_type(child);
      // (A closure's or a nested class's returns are their own.)
      if (kind == "anonymous_function" || kind == "arrow_function" || kind == "function_definition" ||
          kind == "class_declaration" || kind == "anonymous_class")
        continue;
      if (kind != "return_statement") {
        self(self, child);
        continue;
      }
      TSNode value = ts_node_named_child_count(child) > 0 ? ts_node_named_child(child, 0) : TSNode{};
      const std::string_view value_kind = ts_node_is_null(value) ? std::string_view() : ts_node_type(value);
      std::string cls = value_kind == "object_creation_expression" ? php_value_class(walk, value)
                        : value_kind == "variable_name" && node_text(value, walk.source()) != "$this"
                            ? php_local_made(walk, method, node_text(value, walk.source()))
                            : std::string();
      if (cls.empty() || (!returned.empty() && cls != returned)) agree = false;
      returned = std::move(cls);
    }
  };
  visit(visit, body);
  return agree ? returned : std::string();
}

// The class `$this->method(..)` returns where the class around declares
// the method in the file without a result type (see php_returned_class).
std::string php_own_method_result(Walk& walk, TSNode call) {
  TSNode object = child_by_field(call, "object");
  TSNode name = child_by_field(call, "name");
  if (ts_node_is_null(object) || ts_node_is_null(name) || node_text(object, walk.source()) != "$this" ||
      std::string_view(ts_node_type(name)) != "name")
    return {};
  TSNode cls = ts_node_parent(call);
  while (!ts_node_is_null(cls) && std::string_view(ts_node_type(cls)) != "class_declaration") cls = ts_node_parent(cls);
  if (ts_node_is_null(cls)) return {};
  TSNode members = child_by_field(cls, "body");
  if (ts_node_is_null(members)) return {};
  const std::string method = node_text(name, walk.source());
  const uint32_t count = ts_node_named_child_count(members);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode member = ts_node_named_child(members, i);
    if (std::string_view(ts_node_type(member)) == "method_declaration" &&
        node_text(child_by_field(member, "name"), walk.source()) == method)
      return php_returned_class(walk, member);
  }
  return {};
}

// `$template = $twig->load('index')` in a function that binds the local
// nowhere else: it holds what the call returns, which the linker reads
// from the method's declared result (the call's text behind the mark
// Java's `var` keeps its initialiser with). A top-level script's
// variables are the file's, kept apart, and are left out.
std::string php_call_result(Walk& walk, TSNode assignment, TSNode left, TSNode right) {
  const std::string_view kind = ts_node_type(right);
  if (kind != "member_call_expression" && kind != "nullsafe_member_call_expression" &&
      kind != "scoped_call_expression")
    return {};
  TSNode function = php_enclosing_function(walk, assignment);
  if (ts_node_is_null(function)) return {};
  if (php_writes_of(function, walk.source(), node_text(left, walk.source())) != 1) return {};
  // (`$twig = $this->getEnvironment()` of the class's own method, which
  // declares no result: the class its returns make.)
  if (kind == "member_call_expression")
    if (std::string made = php_own_method_result(walk, right); !made.empty()) return made;
  return std::string(kJavaVarInitialiser) + node_text(right, walk.source());
}

// `$this->output = $output;` (a typed parameter) and `$this->log = new
// Log()` type the property; `$buffer = new Buffer()` types the local.
void php_assignment(Walk& walk, TSNode node) {
  TSNode left = child_by_field(node, "left");
  TSNode right = child_by_field(node, "right");
  if (ts_node_is_null(left) || ts_node_is_null(right)) return;
  const std::string_view left_kind = ts_node_type(left);
  std::string target;
  if (left_kind == "variable_name") {
    std::string held = php_value_class(walk, right);
    if (held.empty()) held = php_call_result(walk, node, left, right);
    php_bind_local(walk, left, node, std::move(held));
    return;
  } else if (left_kind == "list_literal" || left_kind == "array_creation_expression") {
    php_unknown_bindings(walk, left, node);
    return;
  } else if (left_kind == "member_access_expression") {
    TSNode object = child_by_field(left, "object");
    TSNode name = child_by_field(left, "name");
    if (ts_node_is_null(object) || ts_node_is_null(name) || node_text(object, walk.source()) != "$this" ||
        std::string_view(ts_node_type(name)) != "name")
      return;
    target = "this." + node_text(name, walk.source());
  } else {
    return;
  }
  std::string held = php_value_class(walk, right);
  if (!held.empty()) walk.bind_local(std::move(target), node, std::move(held));
}

// `$a = &$b` and `$a .= ...`, `$o ??= make()`: what the local holds now is
// not known here.
void php_other_assignment(Walk& walk, TSNode node) {
  TSNode left = child_by_field(node, "left");
  if (!ts_node_is_null(left)) php_unknown_bindings(walk, left, node);
}

void php_method(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  if (name == "__construct") php_promoted_properties(walk, node);
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Method);
  e.parameters = php_parameters(node, source);
  e.return_type = field_text(node, "return_type", source);
  e.signature = php_method_signature(name, e.parameters, e.return_type, node, source);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void php_function(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Function);
  e.parameters = php_parameters(node, source);
  e.return_type = field_text(node, "return_type", source);
  e.signature = build_signature(name, e.parameters, e.return_type);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void php_function_call(Walk& walk, TSNode node) {
  record_call(walk, node, node_text(child_by_field(node, "function"), walk.source()));
}

// $object->name() and Scope::name(): the receiver and the name joined with
// the language's own operator.
void php_qualified_call(Walk& walk, TSNode node, std::string_view receiver_field, std::string_view joint) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  auto receiver = field_text(node, receiver_field, source);
  record_call(walk, node, receiver ? *receiver + std::string(joint) + name : name);
}

void php_member_call(Walk& walk, TSNode node) { php_qualified_call(walk, node, "object", "->"); }
void php_nullsafe_member_call(Walk& walk, TSNode node) { php_qualified_call(walk, node, "object", "?->"); }
void php_scoped_call(Walk& walk, TSNode node) { php_qualified_call(walk, node, "scope", "::"); }

void php_new(Walk& walk, TSNode node) {
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    std::string_view kind = ts_node_type(child);
    if (kind != "name" && kind != "qualified_name") continue;
    std::string made = node_text(child, walk.source());
    // `new self` and `new static` in a class make the class around (a
    // trait's are the using class's, which the trait does not know; an
    // anonymous class's are its own, which has no name).
    if (made == "self" || made == "static") {
      TSNode around = walk.enclosing(node, [](std::string_view k) {
        return k == "class_declaration" || k == "trait_declaration" || k == "anonymous_class" ||
               k == "enum_declaration" || k == "interface_declaration";
      });
      if (!ts_node_is_null(around) && std::string_view(ts_node_type(around)) == "class_declaration")
        made = node_text(child_by_field(around, "name"), walk.source());
    }
    record_call(walk, node, "new " + made);
  }
}

}  // namespace

const WalkerTable& php_walker_table() {
  static const WalkerTable table{
      .rules = {{"class_declaration", "name", php_class},
                {"trait_declaration", "name", php_trait},
                {"interface_declaration", "name", php_interface},
                {"enum_declaration", "name", php_enum},
                {"method_declaration", "name", php_method},
                {"function_definition", "name", php_function},
                {"namespace_definition", "", node_text_import},
                {"namespace_use_declaration", "", node_text_import},
                {"function_call_expression", "function", php_function_call},
                {"member_call_expression", "name", php_member_call},
                {"nullsafe_member_call_expression", "name", php_nullsafe_member_call},
                {"scoped_call_expression", "name", php_scoped_call},
                {"object_creation_expression", "", php_new},
                {"property_declaration", "", php_property},
                {"assignment_expression", "", php_assignment},
                {"reference_assignment_expression", "", php_other_assignment},
                {"augmented_assignment_expression", "", php_other_assignment},
                {"foreach_statement", "", php_foreach},
                {"catch_clause", "", php_catch},
                {"if_statement", "", php_narrowing},
                {"else_if_clause", "", php_narrowing},
                {"anonymous_function", "", php_closure},
                {"arrow_function", "", php_closure},
                {"global_declaration", "", php_global_locals},
                {"static_variable_declaration", "", php_static_local},
                {"use_declaration", "", php_trait_use}},
      .kinds_read = {"base_clause", "class_interface_clause", "visibility_modifier", "static_modifier", "simple_parameter",
                     "variadic_parameter", "property_promotion_parameter", "name", "qualified_name",
                     "arguments", "property_element", "variable_name", "member_access_expression", "list_literal",
                     "array_creation_expression", "subscript_expression", "scoped_property_access_expression",
                     "parenthesized_expression", "binary_expression", "unary_op_expression", "compound_statement",
                     "return_statement", "continue_statement", "break_statement", "expression_statement",
                     "throw_expression"},
      .fields_read = {"name", "parameters", "type", "default_value", "return_type", "object", "scope",
                      "arguments", "left", "right", "body", "condition", "operator", "argument", "alternative"},
  };
  return table;
}

}  // namespace parser
