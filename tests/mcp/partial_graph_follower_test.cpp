// The tools' copies during the start-up index of an empty graph: the run
// writes file graphs without moving the graph generation, and the copies
// a call made follow them, read again beside the calls.
#include "mcp/partial_graph_follower.h"

#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "backend/graph_generation.h"
#include "datalog/scans_pause.h"
#include "mcp/graph_snapshot.h"
#include "state_with_store.h"
#include "support/ended_process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

struct IndexingServer : mcp_testing::StateWithStore {
  using StateWithStore::StateWithStore;
  bool finds(std::string_view name) {
    std::shared_lock lock(state->graph_snapshot_lock);
    return state->graph_snapshot && state->graph_snapshot->nodes &&
           state->graph_snapshot->nodes->first_definition_named(name).has_value();
  }
  bool has_callers(std::string_view name, std::string_view file) {
    std::shared_lock lock(state->graph_snapshot_lock);
    const auto& kept = state->graph_snapshot;
    return kept && kept->calls &&
           kept->calls->index(mcp::CallDirection::callers).sites_of(*kept->nodes, name, file).has_value();
  }
};

// Files whose name marks them as the follower's scratch copies.
std::vector<std::string> scratch_files(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".follow.") != std::string::npos)
      found.push_back(entry.path().filename().string());
  return found;
}

// A store in memory keeps the list read again in memory; one in a file
// has it written beside the store and used from the file's mapping, which
// leaves no file behind. The answers are the same either way.
TEST(PartialGraphFollower, ARefreshReadsTheFilesWrittenSinceAndKeepsWhatKindOfCopyWasMade) {
  for (const bool on_file : {false, true}) {
    SCOPED_TRACE(on_file ? "store in a file" : "store in memory");
    testing_support::TempDir dir;
    const auto store_file = on_file ? std::optional(dir.path() / "graph.datalog") : std::nullopt;
    {
      IndexingServer server(store_file);
      server.write("./a.py", "main", "run");
      ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
      server.write("./b.py", "go", "stop");
      // What a lookup read before: the write of b.py is not in it.
      ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
      EXPECT_FALSE(server.finds("go"));
      EXPECT_TRUE(mcp::refresh_partial_graph_copies(*server.state));
      EXPECT_TRUE(server.finds("go"));
      EXPECT_FALSE(server.state->graph_snapshot->has_call_graph);
      EXPECT_EQ(server.state->followed_copy_files.size(), on_file ? 1u : 0u);
      EXPECT_TRUE(scratch_files(dir.path()).empty());
      // The refreshed list is current: a lookup uses it as it stands.
      ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
      EXPECT_TRUE(server.finds("go"));
      EXPECT_EQ(server.state->graph_snapshot->nodes->node(*server.state->graph_snapshot->nodes->first_named("go"))
                    .file_path,
                "./b.py");
    }
    {
      IndexingServer server(store_file);
      server.write("./a.py", "main", "run");
      ASSERT_EQ(mcp::load_graph_snapshot(*server.state), std::nullopt);
      server.write("./b.py", "go", "stop");
      EXPECT_TRUE(mcp::refresh_partial_graph_copies(*server.state));
      EXPECT_TRUE(server.state->graph_snapshot->has_call_graph);
      EXPECT_TRUE(server.has_callers("stop", "./b.py"));
      EXPECT_TRUE(server.has_callers("run", "./a.py"));
      // A second read replaces the mapped list by another.
      server.write("./c.py", "top", "down");
      EXPECT_TRUE(mcp::refresh_partial_graph_copies(*server.state));
      EXPECT_TRUE(server.has_callers("down", "./c.py"));
      EXPECT_TRUE(server.has_callers("stop", "./b.py"));
      EXPECT_TRUE(scratch_files(dir.path()).empty());
    }
  }
}

