// Write stamps: every committed write that may change a relation's rows
// gives it a new stamp, nothing else does, and any process reading the same
// file sees the same text. A missed write path would let a reader keep a
// stale copy of the relation, so the table runs every way in.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::CellRef;
using datalog::Database;
using datalog::Mode;
using datalog::Value;

// The write paths below lean on these rows: `a` and `b` are there to be removed or updated, and
// `name` being a String column is what makes a put of the number 9 fail. Each braced block is a
// step of one script, so both relations exist and hold rows once it has run.
constexpr const char* kCreateBoth =
    "{:create code_node {id: String => name: String default ''}}\n"
    "{:create other {k: String => v: Int default 0}}\n"
    "{?[id, name] <- [['a', 'one'], ['b', 'two']] :put code_node {id => name}}\n"
    "{?[k, v] <- [['x', 1]] :put other {k => v}}";

// A failed open is recorded as a test failure and comes back as null, so callers assert on the
// pointer before they dereference it.
std::unique_ptr<Database> open_db(const std::string& path) {
  auto db = Database::open(path);
  EXPECT_TRUE(db) << (db ? "" : db.error().message());
  return db ? std::move(*db) : nullptr;
}

// The stamp's text covers the relations in the order given. On an error it returns an empty
// string, after recording the failure, so two failed reads that compare equal still fail the test.
std::string stamp_of(Database& db, const std::vector<std::string>& relations) {
  auto stamp = db.write_stamp(relations);
  EXPECT_TRUE(stamp) << (stamp ? "" : stamp.error().message());
  return stamp ? *stamp : std::string();
}

// The ASSERT leaves only this helper, not its caller: a test goes on after a failed script, though
// it is already marked as failed.
void run_ok(Database& db, const std::string& script, Mode mode = Mode::Mutable) {
  auto result = db.run_script(script, {}, mode);
  ASSERT_TRUE(result) << script << ": " << result.error().message();
}

// Runs SQL on the file through SQLite itself, as an older program would.
void raw_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // SQLite allocates the error text and the caller frees it; on success the pointer is still null,
  // which sqlite3_free accepts.
  sqlite3_free(error);
  sqlite3_close(db);
}

// One way of writing to a store made by kCreateBoth, with the verdict expected for each of its two
// relations. The flags are exact: false means the stamp must stay the same, not that a change is
// tolerated.
struct WritePath {
  const char* name;
  std::function<void(Database&)> write;
  bool changes_node;
  bool changes_other;
};

