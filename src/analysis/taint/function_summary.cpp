// Function summaries and their propagation over calls; see function_summary.h.
#include "analysis/taint/function_summary.h"

#include <algorithm>
#include <map>
#include <functional>
#include <optional>
#include <unordered_map>

#include "analysis/taint/line_table.h"
#include "analysis/taint/taint_analysis.h"
#include "analysis/taint/taint_patterns.h"
#include "parse/enclosing_entity.h"
#include "parse/file_graph.h"

namespace taint {
namespace {

using KindSet = std::set<std::string_view>;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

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

// The calls seen as a fixed graph: a call reaches every function of the
// callee's short name, so what it takes from argument j is the union, over
// those functions, of what their parameter j reaches. One slot holds that
// union per (callee name, argument index); each slot lists the callers'
// sets it feeds. Propagating slot by slot from a work list reaches the same
// least fixed point as sweeping every call until nothing changes, without
// revisiting calls whose callees did not grow.
struct SlotUse {
  std::size_t caller;
  bool tainted;             // the argument is untrusted: feeds the caller's reached kinds
  std::optional<std::uint64_t> param;  // the argument is the caller's parameter: feeds its reach
};

struct Slot {
  KindSet kinds;
  std::vector<SlotUse> uses;
  bool queued = false;
};

void propagate(const std::vector<const FunctionSummary*>& summaries,
               const std::unordered_map<std::string_view, std::vector<std::size_t>>& by_name,
               std::vector<Reach>& reach) {
  std::map<std::pair<std::string_view, std::uint64_t>, std::size_t> slot_of;
  std::vector<Slot> slots;
  for (std::size_t f = 0; f < summaries.size(); ++f) {
    const FunctionSummary& caller = *summaries[f];
    for (const SummaryCall& call : caller.calls) {
      auto callees = by_name.find(call.callee);
      if (callees == by_name.end()) continue;
      for (std::size_t j = 0; j < call.arguments.size(); ++j) {
        const std::string& argument = call.arguments[j];
        SlotUse use{.caller = f, .tainted = is_untrusted_name(argument) || caller.tainted.contains(argument),
                    .param = std::nullopt};
        auto param = std::find(caller.params.begin(), caller.params.end(), argument);
        if (param != caller.params.end()) use.param = static_cast<std::uint64_t>(param - caller.params.begin());
        if (!use.tainted && !use.param) continue;
        auto [slot, inserted] = slot_of.emplace(std::pair{callees->first, std::uint64_t{j}}, slots.size());
        if (inserted) slots.emplace_back();
        slots[slot->second].uses.push_back(use);
      }
    }
  }
  std::vector<std::size_t> work;
  for (const auto& [key, index] : slot_of) {
    for (std::size_t g : by_name.at(key.first))
      if (auto own = reach[g].param_reach.find(key.second); own != reach[g].param_reach.end())
        add_all(slots[index].kinds, own->second);
    if (!slots[index].kinds.empty()) {
      slots[index].queued = true;
      work.push_back(index);
    }
  }
  while (!work.empty()) {
    const std::size_t index = work.back();
    work.pop_back();
    slots[index].queued = false;
    for (const SlotUse& use : slots[index].uses) {
      Reach& into = reach[use.caller];
      if (use.tainted) add_all(into.reached, slots[index].kinds);
      if (!use.param) continue;
      KindSet& param_kinds = into.param_reach[*use.param];
      if (!add_all(param_kinds, slots[index].kinds)) continue;
      // The caller's parameter grew: so does every slot of the caller's name at that index.
      auto fed = slot_of.find({summaries[use.caller]->name, *use.param});
      if (fed == slot_of.end() || !add_all(slots[fed->second].kinds, param_kinds)) continue;
      if (!slots[fed->second].queued) {
        slots[fed->second].queued = true;
        work.push_back(fed->second);
      }
    }
  }
}

}  // namespace

std::vector<FunctionSummary> summarize_file(const parser::ParsedFile& parsed, std::string_view source,
                                            const DefUseAnalysis& def_use) {
  return summarize_file(parsed, source, def_use, LineTable(source));
}

std::vector<FunctionSummary> summarize_file(const parser::ParsedFile& parsed, std::string_view source,
                                            const DefUseAnalysis& def_use, const LineTable& lines) {
  std::vector<FunctionSummary> summaries;
  // One extraction per file; each function reads the pairs of its name.
  // Pairs and calls are sorted out by name once, in order, rather than
  // picked from the whole file for every function; functions that share a
  // name (methods of different classes) share their pairs, so the leads
  // and tainted names of a name are worked out once too.
  // The pairs are moved into their groups, so each group keeps its own
  // copy of the function name.
  std::vector<DefUseEdge> edges = def_use(source, parsed.language, std::nullopt);
  std::unordered_map<std::string, std::vector<DefUseEdge>, NameHash, std::equal_to<>> edges_by_function;
  for (DefUseEdge& edge : edges) {
    auto group = edges_by_function.find(std::string_view(edge.function));
    if (group == edges_by_function.end()) group = edges_by_function.try_emplace(edge.function).first;
    group->second.push_back(std::move(edge));
  }
  std::unordered_map<std::string_view, std::vector<const parser::ParsedCall*>> calls_by_caller;
  for (const parser::ParsedCall& call : parsed.calls) calls_by_caller[call.caller].push_back(&call);
  struct NameFindings {
    std::vector<std::string_view> local_kinds;
    std::set<std::string> tainted;
  };
  std::unordered_map<std::string_view, NameFindings> findings_by_name;
  const std::vector<DefUseEdge> no_edges;
  // Made at once: one entity's id reads every entity's name, so asking it
  // per function was quadratic (30,000 functions of a minified file).
  const std::vector<std::string> ids = graph::entity_node_ids(parsed.file_path, parsed.entities);
  for (const parser::ParsedEntity& entity : parsed.entities) {
    if (!graph::is_function_like(entity.kind)) continue;
    FunctionSummary summary;
    summary.id = ids[static_cast<std::size_t>(&entity - parsed.entities.data())];
    summary.name = entity.name;
    for (const parser::ParsedParameter& parameter : entity.parameters) summary.params.push_back(parameter.name);
    const auto found_edges = edges_by_function.find(entity.name);
    const std::vector<DefUseEdge>& own = found_edges == edges_by_function.end() ? no_edges : found_edges->second;
    for (const ParamSink& sink : find_param_sinks(lines, own, summary.params))
      summary.param_sinks.emplace_back(sink.param_index, sink.kind);
    auto [named, first] = findings_by_name.try_emplace(entity.name);
    if (first) {
      for (const TaintFinding& finding : find_leads(lines, own)) named->second.local_kinds.push_back(finding.kind);
      named->second.tainted = tainted_variables(lines, own);
    }
    summary.local_kinds = named->second.local_kinds;
    summary.tainted = named->second.tainted;
    if (const auto calls = calls_by_caller.find(entity.name); calls != calls_by_caller.end())
      for (const parser::ParsedCall* call : calls->second)
        summary.calls.push_back({std::string(callee_short_name(call->callee)), call->arguments});
    summaries.push_back(std::move(summary));
  }
  return summaries;
}

void compact_for_propagation(FunctionSummary& summary) {
  // What an argument counts for in the propagation: untrusted, tainted in
  // the caller, or one of its parameters.
  auto counts = [&](const std::string& argument) {
    return is_untrusted_name(argument) || summary.tainted.contains(argument) ||
           std::find(summary.params.begin(), summary.params.end(), argument) != summary.params.end();
  };
  // An emptied argument must count for nothing, or emptying would change it.
  if (counts(std::string())) return;
  std::set<std::string> named;
  std::vector<SummaryCall> kept;
  for (SummaryCall& call : summary.calls) {
    std::size_t used = 0;
    for (std::size_t j = 0; j < call.arguments.size(); ++j) {
      std::string& argument = call.arguments[j];
      if (!counts(argument)) {
        std::string().swap(argument);
        continue;
      }
      if (summary.tainted.contains(argument)) named.insert(argument);
      used = j + 1;
    }
    if (used == 0) continue;
    call.arguments.resize(used);
    call.arguments.shrink_to_fit();
    kept.push_back(std::move(call));
  }
  kept.shrink_to_fit();
  summary.calls = std::move(kept);
  summary.tainted = std::move(named);
}

std::vector<std::pair<std::string, std::string_view>> reached_through_calls(
    const std::vector<FunctionSummary>& summaries) {
  std::vector<const FunctionSummary*> all;
  all.reserve(summaries.size());
  for (const FunctionSummary& summary : summaries) all.push_back(&summary);
  return reached_through_calls(all);
}

std::vector<std::pair<std::string, std::string_view>> reached_through_calls(
    const std::vector<const FunctionSummary*>& summaries) {
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
  std::vector<Reach> reach(summaries.size());
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    by_name[summaries[i]->name].push_back(i);
    reach[i].reached.insert(summaries[i]->local_kinds.begin(), summaries[i]->local_kinds.end());
    for (const auto& [index, kind] : summaries[i]->param_sinks) reach[i].param_reach[index].insert(kind);
  }
  // Sets only grow and are bounded by the sink kinds, so this ends.
  propagate(summaries, by_name, reach);
  std::vector<std::pair<std::string, std::string_view>> found;
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    const auto& local = summaries[i]->local_kinds;
    for (std::string_view kind : reach[i].reached)
      if (std::find(local.begin(), local.end(), kind) == local.end()) found.emplace_back(summaries[i]->id, kind);
  }
  return found;
}

}  // namespace taint
