// The C and C++ walker tables: structs, enums, function definitions with
// their parameters, include directives and calls; C++ adds classes and
// namespaces, which name the scope of what they contain. One set of
// handlers serves both; only the C++ table lists the two C++ constructs, so
// a C++ construct in a file parsed as C (a .h header) gives nothing.
//
// Macros often leave ERROR nodes in real C and C++ files; the walk goes
// through them like through any node, so the definitions and calls the
// parser still recognised inside are recorded.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "base/without_spaces.h"
#include "parse/c_recovery.h"
#include "parse/call_rules.h"
#include "parse/cpp_class_scope.h"
#include "parse/cpp_declared_parameters.h"
#include "parse/declaration_handlers.h"
#include "parse/definition_macros.h"
#include "parse/linkage_mark.h"
#include "parse/overload_shapes.h"
#include "parse/syntax_readers.h"
#include "parse/value_macro_uses.h"
#include "parse/walkers.h"

namespace parser {
namespace {

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

// A specifier that only names the type (struct stat st;, a forward
// declaration, a parameter of type struct Point *) declares nothing.
bool has_body(TSNode node) { return !ts_node_is_null(child_by_field(node, "body")); }

// C and C++ keywords: never the name of a function. Error recovery over
// macro-heavy code can read `else if (x) {` as a definition of `if`.
bool is_keyword(std::string_view name) {
  static const std::unordered_set<std::string_view> keywords = {
      "if", "else", "switch", "case", "default", "while", "for", "do", "return", "goto", "break", "continue",
      "sizeof", "typedef", "struct", "union", "enum", "class", "static", "extern", "const", "volatile",
      "register", "auto", "inline", "signed", "unsigned", "void", "char", "short", "int", "long", "float",
      "double", "_Bool", "bool", "restrict", "_Alignof", "alignof", "_Static_assert", "static_assert",
      "_Generic", "asm", "__asm__", "typeof", "__typeof__", "new", "delete", "throw", "try", "catch",
      "namespace", "template", "typename", "using", "public", "private", "protected", "virtual", "friend",
      "operator", "this", "decltype", "co_await", "co_return", "co_yield", "noexcept", "constexpr",
      "consteval", "constinit", "explicit", "mutable", "nullptr", "true", "false"};
  return keywords.contains(name);
}

// A parameter list that holds no parameter, only literals or text the
// grammar could not read (`(8)` of `__aligned(8)`), is a macro's argument
// list: the declarator it belongs to is an attribute macro, not a function.
bool is_macro_argument_list(TSNode list) {
  bool macro_like = false;
  uint32_t count = ts_node_named_child_count(list);
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view kind = kind_of(ts_node_named_child(list, i));
    if (kind == "comment") continue;
    if (kind != "ERROR" && !kind.ends_with("_literal")) return false;
    macro_like = true;
  }
  return macro_like;
}

// A definition's name: the declarator's innermost identifier, and the
// call the grammar made of the real name when an attribute macro stands
// before it (`int __aligned(8) f(void)` reads as a declarator `__aligned`
// followed by a call `f(void)`). Annotations after a real parameter list
// (`void f(struct rq *rq) __acquires(rq->lock)`) read as calls after the
// declarator too; they never name the function. Such calls are no calls:
// the walk skips them.
// `PRIV(auto_possess)` of a declarator `PRIV(auto_possess)(..)`: a
// function declarator whose name has no lower-case letter and whose list
// is one bare name, without blanks; none for any other declarator.
std::optional<std::string> macro_made_name(TSNode declarator, std::string_view source) {
  if (ts_node_is_null(declarator) || kind_of(declarator) != "function_declarator") return std::nullopt;
  TSNode macro = child_by_field(declarator, "declarator");
  TSNode list = child_by_field(declarator, "parameters");
  if (ts_node_is_null(macro) || ts_node_is_null(list) || kind_of(macro) != "identifier" ||
      ts_node_named_child_count(list) != 1)
    return std::nullopt;
  const std::string name = node_text(macro, source);
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return std::nullopt;
  std::string argument = node_text(ts_node_named_child(list, 0), source);
  std::erase_if(argument, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  if (argument.empty() || !std::all_of(argument.begin(), argument.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      }))
    return std::nullopt;
  return name + "(" + argument + ")";
}

struct DeclaratorName {
  std::string text;
  std::vector<TSNode> not_calls;  // the calls above, when the grammar made any
};

std::optional<DeclaratorName> c_declarator_name(TSNode declarator, std::string_view source) {
  std::vector<TSNode> annotations;
  // Pointer and function declarators wrap the name; unwrap them in a loop
  // (int ***f() nests as deep as the source likes).
  while (!ts_node_is_null(declarator)) {
    std::string_view kind = kind_of(declarator);
    if (kind == "function_declarator") {
      TSNode parameters = child_by_field(declarator, "parameters");
      const bool macro_arguments = !ts_node_is_null(parameters) && is_macro_argument_list(parameters);
      TSNode inner = child_by_field(declarator, "declarator");
      // `int PRIV(auto_possess)(const uint8_t *code)`: a macro of capitals
      // makes the name of its one argument (PCRE2's `#define PRIV(name)
      // _pcre2_##name` in another header); a function returns no function,
      // so this is no declarator named by the macro. What the name
      // becomes is the macro's to say: it keeps the invocation as written,
      // which no call names, so that `PRIV(x)(..)` of every other function
      // made so never reaches this one.
      if (std::optional<std::string> made = macro_made_name(inner, source)) return DeclaratorName{std::move(*made), {}};
      const bool macro_named = !ts_node_is_null(inner) && kind_of(inner) == "identifier" &&
                               node_text(inner, source).starts_with("__");
      uint32_t count = ts_node_named_child_count(declarator);
      for (uint32_t i = count; i > 0; --i) {
        TSNode child = ts_node_named_child(declarator, i - 1);
        if (kind_of(child) != "call_expression") continue;
        TSNode function = child_by_field(child, "function");
        const bool identified = !ts_node_is_null(function) && kind_of(function) == "identifier";
        // The real name follows a macro: after a macro's arguments, or
        // after a double-underscore macro whose arguments the grammar took
        // for parameters (`__aligned(sizeof(long)) big(int n)`).
        const bool names_it = identified && (macro_arguments ||
                                             (macro_named && !node_text(function, source).starts_with("__")));
        annotations.push_back(child);
        if (names_it) return DeclaratorName{node_text(function, source), std::move(annotations)};
        if (macro_arguments) break;
      }
      // A macro's arguments with no name after them: what the grammar
      // recovered is no function of a name we can tell.
      if (macro_arguments) return std::nullopt;
    }
    if (kind == "pointer_declarator" || kind == "function_declarator") {
      declarator = child_by_field(declarator, "declarator");
      continue;
    }
    // C++ `const T& Class::get() const`: a function returning a reference
    // (the mark holds the declarator, under no field).
    if (kind == "reference_declarator") {
      declarator = ts_node_named_child(declarator, 0);
      continue;
    }
    // identifier, field_identifier, qualified_identifier (Foo::bar), ...
    if (kind.find("identifier") != std::string_view::npos)
      return DeclaratorName{node_text(declarator, source), std::move(annotations)};
    return std::nullopt;  // operator names, destructors
  }
  return std::nullopt;
}

// A qualified name without the template arguments of its qualifiers
// ("A<T>::B<U>::f" gives "A::B::f"); the name itself as it is otherwise.
std::string without_qualifier_arguments(std::string_view name) {
  const std::size_t last = name.rfind("::");
  if (last == std::string_view::npos || name.substr(0, last).find('<') == std::string_view::npos)
    return std::string(name);
  std::string out;
  int depth = 0;
  for (char c : name.substr(0, last)) {
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (depth == 0 && c != ' ') out += c;
  }
  out += name.substr(last);
  return out;
}

std::optional<TSNode> c_parameter_list(TSNode declarator) {
  while (!ts_node_is_null(declarator)) {
    std::string_view kind = kind_of(declarator);
    if (kind == "pointer_declarator") {
      declarator = child_by_field(declarator, "declarator");
      continue;
    }
    if (kind == "reference_declarator") {
      declarator = ts_node_named_child(declarator, 0);
      continue;
    }
    if (kind == "function_declarator") {
      TSNode parameters = child_by_field(declarator, "parameters");
      if (ts_node_is_null(parameters)) return std::nullopt;
      return parameters;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<ParsedParameter> c_parameters(TSNode declarator, std::string_view source) {
  std::vector<ParsedParameter> parameters;
  std::optional<TSNode> list = c_parameter_list(declarator);
  if (!list) return parameters;
  uint32_t count = ts_node_child_count(*list);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(*list, i);
    // (A C++ parameter with a default, `const char* base = NULL`, is one
    // too: calls pass it, and its body uses it.)
    const std::string_view kind = kind_of(child);
    if (kind != "parameter_declaration" && kind != "optional_parameter_declaration") continue;
    ParsedParameter p;
    // void and unnamed parameters have no declarator; pointer and array
    // declarators keep their stars and brackets (*argv[]).
    p.name = field_text(child, "declarator", source).value_or("");
    p.type_annotation = field_text(child, "type", source);
    if (kind == "optional_parameter_declaration") p.default_value = field_text(child, "default_value", source);
    p.start_col = ts_node_start_point(child).column;
    p.end_col = ts_node_end_point(child).column;
    parameters.push_back(std::move(p));
  }
  return parameters;
}

void c_type(Walk& walk, TSNode node, NodeKind kind) {
  if (!has_body(node)) return;
  walk.out().entities.push_back(entity_at(walk, node, node_text(child_by_field(node, "name"), walk.source()), kind));
}

void c_struct(Walk& walk, TSNode node) { c_type(walk, node, NodeKind::Struct); }

// The name `typedef struct { ... } Options;` gives its unnamed struct; ""
// for any other struct.
std::string typedef_name(TSNode specifier, std::string_view source) {
  TSNode definition = ts_node_parent(specifier);
  if (ts_node_is_null(definition) || kind_of(definition) != "type_definition") return {};
  TSNode declarator = child_by_field(definition, "declarator");
  if (ts_node_is_null(declarator) || kind_of(declarator) != "type_identifier") return {};
  return node_text(declarator, source);
}

// An unnamed struct a typedef names is a struct of that name: callers
// declare their objects with it (`Options* o; o->store.open()`).
void c_typedef_struct(Walk& walk, TSNode node) {
  TSNode type = child_by_field(node, "type");
  if (ts_node_is_null(type) || kind_of(type) != "struct_specifier" || !has_body(type) ||
      !ts_node_is_null(child_by_field(type, "name")))
    return;
  std::string name = typedef_name(type, walk.source());
  if (!name.empty()) walk.out().entities.push_back(entity_at(walk, type, std::move(name), NodeKind::Struct));
}
void c_enum(Walk& walk, TSNode node) { c_type(walk, node, NodeKind::Enum); }

// The name a C++ class's template is called by: `Action` of `class
// Action<R(Args...)>` as of `class Action`.
std::string cpp_template_name(TSNode node, std::string_view source) {
  TSNode name = child_by_field(node, "name");
  if (!ts_node_is_null(name) && kind_of(name) == "template_type") {
    TSNode plain = child_by_field(name, "name");
    if (!ts_node_is_null(plain)) return node_text(plain, source);
  }
  return ts_node_is_null(name) ? std::string() : node_text(name, source);
}

// The class and struct bodies of each template's name the tree holds, and
// the names a template declaration declares without a body.
struct TemplateClasses {
  std::unordered_map<std::string, std::uint32_t> bodies;
  std::unordered_set<std::string> declared;
};

TemplateClasses cpp_template_classes(TSNode root, std::string_view source) {
  TemplateClasses found;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  for (bool more = true; more;) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    const std::string_view kind = kind_of(node);
    if (kind == "class_specifier" || kind == "struct_specifier") {
      if (has_body(node)) {
        ++found.bodies[cpp_template_name(node, source)];
      } else if (TSNode name = child_by_field(node, "name");
                 !ts_node_is_null(name) && kind_of(name) == "type_identifier") {
        // (`template <class F> class Action;` holds the class straight in
        // the template; a grammar may put a declaration between them.)
        TSNode up = ts_node_parent(node);
        if (!ts_node_is_null(up) && kind_of(up) == "declaration") up = ts_node_parent(up);
        if (!ts_node_is_null(up) && kind_of(up) == "template_declaration") found.declared.insert(node_text(name, source));
      }
    }
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        more = false;
        break;
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

// Whether a class body declares anything: `struct is_callable<F(A...)> :
// decltype(..) {};` holds nothing a caller reaches, and constructing it
// runs no code of the project.
bool declares_members(TSNode node) {
  TSNode body = child_by_field(node, "body");
  if (ts_node_is_null(body)) return false;
  const uint32_t count = ts_node_named_child_count(body);
  for (uint32_t i = 0; i < count; ++i)
    if (kind_of(ts_node_named_child(body, i)) != "comment") return true;
  return false;
}

// Whether a class is a partial specialization: `template <typename R,
// typename... Args> class Action<R(Args...)>`, a family of the template's
// uses; `template <> struct Schema<int>` is one use alone, and keeps its
// arguments in its name.
bool partial_specialization(TSNode node) {
  TSNode up = ts_node_parent(node);
  if (!ts_node_is_null(up) && kind_of(up) == "declaration") up = ts_node_parent(up);
  if (ts_node_is_null(up) || kind_of(up) != "template_declaration") return false;
  TSNode parameters = child_by_field(up, "parameters");
  return !ts_node_is_null(parameters) && ts_node_named_child_count(parameters) > 0;
}

// The name a C++ class is called by. A specialization's members are its
// template's to a caller, who writes `Action<int()> a; a.Perform()` and
// never the pattern the specialization matches: where a file declares a
// template and defines it only as one partial specialization (`template
// <class F> class Action;`, then `class Action<R(Args...)> {..}`), that
// body is the template's, when it declares any member. Any other
// specialization keeps the name as written: beside
// the template's own body, or beside others, each has methods of the same
// names as the rest and would take their calls; one of a template another
// file declares (a library's `formatter<Point>`, `hash<Key>`) is not what a
// call of the template's name in the project reaches.
std::string cpp_class_name(Walk& walk, TSNode node) {
  TSNode name = child_by_field(node, "name");
  if (ts_node_is_null(name)) return {};
  if (kind_of(name) != "template_type" || !declares_members(node) || !partial_specialization(node))
    return node_text(name, walk.source());
  TSNode root = ts_tree_root_node(node.tree);
  const std::string key = "cpp template classes " + std::to_string(reinterpret_cast<std::uintptr_t>(node.tree));
  const TemplateClasses& classes =
      walk.per_file<TemplateClasses>(key, [&] { return cpp_template_classes(root, walk.source()); });
  std::string plain = cpp_template_name(node, walk.source());
  auto bodies = classes.bodies.find(plain);
  const bool only_body = bodies != classes.bodies.end() && bodies->second == 1;
  if (plain.empty() || !only_body || !classes.declared.contains(plain)) return node_text(name, walk.source());
  return plain;
}

// The simple name a C++ base is matched by: `Base` of `public Base`,
// `Store` of `backend::Store`, `Engine` of `Engine<T>`; empty for anything
// else (a dependent or decltype base).
std::string cpp_base_name(TSNode base, std::string_view source) {
  const std::string_view kind = kind_of(base);
  if (kind == "type_identifier") return node_text(base, source);
  if (kind == "qualified_identifier" || kind == "template_type") {
    TSNode name = child_by_field(base, "name");
    return ts_node_is_null(name) ? std::string() : cpp_base_name(name, source);
  }
  return {};
}

// A C++ base as written, without its template arguments: `lib::Subject`
// of `public lib::Subject<int>`, `::Base` of `public ::Base`; "" for a
// bare one (its simple name says it all) or anything cpp_base_name reads
// no name of.
std::string cpp_written_base(TSNode base, std::string_view source) {
  const std::string_view kind = kind_of(base);
  if (kind == "template_type") {
    TSNode name = child_by_field(base, "name");
    return ts_node_is_null(name) ? std::string() : cpp_written_base(name, source);
  }
  if (kind != "qualified_identifier") return {};
  TSNode scope = child_by_field(base, "scope");
  TSNode name = child_by_field(base, "name");
  if (ts_node_is_null(name)) return {};
  std::string rest = cpp_written_base(name, source);
  if (rest.empty()) rest = cpp_base_name(name, source);
  if (rest.empty()) return {};
  if (ts_node_is_null(scope)) return "::" + rest;
  std::string qualifier = node_text(scope, source);
  // (A template's arguments in the qualifier, `Outer<T>::Inner`, name no
  // namespace.)
  if (std::size_t open = qualifier.find('<'); open != std::string::npos) qualifier.resize(open);
  std::erase_if(qualifier, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
  return qualifier + "::" + rest;
}

// `class Store final : public GraphStore, private Lock`: each base gives
// an EXTENDS link (C++ makes no interface apart from a class).
void cpp_bases(Walk& walk, TSNode node) {
  const std::string name = cpp_class_name(walk, node);
  if (name.empty()) return;
  const uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode clause = ts_node_child(node, i);
    if (kind_of(clause) != "base_class_clause") continue;
    const uint32_t bases = ts_node_named_child_count(clause);
    for (uint32_t j = 0; j < bases; ++j) {
      TSNode written = ts_node_named_child(clause, j);
      std::string base = cpp_base_name(written, walk.source());
      if (!base.empty())
        walk.out().entities.push_back(
            inheritance_entity(name, "extends", std::move(base), node, cpp_written_base(written, walk.source())));
    }
  }
}

// The namespaces and classes around a C++ class, outermost first, as
// ParsedEntity::cpp_scope keeps them.
std::string cpp_enclosing_scope(Walk& walk, TSNode node) {
  std::vector<std::string> parts;
  for (TSNode up = walk.parent(node); !ts_node_is_null(up); up = walk.parent(up)) {
    const std::string_view kind = kind_of(up);
    const bool space = kind == "namespace_definition";
    if (!space && kind != "class_specifier" && kind != "struct_specifier" && kind != "union_specifier") continue;
    TSNode name = child_by_field(up, "name");
    if (ts_node_is_null(name)) {
      if (space) parts.emplace_back(kUnnamedNamespace);
      continue;
    }
    // (`namespace a::b {` names two; `struct Box<T> {`, its template's name.)
    std::string text = base::without_spaces(node_text(name, walk.source()));
    if (const std::size_t angle = text.find('<'); angle != std::string::npos) text.resize(angle);
    if (!text.empty()) parts.push_back(std::move(text));
  }
  std::string scope;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (!scope.empty()) scope += "::";
    scope += *part;
  }
  return scope;
}

// A C++ class or struct with a body, and where it is written.
void cpp_scoped_class(Walk& walk, TSNode node, NodeKind kind) {
  std::string scope = cpp_enclosing_scope(walk, node);
  std::string name = cpp_class_name(walk, node);
  ParsedEntity entity = entity_at(walk, node, name, kind);
  entity.cpp_scope = std::move(scope);
  walk.out().entities.push_back(std::move(entity));
  walk.walk_children_with_scope(node, std::move(name));
}

void cpp_class(Walk& walk, TSNode node) {
  if (!has_body(node)) return;
  cpp_scoped_class(walk, node, NodeKind::Class);
  cpp_bases(walk, node);
}

void cpp_struct(Walk& walk, TSNode node) {
  if (!has_body(node)) return;
  // A C++ struct is a class whose members are public: its functions are
  // its methods (their calls of one another and of its fields, its bases'
  // included, go by it), as a class's are.
  if (ts_node_is_null(child_by_field(node, "name"))) c_struct(walk, node);
  else cpp_scoped_class(walk, node, NodeKind::Struct);
  cpp_bases(walk, node);
}

void cpp_namespace(Walk& walk, TSNode node) {
  walk.walk_children_with_scope(node, node_text(child_by_field(node, "name"), walk.source()));
}

// The children of `node`, in order, with the `skip` nodes left out of
// whichever of them holds one.
void children_without(TSNode node, const std::vector<TSNode>& skip, std::vector<TSNode>& out) {
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    bool skipped = false, holds = false;
    for (TSNode s : skip) {
      skipped = skipped || ts_node_eq(child, s);
      holds = holds || (ts_node_child_count(child) > 0 && ts_node_start_byte(child) <= ts_node_start_byte(s) &&
                        ts_node_end_byte(s) <= ts_node_end_byte(child));
    }
    if (skipped) continue;
    if (holds) children_without(child, skip, out);
    else out.push_back(child);
  }
}

// `text` with each `//` comment turned into spaces up to its line's end;
// strings, characters and block comments are passed over as they are.
std::string without_line_comments(std::string_view text) {
  std::string out(text);
  for (std::size_t at = 0; at < out.size(); ++at) {
    const char c = out[at];
    if (c == '"' || c == '\'') {
      for (++at; at < out.size() && out[at] != c && out[at] != '\n'; ++at)
        if (out[at] == '\\') ++at;
    } else if (c == '/' && at + 1 < out.size() && out[at + 1] == '*') {
      const std::size_t end = out.find("*/", at + 2);
      if (end == std::string::npos) break;
      at = end + 1;
    } else if (c == '/' && at + 1 < out.size() && out[at + 1] == '/') {
      for (; at < out.size() && out[at] != '\n'; ++at) out[at] = ' ';
    }
  }
  return out;
}

// The definition's head as written, white space collapsed: what the
// function is called as, and whether it is `static` (callable from its own
// file only, which the cross-file resolver reads).
std::string c_signature(TSNode definition, TSNode declarator, std::string_view source) {
  std::size_t from = std::min<std::size_t>(ts_node_start_byte(definition), source.size());
  std::size_t to = std::min<std::size_t>(ts_node_end_byte(declarator), source.size());
  // A line comment in a head would, once the lines are joined, swallow
  // the parameters after it (`AssignTo &variable,  ///< The variable to
  // set`): it is left out. (A block comment stays: in `const T& /* p */`
  // it stands where the parameter's name would.)
  std::string uncommented;
  const std::string_view head = source.substr(from, to - from);
  if (head.find("//") != std::string_view::npos) {
    uncommented = without_line_comments(head);
    source = uncommented;
    from = 0;
    to = uncommented.size();
  }
  std::string text;
  bool blank = false;
  for (std::size_t i = from; i < to; ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    if (text.size() >= 400 && (c & 0xC0) != 0x80) break;  // long macro soup: a head is enough
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      blank = !text.empty();
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += static_cast<char>(c);
  }
  return text;
}

// A list of bare names or literals, none with a type: a macro's
// arguments, or a call's, as the grammar reads them in a declarator.
bool holds_only_arguments(TSNode parameters) {
  uint32_t count = ts_node_named_child_count(parameters);
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view kind = kind_of(ts_node_named_child(parameters, i));
    if (kind == "comment") continue;
    if (kind != "identifier" && kind != "ERROR" && !kind.ends_with("_literal")) return false;
    any = true;
  }
  return any;
}

// A double-underscore name with arguments (`__aligned(SIPHASH_ALIGNMENT)`,
// `__printf(2, 3)`) is an attribute macro the grammar took for a
// declarator: it names no function. A function of such a name declares its
// parameters with types (`__fput(struct file *f)`).
bool is_attribute_macro(std::string_view name, TSNode parameters) {
  return name.starts_with("__") && holds_only_arguments(parameters);
}

// A loop macro before a statement without braces (`for_each_entity(se)
// cfs_rq_of(se)->skip = se;`) reads as a definition of `cfs_rq_of` whose
// type is the macro and whose body swallows the code after it. A real
// definition with a macro type (`STACK_OF(X509) *load(const char *f)`)
// declares its parameters with types; this one has a call's arguments.
bool is_misread_statement(TSNode node, TSNode parameters) {
  TSNode type = child_by_field(node, "type");
  return !ts_node_is_null(type) && kind_of(type) == "macro_type_specifier" && holds_only_arguments(parameters);
}

// Whether each parameter of a list is declared as a definition declares
// it, with a type and a name (`void` alone and `...` too); an empty list
// counts as such.
bool declares_named_parameters(TSNode parameters) {
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    const std::string_view kind = kind_of(parameter);
    if (kind == "comment" || kind == "variadic_parameter") continue;
    if (kind != "parameter_declaration") return false;
    if (!ts_node_is_null(child_by_field(parameter, "declarator"))) continue;
    TSNode type = child_by_field(parameter, "type");
    if (count != 1 || ts_node_is_null(type) || kind_of(type) != "primitive_type") return false;
  }
  return true;
}

