// The node list the symbol tools look names up in for one call: on the
// embedded store the one kept with the server's graph snapshot (rebuilt
// only when the graph generation or the project moves), so a call no
// longer dumps every stored node; on the graph service, whose dump is cut
// at 2000 rows and which other clients may write, a fresh dump per call.
// Either way the lookups are those of `mcp::SnapshotNodes`, so both give
// the answers of a scan over the rows in their order.
//
// The snapshot or the Backend stays locked (shared side) as long as the
// returned value lives, so a project switch waits for the call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/graph_snapshot_nodes.h"
#include "mcp/server_state.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {

class SymbolNodes {
 public:
  SymbolNodes(std::shared_lock<std::shared_mutex> snapshot_lock, std::optional<BackendAccess> backend,
              std::shared_ptr<const mcp::SnapshotNodes> nodes)
      : snapshot_lock_(std::move(snapshot_lock)), backend_(std::move(backend)), nodes_(std::move(nodes)) {}

  const mcp::SnapshotNodes& operator*() const { return *nodes_; }
  const mcp::SnapshotNodes* operator->() const { return nodes_.get(); }
  // The list itself, for a caller that keeps it past the lock (it never
  // changes once built).
  std::shared_ptr<const mcp::SnapshotNodes> shared() const { return nodes_; }
  // The Backend this value keeps locked (a dump of the graph service),
  // else null: a read while this lives goes through it, never a second
  // lock of the same side.
  const backend::Backend* held_backend() const { return backend_ ? backend_->backend.get() : nullptr; }

 private:
  std::shared_lock<std::shared_mutex> snapshot_lock_;
  std::optional<BackendAccess> backend_;
  std::shared_ptr<const mcp::SnapshotNodes> nodes_;
};

// The node list for this call; the no-backend text or the Backend's
// failure message as error text (a failed snapshot rebuild falls back on
// a dump of its own, so the errors are those of `Backend::all_nodes`).
std::expected<SymbolNodes, std::string> symbol_nodes(mcp::McpServerState& state);

// Every node but the analysis passes' (the definitions the whole-graph
// tools read), in dump order as the store's scan gives them, viewed in the
// node list `list` holds: a fresh copy of them from the store stood beside
// that list for each such call. None when no list is to be had (symbol_nodes
// failed): the caller reads the store then. Take it before the Backend's
// lock, in the symbol tools' lock order.
struct KeptDefinitions {
  std::shared_ptr<const mcp::SnapshotNodes> list;
  std::vector<backend::NodeView> nodes;
};
std::optional<KeptDefinitions> kept_definitions(mcp::McpServerState& state);
// The same of a list in dump order (the kept graph tables' own).
KeptDefinitions definitions_of(std::shared_ptr<const mcp::SnapshotNodes> list);

// A node a lookup picked for a name from the store's nodes bearing or
// qualifying it, with the list it points into.
struct StoreNode {
  std::shared_ptr<const mcp::SnapshotNodes> nodes;
  mcp::KeptNode node;
};
using NameLookup = std::optional<mcp::KeptNode> (*)(const mcp::SnapshotNodes&, std::string_view);

// The node `lookup` picks for `name` from the store's nodes bearing or
// qualifying the name (see mcp::name_nodes), while the node list is still
// to be read whole (a restart without the kept copy file: seconds on a
// large tree). None when the list can answer, and when those nodes hold no
// answer: a lookup then falls back on a name containing the text, which
// only the whole list tells. A lookup whose earlier steps read only names
// equal to or qualifying the name picks there the node it picks in the
// whole list.
std::optional<StoreNode> node_from_store(mcp::McpServerState& state, std::string_view name, NameLookup lookup);

// The node `lookup` picks for `name`, with what keeps its texts alive: from
// the store while the node list is still read whole (node_from_store),
// else from the node list; the errors of symbol_nodes.
struct PickedNode {
  std::optional<StoreNode> from_store;
  std::optional<SymbolNodes> listed;
  std::optional<mcp::KeptNode> node;
  // No node, and the answer to give instead: the lookup of names merely
  // containing the name waits for the start-up index to end.
  std::optional<std::string> deferred;
};
// With a file hint (see mcp::file_matches_hint), a node named `name`
// exactly in a matching file comes first, a definition before a pass's
// node, then one qualifying it there ("Registry::find" for find): a name
// defined in several files is then the one asked for. A name
// no node bears nor qualifies, "Owner.member" or "Owner::member", is the
// member defined inside a class-like node named Owner of its file (Python
// and JavaScript store a method under its own name).
std::expected<PickedNode, std::string> picked_node(mcp::McpServerState& state, std::string_view name,
                                                   NameLookup lookup, std::string_view file_hint = {});