// The table is built once and shared by the file and in-memory runs. Its functions capture nothing
// and work only on the database handed in, so no entry depends on another having run.
const std::vector<WritePath>& write_paths() {
  static const std::vector<WritePath> paths = {
      {"script put", [](Database& db) { run_ok(db, "?[id, name] <- [['c', 'three']] :put code_node {id => name}"); },
       true, false},
      {"script insert",
       [](Database& db) { run_ok(db, "?[id, name] <- [['d', 'four']] :insert code_node {id => name}"); }, true,
       false},
      {"script remove", [](Database& db) { run_ok(db, "?[id] <- [['a']] :rm code_node {id}"); }, true, false},
      {"script update",
       [](Database& db) { run_ok(db, "?[id, name] <- [['a', 'uno']] :update code_node {id => name}"); }, true,
       false},
      {"rule-derived put into the other relation",
       [](Database& db) { run_ok(db, "?[k, v] := *code_node{id: k}, v = 7 :put other {k => v}"); }, false, true},
      {"replace", [](Database& db) { run_ok(db, ":replace code_node {id: String => name: String}"); }, true, false},
      {"relation removal", [](Database& db) { run_ok(db, "::remove code_node"); }, true, false},
      {"create of a third relation", [](Database& db) { run_ok(db, ":create third {k: String}"); }, false, false},
      {"import of rows",
       [](Database& db) { ASSERT_TRUE(db.import_rows("code_node", {"id", "name"}, {{Value("e"), Value("five")}})); },
       true, false},
      {"import removing rows",
       [](Database& db) { ASSERT_TRUE(db.import_rows("-code_node", {"id"}, {{Value("b")}})); }, true, false},
      {"import of cells",
       [](Database& db) {
         // The cells form one flat list, read against the column names: two cells for two columns
         // make one row, `f` with the name `six`.
         const std::vector<CellRef> cells = {CellRef::of_text("f"), CellRef::of_text("six")};
         ASSERT_TRUE(db.import_cells("code_node", {"id", "name"}, cells));
       },
       true, false},
      {"bulk load in a committed scope",
       [](Database& db) {
         // The order matters here: the load begins inside an open scope and is ended before that
         // scope commits. The stamps are compared only after this function returns, when the rows
         // are committed.
         auto scope = db.begin_transaction();
         ASSERT_TRUE(scope);
         ASSERT_TRUE(db.begin_bulk_load({"code_node"}));
         const std::vector<CellRef> cells = {CellRef::of_text("g"), CellRef::of_text("seven")};
         ASSERT_TRUE(db.import_cells("code_node", {"id", "name"}, cells));
         ASSERT_TRUE(db.end_bulk_load());
         ASSERT_TRUE(scope->commit());
       },
       true, false},
      {"script in a committed scope",
       [](Database& db) {
         auto scope = db.begin_transaction();
         ASSERT_TRUE(scope);
         run_ok(db, "?[k, v] <- [['y', 2]] :put other {k => v}");
         ASSERT_TRUE(scope->commit());
       },
       false, true},
      {"scope rolled back",
       [](Database& db) {
         // One write goes through a script and one through an import, each into a different
         // relation, so the rollback has to leave both stamps as they were.
         auto scope = db.begin_transaction();
         ASSERT_TRUE(scope);
         run_ok(db, "?[id, name] <- [['h', 'eight']] :put code_node {id => name}");
         ASSERT_TRUE(db.import_rows("other", {"k", "v"}, {{Value("z"), Value(std::int64_t{3})}}));
         scope->rollback();
       },
       false, false},
      {"scope dropped without commit",
       [](Database& db) {
         // No commit and no rollback is called: the scope's destructor at the end of the function
         // has to discard the put, and the stamp with it.
         auto scope = db.begin_transaction();
         ASSERT_TRUE(scope);
         run_ok(db, "?[id, name] <- [['h', 'eight']] :put code_node {id => name}");
       },
       false, false},
      // The failed script's savepoint is undone; only the write before it commits.
      {"failed script inside a committed scope",
       [](Database& db) {
         auto scope = db.begin_transaction();
         ASSERT_TRUE(scope);
         run_ok(db, "?[k, v] <- [['y', 2]] :put other {k => v}");
         // The number 9 does not fit the String column `name`, so this script fails while the
         // scope stays usable. The commit then keeps the row `y`, which is why only `other` is
         // expected to change.
         EXPECT_FALSE(db.run_script("?[id, name] <- [['i', 9]] :put code_node {id => name}"));
         ASSERT_TRUE(scope->commit());
       },
       false, true},
      {"failed script", [](Database& db) {
         // The first block is valid by itself and the second fails on the 9. Since `other` is
         // expected to keep its stamp, the blocks must succeed or be undone together.
         EXPECT_FALSE(db.run_script("{?[k, v] <- [['q', 1]] :put other {k => v}}\n{?[id, name] <- [['i', 9]] :put code_node {id => name}}"));
       },
       false, false},
      {"refused import",
       [](Database& db) { EXPECT_FALSE(db.import_rows("code_node", {"id", "name"}, {{Value("j"), Value(std::int64_t{1})}})); },
       false, false},
      {"read-only script",
       [](Database& db) { run_ok(db, "?[id, name] := *code_node{id, name}", Mode::ReadOnly); }, false, false},
      {"read in mutable mode", [](Database& db) { run_ok(db, "?[count(id)] := *code_node{id}"); }, false, false},
      {"removal matching no row", [](Database& db) { run_ok(db, "?[id] := *code_node{id}, id = 'absent' :rm code_node {id}"); },
       false, false},
  };
  return paths;
}