// A C function's body holds no definition (GCC's nested functions aside,
// which declare their parameters as any definition does): macro lines
// within one (`CRITFLAGS DBG(__func__) CRITBEGIN if (..) {`) read as a
// definition of `DBG` whose body is the block after them, to which every
// other file's `DBG(..)` would then link. Its calls stay the enclosing
// function's.
bool is_misread_macro_lines(TSNode node, TSNode parameters) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up))
    if (kind_of(up) == "function_definition") return !declares_named_parameters(parameters);
  return false;
}

// `TEST(Suite, Name) { ... }` read as a function `TEST` of two unnamed
// parameters: the test case's full name (see test_case_name). The
// parameters stay: the first one's type names a fixture's class.
std::optional<std::string> test_case(std::string_view macro, TSNode parameters, std::string_view source) {
  if (!macro.starts_with("TEST") && !macro.starts_with("TYPED_TEST")) return std::nullopt;
  if (ts_node_named_child_count(parameters) != 2) return std::nullopt;
  return test_case_name(macro, base::trim(node_text(ts_node_named_child(parameters, 0), source)),
                        base::trim(node_text(ts_node_named_child(parameters, 1), source)));
}

// The macro a C++ definition without a return type is the invocation of
// (`TEST_F(Suite, Name) { ... }`, pugixml's `TEST(name) { ... }`): a name
// of capitals, as macros are written; none for a constructor or any
// function of a lower-case name.
std::optional<std::string> head_macro(TSNode definition, std::string_view name) {
  if (!ts_node_is_null(child_by_field(definition, "type")) || name.size() < 2) return std::nullopt;
  bool letter = false;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') letter = true;
    else if (!(c == '_' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  if (!letter) return std::nullopt;
  return std::string(name);
}

// The head's macro as a call of the definition it makes, on the head's
// line (one-based; `row` is the definition's first).
void add_head_macro_call(Walk& walk, std::string macro, std::string caller, std::uint64_t row) {
  ParsedCall call;
  call.caller = std::move(caller);
  call.callee = std::move(macro);
  call.line = row + 1;
  call.macro_head = true;
  walk.add_call(std::move(call));
}

// Whether a C++ definition is a free function of an unnamed namespace
// (`namespace { ... }`, at any depth): no other file can call it. A method
// of a class there is not marked: an override is called through its base
// class from anywhere.
bool free_in_unnamed_namespace(TSNode node) {
  for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = kind_of(up);
    if (kind == "class_specifier" || kind == "struct_specifier" || kind == "union_specifier") return false;
    if (kind == "namespace_definition" && ts_node_is_null(child_by_field(up, "name"))) return true;
  }
  return false;
}

// Whether a C++ definition is written inside a class body (a method, a
// friend), not at a namespace's level.
bool in_class_body(Walk& walk, TSNode node) {
  for (TSNode up = walk.parent(node); !ts_node_is_null(up); up = walk.parent(up)) {
    const std::string_view kind = kind_of(up);
    if (kind == "class_specifier" || kind == "struct_specifier" || kind == "union_specifier") return true;
  }
  return false;
}

// The tests of a template parameter `enable_if` that an overload's
// arguments can tell (`std::is_const<T>`, negated or not, and
// `std::is_constructible<std::string, T>`), joined in an
// "enable_if<..>"; "" for none.
std::string enable_if_tests(std::string_view item) {
  if (item.find("enable_if") == std::string_view::npos) return {};
  std::vector<std::pair<std::size_t, std::string>> found;
  for (std::string_view test : {std::string_view("is_const<"), std::string_view("is_constructible<std::string,")})
    for (std::size_t at = item.find(test); at != std::string_view::npos; at = item.find(test, at + test.size())) {
      const std::size_t close = item.find('>', at);
      if (close == std::string_view::npos) break;
      std::size_t before = at;
      if (before >= 5 && item.substr(before - 5, 5) == "std::") before -= 5;
      while (before > 0 && item[before - 1] == ' ') --before;
      const bool negated = before > 0 && item[before - 1] == '!';
      found.emplace_back(at, (negated ? "!std::" : "std::") + std::string(item.substr(at, close + 1 - at)));
    }
  if (found.empty()) return {};
  std::ranges::sort(found);
  std::string out = "enable_if<";
  for (std::size_t i = 0; i < found.size(); ++i) out += (i == 0 ? "" : " && ") + found[i].second;
  return out + ">";
}

// The head of a C++ function template, "template <typename T>", that its
// signature starts with: C++ takes an overload that is no template before
// one that is where the arguments fit both alike (GoogleTest's
// `WillOnce(OnceAction<F>)` beside the fallback `template <int&...>
// WillOnce(Action<F>)`), which the resolver can tell only from the head.
// "" for a function that is no template of its own: a member of a class
// template defined out of its class (`template <typename F> void
// Expectation<F>::Retire()`, whose head is its class's) or a full
// specialization (`template <>`). A head the signature's readers could
// misread (parentheses, brackets left open, a long one) is written
// "template <...>".
std::string function_template_head(TSNode definition, std::string_view written_name, std::string_view source) {
  int heads = 0;
  TSNode own = {};
  for (TSNode up = ts_node_parent(definition); !ts_node_is_null(up) && kind_of(up) == "template_declaration";
       up = ts_node_parent(up)) {
    if (heads == 0) own = up;
    ++heads;
  }
  if (heads == 0) return {};
  // (Each class the name is written through with its arguments takes one
  // head: `template <class T> template <class U> void Box<T>::put(U)`.)
  int class_heads = 0;
  const std::size_t last = written_name.rfind("::");
  if (last != std::string_view::npos)
    for (std::size_t at = written_name.find("::"); at != std::string_view::npos && at <= last;
         at = written_name.find("::", at + 2))
      if (at > 0 && written_name[at - 1] == '>') ++class_heads;
  if (heads <= class_heads) return {};
  TSNode parameters = child_by_field(own, "parameters");
  if (ts_node_is_null(parameters) || ts_node_named_child_count(parameters) == 0) return {};
  std::string written;
  bool blank = false;
  for (char c : node_text(parameters, source)) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      blank = !written.empty();
      continue;
    }
    if (blank) written += ' ';
    blank = false;
    written += c;
  }
  const bool plain = written.size() <= 120 && written.find_first_of("()[]{}/") == std::string::npos &&
                     std::ranges::count(written, '<') == std::ranges::count(written, '>');
  if (plain) return "template " + written + " ";
  // (Of a head too long or tangled to keep, its plain type parameters
  // still say which parameters take any type as it is: GoogleTest's
  // `template <typename T1, typename T2, // comment .. typename
  // std::enable_if<..>::type* = nullptr>` is "template <typename T1,
  // typename T2, ...>".)
  std::string kept;
  bool named = false;
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    const std::string_view kind = kind_of(parameter);
    if (kind == "comment") continue;
    const std::string item(base::trim(node_text(parameter, source)));
    const bool simple = kind == "type_parameter_declaration" && item.size() <= 40 &&
                        std::ranges::all_of(item, [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                                 c == ' ';
                        });
    // (So do the tests an `enable_if` makes of them that overloads turn on,
    // written short: CLI11's `enable_if_t<std::is_const<T>::value &&
    // std::is_constructible<std::string, T>::value, detail::enabler> =
    // detail::dummy` is "enable_if<std::is_const<T> && std::is_constructible<
    // std::string, T>>". See ParameterShape::text_places.)
    const std::string tests = simple ? std::string() : enable_if_tests(item);
    if (!simple && tests.empty() && kept.ends_with("...")) continue;
    if (!kept.empty()) kept += ", ";
    kept += simple ? item : !tests.empty() ? tests : std::string("...");
    named = named || simple;
  }
  if (!named || kept.size() > 120) return "template <...> ";
  return "template <" + kept + "> ";
}

