// The callers and callees tools' call graph: for each symbol, named by its
// (name, file path), the sites that call it and the sites it calls, each
// site a node of the node list it was built from and the call's line.
//
// A few flat arrays of plain records per direction (a sorted key array,
// offsets and a sites array), so that a graph of millions of edges costs no
// per-site string and can be written to a kept copy file and used straight
// from its mapping at the next start. Keys stand in the byte order of
// (name, file path); within a key the sites are stored as they came (the
// edge scan's order in a whole build, another in a patch) and answered in
// the order of order_call_sites, which no way of making the graph changes.
// Every text a lookup answers with is read from the node list, which
// the caller passes in and must be the one the graph was built from (or,
// for a loaded graph, checked against).
//
// Immutable once built or loaded: any number of threads may read one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/graph_store.h"
#include "base/error.h"
#include "mcp/flat_array.h"
#include "mcp/graph_snapshot_nodes.h"

namespace mcp {

class KeptCopyReader;
class KeptCopyWriter;

// Hands every CALLS edge to the visit, in dump order (a Backend's
// scan_call_edges).
using CallEdgeScan = std::function<base::Status(const std::function<void(const backend::CallEdgeView&)>&)>;

// One site of a symbol: the node at the other end of the call (its name,
// file and start line are the site's) and the line of the call.
struct CallSiteRecord {
  std::uint32_t node = 0;
  std::int32_t call_line = 0;
};

enum class CallDirection { callers, callees };

// Puts one direction's sites in the order every answer lists them, so that
// a graph built whole, patched after an edit or loaded from a kept copy
// answers alike: by the file of the asked definition (sites of one name in
// several files stay grouped by it); then callers by their file and the
// line of the call, top to bottom as a reader meets the calls (a file's or
// a class body's own call at its line, not at the file's first), and
// callees by the line of the call, the order the body makes its calls;
// then by the other end's file, start line and name, so that no two
// distinct sites tie.
void order_call_sites(CallDirection direction, std::vector<backend::CallSite>& sites);

// The node kinds a CALLS edge joins in the call graph: callables call and
// are called, types are called (constructed) and may call, and a file
// calls from its top level (a script's `main()`, a static initialiser).
bool is_callable_label(std::string_view label);
bool is_type_label(std::string_view label);
bool is_file_label(std::string_view label);

struct IndexPatch;

// One direction of the call graph.
class CallIndex {
 public:
  CallIndex() = default;

  std::size_t key_count() const { return keys_.size(); }
  std::size_t site_count() const { return sites_.size(); }

  // The sites of every key named `name` (byte-exactly) whose file matches
  // the hint (see mcp::file_matches_hint), in order_call_sites' order; a
  // site equal to one already taken (same name, file, start line and call
  // line) is dropped.
  std::vector<backend::CallSite> sites_named(const SnapshotNodes& nodes, std::string_view name,
                                             std::string_view file_hint) const;
  // The distinct key names that qualify `name` with a scope ("Class::name",
  // "module.name"), in key order: a C++ method defined out of its class is
  // stored under its qualified name.
  std::vector<std::string_view> names_qualifying(const SnapshotNodes& nodes, std::string_view name) const;
  // The sites of the key (name, file path), in order_call_sites' order; none
  // without such a key.
  std::optional<std::vector<backend::CallSite>> sites_of(const SnapshotNodes& nodes, std::string_view name,
                                                         std::string_view file_path) const;

 private:
  friend class CallGraph;
  friend struct IndexPatch;
  // The sites of each key named `name`, keys in (name, file) order, sites
  // as stored: the lookups above read them through here.
  std::vector<std::pair<std::string_view, std::vector<CallSiteRecord>>> sites_by_file(const SnapshotNodes& nodes,
                                                                                      std::string_view name) const;
  CallIndex(FlatArray<std::uint32_t> keys, FlatArray<std::uint64_t> offsets, FlatArray<CallSiteRecord> sites)
      : keys_(std::move(keys)), offsets_(std::move(offsets)), sites_(std::move(sites)) {}
  CallIndex&& towards(CallDirection direction) && {
    direction_ = direction;
    return std::move(*this);
  }
  // The keys of `name`: [first, last) positions in keys_.
  std::pair<std::size_t, std::size_t> keys_named(const SnapshotNodes& nodes, std::string_view name) const;
  backend::CallSite site_at(const SnapshotNodes& nodes, const CallSiteRecord& site) const;
  void save(KeptCopyWriter& writer, std::string_view prefix) const;
  static base::Result<CallIndex> load(const KeptCopyReader& reader, std::string_view prefix,
                                      const SnapshotNodes& nodes);

