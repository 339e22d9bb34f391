// Site gathering shared by the callers and callees tools; see call_sites.h.
#include "tools/navigation/call_sites.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <shared_mutex>
#include <set>
#include <tuple>

#include <spdlog/spdlog.h>

#include "backend/owed_call_links.h"
#include "base/start_trace.h"
#include "mcp/call_graph.h"
#include "mcp/kept_copies.h"
#include "mcp/name_slice.h"
#include "mcp/path_matching.h"
#include "parse/repeated_calls.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

// Remembers the sites taken so far, so that the list of a heavily called
// function is not rescanned for every site.
class SiteSet {
 public:
  bool insert(const backend::CallSite& site) {
    return seen_.emplace(site.name, site.file_path, site.start_line, site.call_line).second;
  }

 private:
  std::set<std::tuple<std::string, std::string, std::int64_t, std::int64_t>> seen_;
};

}  // namespace

std::vector<backend::CallSite> collect_sites(const mcp::GraphSnapshot& snapshot, mcp::CallDirection direction,
                                             std::string_view name, std::string_view file_hint) {
  if (!snapshot.calls || !snapshot.nodes) return {};
  // A function's callers are the callables calling it, then the class
  // bodies and files calling it outside any of them (`app = create_app()`).
  std::vector<const mcp::CallIndex*> indexes{&snapshot.calls->index(direction)};
  if (direction == mcp::CallDirection::callers) indexes.push_back(&snapshot.calls->outer_callers());
  auto append_named = [&](std::string_view full, std::vector<backend::CallSite>& sites) {
    for (const mcp::CallIndex* index : indexes) {
      auto more = index->sites_named(*snapshot.nodes, full, file_hint);
      sites.insert(sites.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
  };
  std::vector<backend::CallSite> sites;
  append_named(name, sites);
  if (sites.empty() && name.find_first_of(":.") == std::string_view::npos) {
    // Asked by its short name, a method stored under its qualified one
    // (`Class::method` defined out of its class) is still found.
    std::vector<std::string_view> qualifying;
    for (const mcp::CallIndex* index : indexes)
      for (std::string_view full : index->names_qualifying(*snapshot.nodes, name))
        if (std::find(qualifying.begin(), qualifying.end(), full) == qualifying.end()) qualifying.push_back(full);
    for (std::string_view full : qualifying) append_named(full, sites);
  }
  return without_repeats(std::move(sites));
}

std::expected<std::vector<backend::CallSite>, std::string> store_sites_of_nodes(
    mcp::McpServerState& state, const mcp::SnapshotNodes& nodes, const std::vector<std::size_t>& chosen,
    mcp::CallDirection direction) {
  const bool callers = direction == mcp::CallDirection::callers;
  std::vector<std::string> ids;
  std::vector<std::string> files;
  for (std::size_t index : chosen) {
    const mcp::KeptNode node = nodes.node(index);
    ids.emplace_back(node.id);
    files.emplace_back(node.file_path);
  }
  if (ids.empty()) return std::vector<backend::CallSite>{};
  auto access = lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto edges = callers ? (*access)->call_edges_touching({}, ids) : (*access)->call_edges_touching(ids, {});
  if (!edges) return backend_failure(edges.error());
  std::vector<backend::CallSite> sites;
  for (const backend::CallEdgeRow& edge : *edges) {
    const auto own = std::find(ids.begin(), ids.end(), callers ? edge.target : edge.source);
    if (own == ids.end()) continue;
    const std::optional<std::size_t> other = nodes.index_of_id(callers ? edge.source : edge.target);
    if (!other) continue;
    const mcp::KeptNode row = nodes.node(*other);
    // What a callee is, as the call graph has it: a callable or a type,
    // never the variable a call's result was stored in.
    if (!callers && !mcp::is_callable_label(row.node_type) && !mcp::is_type_label(row.node_type)) continue;
    // A site per call the edge holds, as the call graph has them.
    for (std::int64_t call_line : parser::all_call_lines(edge.call_line, edge.later_lines))
      sites.push_back({std::string(row.name), std::string(row.file_path), row.start_line, call_line,
                       files[static_cast<std::size_t>(own - ids.begin())]});
  }
  return in_answer_order(direction, std::move(sites));
}

std::optional<NamedSites> store_callers_of_definition(mcp::McpServerState& state, const mcp::SnapshotNodes& nodes,
                                                      std::string_view name, std::string_view file_hint) {
  if (file_hint.empty()) return std::nullopt;
  std::vector<std::size_t> targets;
  nodes.for_each_named(name, [&](std::size_t index) {
    if (mcp::file_matches_hint(nodes.node(index).file_path, file_hint)) targets.push_back(index);
  });
  if (targets.empty()) return std::nullopt;
  auto sites = store_sites_of_nodes(state, nodes, targets, mcp::CallDirection::callers);
  if (!sites) return std::nullopt;
  return NamedSites{std::move(*sites), std::string(nodes.node(targets.front()).file_path)};
}

std::vector<backend::CallSite> in_answer_order(mcp::CallDirection direction, std::vector<backend::CallSite> sites) {
  mcp::order_call_sites(direction, sites);
  return without_repeats(std::move(sites));
}

std::vector<backend::CallSite> without_repeats(std::vector<backend::CallSite> sites) {
  std::vector<backend::CallSite> out;
  SiteSet taken;
  for (backend::CallSite& site : sites)
    if (taken.insert(site)) out.push_back(std::move(site));
  return out;
}

std::string definition_file(const std::vector<backend::NodeRow>& rows, std::string_view name) {
  for (const backend::NodeRow& row : rows)
    if (row.name == name && !mcp::is_pass_node_type(row.node_type)) return row.file_path;
  for (const backend::NodeRow& row : rows)
    if (row.name == name) return row.file_path;
  return {};
}

std::string definition_file_in(const mcp::SnapshotNodes& nodes, std::string_view name) {
  std::optional<std::size_t> found = nodes.first_definition_named(name);
  if (found) found = function_over_c_tag(nodes, *found);
  if (!found) found = nodes.first_named(name);
  return found ? std::string(nodes.node(*found).file_path) : std::string();
}

namespace {

// The followed node list, and whether the follower keeps a call graph
// over it.
struct FollowedCopies {
  std::shared_ptr<const mcp::SnapshotNodes> nodes;
  bool with_calls = false;
};

FollowedCopies followed_copies(mcp::McpServerState& state) {
  std::shared_lock lock(state.graph_snapshot_lock);
  const std::optional<mcp::GraphSnapshot>& kept = state.graph_snapshot;
  if (!kept || !kept->key.empty() || !kept->nodes) return {};
  return {kept->nodes, kept->has_call_graph && kept->calls != nullptr};
}

// The list the answers read the name's nodes from while the run links
// and no call has read one (see mcp::defers_whole_node_read): the store's
// nodes bearing or qualifying the name, through its index on names. An
// empty list when that read fails: the answer is then that of a part of
// the graph holding none of them, never a whole read beside the linking.
std::shared_ptr<const mcp::SnapshotNodes> deferred_name_list(mcp::McpServerState& state, std::string_view name) {
  if (auto named = mcp::name_nodes(state, name)) return named;
  return mcp::SnapshotNodes::build(std::vector<backend::NodeRow>{});
}

// During the start-up index of an empty graph: none once the follower
// keeps a call graph (the copies answer at once); until then the sites
// of the name's slice read through the followed node list, never by name
// from the store, and never a call graph built on the call's path (each
// of those passes over everything written so far). An answer with no
// site is an answer too: a fall-back would scan the store by name.
std::optional<NamedSites> sites_while_following(mcp::McpServerState& state, mcp::CallDirection direction,
                                                std::string_view name, std::string_view file_hint) {
  FollowedCopies copies = followed_copies(state);
  if (copies.with_calls) return std::nullopt;
  const bool deferred = !copies.nodes && mcp::defers_whole_node_read(state);
  if (deferred) {
    copies.nodes = deferred_name_list(state, name);
  } else {
    state.followed_calls_wanted.store(true);
  }
  // The session's first call reads the list (which the follower then
  // follows), as a symbol lookup would.
  if (!copies.nodes) {
    if (mcp::load_snapshot_nodes(state)) return std::nullopt;
    copies = followed_copies(state);
    if (copies.with_calls || !copies.nodes) return std::nullopt;
  }
  std::optional<mcp::GraphSnapshot> slice = mcp::followed_name_slice(state, *copies.nodes, name, direction);
  // Without a list, a fall-back on the whole copies is what is deferred.
  if (!slice && deferred) return NamedSites{};
  if (!slice) return std::nullopt;
  NamedSites found{collect_sites(*slice, direction, name, file_hint), {}};
  found.definition_file = definition_file_in(*slice->nodes, name);
  return found;
}

// A kept copy file of the store as it is answers everything once loaded,
// but while the read ahead loads it (it maps the file and checks every
// record: 0.75 s for the Linux tree's on a quiet machine, seconds on a
// loaded one or a cold page cache) the store's slice of a name answers
// sooner, even for a name called from twenty thousand places (0.1-0.4 s).
void take_kept_copies_for_call(mcp::McpServerState& state) {
  (void)mcp::take_current_kept_copies_unless_read_ahead(state);
}

}  // namespace

std::optional<NamedSites> sites_from_store(mcp::McpServerState& state, mcp::CallDirection direction,
                                           std::string_view name, std::string_view file_hint) {
  if (mcp::follows_start_up_index(state)) return sites_while_following(state, direction, name, file_hint);
  {
    const start_trace::Step taking("took the kept copies for the call");
    take_kept_copies_for_call(state);
  }
  if (!mcp::call_graph_is_cold(state)) return std::nullopt;
  const start_trace::Step slicing("answered from the store's slice of the name");
  std::optional<mcp::GraphSnapshot> slice = mcp::name_slice(state, name, direction);
  if (!slice) return std::nullopt;
  NamedSites found{collect_sites(*slice, direction, name, file_hint), {}};
  if (found.sites.empty()) {
    // No caller of the name as stored: the nodes that qualify it are all the
    // whole copy could add (a hint may also lead to module-level callers,
    // which it reads). With them read too, no caller is the answer; the
    // whole copy, built for it alone, took 26-48 s on the Linux tree.
    if (direction != mcp::CallDirection::callers || !file_hint.empty()) return std::nullopt;
    slice = mcp::qualified_name_slice(state, name, direction);
    if (!slice) return std::nullopt;
    found.sites = collect_sites(*slice, direction, name, file_hint);
    // As after the whole copy: the store's own query by name also finds
    // callers the copies keep out (a variable holding a call).
    if (found.sites.empty()) {
      auto access = lock_backend(state);
      if (!access) return std::nullopt;
      auto rows = (*access)->callers_with_sites(name);
      if (!rows) return std::nullopt;
      found.sites = in_answer_order(mcp::CallDirection::callers, std::move(*rows));
    }
  }
  // The slice holds every node of the name, so the first definition is
  // the one the whole list has.
  found.definition_file = definition_file_in(*slice->nodes, name);
  found.nodes = slice->nodes;
  return found;
}

bool wait_for_edited_files_calls() {
  // A linking run of one edited file takes milliseconds on a small tree and
  // up to seconds on a large one with a cold page cache; past the bound the
  // answer is the graph as it stands, with a note.
  constexpr auto kLongestWait = std::chrono::seconds(3);
  // A burst's files (a checkout, a generator's output) are linked by
  // batches of hundreds or by the idle relinking: every call while it is
  // taken in waited the whole bound and still said links were missing.
  constexpr std::size_t kMostOwedFilesWaitedFor = 32;
  if (backend::wait_for_owed_call_links(kLongestWait, kMostOwedFilesWaitedFor)) return true;
  spdlog::info("callers answered before the calls of the files just written were linked");
  return false;
}

mcp::ToolResult with_unlinked_edits_note(mcp::ToolResult answer, bool links_made) {
  if (links_made || !answer) return answer;
  *answer +=
      "\n\n(The calls of files written just now are still being linked: the newest calls of an edit may be "
      "missing from this answer. Ask again in a moment.)";
  return answer;
}

void read_ahead(mcp::McpServerState& state, std::string_view tool, const nlohmann::json& arguments) {
  mcp::CallDirection direction;
  if (tool == "code_callers")
    direction = mcp::CallDirection::callers;
  else if (tool == "code_callees")
    direction = mcp::CallDirection::callees;
  else
    return;
  auto name = required_name(arguments, "name");
  if (!name) return;
  // The store has no index on names during the start-up index of an empty
  // graph: the call answers through the followed list instead.
  if (mcp::follows_start_up_index(state)) return;
  take_kept_copies_for_call(state);
  if (!mcp::call_graph_is_cold(state)) return;
  // The call's own reads: the copies build gives way meanwhile.
  const mcp::CallAnswered from_own_reads(state.copies_build);
  mcp::read_slice_ahead(state, *name, direction);
}

std::string definition_file_of(mcp::McpServerState& state, std::string_view name) {
  if (state.graph_snapshot && state.graph_snapshot->nodes) return definition_file_in(*state.graph_snapshot->nodes, name);
  auto access = lock_backend(state);
  if (!access) return {};
  // The rows of that name alone, in the node list's order (by id).
  auto rows = (*access)->nodes_named_or_with_ids({std::string(name)}, {});
  if (!rows) return {};
  std::sort(rows->begin(), rows->end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return definition_file(*rows, name);
}

namespace {

// The callers of the node `node_id` alone, read from the store's edges
// into it, in file and line order, when its file holds another callable
// of its name (the `area` of two classes in one module, a C++ overload):
// the call graph's keys join every node of one name in one file, so the
// callers of either would be counted for both. None when it has no such
// namesake or a read fails: the name and file then tell it apart.
std::optional<std::vector<backend::CallSite>> callers_apart_from_namesakes(mcp::McpServerState& state,
                                                                           std::string_view name,
                                                                           std::string_view file,
                                                                           std::string_view node_id) {
  auto access = lock_backend(state);
  if (!access) return std::nullopt;
  auto in_file = (*access)->nodes_of_files({std::string(file)});
  if (!in_file) return std::nullopt;
  const auto callable_named = [&](const backend::NodeRow& row) {
    return row.name == name && mcp::is_callable_label(row.node_type);
  };
  const bool own = std::ranges::any_of(*in_file, [&](const backend::NodeRow& row) { return row.id == node_id; });
  if (!own || std::ranges::count_if(*in_file, callable_named) < 2) return std::nullopt;
  auto edges = (*access)->call_edges_touching({}, {std::string(node_id)});
  if (!edges) return std::nullopt;
  std::vector<std::string> sources;
  for (const backend::CallEdgeRow& edge : *edges)
    if (edge.target == node_id) sources.push_back(edge.source);
  auto rows = (*access)->nodes_named_or_with_ids({}, sources);
  if (!rows) return std::nullopt;
  std::vector<backend::CallSite> sites;
  for (const backend::CallEdgeRow& edge : *edges) {
    if (edge.target != node_id) continue;
    const auto row = std::ranges::find_if(*rows, [&](const backend::NodeRow& r) { return r.id == edge.source; });
    if (row == rows->end()) continue;
    for (std::int64_t call_line : parser::all_call_lines(edge.call_line, edge.later_lines))
      sites.push_back({row->name, row->file_path, row->start_line, call_line, std::string(file)});
  }
  std::sort(sites.begin(), sites.end(), [](const backend::CallSite& a, const backend::CallSite& b) {
    return std::tie(a.file_path, a.start_line, a.call_line, a.name) <
           std::tie(b.file_path, b.start_line, b.call_line, b.name);
  });
  return without_repeats(std::move(sites));
}

// The names at the other end of the definition's calls in `direction`
// (see caller_names_of_definition), with their files when asked.
std::vector<std::string> names_of_definition(mcp::McpServerState& state, mcp::CallDirection direction,
                                             std::string_view name, std::string_view file,
                                             std::vector<std::string>* files, std::string_view node_id) {
  const bool callers = direction == mcp::CallDirection::callers;
  (void)wait_for_edited_files_calls();
  std::vector<backend::CallSite> sites;
  bool answered = false;
  if (auto apart = !callers || node_id.empty() ? std::nullopt
                                               : callers_apart_from_namesakes(state, name, file, node_id)) {
    sites = std::move(*apart);
    answered = true;
  } else if (auto from_store = sites_from_store(state, direction, name, file)) {
    sites = std::move(from_store->sites);
    answered = true;
  } else if (!mcp::load_graph_snapshot(state)) {
    std::shared_lock snapshot_lock(state.graph_snapshot_lock);
    if (state.graph_snapshot && state.graph_snapshot->calls) {
      sites = collect_sites(*state.graph_snapshot, direction, name, file);
      answered = true;
      // The call graph keeps callable callers only: module level is read
      // from the store.
      if (callers && sites.empty() && state.graph_snapshot->nodes) {
        if (auto of_definition = store_callers_of_definition(state, *state.graph_snapshot->nodes, name, file))
          sites = std::move(of_definition->sites);
      }
    }
  }
  std::vector<std::string> names;
  if (!answered) {
    auto access = lock_backend(state);
    if (!access) return names;
    auto by_name = callers ? (*access)->callers_of(name) : (*access)->callees_of(name);
    return by_name ? std::move(*by_name) : names;
  }
  std::set<std::string_view> seen, seen_files;
  for (const backend::CallSite& site : sites) {
    if (seen.insert(site.name).second) names.push_back(site.name);
    if (files != nullptr && seen_files.insert(site.file_path).second) files->push_back(site.file_path);
  }
  return names;
}

}  // namespace

std::vector<std::string> caller_names_of_definition(mcp::McpServerState& state, std::string_view name,
                                                    std::string_view file, std::vector<std::string>* caller_files,
                                                    std::string_view node_id) {
  return names_of_definition(state, mcp::CallDirection::callers, name, file, caller_files, node_id);
}

std::vector<std::string> callee_names_of_definition(mcp::McpServerState& state, std::string_view name,
                                                    std::string_view file) {
  return names_of_definition(state, mcp::CallDirection::callees, name, file, nullptr, {});
}

std::optional<NamedSites> followed_fallback_callers(mcp::McpServerState& state, std::string_view name,
                                                    std::string_view file_hint) {
  FollowedCopies copies = followed_copies(state);
  if (!copies.nodes && mcp::defers_whole_node_read(state)) {
    // The callers come by key from the store; the name's own list holds
    // no caller for the definition's lookup to find.
    const std::shared_ptr<const mcp::SnapshotNodes> named = deferred_name_list(state, name);
    auto sites = mcp::followed_callers_by_name(state, *named, name);
    return NamedSites{sites ? in_answer_order(mcp::CallDirection::callers, std::move(*sites))
                            : std::vector<backend::CallSite>{},
                      definition_file_in(*named, name)};
  }
  if (!copies.nodes) return std::nullopt;
  if (auto of_definition = store_callers_of_definition(state, *copies.nodes, name, file_hint)) return of_definition;
  auto sites = mcp::followed_callers_by_name(state, *copies.nodes, name);
  if (!sites) return std::nullopt;
  return NamedSites{in_answer_order(mcp::CallDirection::callers, std::move(*sites)),
                    definition_file_in(*copies.nodes, name)};
}

std::string_view plural_ending(std::uint64_t count) { return count == 1 ? "" : "s"; }

}  // namespace handlers_core