// A scratch copy is removed from its folder as soon as it is mapped; one
// a killed process left between its write and that removal goes at the
// next start, unless its writer still runs.
TEST(PartialGraphFollower, ScratchCopiesOfEndedProcessesAreRemoved) {
  testing_support::TempDir dir;
  const std::string dead = std::to_string(testing_support::ended_process_id());
  const std::string alive = std::to_string(::getppid());
  const std::vector<std::pair<std::string, bool>> cases = {
      {"navigation.copy.follow." + dead + ".nodes", false},
      {"navigation.copy.follow." + dead + ".calls.tmp." + dead + ".0", false},
      {"navigation.copy.follow." + alive + ".nodes", true},
      {"navigation.copy", true},
      {"graph.datalog", true},
  };
  for (const auto& [name, kept] : cases) dir.write(name, "bytes");
  mcp::remove_stale_follow_copies(dir.path() / "navigation.copy");
  for (const auto& [name, kept] : cases) EXPECT_EQ(std::filesystem::exists(dir.path() / name), kept) << name;
}

TEST(PartialGraphFollower, NothingIsReadWithoutACopyToFollowOrForASwitchedProject) {
  IndexingServer server;
  server.write("./a.py", "main", "run");
  EXPECT_FALSE(mcp::refresh_partial_graph_copies(*server.state));
  EXPECT_FALSE(server.state->graph_snapshot.has_value());

  server.state->switched_project = "other";
  ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
  EXPECT_FALSE(mcp::refresh_partial_graph_copies(*server.state));
  EXPECT_EQ(server.state->graph_snapshot->key, "other");
}

// The run's linking and its end move the generations before the gate
// opens: calls meanwhile answer from the followed copies (a call reading
// the whole graph again itself would hold a second copy beside them and the
// run's peak), and read the graph again once the gate is open.
TEST(PartialGraphFollower, CallsAnswerFromTheFollowedCopiesUntilTheGateOpens) {
  IndexingServer server;
  auto progress = std::make_shared<indexing::IndexProgress>();
  server.state->startup.close(progress);
  server.state->following_partial_graph = true;
  server.write("./a.py", "main", "run");
  // With no copy yet, the first call reads one.
  ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
  ASSERT_TRUE(server.finds("main"));
  const auto followed = server.state->graph_snapshot->nodes;

  server.write("./b.py", "go", "stop");
  backend::bump_edge_generation();
  ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
  EXPECT_EQ(server.state->graph_snapshot->nodes, followed);
  // The call graph is built over the followed list, not a list read again.
  ASSERT_EQ(mcp::load_graph_snapshot(*server.state), std::nullopt);
  EXPECT_EQ(server.state->graph_snapshot->nodes, followed);
  EXPECT_TRUE(server.has_callers("run", "./a.py"));
  backend::bump_graph_generation();
  ASSERT_EQ(mcp::load_graph_snapshot(*server.state), std::nullopt);
  EXPECT_EQ(server.state->graph_snapshot->nodes, followed);
  EXPECT_FALSE(server.finds("go"));

  server.state->startup.open();
  ASSERT_EQ(mcp::load_graph_snapshot(*server.state), std::nullopt);
  EXPECT_TRUE(server.finds("go"));
  EXPECT_TRUE(server.has_callers("stop", "./b.py"));
}

// The session's first list during the index is kept as the follower keeps
// its own: from a scratch file's mapping (in memory for a store in
// memory), with no file left in the folder; a second call uses it.
TEST(PartialGraphFollower, TheFirstCallsListIsMappedLikeTheFollowersOwn) {
  for (const bool on_file : {false, true}) {
    SCOPED_TRACE(on_file ? "store in a file" : "store in memory");
    testing_support::TempDir dir;
    IndexingServer server(on_file ? std::optional(dir.path() / "graph.datalog") : std::nullopt);
    auto progress = std::make_shared<indexing::IndexProgress>();
    progress->begin_writing(2);
    server.state->startup.close(progress);
    server.state->following_partial_graph = true;
    server.write("./a.py", "main", "run");
    ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
    EXPECT_TRUE(server.finds("main"));
    EXPECT_EQ(server.state->followed_copy_files.size(), on_file ? 1u : 0u);
    EXPECT_TRUE(scratch_files(dir.path()).empty());
    const auto first = server.state->graph_snapshot->nodes;
    server.write("./b.py", "go", "stop");
    ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
    EXPECT_EQ(server.state->graph_snapshot->nodes, first);
    // The follower reads it again as it would its own.
    EXPECT_TRUE(mcp::refresh_partial_graph_copies(*server.state));
    EXPECT_TRUE(server.finds("go"));
    server.state->startup.open();
  }
}