// Each path gets a fresh store, in a file and in memory, so that a change seen can only come from
// the path itself.
TEST(WriteStamps, ChangeExactlyWithCommittedWrites) {
  for (const char* where : {"file", "mem"}) {
    for (const WritePath& path : write_paths()) {
      SCOPED_TRACE(std::string(where) + ": " + path.name);
      testing_support::TempDir dir;
      auto db = open_db(std::string(where) == "mem" ? "mem" : (dir.path() / "graph.db").string());
      ASSERT_TRUE(db);
      run_ok(*db, kCreateBoth);
      // These are read after the setup script, whose own writes also change stamps; only what
      // happens from here on is judged.
      const std::string node_before = stamp_of(*db, {"code_node"});
      const std::string other_before = stamp_of(*db, {"other"});
      path.write(*db);
      // Comparing the two bools checks both directions: a write that leaves the old stamp fails
      // where true is expected, and a needless new stamp fails where false is.
      EXPECT_EQ(stamp_of(*db, {"code_node"}) != node_before, path.changes_node);
      EXPECT_EQ(stamp_of(*db, {"other"}) != other_before, path.changes_other);
    }
  }
}

TEST(WriteStamps, TextNamesTheStoreAndEachRelation) {
  auto db = open_db("mem");
  ASSERT_TRUE(db);
  run_ok(*db, kCreateBoth);
  const std::string both = stamp_of(*db, {"code_node", "other"});
  const std::string node = stamp_of(*db, {"code_node"});
  const std::string other = stamp_of(*db, {"other"});
  // Asking for no relations yields the store's id alone. Its length is used to cut the id off the
  // other texts: `other` without it is ` other=` and the stamp, which joined to `node` must give
  // the text for both.
  const std::string store = stamp_of(*db, {});
  // The store's id, then each relation's stamp in the order asked.
  EXPECT_EQ(both, node + other.substr(store.size()));
  // Including the space in the comparison shows that the id ends there, so the id can be split off
  // at the first space, as later tests do.
  EXPECT_EQ(node.substr(0, store.size() + 1), store + " ");
  // A relation not created yet has no stamp, and its creation gives it one.
  const std::string absent = stamp_of(*db, {"later"});
  EXPECT_EQ(absent, store + " later=none");
  run_ok(*db, ":create later {k: String}");
  EXPECT_NE(stamp_of(*db, {"later"}), absent);
  // Every stamp is 128 random bits, and no two are alike.
  EXPECT_EQ(node.size(), store.size() + std::string(" code_node=").size() + 32);
  // The texts are compared from the equals sign on, as the relation names before it would differ
  // anyway.
  EXPECT_NE(node.substr(node.find('=')), other.substr(other.find('=')));
}

TEST(WriteStamps, AnotherConnectionSeesTheSameStampsAndTheirChange) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.db").string();
  auto writer = open_db(path);
  auto reader = open_db(path);
  ASSERT_TRUE(writer && reader);
  run_ok(*writer, kCreateBoth);
  // The reader was opened before the relations were created, so it can only give this text by
  // looking at what the other connection committed.
  const std::string before = stamp_of(*reader, {"code_node", "other"});
  EXPECT_EQ(before, stamp_of(*writer, {"code_node", "other"}));
  run_ok(*writer, "?[id, name] <- [['c', 'three']] :put code_node {id => name}");
  const std::string after = stamp_of(*reader, {"code_node", "other"});
  EXPECT_NE(after, before);
  EXPECT_EQ(after, stamp_of(*writer, {"code_node", "other"}));
}

TEST(WriteStamps, SurviveReopeningAndNeverRepeatForANewStore) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.db").string();
  std::string first;
  {
    auto db = open_db(path);
    ASSERT_TRUE(db);
    run_ok(*db, kCreateBoth);
    first = stamp_of(*db, {"code_node", "other"});
  }
  {
    auto db = open_db(path);
    ASSERT_TRUE(db);
    // The first database was closed at the end of its block, so this stamp has to come from the
    // file; opening must not draw a new one.
    EXPECT_EQ(stamp_of(*db, {"code_node", "other"}), first);
  }
  // The WAL and shared-memory files go along with the database, so that nothing of the old store
  // is left for the new one to pick up. Removing one that does not exist is no error in this call.
  std::filesystem::remove_all(dir.path() / "graph.db");
  std::filesystem::remove(dir.path() / "graph.db-wal");
  std::filesystem::remove(dir.path() / "graph.db-shm");
  auto made_again = open_db(path);
  ASSERT_TRUE(made_again);
  run_ok(*made_again, kCreateBoth);
  const std::string again = stamp_of(*made_again, {"code_node", "other"});
  EXPECT_NE(again, first);
  // The part before the first space is the store's id: it must differ too, although path and
  // script are the same as before.
  EXPECT_NE(again.substr(0, again.find(' ')), first.substr(0, first.find(' ')));
}

