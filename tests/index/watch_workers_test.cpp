// The watcher's parts one at a time: routing, the file workers' handling of
// vanished files and failed writes, the per-file pass's unchanged check,
// the event handler's filters, the bulk-index gate, the resolvers' retries
// and the embedding queue's rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "backend/cross_file_calls.h"
#include "backend/graph_service_log_capture.h"
#include "backend/graph_generation.h"
#include "backend/graph_location.h"
#include "index/content_digest.h"
#include "index/index_state.h"
#include "index/structure_cache.h"
#include "index/watch/embedding_queue.h"
#include "index/watch/file_index_pass.h"
#include "index/watch/file_workers.h"
#include "index/watch/fs_event_handler.h"
#include "index/watch/idle_work.h"
#include "index/watch_fixture.h"
#include "parse/file_graph.h"
#include "store/failing_engine.h"
#include "store/graph_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace watcher;
using watch_testing::eventually;
using watch_testing::graph_files;

TEST(WatchRouting, WorkerCountIsHeldBetweenTwoAndEight) {
  EXPECT_EQ(worker_count(0), 4u);
  EXPECT_EQ(worker_count(1), 2u);
  EXPECT_EQ(worker_count(6), 6u);
  EXPECT_EQ(worker_count(16), 8u);
}

TEST(WatchRouting, OneFileAlwaysReachesOneWorkerWhateverItsSpelling) {
  for (std::size_t workers : {2u, 5u, 8u}) {
    std::size_t chosen = worker_for_path("./src/a.py", workers);
    EXPECT_LT(chosen, workers);
    EXPECT_EQ(worker_for_path("./src//a.py", workers), chosen);
    EXPECT_EQ(worker_for_path("./src/./a.py", workers), chosen);
  }
}

TEST(WatchRouting, APausedGateDefersPathsInsteadOfRoutingThem) {
  BulkIndexGate gate;
  EventRouter events(2, &gate);
  gate.paused = true;
  EXPECT_TRUE(events.send({EventKind::Modify, "./a.py"}));
  events.send({EventKind::Modify, "./a.py"});
  events.send({EventKind::Create, "./b.py"});
  EXPECT_EQ(gate.deferred, (std::set<std::string>{"./a.py", "./b.py"}));
  EXPECT_TRUE(events.empty());
  gate.paused = false;
  events.send({EventKind::Create, "./b.py"});
  EXPECT_EQ(events.size(), 1u);
  events.close();
  EXPECT_TRUE(events.jobs(0).closed() && events.jobs(1).closed());
  EXPECT_FALSE(events.send({EventKind::Create, "./c.py"})) << "nothing is routed once closed";
  EXPECT_EQ(events.size(), 1u);
}

// Every event of a path reaches that path's worker, from whichever thread
// sends it (the handler's, the first pass's), the ones still queued
// together as one job: taken while the events come, the path's jobs end
// with its last event.
TEST(WatchRouting, EventsOfOnePathReachItsWorkerAndEndWithTheLastSentFromAnyThread) {
  EventRouter events(3);
  constexpr int kRounds = 200;
  auto kind_of_round = [](int i) { return i % 3 == 2 ? EventKind::Remove : i % 3 == 1 ? EventKind::Modify : EventKind::Create; };
  auto send_rounds = [&](const std::string& path) {
    for (int i = 0; i < kRounds; ++i) events.send({kind_of_round(i), path});
  };
  std::mutex taken_lock;
  std::map<std::string, std::vector<EventKind>> kinds;  // path -> kinds in the order taken
  std::map<std::string, std::set<std::size_t>> workers;
  std::vector<std::thread> receivers;
  for (std::size_t worker = 0; worker < events.workers(); ++worker)
    receivers.emplace_back([&, worker] {
      while (auto job = events.jobs(worker).receive()) {
        std::lock_guard guard(taken_lock);
        kinds[job->path].push_back(job->kind);
        workers[job->path].insert(worker);
      }
    });
  std::thread first([&] { send_rounds("./src/a.py"); });
  std::thread second([&] { send_rounds("./lib/b.py"); });
  first.join();
  second.join();
  events.close();
  for (std::thread& receiver : receivers) receiver.join();
  for (const std::string path : {"./src/a.py", "./lib/b.py"}) {
    EXPECT_EQ(workers[path], (std::set<std::size_t>{worker_for_path(path, events.workers())})) << path;
    ASSERT_FALSE(kinds[path].empty()) << path;
    EXPECT_LE(kinds[path].size(), static_cast<std::size_t>(kRounds)) << path;
    EXPECT_EQ(kinds[path].back(), kind_of_round(kRounds - 1)) << path;
  }
}

// A worker over one project folder, run to the end of its queue.
class WorkerBench : public ::testing::Test {
 protected:
  WorkerBench() : cache(project.root(), {}) {}

  void run(std::vector<FileEvent> events) {
    JobQueue jobs;
    for (auto& event : events) jobs.send(std::move(event));
    jobs.close();
    file_worker(0, jobs, WorkerShared{.backend = project.backend(), .cache = cache, .jobs_done = done});
  }

  watch_testing::WatchedProject project;
  indexing::StructureCache cache;
  std::atomic<std::uint32_t> done{0};
};

