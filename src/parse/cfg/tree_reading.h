// Reading a syntax tree the way the control-flow and def-use walks need it:
// kind bits and field ids resolved once per grammar, children through one
// reusable cursor, pre-order visits that keep their own stack, and node texts
// that must be valid UTF-8 to count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace cfg {

// The node's source text (as parser::node_text reads it), or the empty text
// when it is not valid UTF-8. The view points into `source`.
std::string_view utf8_view(TSNode node, std::string_view source);
std::string utf8_text(TSNode node, std::string_view source);

// Pre-order over the subtree (the node itself first, all children): the
// first node of `kind`, or a null node.
TSNode first_descendant_of_kind(TSNode node, std::string_view kind);

// The name a C or C++ function declarator declares: the first identifier
// of `identifier_kind` or field identifier met pre-order. A method written
// in its class names itself with a field identifier, and its parameters'
// identifiers come after it; without that kind such a method took the
// name of its first parameter.
TSNode declared_name(TSNode declarator, std::string_view identifier_kind);

// Pre-order over the whole tree under `root` (all children): `visit` sees
// enclosing nodes before nested ones, siblings in source order.
template <typename Visit>
void for_each_node(TSNode root, Visit visit);

// Every node of that walk that `wanted` accepts.
template <typename Wanted>
std::vector<TSNode> collect_nodes(TSNode root, Wanted wanted) {
  std::vector<TSNode> found;
  for_each_node(root, [&](TSNode node) {
    if (wanted(node)) found.push_back(node);
  });
  return found;
}

// Which of a table's kind lists a node's kind is in, as bits, looked up by
// the node's grammar symbol: the walks ask this of every node, and a symbol
// lookup is far cheaper than comparing kind names. Built from the names, so
// it answers exactly as comparing ts_node_type with them would.
class KindFlags {
 public:
  struct List {
    const std::vector<std::string_view>* kinds;
    std::uint32_t bit;
  };

  KindFlags() = default;
  KindFlags(const TSLanguage* grammar, const std::vector<List>& lists);

  std::uint32_t of(TSNode node) const { return of_symbol(ts_node_symbol(node)); }
  std::uint32_t of_symbol(TSSymbol symbol) const { return symbol < flags_.size() ? flags_[symbol] : 0; }

 private:
  std::vector<std::uint32_t> flags_;
};

// The grammar's ids of the given field names, in order, leaving out names it
// lacks: a lookup by id spares the scan of the grammar's names that a lookup
// by name makes on every call.
std::vector<TSFieldId> field_ids(const TSLanguage* grammar, const std::vector<std::string_view>& names);
TSFieldId field_id(const TSLanguage* grammar, std::string_view name);  // 0 when absent

// The child under the first of the fields that the node has; a null node
// when it has none of them.
TSNode first_field_child(TSNode node, const std::vector<TSFieldId>& fields);

// Lists a node's children through one reusable tree cursor: indexed child
// access costs a scan per call, a cursor walks each sibling list once.
class ChildCursor {
 public:
  ChildCursor();
  ChildCursor(const ChildCursor&) = delete;
  ChildCursor& operator=(const ChildCursor&) = delete;
  ~ChildCursor();

  // Appends the node's children (named ones only when `named_only`), in
  // order; each with the id of the field it sits under (0 when none) when
  // `fields` is given.
  void children(TSNode node, bool named_only, std::vector<TSNode>& out,
                std::vector<TSFieldId>* fields = nullptr);

 private:
  TSTreeCursor cursor_{};
  bool started_ = false;
};

}  // namespace cfg

namespace cfg {

template <typename Visit>
void for_each_node(TSNode root, Visit visit) {
  if (ts_node_is_null(root)) return;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  for (;;) {
    visit(ts_tree_cursor_current_node(&cursor));
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool more = false;
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor)))
      if (!ts_tree_cursor_goto_parent(&cursor)) break;
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
}

}  // namespace cfg
