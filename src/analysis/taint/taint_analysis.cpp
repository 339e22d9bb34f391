// The taint heuristic over def-use pairs; see taint_analysis.h.
#include "analysis/taint/taint_analysis.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "analysis/taint/taint_patterns.h"
#include "base/panic.h"
#include "base/regex.h"

namespace taint {
namespace {

// The per-group indexes the seeds, the propagation and the sink search read.
struct GroupIndex {
  std::unordered_map<std::uint64_t, std::vector<std::string>> defs_at_line;
  std::map<std::string, std::uint64_t, std::less<>> first_def;
};

GroupIndex index_group(const std::vector<const DefUseEdge*>& edges) {
  GroupIndex index;
  for (const DefUseEdge* edge : edges) {
    auto& names = index.defs_at_line[edge->def_line];
    if (std::find(names.begin(), names.end(), edge->variable) == names.end()) names.push_back(edge->variable);
    auto [slot, inserted] = index.first_def.emplace(edge->variable, edge->def_line);
    if (!inserted) slot->second = std::min(slot->second, edge->def_line);
  }
  return index;
}

// A line reads outside input: a known source call, or the request a
// request handler holds in its own attributes.
bool reads_outside_input(const LineTable& lines, std::uint64_t number) {
  return lines.calls_source(number) || (is_handler_input_line(lines.line(number)) && lines.in_request_handler(number));
}

std::set<std::string> untrusted_seeds(const LineTable& lines, const GroupIndex& index) {
  std::set<std::string> tainted;
  for (const auto& [variable, line] : index.first_def)
    if (is_untrusted_name(variable) || reads_outside_input(lines, line)) tainted.insert(variable);
  return tainted;
}

// A tainted variable used on a line taints every variable defined there,
// and the local container the line stores it into (`cmd.append(query)`
// defines nothing, yet cmd now carries query); repeated until a full walk
// adds nothing.
void propagate(const LineTable& lines, const std::vector<const DefUseEdge*>& edges, const GroupIndex& index,
               std::set<std::string>& tainted) {
  if (tainted.empty()) return;
  bool grew = true;
  while (grew) {
    grew = false;
    for (const DefUseEdge* edge : edges) {
      if (!tainted.contains(edge->variable)) continue;
      if (auto defined = index.defs_at_line.find(edge->use_line); defined != index.defs_at_line.end())
        for (const std::string& name : defined->second) grew |= tainted.insert(name).second;
      const std::string_view container = lines.stored_container(edge->use_line);
      if (!container.empty() && container != edge->variable) {
        auto local = index.first_def.find(container);
        if (local != index.first_def.end()) grew |= tainted.insert(local->first).second;
      }
    }
  }
}

base::Regex compile_sink_span() {
  auto regex = base::Regex::compile(R"([\p{Alphabetic}\p{N}_.](?:.*[\p{Alphabetic}\p{N}_.])?)", {.dot_all = true});
  if (!regex) base::panic("sink-span regex is valid");
  return std::move(*regex);
}

// The matched text without the characters at either end that are neither
// letters, digits, '_' nor '.' ("execute(" gives execute, ".query (" .query).
std::string trimmed_sink_text(std::string_view matched) {
  static const base::Regex span = compile_sink_span();
  auto found = span.find(matched);
  return found ? std::string(found->text()) : std::string();
}

struct SinkHit {
  const DefUseEdge* edge;
  std::string sink;
  std::string_view kind;
};

// At most one hit per pair, the first matching row deciding; a (variable,
// line) already reported in this group gives no second hit.
std::vector<SinkHit> search_sinks(const LineTable& lines, const std::vector<const DefUseEdge*>& edges,
                                  const std::set<std::string>& tainted) {
  std::vector<SinkHit> hits;
  std::set<std::pair<std::string_view, std::uint64_t>> reported;
  for (const DefUseEdge* edge : edges) {
    if (!tainted.contains(edge->variable)) continue;
    std::string_view line = lines.line(edge->use_line);
    for (const SinkPattern& row : sink_patterns()) {
      auto match = row.find(line);
      if (!match) continue;
      if (reported.emplace(edge->variable, edge->use_line).second)
        hits.push_back({edge, trimmed_sink_text(match->text()), row.kind});
      break;
    }
  }
  return hits;
}

// False when no pair's use line can hold a sink: then no sink search of
// the group can hit, and its indexes need not be built (most functions
// have no sink at all).
bool may_reach_a_sink(const LineTable& lines, const std::vector<const DefUseEdge*>& edges) {
  for (const DefUseEdge* edge : edges)
    if (lines.may_hold_sink(edge->use_line)) return true;
  return false;
}

std::vector<const DefUseEdge*> pointers_to(const std::vector<DefUseEdge>& edges) {
  std::vector<const DefUseEdge*> pointers;
  pointers.reserve(edges.size());
  for (const DefUseEdge& edge : edges) pointers.push_back(&edge);
  return pointers;
}

// Pairs grouped by function name, groups in order of first appearance.
std::vector<std::vector<const DefUseEdge*>> group_by_function(const std::vector<DefUseEdge>& edges) {
  std::vector<std::vector<const DefUseEdge*>> groups;
  std::unordered_map<std::string_view, std::size_t> slot_of;
  for (const DefUseEdge& edge : edges) {
    auto [slot, inserted] = slot_of.emplace(edge.function, groups.size());
    if (inserted) groups.emplace_back();
    groups[slot->second].push_back(&edge);
  }
  return groups;
}

}  // namespace

DefUseAnalysis parser_def_use() {
  return [](std::string_view source, parser::Language language, std::optional<std::string_view> function) {
    return dataflow::def_use_edges(source, language, function);
  };
}

std::vector<DefUseEdge> edges_of_function(const std::vector<DefUseEdge>& edges, std::string_view function) {
  std::vector<DefUseEdge> kept;
  for (const DefUseEdge& edge : edges)
    if (edge.function == function) kept.push_back(edge);
  return kept;
}

std::vector<TaintFinding> find_leads(const LineTable& lines, const std::vector<DefUseEdge>& edges) {
  std::vector<TaintFinding> findings;
  for (const auto& group : group_by_function(edges)) {
    if (!may_reach_a_sink(lines, group)) continue;
    GroupIndex index = index_group(group);
    std::set<std::string> tainted = untrusted_seeds(lines, index);
    propagate(lines, group, index, tainted);
    for (SinkHit& hit : search_sinks(lines, group, tainted))
      findings.push_back({hit.edge->function, hit.edge->variable, std::move(hit.sink), hit.kind,
                          index.first_def.at(hit.edge->variable), hit.edge->use_line});
  }
  std::stable_sort(findings.begin(), findings.end(), [](const TaintFinding& a, const TaintFinding& b) {
    return std::tie(a.function, a.sink_line, a.variable) < std::tie(b.function, b.sink_line, b.variable);
  });
  findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
  return findings;
}

std::vector<ParamSink> find_param_sinks(const LineTable& lines, const std::vector<DefUseEdge>& function_edges,
                                        const std::vector<std::string>& params) {
  std::vector<ParamSink> sinks;
  if (params.empty()) return sinks;
  std::vector<const DefUseEdge*> group = pointers_to(function_edges);
  if (!may_reach_a_sink(lines, group)) return sinks;
  GroupIndex index = index_group(group);
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::string_view param = strip_sigils(params[i]);
    std::set<std::string> tainted;
    for (const auto& [variable, line] : index.first_def)
      if (strip_sigils(variable) == param) tainted.insert(variable);
    propagate(lines, group, index, tainted);
    for (SinkHit& hit : search_sinks(lines, group, tainted)) sinks.push_back({std::move(hit.sink), hit.kind, i});
  }
  return sinks;
}

std::set<std::string> tainted_variables(const LineTable& lines, const std::vector<DefUseEdge>& function_edges) {
  std::vector<const DefUseEdge*> group = pointers_to(function_edges);
  GroupIndex index = index_group(group);
  std::set<std::string> tainted = untrusted_seeds(lines, index);
  propagate(lines, group, index, tainted);
  return tainted;
}

std::vector<TaintFinding> analyze_file(std::string_view source, std::optional<std::string_view> function,
                                       parser::Language language, const DefUseAnalysis& def_use) {
  std::vector<DefUseEdge> edges = def_use(source, language, function);
  if (edges.empty()) return {};
  return find_leads(LineTable(source), edges);
}

std::vector<ParamSink> param_sinks(std::string_view source, parser::Language language, std::string_view function,
                                   const std::vector<std::string>& params, const DefUseAnalysis& def_use) {
  std::vector<DefUseEdge> edges = edges_of_function(def_use(source, language, function), function);
  return find_param_sinks(LineTable(source), edges, params);
}

}  // namespace taint
