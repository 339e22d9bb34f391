// Syntax tree reading helpers; see tree_reading.h.
#include "parse/cfg/tree_reading.h"

#include <algorithm>

#include "base/text.h"

namespace cfg {

std::string_view utf8_view(TSNode node, std::string_view source) {
  // The top two bits of a UTF-8 continuation byte are 10; such a byte never begins a character.
  auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(source[at]) & 0xC0) == 0x80; };
  // Offsets are clamped to the text, since a start past its end would make substr throw and the
  // byte tests read out of range.
  std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  std::size_t end = std::min<std::size_t>(ts_node_end_byte(node), source.size());
  if (end < start) end = start;
  while (start > 0 && start < source.size() && continuation(start)) --start;
  while (end > start && end < source.size() && continuation(end)) --end;
  std::string_view text = source.substr(start, end - start);
  // Callers cannot tell invalid text from a node that covers no text: both come back empty.
  return base::is_valid_utf8(text) ? text : std::string_view();
}

std::string utf8_text(TSNode node, std::string_view source) { return std::string(utf8_view(node, source)); }

namespace {

template <typename Wanted>
TSNode first_descendant(TSNode node, Wanted wanted) {
  if (ts_node_is_null(node)) return TSNode{};
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  TSNode found{};
  // Levels below the starting node. At 0 the walk is back where it began and ends without trying a
  // sibling.
  std::uint32_t depth = 0;
  for (;;) {
    TSNode current = ts_tree_cursor_current_node(&cursor);
    if (wanted(std::string_view(ts_node_type(current)))) {
      found = current;
      break;
    }
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    bool more = false;
    // Climbs until some ancestor has a next sibling. From a last child at depth 2 it goes to depth
    // 1 and tries there; if that fails too, depth reaches 0 with more still false, which ends the
    // search.
    while (depth > 0 && !(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
      ts_tree_cursor_goto_parent(&cursor);
      --depth;
    }
    if (!more) break;
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

}  // namespace

TSNode first_descendant_of_kind(TSNode node, std::string_view kind) {
  return first_descendant(node, [kind](std::string_view type) { return type == kind; });
}

TSNode declared_name(TSNode declarator, std::string_view identifier_kind) {
  return first_descendant(
      declarator, [identifier_kind](std::string_view type) { return type == identifier_kind || type == "field_identifier"; });
}

KindFlags::KindFlags(const TSLanguage* grammar, const std::vector<List>& lists) {
  if (!grammar) return;
  flags_.assign(ts_language_symbol_count(grammar), 0);
  // Goes through every symbol instead of looking each name up once, because a grammar may give
  // several symbols the same name and all of them need the bits. Bits add up: a kind in the lists
  // with bits 1 and 4 gets 5. Without a grammar the table stays empty and every lookup answers 0.
  for (std::uint32_t symbol = 0; symbol < flags_.size(); ++symbol) {
    const char* name = ts_language_symbol_name(grammar, static_cast<TSSymbol>(symbol));
    if (!name) continue;
    std::string_view kind(name);
    for (const List& list : lists)
      for (std::string_view wanted : *list.kinds)
        if (wanted == kind) flags_[symbol] |= list.bit;
  }
}

TSFieldId field_id(const TSLanguage* grammar, std::string_view name) {
  // The length is passed along, so the name needs no terminating zero.
  return grammar ? ts_language_field_id_for_name(grammar, name.data(), static_cast<std::uint32_t>(name.size())) : 0;
}

std::vector<TSFieldId> field_ids(const TSLanguage* grammar, const std::vector<std::string_view>& names) {
  std::vector<TSFieldId> ids;
  // Absent names leave no gap, so positions in the result need not match those in names.
  for (std::string_view name : names)
    if (TSFieldId id = field_id(grammar, name)) ids.push_back(id);
  return ids;
}

TSNode first_field_child(TSNode node, const std::vector<TSFieldId>& fields) {
  // The order of fields decides, not the order of the children in the source.
  for (TSFieldId field : fields) {
    TSNode child = ts_node_child_by_field_id(node, field);
    if (!ts_node_is_null(child)) return child;
  }
  return TSNode{};
}

ChildCursor::ChildCursor() = default;

ChildCursor::~ChildCursor() {
  if (started_) ts_tree_cursor_delete(&cursor_);
}

void ChildCursor::children(TSNode node, bool named_only, std::vector<TSNode>& out,
                           std::vector<TSFieldId>* fields) {
  // Leaves return before the cursor is touched, so it is first created for a node that has
  // children.
  if (ts_node_is_null(node) || ts_node_child_count(node) == 0) return;
  if (started_) {
    // Resetting moves the existing cursor to the new node, so one deletion in the destructor is
    // enough.
    ts_tree_cursor_reset(&cursor_, node);
  } else {
    cursor_ = ts_tree_cursor_new(node);
    started_ = true;
  }
  if (!ts_tree_cursor_goto_first_child(&cursor_)) return;
  do {
    TSNode child = ts_tree_cursor_current_node(&cursor_);
    // In a do-while, continue still evaluates the condition, so the cursor moves on. Skipping
    // before both pushes keeps out and fields in step.
    if (named_only && !ts_node_is_named(child)) continue;
    out.push_back(child);
    if (fields) fields->push_back(ts_tree_cursor_current_field_id(&cursor_));
  } while (ts_tree_cursor_goto_next_sibling(&cursor_));
}

}  // namespace cfg
