// What the callers and callees tools share: gathering one name's sites from
// a direction of the snapshot's call graph, and the file of the name's first
// definition in the node list, against which "same file" is judged.
//
// Safe from any thread; only `definition_file_of` touches the backend.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_store.h"
#include "mcp/graph_snapshot.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// One name's sites with the file of its definition.
struct NamedSites {
  std::vector<backend::CallSite> sites;
  std::string definition_file;
  // The list the sites were gathered from, where one was read for them
  // (the store's slice of the name): it tells the callers by their ids.
  std::shared_ptr<const mcp::SnapshotNodes> nodes = nullptr;
};

// The sites of every key named `name` (byte-exactly) whose file matches the
// hint, merged in key order; a site equal to one already taken is dropped.
// Callers are the callables' sites, then those of the class bodies and
// files calling outside any callable. Empty for a snapshot without a call
// graph.
std::vector<backend::CallSite> collect_sites(const mcp::GraphSnapshot& snapshot, mcp::CallDirection direction,
                                             std::string_view name, std::string_view file_hint);

// The sites of the chosen nodes of the list (indexes), read from the
// store's CALLS edges into them (callers, module level included) or out
// of them (callees: callables and types), each with the file of the node
// it belongs to: the answer for those definitions alone, where the call
// graph's keys join every node of one name in one file. In the order of
// mcp::order_call_sites, as the call graph answers. The error text when
// the store cannot be read. The caller holds no lock of the
// backend.
std::expected<std::vector<backend::CallSite>, std::string> store_sites_of_nodes(
    mcp::McpServerState& state, const mcp::SnapshotNodes& nodes, const std::vector<std::size_t>& chosen,
    mcp::CallDirection direction);

// The callers, module level included, of the nodes named `name` whose file
// matches a non-empty hint, read from the store's edges into them: the call
// graph keeps callable callers only, so a function called only from a
// script's top level has none there. None when no node of the snapshot
// matches (or the hint is empty). The caller holds the snapshot's shared
// lock, not the backend's. The definition file is the first such node's.
std::optional<NamedSites> store_callers_of_definition(mcp::McpServerState& state,
                                                                          const mcp::SnapshotNodes& nodes,
                                                                          std::string_view name,
                                                                          std::string_view file_hint);

// The rows without the ones equal to an earlier row.
std::vector<backend::CallSite> without_repeats(std::vector<backend::CallSite> sites);
// The rows in the order every answer of the direction lists them (see
// mcp::order_call_sites), without repeats: for rows read from the store
// rather than the call graph, whose order is the store's.
std::vector<backend::CallSite> in_answer_order(mcp::CallDirection direction, std::vector<backend::CallSite> sites);

// The file of the first row named `name` exactly, a definition before a
// pass's node (see mcp::is_pass_node_type); empty when there is none.
std::string definition_file(const std::vector<backend::NodeRow>& rows, std::string_view name);

// `definition_file` over the node list of the current graph snapshot (the
// caller holds the snapshot's shared lock), or, for a snapshot without one,
// over the backend's node list under the shared side of the backend lock;
// empty when the list cannot be fetched.
std::string definition_file_of(mcp::McpServerState& state, std::string_view name);

// `definition_file` over a node list.
std::string definition_file_in(const mcp::SnapshotNodes& nodes, std::string_view name);

// The name's sites (as collect_sites gives them) read from the store while
// the call graph is still to be built whole (see mcp::call_graph_is_cold),
// so that a restarted server's first calls do not wait for every edge.
// None when the copies can answer, and when the store's slice of the name
// finds no site: then the sites may lie under a name qualifying this one,
// which only the whole node list tells.
std::optional<NamedSites> sites_from_store(mcp::McpServerState& state, mcp::CallDirection direction,
                                           std::string_view name, std::string_view file_hint);

// Waits, up to a few seconds, for the links of the calls of files the
// watcher has just written (see backend/owed_call_links.h): their symbols
// show before those links, and a callers or callees answer in between
// left out what the edit's functions call in other files. Called by those
// tools before they read anything; holds no lock. False when the wait's
// bound passed with links still owed.
bool wait_for_edited_files_calls();

// The answer, with a note when the links of the files just written were
// not all made before it was read (`links_made` false): the agent is told
// that an edit's newest calls may be missing, not left to trust it whole.
mcp::ToolResult with_unlinked_edits_note(mcp::ToolResult answer, bool links_made);

// What a call of `tool` with these arguments will read from the store,
// read while the call waits for a restarted server's start-up index: the
// slice of the name of a callers or callees call (see
// mcp::read_slice_ahead), or the kept copy file that answers it. Nothing
// for other tools, or once the copies are built.
void read_ahead(mcp::McpServerState& state, std::string_view tool, const nlohmann::json& arguments);

// The names of the callers of the definition of `name` in `file` (a
// stored path), each once, in the order code_callers lists them: from the
// store's slice of the name while the call graph is cold, else from the
// snapshot's call graph. Only when neither can be had, the callers of every
// node so named (Backend::callers_of). The caller holds neither the
// snapshot's nor the backend's lock. With `caller_files`, the stored paths
// of the callers' files too, each once (none where only the names are had).
// With `node_id`, the definition's own id: where its file defines another
// callable of the name, the callers are that node's alone.
std::vector<std::string> caller_names_of_definition(mcp::McpServerState& state, std::string_view name,
                                                    std::string_view file,
                                                    std::vector<std::string>* caller_files = nullptr,
                                                    std::string_view node_id = {});

// The names the definition of `name` in `file` calls, each once, in the
// order code_callees lists them, read as caller_names_of_definition reads
// its callers; only when neither the store's slice nor the snapshot can be
// had, what every node so named calls (Backend::callees_of).
std::vector<std::string> callee_names_of_definition(mcp::McpServerState& state, std::string_view name,
                                                    std::string_view file);

// During the start-up index of an empty graph, what a callers lookup that
// found no site falls back on, read through the followed node list (the
// store has no index on names then): the callers of the definition the
// hint names (store_callers_of_definition), else those the store's query
// for the callers of every node named `name` gives. None without a list or
// when a read fails.
std::optional<NamedSites> followed_fallback_callers(mcp::McpServerState& state, std::string_view name,
                                                    std::string_view file_hint);

// "s" unless the count is one.
std::string_view plural_ending(std::uint64_t count);

}  // namespace handlers_core