// A read given the files written since a whole read patches that list
// with them: the files' nodes as the store now holds them (a file written
// again shows its new nodes only), their calls both ways, and every other
// answer as before; the mapped list patched stays in use. A list that is
// not the state's is read whole instead.
TEST(PartialGraphFollower, AReadSinceAWholeReadPatchesItWithTheFilesWritten) {
  for (const bool on_file : {false, true}) {
    SCOPED_TRACE(on_file ? "store in a file" : "store in memory");
    testing_support::TempDir dir;
    IndexingServer server(on_file ? std::optional(dir.path() / "graph.datalog") : std::nullopt);
    server.write("./a.py", "main", "run");
    ASSERT_EQ(mcp::load_graph_snapshot(*server.state), std::nullopt);
    server.write("./b.py", "go", "stop");
    const mcp::FollowedRead whole = mcp::refresh_partial_graph_copies(*server.state);
    ASSERT_TRUE(whole);
    ASSERT_FALSE(whole.whole_list.expired());
    // The node list and the call graph.
    EXPECT_EQ(server.state->followed_copy_files.size(), on_file ? 2u : 0u);
    const auto mapped = server.state->followed_copy_files;

    server.write("./c.py", "top", "down");
    server.write("./a.py", "main2", "run2");
    // A patch no longer wanted (the run began linking) puts nothing in place.
    const mcp::FilesSinceWholeRead given_up{whole.whole_list, {"./c.py", "./a.py"}, [] { return false; }};
    EXPECT_FALSE(mcp::refresh_partial_graph_copies(*server.state, &given_up));
    EXPECT_FALSE(server.finds("top"));
    EXPECT_TRUE(server.finds("main"));
    const mcp::FilesSinceWholeRead since{whole.whole_list, {"./c.py", "./a.py"}};
    const mcp::FollowedRead patch = mcp::refresh_partial_graph_copies(*server.state, &since);
    ASSERT_TRUE(patch);
    EXPECT_TRUE(patch.whole_list.expired());
    const auto& kept = *server.state->graph_snapshot;
    EXPECT_TRUE(kept.nodes->is_patched());
    EXPECT_EQ(kept.nodes->patch_base(), whole.whole_list.lock());
    EXPECT_EQ(server.state->followed_copy_files, mapped);
    EXPECT_TRUE(kept.has_call_graph);
    EXPECT_TRUE(server.finds("top"));
    EXPECT_TRUE(server.finds("main2"));
    EXPECT_FALSE(server.finds("main"));
    EXPECT_TRUE(server.finds("go"));
    EXPECT_TRUE(server.has_callers("down", "./c.py"));
    EXPECT_TRUE(server.has_callers("run2", "./a.py"));
    EXPECT_FALSE(server.has_callers("run", "./a.py"));
    EXPECT_TRUE(server.has_callers("stop", "./b.py"));

    // A list read whole elsewhere: not patched, read whole.
    server.write("./d.py", "left", "right");
    const auto other = mcp::SnapshotNodes::build({});
    const mcp::FilesSinceWholeRead stale{other, {"./d.py"}};
    const mcp::FollowedRead again = mcp::refresh_partial_graph_copies(*server.state, &stale);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.whole_list.expired());
    EXPECT_FALSE(server.state->graph_snapshot->nodes->is_patched());
    EXPECT_TRUE(server.finds("left"));
    EXPECT_TRUE(server.has_callers("right", "./d.py"));
    EXPECT_TRUE(server.has_callers("down", "./c.py"));
    EXPECT_TRUE(scratch_files(dir.path()).empty());
  }
}

