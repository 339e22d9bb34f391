// The records the cross-file resolvers work from, over real stores: a
// caller is relinked from its recorded calls when it is due, its old links
// going first; a caller its file marks due again while a run matches is
// left to the next run rather than given links of the calls it no longer
// makes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "datalog/reads_give_way.h"
#include "failing_engine.h"
#include "graph_fixture.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

std::vector<CallEdge> call_edges_of(DatalogStore& store) {
  auto edges = store.call_edges();
  EXPECT_TRUE(edges);
  std::vector<CallEdge> out = edges ? *edges : std::vector<CallEdge>{};
  std::sort(out.begin(), out.end(),
            [](const CallEdge& a, const CallEdge& b) { return std::tie(a.source, a.target) < std::tie(b.source, b.target); });
  return out;
}

graph::FileGraph caller_file(const std::string& callee) {
  return {"./app/main.go",
          {node("main_file", "main.go", "FILE", "./app/main.go"), node("main", "main", "FUNCTION", "./app/main.go", 0, 4)},
          {edge("main_file", "main", EdgeRelation::Contains), edge("main", "call_" + callee, EdgeRelation::Calls, 3, callee)}};
}

graph::FileGraph library_file(std::vector<std::string> names) {
  graph::FileGraph file{"./app/draw.go", {node("lib_file", "draw.go", "FILE", "./app/draw.go")}, {}};
  for (const std::string& name : names) {
    file.nodes.push_back(node("lib_" + name, name, "FUNCTION", "./app/draw.go", 0, 2));
    file.edges.push_back(edge("lib_file", "lib_" + name, EdgeRelation::Contains));
  }
  return file;
}

// A store whose caller's call of draw is linked into the library.
std::optional<DatalogStore> linked_caller_store() {
  auto store = DatalogStore::open_in_memory();
  EXPECT_TRUE(store);
  if (!store) return std::nullopt;
  EXPECT_TRUE(store->replace_file_graph(library_file({"draw", "paint"})));
  EXPECT_TRUE(store->replace_file_graph(caller_file("draw")));
  EXPECT_EQ(*store->resolve_calls(), 1u);
  return std::move(*store);
}

// The caller with its function and call moved down two lines.
graph::FileGraph caller_moved_down() {
  graph::FileGraph moved = caller_file("draw");
  moved.nodes[1].start_line = 2;
  moved.nodes[1].end_line = 6;
  moved.edges[1].call_line = 5;
  return moved;
}

// Runs `write` just before a resolution settles what it read: at the
// second read of the due records (the first is the run's own read).
template <typename Write>
void write_before_settling(store_testing::FailingEngine& engine, Write write) {
  auto due_reads = std::make_shared<int>(0);
  engine.fail_script = [due_reads, write](std::string_view script) {
    if (store_testing::contains(script, "*cg_meta{key, value, str_value}") && ++*due_reads == 2) write();
    return false;
  };
}

TEST(LinkRecords, ADueCallerLosesItsOldLinkEvenWhenNothingTakesItsPlace) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->replace_file_graph(library_file({"draw", "paint"})));
  ASSERT_TRUE(store->replace_file_graph(caller_file("draw")));
  ASSERT_EQ(*store->resolve_calls(), 1u);
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 3}}));

  // The library keeps only paint: the link into draw goes with the node,
  // and the caller is linked again, to nothing.
  ASSERT_TRUE(store->replace_file_graph(library_file({"paint"})));
  EXPECT_TRUE(call_edges_of(*store).empty());
  EXPECT_EQ(store->pending_calls(), (std::vector<PendingCall>{{"main", "draw", 3}}));
  EXPECT_EQ(*store->resolve_calls(), 0u);
  EXPECT_TRUE(store->pending_calls().empty()) << "relinked, if to nothing";

  // draw comes back: the caller is due again, by the name it calls.
  ASSERT_TRUE(store->replace_file_graph(library_file({"draw", "paint"})));
  EXPECT_EQ(*store->resolve_calls(), 1u);
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 3}}));
}

// Who calls a name among the callers still due (their links into a file
// written since are being made again): those with a record of the name,
// read from the due marks when few are due and none at all when nothing
// is, as when no edit is being taken in.
TEST(LinkRecords, TheCallersBeingLinkedOfANameAreTheDueOnesThatCallIt) {
  auto store = linked_caller_store();
  ASSERT_TRUE(store);
  auto due_of = [&](std::string_view name) {
    auto read = store->callers_being_linked(name);
    EXPECT_TRUE(read);
    return read ? read->callers_by_file : decltype(read->callers_by_file){};
  };
  EXPECT_TRUE(due_of("draw").empty()) << "nothing is due";
  ASSERT_TRUE(store->replace_file_graph(library_file({"paint"})));
  ASSERT_FALSE(store->pending_calls().empty());
  EXPECT_EQ(due_of("draw"), (decltype(due_of("draw")){{"./app/main.go", {"main"}}}));
  EXPECT_TRUE(due_of("paint").empty()) << "the due caller makes no call of paint";
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_TRUE(due_of("draw").empty()) << "linked again";
}

// Read in two steps, the due callers' ids first: each is told by its file
// and name from what the reader already holds where it holds it, and from
// the store's node otherwise, as the one-step read tells it.
TEST(LinkRecords, TheDueCallersIdsAreToldByFileFromTheReadersListBeforeTheStore) {
  auto store = linked_caller_store();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->replace_file_graph(library_file({"paint"})));
  auto due = store->due_callers_named("draw");
  ASSERT_TRUE(due);
  EXPECT_FALSE(due->every_caller);
  EXPECT_EQ(due->sources, (std::vector<std::string>{"main"}));
  using ByFile = std::map<std::string, std::vector<std::string>>;
  std::vector<std::string> asked;
  const datalog_store::KnownCaller knows_nothing = [&](std::string_view id, std::string&, std::string&) {
    asked.emplace_back(id);
    return false;
  };
  const datalog_store::KnownCaller knows_main = [](std::string_view id, std::string& file, std::string& name) {
    if (id != "main") return false;
    file = "./held/main.go";
    name = "main_as_held";
    return true;
  };
  struct Case {
    const datalog_store::KnownCaller* known;
    ByFile expected;
  };
  const datalog_store::KnownCaller none;
  for (const Case& c : {Case{&none, {{"./app/main.go", {"main"}}}}, Case{&knows_nothing, {{"./app/main.go", {"main"}}}},
                        Case{&knows_main, {{"./held/main.go", {"main_as_held"}}}}}) {
    auto told = store->callers_being_linked_of(*due, *c.known);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->callers_by_file, c.expected);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"main"}));
  auto nothing_due = store->due_callers_named("paint");
  ASSERT_TRUE(nothing_due);
  EXPECT_TRUE(nothing_due->sources.empty()) << "the due caller makes no call of paint";
}

// A call moved down a line by an edit gets its new line written over its
// record in place (its name stays, and so does its entry in the name
// index): it is found by its name and relinked at the new line.
TEST(LinkRecords, AMovedCallKeepsItsRecordFoundByNameAtItsNewLine) {
  auto store = linked_caller_store();
  ASSERT_TRUE(store);

  graph::FileGraph moved = caller_moved_down();
  ASSERT_TRUE(store->replace_file_graph(moved));
  auto by_name = store->run_script(
      "?[source, callee, call_line] := *code_call_site{source, callee, name: 'draw', call_line}",
      datalog::Mode::ReadOnly);
  ASSERT_TRUE(by_name) << by_name.error().message();
  EXPECT_EQ(by_name->rows, (std::vector<datalog::Row>{{"main", "draw", std::int64_t{5}}}));
  EXPECT_EQ(*store->resolve_calls(), 1u);
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 5}}));

  // draw goes and comes back: the caller is found by the name it calls.
  ASSERT_TRUE(store->replace_file_graph(library_file({"paint"})));
  (void)store->resolve_calls();
  ASSERT_TRUE(store->replace_file_graph(library_file({"draw", "paint"})));
  EXPECT_EQ(*store->resolve_calls(), 1u);
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 5}}));
}

