// The C# walker table: classes (kind and framework role from the naming
// conventions of ASP.NET: ...Controller, ...Service, a ControllerBase or
// BackgroundService base), interfaces, structs, records and enums, base
// lists as inheritance, methods, operators and constructors with C#-style
// signatures, namespaces and using directives, invocations and object
// creations.
// Parameters, locals, fields and properties are bound to the class their
// declared type names, so that a call on them reaches that class's method.
// Attributes, local functions and lambdas produce nothing.
#include <cctype>
#include <string>

#include "parse/declaration_handlers.h"
#include "parse/call_rules.h"
#include "parse/declaration_readers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

ClassConvention csharp_class_convention(std::string_view name, TSNode node, std::string_view source) {
  using Role = FrameworkRole::Kind;
  if (auto by_name = class_convention_by_suffix(name)) return std::move(*by_name);
  TSNode bases = first_child_of_kind(node, "base_list");
  if (ts_node_is_null(bases)) return {};
  std::string text = node_text(bases, source);
  if (text.find("Controller") != std::string::npos)  // ControllerBase included
    return {NodeKind::Controller, FrameworkRole::unit(Role::Controller)};
  if (text.find("BackgroundService") != std::string::npos)
    return {NodeKind::Service, FrameworkRole::unit(Role::Service)};
  return {};
}

// The class a declared type names, by the simple name calls are matched
// with: `Foo` of `Foo`, `List<Foo>`, `Ns.Foo` and `Foo?`; a predefined type
// or an array as written (`int`, `byte[]`), which no project class is
// named; `var x = new Foo(..)` holds a Foo. Empty where the type says no
// one class (`var` of anything else, a tuple, a pointer).
std::string csharp_declared_class(TSNode type, TSNode value, std::string_view source) {
  if (ts_node_is_null(type)) return {};
  const std::string_view kind = ts_node_type(type);
  if (kind == "identifier") return node_text(type, source);
  if (kind == "predefined_type" || kind == "array_type") return node_text(type, source);
  if (kind == "generic_name") return node_text(first_child_of_kind(type, "identifier"), source);
  if (kind == "qualified_name" || kind == "alias_qualified_name")
    return csharp_declared_class(child_by_field(type, "name"), TSNode{}, source);
  if (kind == "nullable_type") return csharp_declared_class(child_by_field(type, "type"), TSNode{}, source);
  if (kind == "implicit_type" && !ts_node_is_null(value) &&
      std::string_view(ts_node_type(value)) == "object_creation_expression")
    return csharp_declared_class(child_by_field(value, "type"), TSNode{}, source);
  return {};
}

// Whether the class csharp_declared_class reads is written with a
// namespace or an alias before it (`Ns.Foo`, `global::Foo`, `var x = new
// Ns.Foo(..)`).
bool csharp_declared_qualified(TSNode type, TSNode value) {
  if (ts_node_is_null(type)) return false;
  const std::string_view kind = ts_node_type(type);
  if (kind == "qualified_name" || kind == "alias_qualified_name") return true;
  if (kind == "nullable_type") return csharp_declared_qualified(child_by_field(type, "type"), TSNode{});
  if (kind == "implicit_type" && !ts_node_is_null(value) &&
      std::string_view(ts_node_type(value)) == "object_creation_expression")
    return csharp_declared_qualified(child_by_field(value, "type"), TSNode{});
  return false;
}

// Binds what a declaration of `named` holds, and the mark of a type
// written with its namespace beside it.
void bind_declared(Walk& walk, const std::string& named, TSNode at, TSNode type, TSNode value) {
  std::string held = csharp_declared_class(type, value, walk.source());
  if (held.empty()) return;
  if (csharp_declared_qualified(type, value)) walk.bind_local(named + std::string(kCSharpTypeQualifiedSuffix), at, "1");
  walk.bind_local(named, at, std::move(held));
}