// Two paths that fold into one id stem, created and changed one at a time:
// each keeps its own nodes, and the first stored keeps the plain ids (the
// holder's edit finds its own stem, the other's finds it held).
TEST_F(WorkerBench, PathsThatFoldTogetherKeepTheirOwnNodes) {
  project.write("net/xt_dscp.c", "int dscp_mt(int b) { return b; }\n");
  run({{EventKind::Create, "./net/xt_dscp.c"}});
  project.write("net/xt_DSCP.c", "int dscp_mt(int a) { return a; }\n");
  run({{EventKind::Create, "./net/xt_DSCP.c"}});
  project.write("net/xt_dscp.c", "int dscp_mt(int b) { return b + 1; }\n");
  run({{EventKind::Modify, "./net/xt_dscp.c"}});
  project.write("net/xt_DSCP.c", "int dscp_mt(int a) { return a + 1; }\n");
  run({{EventKind::Modify, "./net/xt_DSCP.c"}});
  std::map<std::string, std::string> dscp;  // file -> id
  auto nodes = project.backend().all_nodes();
  ASSERT_TRUE(nodes);
  for (const auto& n : *nodes)
    if (n.name == "dscp_mt") dscp[n.file_path] = n.id;
  ASSERT_EQ(dscp.size(), 2u);
  EXPECT_EQ(dscp["./net/xt_dscp.c"], graph::node_id("./net/xt_dscp.c", parser::NodeKind::Function, "dscp_mt"));
  EXPECT_NE(dscp["./net/xt_DSCP.c"], dscp["./net/xt_dscp.c"]);
  EXPECT_TRUE(graph_files(project.backend()).contains("./net/xt_DSCP.c"));
  EXPECT_TRUE(graph_files(project.backend()).contains("./net/xt_dscp.c"));
}

// Two new paths that fold into one id stem, parsed at once by two workers
// and each held just before its write until the other gets there too (or
// a second has passed, which is all that a job waiting for the other's
// write can give): both files keep every node. Each had found the stem
// free, and the later write took the earlier's nodes under the same ids.
TEST_F(WorkerBench, PathsThatFoldTogetherParsedAtOnceKeepTheirOwnNodes) {
  project.write("net/xt_DSCP.h", "struct xt_DSCP_info { int dscp; };\nstruct xt_tos_target_info { int tos; };\n");
  project.write("net/xt_dscp.h", "struct xt_dscp_info { int dscp; };\nstruct xt_tos_match_info { int tos; };\n");
  std::mutex lock;
  std::condition_variable arrived;
  int at_write = 0;
  auto index_one = [&](const std::string& key) {
    parser::ParserCache parsers;
    std::unique_ptr<FlowRowsDue> flow_rows;
    IndexOutcome outcome = index_file(key, parsers, project.backend(), cache, std::nullopt, &flow_rows, [&] {
      std::unique_lock guard(lock);
      ++at_write;
      arrived.notify_all();
      arrived.wait_for(guard, std::chrono::seconds(1), [&] { return at_write == 2; });
    });
    EXPECT_EQ(outcome, IndexOutcome::Indexed) << key;
    if (flow_rows) {
      EXPECT_EQ(flow_rows->finish(project.backend(), cache), IndexOutcome::Indexed) << key;
    }
  };
  std::thread upper(index_one, "./net/xt_DSCP.h");
  std::thread lower(index_one, "./net/xt_dscp.h");
  upper.join();
  lower.join();
  EXPECT_EQ(watch_testing::graph_names(project.backend(), "./net/xt_DSCP.h"),
            (std::set<std::string>{"./net/xt_DSCP.h", "xt_DSCP_info", "xt_tos_target_info"}));
  EXPECT_EQ(watch_testing::graph_names(project.backend(), "./net/xt_dscp.h"),
            (std::set<std::string>{"./net/xt_dscp.h", "xt_dscp_info", "xt_tos_match_info"}));
}

// With a linking thread, a worker hands the files it wrote over once its
// queue is empty and links nothing itself: their calls into other files
// land when the linker runs.
TEST_F(WorkerBench, AWorkerHandsItsFilesCallsToTheLinkerOnceItsQueueIsEmpty) {
  project.write("src/lib.py", "def target():\n    return 1\n");
  run({{EventKind::Create, "./src/lib.py"}});
  project.write("src/app.py", "def caller():\n    return target()\n");
  OwedLinks owed;
  JobQueue jobs;
  jobs.send({EventKind::Create, "./src/app.py"});
  jobs.close();
  file_worker(0, jobs,
              WorkerShared{.backend = project.backend(), .cache = cache, .jobs_done = done, .owed_links = &owed});
  auto callers = [&] {
    auto found = project.backend().callers_of("target");
    return found ? *found : std::vector<std::string>{};
  };
  EXPECT_TRUE(callers().empty());
  owed.close();
  StopSignal stop;
  link_owed_calls(
      owed,
      [&](const std::set<std::string>& files, const std::function<bool()>& stop_requested) -> base::Status {
        EXPECT_EQ(files, (std::set<std::string>{"./src/app.py"}));
        auto linked = backend::link_calls_of_files(project.backend(), files, stop_requested);
        if (!linked) return std::unexpected(linked.error());
        return {};
      },
      stop);
  EXPECT_EQ(callers(), (std::vector<std::string>{"caller"}));
}

