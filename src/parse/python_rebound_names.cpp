/*
 * Finds module names whose defs and classes all lie in untaken rows while a statement that runs
 * binds the same name, and writes them as a "#rebound " entry that can be read back.
 * python_rebound_names first settles from the entities alone which names qualify, and walks the
 * syntax tree for bindings only if one does. The decoder goes through python_entry_items, which
 * picks the entries of one tag out of a ";"-separated text.
 */
#include "parse/python_rebound_names.h"

#include <algorithm>
#include <map>
#include <set>

#include "parse/import_bindings.h"
#include "parse/syntax_readers.h"

namespace parser {
namespace {

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

// The statements that may hold module-level bindings further in: the
// blocks of `if`, `try`, `with`, `for` and `while`, never a def's or a
// class's body (those bind names of their own scope).
bool holds_module_statements(std::string_view kind) {
  // `expression_statement` belongs here because the tree wraps a plain assignment in one; without
  // it `a = 1` would not be reached.
  return kind == "module" || kind == "block" || kind == "if_statement" || kind == "elif_clause" ||
         kind == "else_clause" || kind == "try_statement" || kind == "except_clause" || kind == "finally_clause" ||
         kind == "with_statement" || kind == "for_statement" || kind == "while_statement" ||
         kind == "expression_statement";
}

// Adds the plain names an assignment's left side binds.
void add_targets(TSNode left, std::string_view source, std::set<std::string>& names) {
  const std::string_view kind = kind_of(left);
  if (kind == "identifier") {
    names.insert(node_text(left, source));
    return;
  }
  // Nested patterns are followed down: `(a, [b, c]) = x` adds a, b and c. A target such as `a.b`
  // or `a[0]` adds nothing, since it binds no module name.
  if (kind == "pattern_list" || kind == "tuple_pattern" || kind == "list_pattern" || kind == "tuple" ||
      kind == "list" || kind == "parenthesized_expression")
    for (std::uint32_t i = 0; i < ts_node_named_child_count(left); ++i)
      add_targets(ts_node_named_child(left, i), source, names);
}

// The names the module's statements outside `untaken` bind by assignment
// or import.
std::set<std::string> names_bound_where_it_runs(TSNode root, std::string_view source,
                                                const std::vector<RowSpan>& untaken) {
  std::set<std::string> names;
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    const std::string_view kind = kind_of(node);
    // The root is exempt, because skipping it for its first row would end the whole walk.
    if (in_untaken_branch(untaken, ts_node_start_point(node).row) && kind != "module") continue;
    if (kind == "import_statement" || kind == "import_from_statement") {
      // A star import does not say which names it binds, so it adds none.
      for (const ImportBinding& binding : import_bindings(Language::Python, node_text(node, source)))
        if (binding.local != "*") names.insert(binding.local);
      continue;
    }
    if (kind == "assignment") {
      // (`a = b = list` binds both.)
      for (TSNode at = node; !ts_node_is_null(at) && kind_of(at) == "assignment"; at = child_by_field(at, "right"))
        add_targets(child_by_field(at, "left"), source, names);
      continue;
    }
    // Only listed kinds are pushed, which keeps the walk out of def and class bodies. The order of
    // visits does not matter, as the result is a set.
    for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      TSNode child = ts_node_named_child(node, i);
      const std::string_view child_kind = kind_of(child);
      if (holds_module_statements(child_kind) || child_kind == "assignment" || child_kind == "import_statement" ||
          child_kind == "import_from_statement")
        pending.push_back(child);
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> python_rebound_names(TSNode root, std::string_view source,
                                              const std::vector<RowSpan>& untaken,
                                              const std::vector<ParsedEntity>& entities) {
  std::vector<std::string> names;
  if (ts_node_is_null(root) || untaken.empty()) return names;
  // name -> whether every module-level def of it lies in an untaken block
  std::map<std::string_view, bool> all_untaken;
  // The map sorts by name, so this keeps the order in which the names first appear.
  std::vector<std::string_view> order;
  for (const ParsedEntity& e : entities) {
    if ((e.kind != NodeKind::Function && e.kind != NodeKind::Class) || e.parent) continue;
    // (A def nested in another def is that def's name, not the module's.)
    const bool nested = std::ranges::any_of(entities, [&](const ParsedEntity& around) {
      // The outer entity must start on an earlier row, so two that start on the same row do not
      // count as nested in each other.
      return &around != &e &&
             (around.kind == NodeKind::Function || around.kind == NodeKind::Method || around.kind == NodeKind::Class) &&
             around.start_line < e.start_line && e.end_line <= around.end_line;
    });
    if (nested) continue;
    auto [entry, fresh] = all_untaken.try_emplace(e.name, true);
    if (fresh) order.push_back(e.name);
    // One def outside the spans is enough to clear the name for good: with span 1-3, `f` at rows 2
    // and 6 goes from true to false. `start_line` is compared directly with the spans' rows, so
    // both must count from the same number.
    entry->second = entry->second && in_untaken_branch(untaken, e.start_line);
  }
  // Spares the tree walk when no name can qualify.
  if (std::ranges::none_of(all_untaken, [](const auto& entry) { return entry.second; })) return names;
  const std::set<std::string> bound = names_bound_where_it_runs(root, source, untaken);
  // Each name in `order` was put in the map with it, so the `[]` lookup adds no entry.
  for (std::string_view name : order)
    if (all_untaken[name] && bound.contains(std::string(name))) names.emplace_back(name);
  return names;
}

std::string encode_python_rebound(const std::vector<std::string>& names) {
  // No names give "" and not a bare tag; `a` and `b` give "#rebound a,b".
  if (names.empty()) return {};
  std::string out = "#rebound ";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
  return out;
}

std::vector<std::string> decode_python_rebound(std::string_view text) {
  std::vector<std::string> names;
  // The tag must stay the one the encoder writes, with its space. The items are copied, so the
  // result does not depend on `text` living on.
  for (std::string_view name : python_entry_items("#rebound ", text)) names.emplace_back(name);
  return names;
}

// The returned views point into `text`, which must outlive them.
std::vector<std::string_view> python_entry_items(std::string_view tag, std::string_view text) {
  std::vector<std::string_view> items;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(';', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(at, end - at);
    at = end + 1;
    // Entries of other tags are passed over, and if several carry this tag, the items of all are
    // gathered.
    if (!entry.starts_with(tag)) continue;
    entry.remove_prefix(tag.size());
    while (!entry.empty()) {
      const std::size_t comma = entry.find(',');
      // Empty items are dropped, so "a,,b" gives a and b. With no comma left, `substr` takes the
      // whole rest.
      if (std::string_view item = entry.substr(0, comma); !item.empty()) items.push_back(item);
      entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
    }
  }
  return items;
}

}  // namespace parser