// A due caller's relinking writes the links it makes again over the old
// ones in place and removes only those it does not make again: a stray
// link of the caller into another file (of the same call, as an older
// resolution might have left it) goes, the one of its moved call
// takes the new line, and a link that was never the resolver's (within
// the caller's file) stays.
TEST(LinkRecords, ARelinkedCallerKeepsOnlyTheLinksItMakesAgain) {
  auto store = linked_caller_store();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_edges({edge("main", "lib_paint", EdgeRelation::Calls, 3, "draw")}));
  ASSERT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 3}, {"main", "lib_paint", 3}}));

  ASSERT_TRUE(store->replace_file_graph(caller_moved_down()));
  std::size_t removed = 0;
  EXPECT_EQ(*store->resolve_calls(&removed), 1u);
  EXPECT_EQ(removed, 2u) << "both old links counted as replaced";
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 5}}));
  auto contains = store->run_script("?[source, target] := *code_edge{source, target, relation: 'CONTAINS'}",
                                    datalog::Mode::ReadOnly);
  ASSERT_TRUE(contains) << contains.error().message();
  EXPECT_EQ(contains->rows.size(), 3u) << "the files' own edges untouched";
}

// What a run says it did, by distinct links as the store holds them: a
// first link is created; a relinking that makes it again (its call moved a
// line) keeps it and drops the stray link it does not make again; a run
// with no caller due lands no group at all.
TEST(LinkRecords, ARunCountsTheLinksItCreatedKeptAndDropped) {
  struct Tally {
    std::size_t groups = 0, created = 0, kept = 0, dropped = 0;
    bool operator==(const Tally&) const = default;
  };
  auto run = [](DatalogStore& store) {
    Tally tally;
    auto resolved = store.resolve_calls(nullptr, nullptr,
                                        {.stop_requested = {}, .landed = [&](const DatalogStore::CallGroupOutcome& group) {
                                           ++tally.groups;
                                           tally.created += group.created;
                                           tally.kept += group.kept;
                                           tally.dropped += group.dropped;
                                         }});
    EXPECT_TRUE(resolved) << resolved.error().message();
    return tally;
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->replace_file_graph(library_file({"draw", "paint"})));
  ASSERT_TRUE(store->replace_file_graph(caller_file("draw")));
  EXPECT_EQ(run(*store), (Tally{.groups = 1, .created = 1}));

  ASSERT_TRUE(store->put_edges({edge("main", "lib_paint", EdgeRelation::Calls, 3, "draw")}));
  ASSERT_TRUE(store->replace_file_graph(caller_moved_down()));
  EXPECT_EQ(run(*store), (Tally{.groups = 1, .kept = 1, .dropped = 1}));
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 5}}));

  EXPECT_EQ(run(*store), Tally{}) << "nothing due";
}

// Every caller relinked at once over a graph that holds their links (the
// repair of links lost) makes the lost link, keeps the one it makes again
// as it is and removes the stray one it does not make again: the graph a
// first linking gives.
TEST(LinkRecords, ARelinkOfEveryCallerRestoresTheLostLinkAndKeepsTheRest) {
  auto store = linked_caller_store();
  ASSERT_TRUE(store);
  graph::FileGraph other{"./app/other.go",
                         {node("other_file", "other.go", "FILE", "./app/other.go"),
                          node("other", "other", "FUNCTION", "./app/other.go", 0, 4)},
                         {edge("other_file", "other", EdgeRelation::Contains),
                          edge("other", "call_paint", EdgeRelation::Calls, 2, "paint")}};
  ASSERT_TRUE(store->replace_file_graph(other));
  ASSERT_EQ(*store->resolve_calls(), 1u);
  const std::vector<CallEdge> linked = {{"main", "lib_draw", 3}, {"other", "lib_paint", 2}};
  ASSERT_EQ(call_edges_of(*store), linked);

  ASSERT_TRUE(store->execute("{?[source, target, relation] <- [['other', 'lib_paint', 'CALLS']] "
                             ":rm code_edge {source, target, relation}}"));
  ASSERT_TRUE(store->put_edges({edge("main", "lib_paint", EdgeRelation::Calls, 3, "draw")}));
  ASSERT_TRUE(store->mark_all_links_due());
  DatalogStore::CallGroupOutcome summed;
  auto resolved = store->resolve_calls(nullptr, nullptr,
                                       {.stop_requested = {}, .landed = [&](const DatalogStore::CallGroupOutcome& group) {
                                          summed.created += group.created;
                                          summed.kept += group.kept;
                                          summed.dropped += group.dropped;
                                        }});
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_EQ(call_edges_of(*store), linked);
  EXPECT_EQ(std::tuple(summed.created, summed.kept, summed.dropped), std::tuple(1u, 1u, 1u));
}

// The same repair on a store on disk writes the links that change alone:
// removed and written again, every link of the graph was rewritten (every
// page of the edges and of their index on targets) for one that was lost.
// The writes are counted by triggers of the test's own on the edge table.
TEST(LinkRecords, ARelinkOfEveryCallerWritesOnlyTheLinksThatChange) {
  testing_support::TempDir dir;
  const std::filesystem::path path = dir.path() / "graph.datalog";
  constexpr int kCallers = 20;
  {
    auto store = DatalogStore::open(path);
    ASSERT_TRUE(store) << store.error().message();
    ASSERT_TRUE(store->replace_file_graph(library_file({"draw", "paint"})));
    for (int i = 0; i < kCallers; ++i) {
      const std::string file = "./app/caller" + std::to_string(i) + ".go", id = "caller" + std::to_string(i);
      ASSERT_TRUE(store->replace_file_graph(
          {file,
           {node(id + "_file", "caller.go", "FILE", file), node(id, id, "FUNCTION", file, 0, 4)},
           {edge(id + "_file", id, EdgeRelation::Contains), edge(id, "call_draw", EdgeRelation::Calls, 3, "draw")}}));
    }
    ASSERT_EQ(*store->resolve_calls(), static_cast<std::size_t>(kCallers));
    ASSERT_TRUE(store->execute("{?[source, target, relation] <- [['caller7', 'lib_draw', 'CALLS']] "
                               ":rm code_edge {source, target, relation}}"));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  auto exec = [&](const char* sql) { EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
  exec("CREATE TABLE edge_writes (n INTEGER); INSERT INTO edge_writes VALUES (0);");
  for (const char* event : {"INSERT", "UPDATE", "DELETE"})
    exec(("CREATE TRIGGER edge_writes_" + std::string(event) + " AFTER " + event +
          " ON \"r:code_edge\" BEGIN UPDATE edge_writes SET n = n + 1; END;")
             .c_str());
  sqlite3_close(db);
  {
    auto store = DatalogStore::open(path);
    ASSERT_TRUE(store) << store.error().message();
    ASSERT_TRUE(store->mark_all_links_due());
    ASSERT_TRUE(store->resolve_calls());
    EXPECT_EQ(call_edges_of(*store).size(), static_cast<std::size_t>(kCallers)) << "the lost link is back";
  }
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT n FROM edge_writes", -1, &read, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(read, 0), 1) << "the lost link's write alone";
  sqlite3_finalize(read);
  sqlite3_close(db);
}

// A link into another file of a call its file still makes stays through
// the file's write until the resolver, which relinks the caller (due with
// every caller of the file), replaces it; the link of a call the file no
// longer makes, or from a node it no longer has, goes with the write.
TEST(LinkRecords, ALinkIntoAnotherFileStaysUntilItsCallerIsRelinkedWhileTheCallIsMade) {
  auto store = linked_caller_store();
  ASSERT_TRUE(store);

  graph::FileGraph moved = caller_moved_down();
  ASSERT_TRUE(store->replace_file_graph(moved));
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 3}})) << "kept until relinked";
  EXPECT_EQ(store->pending_calls(), (std::vector<PendingCall>{{"main", "draw", 5}}));
  EXPECT_EQ(*store->resolve_calls(), 1u);
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_draw", 5}}));

  // main calls paint now: the link to draw names a call no longer made.
  ASSERT_TRUE(store->replace_file_graph(caller_file("paint")));
  EXPECT_TRUE(call_edges_of(*store).empty());
  EXPECT_EQ(*store->resolve_calls(), 1u);
  EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_paint", 3}}));

  // main goes from its file: so does its link.
  graph::FileGraph without_main = caller_file("paint");
  without_main.nodes.pop_back();
  without_main.edges.clear();
  ASSERT_TRUE(store->replace_file_graph(without_main));
  EXPECT_TRUE(call_edges_of(*store).empty());
}