// A callers or callees call during the index asks for a call graph over
// the followed list: the follower reads it beside the list as it stands,
// whole or patched, and again once only edges moved (the run links calls
// across files in one commit, which no patch of written files brings in).
TEST(PartialGraphFollower, TheCallGraphIsReadOverTheFollowedListWhenAskedAndWhenEdgesMove) {
  for (const bool on_file : {false, true}) {
    SCOPED_TRACE(on_file ? "store in a file" : "store in memory");
    testing_support::TempDir dir;
    IndexingServer server(on_file ? std::optional(dir.path() / "graph.datalog") : std::nullopt);
    server.write("./a.py", "main", "run");
    ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
    const auto whole = server.state->graph_snapshot->nodes;
    EXPECT_EQ(mcp::followed_call_graph_due(*server.state), mcp::FollowedCallGraph::not_due);
    server.state->followed_calls_wanted = true;
    ASSERT_EQ(mcp::followed_call_graph_due(*server.state), mcp::FollowedCallGraph::missing);
    ASSERT_TRUE(mcp::refresh_followed_call_graph(*server.state));
    EXPECT_EQ(server.state->graph_snapshot->nodes, whole);
    EXPECT_TRUE(server.has_callers("run", "./a.py"));
    EXPECT_EQ(mcp::followed_call_graph_due(*server.state), mcp::FollowedCallGraph::not_due);

    // The list patched with a file written since keeps a call graph.
    server.write("./b.py", "go", "stop");
    const mcp::FilesSinceWholeRead since{whole, {"./b.py"}};
    ASSERT_TRUE(mcp::refresh_partial_graph_copies(*server.state, &since));
    const auto patched = server.state->graph_snapshot->nodes;
    ASSERT_TRUE(patched->is_patched());
    EXPECT_TRUE(server.has_callers("stop", "./b.py"));
    EXPECT_EQ(mcp::followed_call_graph_due(*server.state), mcp::FollowedCallGraph::not_due);

    // Calls across files, edges alone (out of the patched file and into
    // it): read again over the patched list.
    ASSERT_TRUE(server.state->backend->embedded_store()->put_edges(
        {{"./b.py_go", "./a.py_run", "run", 7, parser::EdgeRelation::Calls},
         {"./a.py_main", "./b.py_stop", "stop", 9, parser::EdgeRelation::Calls}}));
    backend::bump_edge_generation();
    ASSERT_EQ(mcp::followed_call_graph_due(*server.state), mcp::FollowedCallGraph::stale);
    EXPECT_FALSE(server.has_callers("run", "./b.py"));
    ASSERT_TRUE(mcp::refresh_followed_call_graph(*server.state));
    EXPECT_EQ(server.state->graph_snapshot->nodes, patched);
    {
      std::shared_lock lock(server.state->graph_snapshot_lock);
      const auto& kept = *server.state->graph_snapshot;
      auto sites = kept.calls->index(mcp::CallDirection::callers).sites_named(*kept.nodes, "run", "");
      ASSERT_EQ(sites.size(), 2u);
      EXPECT_EQ(sites[1].name, "go");
      EXPECT_EQ(sites[1].call_line, 7);
      auto into = kept.calls->index(mcp::CallDirection::callers).sites_named(*kept.nodes, "stop", "");
      ASSERT_EQ(into.size(), 2u);
      EXPECT_EQ(into[0].name, "main");
      EXPECT_EQ(into[0].call_line, 9);
      EXPECT_EQ(into[1].name, "go");
    }
    EXPECT_TRUE(server.has_callers("stop", "./b.py"));
    EXPECT_EQ(mcp::followed_call_graph_due(*server.state), mcp::FollowedCallGraph::not_due);

    // And a later patch goes on from it.
    server.write("./c.py", "top", "down");
    const mcp::FilesSinceWholeRead more{whole, {"./b.py", "./c.py"}};
    ASSERT_TRUE(mcp::refresh_partial_graph_copies(*server.state, &more));
    EXPECT_TRUE(server.has_callers("down", "./c.py"));
    EXPECT_TRUE(server.has_callers("stop", "./b.py"));
    EXPECT_TRUE(scratch_files(dir.path()).empty());
  }
}

