// Bad input, a busy database, time bounds and transaction scopes: each must
// give a clear error (or succeed), never crash and never half-apply a write.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <sqlite3.h>

#include "datalog/database.h"
#include "datalog/parser.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Mode;
using datalog::Value;

// Creates `cg_meta` with `key` as its key column and two value columns that have defaults, so a
// test can write `key` and `value` alone. The checks are EXPECT and not ASSERT because
// GoogleTest's ASSERT macros return without a value, which a function returning a pointer does not
// allow.
std::unique_ptr<Database> open_with_meta(const std::string& path, int busy_ms = 30000) {
  auto db = Database::open(path, {.busy_timeout_ms = busy_ms});
  EXPECT_TRUE(db);
  EXPECT_TRUE((*db)->run_script(":create cg_meta {key: String => value: Int default 0, str_value: String default ''}"));
  return std::move(*db);
}

TEST(BadInput, ClearErrorsWithPositions) {
  auto db = open_with_meta("mem");
  // `error` is a substring searched for in the message, so a case pins the position and the reason
  // but not the whole text.
  struct Case {
    std::string script;
    std::string error;
  };
  // Positions count from zero. In `?[a] := a = "abc` the opening quote is character 12, and that
  // is what an unterminated string reports, not the end of the script. A missing closer is
  // reported where it was expected: `?[a] := *cg_meta{key: a` is 23 characters long, so the error
  // is at 23.
  std::vector<Case> cases = {
      {"?[a] := a = \"abc", "Syntax error at 12. unterminated string"},
      {"?[a] := a = 'abc", "Syntax error at 12. unterminated string"},
      {"?[a] := a = \"\\q\"", "Syntax error at 13. invalid escape"},
      {"?[a] := *cg_meta{key: a", "Syntax error at 23. expected '}'"},
      {"?[a := *cg_meta{key: a}", "Syntax error at 4. expected ']'"},
      {"?[a] := a in [1, 2", "Syntax error at 18. expected ']'"},
      {"?[a] := a = ((1)", "Syntax error at 16. expected ')'"},
      {"?[a] := *cg_meta{key: a} :frob", "Syntax error at 25. expected a known option"},
      {"::frob", "Syntax error at 2. expected a known system operation"},
      {"", "Syntax error at 0."},
      {"?[a] := a = 99999999999999999999", "Syntax error at 12. integer out of range"},
      {"?[a] := a = $missing", "Parameter $missing is not given"},
      {"?[key, value] <- [['k', 1.5]] :put cg_meta {key => value}", "expects Int, got Float"},
      {"?[key, value] <- [[1, 1]] :put cg_meta {key => value}", "expects String, got Int"},
      {"?[key, value] <- [['k']] :put cg_meta {key => value}", "must be a list of lists of 2 values"},
      {"?[a] := *cg_meta{key: a}, b > 1", "Variable 'b' in a filter"},
  };
  // All cases run on one database, so the single read after the loop covers what any of them might
  // have left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Mutable mode matters for the `:put` cases: in read-only mode they would be refused for the
    // write itself, and the type and shape errors would not be reached.
    auto result = db->run_script(c.script, {}, Mode::Mutable);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message().find(c.error), std::string::npos) << result.error().message();
  }
  auto rows = db->run_script("?[key] := *cg_meta{key}");
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->rows.empty()) << "no failed write may leave rows";
}

TEST(BadInput, NulBytesDeepNestingAndHugeScripts) {
  auto db = open_with_meta("mem");
  // The NUL is appended as a char because a string literal converted to std::string stops at its
  // first NUL. The key is therefore three bytes: a, NUL, b.
  std::string with_nul = std::string("?[key, value] <- [['a") + '\0' + "b', 1]] :put cg_meta {key => value}";
  ASSERT_TRUE(db->run_script(with_nul));
  auto rows = db->run_script("?[key] := *cg_meta{key}");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->rows.size(), 1u);
  // The explicit length 3 keeps the NUL in the expected value; without it the comparison would be
  // against "a".
  EXPECT_EQ(rows->rows[0][0].as_string(), std::string("a\0b", 3));

  // The brackets balance, 100,000 each way, so the refusal comes from the depth and not from a
  // missing bracket. The error must be an ordinary syntax error, not an exhausted stack.
  std::string deep = "?[a] := a = " + std::string(100000, '[') + std::string(100000, ']');
  auto nested = db->run_script(deep);
  ASSERT_FALSE(nested);
  EXPECT_NE(nested.error().message().find("Syntax error at"), std::string::npos);

  // A multi-megabyte inline write of 40,000 rows goes through in one piece.
  std::string big = "?[key, value, str_value] <- [";
  // Each row takes 62 characters plus its number written twice, so 40,000 rows pass the 2,000,000
  // bytes checked below. Every row ends in a comma, the last one too, so this also relies on the
  // parser taking a trailing comma in a list.
  for (int i = 0; i < 40000; ++i) big += "['k" + std::to_string(i) + "', " + std::to_string(i) + ", '" + std::string(50, 'x') + "'],";
  big += "] :put cg_meta {key => value, str_value}";
  ASSERT_GT(big.size(), 2'000'000u);
  ASSERT_TRUE(db->run_script(big));
  auto count = db->run_script("?[count(key)] := *cg_meta{key}");
  ASSERT_TRUE(count);
  // The 40,000 new keys plus the key with the NUL byte written earlier in this test.
  EXPECT_EQ(count->rows[0][0], Value(40001));
}

