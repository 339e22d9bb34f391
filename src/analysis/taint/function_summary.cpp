// Function summaries and their propagation over calls; see function_summary.h.
#include "analysis/taint/function_summary.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "analysis/taint/line_table.h"
#include "analysis/taint/taint_analysis.h"
#include "analysis/taint/taint_patterns.h"
#include "parse/enclosing_entity.h"
#include "parse/file_graph.h"

namespace taint {
namespace {

using KindSet = std::set<std::string_view>;

// What the propagation grows, per summary.
struct Reach {
  KindSet reached;                                // kinds an untrusted value inside reaches
  std::map<std::uint64_t, KindSet> param_reach;   // kinds each parameter reaches
};

bool add_all(KindSet& into, const KindSet& kinds) {
  bool grew = false;
  for (std::string_view kind : kinds) grew |= into.insert(kind).second;
  return grew;
}

// One walk over every call of every summary; true when anything grew.
bool propagate_once(const std::vector<FunctionSummary>& summaries,
                    const std::unordered_map<std::string_view, std::vector<std::size_t>>& by_name,
                    std::vector<Reach>& reach) {
  bool changed = false;
  for (std::size_t f = 0; f < summaries.size(); ++f) {
    const FunctionSummary& caller = summaries[f];
    for (const SummaryCall& call : caller.calls) {
      auto callees = by_name.find(call.callee);
      if (callees == by_name.end()) continue;
      for (std::size_t g : callees->second) {
        // A snapshot: the callee may be the caller itself.
        const std::map<std::uint64_t, KindSet> callee_reach = reach[g].param_reach;
        for (const auto& [j, kinds] : callee_reach) {
          if (j >= call.arguments.size()) continue;
          const std::string& argument = call.arguments[j];
          bool tainted = is_untrusted_name(argument) || caller.tainted.contains(argument);
          auto param = std::find(caller.params.begin(), caller.params.end(), argument);
          if (tainted) changed |= add_all(reach[f].reached, kinds);
          if (param != caller.params.end())
            changed |= add_all(reach[f].param_reach[static_cast<std::uint64_t>(param - caller.params.begin())], kinds);
        }
      }
    }
  }
  return changed;
}

}  // namespace

std::vector<FunctionSummary> summarize_file(const parser::ParsedFile& parsed, std::string_view source,
                                            const DefUseAnalysis& def_use) {
  std::vector<FunctionSummary> summaries;
  // One extraction per file; each function reads the pairs of its name.
  const std::vector<DefUseEdge> edges = def_use(source, parsed.language, std::nullopt);
  const LineTable lines(source);
  for (const parser::ParsedEntity& entity : parsed.entities) {
    if (!graph::is_function_like(entity.kind)) continue;
    FunctionSummary summary;
    summary.id = graph::entity_node_id(parsed.file_path, entity, parsed.entities);
    summary.name = entity.name;
    for (const parser::ParsedParameter& parameter : entity.parameters) summary.params.push_back(parameter.name);
    const std::vector<DefUseEdge> own = edges_of_function(edges, entity.name);
    for (const ParamSink& sink : find_param_sinks(lines, own, summary.params))
      summary.param_sinks.emplace_back(sink.param_index, sink.kind);
    for (const TaintFinding& finding : find_leads(lines, own)) summary.local_kinds.push_back(finding.kind);
    summary.tainted = tainted_variables(lines, own);
    for (const parser::ParsedCall& call : parsed.calls)
      if (call.caller == entity.name)
        summary.calls.push_back({std::string(callee_short_name(call.callee)), call.arguments});
    summaries.push_back(std::move(summary));
  }
  return summaries;
}

std::vector<std::pair<std::string, std::string_view>> reached_through_calls(
    const std::vector<FunctionSummary>& summaries) {
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
  std::vector<Reach> reach(summaries.size());
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    by_name[summaries[i].name].push_back(i);
    reach[i].reached.insert(summaries[i].local_kinds.begin(), summaries[i].local_kinds.end());
    for (const auto& [index, kind] : summaries[i].param_sinks) reach[i].param_reach[index].insert(kind);
  }
  // Sets only grow and are bounded by the sink kinds, so this ends.
  while (propagate_once(summaries, by_name, reach)) {
  }
  std::vector<std::pair<std::string, std::string_view>> found;
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    const auto& local = summaries[i].local_kinds;
    for (std::string_view kind : reach[i].reached)
      if (std::find(local.begin(), local.end(), kind) == local.end()) found.emplace_back(summaries[i].id, kind);
  }
  return found;
}

}  // namespace taint
