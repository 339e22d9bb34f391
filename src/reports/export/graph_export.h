// `cvn export` and `cvn import`: a project's code graph as one JSON file
// and back. The embedded store exports the "1.1" document (nodes, edges,
// documents and the static diagram views); the graph service the
// `reports::GraphExport` document ("1.0"), which `cvn import` loads into a
// graph of the service. A failing read or query never leaves a file, and
// the file is written through a temporary sibling, so an export is either
// whole or absent.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/graph_service/redis_connection.h"
#include "base/atomic_file.h"
#include "base/error.h"
#include "mcp/graph_snapshot_nodes.h"
#include "records/json_writer.h"
#include "reports/graph_export_records.h"

namespace graph_export {

// GRAPH.QUERY <graph> <statement> on an open connection: the reply, or the
// connection's error (an error reply of the service included).
base::Result<backend::ReplyValue> graph_query(const backend::RedisConnection& connection, std::string_view graph,
                                              std::string_view statement);

// The body of `cvn export [PATH] [--output OUTPUT]`.
base::Status export_graph(const std::filesystem::path& project, const std::optional<std::filesystem::path>& output);

struct ImportTarget {
  std::string host = "localhost";
  std::uint16_t port = 6381;
};

// The body of `cvn import INPUT [--graph-name NAME]`.
base::Status import_graph(const std::filesystem::path& input, const std::optional<std::string>& graph_name,
                          const ImportTarget& target);

// Appends one member of the export's top-level object whose value is an
// array of `count` objects, `element(out, index)` appending each as the
// pretty writer puts it at the array's depth (from its "{" to its "}"):
// the bytes the pretty writer gives for the whole array at that depth,
// formatted `rows_per_chunk` elements at a time on a few threads and
// written chunk by chunk, so the array is never held whole.
base::Status append_array_member(base::AtomicFileWriter& file, std::string_view name, std::size_t count,
                                 const std::function<void(std::string&, std::size_t)>& element,
                                 std::size_t rows_per_chunk = 50'000);

// One element of the "edges" and of the "nodes" array as above: the text
// the pretty writer gives for the row's object, keys in ascending order,
// written directly since the export formats tens of millions of them.
void append_edge_row(std::string& out, std::int64_t call_line, std::string_view relation, std::string_view source,
                     std::string_view target);
void append_node_row(std::string& out, const mcp::KeptNode& node);

// The statements an import sends for one node and one edge.
std::string node_statement(const reports::ExportedNode& node);
std::string edge_statement(const reports::ExportedEdge& edge);

// Text and integer of a reply value as the export reads them.
std::string value_as_string(const backend::ReplyValue& value);
std::int64_t value_as_i64(const backend::ReplyValue& value);

}  // namespace graph_export