// A class's first base is taken as the extended type and the rest as
// interfaces: without the other file's declarations a base class and an
// interface look alike. An interface extends every interface it lists; a
// struct extends nothing and implements all it lists.
void csharp_inheritance(Walk& walk, TSNode node, const std::string& name, std::string_view first_link,
                        std::string_view other_link) {
  uint32_t count = ts_node_child_count(node);
  bool first = true;
  for (uint32_t i = 0; i < count; ++i) {
    TSNode list = ts_node_child(node, i);
    if (std::string_view(ts_node_type(list)) != "base_list") continue;
    uint32_t bases = ts_node_child_count(list);
    for (uint32_t j = 0; j < bases; ++j) {
      TSNode base = ts_node_child(list, j);
      std::string_view kind = ts_node_type(base);
      if (kind != "identifier" && kind != "qualified_name" && kind != "generic_name" &&
          kind != "alias_qualified_name")
        continue;
      // Declarations are found by their simple name: a base written with
      // its namespace (`TagLib.Image.ImageBlockFile`, `global::Ns.Base`) or
      // its type arguments (`ListBase<string>`) named no class, so the
      // class inherited nothing and its bare calls of inherited methods
      // went unlinked. (One written with the platform's namespace,
      // `System.Collections.Generic.IList<T>`, stays as written: no
      // project class is meant, even one of the same simple name.)
      const std::string written = node_text(base, walk.source());
      const bool platform = written.starts_with("System.") || written.starts_with("global::System.");
      walk.out().entities.push_back(inheritance_entity(name, std::string(first ? first_link : other_link),
                                                       platform ? written : csharp_declared_class(base, TSNode{}, walk.source()),
                                                       list));
      first = false;
    }
  }
}

// An interface, struct or record with the bases its list names.
void csharp_type_with_bases(Walk& walk, TSNode node, NodeKind kind, std::string_view first_link,
                            std::string_view other_link) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, kind));
  csharp_inheritance(walk, node, name, first_link, other_link);
  walk.walk_children_with_scope(node, std::move(name));
}

void csharp_class(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  ClassConvention convention = csharp_class_convention(name, node, walk.source());
  ParsedEntity e = entity_at(walk, node, name, convention.kind);
  e.framework_role = std::move(convention.role);
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  csharp_inheritance(walk, node, name, "extends", "implements");
  walk.walk_children_with_scope(node, name);
}

void csharp_interface(Walk& walk, TSNode node) {
  csharp_type_with_bases(walk, node, NodeKind::Interface, "extends", "extends");
}
void csharp_struct(Walk& walk, TSNode node) {
  csharp_type_with_bases(walk, node, NodeKind::Struct, "implements", "implements");
}
void csharp_record(Walk& walk, TSNode node) {
  csharp_type_with_bases(walk, node, NodeKind::Class, "extends", "implements");
}
void csharp_enum(Walk& walk, TSNode node) { scoped_entity(walk, node, NodeKind::Enum); }

// Whether a method declares an extension method: its first parameter is
// written `this Foo f`, so that `foo.M()` calls it on any Foo.
bool csharp_extends_first_parameter(TSNode method, std::string_view source) {
  TSNode parameters = child_by_field(method, "parameters");
  if (ts_node_is_null(parameters)) return false;
  TSNode first = first_child_of_kind(parameters, "parameter");
  if (ts_node_is_null(first)) return false;
  const uint32_t count = ts_node_named_child_count(first);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(first, i);
    if (std::string_view(ts_node_type(child)) == "modifier" && node_text(child, source) == "this") return true;
  }
  return false;
}

