// The files found changed while no watcher ran (a branch switch, a pull,
// edits made in another editor), handed by the start-up's change detection
// to the watch loop, which takes them in before anything else, one by one
// as it takes in an edit. Until a file is taken in, what the graph holds of
// it is from before the change: the server's answers ask here which of the
// files they mention that is still true of, to say so rather than present
// those facts as current. Once all are taken in, their calls into one
// another and into the rest of the tree are still to be linked (a burst is
// left whole to the idle task's relinking): until that is done, callers and
// callees of what they define may be missing, and answers say so too.
//
// Keys are stored forms ("./src/a.py"). Threads: every member may be called
// from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace watcher {

class ChangesAtStart {
 public:
  // The files to take in: those changed or added, and those gone from the
  // disk. Replaces what an earlier hand-over left.
  void hand_over(std::vector<std::string> changed, std::vector<std::string> removed);
  // What the loop queues first (then empty: each hand-over is queued once).
  struct Handed {
    std::vector<std::string> changed;
    std::vector<std::string> removed;
  };
  Handed take_handed();

  // The file's graph is now what the disk holds (or all that can be made of
  // it: a file that no longer parses keeps nothing more to wait for).
  void taken_in(const std::string& key);
  // A linking of calls across files that began once every file was taken
  // in (`began_after_all` true when left was 0 as it began) has ended.
  void linked(bool began_after_all);

  // No watcher will take them in (it did not start): nothing is left to
  // wait for, and the next start finds the same changes again.
  void abandon();
  // Waits until every file handed over is taken in or the deadline passes;
  // true when none is left.
  bool wait_until_taken_in(std::chrono::steady_clock::time_point deadline) const;
  // The same, until their calls are linked too (a linking that began once
  // all were taken in has ended); true when nothing is left to do.
  bool wait_until_linked(std::chrono::steady_clock::time_point deadline) const;

  struct Reading {
    std::size_t total = 0;  // handed over
    std::size_t left = 0;   // not taken in yet
    bool linking = false;   // all taken in, their calls not linked yet
  };
  Reading reading() const;
  // Whether this file (stored form) is still to be taken in.
  bool is_left(const std::string& key) const;
  // Every file still to be taken in.
  std::set<std::string> left() const;
  // The files not taken in yet that `text` names, as a path standing on
  // its own ("fs/a.c" or "./fs/a.c", not "xfs/a.c"), at most `most`. With
  // `as_of`, those not taken in yet when that reading was made: an answer
  // read from the graph before a file was taken in still shows the file
  // as it was, though it is taken in by the time the answer is sent.
  std::vector<std::string> left_named_in(std::string_view text, std::size_t most,
                                         const Reading* as_of = nullptr) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable all_taken_in_;
  std::set<std::string> left_;
  // The files taken in since the hand-over, in the order they were: the
  // first `total - left` of a reading were taken in when it was made.
  std::vector<std::string> taken_;
  std::size_t total_ = 0;
  bool linking_ = false;
  Handed handed_;
};

}  // namespace watcher
