// A watcher started over a graph it has nothing to take in reads which C
// macros reach each name before any edit comes: otherwise the first edit of
// the session made that read of every C file's node inside its first
// commit, holding the store's writer (the linking, which read it before,
// waits for the edits to pause).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "index/structure_cache.h"
#include "index/watch/watch_loop.h"
#include "store/datalog_store.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::eventually;

struct Session {
  std::shared_ptr<const backend::Backend> backend;
  datalog_store::DatalogStore* store = nullptr;
  std::unique_ptr<watcher::WatchLoop> loop;
};

// A loop over `root` with a store opened afresh from `graph_file`; the idle
// relinking (which reads the macros too) never runs within the test.
Session start(const std::filesystem::path& root, const std::filesystem::path& graph_file) {
  Session session;
  auto opened = datalog_store::DatalogStore::open_migrating(graph_file);
  EXPECT_TRUE(opened.has_value());
  auto owned = std::make_unique<backend::EmbeddedGraphStore>(std::move(*opened));
  session.store = owned->embedded_store();
  session.backend = std::make_shared<const backend::Backend>(std::move(owned));
  EXPECT_FALSE(session.store->macro_callers_read());
  watcher::WatchInputs inputs{
      .config = backend::WatchConfig{.root = root, .flush_interval_ms = 20},
      .backend = session.backend,
      .cache = std::make_shared<indexing::StructureCache>(root, indexing::IgnorePatterns{}),
      .idle_timing = {.check_period = std::chrono::hours(1)}};
  auto loop = watcher::WatchLoop::start(std::move(inputs));
  EXPECT_TRUE(loop.has_value());
  if (loop) session.loop = std::move(*loop);
  return session;
}

TEST(WatchMacroCallers, AreReadAsTheLoopStartsBeforeAnyEdit) {
  testing_support::TempDir dir;
  ::setenv("CVN_CACHE_ROOT", (dir.path() / "cache").c_str(), 1);
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/lock.c",
            "#define take_lock(l) raw_take_lock(l)\n\nvoid raw_take_lock(int *l)\n{\n\t*l = 1;\n}\n\n"
            "void use(int *l)\n{\n\ttake_lock(l);\n}\n");
  const std::filesystem::path graph_file = dir.path() / "graph.datalog";
  {
    // The first session takes the file in (and links it, which reads the
    // macros as well) and saves the structure cache as it stops.
    Session first = start(root, graph_file);
    ASSERT_TRUE(first.loop);
    ASSERT_TRUE(eventually([&] {
      auto paths = first.backend->file_paths();
      return paths && !paths->empty();
    }));
    ASSERT_TRUE(first.loop->stop().has_value());
  }
  // The second finds the file as it was: no job, no linking run.
  Session second = start(root, graph_file);
  ASSERT_TRUE(second.loop);
  EXPECT_TRUE(eventually([&] { return second.store->macro_callers_read(); }));
  EXPECT_TRUE(second.loop->stop().has_value());
}

}  // namespace