// A node several files share shows the copy of the first file by path that
// holds one, whichever file's write changed the copies: after each step it
// is the node a fresh store given the same files shows.
TEST(LinkRecords, ASharedNodeShowsTheCopyOfItsFirstFileByPathAfterEachWrite) {
  auto file_holding = [](const std::string& path, std::optional<std::uint64_t> line) {
    graph::FileGraph file{path, {node(path + "_file", path, "FILE", path)}, {}};
    if (line) file.nodes.push_back(node("import_os", "os", "IMPORT", path, *line, *line));
    return file;
  };
  struct Step {
    std::string path;
    std::optional<std::uint64_t> line;
    std::optional<std::pair<std::string, int>> shown;  // file and line, none when no node
  };
  const std::vector<Step> steps = {
      {"./b.py", 1, {{"./b.py", 1}}},  {"./c.py", 5, {{"./b.py", 1}}},  {"./b.py", 2, {{"./b.py", 2}}},
      {"./c.py", 7, {{"./b.py", 2}}},  {"./a.py", 3, {{"./a.py", 3}}},  {"./a.py", 4, {{"./a.py", 4}}},
      {"./a.py", {}, {{"./b.py", 2}}}, {"./b.py", {}, {{"./c.py", 7}}}, {"./c.py", {}, std::nullopt},
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  std::map<std::string, std::optional<std::uint64_t>> files;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path + (step.line ? " holding it at line " + std::to_string(*step.line) : " without it"));
    files[step.path] = step.line;
    ASSERT_TRUE(store->replace_file_graph(file_holding(step.path, step.line)));
    auto fresh = DatalogStore::open_in_memory();
    ASSERT_TRUE(fresh);
    for (const auto& [path, line] : files) ASSERT_TRUE(fresh->put_graph(file_holding(path, line)));
    for (DatalogStore* each : {&*store, &*fresh}) {
      auto meta = each->get_symbol_meta("import_os");
      ASSERT_TRUE(meta);
      std::optional<std::pair<std::string, int>> shown;
      if (*meta) shown.emplace((*meta)->file_path, (*meta)->start_line);
      EXPECT_EQ(shown, step.shown) << (each == &*store ? "after the writes" : "in a fresh store");
    }
  }
}

TEST(LinkRecords, ACallerMarkedAgainWhileARunMatchesWaitsForTheNextRun) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  ASSERT_TRUE(store.replace_file_graph(library_file({"draw", "paint"})));
  ASSERT_TRUE(store.replace_file_graph(caller_file("draw")));
  // Just before the run settles what it read, the caller's file is written
  // again: it calls paint now, and is marked due once more.
  write_before_settling(*engine, [&] { EXPECT_TRUE(store.replace_file_graph(caller_file("paint"))); });
  auto first = store.resolve_calls();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, 0u) << "no link from the calls it read";
  EXPECT_TRUE(call_edges_of(store).empty());
  engine->fail_script = nullptr;
  EXPECT_EQ(*store.resolve_calls(), 1u);
  EXPECT_EQ(call_edges_of(store), (std::vector<CallEdge>{{"main", "lib_paint", 3}}));
}

// A second calling file, its helper calling paint.
graph::FileGraph other_caller_file() {
  return {"./app/other.go",
          {node("other_file", "other.go", "FILE", "./app/other.go"),
           node("helper", "helper", "FUNCTION", "./app/other.go", 0, 4)},
          {edge("other_file", "helper", EdgeRelation::Contains),
           edge("helper", "call_paint", EdgeRelation::Calls, 2, "paint")}};
}

// A run over one file's callers links those alone and settles their marks
// alone; the other file's caller waits, due, for the whole run. A failed
// run, or one while every caller is due, leaves them all due.
TEST(LinkRecords, ARunOverOneFileLinksItsOwnCallersAndLeavesTheOthersDue) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  ASSERT_TRUE(store.replace_file_graph(library_file({"draw", "paint"})));
  ASSERT_TRUE(store.replace_file_graph(caller_file("draw")));
  ASSERT_TRUE(store.replace_file_graph(other_caller_file()));

  engine->fail_import = [](std::string_view relation) { return store_testing::contains(relation, "code_edge"); };
  EXPECT_FALSE(store.resolve_calls_in_files({"./app/main.go"}));
  EXPECT_TRUE(call_edges_of(store).empty());
  EXPECT_EQ(store.pending_calls().size(), 2u) << "a failed run settles nothing";
  engine->fail_import = nullptr;

  auto own = store.resolve_calls_in_files({"./app/main.go"});
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(*own, 1u);
  EXPECT_EQ(call_edges_of(store), (std::vector<CallEdge>{{"main", "lib_draw", 3}}));
  EXPECT_EQ(store.pending_calls(), (std::vector<PendingCall>{{"helper", "paint", 2}}));
  EXPECT_EQ(*store.resolve_calls_in_files({"./app/main.go"}), 0u) << "nothing of the file is due any more";

  EXPECT_EQ(*store.resolve_calls(), 1u);
  EXPECT_EQ(call_edges_of(store), (std::vector<CallEdge>{{"helper", "lib_paint", 2}, {"main", "lib_draw", 3}}));

  // Every caller due: the whole run that flag waits for does the linking.
  ASSERT_TRUE(store.mark_all_links_due());
  EXPECT_EQ(*store.resolve_calls_in_files({"./app/main.go", "./app/other.go"}), 0u);
  EXPECT_FALSE(store.pending_calls().empty());
}

// A linking run (over one file's callers, or over every due caller) whose
// group is told to give way inside its write (to an edit that asks for the
// writer) rolls the group back
// whole: while it waits, the caller's old link and due mark are as they
// were. Tried again, it links what a run that never gave way links; told
// to give way at every question, it goes through after so many turns. An
// edit let in meanwhile that changes the caller's calls leaves it due for
// the next run, not linked by the calls the group had read.
TEST(LinkRecords, AGroupThatGivesWayLeavesNothingOfItselfUntilItGoesThrough) {
  auto moved_store = [] {
    auto store = linked_caller_store();
    EXPECT_TRUE(store && store->replace_file_graph(caller_moved_down()));
    return store;
  };
  // The same through a run over the file's callers and a run over every
  // due caller (the idle relinking's).
  for (const bool whole_run : {false, true}) {
    SCOPED_TRACE(whole_run ? "a run over every due caller" : "a run over the file's callers");
    auto run = [whole_run](DatalogStore& store, const DatalogStore::CallResolutionHooks& hooks = {}) {
      return whole_run ? store.resolve_calls(nullptr, nullptr, hooks) : store.resolve_calls_in_files({"./app/main.go"}, hooks);
    };
    auto reference = moved_store();
    ASSERT_TRUE(reference);
    const auto edges_before = call_edges_of(*reference);
    const auto due_before = reference->pending_calls();
    ASSERT_EQ(due_before, (std::vector<PendingCall>{{"main", "draw", 5}}));
    ASSERT_EQ(*run(*reference), 1u);
    const auto edges_after = call_edges_of(*reference);
    ASSERT_EQ(edges_after, (std::vector<CallEdge>{{"main", "lib_draw", 5}}));

    struct Case {
      const char* what;
      int yes_from;  // the first question answered yes
      bool yes_ever_after;
    };
    std::vector<Case> cases;
    for (int question = 1; question <= 40; ++question) cases.push_back({"once", question, false});
    cases.push_back({"at every question", 1, true});
    int gave_way_once = 0;
    for (const Case& c : cases) {
      auto store = moved_store();
      ASSERT_TRUE(store);
      int asked = 0, waits = 0;
      DatalogStore::CallResolutionHooks hooks;
      hooks.give_way = [&] {
        ++asked;
        return c.yes_ever_after ? asked >= c.yes_from : asked == c.yes_from;
      };
      hooks.wait_for_way = [&] {
        ++waits;
        EXPECT_EQ(call_edges_of(*store), edges_before) << c.what << " at " << c.yes_from;
        EXPECT_EQ(store->pending_calls(), due_before) << c.what << " at " << c.yes_from;
      };
      auto linked = run(*store, hooks);
      ASSERT_TRUE(linked) << linked.error().message();
      EXPECT_EQ(*linked, 1u) << c.what << " at " << c.yes_from;
      EXPECT_EQ(call_edges_of(*store), edges_after) << c.what << " at " << c.yes_from;
      EXPECT_TRUE(store->pending_calls().empty()) << c.what << " at " << c.yes_from;
      if (c.yes_ever_after) {
        EXPECT_EQ(waits, DatalogStore::kMostGroupYields);
      }
      else gave_way_once += waits;
    }
    EXPECT_GT(gave_way_once, 3) << "the group's write asks inside its steps";

    auto store = moved_store();
    ASSERT_TRUE(store);
    bool edited = false;
    DatalogStore::CallResolutionHooks hooks;
    hooks.give_way = [&] { return !edited; };
    hooks.wait_for_way = [&] {
      edited = true;
      EXPECT_TRUE(store->replace_file_graph(caller_file("paint")));
    };
    ASSERT_TRUE(run(*store, hooks));
    EXPECT_TRUE(edited);
    EXPECT_EQ(store->pending_calls(), (std::vector<PendingCall>{{"main", "paint", 3}}));
    EXPECT_EQ(*store->resolve_calls(), 1u);
    EXPECT_EQ(call_edges_of(*store), (std::vector<CallEdge>{{"main", "lib_paint", 3}}));
  }
}

