#include "tools/navigation/namesake_definitions.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/unicode_lower.h"

#include "mcp/path_matching.h"
#include "parse/line_base.h"
#include "parse/python_stub.h"

namespace handlers_core {

namespace {

constexpr std::size_t kNamesakesShown = 5;

bool is_callable(std::string_view lowered_type) { return lowered_type == "function" || lowered_type == "method"; }

// Functions and methods are one family, every kind of type another; a
// variable or a file only matches its own kind.
bool same_family(const mcp::KeptNode& a, const mcp::KeptNode& b) {
  const auto family = [](std::string_view type) -> std::string_view {
    if (is_callable(type)) return "callable";
    if (type == "file" || type == "variable") return type;
    return "type";
  };
  return family(a.lowered_type) == family(b.lowered_type);
}

std::string place(const mcp::KeptNode& node) {
  return fmt::format("{}:{}-{}", node.file_path, graph::display_line(node.start_line, node.node_type),
                     graph::display_line(node.end_line, node.node_type));
}

}  // namespace

const mcp::SnapshotNodes* picked_list(const PickedNode& picked) {
  if (picked.listed) return &**picked.listed;
  if (picked.from_store) return picked.from_store->nodes.get();
  return nullptr;
}

std::vector<mcp::KeptNode> namesake_definitions(const mcp::SnapshotNodes& nodes, const mcp::KeptNode& shown) {
  std::vector<mcp::KeptNode> found;
  nodes.for_each_named(shown.name, [&](std::size_t index) {
    if (nodes.is_pass_node(index)) return;
    const mcp::KeptNode node = nodes.node(index);
    if (node.id == shown.id || !same_family(node, shown)) return;
    found.push_back(node);
  });
  return found;
}

std::expected<mcp::KeptNode, std::string> definition_at_line(const mcp::SnapshotNodes& nodes,
                                                             const mcp::KeptNode& shown, std::string_view file_hint,
                                                             std::int64_t line) {
  std::vector<mcp::KeptNode> all = {shown};
  for (const mcp::KeptNode& node : namesake_definitions(nodes, shown)) all.push_back(node);
  for (const mcp::KeptNode& node : all) {
    if (!file_hint.empty() && !mcp::file_matches_hint(node.file_path, file_hint)) continue;
    if (graph::display_line(node.start_line, node.node_type) <= line &&
        line <= graph::display_line(node.end_line, node.node_type))
      return node;
  }
  std::string places;
  for (const mcp::KeptNode& node : all) places += (places.empty() ? "" : ", ") + place(node);
  return std::unexpected(fmt::format("No definition of '{}' holds line {}{}; it is defined at {}", shown.name, line,
                                     file_hint.empty() ? "" : fmt::format(" of {}", file_hint), places));
}

std::string namesakes_note(const std::vector<mcp::KeptNode>& namesakes, std::string_view how_to_read) {
  if (namesakes.empty()) return {};
  std::string places;
  for (std::size_t i = 0; i < namesakes.size() && i < kNamesakesShown; ++i)
    places += (i == 0 ? "" : ", ") + place(namesakes[i]);
  if (namesakes.size() > kNamesakesShown) places += fmt::format(" and {} more", namesakes.size() - kNamesakesShown);
  return fmt::format("\n\n// Also defined: {} ({})", places, how_to_read);
}

bool names_the_symbol(std::string_view stored, std::string_view asked) {
  return stored == asked || stored.ends_with("::" + std::string(asked)) || stored.ends_with("." + std::string(asked));
}

std::string containing_match_note(const mcp::SnapshotNodes& nodes, const mcp::KeptNode& shown,
                                  std::string_view asked) {
  const std::string_view name = shown.name;
  if (asked.empty() || names_the_symbol(name, asked) || name.find(asked) == std::string_view::npos)
    return {};
  std::vector<std::string_view> others;
  std::size_t more = 0;
  nodes.for_each_searchable_containing(base::to_lower_unicode(asked), [&](std::size_t index, std::string_view) {
    if (nodes.is_pass_node(index)) return;
    const mcp::KeptNode node = nodes.node(index);
    if (node.name == name || node.name.find(asked) == std::string_view::npos ||
        std::ranges::find(others, node.name) != others.end())
      return;
    if (others.size() < kNamesakesShown) others.push_back(node.name);
    else ++more;
  });
  std::string also;
  if (!others.empty())
    also = fmt::format("; other names holding it: {}{}", fmt::join(others, ", "),
                       more > 0 ? fmt::format(" and {} more", more) : "");
  return fmt::format("\n\n// No definition is named '{}': this is {}, the closest name holding it{}", asked, name,
                     also);
}

// Asked by a bare name that several functions bear (Go's eight `Match`
// methods, a Java overload, a Rust method of two impls, each driver's
// static `sd_start`), a list joins the callers or callees of all of them:
// the note says so, and where they are, so the list is not read as one
// function's.
std::string namesakes_list_note(mcp::McpServerState& state, const std::string& name, std::string_view listed,
                                std::string_view hint) {
  auto picked = picked_node(state, name, resolve_name, {});
  if (!picked || !picked->node || picked->node->name != name) return {};
  const mcp::SnapshotNodes* list = picked_list(*picked);
  if (list == nullptr) return {};
  std::vector<mcp::KeptNode> definitions = namesake_definitions(*list, *picked->node);
  definitions.insert(definitions.begin(), *picked->node);
  // A type stub's declaration takes no call and makes none.
  std::erase_if(definitions, [](const mcp::KeptNode& node) { return parser::is_python_stub_path(node.file_path); });
  // A hint that matches several files (a folder) still joins their lists.
  std::erase_if(definitions,
                [&](const mcp::KeptNode& node) { return !hint.empty() && !mcp::file_matches_hint(node.file_path, hint); });
  if (definitions.size() < 2) return {};
  // By place, never by which one the name resolved to first: that depends
  // on how the graph was made (a patch, a restart, a whole build).
  std::ranges::sort(definitions, [](const mcp::KeptNode& a, const mcp::KeptNode& b) {
    return std::tie(a.file_path, a.start_line) < std::tie(b.file_path, b.start_line);
  });
  std::vector<std::string> places;
  for (const mcp::KeptNode& node : definitions)
    places.push_back(fmt::format("{}:{}", node.file_path, graph::display_line(node.start_line, node.node_type)));
  const std::size_t shown = std::min<std::size_t>(places.size(), 6);
  const std::string rest = places.size() > shown ? fmt::format(" and {} more", places.size() - shown) : std::string();
  places.resize(shown);
  const std::string under = hint.empty() ? std::string() : fmt::format(" in files matching `file` '{}'", hint);
  return fmt::format(
      "Note: {} definitions are named {}{} ({}{}); the {} below are of any of them. Pass {}`file`, or "
      "`Owner.name` for a method, to list one's.\n\n",
      definitions.size(), name, under, fmt::join(places, ", "), rest, listed, hint.empty() ? "" : "a narrower ");
}

}  // namespace handlers_core