std::vector<ParsedParameter> macro_parameters(TSNode arguments, std::string_view source);

// The function a definition macro defines (`body`), then the wrapper the
// expansion writes before it, if any, on the head's lines (from
// `statement` to `head_end`): the wrapper's one call, of the body, is
// linked with the file's graph (`targets`: the body's name here, then as
// the wrapper writes it).
void push_macro_definition(Walk& walk, ParsedEntity body, TSNode statement, TSNode head_end, std::string_view macro,
                           std::string_view first_argument) {
  std::optional<MacroWrapper> wrapper = macro_wrapper(macro, first_argument);
  if (!wrapper) {
    walk.out().entities.push_back(std::move(body));
    return;
  }
  ParsedEntity head = entity_at(walk, statement, std::move(wrapper->name), NodeKind::Function);
  head.end_line = ts_node_end_point(head_end).row;
  head.signature = body.signature;
  head.targets = {body.name, std::move(wrapper->body_name)};
  walk.out().entities.push_back(std::move(body));
  walk.out().entities.push_back(std::move(head));
}

// `method_scopes`: whether a function in a scope is a METHOD (C++: the
// scope is a class or a namespace). C has no methods: every C function is
// a FUNCTION, also where a misread macro left it inside another one.
void function_definition(Walk& walk, TSNode node, bool method_scopes) {
  TSNode declarator = child_by_field(node, "declarator");
  if (!method_scopes && kind_of(declarator) == "parenthesized_declarator") {
    // `SYSCALL_DEFINE0(getpid) { ... }`: the macro reads as the type, its
    // one argument as a name in parentheses.
    TSNode inner = ts_node_named_child(declarator, 0);
    if (!ts_node_is_null(inner) && kind_of(inner) == "identifier") {
      const std::string macro = node_text(child_by_field(node, "type"), walk.source());
      const std::string first = node_text(inner, walk.source());
      if (std::optional<std::string> name = macro_defined_name(macro, first)) {
        ParsedEntity e = entity_at(walk, node, *name, NodeKind::Function);
        e.signature = c_signature(node, declarator, walk.source());
        push_macro_definition(walk, std::move(e), node, declarator, macro, first);
        walk.walk_children_with_scope(node, std::move(*name));
      }
    }
    return;
  }
  if (!method_scopes && kind_of(declarator) == "function_declarator") {
    // `BPF_CALL_5(name, struct pt_regs *, regs, ..) { .. }` where the
    // grammar, after a line it recovered from (`static DEFINE_PER_CPU(..);`
    // above), reads the head as a declarator of no type: the macro is the
    // name, its arguments the parameters.
    TSNode macro = child_by_field(declarator, "declarator");
    TSNode list = child_by_field(declarator, "parameters");
    TSNode first = ts_node_is_null(list) ? TSNode{} : ts_node_named_child(list, 0);
    if (!ts_node_is_null(macro) && kind_of(macro) == "identifier" && !ts_node_is_null(first)) {
      const std::string macro_name = node_text(macro, walk.source());
      const std::string first_text = node_text(first, walk.source());
      if (std::optional<std::string> defined = macro_defined_name(macro_name, first_text)) {
        // (From the macro's line: the recovered line above is no part of it.)
        ParsedEntity e = entity_at(walk, declarator, *defined, NodeKind::Function);
        e.end_line = ts_node_end_point(node).row;
        e.parameters = macro_parameters(list, walk.source());
        e.signature = c_signature(declarator, declarator, walk.source());
        push_macro_definition(walk, std::move(e), declarator, declarator, macro_name, first_text);
        walk.walk_nodes({child_by_field(node, "body")}, std::move(*defined));
        return;
      }
    }
  }
  std::optional<DeclaratorName> name = c_declarator_name(declarator, walk.source());
  if (!name || is_keyword(name->text)) return;  // operator==, ~Foo(): the body is still walked
  // Without a parameter list the grammar has read something else as a
  // definition: a C++ namespace in a header parsed as C (namespace app {}),
  // or a macro before a block. Neither is a function, nor a scope.
  // `T(const T&) = delete;`: a function no call can run, only a ban; as a
  // node it took the calls meant for the overloads declared beside it.
  if (method_scopes)
    for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i)
      if (kind_of(ts_node_named_child(node, i)) == "delete_method_clause") return;
  const std::optional<TSNode> parameters = c_parameter_list(declarator);
  if (!parameters || is_attribute_macro(name->text, *parameters)) return;
  if (!method_scopes && (is_misread_statement(node, *parameters) || is_misread_macro_lines(node, *parameters))) return;
  const NodeKind kind = method_scopes && walk.scope() ? NodeKind::Method : NodeKind::Function;
  // (In a class body such a name is a constructor's: `URL() { .. }`.)
  const std::optional<std::string> head =
      method_scopes && !in_class_body(walk, node) ? head_macro(node, name->text) : std::nullopt;
  std::optional<std::string> test = test_case(name->text, *parameters, walk.source());
  if (test) name->text = std::move(*test);
  // `TEST_CASE() { ... }`, a described test case without its description,
  // reads as a definition of the macro's own name, which every other
  // case's head would then call.
  if (method_scopes && ts_node_is_null(child_by_field(node, "type")) && is_described_test_macro(name->text) &&
      ts_node_named_child_count(*parameters) == 0)
    name->text = described_test_case_name("");
  const std::string written = name->text;
  // A template's member defined out of its class (`SkipList<Key, Cmp>::
  // Insert`) is the method of the class it names, as `SkipList::Insert`.
  if (method_scopes) name->text = without_qualifier_arguments(name->text);
  ParsedEntity e = entity_at(walk, node, name->text, kind);
  e.parameters = c_parameters(declarator, walk.source());
  e.signature = c_signature(node, declarator, walk.source());
  if (method_scopes) e.signature->insert(0, function_template_head(node, written, walk.source()));
  // C++: where the function is written, its class's name after the
  // namespaces around it (`Poco::JSON::Query` of `Query::findArray`
  // inside `namespace Poco { namespace JSON {`): the types it names bare
  // are looked up from there.
  if (method_scopes) {
    e.cpp_scope = cpp_enclosing_scope(walk, node);
    if (const std::size_t cut = name->text.rfind("::"); cut != std::string::npos && cut > 0) {
      if (!e.cpp_scope.empty()) e.cpp_scope += "::";
      e.cpp_scope += std::string_view(name->text).substr(0, cut);
    }
  }
  // C++: what a call of it returns types an `auto` local made by it in
  // other files; kept with the node, whose change relinks those calls.
  if (method_scopes)
    if (std::string_view returned = declared_return_type(*e.signature, written); !returned.empty())
      e.return_type = std::string(returned);
  if (method_scopes && free_in_unnamed_namespace(node)) e.signature = with_unnamed_namespace_mark(*e.signature);
  if (method_scopes && !e.cpp_scope.empty() && !in_class_body(walk, node)) e.cpp_namespace = e.cpp_scope;
  if (head) add_head_macro_call(walk, *head, e.name, e.start_line);
  walk.out().entities.push_back(std::move(e));
  if (name->not_calls.empty()) {
    walk.walk_children_with_scope(node, std::move(name->text));
    return;
  }
  std::vector<TSNode> rest;
  children_without(node, name->not_calls, rest);
  walk.walk_nodes(rest, std::move(name->text));
}

