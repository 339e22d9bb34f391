// A file worker over the embedded store, which takes a file's symbols in a
// commit of their own and its control-flow blocks and def-use variables
// after: those rows wait while other file jobs are in flight, a newer edit
// of the file replaces them, and the graph ends as a clean index of the
// files gives it, flow rows included.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "base/edit_trace.h"
#include "index/graph_rows.h"
#include "index/index_state.h"
#include "index/structure_cache.h"
#include "index/watch/changes_at_start.h"
#include "index/watch/file_workers.h"
#include "index/watch/held_rows_budget.h"
#include "index/watch/jobs_in_flight.h"
#include "index/watch/pushed_out_rows.h"
#include "parse/flow_ids.h"
#include "store/datalog_store.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/thread_sleeps.h"

namespace {

namespace fs = std::filesystem;
using namespace watcher;
using testing_support::eventually;

// A function with branches and a loop, so that its file has blocks.
std::string c_version(const std::string& name, int bound) {
  return "int " + name + "(int n) {\n  int total = 0;\n  for (int i = 0; i < n; i++) {\n    if (i > " +
         std::to_string(bound) + ")\n      total += i;\n    else\n      total -= 1;\n  }\n  return total;\n}\n";
}

class FlowRowsDueTest : public ::testing::Test {
 protected:
  FlowRowsDueTest() : root_(dir_.path() / "project") {
    spdlog::set_level(spdlog::level::warn);
    fs::create_directories(root_);
    ::setenv("CVN_CACHE_ROOT", (dir_.path() / "cache").c_str(), 1);
    auto graph = backend::Backend::connect("datalog", root_, backend::WatchConfig{.root = root_});
    EXPECT_TRUE(graph.has_value());
    if (graph) backend_.emplace(std::move(*graph));
    cache_.emplace(root_, indexing::IgnorePatterns{});
  }
  ~FlowRowsDueTest() override { stop(); }

  void write(const std::string& relative, const std::string& text) { dir_.write("project/" + relative, text); }

  // The worker, as the watch loop runs it: every job it is sent counts in
  // flight until the worker is done with it.
  void start(std::chrono::milliseconds flow_rows_wait, fs::path state_file = {}) {
    jobs_ = std::make_unique<JobQueue>();
    worker_ = std::thread([this, flow_rows_wait, state_file] {
      worker_thread_ = testing_support::this_thread_id();
      file_worker(0, *jobs_,
                  WorkerShared{.backend = *backend_,
                               .cache = *cache_,
                               .jobs_done = done_,
                               .in_flight = &in_flight_,
                               .changes_at_start = &changes_,
                               .flow_rows_wait = flow_rows_wait,
                               .state_file = state_file});
    });
  }
  void send(EventKind kind, const std::string& key) {
    in_flight_.queued();
    jobs_->send(FileEvent{.kind = kind, .path = key});
  }
  void stop() {
    if (jobs_) jobs_->close();
    if (worker_.joinable()) worker_.join();
  }

  bool has_function(const std::string& name) const {
    auto nodes = backend_->all_nodes();
    if (!nodes) return false;
    for (const auto& node : *nodes)
      if (node.name == name && node.node_type == "FUNCTION") return true;
    return false;
  }
  std::set<std::string> flow_ids(const std::string& file) const {
    std::set<std::string> ids;
    if (auto nodes = backend_->all_nodes())
      for (const auto& node : *nodes)
        if (node.file_path == file && parser::is_flow_node_id(node.id)) ids.insert(node.id);
    return ids;
  }
  bool due(const std::string& relative) const { return cache_->needs_reindex(root_ / relative); }
  std::string differences_from_a_clean_index() const {
    return testing_support::differences(testing_support::rows_of(*backend_),
                                        testing_support::clean_index_of(root_, dir_.path() / "clean"));
  }

