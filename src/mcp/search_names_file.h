// The file of search names (search_names.h) kept beside the kept copy
// file: written from a node list read whole, through a temporary sibling
// and a rename, for the store's write stamp of that moment, and read only
// while the store still bears that stamp. A server restarted on an
// unchanged graph then answers a search in full from it while the node
// list is still to be read, with or without the kept copy file; a file
// written for another stamp, another program version, or damaged, is not
// read, and the search answers as it would with no file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "mcp/search_names.h"

namespace backend {
class Backend;
}

namespace mcp {

struct McpServerState;

// Beside the embedded store's file; none on the graph service or a store
// without a file.
std::optional<std::filesystem::path> search_names_path(const backend::Backend& graph);

// Whether the file at `path` was written by this program for `stamp`.
bool search_names_file_matches(const std::filesystem::path& path, std::string_view stamp);

// Writes the search names of `nodes` to `path` for `stamp`; the file
// appears whole or not at all. The caller makes sure the list shows the
// store at that stamp.
base::Status write_search_names_file(const std::filesystem::path& path, const SnapshotNodes& nodes,
                                     std::string_view stamp);

// The search names of the file written for the server's own store as it
// is now; none on the graph service, with no such file, and for a damaged
// one (logged). Loaded once per stamp and kept while the stamp holds.
std::shared_ptr<const SearchNames> current_search_names(McpServerState& state);

// Lets go of the pages of the loaded file this process has read, which
// stay in the system's file cache: a search reads most of the file, and a
// server would otherwise count it in its memory while it builds its copies
// beside. With `forget`, of the loaded names too, once the node list
// answers the searches.
void let_go_of_search_names(bool forget);

}  // namespace mcp