void c_function(Walk& walk, TSNode node) { function_definition(walk, node, false); }

// Steps from a pointer or reference declarator to the declarator it holds,
// adding its mark (`*`, `&`) to `marks`; false, nothing changed, for any
// other kind.
bool step_through_pointer_or_reference(TSNode& declarator, std::string& marks) {
  const std::string_view kind = kind_of(declarator);
  if (kind == "pointer_declarator") {
    marks += '*';
    declarator = child_by_field(declarator, "declarator");
    return true;
  }
  if (kind == "reference_declarator") {
    marks += '&';
    declarator = ts_node_named_child(declarator, 0);
    return true;
  }
  return false;
}

// `btVector3& operator[](int i)` in `class btMatrix3x3 { ... }`: what the
// class gives by an index (`m[0].getX()`), kept as its "this.[]" local
// with the result's type as written, for the file's linker and, with the
// class's node, for callers in other files. The operator is no entity of
// its own.
TSNode enclosing_class(TSNode field);

void record_index_operator(Walk& walk, TSNode node) {
  if (walk.out().locals == nullptr) return;
  TSNode owner = enclosing_class(node);
  if (ts_node_is_null(owner)) return;
  TSNode owner_name = child_by_field(owner, "name");
  std::optional<std::string> type = field_text(node, "type", walk.source());
  if (ts_node_is_null(owner_name) || !type) return;
  // (A class template's operator gives its parameter, `T&`, which says
  // nothing until an argument stands for it.)
  if (TSNode around = ts_node_parent(owner); !ts_node_is_null(around) && kind_of(around) == "template_declaration")
    return;
  std::string marks;
  for (TSNode declarator = child_by_field(node, "declarator"); !ts_node_is_null(declarator);) {
    const std::string_view kind = kind_of(declarator);
    if (kind == "function_declarator") {
      TSNode name = child_by_field(declarator, "declarator");
      if (ts_node_is_null(name) || kind_of(name) != "operator_name") return;
      std::string text = node_text(name, walk.source());
      std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
      if (text != "operator[]") return;
      walk.out().locals->push_back({node_text(owner_name, walk.source()), "this." + std::string(parser::cpp_indexed_hop()),
                                    ts_node_start_point(node).row + 1, *type + marks});
      return;
    }
    if (!step_through_pointer_or_reference(declarator, marks)) return;
  }
}

// The parameters of a C++ lambda or of a member operator (`operator()`,
// which is no entity of its own: its calls are its class's): locals of the
// caller around them, held only in the text of the lambda or operator, so
// that `f(x)` of a parameter `Fn f` calls what was handed in, never a
// function of the project named `f`, and `n.visit()` of a `Node& n` runs
// Node's. Before, such calls went to any function of the name, a test
// program's included.
bool is_deduced(TSNode type);
bool declares_const(TSNode declaration, std::string_view source);

void bind_enclosed_parameters(Walk& walk, TSNode parameters, TSNode holder, bool typed) {
  if (walk.out().locals == nullptr || ts_node_is_null(parameters)) return;
  const TSPoint from = ts_node_start_point(holder), to = ts_node_end_point(holder);
  const uint32_t count = ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode parameter = ts_node_named_child(parameters, i);
    const std::string_view kind = kind_of(parameter);
    if (kind != "parameter_declaration" && kind != "optional_parameter_declaration" &&
        kind != "variadic_parameter_declaration")
      continue;
    TSNode name = child_by_field(parameter, "declarator");
    bool pointer = false;
    while (!ts_node_is_null(name) && kind_of(name) != "identifier") {
      const std::string_view shape = kind_of(name);
      if (shape == "pointer_declarator") {
        pointer = true;
        name = child_by_field(name, "declarator");
      } else if (shape == "reference_declarator" || shape == "variadic_declarator") {
        name = ts_node_named_child(name, 0);
      } else {
        name = TSNode{};
      }
    }
    if (ts_node_is_null(name)) continue;
    std::string type = kind == "variadic_parameter_declaration" ? std::string()
                                                                  : node_text(child_by_field(parameter, "type"), walk.source());
    if (!typed || is_deduced(child_by_field(parameter, "type"))) type.clear();
    walk.bind_local(node_text(name, walk.source()), holder, std::move(type), declares_const(parameter, walk.source()),
                    pointer);
    ParsedLocal& local = walk.out().locals->back();
    local.literal_parameter = true;
    local.last_line = to.row + 1;
    local.held_from_line = from.row + 1;
    local.held_to_line = to.row + 1;
    local.held_from_column = from.column;
    local.held_to_column = to.column;
  }
}

void cpp_lambda(Walk& walk, TSNode node) {
  TSNode declarator = child_by_field(node, "declarator");
  if (!ts_node_is_null(declarator)) bind_enclosed_parameters(walk, child_by_field(declarator, "parameters"), node, true);
}

void cpp_function(Walk& walk, TSNode node) {
  record_index_operator(walk, node);
  // (A member operator's body is walked as its class's: its parameters
  // are the class's locals there, bound with no type, so that only a bare
  // call of one is told apart. Through a smart pointer of the class's
  // own, Catch's `Ptr<ITracker> const& tracker`, the written type says
  // less than the name does. A free operator's calls are its file's,
  // whose names they would hide.)
  TSNode around = ts_node_parent(node);
  if (!ts_node_is_null(around) && kind_of(around) == "template_declaration") around = ts_node_parent(around);
  if (!ts_node_is_null(around) && kind_of(around) == "field_declaration_list")
    if (TSNode declarator = child_by_field(node, "declarator");
        !ts_node_is_null(declarator) && kind_of(declarator) == "function_declarator")
      if (TSNode name = child_by_field(declarator, "declarator");
          !ts_node_is_null(name) && kind_of(name) == "operator_name")
        bind_enclosed_parameters(walk, child_by_field(declarator, "parameters"), node, false);
  function_definition(walk, node, true);
}

// The column of byte `at` on its line.
uint32_t column_of(std::string_view source, std::size_t at) {
  std::size_t line = source.rfind('\n', at == 0 ? 0 : at - 1);
  return static_cast<uint32_t>(line == std::string_view::npos || at == 0 ? at : at - line - 1);
}

// The parameters a definition macro's arguments declare: after the
// function's name, pairs of a type and a name (`struct bpf_map *, map`).
// Read from the text: the grammar made an expression of them.
std::vector<ParsedParameter> macro_parameters(TSNode arguments, std::string_view source) {
  std::vector<std::pair<std::size_t, std::size_t>> fields;
  const std::size_t open = ts_node_start_byte(arguments), close = ts_node_end_byte(arguments);
  std::size_t start = open + 1;
  int depth = 0;
  for (std::size_t i = open + 1; i + 1 < close && i < source.size(); ++i) {
    const char c = source[i];
    if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') --depth;
    else if (c == ',' && depth == 0) {
      fields.emplace_back(start, i);
      start = i + 1;
    }
  }
  fields.emplace_back(start, std::min(close - 1, source.size()));
  auto trimmed = [&](std::pair<std::size_t, std::size_t> field) {
    std::size_t from = field.first, to = field.second;
    while (from < to && static_cast<unsigned char>(source[from]) <= ' ') ++from;
    while (to > from && static_cast<unsigned char>(source[to - 1]) <= ' ') --to;
    return std::pair{from, to};
  };
  std::vector<ParsedParameter> parameters;
  for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
    auto [type_from, type_to] = trimmed(fields[i]);
    auto [name_from, name_to] = trimmed(fields[i + 1]);
    ParsedParameter p;
    p.name = std::string(source.substr(name_from, name_to - name_from));
    p.type_annotation = std::string(source.substr(type_from, type_to - type_from));
    p.start_col = column_of(source, type_from);
    p.end_col = column_of(source, name_to);
    parameters.push_back(std::move(p));
  }
  return parameters;
}

// `SYSCALL_DEFINE2(name, ...)` read as a call statement: the function it
// defines, when the macro is a definition macro and the statement is
// followed by the block that is the function's body.
std::optional<std::string> macro_definition(TSNode statement, TSNode body, std::string_view source) {
  if (kind_of(statement) != "expression_statement" || kind_of(body) != "compound_statement") return std::nullopt;
  TSNode call = ts_node_named_child(statement, 0);
  if (ts_node_is_null(call) || kind_of(call) != "call_expression") return std::nullopt;
  TSNode macro = child_by_field(call, "function");
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(macro) || kind_of(macro) != "identifier" || ts_node_is_null(arguments)) return std::nullopt;
  TSNode first = ts_node_named_child(arguments, 0);
  if (ts_node_is_null(first) || kind_of(first) != "identifier") return std::nullopt;
  return macro_defined_name(node_text(macro, source), node_text(first, source));
}

// A definition macro's head (see macro_definition): the function, whose
// body is the block after it.
void c_macro_definition(Walk& walk, TSNode statement) {
  walk.skip_children();
  TSNode body = ts_node_next_named_sibling(statement);
  std::optional<std::string> name = macro_definition(statement, body, walk.source());
  if (!name) return;
  TSNode call = ts_node_named_child(statement, 0);
  ParsedEntity e = entity_at(walk, statement, *name, NodeKind::Function);
  e.end_line = ts_node_end_point(body).row;
  e.parameters = macro_parameters(child_by_field(call, "arguments"), walk.source());
  e.signature = c_signature(call, call, walk.source());
  push_macro_definition(walk, std::move(e), statement, call, node_text(child_by_field(call, "function"), walk.source()),
                        node_text(ts_node_named_child(child_by_field(call, "arguments"), 0), walk.source()));
  walk.walk_nodes({body}, std::move(*name));
}

// The text inside a string literal's quotes (the first one's, of
// literals written one after another); none for any other expression.
std::optional<std::string> literal_text(TSNode node, std::string_view source) {
  if (kind_of(node) == "concatenated_string") node = ts_node_named_child(node, 0);
  if (ts_node_is_null(node) || kind_of(node) != "string_literal") return std::nullopt;
  const std::string text = node_text(node, source);
  const std::size_t open = text.find('"');
  if (open == std::string_view::npos || text.size() < open + 2 || text.back() != '"') return std::nullopt;
  return text.substr(open + 1, text.size() - open - 2);
}

