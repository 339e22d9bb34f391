// The edges the dead-code analysis follows (CALLS, HAS_METHOD, EXTENDS,
// IMPLEMENTS, USES_TYPE), each end a number into the node list the
// analysis judges: twelve bytes an edge where a row of three strings took
// about two hundred. A large C tree has millions of these edges, and the
// rows were much of what the analysis held.
//
// An end no listed node bears is kept by its id (in `outside`) where a
// reader of the relation looks at it (HAS_METHOD, EXTENDS, IMPLEMENTS); a
// call or type use whose target no listed node bears is dropped, since
// nothing is judged through it (only the fact that some call exists is
// kept), and such a call's unlisted source stands as `kNoNode`.
//
// Immutable once read; views into the node list, which must outlive it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "mcp/graph_tables.h"

namespace handlers_quality {

class DeadCodeEdges {
 public:
  enum class Relation : std::uint8_t { calls, has_method, extends, implements, uses_type };
  static constexpr std::uint32_t kNoNode = 0xffffffffu;
  struct Edge {
    std::uint32_t source = kNoNode, target = kNoNode;
    Relation relation = Relation::calls;
  };

  // From rows already read (the rows of other relations are passed over).
  static DeadCodeEdges from_rows(const std::vector<backend::NodeView>& nodes, const std::vector<backend::EdgeRow>& rows);
  // Straight from the store's edge scan, with no row copied, in the order
  // edges_of gives them.
  static base::Result<DeadCodeEdges> read(const backend::Backend& graph, const std::vector<backend::NodeView>& nodes);
  // From the kept graph tables' edges, in their (the scan's) order, over
  // `nodes`: the tables' own nodes but the passes', in list order. The same
  // edges read gives of the same graph, without a scan of the store or a
  // map of every id.
  static DeadCodeEdges from_tables(const mcp::GraphTables& tables, const std::vector<backend::NodeView>& nodes);

  const std::vector<Edge>& edges() const { return edges_; }
  // The id of an end (an `outside` one's too); never asked of kNoNode.
  std::string_view id(std::uint32_t end) const {
    return end < nodes_->size() ? (*nodes_)[end].id : std::string_view(outside_[end - nodes_->size()]);
  }
  // The listed node of an end, or null for one no listed node bears.
  const backend::NodeView* node(std::uint32_t end) const { return end < nodes_->size() ? &(*nodes_)[end] : nullptr; }
  // Whether some CALLS edge exists, listed ends or not.
  bool any_call() const { return any_call_; }
  // Whether some CALLS edge joins two listed nodes of different files.
  bool any_cross_file_call() const;
  // The EXTENDS edges as rows, for a reader taking rows.
  std::vector<backend::EdgeRow> extends_rows() const;
  // For each listed node, whether an edge of `relation` ends at its id:
  // flags by number, where a set of the ended ids cost a hash of each whole
  // id (seconds on a tree of millions of nodes). Nodes that share an id
  // share the flag, as a lookup by id gave it.
  std::vector<char> ends_by_node(Relation relation) const;

 private:
  explicit DeadCodeEdges(const std::vector<backend::NodeView>& nodes) : nodes_(&nodes) {}
  // Where two listed nodes bear one id, edges end at the later: each listed
  // node's number for its id. Empty while every id is borne once.
  void set_bearers(std::vector<std::uint32_t> bearers) { bearers_ = std::move(bearers); }

  const std::vector<backend::NodeView>* nodes_;
  std::vector<Edge> edges_;
  std::deque<std::string> outside_;
  std::vector<std::uint32_t> bearers_;
  bool any_call_ = false;
};

}  // namespace handlers_quality
