// The leaves an insert into an index B-tree may read besides its own.
//
// A store's indexes are built whole at the end of a bulk load, their
// leaves packed full: the first entry an edit puts into one (a new
// function's in the index on paths) overflows its leaf, and SQLite shares
// the leaf's entries out with its neighbours under the same parent (up to
// three siblings), reading each. The neighbour before a file's entries is
// a leaf no lookup by the file's path reaches without first reading the
// file's own leaf, so on a busy disk the insert waited for two cold reads
// one after the other (on the Linux tree's store, 85 of every 100 edits'
// first commits read that leaf cold, ~13 ms an edit at 20 ms a read). The
// interior pages say where those siblings are: walked down to the leaves
// where entries under a first column begin and end (the upper pages are
// kept in memory, see resident_pages.h), the siblings can be read side by
// side with the file's own leaf, from the job's start.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datalog {

// The leaves where entries whose first column is `first_column` begin and
// end in the index B-tree rooted at `root` (`landing`), and the siblings
// SQLite's balance takes beside each (`beside`: one or two of its
// neighbours under the same parent, three pages in all where the parent
// has them, and where entries begin the two leaves after those too: an
// insert into the next leaves, which hold the next entries, takes them),
// in page order without repeats. `read_page` gives a page's
// bytes (page 1 with the file's header), nothing past the file's end. A
// page met that is no index page ends the walk with nothing (the file may
// be read while it is written: a wrong page costs a useless read, never a
// wrong answer).
struct InsertLeaves {
  std::vector<std::uint32_t> landing;
  std::vector<std::uint32_t> beside;
};
// `interior` (may be empty) tells the tree's interior pages apart without
// reading them: a child it does not name is taken for a leaf and never
// read (a leaf is what the walk must not wait for).
InsertLeaves leaves_an_insert_may_read(const std::function<std::optional<std::string>(std::uint32_t)>& read_page,
                                       std::uint32_t root, std::string_view first_column,
                                       const std::function<bool(std::uint32_t)>& interior = {});

// The leaves of the B-tree rooted at `root` that hold keys whose first
// column lies in [from, to), with the siblings a balance at either end
// takes: the leaves a file's rows lie in, keyed by ids under its stem,
// found before any of them is read. Nothing when they are more than
// `most`, or lie under parents that are not side by side.
std::vector<std::uint32_t> leaves_of_range(const std::function<std::optional<std::string>(std::uint32_t)>& read_page,
                                           std::uint32_t root, std::string_view from, std::string_view to,
                                           const std::function<bool(std::uint32_t)>& interior, std::size_t most);

}  // namespace datalog
