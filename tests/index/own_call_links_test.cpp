// The thread that links the workers' files' own calls: files handed over
// while it links go together into its next run, and once the loop stops
// the run in progress is told to stop and nothing handed over is linked.
// A hold before each run (the loop's wait for the edits to pause) takes the
// files handed over meanwhile into the run it held.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "index/watch/own_call_links.h"

namespace {

using namespace watcher;
using Files = std::set<std::string>;

// A link that holds each run until the test lets it go, recording the
// files of each run and what the stop question answered at its end.
class HeldLinks {
 public:
  LinkFiles link() {
    return [this](const Files& files, const std::function<bool()>& stop_requested) -> base::Status {
      std::unique_lock lock(mutex_);
      runs_.push_back(files);
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_ >= runs_.size(); });
      stopped_at_end_.push_back(stop_requested());
      return {};
    };
  }
  void wait_for_runs(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return runs_.size() >= count; });
  }
  void release_one() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  std::vector<Files> runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }
  std::vector<bool> stopped_at_end() {
    std::lock_guard lock(mutex_);
    return stopped_at_end_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Files> runs_;
  std::vector<bool> stopped_at_end_;
  std::size_t released_ = 0;
};

TEST(OwnCallLinks, FilesHandedOverDuringARunGoTogetherIntoTheNext) {
  OwedLinks owed;
  StopSignal stop;
  HeldLinks held;
  std::thread linker([&] { link_owed_calls(owed, held.link(), stop); });
  owed.send({"./a.c"});
  held.wait_for_runs(1);
  // Two workers hand over while the first run goes on: neither waits.
  owed.send({"./b.c"});
  owed.send({"./c.c", "./a.c"});
  held.release_one();
  held.wait_for_runs(2);
  held.release_one();
  owed.close();
  linker.join();
  EXPECT_EQ(held.runs(), (std::vector<Files>{{"./a.c"}, {"./a.c", "./b.c", "./c.c"}}));
  EXPECT_EQ(held.stopped_at_end(), (std::vector<bool>{false, false}));
}

TEST(OwnCallLinks, AStopEndsTheRunAndLeavesWhatWasHandedOver) {
  OwedLinks owed;
  StopSignal stop;
  HeldLinks held;
  std::thread linker([&] { link_owed_calls(owed, held.link(), stop); });
  owed.send({"./a.c"});
  held.wait_for_runs(1);
  owed.send({"./b.c"});
  stop.request_stop();
  owed.close();
  held.release_one();
  linker.join();
  EXPECT_EQ(held.runs(), (std::vector<Files>{{"./a.c"}}));
  EXPECT_EQ(held.stopped_at_end(), (std::vector<bool>{true}));
}

TEST(OwnCallLinks, FilesHandedOverWhileARunIsHeldJoinIt) {
  OwedLinks owed;
  StopSignal stop;
  HeldLinks held;
  std::mutex mutex;
  std::condition_variable changed;
  int holds = 0;
  bool let_go = false;
  const auto hold = [&] {
    std::unique_lock lock(mutex);
    ++holds;
    changed.notify_all();
    changed.wait(lock, [&] { return let_go; });
    let_go = false;
  };
  std::thread linker([&] { link_owed_calls(owed, held.link(), stop, hold); });
  owed.send({"./a.c"});
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return holds == 1; });
  }
  // Nothing runs while the hold lasts; what comes meanwhile joins.
  owed.send({"./b.c"});
  EXPECT_TRUE(held.runs().empty());
  {
    std::lock_guard lock(mutex);
    let_go = true;
    changed.notify_all();
  }
  held.wait_for_runs(1);
  held.release_one();
  owed.close();
  linker.join();
  EXPECT_EQ(held.runs(), (std::vector<Files>{{"./a.c", "./b.c"}}));
  EXPECT_EQ(holds, 1);
}

TEST(OwnCallLinks, AStopDuringTheHoldLinksNothing) {
  OwedLinks owed;
  StopSignal stop;
  HeldLinks held;
  const auto hold = [&] {
    stop.request_stop();
    owed.close();
  };
  std::thread linker([&] { link_owed_calls(owed, held.link(), stop, hold); });
  owed.send({"./a.c"});
  linker.join();
  EXPECT_TRUE(held.runs().empty());
}

}  // namespace
