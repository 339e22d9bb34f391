// The bounded graph document; see bounded_graph_view.h.
#include "reports/server/bounded_graph_view.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "parse/code_records.h"
#include "parse/line_base.h"
#include "records/json_writer.h"
#include "reports/graph_view_record.h"

namespace server {
namespace {

// A count per id, kept by a 64-bit digest of the id in one open-addressed
// table: a large project lists millions of nodes and edges, and a map of
// their id texts cost more than reading them from the store. Two ids with
// one digest (about one in 10^7 for two million ids) share a count, which
// changes only which nodes are drawn.
class CountsById {
 public:
  static std::uint64_t digest(std::string_view id) {
    const std::uint64_t value = std::hash<std::string_view>{}(id);
    return value == 0 ? 1 : value;  // 0 marks an empty slot
  }
  // The count of `id`, made (at zero) when it is not there yet.
  std::uint32_t& at(std::string_view id) {
    if ((used_ + 1) * 2 > keys_.size()) grow();
    const std::uint64_t key = digest(id);
    std::size_t slot = key & (keys_.size() - 1);
    while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & (keys_.size() - 1);
    if (keys_[slot] == 0) {
      keys_[slot] = key;
      ++used_;
    }
    return counts_[slot];
  }
  const std::uint32_t* find(std::string_view id) const {
    if (keys_.empty()) return nullptr;
    const std::uint64_t key = digest(id);
    for (std::size_t slot = key & (keys_.size() - 1);; slot = (slot + 1) & (keys_.size() - 1)) {
      if (keys_[slot] == key) return &counts_[slot];
      if (keys_[slot] == 0) return nullptr;
    }
  }

 private:
  void grow() {
    std::vector<std::uint64_t> keys(std::max<std::size_t>(1024, keys_.size() * 2), 0);
    std::vector<std::uint32_t> counts(keys.size(), 0);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == 0) continue;
      std::size_t slot = keys_[i] & (keys.size() - 1);
      while (keys[slot] != 0) slot = (slot + 1) & (keys.size() - 1);
      keys[slot] = keys_[i];
      counts[slot] = counts_[i];
    }
    keys_ = std::move(keys);
    counts_ = std::move(counts);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> counts_;
  std::size_t used_ = 0;
};

// A node that may be sent, with what the document needs of it.
struct Kept {
  std::uint32_t degree = 0;
  std::size_t order = 0;  // place in the store's listing
  std::string id, name, type, file_path;
  std::int64_t start_line = 0, end_line = 0;
};

// The better of two nodes to draw: more edges, then earlier in the store.
bool better(const Kept& a, const Kept& b) { return a.degree != b.degree ? a.degree > b.degree : a.order < b.order; }

bool passes(const backend::NodeView& node, const GraphViewBound& bound) {
  if (!bound.type.empty() && node.node_type != bound.type) return false;
  if (bound.search.empty()) return true;
  return base::ascii_lower(node.name).find(bound.search) != std::string::npos;
}

}  // namespace

