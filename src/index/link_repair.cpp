// Bringing back lost links across files; see link_repair.h.
#include "index/link_repair.h"

#include <fmt/format.h>

#include "base/output.h"
#include "store/datalog_store.h"

namespace indexing {

// False only when an embedded store answers that calls are not recorded. The error test comes
// first because a failed result has no value to read.
bool links_are_recorded(const backend::Backend& backend) {
  datalog_store::DatalogStore* store = backend.embedded_store();
  if (store == nullptr) return true;
  auto recorded = store->links_recorded();
  return !recorded || *recorded;
}

bool relink_if_links_lost(const backend::Backend& backend, const backend::GraphCounts& counts,
                          const IndexState& state, std::uint64_t removed_as_due) {
  datalog_store::DatalogStore* store = backend.embedded_store();
  // A negative count is turned away before the cast below, which would make it a huge unsigned
  // number.
  if (store == nullptr || state.edge_count == 0 || counts.edges < 0) return false;
  const std::uint64_t held = static_cast<std::uint64_t>(counts.edges);
  // With 100 edges recorded and 10 removed as due, 90 held is no loss, while 89 is. Adding on the
  // left avoids an unsigned subtraction that could wrap.
  if (held + removed_as_due >= state.edge_count) return false;
  base::write_stderr(fmt::format(
      "Graph holds {} edges, {} fewer than the last index left: linking every call and base across files again\n",
      counts.edges, state.edge_count - held));
  // True is returned only once the marking has succeeded; a failure is reported and counts as no
  // relinking.
  if (auto marked = store->mark_all_links_due(); !marked) {
    base::write_stderr(fmt::format("Marking the graph's links for relinking failed: {}\n", marked.error().message()));
    return false;
  }
  return true;
}

}  // namespace indexing
