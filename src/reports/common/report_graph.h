// The whole code graph as the report commands read it (`cvn diagrams`,
// `cvn export`), held once in compact form: the navigation tools' node list
// and graph tables (every text in one buffer per column, edges as indexes
// into one table of ids) and the edges' call lines beside them.
//
// Built from the store's streamed scans, so no row is ever held as a set
// of strings: on a graph of ten million nodes the rows as records took
// about seven times the memory of these arrays, and each view kept a hash
// map of its own over every id besides. Rows keep the order of the dumps
// (`Backend::all_nodes`, `Backend::all_edges`); an id that several nodes
// bear (only the graph service can hold such) means its last node, as a
// map filled in dump order would.
//
// Read-only once built: any number of threads may read one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "mcp/flat_array.h"
#include "mcp/graph_tables.h"

namespace reports {

// What `cvn diagrams` and `cvn export` answer for a graph without a node:
// nothing is indexed yet, and a picture or a backup of nothing would be
// reported as made. `command` is the command to run again ("cvn export").
base::Error nothing_indexed(const std::filesystem::path& project, std::string_view command);

class ReportGraph {
 public:
  using Endpoint = std::uint32_t;

  // The graph of an open backend, from its scans; a failed scan says
  // which ("failed to query graph nodes — has the project been indexed?",
  // "failed to query graph edges") above its cause. The store's own counts
  // come with the scans (stored_counts), which step through every row.
  static base::Result<ReportGraph> read(const backend::Backend& graph);
  // The same over rows in hand (tests, small graphs).
  static ReportGraph from_rows(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges);

  // ---- Nodes, in dump order ----
  std::size_t node_count() const { return nodes().size(); }
  mcp::KeptNode node(std::size_t index) const { return nodes().node(index); }
  // The node's file as an index into the distinct paths (see file_path).
  std::size_t file_of(std::size_t node) const { return nodes().file_index_of(node); }
  std::size_t file_count() const { return nodes().file_count(); }
  std::string_view file_path(std::size_t file) const { return nodes().file_path(file); }
  Endpoint endpoint_of_node(std::size_t node) const { return tables_->endpoint_of_node(node); }

  // ---- Edges, in dump order ----
  struct Edge {
    Endpoint source = 0;
    Endpoint target = 0;
    std::uint32_t relation = 0;  // index into relation()
  };
  std::size_t edge_count() const { return tables_->edges().size(); }
  Edge edge(std::size_t index) const {
    const auto& kept = tables_->edges()[index];
    return {static_cast<Endpoint>(kept.source), static_cast<Endpoint>(kept.target),
            static_cast<std::uint32_t>(kept.relation)};
  }
  std::int64_t call_line(std::size_t edge) const { return call_lines_[edge]; }
  // The rows the store's tables held when read, those the graph leaves out
  // (a cell of another kind) included: what the store's own count gives.
  const backend::GraphCounts& stored_counts() const { return stored_counts_; }
  std::string_view relation(std::uint32_t index) const { return tables_->relations()[index]; }
  // The relation's index, or none when no edge bears it.
  std::optional<std::uint32_t> relation_index(std::string_view relation) const {
    return tables_->relation_index(relation);
  }

  // ---- Ids: every distinct node id and edge end ----
  std::size_t endpoint_count() const { return tables_->endpoint_count(); }
  std::string_view id(Endpoint endpoint) const { return tables_->endpoint(endpoint).id; }
  // The last node bearing the id; none for an id only edges name.
  std::optional<std::uint32_t> node_of(Endpoint endpoint) const { return tables_->endpoint(endpoint).last_node; }

  // The compact tables themselves, for an analysis that reads them whole.
  const mcp::GraphTables& tables() const { return *tables_; }

 private:
  ReportGraph() = default;
  const mcp::SnapshotNodes& nodes() const { return tables_->nodes(); }

  std::shared_ptr<const mcp::GraphTables> tables_;
  mcp::FlatArray<std::int64_t> call_lines_;
  backend::GraphCounts stored_counts_;
};

}  // namespace reports