// A job counts as in flight from its dispatch until its worker is done
// with it, one that a closed queue drops included: a count left behind
// would make every later step of the background relinking wait its whole
// limit.
TEST_F(WorkerBench, AJobIsInFlightFromItsDispatchUntilItsWorkerIsDone) {
  project.write("src/a.py", "def a():\n    return 1\n");
  JobsInFlight in_flight;
  EventRouter events(1, nullptr, &in_flight);
  events.send({EventKind::Create, "./src/a.py"});
  events.send({EventKind::Remove, "./src/gone.py"});
  EXPECT_EQ(in_flight.count(), 2u);
  events.close();
  file_worker(0, events.jobs(0),
              WorkerShared{.backend = project.backend(), .cache = cache, .jobs_done = done, .in_flight = &in_flight});
  EXPECT_EQ(in_flight.count(), 0u);
  EXPECT_TRUE(graph_files(project.backend()).contains("./src/a.py"));

  EventRouter late(1, nullptr, &in_flight);
  late.jobs(0).close();
  EXPECT_FALSE(late.send({EventKind::Modify, "./src/a.py"}));
  EXPECT_EQ(in_flight.count(), 0u) << "a dropped job is not in flight";
}

TEST_F(WorkerBench, AModifyOfAVanishedFileRemovesItFromGraphAndCache) {
  project.write("src/a.py", "def a():\n    pass\n");
  run({{EventKind::Create, "./src/a.py"}});
  ASSERT_TRUE(graph_files(project.backend()).contains("./src/a.py"));
  ASSERT_TRUE(cache.snapshot().files.at("./src/a.py").is_indexed);

  // The old name of a rename arrives as a modify of a path that is gone.
  fs::remove(project.root() / "src/a.py");
  run({{EventKind::Modify, "./src/a.py"}});
  EXPECT_FALSE(graph_files(project.backend()).contains("./src/a.py"));
  EXPECT_FALSE(cache.snapshot().files.contains("./src/a.py"));
}

// What a removal does depends on who saw it and on what the path holds
// once it has settled: a file unlinked and written again with its old text
// is neither removed nor written (the links into it stay), one still gone
// is removed, and one the watch's rules left out goes though it is there.
TEST_F(WorkerBench, ARemovalSeenOnDiskIsTakenInAsThePathHoldsOnceSettled) {
  struct Case {
    const char* what;
    bool unlinked;
    bool written_again;
    bool still_in_graph;
  };
  for (const Case& c : {Case{"unlinked and written again", true, true, true},
                        Case{"unlinked and gone", true, false, false},
                        Case{"left out by the rules", false, true, false}}) {
    SCOPED_TRACE(c.what);
    project.write("src/lib.py", "def target():\n    return 1\n");
    run({{EventKind::Create, "./src/lib.py"}});
    ASSERT_TRUE(graph_files(project.backend()).contains("./src/lib.py"));
    const std::uint64_t generation = backend::graph_generation();
    fs::remove(project.root() / "src/lib.py");
    if (c.written_again) project.write("src/lib.py", "def target():\n    return 1\n");
    FileEvent removal{.kind = EventKind::Remove, .path = "./src/lib.py", .unlinked = c.unlinked};
    FileEvent written{.kind = EventKind::Create, .path = "./src/lib.py", .still_writing = true};
    run(c.written_again && c.unlinked ? std::vector<FileEvent>{removal, written} : std::vector<FileEvent>{removal});
    EXPECT_EQ(graph_files(project.backend()).contains("./src/lib.py"), c.still_in_graph);
    if (c.still_in_graph) EXPECT_EQ(backend::graph_generation(), generation) << "the same text is not written again";
  }
}

// An overload's id carries its line: a line put above it (a checkout of
// the file) brings it back under a new id, and the links other files had
// into it follow it in the same write instead of waiting for the idle
// relinking (no relinking runs here); so do they when the overload gains a
// parameter too (a checkout back to a commit where its signature differs),
// as long as it is the one overload of the name that changed.
TEST_F(WorkerBench, TheLinksIntoAnOverloadFollowItWhenItsLineMoves) {
  const std::string overloads = "int pick(int x) {\n  return x;\n}\nint pick(double x) {\n  return 2;\n}\n";
  struct Case {
    const char* what;
    std::string lib;
  };
  for (const Case& c :
       {Case{"a line put above", "// moved down a line\n" + overloads},
        Case{"a line above and a parameter more",
             "// moved down a line\nint pick(int x, int y = 0) {\n  return x;\n}\nint pick(double x) {\n  return 2;\n}\n"}}) {
    SCOPED_TRACE(c.what);
    project.write("src/lib.cpp", overloads);
    project.write("src/app.cpp", "int pick(int x);\nint use() {\n  return pick(1);\n}\n");
    run({{EventKind::Modify, "./src/lib.cpp"}, {EventKind::Modify, "./src/app.cpp"}});
    ASSERT_TRUE(backend::resolve_cross_file_calls(project.backend()));
    auto linked_into = [&] {
      std::set<std::string> targets;
      if (auto edges = project.backend().all_edges())
        for (const auto& edge : *edges)
          if (edge.relation == "CALLS" && edge.source.find("use") != std::string::npos)
            targets.insert(edge.target);
      return targets;
    };
    const std::set<std::string> before = linked_into();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_NE(before.begin()->find("__l"), std::string::npos) << *before.begin();

    project.write("src/lib.cpp", c.lib);
    run({{EventKind::Modify, "./src/lib.cpp"}});
    const std::set<std::string> after = linked_into();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(*after.begin(), *before.begin());
    EXPECT_EQ(graph_files(project.backend()).count("./src/lib.cpp"), 1u);
    auto nodes = project.backend().all_nodes();
    ASSERT_TRUE(nodes);
    EXPECT_TRUE(std::ranges::any_of(*nodes, [&](const auto& node) { return node.id == *after.begin(); }))
        << "the link ends at the overload's new node";
  }
}

