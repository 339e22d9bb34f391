// Small readers of a tree-sitter syntax tree shared by the language walkers:
// node texts, argument and parameter lists, decorators and the framework
// role they imply, signatures, string literal values, route handler names and
// module paths of import()/require() calls. None of them fails, and none
// recurses on the tree's depth (deeply nested input cannot exhaust the stack).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"

namespace parser {

// The node's text, its byte range clamped to the source and to character
// boundaries (so odd offsets never fail).
std::string node_text(TSNode node, std::string_view source);
// The same as a view into `source`, for texts that may be long and are cut
// before they are copied.
std::string_view node_source(TSNode node, std::string_view source);

// Text of the field `field`, or nullopt when the node has no such field.
std::optional<std::string> field_text(TSNode node, std::string_view field, std::string_view source);
TSNode child_by_field(TSNode node, std::string_view field);
// The grammar's id of a field name (0 when it has none), as
// ts_language_field_id_for_name gives it, remembered per thread.
TSFieldId field_id_of(const TSLanguage* grammar, std::string_view field);

// The first direct child of kind `kind`, or a null node.
TSNode first_child_of_kind(TSNode node, std::string_view kind);

// Text of a type field: the type itself, without the ": " of a TypeScript
// type_annotation node around it. nullopt when the field is absent.
std::optional<std::string> type_field_text(TSNode node, std::string_view field, std::string_view source);

std::string first_identifier(TSNode node, std::string_view source);
std::vector<std::string> argument_texts(TSNode argument_list, std::string_view source);
std::vector<std::string> call_arguments(TSNode call, std::string_view source);
std::vector<ParsedParameter> extract_parameters(TSNode declaration, std::string_view source);
std::vector<ParsedDecorator> extract_decorators(TSNode declaration, std::string_view source);
// The same, given the declaration's siblings before it, in order: the
// decorators after the last other named sibling.
std::vector<ParsedDecorator> decorators_before(const std::vector<TSNode>& siblings_before, std::string_view source);
std::optional<FrameworkRole> framework_role_from_decorators(const std::vector<ParsedDecorator>& decorators);
std::string build_signature(std::string_view name, const std::vector<ParsedParameter>& parameters,
                            const std::optional<std::string>& return_type);
std::optional<std::string> string_literal_value(TSNode node, std::string_view source);
std::optional<std::string> handler_name(TSNode node, std::string_view source);
void collect_require_imports(TSNode node, std::string_view source, std::vector<std::string>& imports);
bool is_javascript_builtin(std::string_view callee);

// The assignments a Python module's own level writes as whole statements
// (`Alias = Thing`, `PY2 = sys.version_info < (3,)`), in order.
std::vector<TSNode> python_top_level_assignments(TSNode root);

// The module path of an import()/require() argument list, when it is a plain
// text: quotes stripped, not empty, no "$", "{" or "}".
std::optional<std::string> require_module_path(TSNode call, std::string_view source);

}  // namespace parser