  testing_support::TempDir dir_;
  fs::path root_;
  std::optional<backend::Backend> backend_;
  std::optional<indexing::StructureCache> cache_;
  JobsInFlight in_flight_;
  ChangesAtStart changes_;
  std::unique_ptr<JobQueue> jobs_;
  std::atomic<std::uint32_t> done_{0};
  std::thread worker_;
  std::atomic<pid_t> worker_thread_ = 0;
};

// A burst of files over four workers whose rows all count in one budget,
// every job routed (and counted in flight) before any worker starts: with
// no room at all, each worker waits before every file after its first,
// for its own rows and the other workers' too. It never waits on rows no
// one writes: the workers end, every row counted is given back, and the
// graph is a clean index's, flow rows included.
TEST_F(FlowRowsDueTest, WorkersPastTheRowsBudgetWaitForRoomAndEndWithACleanGraph) {
  constexpr std::size_t kWorkers = 4;
  constexpr int kFiles = 24;
  HeldRowsBudget budget(1);
  EventRouter events(kWorkers, nullptr, &in_flight_);
  for (int i = 0; i < kFiles; ++i) {
    write(fmt::format("d{}.c", i), c_version(fmt::format("probe_{}", i), i));
    events.send({EventKind::Create, fmt::format("./d{}.c", i)});
  }
  events.close();
  std::promise<void> ended;
  std::thread workers([&] {
    std::vector<std::thread> each;
    for (std::size_t i = 0; i < kWorkers; ++i)
      each.emplace_back([&, i] {
        file_worker(i, events.jobs(i),
                    WorkerShared{.backend = *backend_,
                                 .cache = *cache_,
                                 .jobs_done = done_,
                                 .in_flight = &in_flight_,
                                 .held_rows = &budget});
      });
    for (auto& worker : each) worker.join();
    ended.set_value();
  });
  if (ended.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the workers never ended: a wait for room waited on rows no one writes";
    std::abort();  // (their threads would hold the test for good)
  }
  workers.join();
  EXPECT_GT(budget.waits(), 0U);
  EXPECT_GT(budget.most_held_bytes(), 0U);
  EXPECT_EQ(budget.held_bytes(), 0U);
  for (int i = 0; i < kFiles; ++i) EXPECT_FALSE(due(fmt::format("d{}.c", i))) << i;
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// Another job in flight (counted, never sent) holds the flow rows back;
// an edit of the file meanwhile takes their place, and once nothing is in
// flight the newer rows are written and the file is marked indexed.
TEST_F(FlowRowsDueTest, FlowRowsWaitForTheJobsInFlightAndANewerEditReplacesThem) {
  write("a.c", c_version("first", 1));
  in_flight_.queued();  // another worker's job
  start(std::chrono::hours(1));
  send(EventKind::Create, "./a.c");
  ASSERT_TRUE(eventually([&] { return has_function("first"); }));
  EXPECT_TRUE(flow_ids("./a.c").empty()) << "the flow rows wait while a job is in flight";
  EXPECT_TRUE(due("a.c")) << "a file is marked indexed once all its rows are written";

  write("a.c", c_version("second", 2));
  send(EventKind::Modify, "./a.c");
  // (The function the edit lost goes with the rest of its symbols' write,
  // which waits too.)
  ASSERT_TRUE(eventually([&] { return has_function("second"); }));
  EXPECT_TRUE(flow_ids("./a.c").empty());

  in_flight_.finished();
  ASSERT_TRUE(eventually([&] { return !flow_ids("./a.c").empty() && !due("a.c") && !has_function("first"); }));
  stop();
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// While its rows wait for another job in flight the worker sleeps until
// that job ends (the count wakes it), rather than looking every 2 ms: on a
// busy machine up to eight workers' looks each waited for a processor
// beside the edit's own worker. The rows go in once the job ends.
TEST_F(FlowRowsDueTest, AWorkerWithRowsDueSleepsUntilTheLastJobInFlightEnds) {
  write("a.c", c_version("first", 1));
  in_flight_.queued();  // another worker's job
  start(std::chrono::hours(1));
  send(EventKind::Create, "./a.c");
  ASSERT_TRUE(eventually([&] { return has_function("first"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const long before = testing_support::thread_sleeps(worker_thread_);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const long during = testing_support::thread_sleeps(worker_thread_) - before;
  EXPECT_GE(before, 0);
  // (Looking every 2 ms made a few hundred in that time.)
  EXPECT_LT(during, 15) << "woken " << during << " times with nothing to do";
  EXPECT_TRUE(flow_ids("./a.c").empty()) << "the flow rows still wait";

  in_flight_.finished();
  ASSERT_TRUE(eventually([&] { return !flow_ids("./a.c").empty() && !due("a.c"); }));
  stop();
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// Rows waiting past the bound are written whatever is in flight, and those
// still waiting when the worker ends are written before it does.
TEST_F(FlowRowsDueTest, FlowRowsAreWrittenAtTheBoundAndAtTheEnd) {
  write("a.c", c_version("first", 1));
  write("b.c", c_version("other", 3));
  in_flight_.queued();  // never finished
  start(std::chrono::milliseconds(50));
  send(EventKind::Create, "./a.c");
  ASSERT_TRUE(eventually([&] { return !flow_ids("./a.c").empty() && !due("a.c"); }));
  stop();

  // A worker that ends with rows due writes them first.
  start(std::chrono::hours(1));
  send(EventKind::Create, "./b.c");
  ASSERT_TRUE(eventually([&] { return has_function("other"); }));
  stop();
  EXPECT_FALSE(flow_ids("./b.c").empty());
  EXPECT_FALSE(due("b.c"));
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// Rows that may not wait for the jobs in flight any longer (pushed out by
// a newer file's, or past their bound) still give way to an edit that asks
// for the store's writer (another worker's, held here), and are written
// once it is done with it.
TEST_F(FlowRowsDueTest, RowsThatMayNotWaitStillGiveWayToAnEditAskingForTheWriter) {
  using Clock = std::chrono::steady_clock;
  write("a.c", c_version("f_a", 1));
  write("b.c", c_version("f_b", 2));
  write("c.c", c_version("f_c", 3));
  in_flight_.queued();  // another worker's job, in flight throughout
  in_flight_.edit_begins();
  start(std::chrono::hours(1));
  send(EventKind::Create, "./a.c");
  ASSERT_TRUE(eventually([&] { return has_function("f_a"); }));
  send(EventKind::Create, "./b.c");  // pushes a.c's rows out
  ASSERT_TRUE(eventually([&] { return has_function("f_b"); }));
  // (Well within the 8 s it gives way at most.)
  const auto asked_since = Clock::now();
  ASSERT_TRUE(eventually([&] { return Clock::now() - asked_since > std::chrono::milliseconds(1000); }));
  EXPECT_TRUE(flow_ids("./a.c").empty()) << "pushed-out rows waited for the edit that asks";
  in_flight_.edit_ends();
  ASSERT_TRUE(eventually([&] { return !flow_ids("./a.c").empty() && !due("a.c"); }));
  EXPECT_TRUE(flow_ids("./b.c").empty()) << "the newer file's rows still wait for the jobs in flight";
  stop();

  // Past the bound (2 s) they still give way (16 times, 500 ms each at most).
  in_flight_.edit_begins();
  start(std::chrono::seconds(2));
  const auto sent = Clock::now();
  send(EventKind::Create, "./c.c");
  ASSERT_TRUE(eventually([&] { return has_function("f_c"); }));
  ASSERT_TRUE(eventually([&] { return Clock::now() - sent > std::chrono::milliseconds(3000); }));
  EXPECT_TRUE(flow_ids("./c.c").empty()) << "rows past their bound waited for the edit that asks";
  in_flight_.edit_ends();
  ASSERT_TRUE(eventually([&] { return !flow_ids("./c.c").empty() && !due("c.c"); }));
  in_flight_.finished();
  stop();
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// Pushed-out rows are written beside the worker, not by it: while they
// give way to an edit that asks for the writer, the worker's own next jobs
// go ahead of them (an edit routed to that worker once waited seconds for
// such a write). A newer edit of a file whose pushed-out rows wait drops
// them, and the graph still ends as a clean index gives it.
TEST_F(FlowRowsDueTest, PushedOutRowsLeaveTheWorkerFreeForItsNextJobs) {
  write("a.c", c_version("f_a", 1));
  write("b.c", c_version("f_b", 2));
  write("c.c", c_version("f_c", 3));
  in_flight_.queued();  // another worker's job, in flight throughout
  in_flight_.edit_begins();
  start(std::chrono::hours(1));
  send(EventKind::Create, "./a.c");
  ASSERT_TRUE(eventually([&] { return has_function("f_a"); }));
  send(EventKind::Create, "./b.c");  // pushes a.c's rows out
  send(EventKind::Create, "./c.c");  // and then b.c's
  // (The rows give way for 8 s at most while the edit asks.)
  ASSERT_TRUE(eventually([&] { return has_function("f_c"); }));
  EXPECT_TRUE(flow_ids("./a.c").empty()) << "the worker's next jobs waited for the pushed-out rows";
  EXPECT_TRUE(flow_ids("./b.c").empty());

  // a.c edited again while its pushed-out rows still give way.
  write("a.c", c_version("f_a2", 4));
  send(EventKind::Modify, "./a.c");  // (pushes c.c's rows out)
  ASSERT_TRUE(eventually([&] { return has_function("f_a2"); }));
  EXPECT_TRUE(flow_ids("./a.c").empty()) << "the older rows of a.c were written over its newer edit";
  in_flight_.edit_ends();
  ASSERT_TRUE(eventually([&] { return !flow_ids("./b.c").empty() && !due("b.c") && !due("c.c"); }));
  EXPECT_TRUE(due("a.c")) << "a.c's newer rows still wait for the jobs in flight";
  in_flight_.finished();
  ASSERT_TRUE(eventually([&] { return !due("a.c"); }));
  stop();
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// The writer of pushed-out rows holds four files' rows at most; while the
// one in front gives way to an edit that asks (up to 8 s), more files'
// rows pushed out stay with the worker, which goes on with its jobs rather
// than wait for room (an edit routed to it once waited seconds so). Once
// the edit is through every file's rows are written, those the worker kept
// among them, and the graph ends as a clean index gives it.
TEST_F(FlowRowsDueTest, AWorkerGoesOnWithItsJobsWhileItsWriterOfPushedOutRowsHasNoRoom) {
  const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g", "h"};
  for (std::size_t i = 0; i < letters.size(); ++i)
    write(letters[i] + ".c", c_version("f_" + letters[i], static_cast<int>(i)));
  in_flight_.queued();  // another worker's job, in flight throughout
  in_flight_.edit_begins();
  start(std::chrono::hours(1));
  for (const std::string& letter : letters) send(EventKind::Create, "./" + letter + ".c");
  // a.c's rows are the first pushed out: their write gives way for 8 s.
  ASSERT_TRUE(eventually([&] { return has_function("f_h"); }));
  EXPECT_TRUE(flow_ids("./a.c").empty()) << "the worker's last jobs waited for room among the pushed-out rows";
  in_flight_.edit_ends();
  in_flight_.finished();
  ASSERT_TRUE(eventually([&] {
    return std::ranges::none_of(letters, [&](const std::string& letter) { return due(letter + ".c"); });
  }));
  stop();
  for (const std::string& letter : letters) EXPECT_FALSE(flow_ids("./" + letter + ".c").empty()) << letter;
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// Past four files' rows kept besides the writer's four, the worker lets
// the oldest go rather than wait for room (its next edits waited 6-15 s
// so on a busy disk), and reads those files again once no job is in
// flight. Throughout, a file is marked written whole (which the next start
// trusts) only once its flow rows are in, so a process killed meanwhile
// leaves every file without them for a clean re-index. A newer edit of a
// file let go takes it over, and the graph ends as a clean index gives it.
TEST_F(FlowRowsDueTest, PastWhatItKeepsAWorkerLetsRowsGoAndReadsTheirFilesAgainLater) {
  std::vector<std::string> names;
  for (char letter = 'a'; letter <= 'n'; ++letter) names.emplace_back(1, letter);
  for (std::size_t i = 0; i < names.size(); ++i)
    write(names[i] + ".c", c_version("f_" + names[i], static_cast<int>(i)));
  const fs::path state_file = dir_.path() / "cache" / "index_state.json";
  fs::create_directories(state_file.parent_path());
  dir_.write("cache/index_state.json", "{}");  // (marks are kept beside a recorded state)
  auto whole_only_with_flow_rows = [&] {
    const auto whole = indexing::written_whole_since_state(state_file);
    for (const std::string& name : names)
      if (whole.contains("./" + name + ".c") && flow_ids("./" + name + ".c").empty()) return name;
    return std::string();
  };
  in_flight_.queued();  // another worker's job, in flight throughout
  in_flight_.edit_begins();
  start(std::chrono::hours(1), state_file);
  for (const std::string& name : names) send(EventKind::Create, "./" + name + ".c");
  ASSERT_TRUE(eventually([&] { return has_function("f_n"); }));
  EXPECT_TRUE(flow_ids("./a.c").empty()) << "the worker waited for room among the pushed-out rows";
  EXPECT_EQ(whole_only_with_flow_rows(), "") << "marked whole without its flow rows";
  // e.c's rows were let go: edited again, its newer job writes it.
  write("e.c", c_version("f_e2", 40));
  send(EventKind::Modify, "./e.c");
  ASSERT_TRUE(eventually([&] { return has_function("f_e2"); }));
  EXPECT_EQ(whole_only_with_flow_rows(), "") << "marked whole without its flow rows";
  in_flight_.edit_ends();
  in_flight_.finished();
  ASSERT_TRUE(eventually([&] {
    return std::ranges::none_of(names, [&](const std::string& name) { return due(name + ".c"); });
  }));
  stop();
  const auto whole = indexing::written_whole_since_state(state_file);
  for (const std::string& name : names) {
    EXPECT_FALSE(flow_ids("./" + name + ".c").empty()) << name;
    EXPECT_TRUE(whole.contains("./" + name + ".c")) << name;
  }
  EXPECT_FALSE(has_function("f_e"));
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// An edit that brings a new function while another file's job is in
// flight shows it at once, and leaves the rest of its symbols' write (the
// function it lost, its moved rows, the new function's calls) due with its
// flow rows. What then comes decides: nothing (written once no job is in
// flight), a newer edit of the file, or its removal. The new function's
// call into another file is linked once the rest is in, and the graph ends
// as a clean index of the files gives it.
TEST_F(FlowRowsDueTest, TheRestOfAnEditsSymbolsWaitsForAnotherJobAndWhatComesNextSettlesIt) {
  write("lib.c", "int base(int n) { return n + 1; }\n");
  struct Case {
    std::string file;
    std::string then;  // "", "edited", "removed"
  };
  // (A worker keeps one file's rows due: each edit writes the one before
  // it, so the file left as it is comes last.)
  const std::vector<Case> cases = {{"b.c", "edited"}, {"c.c", "removed"}, {"a.c", ""}};
  for (const Case& c : cases) write(c.file, "int gone_" + c.file.substr(0, 1) + "(int n) { return n; }\n" + c_version("kept_" + c.file.substr(0, 1), 1));
  start(std::chrono::hours(1));
  send(EventKind::Create, "./lib.c");
  for (const Case& c : cases) send(EventKind::Create, "./" + c.file);
  ASSERT_TRUE(eventually([&] {
    for (const Case& c : cases)
      if (due(c.file)) return false;
    return !due("lib.c");
  }));

  in_flight_.queued();  // another worker's job, in flight until the end
  for (const Case& c : cases) {
    const std::string letter = c.file.substr(0, 1);
    write(c.file, "int added_" + letter + "(int n) { return base(n) - 1; }\n" + c_version("kept_" + letter, 1));
    send(EventKind::Modify, "./" + c.file);
    ASSERT_TRUE(eventually([&] { return has_function("added_" + letter); })) << c.file;
    EXPECT_TRUE(has_function("gone_" + letter)) << c.file << ": the rest waits, and with it the function's removal";
    EXPECT_TRUE(due(c.file)) << c.file;
    if (c.then == "edited") {
      write(c.file, "int again_" + letter + "(int n) { return base(n); }\n" + c_version("kept_" + letter, 2));
      send(EventKind::Modify, "./" + c.file);
      ASSERT_TRUE(eventually([&] { return has_function("again_" + letter); })) << c.file;
    } else if (c.then == "removed") {
      fs::remove(root_ / c.file);
      send(EventKind::Remove, "./" + c.file);
      ASSERT_TRUE(eventually([&] { return !has_function("added_" + letter); })) << c.file;
      EXPECT_FALSE(has_function("gone_" + letter)) << c.file;
    }
  }
  in_flight_.finished();
  ASSERT_TRUE(eventually([&] { return !has_function("gone_a") && !due("a.c") && !due("b.c"); }));
  EXPECT_FALSE(has_function("added_b")) << "the newer edit of b.c took over its due rest";
  stop();
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// Files changed while no server ran count as taken in once their symbols
// are all written, not at the first commit of their new functions: while
// the rest waits (for another worker's job here), the graph still holds
// what the file lost and its old calls, and a linking begun then would be
// taken for the one that links the files. The older of two such files is
// pushed out to the writer of pushed-out rows by the newer one's and told
// once that writer has written it; the newer, once nothing is in flight.
TEST_F(FlowRowsDueTest, AFileChangedWhileNoServerRanIsTakenInOnceTheRestOfItsSymbolsIsWritten) {
  for (const std::string letter : {"a", "b"}) write(letter + ".c", "int gone_" + letter + "(int n) { return n; }\n" + c_version("kept_" + letter, 1));
  start(std::chrono::hours(1));
  send(EventKind::Create, "./a.c");
  send(EventKind::Create, "./b.c");
  ASSERT_TRUE(eventually([&] { return !due("a.c") && !due("b.c"); }));

  changes_.hand_over({"./a.c", "./b.c"}, {});
  in_flight_.queued();  // another worker's job, in flight until the end
  for (const std::string letter : {"a", "b"}) {
    write(letter + ".c", "int added_" + letter + "(int n) { return n - 1; }\n" + c_version("kept_" + letter, 1));
    send(EventKind::Modify, "./" + letter + ".c");
    ASSERT_TRUE(eventually([&] { return has_function("added_" + letter); })) << letter;
  }
  ASSERT_TRUE(eventually([&] { return !changes_.is_left("./a.c"); }));
  EXPECT_FALSE(has_function("gone_a")) << "a.c was told taken in before the rest of its write";
  EXPECT_TRUE(changes_.is_left("./b.c"));
  EXPECT_TRUE(has_function("gone_b")) << "the rest of b.c's write waits for the job in flight";
  EXPECT_FALSE(changes_.reading().linking);

  in_flight_.finished();
  ASSERT_TRUE(eventually([&] { return changes_.reading().left == 0; }));
  EXPECT_FALSE(has_function("gone_b"));
  EXPECT_TRUE(changes_.reading().linking);
  stop();
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// An edit that brings a new function commits it before the rest of the
// file's write (its moved nodes, its calls written again for their new
// lines, the function it lost): the job's moment of commit comes before
// the rest begins, and the graph still ends as a clean index gives it.
class TracedFlowRowsDueTest : public FlowRowsDueTest {
 protected:
  // Before the store opens: the trace reads its switch once, at its first use.
  static void SetUpTestSuite() { ::setenv("CVN_EDIT_TRACE", "1", 1); }
};

TEST_F(TracedFlowRowsDueTest, AnEditsNewFunctionCommitsBeforeTheRestOfItsWrite) {
  if (!edit_trace::enabled()) GTEST_SKIP() << "tracing was read as off before this test began";
  write("a.c", "int helper(int n) { return n + 1; }\nint gone(int n) { return helper(n); }\n" + c_version("kept", 1));
  write("b.c", "int helper(int n);\nint caller(int n) { return helper(n) * 2; }\n");
  start(std::chrono::milliseconds(0));
  send(EventKind::Create, "./a.c");
  send(EventKind::Create, "./b.c");
  ASSERT_TRUE(eventually([&] { return has_function("caller") && !due("a.c") && !due("b.c"); }));
  (void)edit_trace::take_jobs();
  (void)edit_trace::take_spans();

  write("a.c", "int added(int n) { return helper(n) - 1; }\nint helper(int n) { return n + 1; }\n" +
                   c_version("kept", 1));
  send(EventKind::Modify, "./a.c");
  ASSERT_TRUE(eventually([&] { return has_function("added") && !has_function("gone") && !due("a.c"); }));
  stop();

  const auto jobs = edit_trace::take_jobs();
  const auto spans = edit_trace::take_spans();
  const edit_trace::JobRecord* edit = nullptr;
  for (const auto& job : jobs)
    if (job.key.ends_with("a.c") && job.at[static_cast<std::size_t>(edit_trace::Stage::Committed)] != edit_trace::Clock::time_point{})
      edit = &job;
  ASSERT_NE(edit, nullptr);
  const auto committed = edit->at[static_cast<std::size_t>(edit_trace::Stage::Committed)];
  const auto taken = edit->at[static_cast<std::size_t>(edit_trace::Stage::Taken)];
  const auto finished = edit->at[static_cast<std::size_t>(edit_trace::Stage::Finished)];
  auto span_of = [&](std::string_view what) -> const edit_trace::Span* {
    for (const auto& span : spans)
      if (span.what == what && span.from >= taken && span.to <= finished) return &span;
    return nullptr;
  };
  const auto* new_put = span_of("write: new nodes put");
  const auto* rest = span_of("write: own edges read");
  ASSERT_NE(new_put, nullptr);
  ASSERT_NE(rest, nullptr);
  EXPECT_LE(new_put->to, committed);
  EXPECT_LE(committed, rest->from) << "the rest of the write began before the new function was committed";
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// Pushed-out rows that have given way sixteen times go through while the
// edit still asks for the writer: a file of hundreds of blocks in several
// transactions, the writer free between them, each after a wait for the
// edit (500 ms at most). The file is then whole, and the graph ends as a
// clean index gives it.
TEST_F(TracedFlowRowsDueTest, PushedOutRowsThatGaveWayLongEnoughGoThroughInSlicesWhileEditsGoOn) {
  if (!edit_trace::enabled()) GTEST_SKIP() << "tracing was read as off before this test began";
  std::string large;
  for (int i = 0; i < 60; ++i) large += c_version("f_big_" + std::to_string(i), i);
  write("a.c", large);
  write("b.c", c_version("f_b", 2));
  in_flight_.queued();  // another worker's job, in flight throughout
  in_flight_.edit_begins();
  start(std::chrono::hours(1));
  send(EventKind::Create, "./a.c");
  ASSERT_TRUE(eventually([&] { return has_function("f_big_59"); }));
  (void)edit_trace::take_spans();
  send(EventKind::Create, "./b.c");  // pushes a.c's rows out
  // (16 times 500 ms of giving way, then a few slices of 500 ms each.)
  ASSERT_TRUE(eventually([&] { return !due("a.c"); }, std::chrono::seconds(40)));
  EXPECT_GT(flow_ids("./a.c").size(), 2 * datalog_store::DatalogStore::kFlowRowsPerSlice);
  const auto spans = edit_trace::take_spans();
  const edit_trace::Span* forced = nullptr;
  for (const auto& span : spans)
    if (span.what == "flow rows forced through in slices") forced = &span;
  ASSERT_NE(forced, nullptr);
  int transactions = 0;
  for (const auto& span : spans)
    if (span.what == "write transaction" && span.from >= forced->from && span.to <= forced->to) ++transactions;
  EXPECT_GE(transactions, 3) << "the rows held the writer in one transaction";
  in_flight_.edit_ends();
  in_flight_.finished();
  ASSERT_TRUE(eventually([&] { return !due("b.c"); }));
  stop();
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// Past its yields, the rest of a file's symbols is tried beside edits
// that keep asking for the writer (a thread that takes it again and again
// stands for their writes): each try gives way to them, rolled back
// whole, until the tries run out and it goes through. Throughout, a
// reader sees the rest all or none (the function the file lost together
// with its functions' old lines, or neither), and the graph ends as a
// clean index gives it.
TEST_F(TracedFlowRowsDueTest, AForcedRestOfSymbolsGivesWayToEditsWritesAndIsNeverSeenHalfWritten) {
  if (!edit_trace::enabled()) GTEST_SKIP() << "tracing was read as off before this test began";
  // Enough functions that a try of the rest lasts well past the other
  // thread's pause between its transactions.
  constexpr int kKept = 300;
  std::string kept;
  for (int i = 0; i < kKept; ++i) kept += c_version("k_" + std::to_string(i), i);
  write("a.c", "int gone(int n) { return n; }\n" + kept);
  write("b.c", c_version("f_b", 2));
  start(std::chrono::hours(1));
  send(EventKind::Create, "./a.c");
  ASSERT_TRUE(eventually([&] { return has_function("k_299") && !due("a.c"); }));
  stop();

  datalog_store::DatalogStore* store = backend_->embedded_store();
  ASSERT_NE(store, nullptr);
  // One read each: the lost function and where the kept ones start.
  std::atomic<bool> reading{true};
  std::atomic<int> half_seen{0}, reads{0};
  std::thread reader([&] {
    while (reading.load()) {
      auto nodes = backend_->all_nodes();
      if (!nodes) continue;
      bool gone = false;
      int old_lines = 0, new_lines = 0;
      for (const auto& node : *nodes) {
        if (node.file_path != "./a.c" || node.node_type != "FUNCTION") continue;
        if (node.name == "gone") gone = true;
        if (!node.name.starts_with("k_")) continue;
        const int i = std::stoi(node.name.substr(2));
        if (node.start_line == 1 + 10 * i) ++old_lines;
        if (node.start_line == 3 + 10 * i) ++new_lines;
      }
      if (!(gone ? old_lines == kKept : new_lines == kKept)) ++half_seen;
      ++reads;
    }
  });
  std::atomic<bool> asking{true};
  std::thread edits_writes([&] {
    while (asking.load()) {
      if (auto scope = store->begin_transaction()) (void)scope->commit();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  in_flight_.queued();  // another worker's job, in flight throughout
  in_flight_.edit_begins();
  start(std::chrono::hours(1));
  (void)edit_trace::take_spans();
  write("a.c", "int added(int n) {\n  return n - 1;\n}\n" + kept);
  send(EventKind::Modify, "./a.c");
  ASSERT_TRUE(eventually([&] { return has_function("added"); }));
  EXPECT_TRUE(has_function("gone")) << "the rest of the symbols did not wait";
  (void)edit_trace::take_spans();
  send(EventKind::Create, "./b.c");  // pushes a.c's rows, their rest due, out
  // On a loaded machine the edits' thread could sleep through a whole try
  // of the rest, which then went through without ever meeting an edit's
  // write. So the writer is held here from b.c's write on: the edits'
  // thread waits for it throughout, and every try meets it. Let go once
  // the tries beside the edits have begun (gave way more often than the
  // yields before them can).
  std::vector<edit_trace::Span> spans;
  ASSERT_TRUE(eventually([&] { return has_function("f_b"); }));
  {
    auto held = store->begin_transaction();
    ASSERT_TRUE(held);
    int rest_gave_way = 0;
    ASSERT_TRUE(eventually(
        [&] {
          for (auto& span : edit_trace::take_spans()) {
            if (span.what == "rest of the symbols gave way") ++rest_gave_way;
            spans.push_back(std::move(span));
          }
          return rest_gave_way > PushedOutRows::kMostYieldsToEdits;
        },
        std::chrono::seconds(60)));
  }
  // (Then the rest of the tries beside the edits' writes, and through.)
  ASSERT_TRUE(eventually([&] { return !due("a.c"); }, std::chrono::seconds(40)));
  asking.store(false);
  edits_writes.join();
  reading.store(false);
  reader.join();
  EXPECT_FALSE(has_function("gone"));
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(half_seen.load(), 0) << "a reader saw part of the rest of the symbols";

  for (auto& span : edit_trace::take_spans()) spans.push_back(std::move(span));
  const edit_trace::Span* forced = nullptr;
  for (const auto& span : spans)
    if (span.what == "flow rows forced through in slices") forced = &span;
  ASSERT_NE(forced, nullptr);
  int gave_way = 0;
  for (const auto& span : spans)
    if (span.what == "rest of the symbols gave way" && span.from >= forced->from && span.to <= forced->to) ++gave_way;
  EXPECT_GT(gave_way, 0) << "the forced rest held the writer from the edits' writes";
  in_flight_.edit_ends();
  in_flight_.finished();
  ASSERT_TRUE(eventually([&] { return !due("b.c"); }));
  stop();
  EXPECT_EQ(differences_from_a_clean_index(), "");
}

// An edit is under way from the read of its file, not from its first
// write: the background work that gives way to edits (pushed-out flow
// rows, the linking of calls) steps aside from its parse too, which it
// otherwise shared the process's processors with.
TEST_F(TracedFlowRowsDueTest, AnEditIsUnderWayDuringItsParse) {
  if (!edit_trace::enabled()) GTEST_SKIP() << "tracing was read as off before this test began";
  // Enough functions that the parse takes a while on any machine.
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "int f" + std::to_string(i) + "(int n) { return n + " + std::to_string(i) + "; }\n";
  write("big.c", text);
  start(std::chrono::milliseconds(0));
  (void)edit_trace::take_jobs();
  std::atomic<bool> polling{true};
  std::atomic<edit_trace::Clock::rep> first_under_way{0};
  std::thread poller([&] {
    while (polling.load()) {
      if (in_flight_.edit_under_way() && first_under_way.load() == 0)
        first_under_way.store(edit_trace::Clock::now().time_since_epoch().count());
      std::this_thread::yield();
    }
  });
  send(EventKind::Create, "./big.c");
  ASSERT_TRUE(eventually([&] { return has_function("f5999") && !due("big.c"); }));
  polling.store(false);
  poller.join();
  stop();

  const edit_trace::JobRecord* job = nullptr;
  const auto jobs = edit_trace::take_jobs();
  for (const auto& each : jobs)
    if (each.key.ends_with("big.c")) job = &each;
  ASSERT_NE(job, nullptr);
  const auto parsed = job->at[static_cast<std::size_t>(edit_trace::Stage::Parsed)];
  ASSERT_NE(parsed, edit_trace::Clock::time_point{});
  ASSERT_NE(first_under_way.load(), 0);
  EXPECT_LT(first_under_way.load(), parsed.time_since_epoch().count())
      << "the edit counted as under way only once its parse was done";
  EXPECT_FALSE(in_flight_.edit_under_way());
}

}  // namespace