TEST_F(WorkerBench, AFailedWriteLeavesTheFileDueAndIsRetried) {
  project.write("src/a.py", "def a():\n    pass\n");
  project.store().fail_writes = true;
  std::uint64_t generation = backend::graph_generation();
  JobQueue jobs;
  std::thread worker([&] {
    file_worker(0, jobs, WorkerShared{.backend = project.backend(), .cache = cache, .jobs_done = done});
  });
  jobs.send({EventKind::Create, "./src/a.py"});
  ASSERT_TRUE(eventually([&] { return done.load() == 1; }));
  EXPECT_FALSE(graph_files(project.backend()).contains("./src/a.py"));
  EXPECT_TRUE(cache.needs_reindex(project.root() / "src/a.py"));
  EXPECT_EQ(backend::graph_generation(), generation);

  project.store().fail_writes = false;
  EXPECT_TRUE(eventually([&] { return graph_files(project.backend()).contains("./src/a.py"); }));
  jobs.close();
  worker.join();
  EXPECT_FALSE(cache.needs_reindex(project.root() / "src/a.py"));
  EXPECT_EQ(backend::graph_generation(), generation + 1);
}

TEST_F(WorkerBench, AnUnchangedFileIsNotParsedOrWrittenAgain) {
  project.write("src/a.py", "def a():\n    pass\n");
  run({{EventKind::Create, "./src/a.py"}});
  std::uint64_t generation = backend::graph_generation();
  parser::ParserCache parsers;
  auto digest = cache.indexed_hash(project.root() / "src/a.py");
  ASSERT_TRUE(digest && *digest != 0);
  // The pass recorded the function's declaration digest for the alert.
  EXPECT_EQ(cache.snapshot().signatures.at("./src/a.py").size(), 1u);
  EXPECT_EQ(index_file("./src/a.py", parsers, project.backend(), cache, digest), IndexOutcome::Unchanged);
  EXPECT_EQ(backend::graph_generation(), generation);

  // Through the worker: two saves of the same text write once.
  run({{EventKind::Modify, "./src/a.py"}, {EventKind::Modify, "./src/a.py"}});
  EXPECT_EQ(backend::graph_generation(), generation);
  EXPECT_FALSE(cache.needs_reindex(project.root() / "src/a.py"));
}

// A newer write of a file begun while it was read (its event queued since)
// may have cut the read short: a text with half its functions, or a
// character cut in two, which reads as no text. Nothing is written or
// dropped then; the newer event's job reads the file again.
TEST_F(WorkerBench, AReadThatANewerWriteOvertookWritesNothing) {
  struct Case {
    const char* what;
    std::string read;
  };
  for (const Case& c : {Case{"half the functions", "def a():\n    pass\n"},
                        Case{"a character cut in two", "def a():\n    return '\xc3"}}) {
    SCOPED_TRACE(c.what);
    project.write("src/a.py", "def a():\n    pass\n\n\ndef b():\n    pass\n");
    run({{EventKind::Modify, "./src/a.py"}});
    const std::set<std::string> whole = watch_testing::graph_names(project.backend(), "./src/a.py");
    ASSERT_TRUE(whole.contains("b"));
    const std::uint64_t generation = backend::graph_generation();
    project.write("src/a.py", c.read);
    parser::ParserCache parsers;
    EXPECT_EQ(index_file("./src/a.py", parsers, project.backend(), cache, std::nullopt, nullptr, {}, {}, {},
                         [] { return true; }),
              IndexOutcome::Superseded);
    EXPECT_EQ(backend::graph_generation(), generation);
    EXPECT_EQ(watch_testing::graph_names(project.backend(), "./src/a.py"), whole);
  }
}

TEST_F(WorkerBench, OversizedAndUnreadableFilesLeaveTheGraphAlone) {
  project.write("src/big.py", std::string(64, '#'));
  project.write("src/bad.py", std::string("x = '\xff'\n"));
  ::setenv("CVN_MAX_FILE_BYTES", "63", 1);
  parser::ParserCache parsers;
  EXPECT_EQ(index_file("./src/big.py", parsers, project.backend(), cache, std::nullopt), IndexOutcome::TooLarge);
  // Remembered as skipped, also by the next start's cache, until the file
  // or the limit changes.
  const fs::path big = project.root() / "src/big.py";
  EXPECT_FALSE(cache.needs_reindex(big));
  ASSERT_TRUE(cache.persist_structure());
  indexing::StructureCache next_start(project.root(), {});
  ASSERT_TRUE(next_start.load_or_scan_structure());
  EXPECT_FALSE(next_start.needs_reindex(big));
  ::setenv("CVN_MAX_FILE_BYTES", "100", 1);
  EXPECT_TRUE(next_start.needs_reindex(big));
  ::setenv("CVN_MAX_FILE_BYTES", "63", 1);
  project.write("src/big.py", std::string(65, '#'));
  EXPECT_TRUE(cache.needs_reindex(big));
  EXPECT_EQ(index_file("./src/big.py", parsers, project.backend(), cache, std::nullopt), IndexOutcome::TooLarge);
  EXPECT_FALSE(cache.needs_reindex(big));
  project.write("src/big.py", std::string(64, '#'));
  ::setenv("CVN_MAX_FILE_BYTES", "64", 1);
  EXPECT_EQ(index_file("./src/big.py", parsers, project.backend(), cache, std::nullopt), IndexOutcome::Indexed);
  ::unsetenv("CVN_MAX_FILE_BYTES");
  EXPECT_EQ(index_file("./src/bad.py", parsers, project.backend(), cache, std::nullopt), IndexOutcome::Unreadable);
  EXPECT_EQ(graph_files(project.backend()), (std::set<std::string>{"./src/big.py"}));
}