base::Result<GraphViewBound> parse_graph_bound(const std::string& limit, std::string type, std::string search) {
  const bool digits = !limit.empty() && limit.size() <= 6 &&
                      std::all_of(limit.begin(), limit.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::size_t value = digits ? std::stoul(limit) : 0;
  if (value < 1 || value > kMaxGraphLimit)
    return base::fail("limit must be a whole number from 1 to {}, not '{}'", kMaxGraphLimit, limit);
  return GraphViewBound{.limit = value, .type = std::move(type), .search = base::ascii_lower(search)};
}

base::Result<std::optional<std::string>> known_graph_type(const backend::Backend& graph, std::string_view asked) {
  const auto held = [&](std::string_view type) -> base::Result<bool> {
    auto first = graph.first_nodes_of_type(type, 1);
    if (!first) return base::fail(first.error().context(fmt::format("could not look up node type '{}'", type)));
    return !first->empty();
  };
  auto as_given = held(asked);
  if (!as_given) return std::unexpected(as_given.error());
  if (*as_given) return std::string(asked);
  const std::string upper = base::ascii_upper(asked);
  const auto& labels = parser::node_kind_labels();
  if (std::find(labels.begin(), labels.end(), upper) != labels.end()) return upper;
  // The passes that add nodes of their own store some kinds in lower case
  // ("block", "taint_sink").
  for (const std::string& spelling : {upper, base::ascii_lower(asked)}) {
    if (spelling == asked) continue;
    auto found = held(spelling);
    if (!found) return std::unexpected(found.error());
    if (*found) return spelling;
  }
  return std::nullopt;
}

std::string unknown_graph_type_message(std::string_view asked) {
  std::string known;
  for (std::string_view label : parser::node_kind_labels()) {
    if (!known.empty()) known += ", ";
    known += label;
  }
  return fmt::format("unknown node type '{}': the graph holds no node of it; known types are {}", asked, known);
}

std::string no_graph_text(const std::string& path) {
  return fmt::format("This project has no graph yet: nothing of it is indexed. Run `cvn watch {}` to index it and "
                     "keep it current (or open it in your AI client, whose MCP server indexes it on first run); "
                     "this page shows the graph as soon as it holds one.",
                     path);
}

std::string with_no_graph_note(std::string document, const std::string& path) {
  if (document.empty() || document.back() != '}') return document;
  document.pop_back();  // the closing brace, put back below
  document += ",\"no_graph\":";
  records::append_escaped(document, no_graph_text(path));
  document += '}';
  return document;
}

base::Result<std::string> build_bounded_graph_document(const backend::Backend& graph, const GraphViewBound& bound) {
  // Three readings of the store: the edges for every node's count of
  // them, the nodes (keeping the best `limit` of those that pass in a
  // heap, never all of them), then the edges among the kept nodes.
  reports::GraphViewStats stats;
  CountsById degree;
  auto counted = graph.scan_all_edges([&](const backend::EdgeView& edge) {
    ++stats.total_edges;
    ++degree.at(edge.source);
    ++degree.at(edge.target);
  });
  if (!counted) return std::unexpected(counted.error());

  std::vector<Kept> kept;  // a heap whose top is the worst kept node
  kept.reserve(bound.limit + 1);
  std::uint64_t matched = 0;
  auto listed = graph.scan_all_nodes([&](const backend::NodeView& node) {
    const std::size_t order = stats.total_nodes++;
    if (node.node_type == "FILE") ++stats.files;
    if (node.node_type == "CLASS") ++stats.classes;
    if (node.node_type == "METHOD") ++stats.methods;
    if (node.node_type == "FUNCTION") ++stats.functions;
    if (!passes(node, bound)) return;
    ++matched;
    const std::uint32_t* found = degree.find(node.id);
    Kept candidate{.degree = found != nullptr ? *found : 0, .order = order};
    if (kept.size() == bound.limit && !better(candidate, kept.front())) return;
    candidate.id = node.id;
    candidate.name = node.name;
    candidate.type = node.node_type;
    candidate.file_path = node.file_path;
    candidate.start_line = graph::display_line(node.start_line, node.node_type);
    candidate.end_line = graph::display_line(node.end_line, node.node_type);
    kept.push_back(std::move(candidate));
    std::push_heap(kept.begin(), kept.end(), better);
    if (kept.size() > bound.limit) {
      std::pop_heap(kept.begin(), kept.end(), better);
      kept.pop_back();
    }
  });
  if (!listed) return std::unexpected(listed.error());

  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.order < b.order; });
  reports::GraphViewWriter writer;
  CountsById sent;
  for (const Kept& node : kept) {
    // A node listed twice is sent once.
    if (sent.at(node.id)++ > 0) continue;
    writer.node(node.id, node.name, node.type, node.file_path, node.start_line, node.end_line);
  }
  auto joined = graph.scan_all_edges([&](const backend::EdgeView& edge) {
    if (sent.find(edge.source) != nullptr && sent.find(edge.target) != nullptr)
      writer.edge(edge.source, edge.target, edge.relation);
  });
  if (!joined) return std::unexpected(joined.error());
  std::string document = std::move(writer).finish_part(stats, matched);
  if (bound.by_default && matched > kept.size()) {
    document.pop_back();  // the closing brace, put back below
    document += fmt::format(
        ",\"truncated\":true,\"limit\":{},\"more\":\"{} of {} nodes are sent, the most connected: ask "
        "/api/graph?limit=N (1 to {}) for another number, with type=KIND and q=PART-OF-A-NAME to choose which\"}}",
        bound.limit, kept.size(), matched, kMaxGraphLimit);
  }
  return document;
}

}  // namespace server