void csharp_method_named(Walk& walk, TSNode node, std::string name) {
  std::string_view source = walk.source();
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Method);
  e.parameters = csharp_parameters(node, source);
  e.return_type = csharp_return_type(node, source);
  e.signature = csharp_signature(name, e.parameters, e.return_type, node, source);
  // (The signature says so as the declaration does: `M(this Foo f)`.)
  if (csharp_extends_first_parameter(node, source))
    if (const std::size_t open = e.signature->find('('); open != std::string::npos) e.signature->insert(open + 1, "this ");
  set_columns(e, node);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void csharp_method(Walk& walk, TSNode node) {
  csharp_method_named(walk, node, node_text(child_by_field(node, "name"), walk.source()));
}

// `public static Money operator +(Money a, Money b)` and `public static
// implicit operator decimal(Money m)` are methods with bodies that call what
// they call: named as C++ operators are, `operator+` and `operator decimal`
// (`operator true` keeps its space).
void csharp_operator(Walk& walk, TSNode node) {
  std::string op = node_text(child_by_field(node, "operator"), walk.source());
  const bool word = !op.empty() && std::isalpha(static_cast<unsigned char>(op.front()));
  csharp_method_named(walk, node, (word ? "operator " : "operator") + op);
}

void csharp_conversion(Walk& walk, TSNode node) {
  csharp_method_named(walk, node, "operator " + node_text(child_by_field(node, "type"), walk.source()));
}

void csharp_constructor(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::string name = node_text(child_by_field(node, "name"), source);
  ParsedEntity e = entity_at(walk, node, name, NodeKind::Method);
  e.parameters = csharp_parameters(node, source);
  e.signature = csharp_signature(name, e.parameters, std::nullopt, node, source);
  walk.out().entities.push_back(std::move(e));
  walk.walk_children_with_scope(node, name);
}

void csharp_namespace(Walk& walk, TSNode node) {
  walk.out().imports.push_back("namespace " + node_text(child_by_field(node, "name"), walk.source()));
}

// The class `base.M()` reaches: the first of the enclosing class's bases,
// unless it is named as an interface (`IDisposable`), which a class lists
// first when it extends no class: its `base` is then Object, outside the
// project. "" when there is none.
std::string csharp_base_class(TSNode node, std::string_view source) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = ts_node_type(up);
    if (kind != "class_declaration" && kind != "record_declaration" && kind != "struct_declaration") continue;
    TSNode bases = first_child_of_kind(up, "base_list");
    if (ts_node_is_null(bases) || ts_node_named_child_count(bases) == 0) return {};
    std::string base = csharp_declared_class(ts_node_named_child(bases, 0), TSNode{}, source);
    const bool interface_name = base.size() > 1 && base[0] == 'I' && base[1] >= 'A' && base[1] <= 'Z';
    return interface_name ? std::string() : base;
  }
  return {};
}

// What a C# call's arguments show of their types, for overloads of one
// count that differ by them (`CreateStream (FileOffset)` beside the
// extension `CreateStream (this IPEImage, RVA)`): a member read from a
// name, `dir.VirtualAddress` or `Encoding.UTF8`, as "@dir:VirtualAddress."
// (the linker and the resolver read the member's declared type, or an
// enum's value), and a name, `rva`, as "@rva" (its declared type); "" for
// any other argument. None are kept when no
// argument shows anything.
void record_csharp_argument_kinds(Walk& walk, TSNode node) {
  TSNode arguments = child_by_field(node, "arguments");
  if (ts_node_is_null(arguments) || walk.out().calls.empty()) return;
  std::string kinds;
  bool known = false;
  const uint32_t count = ts_node_named_child_count(arguments);
  for (uint32_t i = 0, written = 0; i < count; ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    if (std::string_view(ts_node_type(argument)) == "comment") continue;
    if (written++) kinds += ',';
    // (A named argument, `name: value`, or one passed `ref`/`out`, is not
    // weighed: its place need not be the parameter's.)
    if (std::string_view(ts_node_type(argument)) != "argument" || ts_node_named_child_count(argument) != 1) continue;
    TSNode value = ts_node_named_child(argument, 0);
    // (A name passed bare, `rva`, by what its declaration says.)
    if (std::string_view(ts_node_type(value)) == "identifier") {
      kinds += "@" + node_text(value, walk.source());
      known = true;
      continue;
    }
    if (std::string_view(ts_node_type(value)) != "member_access_expression") continue;
    TSNode object = child_by_field(value, "expression");
    TSNode member = child_by_field(value, "name");
    if (ts_node_is_null(object) || ts_node_is_null(member) || std::string_view(ts_node_type(object)) != "identifier" ||
        std::string_view(ts_node_type(member)) != "identifier")
      continue;
    kinds += "@" + node_text(object, walk.source()) + ":" + node_text(member, walk.source()) + ".";
    known = true;
  }
  if (known) walk.out().calls.back().argument_kinds = std::move(kinds);
}