// A store restored from a backup and then written must not come back to a
// stamp it had after the same number of writes before.
TEST(WriteStamps, RestoredBackupWrittenAgainGetsANewStamp) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.db").string();
  const std::string saved = (dir.path() / "saved.db").string();
  auto db = open_db(path);
  ASSERT_TRUE(db);
  run_ok(*db, kCreateBoth);
  const std::string before = stamp_of(*db, {"code_node"});
  ASSERT_TRUE(db->backup(saved));
  // Taking a backup writes nothing to the relations, so the stamp stays. The copy therefore starts
  // from the same stamp as the original.
  EXPECT_EQ(stamp_of(*db, {"code_node"}), before);
  const std::string put = "?[id, name] <- [['c', 'three']] :put code_node {id => name}";
  run_ok(*db, put);
  const std::string written = stamp_of(*db, {"code_node"});
  auto restored = open_db(saved);
  ASSERT_TRUE(restored);
  // Both stores now have the same history, one equal put after the same state. A stamp that merely
  // counted writes would be equal in both, and a reader would take one store's rows for the
  // other's.
  run_ok(*restored, put);
  EXPECT_NE(stamp_of(*restored, {"code_node"}), written);
}

// A store with both relations as a program that kept no stamps left it.
std::string store_made_before_stamps(const testing_support::TempDir& dir) {
  // Expectations are used here instead of assertions, since a gtest ASSERT can only stand in a
  // function returning void.
  const std::string path = (dir.path() / "graph.db").string();
  {
    auto db = open_db(path);
    EXPECT_TRUE(db);
    if (db) run_ok(*db, kCreateBoth);
  }
  // The tables are dropped through plain SQLite after the database has closed, so the engine has
  // no chance to make them again before the next open.
  raw_sql(path, "DROP TABLE \"_dl_write_stamp\"; DROP TABLE \"_dl_store_id\";");
  return path;
}

TEST(WriteStamps, StoreMadeBeforeStampsGetsThemForEveryRelationOnOpen) {
  testing_support::TempDir dir;
  const std::string path = store_made_before_stamps(dir);
  auto db = open_db(path);
  ASSERT_TRUE(db);
  const std::string stamp = stamp_of(*db, {"code_node", "other"});
  EXPECT_EQ(stamp.find("none"), std::string::npos) << stamp;
  // This opens the file a second time while the first database is still open: stamps already made
  // must be kept, not drawn again.
  EXPECT_EQ(stamp_of(*open_db(path), {"code_node", "other"}), stamp);
}

// While another program holds the write lock the open does not wait to make
// the stamps: the stamp cannot be read until the first commit makes them.
TEST(WriteStamps, StoreMadeBeforeStampsOpenedWhileLockedGetsThemAtTheFirstWrite) {
  testing_support::TempDir dir;
  const std::string path = store_made_before_stamps(dir);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without a row being written, and leaves the
  // database readable.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto db = open_db(path);
  ASSERT_TRUE(db);
  // The lock is released before the stamp is asked for, so the refusal below comes from the stamps
  // not having been made and not from a busy file.
  ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(holder);
  auto unreadable = db->write_stamp({"code_node"});
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().message().find("write stamps"), std::string::npos);
  // The put touches only `other`, yet afterwards `code_node` must have a stamp as well: the first
  // commit makes them for all relations present.
  run_ok(*db, "?[k, v] <- [['y', 2]] :put other {k => v}");
  const std::string stamp = stamp_of(*db, {"code_node", "other"});
  EXPECT_EQ(stamp.find("none"), std::string::npos) << stamp;
}

