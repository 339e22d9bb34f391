// Calls of a member named through its owner; see member_calls.h.
#include "tools/navigation/member_calls.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/graph_snapshot.h"
#include "mcp/name_slice.h"
#include "mcp/path_matching.h"
#include "parse/line_base.h"
#include "parse/python_stub.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

std::string owners_to_pick_from(std::string_view name, std::string_view owner_name, const mcp::SnapshotNodes& nodes,
                                std::vector<OwnedMember> members) {
  // In file order, whatever order the store listed them in.
  std::sort(members.begin(), members.end(), [&](const OwnedMember& a, const OwnedMember& b) {
    const mcp::KeptNode left = nodes.node(a.member);
    const mcp::KeptNode right = nodes.node(b.member);
    return std::tie(left.file_path, left.start_line) < std::tie(right.file_path, right.start_line);
  });
  std::vector<std::string> lines;
  std::vector<std::size_t> listed;
  for (const OwnedMember& found : members) {
    if (std::find(listed.begin(), listed.end(), found.owner) != listed.end()) continue;
    listed.push_back(found.owner);
    const mcp::KeptNode member = nodes.node(found.member);
    lines.push_back(fmt::format("- {}.{} ({}:{})", owner_name, member.name, member.file_path,
                                graph::display_line(member.start_line, member.node_type)));
  }
  return fmt::format("'{}' is ambiguous: {} types named {} define it. Pass file to pick one:\n{}", name,
                     listed.size(), owner_name, fmt::join(lines, "\n"));
}

}  // namespace

std::optional<mcp::ToolResult> owner_member_answer(mcp::McpServerState& state, mcp::CallDirection direction,
                                                   std::string_view name, std::string_view file_hint,
                                                   const RenderMemberSites& render) {
  const std::optional<OwnerMemberName> parts = split_owner_member(name);
  if (!parts) return std::nullopt;
  if (mcp::defers_whole_node_read(state)) return std::nullopt;
  // A name stored whole ("Registry::find" in C++) is the name path's, which
  // answers a restarted server from the store's slice of it: the whole
  // node list is not read for it.
  if (mcp::node_list_is_cold(state))
    if (auto named = mcp::name_nodes(state, name, false); named && named->size() > 0) return std::nullopt;
  std::shared_ptr<const mcp::SnapshotNodes> nodes;
  {
    auto listed = symbol_nodes(state);
    if (!listed) return mcp::ToolResult(std::unexpected(listed.error()));
    // The list never changes once built: it is kept past the locks, which
    // the store's read below must not meet (the graph service's dump holds
    // the backend's).
    nodes = listed->shared();
  }
  if (nodes->first_named(name) || nodes->first_qualified_by(name)) return std::nullopt;
  // The Backend is not held here: each receiver read locks it.
  std::vector<OwnedMember> members = members_of_owner(*nodes, name, file_hint, stored_receiver_of(state, nullptr), project_text_of(state));
  if (members.empty()) return std::nullopt;
  // A hint naming one of the files whole picks that one's: a tree's copy
  // whose path holds the hint (`single_include/nlohmann/json.hpp` beside
  // `include/nlohmann/json.hpp`) leaves nothing to pick.
  if (!file_hint.empty()) {
    std::vector<OwnedMember> named_whole;
    for (const OwnedMember& found : members)
      if (mcp::file_is_hint(nodes->node(found.member).file_path, file_hint)) named_whole.push_back(found);
    if (!named_whole.empty()) members = std::move(named_whole);
  }
  // A Python stub (`.pyi`) declares what a module defines elsewhere: asked
  // without a file, `FileIO.read` is parso's own class's, not the stub's of
  // the standard library's `io` that jedi ships (as code_get shows the
  // definition that runs before a stub's).
  if (file_hint.empty()) {
    std::vector<OwnedMember> sources;
    for (const OwnedMember& found : members)
      if (!parser::is_python_stub_path(nodes->node(found.member).file_path)) sources.push_back(found);
    if (!sources.empty() && sources.size() < members.size()) members = std::move(sources);
  }
  const bool one_owner = std::all_of(members.begin(), members.end(),
                                     [&](const OwnedMember& found) { return found.owner == members.front().owner; });
  if (!one_owner) return mcp::ToolResult(owners_to_pick_from(name, parts->owner, *nodes, members));
  std::vector<std::size_t> chosen;
  for (const OwnedMember& found : members) chosen.push_back(found.member);
  auto sites = store_sites_of_nodes(state, *nodes, chosen, direction);
  if (!sites) return mcp::ToolResult(std::unexpected(std::move(sites.error())));
  const mcp::KeptNode member = nodes->node(members.front().member);
  return mcp::ToolResult(render(NamedSites{std::move(*sites), std::string(member.file_path)}, member.name));
}

}  // namespace handlers_core
