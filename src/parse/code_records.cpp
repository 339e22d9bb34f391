// Text forms of the code-graph vocabularies and the edge provenance rule.
#include "parse/code_records.h"
#include "base/text.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace parser {
namespace {

constexpr std::array<std::string_view, 14> kKindLabels{
    "FILE", "CLASS", "FUNCTION", "METHOD", "IMPORT", "VARIABLE", "INTERFACE",
    "STRUCT", "ENUM", "CONTROLLER", "SERVICE", "REPOSITORY", "ROUTE", "TYPE"};

constexpr std::array<std::string_view, 7> kMethodNames{"Get", "Post", "Put", "Delete",
                                                       "Patch", "Options", "Head"};
constexpr std::array<std::string_view, 7> kMethodUpper{"GET", "POST", "PUT", "DELETE",
                                                       "PATCH", "OPTIONS", "HEAD"};
constexpr std::array<std::string_view, 9> kRoleNames{
    "Controller", "Service", "Repository", "Route", "Entity",
    "Module", "Middleware", "Guard", "Pipe"};

constexpr std::array<std::string_view, 25> kRelationNames{
    "CONTAINS", "CALLS", "IMPORTS", "EXTENDS", "IMPLEMENTS", "HAS_METHOD", "HANDLES_ROUTE",
    "INJECTS", "USES_TYPE", "REFERENCES", "DEF_USE", "FLOWS_TO", "READS_ENV_VAR",
    "READS_CONFIG", "REFERENCES_SECRET", "TRUE_BRANCH", "FALSE_BRANCH", "THROWS_TO",
    "READS_TABLE", "WRITES_TABLE", "ALTERS_TABLE", "OWNED_BY", "GOVERNED_BY", "TAINTS",
    "AUTHORED_BY"};


}  // namespace

std::string_view node_kind_label(NodeKind kind) { return kKindLabels[static_cast<std::size_t>(kind)]; }
const std::array<std::string_view, 14>& node_kind_labels() { return kKindLabels; }
bool is_call_target_kind(NodeKind kind) {
  for (NodeKind target : kCallTargetKinds)
    if (kind == target) return true;
  return false;
}

bool is_class_like_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::Class: case NodeKind::Interface: case NodeKind::Struct: case NodeKind::Enum:
    case NodeKind::Controller: case NodeKind::Service: case NodeKind::Repository: case NodeKind::Type:
      return true;
    default:
      return false;
  }
}

const std::array<std::string_view, 9>& inheritance_placeholder_prefixes() {
  static constexpr std::array<std::string_view, 9> kPrefixes{"class_",   "interface_",  "struct_",
                                                             "enum_",    "controller_", "service_",
                                                             "repository_", "type_",    "trait_"};
  return kPrefixes;
}

bool is_call_target_type(std::string_view node_type) {
  for (NodeKind target : kCallTargetKinds)
    if (node_type == node_kind_label(target)) return true;
  return false;
}

bool is_call_target_kind(NodeKind kind, Language language) {
  return is_call_target_kind(kind) || (language == Language::Java && kind == NodeKind::Interface);
}

bool is_call_target_type(std::string_view node_type, Language language) {
  return is_call_target_type(node_type) ||
         (language == Language::Java && node_type == node_kind_label(NodeKind::Interface));
}

bool is_project_wide_node_type(std::string_view node_type) {
  // A sink kind's node too: each file with a lead of that kind shows it.
  // Kept as one file's own node, it went with that file's next graph that
  // had no such lead, and every other file's TAINTS edges into it with it.
  for (std::string_view shared :
       {"IMPORT", "table", "configkey", "envvar", "owner", "policy", "author", "taint_sink"})
    if (node_type == shared) return true;
  return false;
}

std::string_view http_method_name(HttpMethod m) { return kMethodNames[static_cast<std::size_t>(m)]; }
std::string_view http_method_upper_name(HttpMethod m) { return kMethodUpper[static_cast<std::size_t>(m)]; }
std::string_view edge_relation_name(EdgeRelation r) { return kRelationNames[static_cast<std::size_t>(r)]; }

std::string framework_role_text(const FrameworkRole& role) {
  if (!role.is_route()) return std::string(kRoleNames[static_cast<std::size_t>(role.kind)]);
  return fmt::format("Route {{ method: {}, path: {} }}", http_method_name(role.method),
                     base::debug_quoted(role.path));
}

ParsedFile settings_file(std::string file_path, Language language, std::string_view text, std::string summary) {
  ParsedFile file;
  file.file_path = std::move(file_path);
  file.language = language;
  ParsedEntity node;
  node.name = file.file_path;
  node.kind = NodeKind::File;
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  node.end_line = lines > 0 && text.ends_with('\n') ? lines - 1 : lines;
  if (!summary.empty()) node.return_type = std::move(summary);
  file.entities.push_back(std::move(node));
  return file;
}

}  // namespace parser

namespace graph {

EdgeProvenance edge_provenance(std::string_view relation, bool crosses_files) {
  if (relation == "CALLS")
    return crosses_files ? EdgeProvenance{"may", 0.6, "cross-file-resolver"}
                         : EdgeProvenance{"certain", 1.0, "ast"};
  if (relation == "EXTENDS" || relation == "CONTAINS" || relation == "IMPLEMENTS" ||
      relation == "HAS_METHOD")
    return {"certain", 1.0, "ast"};
  if (relation == "IMPORTS") return {"certain", 0.95, "ast"};
  if (relation == "USES_TYPE" || relation == "REFERENCES") return {"may", 0.7, "ast-types"};
  return {"may", 0.5, "unknown"};
}

}  // namespace graph
