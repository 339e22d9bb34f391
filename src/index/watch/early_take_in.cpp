// Files written during the start-up's change check; see early_take_in.h.
#include "index/watch/early_take_in.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

#include "index/watch/file_workers.h"

namespace watcher {

namespace fs = std::filesystem;

namespace {

bool has_structure_file(const fs::path& root) {
  std::error_code ec;
  return fs::is_regular_file(indexing::structure_file_path(root), ec);
}

}  // namespace

std::unique_ptr<EarlyTakeIn> EarlyTakeIn::start(Inputs inputs) {
  if (!inputs.cache || !has_structure_file(inputs.cache->root())) return nullptr;
  return std::unique_ptr<EarlyTakeIn>(new EarlyTakeIn(std::move(inputs)));
}

EarlyTakeIn::EarlyTakeIn(Inputs inputs) : inputs_(std::move(inputs)) {
  feeder_ = std::thread([this] { pass_to_worker(); });
  worker_ = std::thread([this] {
    try {
      file_worker(0, jobs_,
                  WorkerShared{.backend = inputs_.backend,
                               .cache = *inputs_.cache,
                               .jobs_done = jobs_done_,
                               .state_file = inputs_.state_file});
    } catch (const std::exception& fault) {
      spdlog::error("The take-in of files written during the change check stopped: {}", fault.what());
    }
  });
}

EarlyTakeIn::~EarlyTakeIn() { (void)finish(); }

// The cache is loaded with the first file, not before: a start where
// nothing is written meanwhile reads it only once, after the check.
void EarlyTakeIn::pass_to_worker() {
  bool loaded = false;
  while (auto event = incoming_.receive()) {
    if (!loaded) {
      // Looked at again: a cache loaded with no file to load scans the tree.
      auto ready = has_structure_file(inputs_.cache->root())
                       ? inputs_.cache->load_or_scan_structure()
                       : base::Status(base::fail("the structure file is gone"));
      if (!ready) {
        spdlog::info("Files written during the change check are left to the watcher: {}", ready.error().one_line());
        break;
      }
      loaded = true;
      cache_ready_.store(true, std::memory_order_release);
    }
    spdlog::info("Taking in {}, written during the change check", event->path);
    (void)jobs_.send(std::move(*event));
  }
  // Whatever was not passed on stays with the early watch's replay.
  incoming_.close();
  jobs_.close();
}

bool EarlyTakeIn::take(std::optional<FileEvent> event) {
  std::lock_guard lock(mutex_);
  if (!taking_) return false;
  if (!event || (given_.size() >= kMostFiles && !given_.contains(event->path))) {
    taking_ = false;
    return false;
  }
  given_.insert(event->path);
  if (!incoming_.send(std::move(*event))) taking_ = false;
  return taking_;
}

std::vector<std::string> EarlyTakeIn::finish() {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return {};
    finished_ = true;
    taking_ = false;
  }
  incoming_.close();
  if (feeder_.joinable()) feeder_.join();
  // The worker writes what it was handed, its rows and its own calls, and
  // ends once its queue is closed and empty.
  if (worker_.joinable()) worker_.join();
  if (cache_ready_.load(std::memory_order_acquire) && has_structure_file(inputs_.cache->root()))
    if (auto saved = inputs_.cache->persist_structure(); !saved)
      spdlog::warn("The structure cache was not saved after the change check's take-in: {}",
                   saved.error().one_line());
  std::lock_guard lock(mutex_);
  std::vector<std::string> given(given_.begin(), given_.end());
  if (!given.empty())
    spdlog::info("{} files written during the change check taken in before its end", given.size());
  return given;
}

}  // namespace watcher