// One the graph holds that grows over the limit (often a file written in
// steps, first seen small) or stops being text: its stored graph goes, as
// a clean index of the tree holds none for it.
TEST_F(WorkerBench, AStoredFileThatGrowsOverTheLimitOrStopsBeingTextLosesItsGraph) {
  project.write("src/big.py", "def f():\n    return 1\n");
  project.write("src/text.py", "def g():\n    return 2\n");
  run({{EventKind::Create, "./src/big.py"}, {EventKind::Create, "./src/text.py"}});
  ASSERT_EQ(graph_files(project.backend()), (std::set<std::string>{"./src/big.py", "./src/text.py"}));

  project.write("src/big.py", "def f():\n    return 1\n" + std::string(200, '#'));
  project.write("src/text.py", "def g():\n    return '\xff'\n");
  ::setenv("CVN_MAX_FILE_BYTES", "100", 1);
  run({{EventKind::Modify, "./src/big.py"}, {EventKind::Modify, "./src/text.py"}});
  ::unsetenv("CVN_MAX_FILE_BYTES");
  EXPECT_TRUE(graph_files(project.backend()).empty());
  // Still remembered as left out for its size.
  ::setenv("CVN_MAX_FILE_BYTES", "100", 1);
  EXPECT_FALSE(cache.needs_reindex(project.root() / "src/big.py"));
  ::unsetenv("CVN_MAX_FILE_BYTES");
}

// One whose parse runs out of time loses its stored graph and is
// remembered as left out, like one over the size limit, until it changes
// or the bound rises.
TEST_F(WorkerBench, AFileWhoseParseRunsOutOfTimeIsLeftOutAndRemembered) {
  project.write("src/slow.scala", "object A {\n  def run(): Int = 1\n}\n");
  run({{EventKind::Create, "./src/slow.scala"}});
  ASSERT_EQ(graph_files(project.backend()), (std::set<std::string>{"./src/slow.scala"}));

  std::string slow = "object A { ";
  for (int i = 0; i < 2500; ++i) slow += "val x" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  project.write("src/slow.scala", slow + "}");
  ::setenv("CVN_MAX_PARSE_MS", "150", 1);
  parser::ParserCache parsers;
  {
    graph_service_testing::LogCapture log;
    EXPECT_EQ(index_file("./src/slow.scala", parsers, project.backend(), cache, std::nullopt), IndexOutcome::TimedOut);
    // A save is often several events: the same text is not parsed again.
    EXPECT_EQ(index_file("./src/slow.scala", parsers, project.backend(), cache, std::nullopt), IndexOutcome::TimedOut);
    EXPECT_EQ(log.lines_with("Skipped ./src/slow.scala: parsing took over 150 ms").size(), 1u);
    EXPECT_EQ(log.lines_with("its parse ran out of time before on the same text").size(), 1u);
  }
  EXPECT_TRUE(graph_files(project.backend()).empty());
  const fs::path path = project.root() / "src/slow.scala";
  EXPECT_FALSE(cache.needs_reindex(path));
  ASSERT_TRUE(cache.persist_structure());
  indexing::StructureCache next_start(project.root(), {});
  ASSERT_TRUE(next_start.load_or_scan_structure());
  EXPECT_FALSE(next_start.needs_reindex(path));
  ::setenv("CVN_MAX_PARSE_MS", "100000", 1);
  EXPECT_TRUE(next_start.needs_reindex(path));
  ::unsetenv("CVN_MAX_PARSE_MS");
}

// A FIFO of a source's name, or a link to one, is refused at once: its
// open would wait for a writer for ever and hold the worker.
TEST_F(WorkerBench, AFifoOrALinkToOneIsRefusedWithoutWaiting) {
  fs::create_directories(project.root() / "src");
  const fs::path fifo = project.root() / "src/pipe.py";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink("pipe.py", project.root() / "src/link.py");
  for (const char* key : {"./src/pipe.py", "./src/link.py"}) {
    auto outcome = std::async(std::launch::async, [&] {
      parser::ParserCache parsers;
      return index_file(key, parsers, project.backend(), cache, std::nullopt);
    });
    if (outcome.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Let the stuck open go, so the test can end and say why.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << key << " was waited on";
    }
    EXPECT_EQ(outcome.get(), IndexOutcome::Unreadable) << key;
  }
  EXPECT_TRUE(graph_files(project.backend()).empty());
}

