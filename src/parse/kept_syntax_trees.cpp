// The kept trees of a watcher's last parses; see kept_syntax_trees.h.
#include "parse/kept_syntax_trees.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace parser {

namespace {

// The row and byte column of `offset` in `text`.
TSPoint point_at(std::string_view text, std::size_t offset) {
  TSPoint point{0, 0};
  std::size_t line_start = 0;
  // Counts the line breaks strictly before the offset, so an offset on a line break still belongs
  // to the row that break ends. In "ab\ncd", offset 4 gives row 1, column 1, and offset 2 gives
  // row 0, column 2.
  for (std::size_t at = text.find('\n'); at != std::string_view::npos && at < offset; at = text.find('\n', at + 1)) {
    ++point.row;
    line_start = at + 1;
  }
  point.column = static_cast<std::uint32_t>(offset - line_start);
  return point;
}

void add_error_spans(TSNode node, std::vector<SyntaxErrorSpan>& out) {
  // The error flag covers the whole subtree, so a part with no error in it is left without
  // visiting its children.
  if (!ts_node_has_error(node)) return;
  if (ts_node_is_error(node) || ts_node_is_missing(node))
    out.push_back({ts_node_start_byte(node), ts_node_end_byte(node), ts_node_is_missing(node)});
  // The node itself is pushed before its children are walked, which gives the document order that
  // same_errors_after_edit relies on when it compares by index.
  const std::uint32_t children = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < children; ++i) add_error_spans(ts_node_child(node, i), out);
}

}  // namespace

std::vector<SyntaxErrorSpan> syntax_error_spans(TSNode root) {
  std::vector<SyntaxErrorSpan> out;
  if (!ts_node_is_null(root)) add_error_spans(root, out);
  return out;
}

bool same_errors_after_edit(const std::vector<SyntaxErrorSpan>& before, const std::vector<SyntaxErrorSpan>& after,
                            const TSInputEdit& edit) {
  if (before.size() != after.size()) return false;
  // Signed and 64 bits wide, because a deletion makes it negative.
  const std::int64_t moved = static_cast<std::int64_t>(edit.new_end_byte) - static_cast<std::int64_t>(edit.old_end_byte);
  for (std::size_t i = 0; i < before.size(); ++i) {
    SyntaxErrorSpan expected = before[i];
    // Both comparisons are strict, so an error that merely touches the stretch ends in the refusal
    // below. With start 10, old end 12 and new end 15, an error at 20-22 is expected at 23-25,
    // while one at 5-10 refuses the tree.
    if (expected.end < edit.start_byte) {
      // before the change: where it was
    } else if (expected.start > edit.old_end_byte) {
      expected.start = static_cast<std::uint32_t>(expected.start + moved);
      expected.end = static_cast<std::uint32_t>(expected.end + moved);
    } else {
      return false;
    }
    // (So no error of `after` lies within or beside the changed stretch.)
    if (!(expected == after[i])) return false;
  }
  return true;
}

TSInputEdit edit_between(std::string_view before, std::string_view after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  const std::size_t same_start =
      static_cast<std::size_t>(std::mismatch(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(shorter),
                                             after.begin())
                                   .first -
                               before.begin());
  // The common end is looked for only past the common start: a text that
  // grew by a repeat of its own bytes has the change once, not twice.
  const std::size_t room = shorter - same_start;
  // Bounded by the room left, the common end can't reach back over the common start. From "aa" to
  // "aaa" the start takes both bytes and the room is 0, so the edit is start 2, old end 2, new end
  // 3.
  std::size_t same_end = 0;
  while (same_end < room && before[before.size() - 1 - same_end] == after[after.size() - 1 - same_end]) ++same_end;
  TSInputEdit edit{};
  edit.start_byte = static_cast<std::uint32_t>(same_start);
  edit.old_end_byte = static_cast<std::uint32_t>(before.size() - same_end);
  edit.new_end_byte = static_cast<std::uint32_t>(after.size() - same_end);
  // Either text would do for the start point, as they agree up to it; each end point must be
  // counted in its own text.
  edit.start_point = point_at(after, same_start);
  edit.old_end_point = point_at(before, edit.old_end_byte);
  edit.new_end_point = point_at(after, edit.new_end_byte);
  return edit;
}

KeptSyntaxTrees::KeptSyntaxTrees(std::size_t most_files, std::size_t most_bytes)
    : most_files_(most_files), most_bytes_(most_bytes) {}

std::optional<KeptSyntaxTrees::Kept> KeptSyntaxTrees::take(std::string_view path, Language language) {
  auto found = std::ranges::find_if(entries_, [&](const Entry& e) { return e.path == path && e.language == language; });
  if (found == entries_.end()) return std::nullopt;
  Kept kept = std::move(found->kept);
  // The size is read from the moved-to text, since the entry's own was just moved from.
  bytes_ -= kept.text.size();
  entries_.erase(found);
  return kept;
}

void KeptSyntaxTrees::keep(std::string_view path, Language language, std::string_view text, Tree tree) {
  set_aside_.clear();
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Taken before the splice: afterwards the iterator belongs to set_aside_, and stepping from it
    // would walk that list.
    auto next = std::next(it);
    // Entries of the path go whatever their language, and before the early return below, so a null
    // tree or an oversized text also forgets the old one.
    if (it->path == path) {
      bytes_ -= it->kept.text.size();
      set_aside_.splice(set_aside_.end(), entries_, it);
    }
    it = next;
  }
  if (!tree || text.size() > most_bytes_ || most_files_ == 0) return;
  bytes_ += text.size();
  entries_.push_front(Entry{std::string(path), language, Kept{std::string(text), std::move(tree)}});
  // The new entry fits both bounds by itself, so the loop stops at the latest when only that entry
  // is left.
  while (entries_.size() > most_files_ || bytes_ > most_bytes_) {
    bytes_ -= entries_.back().kept.text.size();
    set_aside_.splice(set_aside_.end(), entries_, std::prev(entries_.end()));
  }
}

}  // namespace parser
