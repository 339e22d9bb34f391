// A walk of a folder tree on several threads at once: a large tree's
// walks before a restarted server's first answer (its ignore files, its
// folders' watches) list thousands of folders one after another, each a
// few system calls, and on a loaded machine one thread gets a slice of a
// processor. The caller lists each folder and says which folders below it
// to go into; the walk hands them out to whichever thread is free.
//
// The order in which folders are visited is not fixed: a caller that
// keeps what it finds puts it in an order of its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace indexing {

struct FolderToWalk {
  std::filesystem::path path;
  std::string relative;  // from the walk's root, "" for the root itself
};

// What visiting a folder gives: the folders below it to visit next.
using FolderVisit = std::function<std::vector<FolderToWalk>(const FolderToWalk&)>;

// Visits `first` and every folder their visits return, each once it is
// returned, on up to `threads` threads (the caller's among them); returns
// when every visit has ended. `visit` runs on several threads at once. A
// visit that throws leaves out the folders below it.
void walk_folders_in_parallel(std::vector<FolderToWalk> first, std::size_t threads, const FolderVisit& visit);

// The threads a walk before the first answer takes: a few, not every
// processor, since the change check and the server's reads run beside it.
std::size_t start_up_walk_threads();

}  // namespace indexing
