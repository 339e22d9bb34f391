// The module-level views: "architecture" (calls between groups of modules)
// and "dependency" (imports between modules, else calls).
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

// Turns the code graph into two Mermaid texts whose boxes are modules or groups of modules instead
// of single symbols. Both views give each file a module index through file_modules, and
// endpoint_modules carries that index over to the endpoints that edges refer to. The passes over
// the edges therefore compare integers, and module names come in only once the pairs are
// collected. module_graph folds small modules together and draws a group pair once, while
// import_graph keeps a count per pair and prints it on the arrow. Ordered maps and sets fix the
// order of the output lines.
constexpr size_t kMaxGroups = 30;
// The limit is inclusive: a module with 5 symbols keeps its own box, one with 4 goes into "other".
constexpr size_t kSmallModule = 5;
// Module indexes start at 0, so -1 cannot meet a real one.
constexpr std::int32_t kNoModule = -1;

using PairCounts = std::map<std::pair<std::string, std::string>, std::uint64_t>;

// The module of each id: that of the last node bearing it (as a map filled
// in node order keeps), among the nodes `counts` takes; none otherwise.
template <typename Counts>
std::vector<std::int32_t> endpoint_modules(const ReportGraph& graph, const FileModules& modules, Counts counts) {
  // Indexed by endpoint rather than by node, because edges name endpoints. An endpoint without an
  // accepted node keeps kNoModule, and the edge passes skip it.
  std::vector<std::int32_t> module_of_endpoint(graph.endpoint_count(), kNoModule);
  for (std::size_t node = 0; node < graph.node_count(); ++node)
    if (counts(graph.node(node)))
      module_of_endpoint[graph.endpoint_of_node(node)] = static_cast<std::int32_t>(modules.of_file[graph.file_of(node)]);
  return module_of_endpoint;
}

// Counts cross-module pairs of the edges of one relation whose ends are known.
PairCounts count_pairs(const ReportGraph& graph, std::string_view relation, const FileModules& modules,
                       const std::vector<std::int32_t>& module_of_endpoint) {
  // Counting by index pair keeps string comparisons out of the edge loop; names are looked up once
  // per distinct pair.
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> by_index;
  // A relation the graph does not know gives an empty result, which import_graph takes as the sign
  // to try the next relation.
  if (auto wanted = graph.relation_index(relation)) {
    for (std::size_t i = 0; i < graph.edge_count(); ++i) {
      const ReportGraph::Edge edge = graph.edge(i);
      if (edge.relation != *wanted) continue;
      const std::int32_t source = module_of_endpoint[edge.source];
      const std::int32_t target = module_of_endpoint[edge.target];
      // Edges inside one module are dropped here, so the result holds no pair of a module with
      // itself. Direction counts: (a, b) and (b, a) are separate pairs.
      if (source == kNoModule || target == kNoModule || source == target) continue;
      ++by_index[{source, target}];
    }
  }
  PairCounts counts;
  // file_modules gives each name one index, so two index pairs cannot share a key and plain
  // assignment loses no count.
  for (const auto& [pair, count] : by_index) counts[{modules.names[pair.first], modules.names[pair.second]}] = count;
  return counts;
}

}  // namespace

FileModules file_modules(const ReportGraph& graph) {
  FileModules modules;
  std::unordered_map<std::string, std::uint32_t> index_of;
  modules.of_file.reserve(graph.file_count());
  for (std::size_t file = 0; file < graph.file_count(); ++file) {
    // The size of names before the push is the index a new module gets. Files in modules a, b, a
    // give of_file {0, 1, 0} and names {a, b}.
    auto [it, added] = index_of.try_emplace(module_of(graph.file_path(file)),
                                            static_cast<std::uint32_t>(modules.names.size()));
    if (added) modules.names.push_back(it->first);
    modules.of_file.push_back(it->second);
  }
  return modules;
}

