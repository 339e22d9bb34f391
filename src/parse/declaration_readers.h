// Parameter lists and signature texts of the Java, C# and PHP walkers: each
// grammar names its parameter nodes differently, and C# and PHP methods
// write signatures in their own language's order (type before name,
// modifiers in front) rather than the shared "name: type -> return" form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"

namespace parser {

// The direct children of the declaration's "parameters" field whose kind is
// one of `kinds`: name from the "name" field (else the whole child), type
// from "type", default from `default_field` when given. Columns are those of
// the parameter node.
std::vector<ParsedParameter> declared_parameters(TSNode declaration, std::string_view source,
                                                 const std::vector<std::string_view>& kinds,
                                                 std::string_view default_field = {});

std::vector<ParsedParameter> java_parameters(TSNode declaration, std::string_view source);
std::vector<ParsedParameter> csharp_parameters(TSNode declaration, std::string_view source);
std::vector<ParsedParameter> php_parameters(TSNode declaration, std::string_view source);

// Parameters in declaration order: "type name", or the name alone, each
// followed by " = default" when it has one; joined with ", ".
std::string typed_parameter_list(const std::vector<ParsedParameter>& parameters);

// The kind and framework role a class's name or base gives it.
struct ClassConvention {
  NodeKind kind = NodeKind::Class;
  std::optional<FrameworkRole> role;
};

// The convention the C# and PHP frameworks share for a class named
// ...Controller, ...Service, ...Repository or ...Middleware; repositories
// and middleware keep the kind CLASS (only the role marks them). nullopt
// for any other name.
std::optional<ClassConvention> class_convention_by_suffix(std::string_view name);

// Text of the "returns" field.
std::optional<std::string> csharp_return_type(TSNode declaration, std::string_view source);

// "{modifiers} {return type} name(type name, ...)", the modifiers being the
// declaration's direct "modifier" children in order.
std::string csharp_signature(std::string_view name, const std::vector<ParsedParameter>& parameters,
                             const std::optional<std::string>& return_type, TSNode declaration,
                             std::string_view source);

// "{visibility} {static }name(type $p = default, ...): return type"; only
// the exact words public, private and protected count as visibility.
std::string php_method_signature(std::string_view name, const std::vector<ParsedParameter>& parameters,
                                 const std::optional<std::string>& return_type, TSNode declaration,
                                 std::string_view source);

}  // namespace parser
