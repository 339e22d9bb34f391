// Shared helpers of the watcher's tests: a project folder in a TempDir with
// its embedded graph in a file of its own, a running watch loop over it,
// and polling with a deadline (events arrive when the kernel delivers them,
// so the tests wait for an outcome instead of sleeping a fixed time).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "backend/backend.h"
#include "index/watch/watch_loop.h"
#include "index/watch_switchable_store.h"
#include "store/datalog_store.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace watch_testing {

using testing_support::eventually;

inline std::set<std::string> graph_files(const backend::Backend& backend) {
  auto paths = backend.file_paths();
  return paths ? std::set<std::string>(paths->begin(), paths->end()) : std::set<std::string>{};
}

inline std::set<std::string> graph_names(const backend::Backend& backend, const std::string& file) {
  std::set<std::string> names;
  if (auto nodes = backend.all_nodes())
    for (const auto& node : *nodes)
      if (node.file_path == file) names.insert(node.name);
  return names;
}

class WatchedProject {
 public:
  WatchedProject() : root_(dir_.path() / "project") {
    std::filesystem::create_directories(root_);
    // The idle task writes the index state beside the per-user graph
    // location: keep it inside the test's folder.
    ::setenv("CVN_CACHE_ROOT", (dir_.path() / "cache").c_str(), 1);
    auto store = datalog_store::DatalogStore::open_migrating(dir_.path() / "graph.datalog");
    EXPECT_TRUE(store.has_value());
    auto owned = std::make_unique<SwitchableStore>(std::move(*store));
    store_ = owned.get();
    backend_ = std::make_shared<const backend::Backend>(std::move(owned));
  }
  ~WatchedProject() { stop(); }

  const std::filesystem::path& root() const { return root_; }
  const backend::Backend& backend() const { return *backend_; }
  SwitchableStore& store() { return *store_; }
  watcher::WatchLoop& loop() { return *loop_; }

  std::filesystem::path write(const std::string& relative, const std::string& text) const {
    return dir_.write("project/" + relative, text);
  }

  // The idle task checks every 50 ms unless told otherwise.
  void start(std::uint64_t flush_interval_ms = 20,
             watcher::IdleTiming idle_timing = {.check_period = std::chrono::milliseconds(50)}) {
    // A fresh cache each start, shared as the MCP server shares its own,
    // so the tests can read it after the loop has stopped.
    cache_ = std::make_shared<indexing::StructureCache>(root_, indexing::IgnorePatterns{});
    watcher::WatchInputs inputs{.config = backend::WatchConfig{.root = root_, .flush_interval_ms = flush_interval_ms},
                                .backend = backend_,
                                .cache = cache_,
                                .idle_timing = idle_timing,
                                .changes_at_start = changes_at_start};
    auto loop = watcher::WatchLoop::start(std::move(inputs));
    ASSERT_TRUE(loop.has_value()) << loop.error().message();
    loop_ = std::move(*loop);
  }
  void stop() {
    if (loop_) {
      EXPECT_TRUE(loop_->stop().has_value());
    }
    loop_.reset();
  }

  std::set<std::string> cached_files() const {
    std::set<std::string> keys;
    for (const auto& [key, meta] : cache_->snapshot().files) keys.insert(key);
    return keys;
  }

  bool has_file(const std::string& key) const { return graph_files(*backend_).contains(key); }

  // Handed to the next start, as the server hands a restart's changes.
  std::shared_ptr<watcher::ChangesAtStart> changes_at_start;

 private:
  testing_support::TempDir dir_;
  std::filesystem::path root_;
  SwitchableStore* store_ = nullptr;
  std::shared_ptr<const backend::Backend> backend_;
  std::shared_ptr<indexing::StructureCache> cache_;
  std::unique_ptr<watcher::WatchLoop> loop_;
};

}  // namespace watch_testing
