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

// The analysis passes' nodes (mcp::is_pass_node_type: control-flow blocks
// such as `if` and `return`, variables, parameters, tables ...) are in no
// listing and no count: a listing shows what a file defines. So are the
// walkers' inheritance markers ("A::extends::B"), records of a base.
struct FileFacts {
  // The file's nodes other than FILE, IMPORT and pass nodes, in list order.
  std::vector<std::uint32_t> listed;
  // The number of `listed` nodes.
  std::uint64_t symbols = 0;
  // FUNCTION and METHOD nodes; CLASS and STRUCT nodes.
  std::uint32_t functions = 0;
  std::uint32_t classes = 0;
  // The node types of `listed` (indexes into ListingFacts::types) with
  // their counts, in order of first use.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> listed_types;
  // The file's group (one file, keyed as file_listing_key shows it); none
  // for the nodes without a path.
  std::uint32_t group = UINT32_MAX;
};

struct ListingFacts {
  // By file index of the node list (see mcp::SnapshotNodes).
  std::vector<FileFacts> files;
  // The indexes of the files with a path, sorted by path (byte order).
  std::vector<std::uint32_t> sorted_files;
  // The FILE nodes with a path, in list order.
  std::vector<std::uint32_t> file_nodes;
  // The node types met in `listed` lists, as stored.
  std::vector<std::string_view> types;
  // Each group's key and its files in file index order.
  std::vector<std::string_view> group_keys;
  std::vector<std::vector<std::uint32_t>> group_files;
};

// The facts of every file of the tables' list, the files cut into
// `threads` ranges gathered side by side: the same facts whatever the
// number (listing_facts picks it by the list's size).
ListingFacts gather_listing_facts(const mcp::GraphTables& tables, std::size_t threads);

// The groups of the files with listed nodes whose path passes a filter,
// counted in one pass over the files (no node is visited): for each such
// group its listed nodes, and the listed nodes of each type.
struct GroupCounts {
  std::vector<std::uint32_t> groups;      // in order of first file
  std::vector<std::uint64_t> entries;     // by group index; 0 for the others
  std::vector<std::uint64_t> type_totals;  // by type index
};

// The path of the graph's file that a listing's `path` filter names
// exactly, written from the root with or without its "./"
// (`kernel/fork.c`); empty when it names none. Such a filter asks for that
// file alone: as the substring every other filter is, it would also take
// in each file whose path ends with it (`./arch/parisc/kernel/fork.c`).
std::string_view file_named_by(const mcp::SnapshotNodes& nodes, const ListingFacts& facts, std::string_view filter);

// Whether a file's path passes a listing's filter: the file the filter
// names (file_named_by's answer, `named`) alone, or else every path
// path_passes_filter lets through.
bool listing_passes(std::string_view file_path, std::string_view filter, std::string_view named);

GroupCounts count_groups(const mcp::SnapshotNodes& nodes, const ListingFacts& facts, std::string_view filter);

// The group's files with listed nodes whose path passes the filter.
std::vector<std::uint32_t> group_files_passing(const mcp::SnapshotNodes& nodes, const ListingFacts& facts,
                                               std::uint32_t group, std::string_view filter);

std::shared_ptr<const ListingFacts> listing_facts(const mcp::GraphTables& tables);

// The first `count` node indexes of the union of some files' `listed`
// lists, in list order: the listing of a group of files as a scan of the
// whole node list would meet them.
std::vector<std::uint32_t> first_listed(const ListingFacts& facts, const std::vector<std::uint32_t>& files,
                                        std::uint64_t count);

}  // namespace handlers_core
