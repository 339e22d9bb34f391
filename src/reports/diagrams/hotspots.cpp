// The "hotspots" view: the 50 most-called symbols, each with up to three of
// its most frequent callers.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

// Upper bound on the symbols drawn as ranked nodes. Callers are added on top, so a diagram can
// hold up to 50 + 50 * 3 = 200 nodes.
constexpr size_t kMaxHot = 50;
constexpr size_t kMaxCallers = 3;

using Endpoint = ReportGraph::Endpoint;

}  // namespace

// Counts calls per callee, ranks the callees, then collects callers for the kept ones in a second
// pass, so no caller table is built for the rest. Without a CALLS relation or any counted call,
// the result is just the header line.
std::string call_hotspots(const ReportGraph& graph) {
  // A call counts when both ends are nodes and the callee is no file or import.
  auto counted_call = [&](const ReportGraph::Edge& edge, std::uint32_t calls) {
    if (edge.relation != calls || !graph.node_of(edge.source)) return false;
    const auto target = graph.node_of(edge.target);
    if (!target) return false;
    const std::string_view type = graph.node(*target).node_type;
    return type != "FILE" && type != "IMPORT";
  };
  // Indexed directly by endpoint, so it needs one slot per endpoint, including those that are not
  // nodes; these stay at zero.
  std::vector<std::uint64_t> call_count(graph.endpoint_count(), 0);
  const auto calls = graph.relation_index("CALLS");
  if (calls)
    for (std::size_t i = 0; i < graph.edge_count(); ++i)
      if (const ReportGraph::Edge edge = graph.edge(i); counted_call(edge, *calls)) ++call_count[edge.target];
  // Dereferences the node lookup unchecked, so pass only endpoints that counted_call has accepted,
  // as source or as target.
  auto name_of = [&](Endpoint endpoint) { return graph.node(*graph.node_of(endpoint)).name; };
  auto ranks_before = [&](Endpoint a, Endpoint b) {
    if (call_count[a] != call_count[b]) return call_count[a] > call_count[b];
    if (name_of(a) != name_of(b)) return name_of(a) < name_of(b);
    return graph.id(a) < graph.id(b);  // a stable picture for equal names
  };

  std::vector<Endpoint> hot;
  for (Endpoint endpoint = 0; endpoint < call_count.size(); ++endpoint)
    if (call_count[endpoint] > 0) hot.push_back(endpoint);
  const std::size_t kept = std::min(hot.size(), kMaxHot);
  // Only the kept front part gets ordered; with 2000 called symbols, the other 1950 stay unsorted
  // and the resize drops them.
  std::partial_sort(hot.begin(), hot.begin() + static_cast<std::ptrdiff_t>(kept), hot.end(), ranks_before);
  hot.resize(kept);
  const std::set<Endpoint> hot_set(hot.begin(), hot.end());

  // The callers of the hot symbols alone, in a second pass.
  std::unordered_map<Endpoint, std::unordered_map<Endpoint, std::uint64_t>> callers_of;
  if (calls && !hot.empty())
    for (std::size_t i = 0; i < graph.edge_count(); ++i)
      if (const ReportGraph::Edge edge = graph.edge(i); hot_set.contains(edge.target) && counted_call(edge, *calls))
        ++callers_of[edge.target][edge.source];

  IdMap ids;  // Mermaid id -> node name
  std::set<std::pair<std::string, std::string>> arrows;
  for (Endpoint hot_id : hot) {
    const std::string hot_name(name_of(hot_id));
    // The owner recorded for an identifier is the node name, so asking again for the same name
    // gives back the same identifier.
    const std::string mid = unique_id(hot_name, ids);
    ids[mid] = hot_name;

    std::vector<std::pair<Endpoint, std::uint64_t>> callers;
    // Self-calls raise a symbol's rank but draw no arrow. A symbol called only by itself therefore
    // appears as a node without edges.
    for (const auto& [caller, count] : callers_of[hot_id])
      if (caller != hot_id) callers.emplace_back(caller, count);
    std::sort(callers.begin(), callers.end(), [&](const auto& a, const auto& b) {
      if (a.second != b.second) return a.second > b.second;
      if (name_of(a.first) != name_of(b.first)) return name_of(a.first) < name_of(b.first);
      return graph.id(a.first) < graph.id(b.first);
    });
    // The cut must come between the two sorts: the first picks the most frequent callers, the
    // second puts the survivors in name order, which fixes the order in which identifiers are
    // handed out.
    if (callers.size() > kMaxCallers) callers.resize(kMaxCallers);
    std::stable_sort(callers.begin(), callers.end(),
                     [&](const auto& a, const auto& b) { return name_of(a.first) < name_of(b.first); });
    for (const auto& [caller, count] : callers) {
      const std::string caller_name(name_of(caller));
      std::string caller_mid;
      // A hot caller reuses the identifier already recorded for its name. If its own turn comes
      // later, the search finds nothing, unique_id assigns one now, and the later turn gets that
      // same one.
      if (hot_set.contains(caller)) {
        for (const auto& [id, name] : ids)
          if (name == caller_name) {
            caller_mid = id;
            break;
          }
      }
      if (caller_mid.empty()) caller_mid = unique_id(caller_name, ids);
      ids.try_emplace(caller_mid, caller_name);
      // The set drops repeated arrows and makes the output order independent of hash order.
      arrows.emplace(caller_mid, mid);
    }
  }
  std::string out = "graph LR\n";
  for (const auto& [id, name] : ids) out += "  " + mermaid_id(id) + "[" + bare_label(name) + "]\n";
  for (const auto& [from, to] : arrows) out += "  " + mermaid_id(from) + " --> " + mermaid_id(to) + "\n";
  return out;
}

}  // namespace diagrams