TEST(WatchEventHandler, OnlyIndexableFilesOutsideIgnoredPlacesAreQueued) {
  testing_support::TempDir dir;
  fs::path root = dir.path();
  dir.write(".gitignore", "out/\n*.log.py\n");
  dir.write("web/.gitignore", "!keep.log.py\nlocal.js\n");
  fs::create_directories(root / "src/sub");
  EventRouter events(1);
  JobQueue& queue = events.jobs(0);
  std::vector<std::string> removed_folders;
  FsEventHandler handler(root, {"*.snap.ts", "fixtures"}, indexing::collect_gitignores(root, {}), events,
                         [&](const std::string& folder) { removed_folders.push_back(folder); }, nullptr);

  struct Case {
    const char* relative;
    FsEventKind kind;
    bool queued;
  };
  const Case cases[] = {
      {"src/a.py", FsEventKind::Modify, true},
      {"src/sub/b.ts", FsEventKind::Create, true},
      {"src/gone.rs", FsEventKind::Remove, true},
      {"out/x.py", FsEventKind::Modify, false},          // folder ignored by .gitignore
      {"out/deep/y.py", FsEventKind::Create, false},     // parent folder decides
      {"src/trace.log.py", FsEventKind::Modify, false},  // name pattern
      {"web/keep.log.py", FsEventKind::Modify, true},    // re-included deeper down
      {"web/local.js", FsEventKind::Modify, false},      // nested .gitignore
      {".hidden/c.py", FsEventKind::Modify, false},
      {"node_modules/d/index.js", FsEventKind::Modify, false},
      {"src/view.snap.ts", FsEventKind::Modify, false},  // ignore pattern
      {"src/fixtures/e.py", FsEventKind::Modify, false},
      {"src/app.min.js", FsEventKind::Modify, false},
      {"README.md.bak", FsEventKind::Modify, false},      // no known language
  };
  for (const auto& c : cases) {
    handler(FsNotification{.kind = c.kind, .path = root / c.relative});
    auto event = queue.receive_for(std::chrono::milliseconds(0));
    EXPECT_EQ(event.has_value(), c.queued) << c.relative;
    if (event) {
      EXPECT_EQ(event->path, std::string("./") + c.relative);
    }
  }
  EXPECT_TRUE(handler.watches_folder(root / "src/sub"));
  EXPECT_FALSE(handler.watches_folder(root / "out"));
  EXPECT_FALSE(handler.watches_folder(root / "node_modules"));
  EXPECT_FALSE(handler.watches_folder(root / ".git"));

  handler(FsNotification{.kind = FsEventKind::Remove, .path = root / "src/sub", .is_dir = true});
  EXPECT_EQ(removed_folders, std::vector<std::string>{"./src/sub"});

  events.close();
  handler(FsNotification{.kind = FsEventKind::Modify, .path = root / "src/a.py"});  // logged, not thrown
  EXPECT_TRUE(queue.empty());
}

TEST(WatchIdleWork, LockedStoresAreRetriedWithGrowingDelaysOtherErrorsAreNot) {
  StopSignal stop;
  IdleTiming timing{.first_retry_delay = std::chrono::milliseconds(1)};
  ResolverLines lines{.retry = "retry {} {}\n", .failure = "failed: {}\n", .success = "{} edges\n"};
  int calls = 0;
  auto locked_then = [&](int failures) {
    return [&, failures]() -> base::Result<std::size_t> {
      if (++calls <= failures) return base::fail(calls % 2 ? "database is locked" : "SQLITE_BUSY");
      return std::size_t{7};
    };
  };
  EXPECT_EQ(resolve_with_retries(locked_then(5), lines, stop, timing), std::optional<std::size_t>(7));
  EXPECT_EQ(calls, 6);
  calls = 0;
  EXPECT_EQ(resolve_with_retries(locked_then(6), lines, stop, timing), std::nullopt);
  EXPECT_EQ(calls, 6);
  calls = 0;
  auto broken = [&]() -> base::Result<std::size_t> {
    ++calls;
    return base::fail("no such relation");
  };
  EXPECT_EQ(resolve_with_retries(broken, lines, stop, timing), std::nullopt);
  EXPECT_EQ(calls, 1);

  EXPECT_EQ(delay_text(std::chrono::milliseconds(500)), "500ms");
  EXPECT_EQ(delay_text(std::chrono::milliseconds(8000)), "8s");
}