void csharp_invocation(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  const std::size_t before = walk.out().calls.size();
  TSNode function = child_by_field(node, "function");
  TSNode name = child_by_field(function, "name");
  if (std::string_view(ts_node_type(function)) == "member_access_expression" && !ts_node_is_null(name)) {
    auto receiver = field_text(function, "expression", source);
    std::string method = node_text(name, source);
    // `base.M()` runs the base class's M, never the caller's own override.
    if (receiver && *receiver == "base")
      if (std::string base = csharp_base_class(node, source); !base.empty()) receiver = std::move(base);
    // `new Comparer(options).Equals(a, b)`: a method of the class made.
    if (TSNode object = child_by_field(function, "expression");
        !ts_node_is_null(object) && std::string_view(ts_node_type(object)) == "object_creation_expression")
      if (std::string made = csharp_declared_class(child_by_field(object, "type"), TSNode{}, source); !made.empty())
        receiver = std::move(made);
    record_call(walk, node, receiver ? *receiver + "." + method : method);
  } else {
    record_call(walk, node, node_text(function, source));
  }
  if (walk.out().calls.size() > before) record_csharp_argument_kinds(walk, node);
}

// A declarator's value: what follows its `=` (the grammar gives it no field).
TSNode declarator_value(TSNode declarator) {
  TSNode name = child_by_field(declarator, "name");
  const uint32_t count = ts_node_named_child_count(declarator);
  if (count == 0) return TSNode{};
  TSNode last = ts_node_named_child(declarator, count - 1);
  if (ts_node_eq(last, name) || std::string_view(ts_node_type(last)) == "bracketed_argument_list") return TSNode{};
  return last;
}

// The element class of a collection type (`List<Foo>`, `IEnumerable<Foo>`,
// `Foo[]`): what a `foreach` over it gives. Empty for a map (its elements
// are pairs) or any other type.
std::string csharp_element_class(TSNode type, std::string_view source) {
  if (ts_node_is_null(type)) return {};
  const std::string_view kind = ts_node_type(type);
  if (kind == "nullable_type") return csharp_element_class(child_by_field(type, "type"), source);
  if (kind == "array_type") {
    TSNode element = child_by_field(type, "type");
    const std::string_view element_kind = ts_node_is_null(element) ? "" : ts_node_type(element);
    // (An array of arrays gives arrays; a predefined type no project class.)
    if (element_kind == "array_type" || element_kind == "predefined_type") return {};
    return csharp_declared_class(element, TSNode{}, source);
  }
  if (kind == "qualified_name") return csharp_element_class(child_by_field(type, "name"), source);
  if (kind != "generic_name") return {};
  static constexpr std::string_view kSequences[] = {
      "List",       "IList",          "IEnumerable", "ICollection",        "IReadOnlyList", "IReadOnlyCollection",
      "HashSet",    "ISet",           "SortedSet",   "Queue",              "Stack",         "LinkedList",
      "Collection", "ReadOnlyCollection", "ObservableCollection", "ConcurrentBag", "ConcurrentQueue",
      "BlockingCollection"};
  const std::string name = node_text(first_child_of_kind(type, "identifier"), source);
  if (std::ranges::find(kSequences, name) == std::end(kSequences)) return {};
  TSNode arguments = first_child_of_kind(type, "type_argument_list");
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return {};
  TSNode element = ts_node_named_child(arguments, 0);
  if (std::string_view(ts_node_type(element)) == "predefined_type") return {};
  return csharp_declared_class(element, TSNode{}, source);
}