// `./app/main.go` holding `count` functions, each calling `draw` once.
graph::FileGraph callers_of_draw(int count) {
  graph::FileGraph callers{"./app/main.go", {node("main_file", "main.go", "FILE", "./app/main.go")}, {}};
  for (int i = 0; i < count; ++i) {
    const std::string id = "caller_" + std::to_string(i);
    callers.nodes.push_back(node(id, id, "FUNCTION", "./app/main.go", i * 3, i * 3 + 2));
    callers.edges.push_back(edge("main_file", id, EdgeRelation::Contains));
    callers.edges.push_back(edge(id, "call_draw", EdgeRelation::Calls, i * 3 + 1, "draw"));
  }
  return callers;
}

// A run over many due callers goes in groups that grow while no edit
// gives way or waits (each group reads every C header afresh: in groups of
// 250, 74,373 callers took 17 minutes on the Linux tree), and stay small
// while edits keep coming. A grown group that gives way goes back and is
// taken again at the first size. Whatever the groups, every caller is
// linked as one run links it.
TEST(LinkRecords, ARunsGroupsGrowWhileNoEditWaitsAndLinkEveryCallerAlike) {
  constexpr int kCallers = 1200;
  auto many_callers_store = [] {
    auto store = DatalogStore::open_in_memory();
    EXPECT_TRUE(store);
    EXPECT_TRUE(store->replace_file_graph(library_file({"draw"})));
    EXPECT_TRUE(store->replace_file_graph(callers_of_draw(kCallers)));
    EXPECT_EQ(store->pending_calls().size(), static_cast<std::size_t>(kCallers));
    return store;
  };
  auto run = [&](const std::function<bool(int)>& edit_at_question, std::size_t& groups) {
    auto store = many_callers_store();
    int asked = 0;
    groups = 0;
    DatalogStore::CallResolutionHooks hooks;
    hooks.give_way = [&] { return edit_at_question(++asked); };
    hooks.landed = [&](const DatalogStore::CallGroupOutcome&) { ++groups; };
    auto linked = store->resolve_calls(nullptr, nullptr, hooks);
    EXPECT_TRUE(linked) << linked.error().message();
    EXPECT_TRUE(store->pending_calls().empty());
    return call_edges_of(*store);
  };
  std::size_t quiet_groups = 0, busy_groups = 0;
  const auto quiet = run([](int) { return false; }, quiet_groups);
  ASSERT_EQ(quiet.size(), static_cast<std::size_t>(kCallers));
  for (const CallEdge& call : quiet) EXPECT_EQ(call.target, "lib_draw") << call.source;
  EXPECT_LE(quiet_groups, 5u) << "the groups did not grow";
  EXPECT_EQ(run([](int) { return true; }, busy_groups), quiet);
  EXPECT_GE(busy_groups, 9u) << "the groups grew while edits kept coming";
  // One edit at each question in turn: some come as a grown group writes.
  bool split_seen = false;
  for (int question = 1; question <= 400; question += 7) {
    std::size_t groups = 0;
    EXPECT_EQ(run([question](int asked) { return asked == question; }, groups), quiet) << "edit at " << question;
    split_seen = split_seen || groups > quiet_groups;
  }
  EXPECT_TRUE(split_seen) << "no grown group gave way";
}

// A run in the background (a thread that holds a pause hook) pauses for
// the edits between its calls' matching and inside its reads, and never
// while it holds the store's writer: the edit it pauses for needs it. The
// hook tries to take the writer from a connection of its own at each
// pause; the run links every caller as it does without pauses.
TEST(LinkRecords, ARunInTheBackgroundPausesOnlyWhileTheWriterIsFree) {
  constexpr int kCallers = 1200;
  testing_support::TempDir dir;
  const std::filesystem::path path = dir.path() / "graph.datalog";
  auto store = DatalogStore::open(path);
  ASSERT_TRUE(store) << store.error().message();
  ASSERT_TRUE(store->replace_file_graph(library_file({"draw"})));
  ASSERT_TRUE(store->replace_file_graph(callers_of_draw(kCallers)));
  ASSERT_EQ(store->pending_calls().size(), static_cast<std::size_t>(kCallers));

  sqlite3* probe = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(probe, 0);
  int pauses = 0, writer_held = 0;
  const datalog::GiveWay pause = [&] {
    ++pauses;
    if (sqlite3_exec(probe, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      ++writer_held;
      (void)sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  };
  {
    datalog::ReadsGiveWay pausing(nullptr, &pause);
    auto linked = store->resolve_calls();
    ASSERT_TRUE(linked) << linked.error().message();
    EXPECT_EQ(*linked, static_cast<std::size_t>(kCallers));
  }
  sqlite3_close(probe);
  EXPECT_GT(pauses, kCallers / 64) << "the matching paused between its calls";
  EXPECT_EQ(writer_held, 0) << "a pause came while the run held the writer";
  EXPECT_TRUE(store->pending_calls().empty());
  const auto edges = call_edges_of(*store);
  ASSERT_EQ(edges.size(), static_cast<std::size_t>(kCallers));
  for (const CallEdge& call : edges) EXPECT_EQ(call.target, "lib_draw") << call.source;
}

// A run over more due callers than are read at a time (their recorded
// calls are read a stretch ahead of the groups, not all at once) links
// every caller as one run over them all would, however the groups fall
// against the stretches: grown, kept small by edits, or grown and sent
// back by an edit.
TEST(LinkRecords, DueCallersPastOneReadOfTheirCallsAreAllLinkedAlike) {
  constexpr int kCallers = 17'500;
  constexpr int kPerFile = 2'500;
  auto many_callers_store = [] {
    auto store = DatalogStore::open_in_memory();
    EXPECT_TRUE(store);
    EXPECT_TRUE(store->replace_file_graph(library_file({"draw", "paint"})));
    for (int first = 0; first < kCallers; first += kPerFile) {
      const std::string path = "./app/main" + std::to_string(first / kPerFile) + ".go";
      graph::FileGraph callers{path, {node("file_" + path, "main.go", "FILE", path)}, {}};
      for (int i = first; i < first + kPerFile; ++i) {
        const std::string id = "caller_" + std::to_string(i);
        callers.nodes.push_back(node(id, id, "FUNCTION", path, i * 4, i * 4 + 3));
        callers.edges.push_back(edge("file_" + path, id, EdgeRelation::Contains));
        callers.edges.push_back(edge(id, "call_draw", EdgeRelation::Calls, i * 4 + 1, "draw"));
        if (i % 3 == 0) callers.edges.push_back(edge(id, "call_paint", EdgeRelation::Calls, i * 4 + 2, "paint"));
      }
      EXPECT_TRUE(store->replace_file_graph(callers));
    }
    return store;
  };
  std::vector<CallEdge> expected;
  for (int i = 0; i < kCallers; ++i) {
    const std::string id = "caller_" + std::to_string(i);
    expected.push_back({id, "lib_draw", i * 4 + 1});
    if (i % 3 == 0) expected.push_back({id, "lib_paint", i * 4 + 2});
  }
  auto by_ends = [](const CallEdge& a, const CallEdge& b) {
    return std::tie(a.source, a.target, a.call_line) < std::tie(b.source, b.target, b.call_line);
  };
  std::sort(expected.begin(), expected.end(), by_ends);
  auto run = [&](const std::function<bool(int)>& edit_at_question) {
    auto store = many_callers_store();
    int asked = 0;
    DatalogStore::CallResolutionHooks hooks;
    hooks.give_way = [&] { return edit_at_question(++asked); };
    auto linked = store->resolve_calls(nullptr, nullptr, hooks);
    EXPECT_TRUE(linked) << linked.error().message();
    EXPECT_TRUE(store->pending_calls().empty());
    auto edges = call_edges_of(*store);
    std::sort(edges.begin(), edges.end(), by_ends);
    return edges;
  };
  EXPECT_EQ(run([](int) { return false; }), expected) << "quiet";
  EXPECT_EQ(run([](int asked) { return asked % 5 == 0; }), expected) << "an edit at every fifth question";
  EXPECT_EQ(run([](int asked) { return asked == 9 || asked == 40; }), expected) << "two edits as grown groups write";
}

// The same, when the caller's file is written again without the call at
// all: a caller that calls nothing any more is marked due too, so the run
// that read its old calls does not link it by them.
TEST(LinkRecords, ACallerWrittenAgainWithoutItsCallsWhileARunMatchesGetsNoLinkOfThem) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  ASSERT_TRUE(store.replace_file_graph(library_file({"draw", "paint"})));
  ASSERT_TRUE(store.replace_file_graph(caller_file("draw")));
  graph::FileGraph calls_nothing = caller_file("draw");
  calls_nothing.edges.pop_back();
  write_before_settling(*engine, [&] { EXPECT_TRUE(store.replace_file_graph(calls_nothing)); });
  auto first = store.resolve_calls();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, 0u) << "no link from the calls it read";
  EXPECT_TRUE(call_edges_of(store).empty());
  engine->fail_script = nullptr;
  EXPECT_EQ(*store.resolve_calls(), 0u);
  EXPECT_TRUE(call_edges_of(store).empty());
  EXPECT_TRUE(store.pending_calls().empty());
}

