// The static "aiflow" view: functions that implement agent tools, sorted
// into categories by keywords of their names, one subgraph per category.
#include <algorithm>
#include <array>
#include <map>

#include "base/text.h"
#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

// Picks the functions that look like agent tools by name and path, sorts them into categories and
// draws one subgraph per category around a hub. tool_map makes a single pass over the nodes and
// asks category_of for each tool; categories are created only when a tool falls into them, so no
// empty subgraph is drawn. The total on the hub counts all tools found, including those that a
// full category shows only as a number.
constexpr size_t kToolsPerCategory = 6;

// Keywords are compared with lower-cased names, so they must be written in lower case.
struct CategoryRule {
  std::string_view category;
  std::vector<std::string_view> keywords;
};

// The order of the rules decides when several match: "tool_get_callers" contains "get" and
// "caller" and goes to "navigation", which is listed first. The table is built on the first call
// and then shared.
const std::vector<CategoryRule>& category_rules() {
  static const std::vector<CategoryRule> rules = {
      {"memory", {"memory", "checkpoint", "knowledge"}},
      {"navigation", {"get", "grep", "files", "toc"}},
      {"feedback-loop", {"build", "test", "lint", "exec"}},
      {"call-graph", {"caller", "callee", "trace", "impact", "related"}},
      {"schema-routing", {"route", "schema", "env", "type"}},
      {"git", {"diff", "changelog", "history"}},
      {"refactor", {"rename", "propagate", "safe_move", "verify_edit"}},
      {"audit", {"dead", "cycles", "duplicates", "breaking"}},
  };
  return rules;
}

// A keyword may stand anywhere in the name. The returned view points to a string literal, so it
// stays valid as a map key.
std::string_view category_of(const std::string& lower_name) {
  for (const CategoryRule& rule : category_rules())
    for (std::string_view keyword : rule.keywords)
      if (lower_name.find(keyword) != std::string::npos) return rule.category;
  return "other";
}

}  // namespace

// Whole strings are compared, so a mixed spelling such as "Function" is not accepted.
bool is_function_type(std::string_view type) {
  return type == "FUNCTION" || type == "function" || type == "METHOD" || type == "method";
}

std::string tool_map(const ReportGraph& graph) {
  std::map<std::string_view, std::vector<std::string_view>> categories;
  size_t total = 0;
  for (std::size_t index = 0; index < graph.node_count(); ++index) {
    const mcp::KeptNode node = graph.node(index);
    if (!is_function_type(node.node_type)) continue;
    const std::string name = base::ascii_lower(node.name);
    const std::string path = base::ascii_lower(node.file_path);
    // The prefixes "tool_" and "handle_tool_" are enough by themselves. "handle_" and "run_" are
    // common names, so they count only below an "mcp" folder: handle_search in "src/mcp/a.py" is a
    // tool, in "src/web/a.py" it is not.
    const bool tool = name.starts_with("tool_") || name.starts_with("handle_tool_") ||
                      (path.find("/mcp/") != std::string::npos &&
                       (name.starts_with("handle_") || name.starts_with("run_")));
    if (!tool) continue;
    // The lower-cased name only chooses the category; the box shows the name as the graph spells
    // it.
    categories[category_of(name)].push_back(node.name);
    ++total;
  }
  std::string out = "flowchart LR\n";
  if (total == 0) {
    out += "  empty[\"No AI tools detected in graph\"]\n";
    return out;
  }
  out += "  hub([\"" + std::to_string(total) + " tools\"])\n";
  out += "  class hub header\n";
  for (auto& [category, tools] : categories) {
    const std::string cid = mermaid_id(safe_id(category));
    out += "  hub -.- " + cid + "\n";
    out += "  subgraph " + cid + " [\"" + escape_label(category) + " \u00b7 " + std::to_string(tools.size()) +
           "\"]\n";
    out += "    direction TB\n";
    // Makes the six drawn tools the first in byte order, whatever order the graph holds them in.
    std::stable_sort(tools.begin(), tools.end());
    for (size_t i = 0; i < tools.size() && i < kToolsPerCategory; ++i)
      out += "    " + cid + "__" + safe_id(tools[i]) + "[\"" + escape_label(tools[i]) + "\"]\n";
    // Nine tools give six boxes and one reading "+3 more".
    if (tools.size() > kToolsPerCategory)
      out += "    " + cid + "__more([\"+" + std::to_string(tools.size() - kToolsPerCategory) + " more\"])\n";
    out += "  end\n";
  }
  out += "  classDef header fill:#0d0d0d,stroke:#0d0d0d,color:#fff,font-weight:bold\n";
  return out;
}

}  // namespace diagrams