// The known row of a relation no random script names, read back.
void expect_known_row(Database& db) {
  // An ASSERT that fails here returns from this helper only; the calling test records the failure
  // and goes on.
  auto rows = db.run_script("?[v] := *known{k: 'anchor', v}");
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->rows.size(), 1u);
  EXPECT_EQ(rows->rows[0][0], Value(42));
}

// Reads the file through a plain SQLite connection of its own, so the verdict does not depend on
// the Database class. SQLite answers with the single row "ok" for a sound file and with one row
// per problem otherwise; the rows are joined into one string, so anything but "ok" is a failure
// that shows its details.
std::string integrity_of(const std::string& path) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it has to be closed; closing
    // a null handle does nothing.
    sqlite3_close(raw);
    return "cannot open";
  }
  std::string verdict;
  sqlite3_exec(
      raw, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "null";
        // A nonzero return would abort the query and lose the remaining rows of the verdict.
        return 0;
      },
      &verdict, nullptr);
  sqlite3_close(raw);
  return verdict;
}

// Random scripts built from the dialect's own tokens: the parser and the
// engine may reject them, but must never crash or hang, and the store they
// ran on stays whole.
TEST(BadInput, RandomScriptsNeverCrash) {
  // The database is a file because the end of the test checks it with raw SQLite and opens it a
  // second time.
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "graph.datalog").string();
  auto db = open_with_meta(path);
  ASSERT_TRUE(db->run_script(":create known {k: String => v: Int}"));
  ASSERT_TRUE(db->run_script("?[k, v] <- [['anchor', 42]] :put known {k => v}"));
  // Lone quotes, a backslash and an open comment mark are included so that strings and comments
  // can begin anywhere and swallow later pieces. The NUL piece needs its explicit length, or it
  // would be an empty string. `known` must stay out of this list, since `::remove` and `:rm` are
  // in it.
  const std::string pieces[] = {"?", "[", "]", "{", "}", "(", ")", ",", ":", "::", ":=", "<-", "=>", "=", "!=", "<",
                          ">=", "+", "-", "*", "/", "not", "or", "in", "a", "b", "key", "value", "cg_meta",
                          "*cg_meta", "count", "\"s\"", "'t'", "1", "2.5", "$p", ":put", ":rm", ":limit",
                          ":order", "::remove", "::relations", "\"", "'", "\\", "\n", "_", "r", "is_in",
                          "starts_with", "lowercase", "#c\n", "/*", "*/", std::string("\0", 1), "\xff"};
  // The fixed seed repeats the same sequence on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(12345);
  // The upper bound of the distribution is inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string script;
    int n = length(rng);
    // Start most scripts like a rule so the search goes past the first token.
    if (round % 3) script = "?[a, b] := ";
    for (int k = 0; k < n; ++k) {
      script += pieces[pick(rng)];
      script += ' ';
    }
    // Odd rounds are read-only and even rounds may write. As the prefix depends on the round
    // modulo 3, both modes meet scripts with and without it. The time limit keeps a script that
    // happens to be valid but costly from stalling the loop.
    auto result = db->run_script(script, {{"p", Value(1)}}, round % 2 ? Mode::ReadOnly : Mode::Mutable,
                                 {.timeout = std::chrono::milliseconds(200)});
    (void)result;
  }
  // Byte soup straight into the parser.
  std::uniform_int_distribution<int> byte(0, 255);
  // These bytes go to the parser alone, so they cannot touch the store.
  for (int round = 0; round < 3000; ++round) {
    std::string soup;
    for (int k = 0; k < 64; ++k) soup += static_cast<char>(byte(rng));
    (void)datalog::parse_script(soup);
  }
  // The store answers, and opens again whole.
  expect_known_row(*db);
  // The first connection is closed before the check, so the file is examined and reopened as a
  // later process would find it.
  db.reset();
  EXPECT_EQ(integrity_of(path), "ok");
  auto reopened = Database::open(path, {});
  ASSERT_TRUE(reopened) << reopened.error().message();
  expect_known_row(**reopened);
}

