// The per-file taint pass; see intra_file_pass.h.
#include "analysis/taint/intra_file_pass.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "analysis/taint/sink_edges.h"
#include "analysis/taint/taint_analysis.h"
#include "analysis/taint/taint_patterns.h"
#include "parse/enclosing_entity.h"

namespace taint {
namespace {

std::vector<std::string> parameter_names(const parser::ParsedEntity& entity) {
  std::vector<std::string> names;
  for (const parser::ParsedParameter& parameter : entity.parameters) names.push_back(parameter.name);
  return names;
}

}  // namespace

std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> taint_intra_file(
    std::string_view file_path, std::string_view source, const parser::ParsedFile& parsed,
    const DefUseAnalysis& def_use) {
  return taint_intra_file(file_path, source, parsed, def_use, LineTable(source));
}

std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> taint_intra_file(
    std::string_view file_path, std::string_view source, const parser::ParsedFile& parsed,
    const DefUseAnalysis& def_use, const LineTable& lines) {
  const std::vector<parser::ParsedEntity>& entities = parsed.entities;
  // One extraction serves the whole file: the leads of every function and
  // the parameter sinks of each callee are read from the same pairs.
  const std::vector<DefUseEdge> edges = def_use(source, parsed.language, std::nullopt);
  SinkEdges out;
  auto emit = [&](std::uint64_t line, std::string_view kind, std::string sink) {
    std::string source_id = graph::enclosing_entity_id(file_path, entities, line, graph::LineSpan::start_only);
    out.add(source_id, kind, std::move(sink), line, file_path, line);
  };

  for (TaintFinding& finding : find_leads(lines, edges))
    emit(finding.sink_line, finding.kind, std::move(finding.sink));

  // One step across a call: a later entity of a name replaces an earlier one.
  std::unordered_map<std::string_view, const parser::ParsedEntity*> functions;
  for (const parser::ParsedEntity& entity : entities)
    if (graph::is_function_like(entity.kind)) functions[entity.name] = &entity;
  if (functions.empty()) return {std::move(out.nodes()), std::move(out.edges())};

  // Where each function's pairs are, gathered once: picked out again for
  // each callee, a generated file of thousands of functions that call each
  // other took the square of its size (a minified bundle: minutes). Only a
  // callee's pairs are copied, once, as before.
  std::unordered_map<std::string_view, std::vector<const DefUseEdge*>> edges_by_function;
  for (const DefUseEdge& edge : edges)
    if (functions.contains(edge.function)) edges_by_function[edge.function].push_back(&edge);
  auto edges_of_callee = [&](std::string_view callee) {
    std::vector<DefUseEdge> kept;
    if (auto found = edges_by_function.find(callee); found != edges_by_function.end()) {
      kept.reserve(found->second.size());
      for (const DefUseEdge* edge : found->second) kept.push_back(*edge);
    }
    return kept;
  };
  std::unordered_map<std::string_view, std::vector<ParamSink>> sinks_of_callee;
  for (const parser::ParsedCall& call : parsed.calls) {
    std::string_view callee = callee_short_name(call.callee);
    auto function = functions.find(callee);
    if (function == functions.end()) continue;
    auto cached = sinks_of_callee.find(callee);
    if (cached == sinks_of_callee.end())
      cached = sinks_of_callee
                   .emplace(callee, find_param_sinks(lines, edges_of_callee(callee),
                                                     parameter_names(*function->second)))
                   .first;
    for (const ParamSink& sink : cached->second)
      if (sink.param_index < call.arguments.size() && is_untrusted_name(call.arguments[sink.param_index]))
        emit(call.line, sink.kind, sink.sink);
  }
  return {std::move(out.nodes()), std::move(out.edges())};
}

}  // namespace taint
