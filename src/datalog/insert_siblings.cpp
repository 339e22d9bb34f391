// The leaves an insert into an index B-tree may read: see insert_siblings.h.
#include "datalog/insert_siblings.h"

#include <algorithm>
#include <set>

#include "datalog/btree_page.h"

namespace datalog {

namespace {

// Deep enough for any store this side of a few billion entries; a cycle
// in a page read mid-write ends here.
constexpr int kMostDepth = 12;

// The siblings balance_nonroot takes around child `at` of a parent of
// `children`: the child and its neighbours, three where there are three,
// shifted inward at either end; `after` more past them (the leaves after
// the one where entries begin hold the next of them, and their own balance
// takes the one after; the walk may also land a leaf early, where the
// first of the entries is the divider in the parent).
std::vector<std::uint32_t> siblings_around(const std::vector<std::uint32_t>& children, std::size_t at,
                                           std::size_t after) {
  const std::size_t count = std::min<std::size_t>(3 + after, children.size());
  std::size_t first = at == 0 ? 0 : at - 1;
  if (first + count > children.size()) first = children.size() - count;
  return {children.begin() + static_cast<std::ptrdiff_t>(first),
          children.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

// Down from the root to the leaf where entries under `text` begin (`past`
// false) or end (`past` true): at each interior page the first cell whose
// key is at or above the text (past it, for the end) leads, else the
// right-most child. The leaf and the siblings around it in its parent, or
// nothing.
// Where a walk down to a leaf ended: the leaf, its parent and its place
// among the parent's children.
struct Landing {
  std::uint32_t leaf = 0;
  std::uint32_t parent = 0;
  std::vector<std::uint32_t> children;
  std::size_t at = 0;
  // The parent's own parent and the parent's place among its children
  // (0 and 0 when the parent is the root).
  std::uint32_t grandparent = 0;
  std::size_t parent_at = 0;
};

std::optional<Landing> descend(const std::function<std::optional<std::string>(std::uint32_t)>& read_page,
                               std::uint32_t root, std::string_view text, bool past,
                               const std::function<bool(std::uint32_t)>& interior) {
  std::uint32_t page = root;
  std::optional<Landing> landing;
  for (int depth = 0; depth < kMostDepth; ++depth) {
    if (interior && depth > 0 && !interior(page)) return landing;
    std::optional<std::string> bytes = read_page(page);
    if (!bytes) return std::nullopt;
    auto kind = btree_page::kind_of(page, *bytes);
    if (!kind) return std::nullopt;
    if (*kind == btree_page::kIndexLeaf) return landing;
    if (*kind != btree_page::kIndexInterior) return std::nullopt;
    auto children = btree_page::children_of(page, *bytes);
    if (!children || children->empty()) return std::nullopt;
    std::size_t at = children->size() - 1;
    for (std::size_t cell = 0; cell + 1 < children->size(); ++cell) {
      auto order = btree_page::first_column_against(page, *bytes, cell, text);
      if (!order) return std::nullopt;
      if (past ? *order > 0 : *order >= 0) {
        at = cell;
        break;
      }
    }
    const std::uint32_t grandparent = landing ? landing->parent : 0;
    const std::size_t parent_at = landing ? landing->at : 0;
    landing = Landing{(*children)[at], page, std::move(*children), at, grandparent, parent_at};
    page = landing->leaf;
  }
  return std::nullopt;
}

}  // namespace

InsertLeaves leaves_an_insert_may_read(const std::function<std::optional<std::string>(std::uint32_t)>& read_page,
                                       std::uint32_t root, std::string_view first_column,
                                       const std::function<bool(std::uint32_t)>& interior) {
  std::set<std::uint32_t> landing, beside;
  for (bool past : {false, true})
    if (auto found = descend(read_page, root, first_column, past, interior)) {
      landing.insert(found->leaf);
      for (std::uint32_t page : siblings_around(found->children, found->at, past ? 0 : 2)) beside.insert(page);
    }
  for (std::uint32_t page : landing) beside.erase(page);
  return {{landing.begin(), landing.end()}, {beside.begin(), beside.end()}};
}

std::vector<std::uint32_t> leaves_of_range(const std::function<std::optional<std::string>(std::uint32_t)>& read_page,
                                           std::uint32_t root, std::string_view from, std::string_view to,
                                           const std::function<bool(std::uint32_t)>& interior, std::size_t most) {
  auto low = descend(read_page, root, from, /*past=*/false, interior);
  auto high = descend(read_page, root, to, /*past=*/false, interior);
  if (!low || !high) return {};
  std::set<std::uint32_t> leaves;
  if (low->parent == high->parent && high->at >= low->at) {
    // One parent: every child from the range's first to its last, and the
    // siblings a balance at either end takes (two before the first: the
    // walk may land a leaf late where the range's first entry is a
    // divider in the parent).
    const std::size_t first = low->at < 2 ? 0 : low->at - 2;
    const std::size_t last = std::min(high->at + 1, high->children.size() - 1);
    if (last - first + 1 > most) return {};
    for (std::size_t at = first; at <= last; ++at) leaves.insert(low->children[at]);
  } else if (low->grandparent != 0 && low->grandparent == high->grandparent &&
             high->parent_at == low->parent_at + 1) {
    // Under two parents side by side: the first's children from the
    // range's first on, the second's up to its last.
    for (std::size_t at = low->at < 2 ? 0 : low->at - 2; at < low->children.size(); ++at)
      leaves.insert(low->children[at]);
    for (std::size_t at = 0; at <= std::min(high->at + 1, high->children.size() - 1); ++at)
      leaves.insert(high->children[at]);
    if (leaves.size() > most) return {};
  } else {
    // Further apart: more leaves than a file's rows take.
    return {};
  }
  return {leaves.begin(), leaves.end()};
}

}  // namespace datalog