// A type whose file is written again without its base while a run
// matches gets no link to that base.
TEST(LinkRecords, ATypeWrittenAgainWithoutItsBaseWhileARunMatchesGetsNoLinkToIt) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  auto kid_file = [](bool with_base) {
    graph::FileGraph file{"./app/kid.py",
                          {node("kid_file", "kid.py", "FILE", "./app/kid.py"), node("kid", "Kid", "CLASS", "./app/kid.py")},
                          {edge("kid_file", "kid", EdgeRelation::Contains)}};
    if (with_base) file.edges.push_back(edge("kid", "class_base", EdgeRelation::Extends, 0, "Base"));
    return file;
  };
  ASSERT_TRUE(store.replace_file_graph(
      {"./lib/base.py", {node("base_file", "base.py", "FILE", "./lib/base.py"), node("base", "Base", "CLASS", "./lib/base.py")},
       {edge("base_file", "base", EdgeRelation::Contains)}}));
  ASSERT_TRUE(store.replace_file_graph(kid_file(true)));
  write_before_settling(*engine, [&] { EXPECT_TRUE(store.replace_file_graph(kid_file(false))); });
  ASSERT_TRUE(store.resolve_inheritance());
  engine->fail_script = nullptr;
  ASSERT_TRUE(store.resolve_inheritance());
  auto edges = store.all_edges();
  ASSERT_TRUE(edges);
  for (const EdgeEntry& e : *edges) EXPECT_NE(e.relation, "EXTENDS") << e.source << " -> " << e.target;
}


graph::FileGraph graph_of(const std::string& path, const std::string& source) {
  auto parsed = parser::parse_source_file(path, source);
  EXPECT_TRUE(parsed) << path;
  return parsed ? graph::build_file_graph(*parsed) : graph::FileGraph{path, {}, {}};
}

// The (caller, target) pairs of every call edge.
std::set<std::pair<std::string, std::string>> calls_of(DatalogStore& store) {
  std::set<std::pair<std::string, std::string>> calls;
  for (const CallEdge& call : call_edges_of(store)) calls.emplace(call.source, call.target);
  return calls;
}

// The calls a fresh store holding `files` links.
std::set<std::pair<std::string, std::string>> calls_of_fresh_store(const std::map<std::string, std::string>& files) {
  auto clean = DatalogStore::open_in_memory();
  EXPECT_TRUE(clean);
  if (!clean) return {};
  for (const auto& [path, source] : files) EXPECT_TRUE(clean->put_graph(graph_of(path, source)));
  EXPECT_TRUE(clean->resolve_calls());
  return calls_of(*clean);
}

// A C++ call's target depends on the headers its file includes, directly
// or through other headers: when a header the caller includes only
// indirectly changes its own includes, comes or goes, no name changes, yet
// the caller must be linked again. After each step (the write and one run)
// the calls are those of a fresh store holding the same files.
TEST(LinkRecords, ACppCallerFollowsAChangeOfAHeaderItIncludesIndirectly) {
  std::map<std::string, std::string> files = {
      {"./src/cli/arg.h", "inline int option(int x) { return x; }\n"},
      {"./src/datalog/parser.h", "struct Parser {\n  int n;\n};\n"},
      {"./src/datalog/parser.cpp", "#include \"datalog/parser.h\"\nint option(int x) { return x + 1; }\n"},
      {"./src/cli/wrap.h", "#include \"cli/arg.h\"\n"},
      {"./src/tools/common.h", "#include \"cli/wrap.h\"\n"},
      {"./src/tools/path.cpp",
       "#include \"tools/common.h\"\n#include \"datalog/parser.h\"\nint path_option() { return option(1); }\n"},
  };
  auto clean_calls = [&] { return calls_of_fresh_store(files); };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : files) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());
  const std::string header_option = "__src_cli_arg_h_function_option";
  ASSERT_EQ(calls_of(*store), clean_calls());
  ASSERT_EQ(calls_of(*store).size(), 1u);
  ASSERT_EQ(calls_of(*store).begin()->second, header_option) << "the header the caller sees holds its target";

  struct Step {
    const char* what;
    std::optional<std::string> wrap;  // the new text of wrap.h; none: deleted
    bool to_header;
  };
  const Step steps[] = {
      {"the indirect header includes nothing any more", "// nothing\n", false},
      {"it includes the header again", "#include \"cli/arg.h\"\n", true},
      {"it is deleted", std::nullopt, false},
      {"it comes back", "#include \"cli/arg.h\"\n", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.wrap) {
      files["./src/cli/wrap.h"] = *step.wrap;
      ASSERT_TRUE(store->replace_file_graph(graph_of("./src/cli/wrap.h", *step.wrap)));
    } else {
      files.erase("./src/cli/wrap.h");
      ASSERT_TRUE(store->delete_file("./src/cli/wrap.h"));
    }
    ASSERT_TRUE(store->resolve_calls());
    auto calls = calls_of(*store);
    EXPECT_EQ(calls, clean_calls());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.begin()->second == header_option, step.to_header) << calls.begin()->second;
  }
}