// What `name[i]` holds, for a name declared as a list or an array
// (`IList<ColumnInfo> Columns { get; }`, `MsfStream[] streams`): kept
// under "name[]", which the linker and the resolver read as the element's
// field (`table.TableInfo.Columns[1].Read (r)` of another file's classes).
void bind_element(Walk& walk, const std::string& name, TSNode at, TSNode type) {
  if (std::string element = csharp_element_class(type, walk.source()); !element.empty())
    walk.bind_local(name + std::string(kCSharpElementSuffix), at, std::move(element));
}

// `var columns = table.TableInfo.Columns;`: the type is the chain's, which
// another file's classes may say; the local keeps its initialiser behind
// the mark Java's `var` keeps a call with, for the linker to follow. Only
// names, member reads, element reads and calls (`var reader = GetReader
// (rid)`, what the method declares it returns); anything else says no
// class here.
std::string csharp_chain_initialiser(TSNode type, TSNode value, std::string_view source) {
  if (ts_node_is_null(type) || std::string_view(ts_node_type(type)) != "implicit_type" || ts_node_is_null(value))
    return {};
  const std::string_view kind = ts_node_type(value);
  if (kind != "member_access_expression" && kind != "identifier" && kind != "element_access_expression" &&
      kind != "invocation_expression")
    return {};
  return std::string(kJavaVarInitialiser) + node_text(value, source);
}

// `Foo a = .., b;` of a method, a `using (var r = new R())` or a `for`:
// locals; of a class body (a field): the class's own "this." locals, so
// that `a.M()` in its methods is Foo's.
void csharp_variables(Walk& walk, TSNode node) {
  const std::string_view holder = ts_node_type(ts_node_parent(node));
  if (holder == "event_field_declaration") return;
  const std::string prefix = holder == "field_declaration" ? "this." : "";
  TSNode type = child_by_field(node, "type");
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode declarator = ts_node_named_child(node, i);
    if (std::string_view(ts_node_type(declarator)) != "variable_declarator") continue;
    TSNode name = child_by_field(declarator, "name");
    if (ts_node_is_null(name)) continue;
    const std::string named = prefix + node_text(name, walk.source());
    if (!csharp_declared_class(type, declarator_value(declarator), walk.source()).empty()) {
      bind_declared(walk, named, declarator, type, declarator_value(declarator));
    } else if (prefix.empty()) {
      std::string held = csharp_chain_initialiser(type, declarator_value(declarator), walk.source());
      if (!held.empty()) walk.bind_local(named, declarator, std::move(held));
    }
    bind_element(walk, named, declarator, type);
  }
}

// `Foo Current { get; }`: a property is read as a field is.
void csharp_property(Walk& walk, TSNode node) {
  TSNode name = child_by_field(node, "name");
  if (ts_node_is_null(name)) return;
  bind_declared(walk, "this." + node_text(name, walk.source()), node, child_by_field(node, "type"), TSNode{});
  bind_element(walk, "this." + node_text(name, walk.source()), node, child_by_field(node, "type"));
}

// A parameter (`Foo f`), a `catch (IOException e)` and a `foreach (Foo x
// in ..)` say what their name holds.
void csharp_typed_name(Walk& walk, TSNode node, const char* name_field) {
  TSNode name = child_by_field(node, name_field);
  if (ts_node_is_null(name) || std::string_view(ts_node_type(name)) != "identifier") return;
  bind_declared(walk, node_text(name, walk.source()), node, child_by_field(node, "type"), TSNode{});
  bind_element(walk, node_text(name, walk.source()), node, child_by_field(node, "type"));
}

