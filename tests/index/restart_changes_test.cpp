// What a start counts as changed after servers that wrote files and were
// stopped before they took those writes in (a bench's edit and its undo,
// a session ended mid-edit). A file whose graph holds its disk's bytes is
// current; one whose graph holds other bytes, or an unfinished write, is
// changed. A run that records every file starts the marks over, and a
// whole re-index stopped part-way goes on with the files still due.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <functional>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "index/graph_rows.h"
#include "index/index_pool.h"
#include "index/index_project_fixture.h"
#include "index/ignore_patterns.h"
#include "index/index_state.h"
#include "index/snapshot_digests.h"
#include "index/source_collection.h"
#include "index/structure_cache.h"
#include "index/watch/file_index_pass.h"

namespace {

class RestartChanges : public testing_support::IndexProjectTest {
 protected:
  static std::string c_file(const std::string& name, int variant) {
    return "static int helper_" + name + "(int n) { return n + " + std::to_string(variant) + "; }\nint " + name +
           "(int n) {\n  return helper_" + name + "(n) * 2;\n}\n";
  }

  // The files as a watcher's worker writes them: marked before the write,
  // and with the digest of their bytes once written whole.
  void write_as_a_watcher(const std::vector<std::string>& keys) const {
    auto graph = open();
    indexing::StructureCache cache(root(), {});
    ASSERT_TRUE(cache.load_or_scan_structure().has_value());
    parser::ParserCache parsers;
    const std::filesystem::path marks = state_file();
    for (const std::string& key : keys) {
      const auto outcome = watcher::index_file(
          key, parsers, graph, cache, std::nullopt, nullptr, [&] { indexing::mark_written_since_state(marks, key); },
          {}, [&marks, key](std::string_view digest) { indexing::mark_written_whole(marks, key, digest); });
      ASSERT_EQ(outcome, watcher::IndexOutcome::Indexed) << key;
    }
  }

  // One write of `key` as a watcher's worker makes it, in its two halves:
  // the mark and the graph's write, then the whole line.
  void begin_write(const std::string& key) const { indexing::mark_written_since_state(state_file(), key); }
  void end_write(const std::string& key, watcher::IndexOutcome expected = watcher::IndexOutcome::Indexed) const {
    auto graph = open();
    indexing::StructureCache cache(root(), {});
    ASSERT_TRUE(cache.load_or_scan_structure().has_value());
    parser::ParserCache parsers;
    const std::filesystem::path marks = state_file();
    const auto outcome = watcher::index_file(
        key, parsers, graph, cache, std::nullopt, nullptr, {}, {},
        [&marks, key](std::string_view digest) { indexing::mark_written_whole(marks, key, digest); });
    ASSERT_EQ(outcome, expected) << key;
  }
  // A removal as a watcher's worker makes it.
  void remove_as_a_watcher(const std::string& key) const {
    std::filesystem::remove(root() / key.substr(2));
    begin_write(key);
    ASSERT_TRUE(open().delete_file(key).has_value());
    indexing::mark_written_whole(state_file(), key, indexing::kRemovedFromGraph);
  }

  // How many files the start's change check took for modified; -1 when it
  // said nothing of it.
  static int modified_in(const std::string& err) {
    std::smatch found;
    if (!std::regex_search(err, found, std::regex("Change detection: Changes: \\d+ added, (\\d+) modified"))) return -1;
    return std::stoi(found[1]);
  }

  std::size_t files_in_progress_record() const {
    auto text = base::read_file(indexing::index_progress_file_path(state_file()));
    if (!text) return 0;
    auto state = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    return state.is_object() && state["file_hashes"].is_object() ? state["file_hashes"].size() : 0;
  }

