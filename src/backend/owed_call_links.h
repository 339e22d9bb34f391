// The edited files whose own calls into other files are still to be linked.
//
// The watcher commits a file's symbols (and moves the graph generation for
// it) before the links of its calls into other files, which its linking
// thread makes right after, once the worker's queue is empty. Between the
// two the kept node list already shows the edit's new names while the call
// graph cannot show what they call elsewhere: an agent that saw a renamed
// function in a search was told that it no longer calls anything in other
// files. The callers and callees tools wait for the files owed when they
// are asked, so an edit's names and its calls reach them together.
//
// Each owe is settled once, when the file's calls are linked or left to a
// later run (a failure, a stop, a burst left to the idle relinking); a file
// owed again while its earlier links are made stays owed until its newer
// owe is settled. Process-wide, as the graph generations are; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace backend {

// Called before the file's symbols commit.
void owe_own_call_links(std::string_view file_path);
// The oldest owe of each file settled.
void settle_own_call_links(const std::set<std::string>& file_paths);
// Waits until every owe made before the call is settled (owes made
// meanwhile do not lengthen the wait), or `bound` has passed. True when
// nothing owed before the call is left. More than `most_files` files owed
// (a burst, whose links take seconds to minutes) end the wait at once,
// false: it would end at its bound with links still owed.
bool wait_for_owed_call_links(std::chrono::milliseconds bound,
                              std::size_t most_files = std::numeric_limits<std::size_t>::max());

}  // namespace backend
