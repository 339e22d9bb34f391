// The Rust walker table: functions (methods inside impl blocks and traits),
// structs, enums, traits, trait implementations as inheritance, use declarations, calls and
// macro invocations. Calls through self and Self inside an impl block are
// named after the implementing type, and path callees are shortened to what
// the call resolver can match (Type::method or the bare function name).
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/declaration_handlers.h"
#include "parse/syntax_readers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

// A Unicode uppercase first character: one that has a lower-case mapping
// (ASCII A-Z among them). Type names begin so, module names do not.
bool starts_uppercase(std::string_view text) {
  if (text.empty()) return false;
  std::size_t length = base::utf8_sequence_length(text, 0);
  if (length == 0 || length > text.size()) return false;
  char32_t c = base::decode_utf8(text, 0, length);
  return base::lower_code_point(c) != c;
}

std::vector<std::string_view> split_path(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("::", from)) != std::string_view::npos; from = at + 2)
    segments.push_back(text.substr(from, at - from));
  segments.push_back(text.substr(from));
  return segments;
}

// The self type calls are resolved against: the impl's type, else the parent.
const std::optional<std::string>& resolution_type(const Walk& walk) {
  const Contexts& c = walk.contexts();
  return c.self_type ? c.self_type : c.scope;
}

std::string rust_callee(std::string_view function, const std::optional<std::string>& self_type) {
  if (function.size() >= 5 && function.starts_with("self."))
    return self_type ? *self_type + "::" + std::string(function.substr(5)) : std::string(function);
  if (function.size() >= 6 && function.starts_with("Self::"))
    return self_type ? *self_type + "::" + std::string(function.substr(6)) : std::string(function);
  if (function.find("::") != std::string_view::npos) {
    std::vector<std::string_view> segments = split_path(function);
    std::string_view first = segments.front();
    if (first == "std" || first == "core" || first == "alloc") return std::string(function);
    if (segments.size() >= 2 && starts_uppercase(segments[segments.size() - 2]))
      return std::string(segments[segments.size() - 2]) + "::" + std::string(segments.back());
    return std::string(segments.back());
  }
  if (std::size_t dot = function.rfind('.'); dot != std::string_view::npos)
    return std::string(function.substr(dot + 1));
  return std::string(function);
}

// The parameters' and the result's types as written (`cfg: &Config` keeps
// "&Config"), which name the types the function uses; `self` takes none.
void rust_declared_types(ParsedEntity& e, TSNode node, std::string_view source) {
  TSNode list = child_by_field(node, "parameters");
  if (!ts_node_is_null(list)) {
    const uint32_t count = ts_node_named_child_count(list);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_named_child(list, i);
      if (std::string_view(ts_node_type(child)) != "parameter") continue;
      ParsedParameter p;
      p.name = node_text(child_by_field(child, "pattern"), source);
      if (TSNode type = child_by_field(child, "type"); !ts_node_is_null(type)) p.type_annotation = node_text(type, source);
      p.start_col = ts_node_start_point(child).column;
      p.end_col = ts_node_end_point(child).column;
      e.parameters.push_back(std::move(p));
    }
  }
  if (TSNode returned = child_by_field(node, "return_type"); !ts_node_is_null(returned))
    e.return_type = node_text(returned, source);
}

void rust_function(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  NodeKind kind = walk.scope() ? NodeKind::Method : NodeKind::Function;
  ParsedEntity e = entity_at(walk, node, name, kind);
  rust_declared_types(e, node, walk.source());
  walk.out().entities.push_back(std::move(e));
  // Inside a body nothing is a member of the impl any more, but self still
  // names its type.
  walk.walk_children_with_contexts(node, Contexts{std::nullopt, name, walk.contexts().self_type});
}

// The name a type is declared by: `Square` of `Square<T>`, `Display` of
// `fmt::Display`, `Node` of `&'a Node`. Struct, enum and trait nodes carry
// that name, so an impl's methods, its self calls and its trait link find
// them only by it.
std::string rust_type_name(TSNode type, std::string_view source) {
  while (!ts_node_is_null(type)) {
    const std::string_view kind = ts_node_type(type);
    if (kind == "generic_type" || kind == "reference_type") type = child_by_field(type, "type");
    else if (kind == "scoped_type_identifier") type = child_by_field(type, "name");
    else break;
  }
  return node_text(type, source);
}

void rust_impl(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  TSNode type_node = child_by_field(node, "type");
  std::string type = rust_type_name(type_node, source);
  TSNode trait = child_by_field(node, "trait");
  if (!ts_node_is_null(trait)) {
    // The marker keeps the texts as written (its name is its stored id);
    // its owner and target are the declared names.
    ParsedEntity link = inheritance_entity(type, "impl", rust_type_name(trait, source), node);
    link.name = node_text(type_node, source) + "::impl::" + node_text(trait, source);
    walk.out().entities.push_back(std::move(link));
  }
  walk.walk_children_with_contexts(node, Contexts{type, walk.contexts().function, type});
}

// A trait is the interface its implementations name: its methods (a default
// body or a bare signature) are METHODs of the trait, and self inside a
// default body is the trait, so self.helper() reaches the trait's own helper.
void rust_trait(Walk& walk, TSNode node) {
  std::string name = node_text(child_by_field(node, "name"), walk.source());
  walk.out().entities.push_back(entity_at(walk, node, name, NodeKind::Interface));
  walk.walk_children_with_contexts(node, Contexts{name, walk.contexts().function, name});
}

// A signature without a body declares a method only inside a trait; in an
// extern block it is a foreign function defined elsewhere, and that scope
// has no parent context.
void rust_signature(Walk& walk, TSNode node) {
  if (!walk.scope()) return;
  ParsedEntity e = entity_at(walk, node, node_text(child_by_field(node, "name"), walk.source()), NodeKind::Method);
  rust_declared_types(e, node, walk.source());
  walk.out().entities.push_back(std::move(e));
}

void rust_struct(Walk& walk, TSNode node) {
  walk.out().entities.push_back(
      entity_at(walk, node, node_text(child_by_field(node, "name"), walk.source()), NodeKind::Struct));
}

void rust_enum(Walk& walk, TSNode node) {
  walk.out().entities.push_back(
      entity_at(walk, node, node_text(child_by_field(node, "name"), walk.source()), NodeKind::Enum));
}

void rust_call(Walk& walk, TSNode node) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = rust_callee(node_text(child_by_field(node, "function"), walk.source()), resolution_type(walk));
  call.arguments = call_arguments(node, walk.source());
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
}

void rust_macro(Walk& walk, TSNode node) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = node_text(child_by_field(node, "macro"), walk.source()) + "!";
  // A macro's token tree is no argument list: its arguments are unknown.
  call.line = ts_node_start_point(node).row + 1;
  walk.add_call(std::move(call));
}

}  // namespace

const WalkerTable& rust_walker_table() {
  static const WalkerTable table{
      .rules = {{"function_item", "name", rust_function},
                {"impl_item", "type", rust_impl},
                {"trait_item", "name", rust_trait},
                {"function_signature_item", "name", rust_signature},
                {"struct_item", "name", rust_struct},
                {"enum_item", "name", rust_enum},
                {"use_declaration", "", node_text_import},
                {"call_expression", "function", rust_call},
                {"macro_invocation", "macro", rust_macro}},
      .kinds_read = {"arguments", "identifier", "generic_type", "reference_type", "scoped_type_identifier"},
      .fields_read = {"trait", "arguments"},
  };
  return table;
}

}  // namespace parser