// Sizes the modules by their symbols, gives each a group label, then reduces the CALLS edges first
// to module pairs and last to label pairs.
std::string module_graph(const ReportGraph& graph) {
  const FileModules modules = file_modules(graph);
  // Used both for sizes and for endpoints, so a module reached by a call has also been counted as
  // having symbols.
  auto is_symbol = [](const mcp::KeptNode& node) { return node.node_type != "FILE" && node.node_type != "IMPORT"; };
  const std::vector<std::int32_t> module_of_endpoint = endpoint_modules(graph, modules, is_symbol);
  std::vector<std::uint64_t> symbol_counts(modules.names.size(), 0);
  for (std::size_t node = 0; node < graph.node_count(); ++node)
    if (is_symbol(graph.node(node))) ++symbol_counts[modules.of_file[graph.file_of(node)]];
  std::map<std::string, std::uint64_t> symbols;  // module -> symbol count
  // A module without symbols gets no entry, hence no label and no box.
  for (std::size_t module = 0; module < modules.names.size(); ++module)
    if (symbol_counts[module] > 0) symbols[modules.names[module]] = symbol_counts[module];

  std::map<std::string, std::string> label_of;  // module -> group label
  std::map<std::string, std::uint64_t> group_size;
  for (const auto& [module, count] : symbols) {
    // Modules of 12, 4 and 3 symbols give two groups: the first with 12 and "other" with 7.
    label_of[module] = count >= kSmallModule ? module : "other";
    group_size[label_of[module]] += count;
  }
  // "other" counts as a group here. With 31 groups the largest 29 stay and the rest become
  // "other", which leaves at most 30 boxes.
  if (group_size.size() > kMaxGroups) {
    std::vector<std::pair<std::string, std::uint64_t>> ranked(group_size.begin(), group_size.end());
    // Equal sizes are ordered by name, so the cut does not depend on how std::sort places ties.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::set<std::string> kept;
    for (size_t i = 0; i < kMaxGroups - 1; ++i) kept.insert(ranked[i].first);
    for (auto& [module, label] : label_of)
      if (!kept.contains(label)) label = "other";
  }
  // Built from the final labels, so folded groups are gone and "other" is present only if some
  // module carries it.
  std::set<std::string> groups;
  for (const auto& [module, label] : label_of) groups.insert(label);

  // The group of each module index, read once per module rather than per edge.
  std::vector<std::string> label_of_module(modules.names.size(), "other");
  for (std::size_t module = 0; module < modules.names.size(); ++module)
    if (auto found = label_of.find(modules.names[module]); found != label_of.end())
      label_of_module[module] = found->second;
  // A set of index pairs removes repeated calls before any label is compared.
  std::set<std::pair<std::int32_t, std::int32_t>> module_pairs;
  if (auto calls = graph.relation_index("CALLS")) {
    for (std::size_t i = 0; i < graph.edge_count(); ++i) {
      const ReportGraph::Edge edge = graph.edge(i);
      if (edge.relation != *calls) continue;
      const std::int32_t source = module_of_endpoint[edge.source];
      const std::int32_t target = module_of_endpoint[edge.target];
      if (source == kNoModule || target == kNoModule) continue;
      module_pairs.insert({source, target});
    }
  }
  std::set<std::pair<std::string, std::string>> pairs;
  for (const auto& [source, target] : module_pairs) {
    const std::string& from = label_of_module[source];
    const std::string& to = label_of_module[target];
    // Drops calls within one module as well as calls between two modules that ended up in the same
    // group.
    if (from != to) pairs.insert({from, to});
  }

  // One identifier per group. By its slug alone, two groups of one slug
  // ("api-core" and "api_core", or any two names written in a script
  // other than Latin, which all slug to "n") were one node in the picture:
  // two modules merged, the calls between them drawn as a loop.
  IdMap owners;
  std::map<std::string, std::string> id_of;
  for (const std::string& group : groups) {
    // The id is entered in owners before the next group asks for one, and it is moved away only
    // after serving as the key.
    std::string id = unique_id(group, owners);
    owners[id] = group;
    id_of[group] = mermaid_id(std::move(id));
  }
  std::string out = "graph LR\n";
  for (const std::string& group : groups) out += "  " + id_of[group] + "[" + bare_label(group) + "]\n";
  for (const auto& [from, to] : pairs) out += "  " + id_of[from] + " --> " + id_of[to] + "\n";
  return out;
}

// Only IMPORT nodes are refused as endpoints, so FILE nodes can place an edge in a module here,
// unlike in module_graph.
std::string import_graph(const ReportGraph& graph) {
  const FileModules modules = file_modules(graph);
  const std::vector<std::int32_t> module_of_endpoint =
      endpoint_modules(graph, modules, [](const mcp::KeptNode& node) { return node.node_type != "IMPORT"; });
  PairCounts pairs = count_pairs(graph, "IMPORTS", modules, module_of_endpoint);
  // Calls stand in when no import crosses a module border, even if there are imports inside
  // modules.
  if (pairs.empty()) pairs = count_pairs(graph, "CALLS", modules, module_of_endpoint);
  if (pairs.empty()) return "graph LR\n  empty[\"No import edges in graph\"]\n";

  std::set<std::string> module_names;
  for (const auto& [pair, count] : pairs) {
    module_names.insert(pair.first);
    module_names.insert(pair.second);
  }
  if (module_names.size() > kMaxGroups) {
    std::map<std::string, std::uint64_t> weight;
    // Each pair weighs on both its ends: a to b with 3 and b to c with 2 give a 3, b 5 and c 2.
    for (const auto& [pair, count] : pairs) {
      weight[pair.first] += count;
      weight[pair.second] += count;
    }
    std::vector<std::pair<std::string, std::uint64_t>> ranked(weight.begin(), weight.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::set<std::string> kept;
    // More than 30 names are present at this point and each has a weight, so the first 29 places
    // of ranked exist.
    for (size_t i = 0; i < kMaxGroups - 1; ++i) kept.insert(ranked[i].first);
    auto fold = [&](const std::string& module) { return kept.contains(module) ? module : std::string("other"); };
    PairCounts folded;
    for (const auto& [pair, count] : pairs) {
      std::string from = fold(pair.first), to = fold(pair.second);
      // Two modules folded together would point from "other" to itself, so that pair is left out.
      if (from == to) continue;
      // Several pairs can fold onto one key and must add up: x to a with 2 and y to a with 3
      // become "other" to a with 5.
      folded[{std::move(from), std::move(to)}] += count;
    }
    pairs = std::move(folded);
    module_names = std::move(kept);
    module_names.insert("other");
  }
  std::string out = "graph LR\n";
  for (const std::string& module : module_names)
    out += "  " + mermaid_id(safe_id(module)) + "[\"" + escape_label(module) + "\"]\n";
  for (const auto& [pair, count] : pairs) {
    out += "  " + mermaid_id(safe_id(pair.first));
    // A single edge is drawn as a plain arrow; from 2 on the count becomes its label, as in
    // "-->|2|".
    out += count >= 2 ? " -->|" + std::to_string(count) + "| " : std::string(" --> ");
    out += mermaid_id(safe_id(pair.second)) + "\n";
  }
  return out;
}

}  // namespace diagrams