TEST(Busy, SecondConnectionHoldingTheWriteLock) {
  testing_support::TempDir dir;
  std::string path = (dir.path() / "graph.datalog").string();
  // The short busy timeout makes the blocked write fail after about 100 ms instead of the helper's
  // default of 30 seconds.
  auto db = open_with_meta(path, 100);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without needing a write; a plain BEGIN would
  // hold no lock yet.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto result = db->run_script("?[key, value] <- [['k', 1]] :put cg_meta {key => value}");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("database is locked"), std::string::npos) << result.error().message();
  EXPECT_NE(result.error().message().find("SQLITE_BUSY"), std::string::npos);
  // Readers are not blocked by a writer in WAL mode.
  EXPECT_TRUE(db->run_script("?[key] := *cg_meta{key}", {}, Mode::ReadOnly));
  // Ending the other transaction frees the lock, and the same write must then succeed on the
  // connection that was refused.
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(db->run_script("?[key, value] <- [['k', 1]] :put cg_meta {key => value}"));
}

TEST(Errors, OnlyBusyErrorsMentionLockedOrBusy) {
  auto db = open_with_meta("mem");
  // Five unrelated failures: a missing relation, an unterminated string, an unknown column, a
  // relation that exists already and an unknown function.
  for (const char* script : {"?[a] := *nothing{a}", "?[a] := a = \"x", "?[x] := *cg_meta{x}",
                             ":create cg_meta {key: String}", "?[a] := a = frob(1)"}) {
    auto result = db->run_script(script);
    ASSERT_FALSE(result);
    std::string text = result.error().message();
    // Lowercasing catches any spelling, such as SQLITE_BUSY. The cast to unsigned char is needed
    // because std::tolower is undefined for negative values other than EOF.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(text.find("locked"), std::string::npos) << text;
    EXPECT_EQ(text.find("busy"), std::string::npos) << text;
  }
}

TEST(TimeBound, LongRecursionIsStopped) {
  auto db = open_with_meta("mem");
  // Counting up without end: only the time bound stops it.
  auto result = db->run_script("n[x] := x = 0\nn[y] := n[x], y = x + 1\n?[count(x)] := n[x]", {}, Mode::ReadOnly,
                               {.timeout = std::chrono::milliseconds(300)});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("time limit"), std::string::npos) << result.error().message();
  // Here the bound comes from the script's own `:timeout` option, with no run options passed.
  auto with_option = db->run_script("n[x] := x = 0\nn[y] := n[x], y = x + 1\n?[count(x)] := n[x]\n:timeout 0.2");
  ASSERT_FALSE(with_option);
}

TEST(MemoryBound, ACrossProductIsStoppedWhileOrdinaryReadsAnswer) {
  testing_support::TempDir dir;
  auto db = open_with_meta((dir.path() / "graph.datalog").string());
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({Value("key-" + std::to_string(i)), Value(i)});
  ASSERT_TRUE(db->import_rows("cg_meta", {"key", "value"}, rows));
  // 32 << 20 is 33,554,432 bytes, which the error message below reports as 32 MB.
  const datalog::RunOptions bounded{.timeout = std::chrono::seconds(60), .read_memory_bytes = 32 << 20};
  // Every distinct triple of values (not keys: those would be distinct
  // already) is held in memory to be counted: 2.7e10 of them, far past the
  // bound, which stops it long before the time bound.
  auto cross = db->run_script("?[count(a)] := *cg_meta{value: a}, *cg_meta{value: b}, *cg_meta{value: c}", {},
                              Mode::ReadOnly, bounded);
  ASSERT_FALSE(cross);
  EXPECT_EQ(cross.error().message(), "query needed more than 32 MB of memory and was stopped");
  // The connection is fit for the next read, which the bound lets through.
  auto count = db->run_script("?[count(a)] := *cg_meta{key: a}", {}, Mode::ReadOnly, bounded);
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(count->rows.at(0).at(0).as_int(), 3000);
  // Each filter leaves 50 of the 3,000 rows, and 50 times 50 is 2,500. The count covers whole
  // rows, so a key `a` that pairs with 50 partners is counted 50 times.
  auto pairs = db->run_script("?[count(a)] := *cg_meta{key: a, value: v}, *cg_meta{key: b, value: w}, v < 50, w < 50",
                              {}, Mode::ReadOnly, bounded);
  ASSERT_TRUE(pairs) << pairs.error().message();
  EXPECT_EQ(pairs->rows.at(0).at(0).as_int(), 2500);
}

