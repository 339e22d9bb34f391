// The Ruby walker table: classes and modules (both CLASS entities) with
// their superclass and included modules as bases, methods and singleton
// methods with their plain parameters, require calls as imports and every
// other call.
#include <string>
#include <string_view>

#include "parse/call_rules.h"
#include "parse/declaration_handlers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

// The name a base is matched by: `Base` of `ActiveRecord::Base` (a nested
// class's node carries its own name); empty for anything but a constant
// path (`Struct.new(:x)` makes a class of no name).
std::string ruby_constant_name(TSNode node, std::string_view source) {
  if (ts_node_is_null(node)) return {};
  const std::string_view kind = ts_node_type(node);
  if (kind == "constant") return node_text(node, source);
  if (kind == "scope_resolution") return ruby_constant_name(child_by_field(node, "name"), source);
  return {};
}

// A constant path as written (`Rx::Subject`, `::Base`); "" for a bare
// constant or anything ruby_constant_name reads no name of.
std::string ruby_written_path(TSNode node, std::string_view source) {
  if (ts_node_is_null(node) || std::string_view(ts_node_type(node)) != "scope_resolution" ||
      ruby_constant_name(node, source).empty())
    return {};
  std::string text = node_text(node, source);
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
  return text;
}

void ruby_class(Walk& walk, TSNode node) {
  TSNode superclass = child_by_field(node, "superclass");
  if (!ts_node_is_null(superclass) && ts_node_named_child_count(superclass) > 0) {
    TSNode written = ts_node_named_child(superclass, 0);
    std::string base = ruby_constant_name(written, walk.source());
    // `class NoArgument < self` in OptionParser's `class Switch` derives
    // from the class around it.
    if (base.empty() && std::string_view(ts_node_type(written)) == "self" && walk.scope()) base = *walk.scope();
    std::string name = node_text(child_by_field(node, "name"), walk.source());
    if (!base.empty()) {
      walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Class));
      walk.out().entities.push_back(
          inheritance_entity(name, "extends", std::move(base), superclass, ruby_written_path(written, walk.source())));
      walk.walk_children_with_scope(node, std::move(name));
      return;
    }
  }
  scoped_entity(walk, node, NodeKind::Class);
}

void ruby_module(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Class);
  e.ruby_module = true;
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, std::move(name));
}

// `include Comparable` in a class or module body puts the module among its
// ancestors: its methods are the class's as a base's are.
void ruby_mixins(Walk& walk, TSNode call) {
  TSNode body = walk.parent(call);
  TSNode holder = ts_node_is_null(body) ? body : walk.parent(body);
  if (ts_node_is_null(holder) || !walk.scope()) return;
  const std::string_view holder_kind = ts_node_type(holder);
  if (holder_kind != "class" && holder_kind != "module") return;
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(arguments)) return;
  const uint32_t count = ts_node_named_child_count(arguments);
  for (uint32_t i = 0; i < count; ++i) {
    std::string base = ruby_constant_name(ts_node_named_child(arguments, i), walk.source());
    if (!base.empty()) walk.out().entities.push_back(inheritance_entity(*walk.scope(), "extends", std::move(base), call));
  }
}

// Identifiers, optional and splat parameters; keyword, block, double-splat
// and destructuring parameters carry no name a caller passes positionally.
std::vector<ParsedParameter> ruby_parameters(TSNode method, std::string_view source) {
  std::vector<ParsedParameter> parameters;
  TSNode list = child_by_field(method, "parameters");
  if (ts_node_is_null(list)) return parameters;
  uint32_t count = ts_node_child_count(list);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(list, i);
    std::string_view kind = ts_node_type(child);
    ParsedParameter p;
    if (kind == "identifier") p.name = node_text(child, source);
    else if (kind == "optional_parameter") p.name = field_text(child, "name", source).value_or(node_text(child, source));
    else if (kind == "splat_parameter") p.name = "*" + field_text(child, "name", source).value_or("");
    else continue;
    p.start_col = ts_node_start_point(child).column;
    p.end_col = ts_node_end_point(child).column;
    parameters.push_back(std::move(p));
  }
  return parameters;
}

bool ruby_local_scope(std::string_view kind);