// `TEST_CASE("parses dates", "[date]") { ... }` read as a call statement
// (its `;` missing) followed by a bare block: the test case it defines,
// named by its description (the first text among the arguments, the
// left side of doctest's `"x" * doctest::skip()` included); none when the
// macro makes no described test case or the block is not right after it.
std::optional<std::string> described_test_case(TSNode statement, TSNode body, std::string_view source) {
  if (kind_of(statement) != "expression_statement" || ts_node_is_null(body) || kind_of(body) != "compound_statement")
    return std::nullopt;
  TSNode call = ts_node_named_child(statement, 0);
  if (ts_node_is_null(call) || kind_of(call) != "call_expression") return std::nullopt;
  TSNode macro = child_by_field(call, "function");
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(macro) || kind_of(macro) != "identifier" || ts_node_is_null(arguments)) return std::nullopt;
  if (!is_described_test_macro(node_text(macro, source))) return std::nullopt;
  for (uint32_t i = 0; i < ts_node_named_child_count(arguments); ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    if (kind_of(argument) == "binary_expression") argument = child_by_field(argument, "left");
    if (std::optional<std::string> text = literal_text(argument, source))
      return described_test_case_name(*text);
  }
  return described_test_case_name("");
}

// A described test case's head (see described_test_case): the case, whose
// body is the block after it. The head is no call of the macro.
void cpp_described_test_case(Walk& walk, TSNode statement) {
  walk.skip_children();
  TSNode body = ts_node_next_named_sibling(statement);
  std::optional<std::string> name = described_test_case(statement, body, walk.source());
  if (!name) return;
  TSNode call = ts_node_named_child(statement, 0);
  ParsedEntity e = entity_at(walk, statement, *name, walk.scope() ? NodeKind::Method : NodeKind::Function);
  e.end_line = ts_node_end_point(body).row;
  e.signature = c_signature(call, call, walk.source());
  add_head_macro_call(walk, node_text(child_by_field(call, "function"), walk.source()), e.name, e.start_line);
  walk.out().entities.push_back(std::move(e));
  walk.walk_nodes({body}, std::move(*name));
}

// The top level of a C++ file or of a namespace: each described test case
// and the block after it make one function. Left to the default walk
// when the level holds none.
void cpp_test_cases_of_level(Walk& walk, TSNode node) {
  std::vector<TSNode> children;
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) children.push_back(ts_node_child(node, i));
  std::vector<Walk::ScopedNode> sequence;
  bool defined = false;
  for (std::size_t i = 0; i < children.size(); ++i) {
    TSNode body = ts_node_next_named_sibling(children[i]);
    const bool definition = ts_node_is_named(children[i]) && described_test_case(children[i], body, walk.source());
    sequence.push_back({children[i], std::nullopt, definition ? cpp_described_test_case : nullptr});
    defined = defined || definition;
    // (The block is walked by the head's handler, as the case's body.)
    if (definition)
      while (i + 1 < children.size() && !ts_node_eq(children[i + 1], body)) sequence.push_back({children[++i]});
    i += definition;
  }
  if (defined) walk.walk_sequence(sequence);
}

// Whether a top-level node is one the grammar read whole: a definition, a
// declaration, a directive (whose own contents are read as a top level)
// or a comment, without an error, or a definition with no `}` at the left
// margin before its end, which would mean it ran over the next ones.
bool read_whole(TSNode node, std::string_view source) {
  const std::string_view kind = kind_of(node);
  if (kind.starts_with("preproc_") || kind == "comment") return true;
  if (kind == "function_definition")
    return margin_brace_pieces(source, ts_node_start_byte(node), ts_node_end_byte(node)).empty();
  if (ts_node_has_error(node)) return false;
  return kind == "declaration" || kind == "type_definition" || kind == "expression_statement" ||
         kind == "linkage_specification" || kind == "struct_specifier" || kind == "union_specifier" ||
         kind == "enum_specifier";
}

// Where a stretch read again ends: a definition the grammar read whole,
// a type with its body, or a directive block holding definitions. Loose
// statements, declarations and directive blocks between them belong to
// the stretch: the body of a definition whose head the grammar lost.
bool ends_stretch(TSNode node, std::string_view source) {
  const std::string_view kind = kind_of(node);
  if (kind == "function_definition") return read_whole(node, source);
  if (kind.starts_with("preproc_")) return count_definitions(node) > 0;
  return (kind == "struct_specifier" || kind == "union_specifier" || kind == "enum_specifier" ||
          kind == "type_definition") && read_whole(node, source);
}

// The top level of a C file (or of a preprocessor block at top level).
// From a node the grammar could not read whole up to the next definition
// it did, the stretch is read again piece by piece (see c_recovery.h); a
// definition macro's head and the block after it make one function. Left
// to the default walk when neither occurs.
void c_top_level(Walk& walk, TSNode node) {
  if (walk.scope()) return;  // a block inside a function
  std::vector<TSNode> children;
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do children.push_back(ts_tree_cursor_current_node(&cursor));
    while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  const std::string_view source = walk.source();
  std::vector<TSNode> items;
  bool reread = false;
  for (std::size_t i = 0; i < children.size();) {
    if (!ts_node_is_named(children[i]) || read_whole(children[i], source)) {
      items.push_back(children[i++]);
      continue;
    }
    std::size_t end = i;
    uint32_t definitions = 0;
    bool held_error = false;
    for (; end < children.size() && (end == i || !ends_stretch(children[end], source)); ++end) {
      definitions += count_definitions(children[end]);
      held_error = held_error || kind_of(children[end]) == "ERROR";
    }
    // A directive's keyword the grammar left loose (`#ifndef` of a block
    // it could not close) opens the stretch with it.
    std::size_t first = i;
    while (first > 0 && !items.empty() && !ts_node_is_named(children[first - 1]) &&
           ts_node_eq(items.back(), children[first - 1])) {
      items.pop_back();
      --first;
    }
    std::vector<TSTree*> pieces =
        reparse_margin_pieces(source, ts_node_start_byte(children[first]), ts_node_start_point(children[first]),
                              ts_node_end_byte(children[end - 1]), definitions, held_error, children[first].tree);
    if (pieces.empty()) {
      items.insert(items.end(), children.begin() + static_cast<std::ptrdiff_t>(first),
                   children.begin() + static_cast<std::ptrdiff_t>(end));
    }
    for (TSTree* tree : pieces) {
      walk.keep_tree(tree);
      TSNode root = ts_tree_root_node(tree);
      const uint32_t count = ts_node_child_count(root);
      for (uint32_t k = 0; k < count; ++k) items.push_back(ts_node_child(root, k));
    }
    reread = reread || !pieces.empty();
    i = end;
  }
  std::vector<Walk::ScopedNode> sequence;
  bool defined = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool definition = i + 1 < items.size() && macro_definition(items[i], items[i + 1], walk.source());
    // The head is no call: only the body is walked, as the function's,
    // when the head's turn comes (entities stay in source order).
    sequence.push_back({items[i], std::nullopt, definition ? c_macro_definition : nullptr});
    defined = defined || definition;
    i += definition;
  }
  if (reread || defined) walk.walk_sequence(sequence);
}

// The variable a declarator declares, through its initialiser, reference
// and pointer marks; none for a function's declaration (`int f(int);`),
// which binds no variable.
TSNode declared_variable(TSNode declarator) {
  while (!ts_node_is_null(declarator)) {
    std::string_view kind = kind_of(declarator);
    if (kind == "identifier") return declarator;
    if (kind == "init_declarator" || kind == "pointer_declarator") {
      declarator = child_by_field(declarator, "declarator");
    } else if (kind == "reference_declarator") {
      declarator = ts_node_named_child(declarator, 0);
    } else {
      break;
    }
  }
  return TSNode{};
}

// The names the "declarator" children of a declaration declare, each as
// `unwrap` reads it from its declarator (none where it gives a null node).
std::vector<TSNode> declared_names(TSNode declaration, TSNode (*unwrap)(TSNode)) {
  std::vector<TSNode> names;
  uint32_t count = ts_node_child_count(declaration);
  for (uint32_t i = 0; i < count; ++i) {
    const char* field = ts_node_field_name_for_child(declaration, i);
    if (field == nullptr || std::string_view(field) != "declarator") continue;
    if (TSNode name = unwrap(ts_node_child(declaration, i)); !ts_node_is_null(name)) names.push_back(name);
  }
  return names;
}

// Whether a declaration's written type leaves the type to its initialiser
// (`auto`, `const auto&`, `auto*`; `decltype(auto)` too).
bool is_deduced(TSNode type) { return !ts_node_is_null(type) && kind_of(type) == "placeholder_type_specifier"; }

// What an `auto` variable holds, read from its initialiser where the text
// says it: the class of `new T(...)`, of `std::make_unique<T>(...)` (its
// smart pointer), of a cast; what a named function returns (`f()`, as
// written: the linker reads the function's declared return type); an
// element of a named container (`v[]` for `v[i]`); what a method of a
// named object returns (`r.next()`, as written). "" for anything else,
// which leaves the variable untyped as before.
std::string deduced_type(TSNode value, std::string_view source) {
  if (ts_node_is_null(value)) return {};
  const std::string_view kind = kind_of(value);
  if (kind == "new_expression") {
    std::string made = node_text(child_by_field(value, "type"), source);
    return made.empty() ? made : made + "*";
  }
  if (kind == "compound_literal_expression") return node_text(child_by_field(value, "type"), source);
  if (kind == "subscript_expression") {
    TSNode container = child_by_field(value, "argument");
    if (ts_node_is_null(container) || kind_of(container) != "identifier") return {};
    return node_text(container, source) + "[]";
  }
  if (kind != "call_expression") return {};
  TSNode function = child_by_field(value, "function");
  if (ts_node_is_null(function)) return {};
  // The called name, its scope written before it (`std::`, `ns::`).
  TSNode named = function;
  while (kind_of(named) == "qualified_identifier") named = child_by_field(named, "name");
  if (ts_node_is_null(named)) return {};
  if (kind_of(named) == "template_function") {
    const std::string name = node_text(child_by_field(named, "name"), source);
    TSNode arguments = child_by_field(named, "arguments");
    if (ts_node_is_null(arguments)) return {};
    const std::string listed = node_text(arguments, source);
    if (name == "make_unique") return "std::unique_ptr" + listed;
    if (name == "make_shared") return "std::shared_ptr" + listed;
    if (name == "static_cast" || name == "dynamic_cast" || name == "reinterpret_cast" || name == "const_cast")
      return listed.size() > 2 ? listed.substr(1, listed.size() - 2) : std::string();
    return {};
  }
  // A method's result (`r.next_element()`, `this->count()`): the linker
  // reads the object's class and that method's declared return type.
  if (kind_of(named) == "field_expression") {
    TSNode object = child_by_field(named, "argument");
    TSNode method = child_by_field(named, "field");
    if (ts_node_is_null(object) || ts_node_is_null(method) || kind_of(method) != "field_identifier") return {};
    // (Through fields of a local, `state.store->drop(ids)`: the linker
    // routes through the local's class's field types.)
    TSNode root = object;
    while (kind_of(root) == "field_expression") {
      TSNode field = child_by_field(root, "field");
      if (ts_node_is_null(field) || kind_of(field) != "field_identifier") return {};
      root = child_by_field(root, "argument");
      if (ts_node_is_null(root)) return {};
    }
    if (kind_of(root) != "identifier" && (kind_of(root) != "this" || !ts_node_eq(root, object))) return {};
    return node_text(named, source) + "()";
  }
  if (kind_of(named) != "identifier") return {};
  return node_text(function, source) + "()";
}

// A parameter of a body's "function declaration" written as a call
// (`mutex_of()`, `twice(n)`, `ns::make()`): the grammar reads the called
// name as the parameter's type and the parentheses as its declarator.
// Recorded as the call it is, with the arguments written in them.
void record_call_read_as_parameter(Walk& walk, TSNode parameter) {
  if (kind_of(parameter) != "parameter_declaration") return;
  TSNode type = child_by_field(parameter, "type");
  TSNode declarator = child_by_field(parameter, "declarator");
  if (ts_node_is_null(type) || ts_node_is_null(declarator)) return;
  const std::string_view type_kind = kind_of(type);
  if (type_kind != "type_identifier" && type_kind != "qualified_identifier" && type_kind != "template_type") return;
  ParsedCall call;
  const std::string_view shape = kind_of(declarator);
  if (shape == "abstract_function_declarator") {
    TSNode listed = child_by_field(declarator, "parameters");
    const uint32_t count = ts_node_is_null(listed) ? 0 : ts_node_named_child_count(listed);
    for (uint32_t i = 0; i < count; ++i) call.arguments.push_back(node_text(ts_node_named_child(listed, i), walk.source()));
  } else if (shape == "parenthesized_declarator" && ts_node_named_child_count(declarator) == 1) {
    call.arguments.push_back(node_text(ts_node_named_child(declarator, 0), walk.source()));
  } else {
    return;
  }
  call.caller = walk.caller();
  call.callee = node_text(type, walk.source());
  call.line = ts_node_start_point(parameter).row + 1;
  walk.add_call(std::move(call));
}

