// What the listing tools (structure, map, table of contents, file listing)
// read of each file of the graph, derived once per set of graph tables and
// kept with them, so a listing call visits files, not nodes.
//
// A node with an empty path (the taint pass's synthetic sinks) belongs to
// no file: it is in no file's facts and no listing or count shows it.
//
// Immutable once built; safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "mcp/graph_tables.h"

namespace handlers_core {

struct FileFacts {
  // The file's nodes other than FILE and IMPORT nodes, in list order.
  std::vector<std::uint32_t> listed;
  // The number of its nodes other than FILE nodes.
  std::uint64_t symbols = 0;
  // FUNCTION and METHOD nodes; CLASS and STRUCT nodes.
  std::uint32_t functions = 0;
  std::uint32_t classes = 0;
  // The node types of `listed` with their counts, in order of first use.
  std::vector<std::pair<std::string_view, std::uint64_t>> listed_types;
};

struct ListingFacts {
  // By file index of the node list (see mcp::SnapshotNodes).
  std::vector<FileFacts> files;
  // The indexes of the files with a path, sorted by path (byte order).
  std::vector<std::uint32_t> sorted_files;
  // The FILE nodes with a path, in list order.
  std::vector<std::uint32_t> file_nodes;
};

std::shared_ptr<const ListingFacts> listing_facts(const mcp::GraphTables& tables);

// The first `count` node indexes of the union of some files' `listed`
// lists, in list order: the listing of a group of files as a scan of the
// whole node list would meet them.
std::vector<std::uint32_t> first_listed(const ListingFacts& facts, const std::vector<std::uint32_t>& files,
                                        std::uint64_t count);

}  // namespace handlers_core
