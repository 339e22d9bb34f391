// See moved_span_check.h.
#include "tools/refactor/moved_span_check.h"

#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "parse/cfg/fresh_parse.h"

namespace handlers_refactor {
namespace {

using Rows = std::pair<std::int64_t, std::int64_t>;

// Zero-based and inclusive at both ends, the same form as the start_row and end_row they are
// compared with.
Rows rows_of(TSNode node) {
  return {static_cast<std::int64_t>(ts_node_start_point(node).row),
          static_cast<std::int64_t>(ts_node_end_point(node).row)};
}

std::string_view text_of(TSNode node, std::string_view text) {
  const std::uint32_t begin = ts_node_start_byte(node), end = ts_node_end_byte(node);
  return end <= text.size() && begin <= end ? text.substr(begin, end - begin) : std::string_view();
}

// Every node a declaration of `name` may be stored by: the node naming it,
// what encloses it up to its statement (`export`, `const ... =`), and the
// value it is given (`const f = () => {}`).
void gather(TSNode node, std::string_view text, std::string_view name, std::set<Rows>& spans,
            std::vector<Rows>& named_at) {
  TSNode own = ts_node_child_by_field_name(node, "name", 4);
  // `type` is taken from the node itself and decides which field stands in for a missing `name`.
  const std::string_view type = ts_node_type(node);
  // `exports.name = function ...`, `name = ...`, `{ name: function ... }`.
  if (ts_node_is_null(own) && type == "assignment_expression") {
    // For `exports.f = ...` the left side is a member expression and its property f is the name;
    // for `f = ...` the left side is the name already.
    own = ts_node_child_by_field_name(node, "left", 4);
    if (!ts_node_is_null(own) && std::string_view(ts_node_type(own)) == "member_expression")
      own = ts_node_child_by_field_name(own, "property", 8);
  }
  if (ts_node_is_null(own) && type == "pair") own = ts_node_child_by_field_name(node, "key", 3);
  if (!ts_node_is_null(own) && text_of(own, text) == name) {
    named_at.push_back(rows_of(node));
    // Climbs through the ancestors and stops short of the root, whose rows would stand for the
    // whole file.
    for (TSNode up = node; !ts_node_is_null(up) && !ts_node_is_null(ts_node_parent(up)); up = ts_node_parent(up))
      spans.insert(rows_of(up));
    // A declarator or pair keeps its value under `value`, an assignment under `right`. With `const
    // f =` on row 4 and the arrow function on row 5, both 4..5 and 5..5 are accepted.
    for (const char* field : {"value", "right"}) {
      TSNode value = ts_node_child_by_field_name(node, field, static_cast<std::uint32_t>(std::string_view(field).size()));
      if (!ts_node_is_null(value)) spans.insert(rows_of(value));
    }
  }
  // Goes on below a match as well, so further declarations of the name add their spans.
  for (std::uint32_t i = 0, n = ts_node_named_child_count(node); i < n; ++i)
    gather(ts_node_named_child(node, i), text, name, spans, named_at);
}

}  // namespace

std::optional<std::string> stale_declaration_rows(std::string_view file, std::string_view text,
                                                  std::string_view name, std::int64_t start_row,
                                                  std::int64_t end_row) {
  const cfg::OwnedTree tree = cfg::parse_fresh(cfg::pass_language(file, text), text);
  // Without a tree there is nothing to compare, and the rows are not refused.
  if (!tree) return std::nullopt;
  std::set<Rows> spans;
  std::vector<Rows> named_at;
  gather(ts_tree_root_node(tree.get()), text, name, spans, named_at);
  // The pair must match exactly: if the graph has 10..20 and the function has grown to 10..21,
  // this fails and the refusal is built.
  if (spans.contains({start_row, end_row})) return std::nullopt;
  const std::string now =
      named_at.empty() ? fmt::format("it no longer declares {}", name)
                       : fmt::format("it has {} at lines {}..{} now", name, named_at.front().first + 1,
                                     named_at.front().second + 1);
  return fmt::format(
      "{} changed since it was indexed: the graph has {} at lines {}..{}, but {}. Nothing was written; try "
      "again once the index has taken the change in (the watcher does within seconds; `cvn index` otherwise).",
      file, name, start_row + 1, end_row + 1, now);
}

}  // namespace handlers_refactor