// Whether a declaration stands in a block of statements (a function's or
// a lambda's body), not at namespace or class level.
bool in_a_body(TSNode declaration) {
  for (TSNode up = ts_node_parent(declaration); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view kind = kind_of(up);
    if (kind == "compound_statement") return true;
    if (kind == "translation_unit" || kind == "declaration_list" || kind == "field_declaration_list") return false;
  }
  return false;
}

// `Scanner s(text);`, `std::lock_guard lock(mutex_of());` in a body: C++
// reads them as variables constructed with arguments, the grammar as
// declarations of functions (the "most vexing parse"). A body declares no
// function in code anyone writes today, so the name is a local of the
// written type and a parameter written as a call is that call. Returns the
// variable's name node (null where the declarator is no such declaration).
TSNode body_variable_read_as_function(Walk& walk, TSNode declaration, TSNode declarator) {
  if (kind_of(declarator) != "function_declarator" || !in_a_body(declaration)) return TSNode{};
  TSNode name = child_by_field(declarator, "declarator");
  if (ts_node_is_null(name) || kind_of(name) != "identifier") return TSNode{};
  TSNode parameters = child_by_field(declarator, "parameters");
  const uint32_t count = ts_node_is_null(parameters) ? 0 : ts_node_named_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) record_call_read_as_parameter(walk, ts_node_named_child(parameters, i));
  return name;
}

// `struct linear_c *lc = ti->private;` in a C body: a local holding the
// struct written, the one place a file's own struct is often named. Only
// a `struct`, `union` or `enum` with a name counts: in C a plain name
// there may be a macro the grammar read as a type (`LIST_HEAD(list);`).
void c_declaration(Walk& walk, TSNode node) {
  if (!in_a_body(node)) return;
  TSNode type_node = child_by_field(node, "type");
  const std::string_view kind = kind_of(type_node);
  if (kind != "struct_specifier" && kind != "union_specifier" && kind != "enum_specifier") return;
  if (ts_node_is_null(child_by_field(type_node, "name")) || !ts_node_is_null(child_by_field(type_node, "body"))) return;
  const std::string type = node_text(type_node, walk.source());
  const uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    const char* field = ts_node_field_name_for_child(node, i);
    if (field == nullptr || std::string_view(field) != "declarator") continue;
    TSNode variable = declared_variable(ts_node_child(node, i));
    if (!ts_node_is_null(variable)) walk.bind_local(node_text(variable, walk.source()), node, type);
  }
}

// Whether a declaration writes `const` beside its type (`const Node* n`,
// `Node const& n`; a `* const` is the declarator's, a const pointer to a
// mutable object): the object the local names is const, so a call on it
// runs the const one of a method's overloads.
bool declares_const(TSNode declaration, std::string_view source) {
  const uint32_t count = ts_node_child_count(declaration);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(declaration, i);
    if (kind_of(child) == "type_qualifier" && node_text(child, source) == "const") return true;
  }
  return false;
}

// `RespReader reader;`, `const Foo& f = g();` in a body: a local of the
// function, holding an object of the written type, whose methods its
// calls name. The type is kept as written; the call linker reads the
// class from it. An `auto` local's type is what its initialiser says.
void cpp_declaration(Walk& walk, TSNode node) {
  TSNode type_node = child_by_field(node, "type");
  const bool deduced = is_deduced(type_node);
  std::string type = deduced ? std::string() : node_text(type_node, walk.source());
  const bool constant = in_a_body(node) && declares_const(node, walk.source());
  const uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    const char* field = ts_node_field_name_for_child(node, i);
    if (field == nullptr || std::string_view(field) != "declarator") continue;
    TSNode declarator = ts_node_child(node, i);
    TSNode variable = declared_variable(declarator);
    if (ts_node_is_null(variable) && !deduced) variable = body_variable_read_as_function(walk, node, declarator);
    TSNode shape = kind_of(declarator) == "init_declarator" ? child_by_field(declarator, "declarator") : declarator;
    // `btVector3 basis[3];`: an array, named with an index before a call,
    // kept as the pointer it decays to.
    const bool array = ts_node_is_null(variable) && !deduced && !ts_node_is_null(shape) &&
                       kind_of(shape) == "array_declarator" && in_a_body(node);
    if (array)
      if (TSNode inner = child_by_field(shape, "declarator"); !ts_node_is_null(inner) && kind_of(inner) == "identifier")
        variable = inner;
    if (ts_node_is_null(variable)) continue;
    std::string held = type;
    if (deduced && kind_of(declarator) == "init_declarator")
      held = deduced_type(child_by_field(declarator, "value"), walk.source());
    const bool pointer = !deduced && !ts_node_is_null(shape) && (array || kind_of(shape) == "pointer_declarator");
    walk.bind_local(node_text(variable, walk.source()), node, std::move(held), constant, pointer);
  }
}

// A lambda's capture given a value (`[sender = sender_]`, `[raw =
// w.get()]`, `[job = std::make_shared<Job>()]`): a local holding what an
// `auto` local so given would, or, copied from a name (a local, a
// parameter or a field), what that name holds ("=" and the name, which
// the linker reads through the caller's scope).
// The name a value is moved or forwarded from (`state` of
// `std::move(state)`, `std::forward<F>(f)`): the object itself, handed on.
TSNode moved_name(TSNode value, std::string_view source) {
  if (kind_of(value) != "call_expression") return TSNode{};
  TSNode function = child_by_field(value, "function");
  TSNode arguments = child_by_field(value, "arguments");
  if (ts_node_is_null(function) || ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return TSNode{};
  const std::string called = base::without_spaces(node_text(function, source));
  if (called != "std::move" && !called.starts_with("std::forward<")) return TSNode{};
  TSNode argument = ts_node_named_child(arguments, 0);
  return kind_of(argument) == "identifier" ? argument : TSNode{};
}

void cpp_capture_initializer(Walk& walk, TSNode node) {
  TSNode name = child_by_field(node, "left");
  TSNode value = child_by_field(node, "right");
  if (ts_node_is_null(name) || ts_node_is_null(value)) return;
  // (A capture moved from a name holds what the name held: `[state =
  // std::move(state)]` of a `std::shared_ptr<State> state`.)
  if (TSNode moved = moved_name(value, walk.source()); !ts_node_is_null(moved)) value = moved;
  // (Copied under its own name, `[state = state]`, the name holds what it
  // held outside: no local of its own, which would name only itself.)
  if (kind_of(value) == "identifier" && node_text(value, walk.source()) == node_text(name, walk.source())) return;
  std::string held = kind_of(value) == "identifier" ? "=" + node_text(value, walk.source())
                                                    : deduced_type(value, walk.source());
  walk.bind_local(node_text(name, walk.source()), node, std::move(held));
}

// `for (const Node& n : nodes)`, `for (auto& n : nodes)`: the loop
// variable is a local of the function holding the written type, or, for
// `auto`, an element of the container named after the colon.
void cpp_range_for(Walk& walk, TSNode node) {
  TSNode variable = declared_variable(child_by_field(node, "declarator"));
  if (ts_node_is_null(variable)) return;
  TSNode type_node = child_by_field(node, "type");
  std::string type;
  if (!is_deduced(type_node)) {
    type = node_text(type_node, walk.source());
  } else if (TSNode range = child_by_field(node, "right"); !ts_node_is_null(range) && kind_of(range) == "identifier") {
    type = node_text(range, walk.source()) + "[]";
  } else if (!ts_node_is_null(range) && kind_of(range) == "call_expression") {
    // (`for (const auto& entry : fs::directory_iterator(dir))`: a range
    // made in place by a namespace's class or function, kept as that call
    // for the linker to tell a library range from the project's.)
    if (TSNode function = child_by_field(range, "function");
        !ts_node_is_null(function) && kind_of(function) == "qualified_identifier")
      type = node_text(function, walk.source()) + "()[]";
  }
  walk.bind_local(node_text(variable, walk.source()), node, std::move(type), declares_const(node, walk.source()));
}

// `namespace fs = std::filesystem;`, `using Clock = std::chrono::steady_clock;`:
// a name the file gives a namespace or type, kept as the local "::name"
// holding what it names, so the linker can tell a call through it
// (`fs::exists(p)`, `Clock::now()`) from one of the project.
void cpp_namespace_alias(Walk& walk, TSNode node) {
  if (walk.out().locals == nullptr) return;
  TSNode name = child_by_field(node, "name");
  const uint32_t count = ts_node_named_child_count(node);
  if (ts_node_is_null(name) || count < 2) return;
  TSNode target = ts_node_named_child(node, count - 1);
  if (ts_node_eq(target, name)) return;
  walk.out().locals->push_back({walk.caller(), "::" + node_text(name, walk.source()), ts_node_start_point(node).row + 1,
                                node_text(target, walk.source())});
}

// `typedef Widget Thing;`, `typedef Widget* WidgetRef;`: the name a C++
// typedef gives, kept as a `using` alias is, besides the unnamed struct it
// may name.
void cpp_typedef(Walk& walk, TSNode node) {
  c_typedef_struct(walk, node);
  if (walk.out().locals == nullptr) return;
  TSNode type = child_by_field(node, "type");
  TSNode declarator = child_by_field(node, "declarator");
  if (ts_node_is_null(type) || ts_node_is_null(declarator)) return;
  std::string written = node_text(type, walk.source());
  while (kind_of(declarator) == "pointer_declarator" || kind_of(declarator) == "reference_declarator") {
    written += kind_of(declarator) == "pointer_declarator" ? "*" : "&";
    TSNode inner = child_by_field(declarator, "declarator");
    declarator = ts_node_is_null(inner) ? ts_node_named_child(declarator, 0) : inner;
    if (ts_node_is_null(declarator)) return;
  }
  if (kind_of(declarator) != "type_identifier" || written.empty()) return;
  walk.out().locals->push_back(
      {walk.caller(), "::" + node_text(declarator, walk.source()), ts_node_start_point(node).row + 1, std::move(written)});
}

void cpp_type_alias(Walk& walk, TSNode node) {
  if (walk.out().locals == nullptr) return;
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  std::string type = node_text(child_by_field(node, "type"), walk.source());
  if (name.empty() || type.empty()) return;
  walk.out().locals->push_back({walk.caller(), "::" + std::move(name), ts_node_start_point(node).row + 1, std::move(type)});
}

// The field a member declarator declares, through its reference and
// pointer marks; none for a method's declaration (`void f();`), a bit
// field or an array, whose calls never go through the field as a name.
TSNode declared_field(TSNode declarator) {
  while (!ts_node_is_null(declarator)) {
    std::string_view kind = kind_of(declarator);
    if (kind == "field_identifier") return declarator;
    if (kind == "pointer_declarator") declarator = child_by_field(declarator, "declarator");
    else if (kind == "reference_declarator") declarator = ts_node_named_child(declarator, 0);
    else break;
  }
  return TSNode{};
}

// The class a member declaration lies in: the class or struct whose body
// holds it (nullptr-node outside one: a union's or an unnamed struct's).
TSNode enclosing_class(TSNode field) {
  TSNode body = ts_node_parent(field);
  if (ts_node_is_null(body) || kind_of(body) != "field_declaration_list") return TSNode{};
  TSNode owner = ts_node_parent(body);
  if (ts_node_is_null(owner)) return TSNode{};
  std::string_view kind = kind_of(owner);
  return kind == "class_specifier" || kind == "struct_specifier" ? owner : TSNode{};
}

// Whether a member's written type can hold an object with methods: a
// class (the project's or the standard library's, a smart pointer's or
// optional's pointee included), never a number, a character or `bool`.
bool names_a_class(std::string_view type) {
  static const std::unordered_set<std::string_view> fundamental = {
      "int", "char", "bool", "float", "double", "long", "short", "unsigned", "signed", "void", "size_t",
      "ssize_t", "ptrdiff_t", "intptr_t", "uintptr_t", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t",
      "uint16_t", "uint32_t", "uint64_t", "wchar_t", "char8_t", "char16_t", "char32_t", "auto"};
  bool standard = false;
  std::string_view held = declared_class(type, true, &standard);
  if (standard) return true;
  // (So is a standard container of numbers, `std::vector<uint8_t> _bits`:
  // handed on, it is an object of that class, `Size(_bits)` the overload
  // of a container, and its members are the library's.)
  if (type.find('<') != std::string_view::npos) {
    declared_class(type, false, &standard);
    if (standard) return true;
  }
  // (A project's template over a number, `b3AlignedObjectArray<int>
  // m_hashTable`, is the template's class whatever it holds: its `size()`
  // is the template's. Not one over `void`, which such libraries specialise
  // with members of their own, POCO's `AbstractEvent<void, ..>`, that the
  // template's name does not tell apart.)
  if (type.find('<') != std::string_view::npos && held != "void")
    if (std::string_view outer = declared_class(type, false); !outer.empty() && !fundamental.contains(outer))
      return true;
  return !held.empty() && !fundamental.contains(held) && !type.starts_with("unsigned ") &&
         !type.starts_with("signed ");
}

// The method a member declarator declares without a body (`Status
// Open();`, `virtual Result<int> run(...) = 0;`, `Foo* make();`), and the
// marks its return type gains on the way (`*` of `Foo* make()`); none for
// a field, an operator or a destructor.
TSNode declared_method(TSNode declarator, std::string& marks) {
  while (!ts_node_is_null(declarator)) {
    std::string_view kind = kind_of(declarator);
    if (kind == "function_declarator") {
      TSNode name = child_by_field(declarator, "declarator");
      return !ts_node_is_null(name) && kind_of(name) == "field_identifier" ? name : TSNode{};
    }
    if (!step_through_pointer_or_reference(declarator, marks)) break;
  }
  return TSNode{};
}

// `StartupIndex startup;` in `struct State { ... }`: a field of the class
// holding an object of the written type, whose methods a call through it
// names (`state->startup.close()`, `startup.close()` in State's methods).
// Kept as the class's own "this." local for the file's linker and, with
// the class's node, for callers in other files. Only a type that can name
// a class is kept: a field of `int` is never called through.
//
// A method the class only declares (`virtual Result<int> run(...) = 0;`,
// one defined in another file) is kept too, as "this.run()" with the type
// it returns as written: the class's node then says what a call of it
// returns where no definition is in the graph (`auto r = engine_->run();
// r.error()` on a pure virtual `run`), and that the class has a member of
// the name, which a bare call in its methods names before any namespace's
// function. `methods` is false for a header read as C, whose structs have
// none.
void record_field(Walk& walk, TSNode node, bool methods) {
  if (walk.out().locals == nullptr) return;
  TSNode owner = enclosing_class(node);
  if (ts_node_is_null(owner)) return;
  // An unnamed struct's fields belong to no class a call can name, but
  // for the name a typedef gives it.
  TSNode owner_name_node = child_by_field(owner, "name");
  std::string owner_name = ts_node_is_null(owner_name_node) ? typedef_name(owner, walk.source())
                                                            : node_text(owner_name_node, walk.source());
  std::optional<std::string> type = field_text(node, "type", walk.source());
  if (owner_name.empty() || !type) return;
  if (methods) {
    uint32_t count = ts_node_child_count(node);
    for (uint32_t i = 0; i < count; ++i) {
      const char* field = ts_node_field_name_for_child(node, i);
      if (field == nullptr || std::string_view(field) != "declarator") continue;
      std::string marks;
      if (TSNode name = declared_method(ts_node_child(node, i), marks); !ts_node_is_null(name)) {
        const std::string method = node_text(name, walk.source());
        const uint32_t row = ts_node_start_point(node).row + 1;
        walk.out().locals->push_back({owner_name, "this." + method + "()", row, *type + marks});
        // (How many arguments its calls must pass: see cpp_declared_parameters.h.)
        const parser::ParameterShape shape = parser::parameter_shape(node_text(ts_node_parent(name), walk.source()));
        if (shape.least >= 0 && shape.most > 0 && shape.most >= shape.least)
          walk.out().locals->push_back({owner_name, "this." + parser::cpp_declared_parameters_key(method, shape.most), row,
                                        std::to_string(shape.least)});
      }
    }
  }
  if (!names_a_class(*type)) {
    // A field that points to characters (`char *json_;`, `const Ch* s_`)
    // is text where it is handed on, which overloads of `const char*` and
    // of a string object tell apart; its `*` is the declarator's, kept with
    // the type here. No other field of a plain type says anything.
    if (parser::type_kind(*type + "*") != parser::kCharPointer) return;
    for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
      const char* field = ts_node_field_name_for_child(node, i);
      TSNode declarator = ts_node_child(node, i);
      if (field == nullptr || std::string_view(field) != "declarator" || kind_of(declarator) != "pointer_declarator")
        continue;
      TSNode variable = child_by_field(declarator, "declarator");
      if (!ts_node_is_null(variable) && kind_of(variable) == "field_identifier")
        walk.out().locals->push_back({owner_name, "this." + node_text(variable, walk.source()),
                                      ts_node_start_point(node).row + 1, *type + "*"});
    }
    return;
  }
  // (A C++ pointer's `*` is its declarator's, kept with the type: handed
  // on, `node(m_state)` of `State* m_state` is the overload taking a
  // pointer, not the one taking `State const&`. A C struct's fields serve
  // only the paths through them, which the `*` does not change.)
  // (So is a pointer's `const` before its type, `const Token* bodyStart`:
  // a pointer to a const object, which binds no overload taking a pointer
  // to a mutable one.)
  const bool const_pointee = methods && declares_const(node, walk.source());
  for (TSNode variable : declared_names(node, declared_field)) {
    const TSNode parent = methods ? ts_node_parent(variable) : TSNode{};
    const bool pointer = methods && !ts_node_is_null(parent) && kind_of(parent) == "pointer_declarator";
    walk.out().locals->push_back({owner_name, "this." + node_text(variable, walk.source()),
                                  ts_node_start_point(node).row + 1,
                                  pointer ? (const_pointee ? "const " + *type : *type) + "*" : *type});
  }
  // An array field (`btVector3 m_el[3];`, `Node* m_kids[2];`) is named
  // with an index before a call (`m_el[0].dot(v)`): kept as the pointer
  // it decays to, whose pointee is the element.
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    const char* field = ts_node_field_name_for_child(node, i);
    if (field == nullptr || std::string_view(field) != "declarator") continue;
    std::string marks;
    bool array = false;
    TSNode declarator = ts_node_child(node, i);
    while (!ts_node_is_null(declarator) && kind_of(declarator) != "field_identifier") {
      const std::string_view kind = kind_of(declarator);
      if (kind != "array_declarator" && kind != "pointer_declarator") break;
      array = array || kind == "array_declarator";
      marks += '*';
      declarator = child_by_field(declarator, "declarator");
    }
    if (!array || ts_node_is_null(declarator) || kind_of(declarator) != "field_identifier") continue;
    walk.out().locals->push_back({owner_name, "this." + node_text(declarator, walk.source()),
                                  ts_node_start_point(node).row + 1,
                                  (const_pointee ? "const " + *type : *type) + marks});
  }
}