// Whether a `def` in a class or module body is a method of the class
// object: `def self.m` / `def Foo.m`, or any `def` of a `class << self`
// body (the nearest scope around it).
bool ruby_singleton_method(Walk& walk, TSNode node) {
  if (std::string_view(ts_node_type(node)) == "singleton_method") return true;
  TSNode parent = walk.parent(node);
  if (ts_node_is_null(parent)) return false;
  TSNode scope = walk.enclosing(parent, ruby_local_scope);
  return !ts_node_is_null(scope) && std::string_view(ts_node_type(scope)) == "singleton_class";
}

void ruby_method(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  ParsedEntity e = entity_at(walk, node, name, walk.scope() ? NodeKind::Method : NodeKind::Function);
  e.parameters = ruby_parameters(node, walk.source());
  if (walk.scope() && ruby_singleton_method(walk, node)) e.signature = std::string(kRubySingletonPrefix) + name;
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

// `super` (bare or with arguments) in a method runs the method of that name
// next in the class's ancestors; written `super.<name>`, as the linker reads
// a super call of every language. A `super` no method holds, or one inside
// a block that `define_method` and its kin turn into another method, says
// no name and is left out.
void ruby_super(Walk& walk, TSNode node) {
  // (By the runtime's parents: the walk's enclosing() answers one kind of
  // question, the locals' scopes, and super calls are few.)
  TSNode method = ts_node_parent(node);
  for (; !ts_node_is_null(method); method = ts_node_parent(method)) {
    const std::string_view kind = ts_node_type(method);
    if (kind == "method" || kind == "singleton_method") break;
    if (kind == "class" || kind == "module" || kind == "singleton_class") return;
    if (kind != "call") continue;
    const std::string around = node_text(child_by_field(method, "method"), walk.source());
    if (around == "define_method" || around == "define_singleton_method" || around == "instance_eval" ||
        around == "class_eval" || around == "module_eval" || around == "instance_exec" || around == "class_exec")
      return;
  }
  if (ts_node_is_null(method)) return;
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = "super." + node_text(child_by_field(method, "name"), walk.source());
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
}

// A bare `super`, not the method of a call (which ruby_call meets).
void ruby_super_keyword(Walk& walk, TSNode node) {
  TSNode parent = walk.parent(node);
  if (!ts_node_is_null(parent) && std::string_view(ts_node_type(parent)) == "call" &&
      ts_node_eq(child_by_field(parent, "method"), node))
    return;
  ruby_super(walk, node);
}

void ruby_call(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string method = node_text(child_by_field(node, "method"), source);
  if (method == "super" && ts_node_is_null(child_by_field(node, "receiver"))) {
    ruby_super(walk, node);
    return;
  }
  if (method == "require" || method == "require_relative") {
    walk.out().imports.push_back(node_text(node, source));
    walk.skip_children();
    return;
  }
  std::optional<std::string> receiver = field_text(node, "receiver", source);
  if (method == "include" && !receiver) ruby_mixins(walk, node);
  // `obj.name = value` calls the setter `name=`, never the getter `name`.
  TSNode parent = walk.parent(node);
  if (receiver && !ts_node_is_null(parent) && std::string_view(ts_node_type(parent)) == "assignment" &&
      ts_node_eq(child_by_field(parent, "left"), node))
    method += "=";
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = receiver ? *receiver + "." + method : method;
  // `Foo::Bar.new` makes a Bar: the call is the class's, written as the
  // other walkers write a construction, not a method `new` of any class.
  if (method == "new" && receiver && !ruby_constant_name(child_by_field(node, "receiver"), source).empty())
    call.callee = "new " + *receiver;
  call.arguments = call_arguments(node, source);
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
}

// Ruby's scopes for locals: a method's body, a class's or module's, the
// file's. Blocks see the locals around them.
bool ruby_local_scope(std::string_view kind) {
  return kind == "method" || kind == "singleton_method" || kind == "class" || kind == "module" ||
         kind == "singleton_class" || kind == "program";
}

// Whether the identifier is the name a binding gives (an assignment's left
// side, a parameter, a loop or rescue variable, a pattern's name), its
// parent given.
bool ruby_binding_identifier(TSNode node, TSNode parent) {
  if (ts_node_is_null(parent)) return false;
  const std::string_view kind = ts_node_type(parent);
  if (kind == "assignment" || kind == "operator_assignment")
    return ts_node_eq(child_by_field(parent, "left"), node);
  if (kind == "for") return ts_node_eq(child_by_field(parent, "pattern"), node);
  return kind == "method_parameters" || kind == "block_parameters" || kind == "lambda_parameters" ||
         kind == "optional_parameter" || kind == "keyword_parameter" || kind == "splat_parameter" ||
         kind == "hash_splat_parameter" || kind == "block_parameter" || kind == "destructured_parameter" ||
         kind == "left_assignment_list" || kind == "rest_assignment" || kind == "destructured_left_assignment" ||
         kind == "exception_variable" || kind == "parameters" || kind == "array_pattern" ||
         kind == "find_pattern" || kind == "hash_pattern" || kind == "keyword_pattern" || kind == "alternative_pattern" ||
         kind == "as_pattern";
}

// The names a scope binds and where each is first bound (its byte), nested
// scopes left out: a name is a local from its first binding on.
void ruby_collect_bindings(TSNode node, std::string_view source, Walk::ScopeBindings& first) {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "identifier") {
      if (ruby_binding_identifier(child, node)) first.try_emplace(node_text(child, source), ts_node_start_byte(child));
      continue;
    }
    if (ruby_local_scope(kind)) continue;
    ruby_collect_bindings(child, source, first);
  }
}