TEST(WriteStamps, RefusedForRelationsWithPendingWritesInTheOwnScope) {
  auto db = open_db("mem");
  ASSERT_TRUE(db);
  run_ok(*db, kCreateBoth);
  const std::string other = stamp_of(*db, {"other"});
  auto scope = db->begin_transaction();
  ASSERT_TRUE(scope);
  run_ok(*db, "?[id, name] <- [['c', 'three']] :put code_node {id => name}");
  auto pending = db->write_stamp({"code_node"});
  ASSERT_FALSE(pending);
  EXPECT_NE(pending.error().message().find("not committed"), std::string::npos);
  // The refusal is per relation: `other` has no pending write in this scope, so its committed
  // stamp can still be read.
  EXPECT_EQ(stamp_of(*db, {"other"}), other);
  ASSERT_TRUE(scope->commit());
}

// A forked child that writes draws stamps of its own, not the ones its
// parent draws next: the same store made the same way in both gets two
// different texts.
TEST(WriteStamps, ForkedChildDrawsStampsOfItsOwn) {
  testing_support::TempDir dir;
  // Something drawn before the fork, so both sides start from a seeded generator.
  auto before = open_db("mem");
  ASSERT_TRUE(before);
  run_ok(*before, kCreateBoth);
  // Failures are returned as the word `failed` because a gtest failure recorded in the child would
  // stay in the child's memory; the word travels through the pipe and is checked by the parent.
  auto made = [&](const std::string& name) -> std::string {
    auto db = Database::open((dir.path() / name).string());
    if (!db || !(*db)->run_script(kCreateBoth)) return "failed";
    auto stamp = (*db)->write_stamp({"code_node", "other"});
    return stamp ? *stamp : "failed";
  };
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string stamp = made("child.db");
    (void)!write(pipe_ends[1], stamp.data(), stamp.size());
    // _exit ends the child without running destructors or the remaining tests. A normal return
    // would also remove the temporary directory that the parent is still using.
    _exit(0);
  }
  // The parent has to close its own copy of the write end, or the read loop below would never see
  // the end of the data.
  close(pipe_ends[1]);
  const std::string parent = made("parent.db");
  std::string from_child;
  char buffer[256];
  // A read may return only part of the text, so pieces are appended until read returns 0, when the
  // child has exited.
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) from_child.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_NE(parent, "failed");
  ASSERT_NE(from_child, "failed");
  ASSERT_FALSE(from_child.empty());
  // The store ids are compared first and then, from the first space on, the relations' stamps, so
  // that a difference in one cannot hide a repeat in the other.
  EXPECT_NE(from_child.substr(0, from_child.find(' ')), parent.substr(0, parent.find(' ')));
  EXPECT_NE(from_child.substr(from_child.find(' ')), parent.substr(parent.find(' ')));
}

// A reader of the stamp is not held up by another thread's open scope (a
// whole bulk load, perhaps): it reads the last committed stamp.
TEST(WriteStamps, ReadBesideAnotherThreadsOpenScope) {
  testing_support::TempDir dir;
  auto db = open_db((dir.path() / "graph.db").string());
  ASSERT_TRUE(db);
  run_ok(*db, kCreateBoth);
  const std::string before = stamp_of(*db, {"code_node"});
  // `written` tells this thread that the row is in the open scope, and `read` lets the loader
  // commit. Between the two the scope is certain to be open.
  std::promise<void> written, read;
  std::thread loader([&] {
    auto scope = db->begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(db->import_rows("code_node", {"id", "name"}, {{Value("z"), Value("late")}}));
    written.set_value();
    read.get_future().wait();
    ASSERT_TRUE(scope->commit());
  });
  written.get_future().wait();
  // The stamp is read on a thread of its own, so that a read that blocks shows as a timeout here
  // instead of hanging the test.
  auto during = std::async(std::launch::async, [&] { return db->write_stamp({"code_node"}); });
  const bool answered = during.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // The loader is released and joined before the assertion: returning early would destroy a
  // joinable thread, which ends the process, and a read waiting for the scope could never finish.
  read.set_value();
  loader.join();
  ASSERT_TRUE(answered) << "the stamp waited for the other thread's scope";
  auto stamp = during.get();
  ASSERT_TRUE(stamp);
  EXPECT_EQ(*stamp, before);
  // Once the loader has committed, the same call gives a new stamp, which shows that the earlier
  // answer was the last committed one and not a value that never changes.
  EXPECT_NE(stamp_of(*db, {"code_node"}), before);
}

}  // namespace
