// What a search by a piece of a name needs of the node list, and no more:
// the distinct names of the searchable nodes (neither FILE nor IMPORT, no
// inheritance marker), each with its nodes' kinds, files, first lines and
// places in the list's dump order. Kept in a file of its own beside the
// kept copy file (see search_names_file.h), an eighth of that file's
// size on the Linux tree, so that a restarted server whose list is still
// to be read (tens of seconds on a tree of ten million nodes, with no kept
// copy file) gives a search its whole answer: every match, counted and
// ranked as the list ranks them.
//
// A search reads the names (one pass over a buffer of distinct names) and
// then only the records of the names that match. Records are checked as
// they are read: a record pointing outside its tables makes the search
// fail rather than answer from a damaged file; and a load checks the
// digests of the whole content, so a damaged byte is never shown.
//
// Immutable once built or loaded; any number of threads may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mcp/flat_array.h"
#include "mcp/text_column.h"

namespace mcp {

class KeptCopyReader;
class KeptCopyWriter;
class SnapshotNodes;

class SearchNames {
 public:
  // One node a search found, as a line of its answer shows it.
  struct Found {
    std::string_view name;
    std::string_view node_type;  // as stored
    std::string_view lowered_type;
    std::string_view file_path;
    std::int64_t start_line = 0;
  };

  // The searchable nodes of a list (patched or not), in its dump order.
  static std::shared_ptr<const SearchNames> build(const SnapshotNodes& nodes);

  // Sections "search.*" of a file; and the names of a file, read from its
  // mapping, refused when its tables do not fit together.
  void save(KeptCopyWriter& writer) const;
  static base::Result<std::shared_ptr<const SearchNames>> load(const KeptCopyReader& reader);

  // The nodes whose lower-cased name contains `lowered_query` and whose
  // lower-cased kind is `type` (any kind for "all"), best first: the exact
  // name, then names beginning with the query, then the rest, the analysis
  // passes' nodes after every definition, each rank in dump order. As
  // indexes for `found`; an error when the file is damaged.
  base::Result<std::vector<std::uint32_t>> ranked(std::string_view lowered_query, std::string_view type) const;
  Found found(std::uint32_t record) const;

  std::size_t name_count() const { return names_.size(); }
  std::size_t node_count() const { return records_.size(); }

 private:
  SearchNames() = default;
  struct Record {
    std::uint32_t position = 0;  // in the list's dump order
    std::uint32_t type = 0;      // index into types_
    std::uint32_t file = 0;      // entry of files_
    std::int32_t start_line = 0;
  };
  struct NodeType {
    std::string stored;
    std::string lowered;
    bool pass = false;
  };
  void set_types(const std::vector<std::string>& stored);
  // The digests of every piece of the content, `types` being the kinds'
  // list as saved.
  std::vector<std::uint64_t> digests(std::string_view types) const;

  std::vector<NodeType> types_;
  TextColumn files_;
  // The distinct names as stored; the records of name n are
  // records_[name_starts_[n] .. name_starts_[n + 1]), in dump order.
  TextColumn names_;
  FlatArray<std::uint32_t> name_starts_;
  FlatArray<Record> records_;
  // The lower-cased forms of the names lower-casing changes, and those
  // names in ascending order; the other names are searched as they stand.
  TextColumn lowered_;
  FlatArray<std::uint32_t> lowered_name_of_;
};

}  // namespace mcp
