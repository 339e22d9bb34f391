// The busy retry of scripts and row imports, through a scripted fake engine
// and a clock that only moves when the runner sleeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "store/datalog_store.h"

namespace datalog_store {
namespace {

using namespace std::chrono_literals;

// Time stands still except in sleep_for, which records the wait and moves the clock by it. Tests
// can therefore check a schedule of thirty seconds without waiting, down to the millisecond.
class FakeClock final : public RetryClock {
 public:
  std::chrono::steady_clock::time_point now() override { return start_ + elapsed; }
  void sleep_for(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    elapsed += duration;
  }
  std::chrono::milliseconds elapsed{0};
  std::vector<std::chrono::milliseconds> sleeps;

 private:
  std::chrono::steady_clock::time_point start_{};
};

// Answers each call with the next scripted error text, then with success.
class FakeEngine final : public ScriptEngine {
 public:
  // Keeps a reference to the clock, not a share in it, so the clock must outlive the engine. With
  // always set, the first error text is repeated for as long as calls come.
  explicit FakeEngine(FakeClock& clock, std::deque<std::string> errors, bool always = false)
      : clock_(clock), errors_(std::move(errors)), always_(always) {}

  base::Result<datalog::QueryResult> run_script(std::string_view script, const datalog::Params&,
                                                datalog::Mode) override {
    // Noted before the answer is chosen, so failed attempts are counted as well as the one that
    // succeeds.
    attempt_times.push_back(clock_.elapsed);
    scripts.emplace_back(script);
    if (auto error = next_error()) return base::fail(*error);
    return datalog::QueryResult{{"x"}, {{datalog::Value(1)}}};
  }
  base::Status import_rows(const std::string&, const std::vector<std::string>&,
                           const std::vector<datalog::Row>&) override {
    attempt_times.push_back(clock_.elapsed);
    if (auto error = next_error()) return base::fail(*error);
    return {};
  }
  base::Status backup(const std::string&) override { return {}; }

  std::vector<std::chrono::milliseconds> attempt_times;
  std::vector<std::string> scripts;

 private:
  // An empty queue means success. Otherwise the front text is the answer, and it is removed unless
  // always_ is set: two queued texts give two failures and then a success.
  std::optional<std::string> next_error() {
    if (errors_.empty()) return std::nullopt;
    std::string error = errors_.front();
    if (!always_) errors_.pop_front();
    return error;
  }
  FakeClock& clock_;
  std::deque<std::string> errors_;
  bool always_;
};

struct Fixture {
  // Must stay declared before engine: members are initialised in declaration order, and the
  // engine's initialiser dereferences the clock.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeEngine> engine;
  Fixture(std::deque<std::string> errors, bool always = false)
      : engine(std::make_shared<FakeEngine>(*clock, std::move(errors), always)) {}
  // Each call makes a new store over the same engine and clock, so attempts and sleeps add up
  // across the stores of one fixture.
  DatalogStore store() { return DatalogStore::with_engine(engine, clock); }
};

// The wait doubles from 25 ms to 1600 ms over seven sleeps, 3175 ms in all, and then nine sleeps
// of 3000 ms add 27000 ms. The seventeenth attempt therefore starts at 30175 ms, and its error is
// returned with no sleep after it.
TEST(ScriptRunner, AlwaysBusyRunsTheSeventeenAttemptSchedule) {
  Fixture f({"database is locked (SQLITE_BUSY)"}, true);
  auto result = f.store().run_script("?[x] := x = 1", datalog::Mode::ReadOnly);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Datalog error: database is locked (SQLITE_BUSY)");
  std::vector<std::chrono::milliseconds> expected_sleeps = {25ms, 50ms, 100ms, 200ms, 400ms, 800ms, 1600ms};
  expected_sleeps.insert(expected_sleeps.end(), 9, 3000ms);
  EXPECT_EQ(f.clock->sleeps, expected_sleeps);
  ASSERT_EQ(f.engine->attempt_times.size(), 17u);
  EXPECT_EQ(f.engine->attempt_times.front(), 0ms);
  EXPECT_EQ(f.engine->attempt_times.back(), 30175ms);
}

// Two busy answers cost the first two waits, 25 + 50 = 75 ms, and the third attempt succeeds. The
// third text shows that the busy words may stand anywhere in the message.
TEST(ScriptRunner, EachBusyTextIsRetried) {
  for (std::string text : {"database is locked", "database table is locked", "step failed: SQLITE_BUSY"}) {
    Fixture f({text, text});
    auto result = f.store().run_script("?[x] := x = 1", datalog::Mode::ReadOnly);
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(f.clock->elapsed, 75ms) << text;
    EXPECT_EQ(f.engine->attempt_times.size(), 3u);
  }
}

// Busy texts are matched by case, and the word "busy" alone is not one of them. Such errors come
// back after a single attempt and without a sleep, under the same "Datalog error: " prefix.
TEST(ScriptRunner, OtherErrorsComeBackAtOnce) {
  for (std::string text : {"Syntax error at 3. expected ':='", "Database is Locked", "busy"}) {
    Fixture f({text});
    auto result = f.store().run_script("?[x] = 1", datalog::Mode::Mutable);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Datalog error: " + text);
    EXPECT_EQ(f.engine->attempt_times.size(), 1u);
    EXPECT_TRUE(f.clock->sleeps.empty());
  }
}

// One busy answer and one success make two attempts, as for scripts. An import's error names the
// relation as the caller wrote it, with the leading '-' kept.
TEST(ScriptRunner, ImportsWaitOutABusyDatabaseToo) {
  Fixture f({"database is locked (SQLITE_BUSY)"});
  EXPECT_TRUE(f.store().import_rows("code_node", {"id"}, {{datalog::Value("a")}}));
  EXPECT_EQ(f.engine->attempt_times.size(), 2u);

  Fixture failing({"no such relation"});
  auto status = failing.store().import_rows("-code_edge", {"source"}, {{datalog::Value("a")}});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "Datalog import(-code_edge) error: no such relation");
}

TEST(ScriptRunner, ExecuteDumpsTheFailingScriptOnlyWhenAsked) {
  // Two copies of the error, one for each execute call below; with a single copy the second call
  // would succeed and there would be no dump to compare.
  Fixture f({"Syntax error at 4. bad", "Syntax error at 4. bad"});
  DatalogStore store = f.store();
  ::unsetenv("CV_DEBUG_DATALOG");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.execute("{:create x {}}"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ::setenv("CV_DEBUG_DATALOG", "", 1);
  // The variable is now set but empty, which is enough to turn the dump on: its presence counts,
  // not its value.
  testing::internal::CaptureStderr();
  auto result = store.execute("{:create x {}}");
  std::string dump = testing::internal::GetCapturedStderr();
  ::unsetenv("CV_DEBUG_DATALOG");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Datalog error: Syntax error at 4. bad");
  // The script is 14 bytes long, hence [0..14]. The error text says position 4, and fewer than 16
  // bytes lie before it, so the hex line starts at byte 0 and holds the four bytes of "{:cr".
  EXPECT_EQ(dump,
            "== Datalog error: Syntax error at 4. bad\n"
            "== Bytes [0..14] raw: \"{:create x {}}\"\n"
            "== Hex around fail point (last 16 bytes before 4):\n"
            "7b 3a 63 72 \n");
}

}  // namespace
}  // namespace datalog_store
