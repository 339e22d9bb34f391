// The last answer each listing call gave from the project's tables, kept
// for when those tables are let go of. A whole read of the node list (an
// edit burst's rebase, a list past patching) drops the tables over the old
// list, which hold all of it (1-2 GB on the Linux tree), and they are built
// again only after the list and the call graph: during a burst on a large
// tree that left the listing calls with nothing but "call again" for most
// of a minute. The same call then answers with what those tables gave it,
// the text alone (kilobytes where the tables held gigabytes), told as an
// answer from the graph as it stood. A call asked for the first time, or
// too large to keep, still waits for the tables.
//
// Threads: every member may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mcp {

class LastListingAnswers {
 public:
  static constexpr std::size_t kMostKept = 32;
  static constexpr std::size_t kLongestKept = 256 * 1024;

  struct Answer {
    std::string text;
    // Of the tables it came from: what the graph moved on by since, and
    // how long ago they were put in place.
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point placed_at;
  };

  // `project` names the served project (its key), `call` the tool and its
  // arguments. Replaces the call's earlier answer; past kMostKept calls the
  // one answered longest ago goes.
  void keep(std::string_view project, std::string_view call, Answer answer);
  std::optional<Answer> find(std::string_view project, std::string_view call) const;

 private:
  struct Entry {
    std::string project;
    std::string call;
    Answer answer;
  };
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // the latest answered first
};

}  // namespace mcp
