// The store's whole-graph scans run on a thread of their own while the
// caller builds from their rows: reading a row (SQLite's decoding) and
// building from it (interning and hashing ten million ids) then overlap,
// and a read of the Linux tree takes about the time of the slower of the
// two instead of both. The rows cross in batches of copied texts; a few
// batches at most are held at once, so the memory stays that of the build.
#pragma once

#include <functional>
#include <memory>

#include "backend/backend.h"
#include "base/error.h"

namespace reports {

using NodeVisit = std::function<void(const backend::NodeView&)>;
using EdgeVisit = std::function<void(const backend::EdgeView&)>;

class PipedScans {
 public:
  // Starts scanning every node, then every edge, of `graph`, which must
  // outlive this object and is used by no other thread meanwhile.
  explicit PipedScans(const backend::Backend& graph);
  // Stops the scan if it still runs, and waits for its thread.
  ~PipedScans();
  PipedScans(const PipedScans&) = delete;
  PipedScans& operator=(const PipedScans&) = delete;

  // Hands every node, in the scan's order, to `visit` on this thread;
  // the scan's error if it failed. Called once, before `edges`.
  base::Status nodes(const NodeVisit& visit);
  // The same for the edges, once the nodes are taken.
  base::Status edges(const EdgeVisit& visit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace reports