void cpp_field(Walk& walk, TSNode node) {
  record_index_operator(walk, node);
  record_field(walk, node, true);
}

// A header read as C (it holds no C++ construct) may still be a C++
// program's: its structs' fields keep their types for the C++ callers
// that reach through them. A C source's structs serve only C, whose calls
// through a structure never name a function.
void c_field(Walk& walk, TSNode node) {
  if (is_c_header_path(walk.input().display_path)) record_field(walk, node, false);
}

void c_include(Walk& walk, TSNode node) {
  // The directive's node ends with its line break, which is no part of it.
  std::string text = node_text(node, walk.source());
  walk.out().imports.emplace_back(base::trim(text));
}

void c_call(Walk& walk, TSNode node) {
  std::string callee = node_text(child_by_field(node, "function"), walk.source());
  // (Error recovery over macro lines reads `if (x)` as a call.)
  if (is_keyword(callee)) return;
  record_call(walk, node, std::move(callee));
}

// The kind of the value a cast to `type` gives: that of a variable
// declared so; "" for a type that shows none.
std::string cast_kind(std::string_view type) {
  const std::string kind = type_kind(type);
  return kind.empty() ? std::string() : "=" + kind;
}

bool is_value_cast(std::string_view name) {
  return name == "static_cast" || name == "const_cast" || name == "reinterpret_cast";
}