TEST(TransactionScope, GroupsWritesAndRollsBack) {
  testing_support::TempDir dir;
  auto db = open_with_meta((dir.path() / "graph.datalog").string());
  {
    // Writes below go through `db`, not `tx`: while the scope is open they belong to it, and `tx`
    // serves only to commit or to roll back when destroyed.
    auto tx = db->begin_transaction();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db->import_rows("cg_meta", {"key", "value"}, {{Value("a"), Value(1)}}));
    ASSERT_TRUE(db->run_script("?[key, value] <- [['b', 2]] :put cg_meta {key => value}"));
    // A failing script inside the scope undoes only itself.
    ASSERT_FALSE(db->run_script("?[key, value] <- [['c', 3], ['d', 'x']] :put cg_meta {key => value}"));
    // So does a refused import: its good first row is not written.
    EXPECT_FALSE(db->import_rows("cg_meta", {"key", "value"}, {{Value("e"), Value(5)}, {Value("f"), Value("x")}}));
    // This row has one cell for two headers, and the next import leaves out the key column; both
    // must be refused.
    EXPECT_FALSE(db->import_rows("cg_meta", {"key", "value"}, {{Value("g")}}));
    EXPECT_FALSE(db->import_rows("cg_meta", {"value"}, {{Value(7)}}));
    auto inside = db->run_script("?[key] := *cg_meta{key}");
    ASSERT_TRUE(inside);
    // Only `a` and `b`: none of the four refused writes left a row, and none of them ended the
    // scope.
    EXPECT_EQ(inside->rows.size(), 2u);
    ASSERT_TRUE(tx->commit());
  }
  {
    auto tx = db->begin_transaction();
    ASSERT_TRUE(tx);
    // The leading `-` turns the import into a removal by key.
    ASSERT_TRUE(db->import_rows("-cg_meta", {"key"}, {{Value("a")}}));
  }  // dropped: rolled back
  // `a` is back because its removal was never committed, while both rows of the first scope
  // remain.
  auto after = db->run_script("?[key] := *cg_meta{key}");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->rows, (std::vector<datalog::Row>{{Value("a")}, {Value("b")}}));
}

// A whole Float keeps its ".0", so it reads differently from an Int. The order runs null, numbers,
// strings, bytes: Int and Float compare by value, but 99 comes before "1" because the type decides
// first.
TEST(Values, TextForm) {
  EXPECT_EQ(Value().to_text(), "null");
  EXPECT_EQ(Value(42).to_text(), "42");
  EXPECT_EQ(Value(1.0).to_text(), "1.0");
  EXPECT_EQ(Value(-3.9).to_text(), "-3.9");
  EXPECT_EQ(Value("a\"b").to_text(), "\"a\\\"b\"");
  EXPECT_EQ(Value(datalog::List{Value(1), Value("x")}).to_text(), "[1,\"x\"]");
  EXPECT_LT(Value(), Value(1));
  EXPECT_LT(Value(2), Value(2.5));
  EXPECT_LT(Value(99), Value("1"));
  EXPECT_LT(Value("z"), Value(datalog::Bytes{"a"}));
}

// Escapes wherever they fall in a string: at its ends, side by side,
// between plain runs, and none at all.
TEST(Values, JsonFormOfStringsEscapesEachByteThatNeedsIt) {
  struct Case {
    std::string text, json;
  };
  // Quotes, backslashes and control bytes below 0x20 are escaped, while 0x7f and UTF-8 bytes pass
  // through unchanged. The case with a NUL gives its length, 6, so that the bytes after the NUL
  // are kept.
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"plain ./kernel/sched/core.c:fn", "\"plain ./kernel/sched/core.c:fn\""},
      {"\"", "\"\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\nstart and end\t", "\"\\nstart and end\\t\""},
      {"two\r\n\"\\", "\"two\\r\\n\\\"\\\\\""},
      {std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\""},
      {"\x7f caf\xc3\xa9", "\"\x7f caf\xc3\xa9\""},
  };
  datalog::List all;
  std::string joined = "[";
  for (const Case& c : cases) {
    EXPECT_EQ(Value(c.text).to_json(), c.json) << c.json;
    all.push_back(Value(c.text));
    // The comma goes before each element but the first: `joined` has size 1 only while it holds
    // just the opening bracket. A list must come out as its elements' own forms, joined without
    // spaces.
    joined += (joined.size() > 1 ? "," : "") + c.json;
  }
  EXPECT_EQ(Value(all).to_json(), joined + "]");
}

}  // namespace