// The type `name` is declared with where `at` stands: a local declared
// before it in an enclosing block (`var items = new List<Foo>()` by the
// type it makes), a parameter of the enclosing method, or a field or
// property of the enclosing class. Null when none says.
TSNode csharp_declared_type_of(TSNode at, std::string_view name, std::string_view source) {
  const auto declarator_type = [&](TSNode declaration) -> TSNode {
    TSNode type = child_by_field(declaration, "type");
    for (uint32_t i = 0; i < ts_node_named_child_count(declaration); ++i) {
      TSNode declarator = ts_node_named_child(declaration, i);
      if (std::string_view(ts_node_type(declarator)) != "variable_declarator") continue;
      TSNode declared = child_by_field(declarator, "name");
      if (ts_node_is_null(declared) || node_text(declared, source) != name) continue;
      if (!ts_node_is_null(type) && std::string_view(ts_node_type(type)) == "implicit_type") {
        TSNode value = declarator_value(declarator);
        if (ts_node_is_null(value) || std::string_view(ts_node_type(value)) != "object_creation_expression")
          return TSNode{};
        return child_by_field(value, "type");
      }
      return type;
    }
    return TSNode{};
  };
  for (TSNode up = ts_node_parent(at), below = at; !ts_node_is_null(up); below = up, up = ts_node_parent(up)) {
    const std::string_view kind = ts_node_type(up);
    if (kind == "block") {
      // (Only a declaration written before the statement that holds `at`.)
      for (uint32_t i = 0; i < ts_node_named_child_count(up); ++i) {
        TSNode statement = ts_node_named_child(up, i);
        if (ts_node_start_byte(statement) >= ts_node_start_byte(below)) break;
        if (std::string_view(ts_node_type(statement)) != "local_declaration_statement") continue;
        TSNode declaration = first_child_of_kind(statement, "variable_declaration");
        if (ts_node_is_null(declaration)) continue;
        if (TSNode type = declarator_type(declaration); !ts_node_is_null(type)) return type;
      }
    } else if (kind == "method_declaration" || kind == "constructor_declaration" ||
               kind == "local_function_statement") {
      TSNode parameters = child_by_field(up, "parameters");
      for (uint32_t i = 0; !ts_node_is_null(parameters) && i < ts_node_named_child_count(parameters); ++i) {
        TSNode parameter = ts_node_named_child(parameters, i);
        if (std::string_view(ts_node_type(parameter)) != "parameter") continue;
        TSNode declared = child_by_field(parameter, "name");
        if (!ts_node_is_null(declared) && node_text(declared, source) == name) return child_by_field(parameter, "type");
      }
    } else if (kind == "declaration_list") {
      // The class body: its fields and properties.
      for (uint32_t i = 0; i < ts_node_named_child_count(up); ++i) {
        TSNode member = ts_node_named_child(up, i);
        const std::string_view member_kind = ts_node_type(member);
        if (member_kind == "field_declaration") {
          TSNode declaration = first_child_of_kind(member, "variable_declaration");
          if (ts_node_is_null(declaration)) continue;
          if (TSNode type = declarator_type(declaration); !ts_node_is_null(type)) return type;
        } else if (member_kind == "property_declaration") {
          TSNode declared = child_by_field(member, "name");
          if (!ts_node_is_null(declared) && node_text(declared, source) == name) return child_by_field(member, "type");
        }
      }
      return TSNode{};
    }
  }
  return TSNode{};
}

void csharp_parameter(Walk& walk, TSNode node) { csharp_typed_name(walk, node, "name"); }
void csharp_catch(Walk& walk, TSNode node) { csharp_typed_name(walk, node, "name"); }

