// The "deadcode" view: the functions and methods the dead-code analysis
// finds dead, grouped by top-level module.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "quality/dead_code.h"
#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

constexpr size_t kMaxModules = 12;
constexpr size_t kNamesPerModule = 5;

}  // namespace

std::string orphan_functions(const ReportGraph& graph, const std::filesystem::path& root) {
  // Counted by its own rule (no CALLS edge, a few entry names left out),
  // the view said "173 dead" of click where code_dead listed 12: every
  // override, property and callback counted.
  const std::unordered_set<std::string> dead = handlers_quality::dead_ids(root, graph.tables());
  const FileModules file_module = file_modules(graph);
  std::map<std::string, std::vector<std::string_view>> by_module;
  size_t total = 0;
  for (std::size_t index = 0; index < graph.node_count(); ++index) {
    const mcp::KeptNode node = graph.node(index);
    if (!is_function_type(node.node_type) || !dead.contains(std::string(node.id))) continue;
    by_module[file_module.names[file_module.of_file[graph.file_of(index)]]].push_back(node.name);
    ++total;
  }
  if (total == 0) return "flowchart LR\n  ok[\"No orphan functions detected\"]\n";

  std::vector<std::pair<const std::string*, std::vector<std::string_view>*>> modules;
  for (auto& [module, names] : by_module) modules.emplace_back(&module, &names);
  std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) {
    return a.second->size() != b.second->size() ? a.second->size() > b.second->size() : *a.first < *b.first;
  });
  if (modules.size() > kMaxModules) modules.resize(kMaxModules);

  std::string out = "flowchart LR\n";
  out += "  hdr([\"" + std::to_string(total) + " dead \u00b7 top " + std::to_string(modules.size()) + " modules\"])\n";
  for (const auto& [module, names] : modules) out += "  hdr -.- " + mermaid_id(safe_id(*module)) + "\n";
  for (const auto& [module, names] : modules) {
    const std::string mid = mermaid_id(safe_id(*module));
    // Quoted: a module named "(group)" (a Next.js route group) or holding
    // brackets would otherwise change the subgraph's syntax.
    out += "  subgraph " + mid + " [\"" + escape_label(*module) + " \u00b7 " + std::to_string(names->size()) +
           "\"]\n";
    out += "    direction TB\n";
    std::vector<std::string_view> sorted = *names;
    std::sort(sorted.begin(), sorted.end());
    // Two dead functions of one name (a `run` in two files), or of names
    // that make one id, would be one box to Mermaid, and so would a
    // function named `more` and the count below: a later one takes a number.
    std::set<std::string> ids_given;
    const auto unique_id = [&](const std::string& wanted) {
      std::string id = wanted;
      for (int number = 2; !ids_given.insert(id).second; ++number) id = wanted + "_" + std::to_string(number);
      return id;
    };
    for (size_t i = 0; i < sorted.size() && i < kNamesPerModule; ++i)
      out += "    " + unique_id(mid + "__" + safe_id(sorted[i])) + "[\"" + escape_label(sorted[i]) + "\"]\n";
    if (sorted.size() > kNamesPerModule)
      out += "    " + unique_id(mid + "__more") + "([\"+" + std::to_string(sorted.size() - kNamesPerModule) +
             " more\"])\n";
    out += "  end\n";
  }
  out += "  classDef header fill:#0d0d0d,stroke:#0d0d0d,color:#fff,font-weight:bold\n";
  out += "  class hdr header\n";
  return out;
}

}  // namespace diagrams