  FlatArray<std::uint32_t> keys_;     // a node bearing each key's name and file
  FlatArray<std::uint64_t> offsets_;  // key k's sites are [offsets_[k], offsets_[k + 1])
  FlatArray<CallSiteRecord> sites_;
  // Whose sites these are (the outer callers' index is one of callers):
  // what order_call_sites orders the answers by.
  CallDirection direction_ = CallDirection::callers;
  // Set in an index patched over another (see CallGraph::patched), whose
  // own arrays above are then empty.
  std::shared_ptr<const IndexPatch> patch_;
};

class CallGraph {
 public:
  CallGraph() = default;

  // The call graph of the node list and the scanned CALLS edges. An edge
  // joins the callable (FUNCTION, METHOD, ROUTE) and type (CLASS, STRUCT,
  // INTERFACE, TRAIT, ENUM) nodes of its ends, an id meaning its last such
  // node. A callee that is a "call_" placeholder stands for the one
  // callable whose lower-cased name is the placeholder's name, else for
  // the one callable of a lower-cased name that follows a "_" of it (the
  // first such name in byte order). Only callables are callers; a type is
  // a caller's callee and may have callees of its own. The calls made
  // outside any callable (a class body's, a file's top level) are kept
  // apart, in `outer_callers`: who asks for a function's callers is to
  // learn of them too, while the callers index stays that of callables.
  static base::Result<CallGraph> build(const SnapshotNodes& nodes, const CallEdgeScan& edges);

  // Adds the graph's sections (all named "calls.*") to the writer, which
  // holds views of this graph's arrays until it has written them.
  void save(KeptCopyWriter& writer) const;
  // The graph a kept copy holds, its arrays used straight from the
  // mapping. Every node index, offset and the key order are checked
  // against `nodes` (the node list kept beside it), so a damaged copy is
  // an error, never a read out of range.
  static base::Result<CallGraph> load(const KeptCopyReader& reader, const SnapshotNodes& nodes);

  // Reads the CALLS edges going out of the source ids or into the target
  // ids, in dump order (a Backend's call_edges_touching).
  using EdgeRead = std::function<base::Result<std::vector<backend::CallEdgeRow>>(const std::vector<std::string>&,
                                                                                 const std::vector<std::string>&)>;
  // The call graph of `nodes` (a list patched from the one `base` was
  // built over, or that list itself) once the outgoing CALLS edges of
  // `relinked_callers` (ids) were replaced too, answering as a build over
  // the whole graph would: the base's sites that touch no patched node and
  // no relinked caller, with the edges into and out of the patched nodes
  // and out of the relinked callers read back. An error when the edges
  // read back hold a call placeholder of an older store (whose target
  // depends on every name of the graph): then build it whole.
  static base::Result<CallGraph> patched(std::shared_ptr<const CallGraph> base, const SnapshotNodes& nodes,
                                         const std::set<std::string>& relinked_callers, const EdgeRead& read_edges);
  bool is_patched() const { return base_ != nullptr; }

  const CallIndex& callers() const { return callers_; }
  const CallIndex& callees() const { return callees_; }
  // For each callee, the types and files that call it outside any callable.
  const CallIndex& outer_callers() const { return outer_callers_; }
  const CallIndex& index(CallDirection direction) const {
    return direction == CallDirection::callers ? callers_ : callees_;
  }

 private:
  std::uint64_t node_count_ = 0;  // of the node list it was built over
  CallIndex callers_;
  CallIndex callees_;
  CallIndex outer_callers_;
  std::shared_ptr<const CallGraph> base_;  // what a patched graph's indexes read through
};

}  // namespace mcp