// A C source compiled inside a sibling's unit (`#include "rt.c"`) sees the
// headers the sibling includes before it: when the sibling's includes
// change, or a header it includes changes its own, the included source's
// calls are linked again, as a fresh store would link them.
// On a store on disk the runs keep the C sources' includes they read for
// the runs to come (see KeptHeaders): an include the sibling drops or takes
// again must still be seen, and an edit of its body alone leaves them as
// kept.
TEST(LinkRecords, ACSourceIncludedByASiblingFollowsTheSiblingsHeaders) {
  for (const bool on_disk : {false, true}) {
    SCOPED_TRACE(on_disk ? "a store on disk" : "a store in memory");
    std::map<std::string, std::string> files = {
        {"./kernel/sched/sched.h", "static inline int rq_clock(int x) { return x; }\n"},
        {"./kernel/sched/inner.h", "#include \"sched.h\"\n"},
        {"./kernel/sched/build_policy.c", "#include \"inner.h\"\n#include \"rt.c\"\n"},
        {"./kernel/sched/rt.c", "int update(void) { return rq_clock(1); }\n"},
    };
    auto clean_calls = [&] { return calls_of_fresh_store(files); };
    testing_support::TempDir dir;
    auto store = on_disk ? DatalogStore::open_migrating(dir.path() / "graph.datalog") : DatalogStore::open_in_memory();
    ASSERT_TRUE(store);
    // (With its indexes come the counters the kept reads are labelled by.)
    if (on_disk) {
      ASSERT_TRUE(store->build_qualified_name_index());
    }
    for (const auto& [path, source] : files) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
    ASSERT_TRUE(store->resolve_calls());
    ASSERT_EQ(calls_of(*store), clean_calls());
    ASSERT_EQ(calls_of(*store).size(), 1u) << "the sibling's header holds the target";

    struct Step {
      const char* what;
      const char* path;
      std::optional<std::string> text;  // none: deleted
      bool linked;
    };
    const Step steps[] = {
        {"the sibling no longer includes the header", "./kernel/sched/build_policy.c", "#include \"rt.c\"\n", false},
        {"it includes it again", "./kernel/sched/build_policy.c", "#include \"inner.h\"\n#include \"rt.c\"\n", true},
        {"the sibling's body changes, its includes not", "./kernel/sched/build_policy.c",
         "#include \"inner.h\"\n#include \"rt.c\"\nint other(void) { return 0; }\n", true},
        {"the included source is edited below a line put above it", "./kernel/sched/rt.c",
         "\nint update(void) { return rq_clock(1); }\n", true},
        {"the sibling includes the header inside a function", "./kernel/sched/build_policy.c",
         "#include \"rt.c\"\nint other(void) {\n#include \"inner.h\"\n  return 0;\n}\n", true},
        {"the header between includes nothing", "./kernel/sched/inner.h", "// nothing\n", false},
        {"the sibling includes the header again", "./kernel/sched/build_policy.c",
         "#include \"inner.h\"\n#include \"rt.c\"\n", false},
        {"the header between includes the header again", "./kernel/sched/inner.h", "#include \"sched.h\"\n", true},
        {"the sibling is deleted", "./kernel/sched/build_policy.c", std::nullopt, false},
        {"it comes back", "./kernel/sched/build_policy.c", "#include \"inner.h\"\n#include \"rt.c\"\n", true},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.text) {
        files[step.path] = *step.text;
        ASSERT_TRUE(store->replace_file_graph(graph_of(step.path, *step.text)));
      } else {
        files.erase(step.path);
        ASSERT_TRUE(store->delete_file(step.path));
      }
      ASSERT_TRUE(store->resolve_calls());
      auto calls = calls_of(*store);
      EXPECT_EQ(calls, clean_calls());
      EXPECT_EQ(calls.size(), step.linked ? 1u : 0u);
    }
  }
}

// The other way round: a C source that includes another source
// (`#include "rtmutex.c"` in rtmutex_api.c) sees the headers and macros of
// the source it includes, which its unit compiles above its own code; when
// the included source's includes or macros change, the includer's calls
// are linked again, as a fresh store would link them.
TEST(LinkRecords, ACSourceIncludingASourceFollowsThatSourcesHeadersAndMacros) {
  std::map<std::string, std::string> files = {
      {"./kernel/locking/rtmutex_common.h", "static inline int rt_mutex_owner(int x) { return x; }\n"},
      {"./kernel/locking/rtmutex.c", "#include \"rtmutex_common.h\"\nstatic int prio(int p) { return p; }\n"},
      {"./kernel/locking/rtmutex_api.c",
       "#include \"rtmutex.c\"\nint api(void) { return rt_mutex_owner(1) + to_prio(2); }\n"},
  };
  auto clean_calls = [&] { return calls_of_fresh_store(files); };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : files) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_EQ(calls_of(*store), clean_calls());
  ASSERT_EQ(calls_of(*store).size(), 1u) << "the included source's header holds the target";
  struct Step {
    const char* what;
    const char* text;  // of rtmutex.c; none: deleted
    std::size_t linked;
  };
  const Step steps[] = {
      {"the included source no longer includes the header", "static int prio(int p) { return p; }\n", 0},
      {"it includes it again", "#include \"rtmutex_common.h\"\nstatic int prio(int p) { return p; }\n", 1},
      {"it defines a macro the includer calls", "#include \"rtmutex_common.h\"\nstatic int prio(int p) { return p; }\n"
                                               "#define to_prio(p) prio(p)\n", 2},
      {"the macro goes", "#include \"rtmutex_common.h\"\nstatic int prio(int p) { return p; }\n", 1},
      {"the included source is deleted", nullptr, 0},
      {"it comes back with its macro", "#include \"rtmutex_common.h\"\nstatic int prio(int p) { return p; }\n"
                                      "#define to_prio(p) prio(p)\n", 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.text == nullptr) {
      files.erase("./kernel/locking/rtmutex.c");
      ASSERT_TRUE(store->delete_file("./kernel/locking/rtmutex.c"));
      ASSERT_TRUE(store->resolve_calls());
      EXPECT_EQ(calls_of(*store), clean_calls());
      EXPECT_EQ(calls_of(*store).size(), step.linked);
      continue;
    }
    files["./kernel/locking/rtmutex.c"] = step.text;
    ASSERT_TRUE(store->replace_file_graph(graph_of("./kernel/locking/rtmutex.c", step.text)));
    ASSERT_TRUE(store->resolve_calls());
    auto calls = calls_of(*store);
    EXPECT_EQ(calls, clean_calls());
    EXPECT_EQ(calls.size(), step.linked);
  }
}

// A C file's includes reach other files' calls only through the files that
// include it, which its write marks due itself: a C source written with an
// include more, or removed, leaves due no caller elsewhere of the include's
// words ("list" of <linux/list.h>). Made due, every caller of such words
// anywhere (193,220 on the Linux tree after an edit burst) waited for a
// relinking that took tens of minutes. A name the file defines still
// relinks its callers, and the links stay a clean index's.
TEST(LinkRecords, ACIncludeThatComesOrGoesLeavesTheCallersOfItsWordsAlone) {
  std::map<std::string, std::string> files = {
      {"./lib/list_sort.c", "int list(int x) { return x; }\n"},
      {"./kernel/walk.c", "int list(int x);\nint walk(void) { return list(1); }\n"},
      {"./drivers/misc/other.c", "#include <linux/kernel.h>\nint other(void) { return 0; }\n"},
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : files) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_EQ(calls_of(*store), calls_of_fresh_store(files));
  ASSERT_EQ(calls_of(*store).size(), 1u) << "walk's call of list is linked across files";
  ASSERT_TRUE(store->pending_calls().empty());

  auto walk_is_due = [&] {
    for (const PendingCall& call : store->pending_calls())
      if (call.callee == "list") return true;
    return false;
  };
  struct Step {
    const char* what;
    const char* path;
    std::optional<std::string> text;  // none: deleted
    bool walk_due;
  };
  const Step steps[] = {
      {"a source gains an include of that word", "./drivers/misc/other.c",
       "#include <linux/kernel.h>\n#include <linux/list.h>\nint other(void) { return 0; }\n", false},
      {"it loses it again", "./drivers/misc/other.c", "#include <linux/kernel.h>\nint other(void) { return 0; }\n",
       false},
      {"a new source comes with that include", "./drivers/misc/more.c",
       "#include <linux/list.h>\nint more(void) { return 1; }\n", false},
      {"the source with it is removed", "./drivers/misc/more.c", std::nullopt, false},
      {"a second definition of the name comes", "./drivers/misc/more.c", "int list(int x) { return x + 1; }\n", true},
      {"it goes again", "./drivers/misc/more.c", std::nullopt, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.text) {
      files[step.path] = *step.text;
      ASSERT_TRUE(store->replace_file_graph(graph_of(step.path, *step.text)));
    } else {
      files.erase(step.path);
      ASSERT_TRUE(store->delete_file(step.path));
    }
    EXPECT_EQ(walk_is_due(), step.walk_due);
    ASSERT_TRUE(store->resolve_calls());
    EXPECT_EQ(calls_of(*store), calls_of_fresh_store(files));
  }
}