// A bare name with neither arguments nor parentheses (`all_commands[name]`,
// `shell.say`, `help`) calls a method unless a local of that name is bound
// above it in its scope, as Ruby's parser decides.
void ruby_identifier(Walk& walk, TSNode node) {
  TSNode parent = walk.parent(node);
  if (ts_node_is_null(parent) || ruby_binding_identifier(node, parent)) return;
  const std::string_view parent_kind = ts_node_type(parent);
  // The name of a call, a definition, an alias or a keyword argument is no bare call.
  if ((parent_kind == "call" && !ts_node_eq(child_by_field(parent, "receiver"), node)) ||
      parent_kind == "method" || parent_kind == "singleton_method" || parent_kind == "setter" || parent_kind == "alias" ||
      parent_kind == "undef" || (parent_kind == "pair" && ts_node_eq(child_by_field(parent, "key"), node)) ||
      parent_kind == "block_argument" ||
      parent_kind == "splat_argument" || parent_kind == "hash_splat_argument")
    return;
  TSNode scope = walk.enclosing(parent, ruby_local_scope);
  if (ts_node_is_null(scope)) return;
  std::string_view source = walk.source();
  const Walk::ScopeBindings& bound_in_scope = walk.scope_bindings(scope, ruby_collect_bindings);
  std::string name = node_text(node, source);
  if (auto bound = bound_in_scope.find(name); bound != bound_in_scope.end() && bound->second < ts_node_start_byte(node))
    return;
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = std::move(name);
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
}

// Whether every binding of `name` in the scope's own body (nested scopes
// left out) is `name = <Const>.new(..)` of the one class `type`: only then
// does the name hold that class's object wherever the scope reads it.
bool ruby_bindings_make(TSNode node, std::string_view source, std::string_view name, std::string_view type) {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "identifier" && ruby_binding_identifier(child, node) && node_text(child, source) == name) {
      if (std::string_view(ts_node_type(node)) != "assignment") return false;
      TSNode right = child_by_field(node, "right");
      if (ts_node_is_null(right) || std::string_view(ts_node_type(right)) != "call" ||
          node_text(child_by_field(right, "method"), source) != "new" ||
          node_text(child_by_field(right, "receiver"), source) != type)
        return false;
      continue;
    }
    if (ruby_local_scope(kind)) continue;
    if (!ruby_bindings_make(child, source, name, type)) return false;
  }
  return true;
}

