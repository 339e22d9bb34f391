// Name slices (see name_slice.h) read while a restarted server's first
// calls wait their second for the start-up index: the store reads of a
// heavily called name (twenty thousand callers) take most of a second on
// a large tree, which the call would otherwise add to that wait. A slice
// is handed to the call it was read for only while the graph is still at
// the generation it was read at: a start-up index that wrote files in
// that second makes the call read its slice again.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/call_graph.h"
#include "mcp/graph_snapshot.h"

namespace mcp {

class SlicesReadAhead {
 public:
  // Holds the slice of `name` in `direction` (its key and generation are
  // those it was read at). Only the newest few are held: a slice is read
  // ahead for a call that follows at once.
  void put(std::string name, CallDirection direction, GraphSnapshot slice);
  // The slice held for the name and direction, once; none when none is
  // held or it was read for another project or generation.
  std::optional<GraphSnapshot> take(std::string_view key, std::string_view name, CallDirection direction,
                                    std::uint64_t generation);

 private:
  struct Held {
    std::string name;
    CallDirection direction;
    GraphSnapshot slice;
  };
  std::mutex mutex_;
  std::vector<Held> held_;
};

}  // namespace mcp