// Common code's `<asm/x.h>` of an arch without one is asm-generic's x.h:
// a change of that header's includes relinks the callers that reach it so.
TEST(LinkRecords, ACCallerFollowsTheGenericHeaderItsAsmIncludeNames) {
  std::map<std::string, std::string> files = {
      {"./arch/x86/include/asm/processor.h", "static inline void cpu_relax(void) {}\n"},
      {"./include/linux/compiler.h", "static inline int read_once(int x) { return x; }\n"},
      {"./include/asm-generic/rwonce.h", "#include <linux/compiler.h>\n"},
      {"./kernel/wait.c", "#include <asm/rwonce.h>\nint wait(void) { return read_once(1); }\n"},
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : files) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_EQ(calls_of(*store), calls_of_fresh_store(files));
  ASSERT_EQ(calls_of(*store).size(), 1u) << "the generic header's include holds the target";
  for (const auto& [text, linked] : {std::pair{"// nothing\n", false}, std::pair{"#include <linux/compiler.h>\n", true}}) {
    SCOPED_TRACE(text);
    files["./include/asm-generic/rwonce.h"] = text;
    ASSERT_TRUE(store->replace_file_graph(graph_of("./include/asm-generic/rwonce.h", text)));
    ASSERT_TRUE(store->resolve_calls());
    EXPECT_EQ(calls_of(*store), calls_of_fresh_store(files));
    EXPECT_EQ(calls_of(*store).size(), linked ? 1u : 0u);
  }
}

// A name a header the caller includes defines as a macro is expanded
// there: the inline of another header (the `#ifndef` fallback the macro
// displaces, another build's function) is not called. A macro of one
// `#ifdef` branch, or one naming itself, leaves the inline the target;
// a header that gains or loses the macro relinks the call.
TEST(LinkRecords, ACCallOfANameTheCallerSeesAsAMacroCallsNoFunction) {
  const std::string fallback =
      "#include <asm/lock.h>\n#ifndef arch_lock\nstatic inline void arch_lock(int x) {}\n#endif\n";
  const std::string caller = "#include <linux/lock.h>\nvoid take(void) { arch_lock(1); }\n";
  const std::set<std::pair<std::string, std::string>> linked = {
      {"__kernel_take_c_function_take", "__include_linux_lock_h_function_arch_lock"}};
  for (const auto& [arch, expected] : std::vector<std::pair<std::string, std::set<std::pair<std::string, std::string>>>>{
           {"#ifndef _ASM_LOCK_H\n#define _ASM_LOCK_H\n#define arch_lock(x) __arch_lock(x)\n#endif\n", {}},
           {"#define arch_lock __arch_lock\n", {}},
           {"#ifdef CONFIG_SMP\n#define arch_lock(x) __arch_lock(x)\n#endif\n", linked},
           {"#define arch_lock arch_lock\n", linked},
           {"#define arch_lock(x) __arch_lock(x)\n#undef arch_lock\n", linked},
       }) {
    SCOPED_TRACE(arch);
    std::map<std::string, std::string> files = {{"./arch/x86/include/asm/lock.h", arch},
                                                {"./include/linux/lock.h", fallback},
                                                {"./kernel/take.c", caller}};
    EXPECT_EQ(calls_of_fresh_store(files), expected);
  }
  // Incrementally: the macro comes, then goes.
  std::map<std::string, std::string> files = {{"./arch/x86/include/asm/lock.h", "// nothing\n"},
                                              {"./include/linux/lock.h", fallback},
                                              {"./kernel/take.c", caller}};
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : files) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_EQ(calls_of(*store), linked);
  for (const std::string text : {"#define arch_lock(x) __arch_lock(x)\n", "// nothing\n"}) {
    SCOPED_TRACE(text);
    files["./arch/x86/include/asm/lock.h"] = text;
    ASSERT_TRUE(store->replace_file_graph(graph_of("./arch/x86/include/asm/lock.h", text)));
    ASSERT_TRUE(store->resolve_calls());
    EXPECT_EQ(calls_of(*store), calls_of_fresh_store(files));
  }
}

// Which branch of a test of one name's definition a caller's build reads
// follows the defines of its files: an edit that adds or removes a
// source's `#define DEBUG` before its includes, or an arch header's define
// before the generic header, relinks as a clean index links.
TEST(LinkRecords, ACCallThroughAMacroOfATestOfOneNameFollowsEditsOfTheDefines) {
  const std::string arch_with =
      "#ifndef _X86_BUG_H\n#define _X86_BUG_H\n#define __WARN_FLAGS(f) do { asm volatile(\"ud2\"); } while (0)\n"
      "#include <asm-generic/bug.h>\n#endif\n";
  const std::string arch_without = "#ifndef _X86_BUG_H\n#define _X86_BUG_H\n#include <asm-generic/bug.h>\n#endif\n";
  const std::string user_plain =
      "#include <asm/bug.h>\n#include <linux/dynamic_debug.h>\nvoid user(int v) {\n  WARN(v, \"v\");\n  pr_debug(v);\n}\n";
  std::map<std::string, std::string> files = {
      {"./include/asm-generic/bug.h",
       "#ifndef _GENERIC_BUG_H\n#define _GENERIC_BUG_H\n#ifndef __WARN_FLAGS\n"
       "#define __WARN_printf(arg) do { warn_slowpath_fmt(arg); } while (0)\n#else\n"
       "#define __WARN_printf(arg) do { __warn_printk(arg); __WARN_FLAGS(1); } while (0)\n#endif\n"
       "#define WARN(c, format) ({ int on = !!(c); if (on) __WARN_printf(format); on; })\n#endif\n"},
      {"./include/linux/dynamic_debug.h",
       "#ifndef _DYNDBG_H\n#define _DYNDBG_H\n#ifdef DEBUG\n#define DEBUG_BRANCH(d) likely_key(&d)\n#else\n"
       "#define DEBUG_BRANCH(d) unlikely_key(&d)\n#endif\n"
       "#define pr_debug(fmt) do { if (DEBUG_BRANCH(fmt)) printk(fmt); } while (0)\n#endif\n"},
      {"./kernel/panic.c", "void __warn_printk(const char *f) { }\nvoid warn_slowpath_fmt(const char *f) { }\n"
                           "int likely_key(void *k) { return 1; }\nint unlikely_key(void *k) { return 0; }\n"},
      {"./arch/x86/include/asm/bug.h", arch_with},
      {"./kernel/user.c", user_plain},
      // (A source's own macro running WARN, whose name folds to a common
      // word, reaches __warn_printk through it.)
      {"./kernel/dma.c",
       "#include <asm/bug.h>\n#define err_printk(v) do { WARN(v, \"e\"); } while (0)\nvoid dma(int v) {\n"
       "  err_printk(v);\n}\n"},
  };
  const std::string panic_with = files["./kernel/panic.c"];
  const std::string panic_without = "void warn_slowpath_fmt(const char *f) { }\n"
                                    "int likely_key(void *k) { return 1; }\nint unlikely_key(void *k) { return 0; }\n";
  const auto first = calls_of_fresh_store(files);
  ASSERT_TRUE(first.contains({"__kernel_user_c_function_user", "__kernel_panic_c_function___warn_printk"}));
  ASSERT_TRUE(first.contains({"__kernel_dma_c_function_dma", "__kernel_panic_c_function___warn_printk"}));
  ASSERT_TRUE(first.contains({"__kernel_user_c_function_user", "__kernel_panic_c_function_unlikely_key"}));
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : files) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_EQ(calls_of(*store), first);
  for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
           {"./kernel/user.c", "#define DEBUG\n" + user_plain},
           {"./arch/x86/include/asm/bug.h", arch_without},
           {"./kernel/user.c", user_plain},
           {"./arch/x86/include/asm/bug.h", arch_with},
           {"./kernel/panic.c", panic_without},
           {"./kernel/panic.c", panic_with},
       }) {
    SCOPED_TRACE(path + ": " + text);
    files[path] = text;
    ASSERT_TRUE(store->replace_file_graph(graph_of(path, text)));
    ASSERT_TRUE(store->resolve_calls());
    EXPECT_EQ(calls_of(*store), calls_of_fresh_store(files));
  }
  // (And the defines did move the links: the likely key with DEBUG.)
  files["./kernel/user.c"] = "#define DEBUG\n" + user_plain;
  EXPECT_TRUE(calls_of_fresh_store(files).contains({"__kernel_user_c_function_user", "__kernel_panic_c_function_likely_key"}));
}

