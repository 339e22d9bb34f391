// Checks the code graph against an architecture template from the console:
// nodes take roles by kind, path and importers; expected edges between
// roles that are too few, and forbidden edges that exist, become
// violations; plans whose condition holds are offered back.
//
// The console's path expressions are compiled with RE2 (linear time, no
// look-around or back-references), each once per analysis. The analysis is
// pure; `agent::template_analysis` reads the rows and answers the frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"
#include "mcp/server_state.h"
#include "remote/template_records.h"

namespace re2 {
class RE2;
}

namespace template_engine {

inline constexpr std::size_t kMaxViolations = 250;

struct TemplateAnalysis {
  std::vector<remote::TemplateViolation> violations;  // in the order found
  std::vector<remote::PlanDef> plans;                 // the triggered ones, in spec order
  std::vector<std::string> errors;                    // one per role whose expression does not compile
  std::map<std::string, std::string> roles;           // node id to role id
  std::uint64_t node_count = 0;
  std::uint64_t edge_count = 0;
};

// Node paths are compared in the console's form (see console_graph.h).
TemplateAnalysis analyze(const remote::TemplateSpec& spec, const std::vector<backend::NodeRow>& nodes,
                         const std::vector<backend::EdgeRow>& edges);

// The clause's kind, prefix and expression criteria; `path_expression` is
// the role's compiled expression, null when absent or refused. Importers
// are the caller's to test.
bool clause_matches(const remote::MatchClause& clause, std::string_view kind, std::string_view path,
                    const re2::RE2* path_expression);

// Role members: role id to the ids of the nodes that took it.
using RoleMembers = std::map<std::string, std::vector<std::string>, std::less<>>;

bool plan_condition_holds(std::string_view when, const RoleMembers& members,
                          const std::vector<remote::TemplateViolation>& violations);

nlohmann::json analysis_frame(const std::string& id, const TemplateAnalysis& analysis);

}  // namespace template_engine

namespace agent {

// The "template_analysis" answer; a template that does not read is the error
// answer, and the graph is then not read.
nlohmann::json template_analysis(const std::shared_ptr<mcp::McpServerState>& state, const std::string& id,
                                 const nlohmann::json& spec);

}  // namespace agent