// A read under way when the gate opens (the run's end) is given up: its
// copies would answer no call, and built on it sat beside the hand-over's
// whole read. The gate is opened from inside the read's scan, by the hook
// the store's scans call every few hundred rows; the copies held before
// stay in place. A read begun with the gate open is never given up (the
// tests above).
TEST(PartialGraphFollower, AReadUnderWayWhenTheGateOpensIsGivenUp) {
  enum class Read { whole_list, whole_list_and_calls, call_graph };
  for (const Read read : {Read::whole_list, Read::whole_list_and_calls, Read::call_graph}) {
    SCOPED_TRACE(static_cast<int>(read));
    IndexingServer server;
    auto progress = std::make_shared<indexing::IndexProgress>();
    server.state->startup.close(progress);
    // More rows than the scans pass between two calls of the hook.
    for (int i = 0; i < 1200; ++i) server.write("./f" + std::to_string(i) + ".py", "up" + std::to_string(i), "down");
    if (read == Read::whole_list)
      ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
    else
      ASSERT_EQ(mcp::load_graph_snapshot(*server.state), std::nullopt);
    const auto held = server.state->graph_snapshot->nodes;
    const auto held_calls = server.state->graph_snapshot->calls;
    if (read == Read::call_graph) backend::bump_edge_generation();
    server.write("./late.py", "late", "stop");

    std::atomic<int> pauses = 0;
    const datalog::ScanPause open_gate = [&] {
      if (pauses++ == 0) server.state->startup.open();
    };
    mcp::FollowedRead done;
    {
      const datalog::ScansPause pausing(&open_gate);
      done = read == Read::call_graph ? mcp::refresh_followed_call_graph(*server.state)
                                      : mcp::refresh_partial_graph_copies(*server.state);
    }
    ASSERT_GT(pauses.load(), 0) << "the gate was not opened during the read";
    EXPECT_FALSE(done);
    EXPECT_EQ(server.state->graph_snapshot->nodes.get(), held.get());
    EXPECT_EQ(server.state->graph_snapshot->calls.get(), held_calls.get());
    EXPECT_FALSE(server.finds("late"));
  }
}