// A header's `#else` inline that stands in for the function it declares
// in the other branch is the build without the feature: a call links the
// source that defines the function, whether or not it shows that it
// includes the header, and where the project holds none, the call leaves
// the project rather than run the stub.
TEST(LinkRecords, ACCallReachesNoStandInOfAFunctionTheHeaderDeclares) {
  const std::string stub =
      "#ifdef CONFIG_FEAT\nint feat_emit(int x);\n#else\nstatic inline int feat_emit(int x) { return 0; }\n#endif\n";
  const std::string caller = "#include <linux/feat.h>\nint show(void) { return feat_emit(1); }\n";
  const std::pair<std::string, std::string> to_stub{"__drivers_show_c_function_show",
                                                    "__include_linux_feat_h_function_feat_emit"};
  const std::pair<std::string, std::string> to_source{"__drivers_show_c_function_show",
                                                      "__fs_feat_c_function_feat_emit"};
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::set<std::pair<std::string, std::string>> calls;
  };
  for (const Case& c : std::vector<Case>{
           {"no source defines it", {{"./include/linux/feat.h", stub}}, {}},
           {"a source defines it",
            {{"./include/linux/feat.h", stub},
             {"./fs/feat.c", "#include <linux/feat.h>\nint feat_emit(int x) { return x; }\n"}},
            {to_source}},
           {"a source that shows no include of the header defines it",
            {{"./include/linux/feat.h", stub}, {"./fs/feat.c", "int feat_emit(int x) { return x; }\n"}},
            {to_source}},
           {"the header declares it nowhere else",
            {{"./include/linux/feat.h", "static inline int feat_emit(int x) { return 0; }\n"}},
            {to_stub}},
       }) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> files = c.files;
    files["./drivers/show.c"] = caller;
    std::set<std::pair<std::string, std::string>> calls;
    for (const auto& call : calls_of_fresh_store(files))
      if (call.first == to_stub.first) calls.insert(call);
    EXPECT_EQ(calls, c.calls);
  }
}

// A C++ method defined out of its class is named `Foo::bar`, and its
// callers record the call as "bar": a file that brings or takes such a
// definition relinks them.
TEST(LinkRecords, ACppMethodDefinedOutOfItsClassRelinksItsCallersWhenItComesOrGoes) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->replace_file_graph(graph_of("./src/foo.h", "struct Foo {\n  static int bar();\n};\n")));
  ASSERT_TRUE(store->replace_file_graph(
      graph_of("./src/use.cpp", "#include \"foo.h\"\nint use() { return Foo::bar(); }\n")));
  ASSERT_TRUE(store->resolve_calls());
  const auto before = calls_of(*store);
  ASSERT_TRUE(store->replace_file_graph(graph_of("./src/foo.cpp", "#include \"foo.h\"\nint Foo::bar() { return 1; }\n")));
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_TRUE(calls_of(*store).contains({"__src_use_cpp_function_use", "__src_foo_cpp_function_foo::bar"}))
      << ::testing::PrintToString(calls_of(*store));
  ASSERT_TRUE(store->delete_file("./src/foo.cpp"));
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_EQ(calls_of(*store), before);
}

// A C++ call through a field its class declares in a header ends where
// the field's type says, which may be the caller's own file: when the
// header retypes the field or goes, the relinking takes that link away as
// a clean index of the files would not make it, not only adds the new one.
TEST(LinkRecords, ACallThroughAFieldFollowsItsHeaderWhenItEndsInTheCallersFile) {
  const std::string header_start = "#pragma once\n#include <optional>\nnamespace app {\n";
  // (And a bare call the file's linker ties to the caller's own class's
  // method, on a line with a call of its name through a field: that link
  // stays.)
  const std::string lazy =
      "class Keys {\n public:\n  int key() const;\n};\nclass Writer {\n public:\n  void key(int k);\n  void dyn();\n"
      " private:\n  Keys m_keys;\n};\nclass Lazy {\n public:\n  int find(int v);\n private:\n";
  std::map<std::string, std::string> before{
      {"./src/a.h", header_start + "class Locator {\n public:\n  int find(int v) const;\n};\n" + lazy +
                        "  std::optional<Locator> loc_;\n};\n}  // namespace app\n"},
      {"./src/a.cpp", "#include \"a.h\"\nnamespace app {\nint Locator::find(int v) const { return v; }\n"
                      "int Lazy::find(int v) { return loc_ ? loc_->find(v) : 0; }\n"
                      "void Writer::key(int k) {}\nvoid Writer::dyn() { key(m_keys.key()); }\n}  // namespace app\n"},
      {"./src/keys.cpp", "#include \"a.h\"\nnamespace app {\nint Keys::key() const { return 1; }\n}  // namespace app\n"}};
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : before) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_EQ(calls_of(*store), calls_of_fresh_store(before));
  ASSERT_TRUE(calls_of(*store).contains({"__src_a_cpp_method_writer::dyn", "__src_a_cpp_method_writer::key"}))
      << ::testing::PrintToString(calls_of(*store));
  std::map<std::string, std::string> retyped = before;
  retyped["./src/a.h"] = header_start + "class Locator {\n public:\n  int find(int v) const;\n};\n" +
                         "class Other {\n public:\n  int find(int v) const { return v + 1; }\n};\n" + lazy +
                         "  std::optional<Other> loc_;\n};\n}  // namespace app\n";
  ASSERT_TRUE(store->replace_file_graph(graph_of("./src/a.h", retyped["./src/a.h"])));
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_EQ(calls_of(*store), calls_of_fresh_store(retyped));
  ASSERT_TRUE(store->delete_file("./src/a.h"));
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_EQ(calls_of(*store), calls_of_fresh_store({{"./src/a.cpp", before["./src/a.cpp"]},
                                                    {"./src/keys.cpp", before["./src/keys.cpp"]}}));
}

// A Java call the resolver ends at a method of the caller's own file (the
// package's names hold the file's own) is the resolver's link: when a
// file of the package adds a method of that name, the relinking takes it
// away as a clean index would not make it, not only adds the new one. The
// linker's own links keep their place beside a recorded call of the name
// on another object on their line (`a.name() + name()`), or of a class
// whose name differs from the method's in case only (`new Wrapped(x).wrapped()`).
TEST(LinkRecords, AJavaCallLinkedIntoItsOwnFileFollowsAMethodAddedToItsPackage) {
  const std::map<std::string, std::string> before{
      {"./p/Z.java",
       "package p;\n\nimport q.Adapter;\nimport q.Result;\n\npublic class Z {\n"
       "    static class T implements Runnable {\n        public void run() {\n        }\n    }\n\n"
       "    public void c() {\n        Result result = new Result();\n        new Adapter(Z.class).run(result);\n"
       "    }\n\n    String name() {\n        return \"z\";\n    }\n\n"
       "    String label(Adapter a) {\n        return a.name() + name();\n    }\n\n"
       "    public Object wrapped(Object arg) {\n        return new Wrapped(arg).wrapped();\n    }\n}\n"},
      {"./p/Wrapped.java",
       "package p;\n\npublic class Wrapped {\n    public Object obj;\n\n    public Wrapped(Object obj) {\n"
       "        this.obj = obj;\n    }\n\n    public Object wrapped() {\n        return obj;\n    }\n}\n"},
      {"./q/Adapter.java",
       "package q;\n\npublic class Adapter {\n    public Adapter(Class<?> c) {\n    }\n\n"
       "    public void run(Result r) {\n    }\n\n    public String name() {\n        return \"a\";\n    }\n}\n"},
      {"./q/Result.java", "package q;\n\npublic class Result {\n}\n"}};
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : before) ASSERT_TRUE(store->replace_file_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());
  // (A call on an object made where it is called runs its class's method,
  // not a same-named one of the caller's file.)
  ASSERT_TRUE(calls_of(*store).contains({"__p_z_java_method_c", "__q_adapter_java_method_run"}))
      << ::testing::PrintToString(calls_of(*store));
  ASSERT_TRUE(calls_of(*store).contains({"__p_z_java_method_label", "__p_z_java_method_name"}));
  ASSERT_FALSE(calls_of(*store).contains({"__p_z_java_method_wrapped", "__p_z_java_method_wrapped"}));
  std::map<std::string, std::string> after = before;
  after["./p/B.java"] =
      "package p;\n\npublic class B {\n    static void run(String cmd) {\n    }\n\n"
      "    static String name() {\n        return \"b\";\n    }\n\n    static Object wrapped() {\n        return null;\n"
      "    }\n}\n";
  ASSERT_TRUE(store->replace_file_graph(graph_of("./p/B.java", after["./p/B.java"])));
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_EQ(calls_of(*store), calls_of_fresh_store(after));
  // And back: the file's own method again once the other goes.
  ASSERT_TRUE(store->delete_file("./p/B.java"));
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_EQ(calls_of(*store), calls_of_fresh_store(before));
}

}  // namespace
}  // namespace datalog_store