TEST(WatchIdleWork, TheQueueCountsAsIdleAfterFourQuietChecks) {
  EventRouter events(1);
  StopSignal stop;
  IdleTiming timing{.check_period = std::chrono::milliseconds(5), .wait_limit = std::chrono::seconds(5)};
  events.send({EventKind::Create, "./a.py"});
  std::thread drain([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    events.jobs(0).receive();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_for_idle_queue(events, stop, timing));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  drain.join();

  // Jobs handed to the workers and not written yet keep it busy, though
  // the event queue is empty.
  JobsInFlight in_flight;
  in_flight.queued();
  std::thread finish([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    in_flight.finished();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_for_idle_queue(events, stop, timing, &in_flight));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  finish.join();

  stop.request_stop();
  events.send({EventKind::Create, "./b.py"});
  EXPECT_FALSE(wait_for_idle_queue(events, stop, timing));
}

// Relinking after edits waits for the edits to pause: a check with the
// queue empty but a file written since the one before is no quiet check.
TEST(WatchIdleWork, RelinkingWaitsForFourChecksWithoutAnEventOrAFileWritten) {
  struct Check {
    bool queue_empty;
    std::uint64_t files_written;
    bool resolves;
  };
  struct Case {
    const char* name;
    std::vector<Check> checks;
  };
  const std::vector<Case> cases = {
      {"nothing happens", {{true, 7, false}, {true, 7, false}, {true, 7, false}, {true, 7, true}}},
      {"edits a check apart, the queue always empty",
       {{true, 8, false}, {true, 9, false}, {true, 10, false}, {true, 11, false}, {true, 12, false},
        {true, 12, false}, {true, 12, false}, {true, 12, false}, {true, 12, true}}},
      {"an event queued", {{true, 7, false}, {false, 7, false}, {true, 7, false}, {true, 7, false}, {true, 7, false},
                           {true, 7, true}}},
      {"the count starts over", {{true, 7, false}, {true, 7, false}, {true, 7, false}, {true, 7, true},
                                 {true, 7, false}, {true, 7, false}, {true, 7, false}, {true, 7, true}}},
  };
  for (const Case& c : cases) {
    QuietChecks quiet(4, 7);
    for (std::size_t i = 0; i < c.checks.size(); ++i)
      EXPECT_EQ(quiet.check(c.checks[i].queue_empty, c.checks[i].files_written), c.checks[i].resolves)
          << c.name << ", check " << i;
  }
}

// Writes that never pause hold the relinking off no longer than the bound:
// it counts from the first write after the last relinking, a pause still
// relinks at once, and with nothing written the bound never fires.
TEST(WatchIdleWork, WritesThatNeverPauseAreRelinkedAtTheBound) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> files_written;  // one check each, the queue empty
    std::vector<std::size_t> resolving_checks;
  };
  const std::vector<Case> cases = {
      {"a write at every check", {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {5, 11}},
      {"writes after a quiet relinking", {7, 7, 7, 7, 7, 7, 8, 9, 10, 11, 12, 13, 14}, {3, 11}},
      {"nothing written", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {3, 7, 11}},
  };
  for (const Case& c : cases) {
    QuietChecks quiet(4, 7, /*longest=*/6);
    std::vector<std::size_t> resolving;
    for (std::size_t i = 0; i < c.files_written.size(); ++i)
      if (quiet.check(true, c.files_written[i])) resolving.push_back(i);
    EXPECT_EQ(resolving, c.resolving_checks) << c.name;
  }
}

// A burst is relinked at the first check after it that finds the queue
// empty and no more than an edit's writes; fewer files since the last
// relinking, even over several checks, wait for the whole pause.
TEST(WatchIdleWork, ABurstIsRelinkedAtTheFirstQuietCheck) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> files_written;
    std::vector<std::size_t> resolving_checks;
  };
  const std::vector<Case> cases = {
      {"a burst of 32", {39, 39, 39}, {1}},
      {"31 files, then a pause", {38, 38, 38, 38, 38}, {4}},
      {"a burst over two checks", {20, 39, 39, 39}, {2}},
      {"a burst, then single edits", {39, 39, 40, 40, 40, 40, 40}, {1, 6}},
      {"a burst with an edit going on", {30, 39, 41, 42, 44}, {2}},
      {"a burst with the queue still full", {39, 39}, {}},
  };
  for (const Case& c : cases) {
    QuietChecks quiet(4, 7, /*longest=*/0, /*burst=*/32);
    const bool queue_empty = std::string_view(c.name).find("queue") == std::string_view::npos;
    std::vector<std::size_t> resolving;
    for (std::size_t i = 0; i < c.files_written.size(); ++i)
      if (quiet.check(queue_empty, c.files_written[i])) resolving.push_back(i);
    EXPECT_EQ(resolving, c.resolving_checks) << c.name;
  }
}

// The snapshot lists what the project's ignore file leaves in when it is
// taken: the file may have changed since the watcher started (the watcher
// follows it), so the rules of the start would list files the graph left out.
TEST(WatchIdleWork, TheSnapshotReadsTheIgnoreFileWhenItIsTaken) {
  watch_testing::WatchedProject project;
  project.write("a.py", "def alpha():\n    return 1\n");
  project.write("tools/d.py", "def delta():\n    return 1\n");
  project.write("gen/c.py", "def charlie():\n    return 1\n");
  project.write(".cvnignore", "tools\n");
  // Every file taken in, as a watcher started before the rules changed
  // takes them: the snapshot records only files whose graph it knows.
  indexing::StructureCache cache(project.root(), {});
  ASSERT_TRUE(cache.load_or_scan_structure().has_value());
  for (const char* file : {"a.py", "tools/d.py", "gen/c.py"})
    cache.mark_indexed_with_digest(project.root() / file, indexing::file_digest(project.root() / file));
  EventRouter events(1);
  StopSignal stop;
  const fs::path state_file = indexing::index_state_file_path(backend::graph_db_path(project.root()), project.root());
  std::thread idle([&] {
    idle_work(IdleInputs{.events = events,
                         .root = project.root(),
                         .configured_patterns = {"gen"},
                         .backend = project.backend(),
                         .timing = IdleTiming{.check_period = std::chrono::milliseconds(5)},
                         .cache = &cache},
              stop);
  });
  EXPECT_TRUE(eventually([&] { return fs::exists(state_file); }));
  stop.request_stop();
  idle.join();
  std::set<std::string> listed;
  for (const auto& [path, hash] : indexing::load_index_state(state_file, project.root()).file_hashes)
    listed.insert(path);
  EXPECT_EQ(listed, (std::set<std::string>{"./a.py"}));
}

