// Rule analysis and stratification.
#include "datalog/analyser.h"

#include <algorithm>
#include <functional>
#include <set>

#include <fmt/format.h>

namespace datalog {

namespace {

const std::set<std::string> kAggregates = {"count", "count_unique", "sum", "min", "max", "mean", "collect"};

struct Edge {
  std::string to;
  bool negated;
};

}  // namespace

bool has_aggregate(const Rule& rule) {
  return std::any_of(rule.head.begin(), rule.head.end(), [](const HeadArg& a) { return !a.aggregate.empty(); });
}

base::Status check_read_only(const Script& script) {
  for (const Block& block : script.blocks) {
    if (block.write)
      return base::fail("Write operation :{} on '{}' is not allowed in read-only mode", block.write->op,
                        block.write->relation);
    if (block.system && block.system->op == "remove")
      return base::fail("System operation ::remove is not allowed in read-only mode");
  }
  return {};
}

base::Result<Program> analyse_block(const Block& block) {
  Program program;
  for (const Rule& rule : block.rules) {
    if (rule.head.empty()) return base::fail("Rule '{}' has an empty head", rule.name);
    for (const HeadArg& arg : rule.head) {
      if (!arg.aggregate.empty() && !kAggregates.contains(arg.aggregate))
        return base::fail("Unknown aggregate '{}' in the head of rule '{}'", arg.aggregate, rule.name);
      if (arg.var == "_") return base::fail("The wildcard '_' cannot stand in the head of rule '{}'", rule.name);
    }
    auto [it, fresh] = program.arity.emplace(rule.name, rule.head.size());
    if (!fresh && it->second != rule.head.size())
      return base::fail("Rules named '{}' have heads of different lengths", rule.name);
    program.rules[rule.name].push_back(&rule);
  }

  // Dependency edges between named rules, checked for existence and arity.
  std::map<std::string, std::vector<Edge>> edges;
  for (const Rule& rule : block.rules) {
    auto& out = edges[rule.name];
    for (const BodyItem& item : rule.body) {
      if (!item.is_atom || item.atom.stored) continue;
      const Atom& atom = item.atom;
      if (atom.relation == "?") return base::fail("The entry rule '?' cannot be used in a body");
      auto arity = program.arity.find(atom.relation);
      if (arity == program.arity.end()) return base::fail("Rule '{}' is not defined", atom.relation);
      if (arity->second != atom.args.size())
        return base::fail("Rule '{}' has {} columns but is used with {}", atom.relation, arity->second,
                          atom.args.size());
      out.push_back({atom.relation, atom.negated});
    }
  }

  // Tarjan's algorithm; components come out dependencies first.
  std::map<std::string, int> index, low;
  std::set<std::string> on_stack;
  std::vector<std::string> stack;
  int counter = 0;
  std::vector<std::vector<std::string>> components;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack.insert(v);
    for (const Edge& e : edges[v]) {
      if (!index.contains(e.to)) {
        visit(e.to);
        low[v] = std::min(low[v], low[e.to]);
      } else if (on_stack.contains(e.to)) {
        low[v] = std::min(low[v], index[e.to]);
      }
    }
    if (low[v] == index[v]) {
      std::vector<std::string> component;
      while (true) {
        std::string w = stack.back();
        stack.pop_back();
        on_stack.erase(w);
        component.push_back(w);
        if (w == v) break;
      }
      components.push_back(std::move(component));
    }
  };
  for (const auto& [name, rules] : program.rules)
    if (!index.contains(name)) visit(name);

  for (auto& component : components) {
    if (component.size() == 1 && component[0] == "?") continue;
    std::set<std::string> members(component.begin(), component.end());
    Stratum stratum;
    stratum.recursive = component.size() > 1;
    for (const std::string& name : component) {
      for (const Edge& e : edges[name]) {
        if (!members.contains(e.to)) continue;
        stratum.recursive = true;
        if (e.negated)
          return base::fail("Query is unstratifiable: rule '{}' depends on '{}' through negation inside a cycle", name,
                            e.to);
        for (const Rule* rule : program.rules[name])
          if (has_aggregate(*rule))
            return base::fail("Query is unstratifiable: rule '{}' aggregates over a cycle through '{}'", name, e.to);
      }
    }
    std::sort(component.begin(), component.end());
    stratum.rules = std::move(component);
    program.strata.push_back(std::move(stratum));
  }
  return program;
}

}  // namespace datalog
