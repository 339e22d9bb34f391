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
std::optional<std::pair<std::uint32_t, std::vector<std::uint32_t>>> descend(
    const std::function<std::optional<std::string>(std::uint32_t)>& read_page, std::uint32_t root,
    std::string_view text, bool past, const std::function<bool(std::uint32_t)>& interior) {
  std::uint32_t page = root;
  std::vector<std::uint32_t> around;
  for (int depth = 0; depth < kMostDepth; ++depth) {
    if (interior && depth > 0 && !interior(page))
      return around.empty() ? std::nullopt : std::optional(std::pair{page, std::move(around)});
    std::optional<std::string> bytes = read_page(page);
    if (!bytes) return std::nullopt;
    auto kind = btree_page::kind_of(page, *bytes);
    if (!kind) return std::nullopt;
    if (*kind == btree_page::kIndexLeaf)
      return around.empty() ? std::nullopt : std::optional(std::pair{page, std::move(around)});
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
    around = siblings_around(*children, at, past ? 0 : 2);
    page = (*children)[at];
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
      landing.insert(found->first);
      beside.insert(found->second.begin(), found->second.end());
    }
  for (std::uint32_t page : landing) beside.erase(page);
  return {{landing.begin(), landing.end()}, {beside.begin(), beside.end()}};
}

}  // namespace datalog