// More files than one read of the store takes: every slice's rows are in
// the patch, which answers each lookup as a whole read does.
TEST(PartialGraphFollower, APatchOfManyFilesAnswersAsAWholeRead) {
  IndexingServer server;
  server.write("./base.py", "main", "run");
  ASSERT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
  const mcp::FollowedRead whole = mcp::refresh_partial_graph_copies(*server.state);
  ASSERT_TRUE(whole);
  std::set<std::string> files;
  // Files in an order unlike their nodes' ids, and a name every file
  // shares.
  for (int i = 0; i < 1100; ++i) {
    const std::string file = "./f" + std::to_string((i * 7919) % 1100) + ".py";
    server.write(file, "shared", "own" + std::to_string(1100 - i), "n" + std::to_string(i));
    files.insert(file);
  }
  // Given up between two slices of the files: nothing put in place.
  int asked = 0;
  const mcp::FilesSinceWholeRead cut{whole.whole_list, files, [&asked] { return ++asked == 1; }};
  EXPECT_FALSE(mcp::refresh_partial_graph_copies(*server.state, &cut));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(server.state->graph_snapshot->nodes->is_patched());
  const mcp::FilesSinceWholeRead since{whole.whole_list, files};
  ASSERT_TRUE(mcp::refresh_partial_graph_copies(*server.state, &since));
  const auto patched = server.state->graph_snapshot->nodes;
  ASSERT_TRUE(patched->is_patched());

  IndexingServer fresh;
  fresh.state->backend = server.state->backend;
  ASSERT_EQ(mcp::load_snapshot_nodes(*fresh.state), std::nullopt);
  const auto& read = *fresh.state->graph_snapshot->nodes;
  for (const std::string name : {"shared", "main", "own1", "own550", "own1100"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(read.first_named(name).has_value());
    ASSERT_TRUE(patched->first_named(name).has_value());
    EXPECT_EQ(patched->node(*patched->first_named(name)).id, read.node(*read.first_named(name)).id);
    std::vector<std::string_view> in_patch, in_read;
    patched->for_each_named(name, [&](std::size_t at) { in_patch.push_back(patched->node(at).id); });
    read.for_each_named(name, [&](std::size_t at) { in_read.push_back(read.node(at).id); });
    EXPECT_EQ(in_patch, in_read);
  }
}

// The thread beside the run: once the run counts more files written, the
// copies show them, until the gate opens; read whole early in the writing,
// patched with the files written since at its end.
// A start-up index of `files` files under way, its first file (./a.py,
// defining `main`) written, and the follower started over a copy to follow.
struct FollowedRun {
  explicit FollowedRun(std::uint64_t files) : server(dir.path() / "graph.datalog") {
    server.state->startup.close(progress);
    progress->begin_writing(files);
    server.write("./a.py", "main", "run");
    progress->count_written("./a.py");
    EXPECT_EQ(mcp::load_snapshot_nodes(*server.state), std::nullopt);
    mcp::follow_partial_graph(server.state, progress);
  }
  // The follower's thread ends on its own once the gate opens; the store
  // and the folder it reads must outlive it, and so must the process's
  // globals it touches on its way out.
  ~FollowedRun() {
    server.state->startup.open();
    (void)testing_support::eventually([&] { return server.state.use_count() == 1; }, 60s);
  }

  testing_support::TempDir dir;
  IndexingServer server;
  std::shared_ptr<indexing::IndexProgress> progress = std::make_shared<indexing::IndexProgress>();
};

// The run's linking holds the most memory it ever does: a list read beside
// it took the server past 4 GB on the Linux tree, so none is read then. The
// wait only gives a wrong read its chance (several of the follower's turns);
// a slow machine can only let the check pass.
TEST(PartialGraphFollower, NoListIsReadWhileTheRunLinks) {
  FollowedRun run(2);
  auto& server = run.server;
  auto& progress = run.progress;
  server.write("./b.py", "late", "stop");
  progress->set_phase(indexing::IndexProgress::Phase::Linking);
  progress->count_written("./b.py");
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(server.finds("late"));
  EXPECT_TRUE(server.finds("main"));  // what was read before the linking
}

// Once the gate opens, copies older than the run's end answer nothing and
// are let go of at once (the whole read that follows is the server's
// largest); copies as current as the graph stay.
TEST(PartialGraphFollower, CopiesOlderThanTheRunsEndGoWhenTheGateOpens) {
  for (const bool run_moved_the_graph : {true, false}) {
    SCOPED_TRACE(run_moved_the_graph ? "the run's end moved the graph" : "nothing moved");
    FollowedRun run(2);
    auto& server = run.server;
    std::weak_ptr<const mcp::SnapshotNodes> followed;
    {
      std::shared_lock lock(server.state->graph_snapshot_lock);
      followed = server.state->graph_snapshot->nodes;
    }
    if (run_moved_the_graph) backend::bump_graph_generation();
    server.state->startup.open();
    // The hand-over's whole read waits for this: by then the old copies
    // are gone, not freed beside it.
    mcp::wait_for_follower_end(*server.state);
    EXPECT_EQ(followed.expired(), run_moved_the_graph);
    std::shared_lock lock(server.state->graph_snapshot_lock);
    EXPECT_EQ(server.state->graph_snapshot.has_value(), !run_moved_the_graph);
  }
}

TEST(PartialGraphFollower, TheFollowerReadsAgainOnceMoreFilesAreWritten) {
  FollowedRun run(3);
  auto& server = run.server;
  auto& progress = run.progress;

  server.write("./b.py", "go", "stop");
  progress->count_written("./b.py");
  // The bound is a safety net for a loaded machine: the pause between
  // reads is 250 ms.
  EXPECT_TRUE(testing_support::eventually([&] { return server.finds("go"); }, 60s));
  server.write("./c.py", "top", "down");
  progress->count_written("./c.py");
  EXPECT_TRUE(testing_support::eventually([&] { return server.finds("top"); }, 60s));
  {
    std::shared_lock lock(server.state->graph_snapshot_lock);
    EXPECT_TRUE(server.state->graph_snapshot->nodes->is_patched());
    EXPECT_TRUE(server.state->graph_snapshot->nodes->patched_files().contains("./c.py"));
  }
  EXPECT_TRUE(server.finds("go"));
}

}  // namespace