// `foreach (Foo x in ..)` says what `x` holds; `foreach (var x in items)`
// holds an element of what `items` is declared with (`var items = new
// List<Foo>()`, `IList<Foo> items`, a field `Foo[] items`).
void csharp_foreach(Walk& walk, TSNode node) {
  TSNode type = child_by_field(node, "type");
  TSNode left = child_by_field(node, "left");
  if (ts_node_is_null(type) || std::string_view(ts_node_type(type)) != "implicit_type" || ts_node_is_null(left) ||
      std::string_view(ts_node_type(left)) != "identifier") {
    csharp_typed_name(walk, node, "left");
    return;
  }
  TSNode right = child_by_field(node, "right");
  if (ts_node_is_null(right)) return;
  // `foreach (var c in table.TableInfo.Columns)`, `foreach (var c in
  // cols)` of a `var cols = ..` chain: an element of what the chain
  // reaches, which the linker follows as it follows `cols[0]`.
  const auto element_of_chain = [&] {
    walk.bind_local(node_text(left, walk.source()), node,
                    std::string(kJavaVarInitialiser) + node_text(right, walk.source()) + "[0]");
  };
  if (std::string_view(ts_node_type(right)) == "member_access_expression") {
    TSNode object = child_by_field(right, "expression");
    if (!ts_node_is_null(object) && node_text(object, walk.source()) != "this") {
      element_of_chain();
      return;
    }
  }
  // (`this.items` is the field.)
  if (std::string_view(ts_node_type(right)) == "member_access_expression") {
    TSNode object = child_by_field(right, "expression");
    if (ts_node_is_null(object) || node_text(object, walk.source()) != "this") return;
    right = child_by_field(right, "name");
  }
  if (ts_node_is_null(right) || std::string_view(ts_node_type(right)) != "identifier") return;
  TSNode declared = csharp_declared_type_of(node, node_text(right, walk.source()), walk.source());
  const std::string element = csharp_element_class(declared, walk.source());
  if (!element.empty()) walk.bind_local(node_text(left, walk.source()), node, element);
  else if (ts_node_is_null(declared) && node_text(child_by_field(node, "right"), walk.source()) == node_text(right, walk.source()))
    element_of_chain();
}

void csharp_new(Walk& walk, TSNode node) {
  record_call(walk, node, "new " + node_text(child_by_field(node, "type"), walk.source()));
}

}  // namespace

const WalkerTable& csharp_walker_table() {
  static const WalkerTable table{
      .rules = {{"class_declaration", "name", csharp_class},
                {"interface_declaration", "name", csharp_interface},
                {"struct_declaration", "name", csharp_struct},
                {"record_declaration", "name", csharp_record},
                {"enum_declaration", "name", csharp_enum},
                {"method_declaration", "name", csharp_method},
                {"operator_declaration", "operator", csharp_operator},
                {"conversion_operator_declaration", "type", csharp_conversion},
                {"constructor_declaration", "name", csharp_constructor},
                {"namespace_declaration", "name", csharp_namespace},
                {"file_scoped_namespace_declaration", "name", csharp_namespace},
                {"using_directive", "", node_text_import},
                {"invocation_expression", "function", csharp_invocation},
                {"object_creation_expression", "type", csharp_new},
                {"variable_declaration", "type", csharp_variables},
                {"property_declaration", "name", csharp_property},
                {"parameter", "name", csharp_parameter},
                {"catch_declaration", "type", csharp_catch},
                {"foreach_statement", "left", csharp_foreach}},
      .kinds_read = {"base_list", "identifier", "qualified_name", "generic_name", "member_access_expression",
                     "modifier", "parameter", "argument_list", "predefined_type", "array_type", "alias_qualified_name",
                     "nullable_type", "implicit_type", "variable_declarator", "bracketed_argument_list",
                     "event_field_declaration", "field_declaration"},
      .fields_read = {"name", "parameters", "type", "returns", "function", "expression", "arguments", "operator",
                      "left"},
  };
  return table;
}

}  // namespace parser
