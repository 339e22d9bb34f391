// Parameter and signature readers of the Java, C# and PHP walkers; see
// declaration_readers.h.
#include "parse/declaration_readers.h"

#include <algorithm>

#include "base/text.h"
#include "parse/syntax_readers.h"

namespace parser {
namespace {

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

}  // namespace

// Only the end of the name counts, and letter case matters: `UserServiceController` is a
// controller, while `userservice` matches nothing. Repositories and middleware stay of kind Class
// and are told apart by their role alone.
std::optional<ClassConvention> class_convention_by_suffix(std::string_view name) {
  using Role = FrameworkRole::Kind;
  if (name.ends_with("Controller")) return ClassConvention{NodeKind::Controller, FrameworkRole::unit(Role::Controller)};
  if (name.ends_with("Service")) return ClassConvention{NodeKind::Service, FrameworkRole::unit(Role::Service)};
  if (name.ends_with("Repository")) return ClassConvention{NodeKind::Class, FrameworkRole::unit(Role::Repository)};
  if (name.ends_with("Middleware")) return ClassConvention{NodeKind::Class, FrameworkRole::unit(Role::Middleware)};
  return std::nullopt;
}

// Gives the parameters in source order, skipping children whose kind is not in `kinds`, such as
// commas and parentheses. An empty `default_field` leaves default_value unset. The Java and C#
// readers pair these results with the list's children again, so one entry per matching child is a
// rule to keep.
std::vector<ParsedParameter> declared_parameters(TSNode declaration, std::string_view source,
                                                 const std::vector<std::string_view>& kinds,
                                                 std::string_view default_field) {
  std::vector<ParsedParameter> out;
  TSNode list = child_by_field(declaration, "parameters");
  if (ts_node_is_null(list)) return out;
  uint32_t count = ts_node_child_count(list);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(list, i);
    if (std::find(kinds.begin(), kinds.end(), kind_of(child)) == kinds.end()) continue;
    ParsedParameter p;
    TSNode name = child_by_field(child, "name");
    // Without a name field the whole text of the parameter becomes its name; java_parameters
    // depends on this to take `Object... args` apart.
    p.name = node_text(ts_node_is_null(name) ? child : name, source);
    p.type_annotation = field_text(child, "type", source);
    if (!default_field.empty()) p.default_value = field_text(child, default_field, source);
    // The columns span the whole parameter, type and default included, not just its name.
    p.start_col = ts_node_start_point(child).column;
    p.end_col = ts_node_end_point(child).column;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<ParsedParameter> java_parameters(TSNode declaration, std::string_view source) {
  std::vector<ParsedParameter> out = declared_parameters(declaration, source, {"formal_parameter", "spread_parameter"});
  // A trailing `Object... args` has no name field: its declarator names
  // it, and the type keeps the "..." that says it takes any number.
  for (ParsedParameter& p : out) {
    // A parameter that already has a type was read through its fields, so its name must not be
    // split.
    if (p.type_annotation) continue;
    // The last "..." is the dividing point. In `final String... args` it is at offset 12, so the
    // first 15 characters, `final String...`, become the type and `args` the name; a modifier thus
    // stays in the type.
    std::size_t dots = p.name.rfind("...");
    if (dots == std::string::npos) continue;
    p.type_annotation = std::string(base::trim(std::string_view(p.name).substr(0, dots + 3)));
    p.name = std::string(base::trim(std::string_view(p.name).substr(dots + 3)));
  }
  // `double x[]`: brackets after the name make the type an array, as
  // `double[] x` writes it.
  TSNode list = child_by_field(declaration, "parameters");
  // `at` counts the matching children, so out[at] is the entry made from the current child. This
  // works only while the two kinds tested below are the same as those passed to
  // declared_parameters above.
  std::size_t at = 0;
  for (uint32_t i = 0; !ts_node_is_null(list) && i < ts_node_child_count(list) && at < out.size(); ++i) {
    TSNode child = ts_node_child(list, i);
    const std::string_view kind = kind_of(child);
    if (kind != "formal_parameter" && kind != "spread_parameter") continue;
    ParsedParameter& p = out[at++];
    TSNode dimensions = child_by_field(child, "dimensions");
    if (ts_node_is_null(dimensions) || !p.type_annotation) continue;
    // Counting only the opening brackets ignores any spacing between them. `int[] x[]` starts with
    // type `int[]`, gains one pair and ends as `int[][]`.
    for (char c : node_text(dimensions, source))
      if (c == '[') *p.type_annotation += "[]";
  }
  return out;
}

namespace {

// A C# list's trailing `params T[] rest`: the grammar writes its words into
// the list itself, no parameter node around them (none when it has none).
std::optional<ParsedParameter> csharp_params_array(TSNode list, std::string_view source) {
  const uint32_t count = ts_node_child_count(list);
  for (uint32_t i = 0; i < count; ++i) {
    if (kind_of(ts_node_child(list, i)) != "params") continue;
    ParsedParameter p;
    for (uint32_t j = i + 1; j < count; ++j) {
      TSNode child = ts_node_child(list, j);
      // An unnamed node, such as a comma or the closing parenthesis, ends the run of words that
      // belongs to `params`. If no name was found by then, the outer loop goes on looking.
      if (!ts_node_is_named(child)) break;
      // The field name is asked of the list by child index, because the list is the parent of
      // these words. A child without a field gives null, which must be checked before a
      // string_view is made from it.
      const char* field = ts_node_field_name_for_child(list, j);
      if (field != nullptr && std::string_view(field) == "type") p.type_annotation = node_text(child, source);
      else if (field != nullptr && std::string_view(field) == "name") {
        p.name = node_text(child, source);
        // Starts at the `params` word itself, so that the columns cover the keyword as they cover
        // the whole of an ordinary parameter.
        p.start_col = ts_node_start_point(ts_node_child(list, i)).column;
        p.end_col = ts_node_end_point(child).column;
        return p;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<ParsedParameter> csharp_parameters(TSNode declaration, std::string_view source) {
  std::vector<ParsedParameter> out = declared_parameters(declaration, source, {"parameter"});
  TSNode list = child_by_field(declaration, "parameters");
  if (ts_node_is_null(list)) return out;
  // A parameter's default (`bool mostSignificantByteFirst = true`) is the
  // expression after its "=", which the grammar gives no field: a call may
  // leave that parameter out.
  std::size_t at = 0;
  for (uint32_t i = 0; i < ts_node_child_count(list) && at < out.size(); ++i) {
    TSNode child = ts_node_child(list, i);
    if (kind_of(child) != "parameter") continue;
    ParsedParameter& p = out[at++];
    // In `bool first = true` the type and name come before the "=" and are passed over; the first
    // named node after it, `true`, is the default. Without the flag, the type would be taken for
    // the default.
    bool after_equals = false;
    for (uint32_t j = 0; j < ts_node_child_count(child); ++j) {
      TSNode part = ts_node_child(child, j);
      if (!ts_node_is_named(part) && node_text(part, source) == "=") after_equals = true;
      else if (after_equals && ts_node_is_named(part)) {
        p.default_value = node_text(part, source);
        break;
      }
    }
  }
  // Appended after the loop, since an extra entry has no "parameter" child to pair with. Being
  // last also matters to csharp_signature, which takes the final entry for the `params` array.
  if (std::optional<ParsedParameter> rest = csharp_params_array(list, source)) out.push_back(std::move(*rest));
  return out;
}

std::vector<ParsedParameter> php_parameters(TSNode declaration, std::string_view source) {
  return declared_parameters(declaration, source,
                             {"simple_parameter", "variadic_parameter", "property_promotion_parameter"},
                             "default_value");
}

// Writes `int a, b = 2` for a typed parameter and an untyped one with a default. csharp_signature
// searches the end of this text for "type name", so a change of spacing here must be made there as
// well.
std::string typed_parameter_list(const std::vector<ParsedParameter>& parameters) {
  std::string out;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const ParsedParameter& p = parameters[i];
    if (i) out += ", ";
    if (p.type_annotation) out += *p.type_annotation + " ";
    out += p.name;
    if (p.default_value) out += " = " + *p.default_value;
  }
  return out;
}

std::optional<std::string> csharp_return_type(TSNode declaration, std::string_view source) {
  return field_text(declaration, "returns", source);
}

// Modifiers come first in source order, then the return type if there is one, then the name and
// parameters. `parameters` should be the result of csharp_parameters for the same declaration,
// because the `params` handling below assumes its order.
std::string csharp_signature(std::string_view name, const std::vector<ParsedParameter>& parameters,
                             const std::optional<std::string>& return_type, TSNode declaration,
                             std::string_view source) {
  std::string out;
  uint32_t count = ts_node_child_count(declaration);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(declaration, i);
    if (kind_of(child) != "modifier") continue;
    out += node_text(child, source);
    out += ' ';
  }
  if (return_type) out += *return_type + " ";
  out += name;
  // (A trailing `params` array says so, as the declaration does: a call
  // may pass any number of its elements.)
  TSNode list = child_by_field(declaration, "parameters");
  std::string written = typed_parameter_list(parameters);
  // ParsedParameter does not record that it came from `params`, so the list is scanned again. The
  // emptiness test has to come before back().
  if (!parameters.empty() && !ts_node_is_null(list) && csharp_params_array(list, source)) {
    const ParsedParameter& rest = parameters.back();
    const std::string tail = rest.type_annotation ? *rest.type_annotation + " " + rest.name : rest.name;
    // With `int a, int[] xs` the text is 15 characters and the tail `int[] xs` 8, so the word goes
    // in at 7: `int a, params int[] xs`. The ends_with test also keeps the subtraction from
    // wrapping below zero.
    if (written.ends_with(tail)) written.insert(written.size() - tail.size(), "params ");
  }
  out += '(' + written + ')';
  return out;
}

// The order of the output is fixed, whatever the source has: both `static public` and `public
// static` give `public static`. Other modifiers are left out, and the return type follows a colon,
// as in `public static make(int $n = 1): self`.
std::string php_method_signature(std::string_view name, const std::vector<ParsedParameter>& parameters,
                                 const std::optional<std::string>& return_type, TSNode declaration,
                                 std::string_view source) {
  std::optional<std::string> visibility;
  bool is_static = false;
  uint32_t count = ts_node_child_count(declaration);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(declaration, i);
    std::string_view kind = kind_of(child);
    if (kind == "visibility_modifier") {
      // The last modifier decides; a word in another letter case is none.
      std::string text = node_text(child, source);
      // Assigned on each visibility modifier, so an unrecognised word also clears one found
      // earlier.
      visibility = text == "public" || text == "private" || text == "protected" ? std::optional(text)
                                                                                 : std::nullopt;
    } else if (kind == "static_modifier") {
      is_static = true;
    }
  }
  std::string out;
  if (visibility) out += *visibility + " ";
  if (is_static) out += "static ";
  out += name;
  out += '(' + typed_parameter_list(parameters) + ')';
  if (return_type) out += ": " + *return_type;
  return out;
}

}  // namespace parser
