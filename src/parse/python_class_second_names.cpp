/*
 * Finds plain `Alias = Class` statements at a module's top level where both names are bound
 * exactly once, and writes and reads them as one text entry. A cheap look at the top-level
 * assignments ends the work early for modules without a candidate. Otherwise a walk of the tree
 * counts each binding it meets and collects the plain assignments, and a scan of the source lines
 * adds names declared `global`. The assignments are judged only after both, since a binding found
 * late can still rule a name out.
 */
#include "parse/python_class_second_names.h"

#include <map>

#include "base/text.h"
#include "parse/import_bindings.h"
#include "parse/python_rebound_names.h"
#include "parse/syntax_readers.h"

namespace parser {
namespace {

using base::split_lines;
using base::trim_white_space;

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

// The statements that may bind module-level names further in: the blocks
// of `if`, `try`, `with`, `for` and `while`, never a def's or a class's
// body (those bind names of their own scope).
bool holds_module_statements(std::string_view kind) {
  return kind == "module" || kind == "block" || kind == "if_statement" || kind == "elif_clause" ||
         kind == "else_clause" || kind == "try_statement" || kind == "except_clause" || kind == "finally_clause" ||
         kind == "with_statement" || kind == "with_clause" || kind == "with_item" || kind == "for_statement" ||
         kind == "while_statement" || kind == "expression_statement" || kind == "decorated_definition";
}

// Counts each plain name a binding's target binds.
void count_targets(TSNode target, std::string_view source, std::map<std::string, int>& bound) {
  // Tuple and list targets are taken apart by recursion: `a, (b, c.d)` counts `a` and `b`. The
  // attribute `c.d` changes an object and binds no name, and neither does a subscript.
  const std::string_view kind = kind_of(target);
  if (kind == "identifier") {
    ++bound[node_text(target, source)];
    return;
  }
  if (kind == "attribute" || kind == "subscript") return;
  for (std::uint32_t i = 0; i < ts_node_named_child_count(target); ++i)
    count_targets(ts_node_named_child(target, i), source, bound);
}

}  // namespace

PythonClassSecondNames python_class_second_names(TSNode root, std::string_view source,
                                                 const std::vector<ParsedEntity>& entities) {
  PythonClassSecondNames out;
  if (ts_node_is_null(root)) return out;
  // The classes of the module's top level, by name, with their first row.
  std::map<std::string, std::uint64_t, std::less<>> classes;
  // `try_emplace` keeps the first row met for a class name that occurs twice; such a name is
  // refused later by its count.
  for (const ParsedEntity& e : entities)
    if (e.kind == NodeKind::Class && !e.parent) classes.try_emplace(e.name, e.start_line);
  if (classes.empty()) return out;
  // (Most modules name no class of theirs in a plain top-level `A = B`:
  // nothing more is read of them.)
  const bool candidate = [&] {
    for (TSNode assignment : python_top_level_assignments(root)) {
      TSNode right = child_by_field(assignment, "right");
      if (!ts_node_is_null(right) && kind_of(right) == "identifier" && classes.contains(node_text(right, source)))
        return true;
    }
    return false;
  }();
  if (!candidate) return out;
  // How often the module's own level binds each name, anywhere in it.
  std::map<std::string, int> bound;
  // The plain `Name = Other` statements of the top level itself.
  std::vector<TSNode> plain;
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    const std::string_view kind = kind_of(node);
    if (kind == "import_statement" || kind == "import_from_statement") {
      // The local name is the one counted, so `from m import X as Alias` counts `Alias`, not `X`.
      for (const ImportBinding& binding : import_bindings(Language::Python, node_text(node, source)))
        ++bound[binding.local];
      continue;
    }
    // The def or class binds its own name here, but its body is not entered, as names bound there
    // belong to another scope.
    if (kind == "function_definition" || kind == "class_definition") {
      ++bound[node_text(child_by_field(node, "name"), source)];
      continue;
    }
    if (kind == "assignment" || kind == "augmented_assignment") {
      // Only an assignment directly under the module can give a second name. One inside an `if` or
      // a loop may not run, so it is just counted.
      TSNode parent = ts_node_parent(node);
      if (kind == "assignment" && kind_of(parent) == "expression_statement" &&
          kind_of(ts_node_parent(parent)) == "module")
        plain.push_back(node);
      // (`a = b = Thing` binds both.)
      for (TSNode at = node; !ts_node_is_null(at) && (kind_of(at) == "assignment" || kind_of(at) == "augmented_assignment");
           at = child_by_field(at, "right"))
        count_targets(child_by_field(at, "left"), source, bound);
      continue;
    }
    if (kind == "for_statement") count_targets(child_by_field(node, "left"), source, bound);
    // The whole pattern is walked, so names in the expression before `as` are counted too. For a
    // name already bound once, an extra count leads to refusal, not to a wrong link.
    if (kind == "as_pattern" || kind == "as_pattern_target") count_targets(node, source, bound);
    if (kind == "named_expression") count_targets(child_by_field(node, "name"), source, bound);
    for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      TSNode child = ts_node_named_child(node, i);
      const std::string_view child_kind = kind_of(child);
      // Only statements and the binding forms handled above are followed; other expressions are
      // not searched.
      if (holds_module_statements(child_kind) || child_kind == "assignment" || child_kind == "augmented_assignment" ||
          child_kind == "import_statement" || child_kind == "import_from_statement" ||
          child_kind == "function_definition" || child_kind == "class_definition" || child_kind == "as_pattern" ||
          child_kind == "named_expression")
        pending.push_back(child);
    }
  }
  // A def's `global Alias` may bind the name again at any time.
  for (std::string_view line : split_lines(source)) {
    line = trim_white_space(line);
    if (!line.starts_with("global ")) continue;
    line.remove_prefix(7);
    for (std::size_t at = 0; at <= line.size();) {
      std::size_t comma = line.find(',', at);
      if (comma == std::string_view::npos) comma = line.size();
      ++bound[std::string(trim_white_space(line.substr(at, comma - at)))];
      at = comma + 1;
    }
  }
  for (TSNode assignment : plain) {
    TSNode left = child_by_field(assignment, "left");
    TSNode right = child_by_field(assignment, "right");
    // An annotated assignment is passed over, as is one whose left side is no single name or whose
    // right side is a call, an attribute or the next link of a chain.
    if (kind_of(left) != "identifier" || ts_node_is_null(right) || kind_of(right) != "identifier" ||
        !ts_node_is_null(child_by_field(assignment, "type")))
      continue;
    std::string name = node_text(left, source);
    std::string cls = node_text(right, source);
    // The class must start on a row above the assignment. The count of 1 for `name` is this very
    // assignment and that for `cls` its class statement, so `Alias = None` in some `if` makes 2
    // and drops the pair.
    auto defined = classes.find(cls);
    if (name == cls || defined == classes.end() || defined->second >= ts_node_start_point(assignment).row ||
        bound[name] != 1 || bound[cls] != 1)
      continue;
    out.emplace_back(std::move(name), std::move(cls));
  }
  return out;
}

std::string encode_python_class_second_names(const PythonClassSecondNames& names) {
  if (names.empty()) return {};
  std::string out = "#classes ";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i].first + ":" + names[i].second;
  return out;
}

PythonClassSecondNames decode_python_class_second_names(std::string_view text) {
  PythonClassSecondNames names;
  // A pair lacking its colon or either name is dropped, and the rest are still read: "Alias:Thing"
  // splits at 5, while ":Thing" and "Alias:" give nothing.
  for (std::string_view pair : python_entry_items("#classes ", text))
    if (const std::size_t colon = pair.find(':'); colon != std::string_view::npos && colon > 0 && colon + 1 < pair.size())
      names.emplace_back(std::string(pair.substr(0, colon)), std::string(pair.substr(colon + 1)));
  return names;
}

}  // namespace parser
