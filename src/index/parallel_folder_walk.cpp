// The walk of a folder tree on several threads; see parallel_folder_walk.h.
#include "index/parallel_folder_walk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace indexing {

namespace {

constexpr std::size_t kMostStartUpWalkThreads = 4;

class FolderQueue {
 public:
  explicit FolderQueue(std::vector<FolderToWalk> first) : waiting_(first.begin(), first.end()) {}

  // Each worker: takes folders until none is left and no visit under way
  // can add one.
  void work(const FolderVisit& visit) {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !waiting_.empty() || visiting_ == 0; });
      if (waiting_.empty()) return;
      FolderToWalk folder = std::move(waiting_.front());
      waiting_.pop_front();
      ++visiting_;
      lock.unlock();
      std::vector<FolderToWalk> below;
      try {
        below = visit(folder);
      } catch (...) {
        below.clear();
      }
      lock.lock();
      for (FolderToWalk& next : below) waiting_.push_back(std::move(next));
      --visiting_;
      changed_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FolderToWalk> waiting_;
  std::size_t visiting_ = 0;
};

}  // namespace

void walk_folders_in_parallel(std::vector<FolderToWalk> first, std::size_t threads, const FolderVisit& visit) {
  if (first.empty()) return;
  FolderQueue queue(std::move(first));
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < std::max<std::size_t>(threads, 1); ++i) {
    try {
      helpers.emplace_back([&] { queue.work(visit); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the others do the walk
    }
  }
  queue.work(visit);
  for (std::thread& helper : helpers) helper.join();
}

std::size_t start_up_walk_threads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostStartUpWalkThreads);
}

}  // namespace indexing