// "Owner.member" or "Owner::member" cut at its last separator; only the
// last part of a dotted owner counts ("pkg.mod.Owner.member"). None for a
// name without an owner or a member.
struct OwnerMemberName {
  std::string_view owner;
  std::string_view member;
  // What the name writes before the owner ("Outer" of "Outer.Nested.run",
  // "pkg.mod" of "pkg.mod.Owner.run"); empty when the owner stands alone.
  std::string_view qualifier;
};
std::optional<OwnerMemberName> split_owner_member(std::string_view name);

// A node named as the member of an owner, with the node that stands for
// the owner (indexes into the list): the class-like node that holds it,
// or for a Go method, which lies outside its type, the method itself.
struct OwnedMember {
  std::size_t member = 0;
  std::size_t owner = 0;
};
// The type a method node no class-like node holds belongs to: the
// receiver type a Go method's stored signature names ("Mutex" of "func (m
// *Mutex) Lock()"), the self type of a Rust method's impl block, the
// variable a script's object literal holding the function is bound to
// (`const touchEvents = { moveHandler: (e) => .. }`); empty when unknown.
// `owner` is the name asked for, which a reader may use to pass over a
// file that never writes it.
using ReceiverOf = std::function<std::string(const mcp::KeptNode& method, std::string_view owner)>;
// The definitions named like the member whose innermost enclosing node in
// their file is a class-like node named like the owner (Python and
// JavaScript store a method under its own name), the Go methods whose
// receiver is of the owner's type, and the script functions of an object
// literal bound to the owner's name, in a file matching the hint when one is
// given; in list order. Several owners may match (a class of that name in
// two modules), and one owner may hold several (a property's getter and
// setter, overloads). Where several owners match and the name writes the
// classes around the owner (`Outer.Nested.run`), only the owners nested in
// classes of those names are kept, when any is.
//
// A member the owner does not hold itself is looked up in the owner's
// recorded bases ("Owner::extends::Base"), nearest first as Python orders
// them (`Flask.route` is Scaffold's), without a file hint; `text_of` reads
// a class's file so that its bases are taken in the order its header
// writes them (the records carry no column).
using TextOf = std::function<std::optional<std::string>(std::string_view file)>;
std::vector<OwnedMember> members_of_owner(const mcp::SnapshotNodes& nodes, std::string_view name,
                                          std::string_view file_hint, const ReceiverOf& receiver_of = {},
                                          const TextOf& text_of = {});
// The project's files read for members_of_owner.
TextOf project_text_of(mcp::McpServerState& state);

// Of members_of_owner's (not empty), the one an "Owner.member" name
// answers: the first, but for a script's function an object literal of a
// field of the class holds under the member's name (`onClose: () => null`
// of `configuration = {...}`), which gives way to the class's own member.
std::size_t preferred_member(mcp::McpServerState& state, const mcp::SnapshotNodes& nodes,
                             const std::vector<OwnedMember>& members);

// The id of the member an "Owner.member" name stands for in a tool that
// takes a bare name, when no node bears or qualifies the name itself (the
// first of members_of_owner's); none for any other name. Without it such a
// tool matched no node and answered as if the symbol had nothing to show.
std::optional<std::string> owned_member_id(mcp::McpServerState& state, std::string_view name);

// The id of the first node a bare name qualifies (`Date::parse` for
// "parse": a C++ member defined out of its class), when no node bears the
// name itself; none otherwise. code_get and code_callers find it so.
std::optional<std::string> qualified_node_id(mcp::McpServerState& state, std::string_view name);

// The ReceiverOf that reads a method's signature through `held` when it is
// not null (a Backend the caller keeps locked), else under the Backend
// lock for each read.
ReceiverOf stored_receiver_of(mcp::McpServerState& state, const backend::Backend* held);

// In C, and in C++ where a function of the same scope hides it, a struct,
// union or enum tag is named bare only with its keyword (`struct
// ext4_map_blocks`): a bare name a tag and a function share is the
// function. The first C or C++ function of the tag `found`'s name, other
// than one inside the tag's own lines (a constructor written in its class),
// else `found` itself, which is also the answer for any other node.
std::size_t function_over_c_tag(const mcp::SnapshotNodes& nodes, std::size_t found);

// Of the nodes whose names contain `text` (case-sensitive), the one with
// the least around it: definitions before the nodes of the passes, names
// holding it as a whole part between underscores before the others, then
// the shortest, the earliest in list order among equals; else the first node containing it
// (a FILE node). A C macro asked for by its name (`ext4_journal_start`,
// which the graph holds no node of) most often wraps the function of its
// name with underscores before it (`__ext4_journal_start`), and a longer
// name that comes first in the list (`__ext4_journal_start_reserved`) is
// another function: a reader shown it reads the wrong body and signature.
std::optional<std::size_t> closest_containing(const mcp::SnapshotNodes& nodes, std::string_view text);

// The first node resolving the name: exact name, else a name ending with
// "::" and the name, else the closest name containing it. While a definition bears
// the name (exactly or qualified), no node of a pass is the answer.
std::optional<mcp::KeptNode> resolve_name(const mcp::SnapshotNodes& nodes, std::string_view name);

}  // namespace handlers_core