// Whether every binding of the instance variable `ivar` in a class's body
// (its methods' included, nested classes and modules left out) is
// `@x = <Const>.new(..)` of the one class `type`, and no `attr_writer` or
// `attr_accessor` lets other code set it.
bool ruby_ivar_bindings_make(TSNode node, std::string_view source, std::string_view ivar, std::string_view type) {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "class" || kind == "module" || kind == "singleton_class") continue;
    if (kind == "assignment" || kind == "operator_assignment") {
      TSNode left = child_by_field(child, "left");
      if (!ts_node_is_null(left) && std::string_view(ts_node_type(left)) == "instance_variable" &&
          node_text(left, source) == ivar) {
        TSNode right = child_by_field(child, "right");
        if (kind != "assignment" || ts_node_is_null(right) || std::string_view(ts_node_type(right)) != "call" ||
            node_text(child_by_field(right, "method"), source) != "new" ||
            node_text(child_by_field(right, "receiver"), source) != type)
          return false;
      }
    }
    if (kind == "call") {
      const std::string method = node_text(child_by_field(child, "method"), source);
      if ((method == "attr_writer" || method == "attr_accessor") &&
          node_text(child, source).find(ivar.substr(1)) != std::string::npos)
        return false;
    }
    if (!ruby_ivar_bindings_make(child, source, ivar, type)) return false;
  }
  return true;
}

// `pkg = Gem::Package.new(path)` in a method: the local holds a Package,
// where nothing else in the method binds the name. `@package = Gem::Package.new(path)` gives the
// class's objects a field holding one, where every binding of it in the
// class agrees.
void ruby_assignment(Walk& walk, TSNode node) {
  if (walk.out().locals == nullptr) return;
  std::string_view source = walk.source();
  TSNode left = child_by_field(node, "left");
  TSNode right = child_by_field(node, "right");
  if (ts_node_is_null(left) || ts_node_is_null(right) || std::string_view(ts_node_type(right)) != "call" ||
      node_text(child_by_field(right, "method"), source) != "new")
    return;
  // (A core class's `new` makes no object of the project: `Class.new`,
  // `Struct.new` make classes, `::Zlib::GzipWriter.new` a library's.)
  // The class is named as written (`Gem::Package`, the name of a class
  // declared by that path): by its last constant alone it could be another
  // module's class of the name (`RDF::Channel` beside `Rss::Channel`).
  TSNode made = child_by_field(right, "receiver");
  std::string type = node_text(made, source);
  const NameSet* core = call_rules(Language::Ruby).builtins;
  if (ruby_constant_name(made, source).empty() || type.starts_with("::") ||
      (core && (core->contains(ruby_constant_name(made, source)) || core->contains(type.substr(0, type.find("::"))))))
    return;
  if (std::string_view(ts_node_type(left)) == "instance_variable") {
    TSNode holder = ts_node_parent(node);
    while (!ts_node_is_null(holder) && std::string_view(ts_node_type(holder)) != "class" &&
           std::string_view(ts_node_type(holder)) != "module")
      holder = ts_node_parent(holder);
    const std::string ivar = node_text(left, source);
    if (ts_node_is_null(holder) || ivar.size() < 2 || ivar[1] == '@' ||
        !ruby_ivar_bindings_make(holder, source, ivar, type))
      return;
    walk.out().locals->push_back({walk.caller(), "self." + ivar.substr(1), ts_node_start_point(node).row + 1,
                                  std::move(type)});
    return;
  }
  if (std::string_view(ts_node_type(left)) != "identifier") return;
  TSNode scope = walk.enclosing(node, ruby_local_scope);
  if (ts_node_is_null(scope) || std::string_view(ts_node_type(scope)) != "method") return;
  std::string name = node_text(left, source);
  if (!ruby_bindings_make(scope, source, name, type)) return;
  walk.out().locals->push_back({walk.caller(), std::move(name), ts_node_start_point(node).row + 1, std::move(type)});
}

}  // namespace

const WalkerTable& ruby_walker_table() {
  static const WalkerTable table{
      .rules = {{"class", "name", ruby_class},
                {"module", "name", ruby_module},
                {"method", "name", ruby_method},
                {"singleton_method", "name", ruby_method},
                {"call", "method", ruby_call},
                {"assignment", "", ruby_assignment},
                {"identifier", "", ruby_identifier},
                {"super", "", ruby_super_keyword}},
      .kinds_read = {"identifier", "optional_parameter", "splat_parameter", "argument_list", "constant", "singleton_class",
                     "scope_resolution", "class", "module", "assignment", "call", "method", "instance_variable",
                     "operator_assignment", "super"},
      .fields_read = {"parameters", "receiver", "arguments", "superclass", "name", "left", "right", "method"},
  };
  return table;
}

}  // namespace parser