  // Against a clean index of a copy of the tree (a folder of its own each
  // time, so that no earlier copy's graph is found).
  std::string graph_differences() {
    return testing_support::differences(
        testing_support::rows_of(open()),
        testing_support::clean_index_of(root(), temp_.path() / ("clean" + std::to_string(++clean_copies_))));
  }
  int clean_copies_ = 0;
};

TEST_F(RestartChanges, AFileIsChangedOnlyWhenItsGraphIsNotWhatItsDiskHolds) {
  spdlog::set_level(spdlog::level::warn);
  struct Case {
    const char* what;
    // Versions of a.c written as a watcher does, in order; -1 a write
    // begun and never finished (a kill), the disk left as it is.
    std::vector<int> writes;
    int on_disk_at_restart;
    int modified;
  };
  const Case cases[] = {
      {"edited and put back, each written whole", {1, 0}, 0, 0},
      {"edited and written whole, left edited", {1}, 1, 0},
      {"edited and written, put back while nothing ran", {1}, 0, 1},
      {"a write begun and never finished", {-1}, 0, 1},
      {"put back after a write that did not finish", {1, -1}, 0, 1},
      {"a write dropped for a newer edit's, which ended whole", {-1, 1, -1, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(temp_.path() / "build");
    std::filesystem::remove_all(backend::graph_db_path(root()).parent_path());
    write("a.c", c_file("a", 0));
    write("b.c", c_file("b", 0));
    write("lib.c", "int base(int n) { return n; }\n");
    auto first = index();
    ASSERT_TRUE(first.written.has_value()) << first.written.error().message();
    for (int version : c.writes) {
      if (version < 0) {
        indexing::mark_written_since_state(state_file(), "./a.c");
        continue;
      }
      write("a.c", c_file("a", version));
      write_as_a_watcher({"./a.c"});
    }
    write("a.c", c_file("a", c.on_disk_at_restart));
    auto next = index();
    ASSERT_TRUE(next.written.has_value()) << next.written.error().message();
    EXPECT_EQ(modified_in(next.err), c.modified) << next.err;
    EXPECT_EQ(graph_differences(), "") << next.err;
  }
}

// Marks left by an earlier build (no whole lines) take their files for
// changed once; the run that writes them records every file, and the start
// after it finds nothing to do. Kept, they made every start index the same
// files again, and once they were a quarter of the tree, index it whole.
TEST_F(RestartChanges, ARunThatRecordsEveryFileStartsTheMarksOver) {
  spdlog::set_level(spdlog::level::warn);
  for (const int marked : {1, 4}) {
    SCOPED_TRACE(marked == 1 ? "an incremental run" : "a whole re-index");
    std::filesystem::remove_all(temp_.path() / "build");
    std::filesystem::remove_all(backend::graph_db_path(root()).parent_path());
    for (int i = 0; i < 6; ++i) write("f" + std::to_string(i) + ".c", c_file("f" + std::to_string(i), 0));
    ASSERT_TRUE(index().written.has_value());
    for (int i = 0; i < marked; ++i) indexing::mark_written_since_state(state_file(), "./f" + std::to_string(i) + ".c");

    auto rewrites = index();
    ASSERT_TRUE(rewrites.written.has_value()) << rewrites.written.error().message();
    EXPECT_EQ(modified_in(rewrites.err), marked) << rewrites.err;
    EXPECT_TRUE(indexing::written_since_state(state_file()).empty()) << rewrites.err;

    auto after = index();
    ASSERT_TRUE(after.written.has_value());
    EXPECT_EQ(modified_in(after.err), 0) << after.err;
    EXPECT_EQ(*after.written, 0u) << after.err;
    EXPECT_EQ(graph_differences(), "");
  }
}

// A mark made while such a run was under way (a watcher of another
// process writing a file) is kept: the run's record may not cover it.
TEST_F(RestartChanges, MarksMadeDuringARunThatRecordsEveryFileAreKept) {
  write("a.c", c_file("a", 0));
  ASSERT_TRUE(index().written.has_value());
  indexing::mark_written_since_state(state_file(), "./a.c");
  indexing::mark_written_whole(state_file(), "./a.c", "digest of a");
  const indexing::WrittenMarksPosition before = indexing::written_marks_position(state_file());
  indexing::mark_written_since_state(state_file(), "./b.c");
  indexing::restart_written_marks_since(state_file(), before);
  EXPECT_EQ(indexing::written_since_state(state_file()), std::set<std::string>{"./b.c"});
  EXPECT_TRUE(indexing::written_whole_since_state(state_file()).empty()) << "b.c's write has not ended whole";
}

// A whole re-index (a large share of the files changed) stopped part-way:
// the next start goes on with the changed files it had not written, not
// with every file it had not written yet.
TEST_F(RestartChanges, AWholeReindexStoppedPartWayGoesOnWithTheChangedFilesOnly) {
  spdlog::set_level(spdlog::level::warn);
  constexpr int kFiles = 40, kChanged = 16;
  auto name = [](int i) { return "f" + std::to_string(i) + ".c"; };
  for (int i = 0; i < kFiles; ++i) write(name(i), c_file("f" + std::to_string(i), 0));
  ASSERT_TRUE(index().written.has_value());
  for (int i = 0; i < kChanged; ++i) write(name(i), c_file("f" + std::to_string(i), 1));

  // The run stalls on a changed file, checkpointing after every batch.
  const std::string stalled = "./" + name(kChanged - 1);
  pid_t child = start_index_run(stalled);
  ASSERT_GE(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (files_in_progress_record() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(files_in_progress_record(), 0u) << "the stopped run left its progress record";

  auto resumed = index();
  ASSERT_TRUE(resumed.written.has_value()) << resumed.written.error().message();
  std::smatch left;
  ASSERT_TRUE(std::regex_search(resumed.err, left, std::regex("stopped part-way: (\\d+) of (\\d+) files left")))
      << resumed.err;
  EXPECT_GE(std::stoi(left[1]), 1) << "the stalled file at least";
  EXPECT_LE(std::stoi(left[1]), kChanged) << resumed.err;
  EXPECT_EQ(std::stoi(left[2]), kFiles);
  EXPECT_EQ(graph_differences(), "") << resumed.err;
  auto after = index();
  ASSERT_TRUE(after.written.has_value());
  EXPECT_EQ(*after.written, 0u) << after.err;
}

}  // namespace

// A watcher takes in the marks it read once its writes are linked. Writes
// that land between that reading and its taking in (an edit put back, a
// burst beside the linking) keep their marks; the files taken in get the
// digest of the bytes their graph was written from, and the counts are
// read after the reading. Taken in at its disk's digest beside counts read
// before its write, a file put back left a state that the next start on
// the unchanged tree found short of edges, and every call across files was
// linked again.
TEST_F(RestartChanges, WritesLandingWhileTheMarksAreTakenInKeepTheirMarks) {
  spdlog::set_level(spdlog::level::warn);
  // Drop: the file made other than text, which the write leaves out.
  enum class Step { Whole, Begin, End, Remove, Drop };
  struct Write {
    Step step;
    const char* key;
    int version = 0;
  };
  struct Case {
    const char* what;
    std::vector<Write> before_reading;
    std::vector<Write> after_reading;
    std::size_t taken;
    std::set<std::string> kept;
    // The files the next start takes for modified.
    int modified;
  };
  const Case cases[] = {
      {"nothing lands meanwhile", {{Step::Whole, "./a.c", 1}}, {}, 1, {}, 0},
      {"the file put back meanwhile", {{Step::Whole, "./a.c", 1}}, {{Step::Whole, "./a.c", 0}}, 1, {"./a.c"}, 0},
      {"another file's write begun meanwhile", {{Step::Whole, "./a.c", 1}}, {{Step::Begin, "./b.c", 1}}, 1,
       {"./b.c"}, 1},
      {"another file written whole meanwhile", {{Step::Whole, "./a.c", 1}}, {{Step::Whole, "./b.c", 1}}, 1,
       {"./b.c"}, 0},
      {"a write under way at the reading, ended after it",
       {{Step::Whole, "./a.c", 1}, {Step::Begin, "./b.c", 1}},
       {{Step::End, "./b.c", 1}},
       1,
       {"./b.c"},
       0},
      {"a write cut short before the reading", {{Step::Whole, "./a.c", 1}, {Step::Begin, "./b.c", 1}}, {}, 1,
       {"./b.c"}, 1},
      {"a file removed", {{Step::Remove, "./gone.c"}}, {}, 1, {}, 0},
      {"a file left out once it is no longer text", {{Step::Drop, "./b.c"}}, {}, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(temp_.path() / "build");
    std::filesystem::remove_all(backend::graph_db_path(root()).parent_path());
    write("a.c", c_file("a", 0));
    write("b.c", c_file("b", 0));
    write("gone.c", "int gone(int n) { return base(n); }\n");
    write("lib.c", "int base(int n) { return n; }\n");
    auto first = index();
    ASSERT_TRUE(first.written.has_value()) << first.written.error().message();
    const auto apply = [&](const std::vector<Write>& writes) {
      for (const Write& w : writes) {
        const std::string name = std::string(w.key).substr(2);
        if (w.step == Step::Remove) {
          ASSERT_NO_FATAL_FAILURE(remove_as_a_watcher(w.key));
          continue;
        }
        if (w.step == Step::Drop) {
          write(name, std::string("int b(void) { return 1; }\n\xff\xfe\n"));
          begin_write(w.key);
          ASSERT_NO_FATAL_FAILURE(end_write(w.key, watcher::IndexOutcome::Unreadable));
          continue;
        }
        if (w.step != Step::End) write(name, c_file(name.substr(0, name.size() - 2), w.version));
        if (w.step != Step::End) begin_write(w.key);
        if (w.step != Step::Begin) ASSERT_NO_FATAL_FAILURE(end_write(w.key));
      }
    };
    ASSERT_NO_FATAL_FAILURE(apply(c.before_reading));
    const indexing::WrittenMarksReading reading = indexing::read_written_marks(state_file());
    const std::map<std::string, std::string> whole_at_reading = indexing::written_whole_since_state(state_file());
    ASSERT_NO_FATAL_FAILURE(apply(c.after_reading));
    const auto counts = open().counts();
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(indexing::take_whole_marks_in(state_file(), root(), reading, static_cast<std::uint64_t>(counts->nodes),
                                            static_cast<std::uint64_t>(counts->edges)),
              c.taken);
    EXPECT_EQ(indexing::written_since_state(state_file()), c.kept);
    // What was taken in is what the graph took in at the reading.
    const indexing::IndexState state = indexing::load_index_state(state_file(), root());
    for (const auto& [key, digest] : whole_at_reading) {
      if (digest == indexing::kRemovedFromGraph) EXPECT_FALSE(state.file_hashes.contains(key)) << key;
      else EXPECT_EQ(state.file_hashes.at(key), digest) << key;
    }

    auto next = index();
    ASSERT_TRUE(next.written.has_value()) << next.written.error().message();
    EXPECT_EQ(modified_in(next.err), c.modified) << next.err;
    EXPECT_EQ(next.err.find("linking every call and base across files again"), std::string::npos) << next.err;
    EXPECT_EQ(graph_differences(), "") << next.err;
    // And the one after it finds the graph as recorded.
    auto after = index();
    ASSERT_TRUE(after.written.has_value());
    EXPECT_NE(after.err.find("No changes detected"), std::string::npos) << after.err;
    EXPECT_EQ(after.err.find("linking every call"), std::string::npos) << after.err;
    EXPECT_TRUE(indexing::written_since_state(state_file()).empty()) << after.err;
  }
}

namespace {

// What a start's change check found: added, modified and deleted files;
// all -1 when it said nothing of it.
std::array<int, 3> changes_in(const std::string& err) {
  std::smatch found;
  if (!std::regex_search(err, found,
                         std::regex("Change detection: Changes: (\\d+) added, (\\d+) modified, (\\d+) deleted")))
    return {-1, -1, -1};
  return {std::stoi(found[1]), std::stoi(found[2]), std::stoi(found[3])};
}

}  // namespace

// A watcher's snapshot records each file at the bytes its graph was taken
// in from. Recorded at its disk's digest, a file edited while its event
// waited (or while its job read it), removed or added while its event
// waited was as recorded for the next start after a kill, which kept the
// old graph until the file changed again. A first snapshot (no state
// before it, so no marks) takes the bytes the workers' cache saw written.
TEST_F(RestartChanges, ASnapshotRecordsTheBytesTheGraphTookIn) {
  spdlog::set_level(spdlog::level::warn);
  struct Case {
    const char* what;
    bool state_before = true;
    // What happens between the index and the snapshot, with the workers'
    // cache.
    std::function<void(indexing::StructureCache&)> meanwhile;
    std::array<int, 3> next_start;  // added, modified, deleted
  };
  // A write as the watcher's worker makes it, with its cache.
  const auto written = [this](indexing::StructureCache& cache, const std::string& key,
                              watcher::IndexOutcome expected = watcher::IndexOutcome::Indexed) {
    auto graph = open();
    parser::ParserCache parsers;
    const std::filesystem::path marks = state_file();
    const auto outcome = watcher::index_file(
        key, parsers, graph, cache, std::nullopt, nullptr, [&] { indexing::mark_written_since_state(marks, key); },
        {}, [&marks, key](std::string_view digest) { indexing::mark_written_whole(marks, key, digest); });
    EXPECT_EQ(outcome, expected) << key;
  };
  const std::string not_text = std::string("int b(void) { return 1; }\n\xff\xfe\n");
  const Case cases[] = {
      {"nothing happens", true, [](indexing::StructureCache&) {}, {0, 0, 0}},
      {"an edit whose event waits",
       true,
       [this](indexing::StructureCache&) { write("a.c", c_file("a", 1)); },
       {0, 1, 0}},
      {"an edit whose job is reading it",
       true,
       [this](indexing::StructureCache& cache) {
         write("a.c", c_file("a", 1));
         cache.upsert_file_entry(root() / "a.c", parser::Language::C, indexing::FileStamp{});
       },
       {0, 1, 0}},
      {"an edit written whole",
       true,
       [&](indexing::StructureCache& cache) {
         write("a.c", c_file("a", 1));
         written(cache, "./a.c");
       },
       {0, 0, 0}},
      {"an edit written whole, then another whose event waits",
       true,
       [&](indexing::StructureCache& cache) {
         write("a.c", c_file("a", 1));
         written(cache, "./a.c");
         write("a.c", c_file("a", 2));
       },
       {0, 1, 0}},
      {"a removal whose event waits",
       true,
       [this](indexing::StructureCache&) { remove("b.c"); },
       {0, 0, 1}},
      {"a new file whose event waits",
       true,
       [this](indexing::StructureCache&) { write("n.c", c_file("n", 0)); },
       {1, 0, 0}},
      {"no state before: files written, one left out as not text, one edit waiting",
       false,
       [&](indexing::StructureCache& cache) {
         write("a.c", c_file("a", 1));
         written(cache, "./a.c");
         write("b.c", not_text);
         written(cache, "./b.c", watcher::IndexOutcome::Unreadable);
         write("lib.c", "int base(int n) { return n + 1; }\n");
       },
       // lib.c has no digest the graph is known to hold: taken for new.
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(temp_.path() / "build");
    std::filesystem::remove_all(backend::graph_db_path(root()).parent_path());
    write("a.c", c_file("a", 0));
    write("b.c", c_file("b", 0));
    write("lib.c", "int base(int n) { return n; }\n");
    auto first = index();
    ASSERT_TRUE(first.written.has_value()) << first.written.error().message();
    if (!c.state_before) std::filesystem::remove(state_file());
    indexing::StructureCache cache(root(), {});
    ASSERT_TRUE(cache.load_or_scan_structure().has_value());
    c.meanwhile(cache);

    const indexing::WrittenMarksReading marks = indexing::read_written_marks(state_file());
    auto collected = indexing::collect_source_files(root(), indexing::load_ignore_patterns(root(), {}));
    ASSERT_TRUE(collected.has_value());
    std::vector<std::string> keys;
    for (const auto& file : *collected) keys.push_back(file.key);
    const auto counts = open().counts();
    ASSERT_TRUE(counts.has_value());
    indexing::restart_written_marks_since(state_file(), marks.position);
    indexing::save_snapshot_state(state_file(), root(), keys, marks, {}, &cache,
                                  static_cast<std::uint64_t>(counts->nodes), static_cast<std::uint64_t>(counts->edges));

    auto next = index();
    ASSERT_TRUE(next.written.has_value()) << next.written.error().message();
    EXPECT_EQ(changes_in(next.err), c.next_start) << next.err;
    EXPECT_EQ(graph_differences(), "") << next.err;
  }
}

// A file an index leaves out (here as not text) and edited while the run
// goes on: the run recorded the digest of the disk as it was at the end,
// so the next run took the edited file for current and the graph never
// held it. The edit lands once the file's job is done (when its parser
// thread comes to its next file; the other thread is held meanwhile, so
// that job is there to take).
TEST_F(RestartChanges, AFileLeftOutAndEditedDuringTheIndexIsOfferedAgain) {
  spdlog::set_level(spdlog::level::err);
  const std::string x = "./a_left.c";
  write("a_left.c", std::string("int a(void) { return 1; }\n\xff\xfe\n"));
  for (int i = 0; i < 8; ++i) write("f" + std::to_string(i) + ".c", c_file("f" + std::to_string(i), 0));
  struct Turns {
    std::mutex mutex;
    std::condition_variable edited;
    std::optional<std::thread::id> left_out_on;
    bool done = false;
  };
  auto turns = std::make_shared<Turns>();
  const std::filesystem::path left_path = root() / "a_left.c";
  indexing::set_worker_fault_for_testing([turns, x, left_path](const indexing::PoolFile& file) {
    std::unique_lock lock(turns->mutex);
    if (file.key == x) {
      turns->left_out_on = std::this_thread::get_id();
      return;
    }
    if (!turns->left_out_on || turns->done) return;
    if (*turns->left_out_on == std::this_thread::get_id()) {
      ASSERT_TRUE(base::write_file_atomically(left_path, "int a(void) { return 2; }\n"));
      turns->done = true;
      turns->edited.notify_all();
      return;
    }
    turns->edited.wait_for(lock, std::chrono::seconds(30), [&] { return turns->done; });
  });
  auto first = index();
  indexing::set_worker_fault_for_testing({});
  ASSERT_TRUE(first.written.has_value()) << first.written.error().message();
  ASSERT_TRUE(turns->done) << "the edit never landed after the file's job";

  auto next = index();
  ASSERT_TRUE(next.written.has_value()) << next.written.error().message();
  EXPECT_EQ(modified_in(next.err), 1) << next.err;
  EXPECT_EQ(graph_differences(), "") << next.err;
}

// A stopped index gone on with while the structure file was lost: the
// files it had stored are marked indexed for the watcher's first look. A
// file edited during the run was marked at its new bytes (a second read),
// so that look, and the snapshot after it, took the old graph for current.
TEST_F(RestartChanges, AFileEditedWhileAStoppedIndexGoesOnIsNotMarkedIndexedAtItsNewBytes) {
  spdlog::set_level(spdlog::level::err);
  write("a.c", c_file("a", 0));
  write("u.c", c_file("u", 0));
  ASSERT_TRUE(index().written.has_value());
  // As a first index stopped once it had stored both: a progress record,
  // no state, no structure file.
  const auto stored = indexing::load_index_state(state_file(), root()).file_hashes;
  std::filesystem::remove(state_file());
  indexing::save_incomplete_index_state(state_file(), root(), stored);
  std::filesystem::remove(indexing::structure_file_path(root()));
  write("n.c", c_file("n", 0));
  const std::filesystem::path edited = root() / "u.c";
  indexing::set_worker_fault_for_testing([edited](const indexing::PoolFile& file) {
    if (file.key == "./n.c") ASSERT_TRUE(base::write_file_atomically(edited, c_file("u", 1)));
  });
  auto run = index();
  indexing::set_worker_fault_for_testing({});
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  ASSERT_NE(run.err.find("Resuming an index that was stopped part-way"), std::string::npos) << run.err;

  indexing::StructureCache cache(root(), {});
  ASSERT_TRUE(cache.load_or_scan_structure().has_value());
  EXPECT_FALSE(indexing::digest_graph_holds(cache, edited).has_value());
  EXPECT_TRUE(indexing::digest_graph_holds(cache, root() / "a.c").has_value());
  auto next = index();
  ASSERT_TRUE(next.written.has_value());
  EXPECT_EQ(modified_in(next.err), 1) << next.err;
  EXPECT_EQ(graph_differences(), "") << next.err;
}
