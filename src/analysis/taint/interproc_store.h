// What the cross-file taint pass needs of the stored graph, and nothing
// more: the stored file paths, removal of the previous run's edges, and
// writes of nodes and edges.
//
// The embedded store maps each member onto its own operation of the same
// name (the file listing onto a read of the code nodes' file paths); values
// pass as values, so any quoting happens inside the store. The graph
// service has no implementation: the pass does not run there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "parse/code_records.h"

namespace taint {

class InterprocStore {
 public:
  virtual ~InterprocStore() = default;

  // The file paths that stored code nodes carry, the empty path left out;
  // duplicates and order do not matter.
  virtual base::Result<std::vector<std::string>> stored_file_paths() = 0;
  // Removes the edges an earlier run of the pass wrote: the TAINTS edges
  // into sink nodes (ids "sink:...") whose target_name equals
  // `target_name`. Any other edge stays, whatever its target name (a call
  // to a function of that name keeps its edge). The number of edges
  // removed (0 when the removal failed).
  virtual std::size_t delete_pass_edges(std::string_view target_name) = 0;
  virtual base::Status put_nodes(const std::vector<parser::CodeNode>& nodes) = 0;
  virtual base::Status put_edges(const std::vector<parser::CodeEdge>& edges) = 0;
};

}  // namespace taint