TEST(WatchEmbeddingQueue, SettingsFollowTheirParsingRules) {
  struct Case {
    const char* name;
    const char* value;
    EmbedSettings expected;
  };
  const Case cases[] = {
      {"CV_EMBED_BUDGET", "0", {}},
      {"CV_EMBED_BUDGET", "-5", {}},
      {"CV_EMBED_BUDGET", "abc", {}},
      {"CV_EMBED_BUDGET", "", {}},
      {"CV_EMBED_BUDGET", " +100 ", {.budget = 100}},
      {"CV_EMBED_TICK_S", "40", {.tick_seconds = 40}},
      {"CV_EMBED_IDLE_GATE_S", "0", {.idle_gate_seconds = 0}},
      {"CV_EMBED_IDLE_GATE_S", "abc", {}},
      {"CV_EMBED_AUTO", "false", {.enabled = false}},
      {"CV_EMBED_AUTO", "0", {.enabled = false}},
      {"CV_EMBED_AUTO", "FALSE", {}},
      {"CV_EMBED_AUTO", " false", {}},
      {"CV_EMBED_AUTO", "off", {}},
  };
  for (const auto& c : cases) {
    ::setenv(c.name, c.value, 1);
    EmbedSettings got = read_embed_settings();
    ::unsetenv(c.name);
    EXPECT_EQ(got.enabled, c.expected.enabled) << c.name << "=" << c.value;
    EXPECT_EQ(got.budget, c.expected.budget) << c.name << "=" << c.value;
    EXPECT_EQ(got.tick_seconds, c.expected.tick_seconds) << c.name << "=" << c.value;
    EXPECT_EQ(got.idle_gate_seconds, c.expected.idle_gate_seconds) << c.name << "=" << c.value;
  }
}

TEST(WatchEmbeddingQueue, FailuresBackOffAndOnlyTheFirstTwoArePrinted) {
  EmbedSettings settings{.tick_seconds = 40};
  EmbedLoopState state;
  EmbedPassOutcome failed{.failed = true, .error = "connection refused"};
  std::vector<std::int64_t> delays;
  std::vector<bool> printed;
  for (int i = 0; i < 6; ++i) {
    auto step = after_embed_pass(state, failed, settings, "m", false);
    delays.push_back(step.sleep.count());
    printed.push_back(step.line.has_value());
  }
  EXPECT_EQ(delays, (std::vector<std::int64_t>{80, 160, 320, 640, 1024, 1024}));
  EXPECT_EQ(printed, (std::vector<bool>{true, true, false, false, false, false}));

  // A success resets the back-off.
  after_embed_pass(state, EmbedPassOutcome{.embedded = 3}, settings, "m", false);
  EXPECT_EQ(after_embed_pass(state, failed, settings, "m", false).sleep.count(), 80);
}

// One vector per text; or down, with its reason.
class SwitchedEmbedder final : public embeddings::Embedder {
 public:
  base::Result<std::vector<std::vector<float>>> embed_batch(const std::vector<std::string>& texts) override {
    return std::vector<std::vector<float>>(texts.size(), std::vector<float>{1.0f, 0.0f});
  }
  std::size_t dimension() const override { return 2; }
  std::string model_name() const override { return "switched"; }
  base::Status reachable() override {
    if (down) return base::fail("nothing listens");
    return {};
  }
  bool down = true;
};

// A pass whose provider is down fails with the provider's reason before
// it reads a symbol: the symbols of a whole graph were read at every pass
// to be sent nowhere. Once the provider answers, the pass reads and embeds.
TEST(WatchEmbeddingQueue, APassWithTheProviderDownReadsNoSymbol) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  ASSERT_TRUE(store.put_nodes({store_testing::node("f", "draw", "FUNCTION", "./a.go")}));
  int symbol_reads = 0;
  engine->fail_script = [&](std::string_view script) {
    if (script.find("node_type in [") != std::string_view::npos) ++symbol_reads;
    return false;
  };
  auto provider = std::make_shared<SwitchedEmbedder>();
  EmbedPassOutcome down = run_embed_pass(store, provider, 64);
  EXPECT_TRUE(down.failed);
  EXPECT_EQ(down.error, "nothing listens");
  EXPECT_EQ(symbol_reads, 0);

  provider->down = false;
  EmbedPassOutcome up = run_embed_pass(store, provider, 64);
  EXPECT_FALSE(up.failed) << up.error;
  EXPECT_EQ(up.embedded, 1u);
  EXPECT_EQ(symbol_reads, 1);
}

TEST(WatchEmbeddingQueue, ReadyIsAnnouncedOnceUntilAPassDoesWork) {
  EmbedSettings settings;
  EmbedLoopState state;
  EmbedPassOutcome idle{.up_to_date = 12};
  auto first = after_embed_pass(state, idle, settings, "nomic", false);
  ASSERT_TRUE(first.line);
  EXPECT_EQ(*first.line, "Semantic index ready: 12 symbols up to date (model: nomic)\n");
  EXPECT_EQ(first.sleep.count(), 30);
  EXPECT_FALSE(after_embed_pass(state, idle, settings, "nomic", false).line);

  auto busy = after_embed_pass(state, EmbedPassOutcome{.embedded = 5, .pending = 9}, settings, "nomic", true);
  EXPECT_EQ(*busy.line, "Semantic index: 5 embedded, 9 pending\n");
  EXPECT_EQ(busy.sleep.count(), 30);  // low memory slows the queue down
  auto done = after_embed_pass(state, EmbedPassOutcome{.embedded = 5}, settings, "nomic", false);
  EXPECT_FALSE(done.line);
  EXPECT_EQ(done.sleep.count(), 2);
  EXPECT_TRUE(after_embed_pass(state, idle, settings, "nomic", false).line);
}

TEST(WatchEmbeddingQueue, TheToolCallGateHoldsPassesBack) {
  EXPECT_TRUE(gate_closed(1000, 990, 60));
  EXPECT_FALSE(gate_closed(1000, 940, 60));
  EXPECT_TRUE(gate_closed(1000, 2000, 60));  // a call "in the future" counts as now
  EXPECT_FALSE(gate_closed(1000, std::nullopt, 60));
  EXPECT_FALSE(gate_closed(1000, 999, 0));
}

}  // namespace