// What an argument expression shows of its type, in overload_shapes'
// letters: a literal's kind, and text the expression builds (a literal
// joined by `+`, a standard string made or formatted: `std::string(p)`,
// `fmt::format(...)`, `std::to_string(n)`, `std::strerror(e)`); "" when it
// shows nothing.
std::string argument_kind(TSNode argument, std::string_view source) {
  const std::string_view kind = kind_of(argument);
  // (`L"x"`, `u"x"` are wide text, literal_kind says.)
  if (kind == "string_literal" || kind == "raw_string_literal") {
    const std::string literal = literal_kind(node_text(argument, source));
    return literal.empty() ? "\"" : literal;
  }
  if (kind == "concatenated_string") {
    for (uint32_t i = 0; i < ts_node_named_child_count(argument); ++i)
      if (const std::string_view part = kind_of(ts_node_named_child(argument, i));
          part == "string_literal" || part == "raw_string_literal")
        return argument_kind(ts_node_named_child(argument, i), source);
    return "\"";
  }
  if (kind == "char_literal") return "'";
  if (kind == "true" || kind == "false") return "b";
  // `Color::Red`, `Opcode::Br`, `wabt::Result::Ok`: a constant of the
  // innermost scope named, "@Color:Red.", of the enum it names or the type
  // the class declares it with, which the linker and the resolver read.
  if (kind == "qualified_identifier") {
    TSNode at = argument;
    while (kind_of(child_by_field(at, "name")) == "qualified_identifier") at = child_by_field(at, "name");
    TSNode scope = child_by_field(at, "scope");
    TSNode name = child_by_field(at, "name");
    if (!ts_node_is_null(scope) && !ts_node_is_null(name) && kind_of(name) == "identifier" &&
        (kind_of(scope) == "namespace_identifier" || kind_of(scope) == "type_identifier"))
      return "@" + node_text(scope, source) + ":" + node_text(name, source) + ".";
    return {};
  }
  if (kind == "number_literal") return literal_kind(node_text(argument, source));
  if (kind == "parenthesized_expression" && ts_node_named_child_count(argument) == 1)
    return argument_kind(ts_node_named_child(argument, 0), source);
  // `i == 0 ? name : ""`: a conditional with a branch of text is text,
  // a character pointer or a string as the other branch makes it.
  if (kind == "conditional_expression")
    for (const char* side : {"consequence", "alternative"})
      if (const std::string branch = argument_kind(child_by_field(argument, side), source); branch.starts_with('"'))
        return "\"";
      else if (branch == kWideText)
        return branch;
  // A cast gives a value of the type it names, as a variable declared so
  // would be (`append((char)0)`, `append(static_cast<char>(0))`,
  // `append(char(encoding))`: the `char` overload, not the one taking a
  // class the value might convert to).
  if (kind == "cast_expression") return cast_kind(node_text(child_by_field(argument, "type"), source));
  if (kind == "binary_expression") {
    TSNode op = child_by_field(argument, "operator");
    if (ts_node_is_null(op) || node_text(op, source) != "+") return {};
    for (const char* side : {"left", "right"})
      if (argument_kind(child_by_field(argument, side), source).starts_with('"')) return std::string(kBuiltText);
    return {};
  }
  if (kind == "call_expression") {
    TSNode callee = child_by_field(argument, "function");
    const std::string function = node_text(callee, source);
    if (kind_of(callee) == "primitive_type") return cast_kind(function);
    if (kind_of(callee) == "template_function" && is_value_cast(node_text(child_by_field(callee, "name"), source))) {
      const std::string held = node_text(child_by_field(callee, "arguments"), source);
      if (held.size() > 2 && held.front() == '<' && held.back() == '>') return cast_kind(held.substr(1, held.size() - 2));
    }
    static const std::unordered_set<std::string_view> kTextMakers = {"std::to_string", "fmt::format", "std::format",
                                                                     "fmt::to_string"};
    if (kTextMakers.contains(function)) return std::string(kBuiltText);
    if (function == "std::strerror" || function == "strerror") return "\"";
    // A standard string type written as a call constructs one.
    if (function.starts_with("std::") && type_kind(function) == "\"") return std::string(kBuiltText);
    // `LOG4CPLUS_TEXT("x")`, `_T("x")`, `_("x")`: a macro's name (no
    // lower-case letter) around one text literal, which the macro gives on
    // (made wide or translated) as a text of that kind.
    TSNode arguments = child_by_field(argument, "arguments");
    const bool macro_name = !function.empty() && std::ranges::all_of(function, [](char c) {
      return c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (macro_name && !ts_node_is_null(arguments) && ts_node_named_child_count(arguments) == 1)
      if (TSNode wrapped = ts_node_named_child(arguments, 0);
          kind_of(wrapped) == "string_literal" || kind_of(wrapped) == "raw_string_literal" ||
          kind_of(wrapped) == "concatenated_string")
        return argument_kind(wrapped, source);
    // `String(it->data, String::UTF8)`: by its name (a capital first, a
    // small letter in it), an object of that class made in place, which
    // the linker and the resolver confirm.
    if (kind_of(callee) == "identifier" && function.front() >= 'A' && function.front() <= 'Z' &&
        std::ranges::any_of(function, [](char c) { return c >= 'a' && c <= 'z'; }))
      return "@" + function + "()";
    // `fail(errno_text())`: what a function of the caller's file returns,
    // its declaration to say (the linker's; another file's of a name in
    // small letters says nothing, see CallLinker::argument_kinds).
    if (kind_of(callee) == "identifier" && (function.front() == '_' || (function.front() >= 'a' && function.front() <= 'z')))
      return "@" + function + "()";
  }
  return {};
}

// `m_xf.q`, `xf->q`, `this->m_p` as an argument: the object and the
// fields after it, each joined by "." or, after an arrow, "~" ("m_xf.q",
// "xf~q", "this~m_p"), whose declared types the linker follows to the
// argument's class; "" for any other expression.
std::string field_chain_argument(TSNode argument, std::string_view source) {
  std::string hops;
  TSNode at = argument;
  while (kind_of(at) == "field_expression") {
    TSNode field = child_by_field(at, "field");
    TSNode op = child_by_field(at, "operator");
    if (ts_node_is_null(field) || kind_of(field) != "field_identifier" || ts_node_is_null(op)) return {};
    const std::string_view arrow = node_text(op, source) == "->" ? "~" : ".";
    hops = std::string(arrow) + node_text(field, source) + hops;
    at = child_by_field(at, "argument");
  }
  const std::string_view root = kind_of(at);
  if (hops.empty() || (root != "identifier" && root != "this")) return {};
  return node_text(at, source) + hops;
}

// A C++ call also keeps what its arguments show of their types: overloads
// of one name differ by them (`fail("text")` beside `fail(Error)`,
// `b2Mul(m_xf.q, v)` beside `b2Mul(m_xf, v)`). The kinds of the last
// recorded call's arguments (argument_kind, "@name" for a plain name,
// "@name.field" for a field reached from one, which the linker looks up,
// and "@*this" for the object itself),
// kept when one shows something.
void record_argument_kinds(Walk& walk, TSNode node) {
  TSNode arguments = child_by_field(node, "arguments");
  if (ts_node_is_null(arguments)) return;
  std::string kinds;
  bool first = true;
  bool known = false;
  const std::string callee = node_text(child_by_field(node, "function"), walk.source());
  const bool macro_use = std::ranges::any_of(callee, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
                         std::ranges::all_of(callee, [](char c) {
                           return c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                         });
  const uint32_t count = ts_node_named_child_count(arguments);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode argument = ts_node_named_child(arguments, i);
    const std::string_view kind = kind_of(argument);
    if (kind == "comment") continue;
    if (!first) kinds += ',';
    first = false;
    std::string item = kind == "identifier" ? "@" + node_text(argument, walk.source())
                                            : argument_kind(argument, walk.source());
    if (kind == "field_expression")
      if (std::string chain = field_chain_argument(argument, walk.source()); !chain.empty()) item = "@" + chain;
    // (`new Token(*this)` copies the object: the linker reads it so.)
    if (kind == "pointer_expression" && node_text(argument, walk.source()) == "*this") item = "@*this";
    // (`cast<LocalGetExpr>(&e)`: a pointer to the named object, "@&e",
    // of the type the linker reads from its declaration.)
    if (kind == "pointer_expression" && node_text(child_by_field(argument, "operator"), walk.source()) == "&")
      if (TSNode object = child_by_field(argument, "argument"); kind_of(object) == "identifier")
        item = "@&" + node_text(object, walk.source());
    if (kind == "null" && macro_use) item = std::string(kNullPointer);
    // What a method of a named object returns (`t.is(v.get_string (), ..)`,
    // `p->name()`): "@v.get_string()", "@p~name()", the object's class's
    // declaration to say.
    if (kind == "call_expression" && item.empty())
      if (TSNode callee = child_by_field(argument, "function"); kind_of(callee) == "field_expression") {
        TSNode object = child_by_field(callee, "argument");
        TSNode field = child_by_field(callee, "field");
        TSNode op = child_by_field(callee, "operator");
        if (!ts_node_is_null(object) && kind_of(object) == "identifier" && !ts_node_is_null(field) &&
            kind_of(field) == "field_identifier" && !ts_node_is_null(op))
          item = "@" + node_text(object, walk.source()) + (node_text(op, walk.source()) == "->" ? "~" : ".") +
                 node_text(field, walk.source()) + "()";
      }
    // What a class's static method returns (`view.set (row, 1,
    // Datetime::monthName (m))`): "@Datetime::monthName()", the class's
    // declaration to say.
    if (kind == "call_expression" && item.empty())
      if (TSNode callee = child_by_field(argument, "function"); kind_of(callee) == "qualified_identifier") {
        TSNode scope = child_by_field(callee, "scope");
        TSNode name = child_by_field(callee, "name");
        if (!ts_node_is_null(scope) && kind_of(scope) == "namespace_identifier" && !ts_node_is_null(name) &&
            kind_of(name) == "identifier")
          item = "@" + node_text(scope, walk.source()) + "::" + node_text(name, walk.source()) + "()";
      }
    known = known || !item.empty();
    kinds += item;
  }
  if (known) walk.out().calls.back().argument_kinds = std::move(kinds);
}

void cpp_call(Walk& walk, TSNode node) {
  const std::size_t before = walk.out().calls.size();
  c_call(walk, node);
  // (A keyword read as a call, `float(x)` or `if (x)` over macro lines,
  // records none: its arguments are no other call's, and a file whose
  // first such text comes before any call has none to give them to.)
  if (walk.out().calls.size() > before) record_argument_kinds(walk, node);
}

// `new T(args)` calls T's constructor, as `T(args)` written as a call
// does; an array (`new T[n]`) or a built-in type (`new char[n]`, `new
// int(0)`) calls none of the project's.
void cpp_new(Walk& walk, TSNode node) {
  TSNode type = child_by_field(node, "type");
  const std::string_view kind = kind_of(type);
  if (kind != "type_identifier" && kind != "qualified_identifier" && kind != "template_type") return;
  if (!ts_node_is_null(child_by_field(node, "declarator"))) return;
  record_call(walk, node, node_text(type, walk.source()));
  record_argument_kinds(walk, node);
}

// `Derived::Derived(int s) : Base(s), d(0) {}`: each entry of the list
// is recorded as a call of its name; the resolver keeps one that names a
// base of the constructor's class (a member's entry names none).
void cpp_field_initializer(Walk& walk, TSNode node) {
  if (ts_node_named_child_count(node) < 2) return;
  TSNode name = ts_node_named_child(node, 0);
  const std::string_view kind = kind_of(name);
  // (A qualified entry, `TagLib::File(file)`, mostly names a base of the
  // heir's own name in another namespace, which the bare name cannot tell
  // from the heir, and the resolver leaves; fmt's `detail::buffer<char>(
  // ...)` reaches constructors the graph holds as no class's: entries of
  // template arguments are left out.)
  // (But one that names another class than the heir's, plainly, in a
  // namespace, `CppUnit::TestCase(name)`, is that base by its own name.)
  std::string written = node_text(name, walk.source());
  if (kind == "qualified_identifier") {
    const std::size_t last = written.rfind("::");
    // (The standard library's bases, `std::ostream(&buffer)`, are none of
    // the project's.)
    if (written.find('<') != std::string::npos || last == std::string::npos || written.starts_with("std::") ||
        written.starts_with("::std::"))
      return;
    written.erase(0, last + 2);
    if (!parser::is_identifier(written)) return;
  } else if (kind != "field_identifier" && kind != "template_method") {
    return;
  }
  if (kind_of(ts_node_named_child(node, 1)) != "argument_list") return;
  // (`Base<T>(x)`: the template's constructor.)
  if (const std::size_t open = written.find('<'); open != std::string::npos) written.resize(open);
  if (written.empty()) return;
  record_call(walk, node, std::move(written));
  walk.out().calls.back().base_initializer = true;
}

const std::vector<std::string_view> kKindsRead{"identifier",       "pointer_declarator", "function_declarator",
                                               "parameter_declaration", "argument_list", "field_identifier",
                                               "call_expression", "type_definition", "type_identifier",
                                               "struct_specifier", "field_declaration_list",
                                               "array_declarator"};
// The C grammar alone reads a macro call as a type (`for_each_x(se)`).
const std::vector<std::string_view> kCKindsRead = [] {
  std::vector<std::string_view> kinds = kKindsRead;
  kinds.insert(kinds.end(), {"macro_type_specifier", "parenthesized_declarator", "expression_statement",
                             "compound_statement", "declaration", "init_declarator", "union_specifier",
                             "enum_specifier"});
  return kinds;
}();
const std::vector<std::string_view> kCppKindsRead = [] {
  std::vector<std::string_view> kinds = kKindsRead;
  kinds.insert(kinds.end(), {"declaration", "init_declarator", "reference_declarator", "base_class_clause",
                             "qualified_identifier", "template_type", "type_identifier",
                             "field_declaration_list", "class_specifier", "struct_specifier",
                             "placeholder_type_specifier", "new_expression", "compound_literal_expression",
                             "subscript_expression", "template_function", "namespace_alias_definition",
                             "alias_declaration", "delete_method_clause", "field_initializer",
                             "template_method", "operator_name", "optional_parameter_declaration",
                             "variadic_parameter_declaration", "variadic_declarator"});
  return kinds;
}();
const std::vector<std::string_view> kFieldsRead{"name", "body", "declarator", "parameters", "type", "arguments",
                                                "function", "value", "argument", "right", "left"};

}  // namespace

const WalkerTable& c_walker_table() {
  static const WalkerTable table{
      .rules = {{"translation_unit", "", c_top_level},
                {"ERROR", "", c_top_level},
                {"preproc_if", "", c_top_level},
                {"preproc_ifdef", "", c_top_level},
                {"preproc_else", "", c_top_level},
                {"preproc_elif", "", c_top_level},
                {"struct_specifier", "name", c_struct},
                {"type_definition", "type", c_typedef_struct},
                {"field_declaration", "declarator", c_field},
                {"enum_specifier", "name", c_enum},
                {"function_definition", "declarator", c_function},
                {"declaration", "declarator", c_declaration},
                {"preproc_include", "", c_include},
                {"call_expression", "function", c_call},
                {"identifier", "", read_value_use}},
      .kinds_read = kCKindsRead,
      .fields_read = kFieldsRead,
  };
  return table;
}

const WalkerTable& cpp_walker_table() {
  static const WalkerTable table{
      .rules = {{"translation_unit", "", cpp_test_cases_of_level},
                {"declaration_list", "", cpp_test_cases_of_level},
                {"struct_specifier", "name", cpp_struct},
                {"type_definition", "type", cpp_typedef},
                {"enum_specifier", "name", c_enum},
                {"class_specifier", "name", cpp_class},
                {"namespace_definition", "name", cpp_namespace},
                {"function_definition", "declarator", cpp_function},
                {"declaration", "declarator", cpp_declaration},
                {"for_range_loop", "declarator", cpp_range_for},
                {"lambda_capture_initializer", "left", cpp_capture_initializer},
                {"lambda_expression", "", cpp_lambda},
                {"namespace_alias_definition", "name", cpp_namespace_alias},
                {"alias_declaration", "name", cpp_type_alias},
                {"field_declaration", "declarator", cpp_field},
                {"preproc_include", "", c_include},
                {"call_expression", "function", cpp_call},
                {"new_expression", "type", cpp_new},
                {"field_initializer", "", cpp_field_initializer}},
      .kinds_read = kCppKindsRead,
      .fields_read = kFieldsRead,
  };
  return table;
}

}  // namespace parser
