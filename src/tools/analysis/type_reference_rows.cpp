// See type_reference_rows.h.
#include "tools/analysis/type_reference_rows.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <optional>

#include <tree_sitter/api.h>

#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/tree_reading.h"

namespace handlers_analysis {
namespace {

// Finds the rows where a source text names one type, by parsing the text afresh and testing the
// nodes of its syntax tree. type_references drives it: it turns away input that cannot match,
// hands each node to the tests of one language family, then sorts the finds and keeps one per row.
// The tests compare a node's own text and climb its ancestors, since the same word can be a
// declaration, a value or a use depending on what encloses it. Nodes give byte offsets, so the
// tree and the text passed along must belong together.
std::string_view text_of(TSNode node, std::string_view text) {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  // A range outside the text yields an empty view instead of a throw or a shortened piece. It
  // matches no name, as type_references turns an empty name away before parsing.
  if (end > text.size() || start > end) return {};
  return text.substr(start, end - start);
}

bool is_field(TSNode parent, const char* field, TSNode child) {
  // Nodes are compared, not their text: in `class Foo extends Foo` both leaves read the same, but
  // only the first is the node in the `name` field.
  const TSNode named = ts_node_child_by_field_name(parent, field, static_cast<std::uint32_t>(std::strlen(field)));
  return !ts_node_is_null(named) && ts_node_eq(named, child);
}

// A `type_identifier` that gives a declaration its name rather than using
// a type of that name.
bool declares_name(TSNode leaf) {
  const TSNode parent = ts_node_parent(leaf);
  if (ts_node_is_null(parent)) return false;
  const std::string_view type = ts_node_type(parent);
  const bool declaration = type == "class_declaration" || type == "abstract_class_declaration" || type == "class" ||
                           type == "interface_declaration" || type == "type_alias_declaration" ||
                           type == "type_parameter";
  // The parent alone does not settle it: in `type Foo = Bar` both names sit directly under the
  // alias declaration, but Bar is its value and so counts as a use.
  return declaration && is_field(parent, "name", leaf);
}

// A class's `extends Base` holds an expression, not a type: the base is
// an identifier there, or a member expression's property (`ns.Base`).
bool names_class_base(TSNode leaf) {
  TSNode parent = ts_node_parent(leaf);
  if (ts_node_is_null(parent)) return false;
  // One step up is enough however long the dotted name is. In `a.ns.Base` the outer member
  // expression has Base as its property and is itself the clause's value; the leaf `ns` reaches
  // only the inner `a.ns`, whose parent is another member expression, and is refused.
  if (std::string_view(ts_node_type(parent)) == "member_expression") {
    if (!is_field(parent, "property", leaf)) return false;
    leaf = parent;
    parent = ts_node_parent(parent);
    if (ts_node_is_null(parent)) return false;
  }
  return std::string_view(ts_node_type(parent)) == "extends_clause" && is_field(parent, "value", leaf);
}

bool names_type(TSNode node, std::string_view text, std::string_view type_name) {
  const std::string_view type = ts_node_type(node);
  if (type == "type_identifier") return text_of(node, text) == type_name && !declares_name(node);
  if (type == "identifier" || type == "property_identifier")
    return text_of(node, text) == type_name && names_class_base(node);
  // A qualified name asked whole ("ast.Node").
  if (type == "nested_type_identifier") return text_of(node, text) == type_name;
  // A dotted base asked whole (`ns.Base`) parses as an expression, so it counts only as the
  // clause's value; the same text read as a value elsewhere is left out.
  if (type == "member_expression") {
    const TSNode parent = ts_node_parent(node);
    return !ts_node_is_null(parent) && std::string_view(ts_node_type(parent)) == "extends_clause" &&
           is_field(parent, "value", node) && text_of(node, text) == type_name;
  }
  return false;
}

// ---- Python

bool in_python_annotation(TSNode leaf) {
  // An annotation is a `type` node; the names inside it sit under type
  // expressions (generic, union, member, attribute, subscript) on the way.
  for (TSNode node = ts_node_parent(leaf); !ts_node_is_null(node); node = ts_node_parent(node)) {
    const std::string_view type = ts_node_type(node);
    if (type == "type") return true;
    // Meeting one of these before a `type` node makes the name a value, even when an annotation
    // lies farther out: in `x: Annotated[int, Check(Foo)]` Foo meets the argument list first. The
    // climb starts at the parent, so a string that is itself the leaf is not refused by the
    // `string` entry.
    if (type == "string" || type == "call" || type == "lambda" || type == "block" || type == "module" ||
        type == "function_definition" || type == "class_definition" || type == "expression_statement" ||
        type == "parameters" || type == "argument_list" || type == "keyword_argument")
      return false;
  }
  return false;
}

// A class's base (`class A(Foo)`, `class A(m.Foo)`).
bool names_python_base(TSNode leaf) {
  const TSNode parent = ts_node_parent(leaf);
  if (ts_node_is_null(parent) || std::string_view(ts_node_type(parent)) != "argument_list") return false;
  // Calls have argument lists too, so the list must be a class definition's. In `class
  // A(metaclass=Foo)` Foo sits in a keyword argument, not directly in the list, and is no base.
  const TSNode holder = ts_node_parent(parent);
  return !ts_node_is_null(holder) && std::string_view(ts_node_type(holder)) == "class_definition" &&
         is_field(holder, "superclasses", parent);
}

// What the outermost annotation holding the name annotates (`list[Foo]`
// holds Foo in an inner `type`).
std::string_view python_kind(TSNode leaf) {
  for (TSNode node = ts_node_parent(leaf); !ts_node_is_null(node); node = ts_node_parent(node)) {
    // Inner `type` nodes pass the tests below without a match and the climb goes on: in `def f(a:
    // list[Foo])` the one around Foo decides nothing, the one around `list[Foo]` sits in a typed
    // parameter.
    if (std::string_view(ts_node_type(node)) != "type") continue;
    const TSNode parent = ts_node_parent(node);
    if (ts_node_is_null(parent)) break;
    const std::string_view holder = ts_node_type(parent);
    if (holder == "typed_parameter" || holder == "typed_default_parameter") return "parameter";
    if (holder == "function_definition") return is_field(parent, "return_type", node) ? "return" : "variable";
    if (holder == "assignment") break;
  }
  return "variable";
}

// The cast is needed because std::isalnum is undefined for negative values, which a plain char
// above 127 may hold.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether a forward reference's text (`"Foo"`, `"t.Optional[Foo]"`) names
// the type: the name as a whole word of it. A `Literal[...]`'s strings are
// values, no reference.
bool python_forward_reference_names(TSNode string, std::string_view text, std::string_view type_name) {
  for (TSNode node = ts_node_parent(string); !ts_node_is_null(node); node = ts_node_parent(node)) {
    const std::string_view type = ts_node_type(node);
    if (type == "typed_parameter" || type == "typed_default_parameter" || type == "function_definition" ||
        type == "assignment" || type == "module")
      break;
    if ((type == "generic_type" || type == "subscript") && ts_node_named_child_count(node) > 0 &&
        text_of(ts_node_named_child(node, 0), text).ends_with("Literal"))
      return false;
  }
  const std::string_view written = text_of(string, text);
  // A hit inside a longer word does not end the search. In `"FooBar | Foo"`, quotes included, the
  // hit at 1 is followed by `B` and fails; the one at 10 stands between a space and a quote and
  // passes.
  for (std::size_t at = written.find(type_name); at != std::string_view::npos;
       at = written.find(type_name, at + 1)) {
    const std::size_t end = at + type_name.size();
    if ((at == 0 || !is_name_char(written[at - 1])) && (end == written.size() || !is_name_char(written[end])))
      return true;
  }
  return false;
}

// The name, or the dotted name asked whole, as Python writes a type.
std::optional<std::string_view> python_use(TSNode node, std::string_view text, std::string_view type_name) {
  const std::string_view type = ts_node_type(node);
  if (type == "string") {
    if (in_python_annotation(node) && python_forward_reference_names(node, text, type_name))
      return python_kind(node);
    return std::nullopt;
  }
  if (type != "identifier" && type != "attribute") return std::nullopt;
  if (text_of(node, text) != type_name) return std::nullopt;
  const TSNode parent = ts_node_parent(node);
  // Only the last part of a dotted name is the type (`Foo.Kind` names Kind).
  if (!ts_node_is_null(parent) && std::string_view(ts_node_type(parent)) == "attribute" &&
      !is_field(parent, "attribute", node))
    return std::nullopt;
  TSNode whole = node;
  while (!ts_node_is_null(ts_node_parent(whole)) && std::string_view(ts_node_type(ts_node_parent(whole))) == "attribute")
    whole = ts_node_parent(whole);
  if (in_python_annotation(node)) return python_kind(node);
  if (names_python_base(whole)) return "variable";
  return std::nullopt;
}

// ---- C and C++

bool is_one_of(std::string_view type, std::initializer_list<std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
}

// Whether a declarator declares a function (through pointers and
// references to one's result: `struct point *make(void)`).
bool declares_function(TSNode declarator) {
  while (!ts_node_is_null(declarator)) {
    const std::string_view type = ts_node_type(declarator);
    if (type == "function_declarator") return true;
    if (!is_one_of(type, {"pointer_declarator", "reference_declarator", "parenthesized_declarator",
                          "attributed_declarator"}))
      return false;
    TSNode inner = ts_node_child_by_field_name(declarator, "declarator", 10);
    // A declarator without that field is entered through its last named child. With no named
    // children the index wraps around, the lookup gives a null node and the loop ends in false.
    if (ts_node_is_null(inner)) inner = ts_node_named_child(declarator, ts_node_named_child_count(declarator) - 1);
    if (ts_node_eq(inner, declarator)) return false;
    declarator = inner;
  }
  return false;
}

// A type name that gives a declaration its name: a struct's, union's,
// enum's or class's with a body, a typedef's or alias's new name, a
// template parameter.
bool c_declares_name(TSNode leaf) {
  TSNode child = leaf;
  for (TSNode node = ts_node_parent(leaf); !ts_node_is_null(node); child = node, node = ts_node_parent(node)) {
    const std::string_view type = ts_node_type(node);
    // A body makes the name a declaration: `struct Foo { int x; }` declares it, `struct Foo *p`
    // uses it. The answer is final, so in `typedef struct Foo Foo` the inner name is a use and its
    // climb stops before the typedef.
    if (is_one_of(type, {"struct_specifier", "union_specifier", "enum_specifier", "class_specifier"}))
      return ts_node_eq(child, leaf) && is_field(node, "name", leaf) &&
             !ts_node_is_null(ts_node_child_by_field_name(node, "body", 4));
    // `child` is the node the climb came from, so a wrapped new name is still recognised: in
    // `typedef struct s *Foo` the field holds the pointer declarator around Foo.
    if (type == "type_definition") return is_field(node, "declarator", child);
    if (type == "alias_declaration") return is_field(node, "name", child);
    if (is_one_of(type, {"type_parameter_declaration", "optional_type_parameter_declaration",
                         "variadic_type_parameter_declaration"}))
      return true;
    if (!is_one_of(type, {"pointer_declarator", "array_declarator", "parenthesized_declarator",
                          "function_declarator", "reference_declarator", "attributed_declarator"}))
      return false;
  }
  return false;
}

// Climbs to the nearest node that decides the kind. A parameter declaration is met before the
// function around it, so in `Foo make(Bar b)` Bar is a parameter and Foo a return.
std::string_view c_kind(TSNode leaf) {
  TSNode child = leaf;
  for (TSNode node = ts_node_parent(leaf); !ts_node_is_null(node); child = node, node = ts_node_parent(node)) {
    const std::string_view type = ts_node_type(node);
    if (is_one_of(type, {"parameter_declaration", "optional_parameter_declaration",
                         "variadic_parameter_declaration"}))
      return "parameter";
    if (type == "trailing_return_type") return "return";
    if (is_one_of(type, {"function_definition", "declaration", "field_declaration"})) {
      // `child` is the part of the declaration that holds the leaf. In `std::vector<Foo> f();` it
      // is the whole type, which makes Foo a return; in `std::vector<Foo> v;` the declarator is no
      // function, which makes it a variable.
      if (is_field(node, "type", child) &&
          declares_function(ts_node_child_by_field_name(node, "declarator", 10)))
        return "return";
      return "variable";
    }
    if (is_one_of(type, {"compound_statement", "translation_unit", "field_declaration_list"})) break;
  }
  return "variable";
}

std::optional<std::string_view> c_use(TSNode node, std::string_view text, std::string_view type_name) {
  const std::string_view type = ts_node_type(node);
  if (type == "type_identifier") {
    if (text_of(node, text) != type_name || c_declares_name(node)) return std::nullopt;
    return c_kind(node);
  }
  // A qualified name asked whole ("ns::Widget").
  if (type == "qualified_identifier" && text_of(node, text) == type_name) {
    // The last part must parse as a type name, so a qualified function or variable of the same
    // spelling is left out.
    const TSNode name = ts_node_child_by_field_name(node, "name", 4);
    if (!ts_node_is_null(name) && std::string_view(ts_node_type(name)) == "type_identifier") return c_kind(node);
  }
  return std::nullopt;
}

}  // namespace

// Gate for type_references, whose visitor takes whatever is neither Python nor C or C++ for
// TypeScript; a language added here needs its own branch there.
bool reads_type_references(parser::Language language) {
  using parser::Language;
  return language == Language::TypeScript || language == Language::Tsx || language == Language::Python ||
         language == Language::C || language == Language::Cpp;
}

std::vector<TypeReference> type_references(parser::Language language, std::string_view text,
                                           std::string_view type_name) {
  std::vector<TypeReference> found;
  if (type_name.empty() || !reads_type_references(language) || text.find(type_name) == std::string_view::npos)
    return found;
  const cfg::OwnedTree tree = cfg::parse_fresh(language, text);
  if (!tree) return found;
  const bool python = language == parser::Language::Python;
  const bool c_family = language == parser::Language::C || language == parser::Language::Cpp;
  cfg::for_each_node(ts_tree_root_node(tree.get()), [&](TSNode node) {
    std::optional<std::string_view> kind;
    if (python) kind = python_use(node, text, type_name);
    else if (c_family) kind = c_use(node, text, type_name);
    else if (names_type(node, text, type_name)) kind = "";
    // The kinds are views of string literals, so the result may outlive both the tree and the
    // text.
    if (kind) found.push_back({ts_node_start_point(node).row, *kind});
  });
  // std::ranges::unique drops only neighbours, so the sort must come first, and its stability
  // keeps uses of one row in the order visited. Finds on rows 4, 2, 4 become 2, 4, with row 4
  // keeping the kind of its first visited use.
  std::ranges::stable_sort(found, {}, &TypeReference::row);
  const auto repeats = std::ranges::unique(found, {}, &TypeReference::row);
  found.erase(repeats.begin(), repeats.end());
  return found;
}

std::vector<std::uint32_t> type_reference_rows(parser::Language language, std::string_view text,
                                               std::string_view type_name) {
  std::vector<std::uint32_t> rows;
  for (const TypeReference& reference : type_references(language, text, type_name)) rows.push_back(reference.row);
  return rows;
}

}  // namespace handlers_analysis
