// See hit_syntax.h.
#include "tools/refactor/hit_syntax.h"

#include <cstring>

#include <tree_sitter/api.h>

#include "tools/refactor/refactor_common.h"

namespace handlers_refactor {

namespace {

std::string_view type_of(TSNode node) { return ts_node_type(node); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Compares node identity, not text, so a parameter spelled like its function is not mistaken for
// the function's name. A missing field gives a null node, hence the test before the comparison.
bool is_field(TSNode parent, const char* field, TSNode child) {
  const TSNode named = ts_node_child_by_field_name(parent, field, static_cast<std::uint32_t>(std::strlen(field)));
  return !ts_node_is_null(named) && ts_node_eq(named, child);
}

// Code inside a string: a template literal's `${...}`, an f-string's `{...}`.
bool is_interpolation(std::string_view type) {
  return type == "template_substitution" || type == "interpolation" || type == "string_interpolation";
}

bool is_string(std::string_view type) {
  return type == "string" || type == "template_string" || type.ends_with("string_literal") ||
         type == "heredoc_body" || type == "string_content";
}

// A declaration that names a function, method or constructor in its
// "name" field; calls and references that carry one too are left out.
bool names_a_function(std::string_view type) {
  // These must be ruled out first: "method_invocation" also contains "method" and would pass the
  // test below.
  if (contains(type, "call") || contains(type, "invocation") || contains(type, "reference")) return false;
  return contains(type, "function") || contains(type, "method") || contains(type, "constructor");
}

// Whether `leaf` is the name a function's declaration gives: the
// declarator of a C or C++ function declarator (through a qualified name,
// `Class::method`), or the name of a function-like declaration.
bool declares(TSNode leaf) {
  TSNode child = leaf;
  // `child` trails one step behind `up`, so each test asks which field of the parent the walk came
  // from. For `void A::f() {}`, `f` is the "name" of the qualified identifier, which is the
  // "declarator" of the function declarator: true. `A` is not the "name" and fails at the first
  // step.
  for (TSNode up = ts_node_parent(leaf); !ts_node_is_null(up); child = up, up = ts_node_parent(up)) {
    const std::string_view type = type_of(up);
    if (type == "qualified_identifier" || type == "scoped_identifier" || type == "destructor_name" ||
        type == "template_function") {
      if (!is_field(up, "name", child) && type != "destructor_name" && type != "template_function") return false;
      continue;
    }
    if (type == "function_declarator") return is_field(up, "declarator", child);
    // Any other kind of parent ends the walk, so a name deeper in a function's body or parameters
    // does not count as its declaration.
    return is_field(up, "name", child) && names_a_function(type);
  }
  return false;
}

}  // namespace

void HitSyntax::parse_ahead(const std::vector<std::pair<std::string, std::string_view>>& files) {
  std::vector<const std::pair<std::string, std::string_view>*> wanted;
  for (const auto& file : files)
    if (!trees_.contains(file.first)) wanted.push_back(&file);
  // Sized before the threads start: each writes only its own slot, and the map is filled
  // afterwards on the calling thread.
  std::vector<cfg::OwnedTree> parsed(wanted.size());
  for_each_in_parallel(wanted.size(), [&](std::size_t i) {
    parsed[i] = cfg::parse_fresh(cfg::pass_language(wanted[i]->first, wanted[i]->second), wanted[i]->second);
  }, parse_threads());
  // Empty results are stored as well, so a file that gave no tree is not tried again.
  for (std::size_t i = 0; i < wanted.size(); ++i) trees_.emplace(wanted[i]->first, std::move(parsed[i]));
}

HitClass HitSyntax::class_of(const std::string& path, std::string_view text, std::uint64_t row,
                             std::uint64_t column, std::size_t length) {
  // A hit the tree cannot judge stays a call, as the line scan took it.
  return tree_class(path, text, row, column, length).value_or(HitClass::Call);
}

HitClass HitSyntax::recheck(const std::string& path, std::string_view text, std::uint64_t row, std::uint64_t column,
                            std::size_t length, HitClass line_class) {
  return tree_class(path, text, row, column, length).value_or(line_class);
}

std::optional<HitClass> HitSyntax::tree_class(const std::string& path, std::string_view text, std::uint64_t row,
                                              std::uint64_t column, std::size_t length) {
  // Trees are kept by path alone. Once a path is known, `text` is not looked at again, so it must
  // be the same content for the life of this reader.
  auto known = trees_.find(path);
  if (known == trees_.end())
    known = trees_.emplace(path, cfg::parse_fresh(cfg::pass_language(path, text), text)).first;
  if (!known->second) return std::nullopt;
  const TSNode root = ts_tree_root_node(known->second.get());
  const TSPoint start{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column)};
  const TSPoint end{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column + length)};
  // The smallest node covering the whole hit; columns count bytes, as in the tree.
  const TSNode leaf = ts_node_descendant_for_point_range(root, start, end);
  if (ts_node_is_null(leaf)) return std::nullopt;
  // Walks outward and the innermost telling node decides. In `${f()}` inside a template literal
  // the substitution is met before the string, so `f` remains code, while a comment within the
  // substitution is met earlier still and gives InComment.
  for (TSNode up = leaf; !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view type = type_of(up);
    if (type == "ERROR") return std::nullopt;
    if (is_interpolation(type)) break;
    if (contains(type, "comment")) return HitClass::InComment;
    if (is_string(type)) return HitClass::InString;
  }
  // Only a leaf that is the whole name can be a declaration's name.
  if (ts_node_start_point(leaf).row != row || ts_node_start_point(leaf).column != column ||
      ts_node_end_byte(leaf) - ts_node_start_byte(leaf) != length)
    return HitClass::Call;
  // The leaf covers exactly the hit here. A hit on the whole of `A::f` arrives as the qualified
  // name itself, and the walk in declares begins at its parent.
  return declares(leaf) ? HitClass::Definition : HitClass::Call;
}

}  // namespace handlers_refactor
