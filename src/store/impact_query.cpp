// The impact of changing a symbol: a backwards walk over CALLS, HAS_METHOD,
// EXTENDS and IMPLEMENTS edges from every node bearing the name (or from one
// node, by its id), level by level, scoring each node reached by its distance and framework role.
//
// One caller query per visited id; the visited set keeps any node from
// being queried or reported twice. Placeholder ids of inheritance links
// ("class_" + lower-cased name, ...) are followed but never reported.
#include "store/datalog_store.h"

#include <algorithm>
#include <set>

#include "base/unicode_lower.h"
#include "store/quoting.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

using datalog::Row;


std::optional<std::string> placeholder_id(std::string_view node_type, std::string_view name) {
  std::string_view prefix;
  if (node_type == "CLASS" || node_type == "STRUCT") prefix = "class_";
  else if (node_type == "TRAIT") prefix = "trait_";
  else if (node_type == "INTERFACE") prefix = "interface_";
  else return std::nullopt;
  return std::string(prefix) + base::to_lower_unicode(name);
}

std::uint32_t level_score(std::uint32_t level) { return level == 1 ? 40 : level == 2 ? 25 : 15; }

std::uint32_t role_score(std::string_view role) {
  if (role == "Route" || role == "Controller") return 30;
  if (role == "Service") return 25;
  if (role == "Repository") return 20;
  return 10;
}

float depth_factor(std::uint32_t level) {
  return level == 1 ? 1.0f : level == 2 ? 0.7f : level == 3 ? 0.45f : 0.3f;
}

float relation_factor(std::string_view relation) {
  if (relation.empty()) return 0.7f;
  if (relation == "CALLS") return 1.0f;
  if (relation == "HAS_METHOD") return 0.95f;
  if (relation == "EXTENDS" || relation == "IMPLEMENTS") return 0.9f;
  return 0.8f;
}

const char* risk_label(std::uint32_t score) { return score >= 60 ? "HIGH" : score >= 40 ? "MEDIUM" : "LOW"; }

struct Walk {
  std::set<std::string> visited;
  std::vector<std::string> frontier;
  // The walk's start nodes not yet reported. A namesake calling another
  // (helpers' `make_response` calling `Flask.make_response`) is walked from
  // as a start and is a caller too: it is reported once, when found as one.
  // The first start is the target the answer names, never its own caller.
  std::set<std::string> unreported_starts;

  // Marks the id visited and queues it; false when it was seen before.
  bool add(const std::string& id, std::vector<std::string>& queue) {
    if (!visited.insert(id).second) return false;
    queue.push_back(id);
    return true;
  }
};

}  // namespace

base::Result<ImpactAnalysis> DatalogStore::impact(std::string_view name, std::uint32_t depth) {
  ImpactAnalysis analysis;
  analysis.name = std::string(name);
  auto symbol = read_rows(fmt::format(
      "?[id, file_path, start_line, node_type, framework_role] := *code_node{{id, name, file_path, start_line, "
      "node_type, framework_role}}, name = \"{}\"",
      quote_string(name)));
  if (!symbol) return std::unexpected(symbol.error());
  if (symbol->empty()) return analysis;
  const Row& first = symbol->front();
  std::string first_id = text_or_empty(first, 0);
  analysis.file_path = text_or_empty(first, 1);
  analysis.start_line = int_or_zero(first, 2);
  analysis.node_type = text_or_empty(first, 3);
  if (first_id.empty()) return analysis;

  std::vector<std::string> start{first_id};
  if (auto namesakes = read_rows(fmt::format("?[id] := *code_node{{id, name}}, name = \"{}\"", quote_string(name))))
    for (const Row& row : *namesakes)
      if (std::string id = text_or_empty(row, 0); !id.empty()) start.push_back(std::move(id));
  if (auto walked = walk_impact(analysis, start, depth); !walked) return std::unexpected(walked.error());
  return analysis;
}

base::Result<ImpactAnalysis> DatalogStore::impact_of_node(std::string_view id, std::uint32_t depth) {
  ImpactAnalysis analysis;
  auto symbol = read_rows(fmt::format(
      "?[name, file_path, start_line, node_type] := *code_node{{id, name, file_path, start_line, node_type}}, "
      "id = \"{}\"",
      quote_string(id)));
  if (!symbol) return std::unexpected(symbol.error());
  if (symbol->empty()) return analysis;
  const Row& found = symbol->front();
  analysis.name = text_or_empty(found, 0);
  analysis.file_path = text_or_empty(found, 1);
  analysis.start_line = int_or_zero(found, 2);
  analysis.node_type = text_or_empty(found, 3);
  if (auto walked = walk_impact(analysis, {std::string(id)}, depth); !walked) return std::unexpected(walked.error());
  return analysis;
}

base::Status DatalogStore::walk_impact(ImpactAnalysis& analysis, const std::vector<std::string>& start,
                                       std::uint32_t depth) {
  Walk walk;
  for (const std::string& id : start) walk.add(id, walk.frontier);
  walk.unreported_starts.insert(start.begin(), start.end());
  if (!start.empty()) walk.unreported_starts.erase(start.front());
  if (auto placeholder = placeholder_id(analysis.node_type, analysis.name)) walk.add(*placeholder, walk.frontier);

  for (std::uint32_t level = 1; level <= depth && !walk.frontier.empty(); ++level) {
    std::vector<std::string> next;
    for (const std::string& target : walk.frontier) {
      auto callers = read_rows(fmt::format(
          "?[caller_id, caller_name, caller_file, caller_line, caller_type, caller_role, rel] := "
          "*code_edge{{source: caller_id, target: target_id, relation: rel}}, target_id = \"{}\", (rel = 'CALLS' "
          "or rel = 'HAS_METHOD' or rel = 'EXTENDS' or rel = 'IMPLEMENTS'), *code_node{{id: caller_id, name: "
          "caller_name, file_path: caller_file, start_line: caller_line, node_type: caller_type, framework_role: "
          "caller_role}}",
          quote_string(target)));
      if (!callers) return std::unexpected(callers.error());
      for (const Row& row : *callers) {
        std::string caller_id = text_or_empty(row, 0);
        if (caller_id.empty()) continue;
        const bool start_calling_another = caller_id != target && walk.unreported_starts.erase(caller_id) > 0;
        if (!walk.add(caller_id, next) && !start_calling_another) continue;
        ImpactEntry entry;
        entry.name = text_or_empty(row, 1);
        entry.file_path = text_or_empty(row, 2);
        entry.start_line = int_or_zero(row, 3);
        entry.node_type = text_or_empty(row, 4);
        std::string role = text_or_empty(row, 5);
        std::string relation = text_or_empty(row, 6);
        if (auto placeholder = placeholder_id(entry.node_type, entry.name)) walk.add(*placeholder, next);
        entry.score = level_score(level) + role_score(role);
        entry.risk = risk_label(entry.score);
        entry.confidence = std::clamp(depth_factor(level) * relation_factor(relation), 0.05f, 1.0f);
        entry.distance = level;
        if (!role.empty()) entry.framework_role = role;
        if (!relation.empty()) entry.relation = relation;
        analysis.total_score += entry.score;
        analysis.entries.push_back(std::move(entry));
      }
    }
    walk.frontier = std::move(next);
  }
  std::stable_sort(analysis.entries.begin(), analysis.entries.end(),
                   [](const ImpactEntry& a, const ImpactEntry& b) { return a.score > b.score; });
  return {};
}

}  // namespace datalog_store
