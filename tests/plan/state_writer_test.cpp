// The project state file rebuilt from plan files: the document's layout,
// which plans are shown, the carried-over notification queue, and times.
#include "plan/state_writer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "records/codec.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Both results are dereferenced unchecked, so call it only after a write_state or
// queue_notification that succeeded.
nlohmann::json state_of(const fs::path& root) {
  return *records::parse_dynamic(*base::read_file(state_writer::state_path(root)));
}

// `id`, `status` and `subs` are pasted in unescaped, so they must already be valid inside JSON;
// `subs` is a whole array as text. The title follows from the id: "old" gives "T old".
std::string plan_json(std::string id, std::string status, std::uint64_t created, std::string subs = "[]") {
  return R"({"id": ")" + id + R"(", "title": "T )" + id + R"(", "description": "", "sub_plans": )" + subs +
         R"(, "status": ")" + status + R"(", "created_at": )" + std::to_string(created) + R"(, "updated_at": 0})";
}

TEST(StateWriter, WithoutPlansWritesTheEmptyDocumentInKeyOrder) {
  TempDir dir;
  ASSERT_TRUE(state_writer::write_state(dir.path()));
  const std::string text = *base::read_file(state_writer::state_path(dir.path()));
  // MatchesRegex has to match the whole text, so an extra key, another key order or a trailing
  // newline fails here. Only the digits of the time may vary.
  EXPECT_THAT(text, testing::MatchesRegex(R"(\{
  "active_plans": \[\],
  "pending_notifications": \[\],
  "schema_version": 1,
  "updated_at": "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"
\})"));
}

TEST(StateWriter, ListsUnfinishedPlansNewestFirstWithTheirDispatchRecords) {
  TempDir dir;
  dir.write(".cvn/plans/old.json", plan_json("old", "failed", 1000));
  // Created at 3000, after "old" at 1000: if finished plans were listed, this one would stand
  // between the two expected entries.
  dir.write(".cvn/plans/done.json", plan_json("done", "completed", 3000));
  dir.write(".cvn/plans/new.json",
            plan_json("new", "in_progress", 86'400'999,
                      R"([{"name": "a", "description": "", "claimed_files": [], "depends_on": [],
                           "status": "dispatched", "worktree_path": "/w/a", "branch": "b", "updated_at": 0,
                           "dispatch_pid": 42, "dispatch_log": "/l/a.log"},
                          {"name": "b", "description": "", "claimed_files": [], "depends_on": [],
                           "status": "pending", "worktree_path": null, "branch": "b", "updated_at": 0}])"));
  // Its status is an unfinished one, so only its place in the archived folder can keep it out.
  dir.write(".cvn/plans/archived/gone.json", plan_json("gone", "pending", 5000));
  // An unreadable plan must be skipped without making the whole write fail.
  dir.write(".cvn/plans/broken.json", "{not json");
  ASSERT_TRUE(state_writer::write_state(dir.path()));

  // `auto` copies the array out of the temporary document that state_of returns; a reference would
  // dangle after this statement.
  const auto plans = state_of(dir.path())["active_plans"];
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[0]["plan_id"], "new");
  EXPECT_EQ(plans[0]["title"], "T new");
  // 86,400,999 ms is one day and 999 ms; the fraction is dropped, not rounded up.
  EXPECT_EQ(plans[0]["created_at"], "1970-01-02T00:00:00Z");
  EXPECT_EQ(plans[1]["plan_id"], "old");
  // Sub-plan "b" has no dispatch keys at all and still gets each of them as null, so a reader
  // finds the same keys in every entry. The comparison is of whole objects, so an added key fails
  // too.
  const auto expected = nlohmann::json::parse(R"([
    {"dispatch_pid": 42, "dispatched_at": null, "exit_code": null, "exited_at": null,
     "log_path": "/l/a.log", "name": "a", "status": "dispatched", "worktree": "/w/a"},
    {"dispatch_pid": null, "dispatched_at": null, "exit_code": null, "exited_at": null,
     "log_path": null, "name": "b", "status": "pending", "worktree": null}])");
  EXPECT_EQ(plans[0]["sub_plans"], expected);
}

TEST(StateWriter, CarriesTheNotificationQueueOver) {
  struct Case {
    std::string previous;
    nlohmann::json queue;
  };
  // A queue of an unexpected type, here the string "odd", is carried over as it stands. An empty
  // array takes its place when the old document is no object, does not parse or lacks the key.
  for (const Case& c :
       {Case{R"({"pending_notifications": [{"event": "failed"}, {"event": "stranded"}], "x": 1})",
             nlohmann::json::parse(R"([{"event": "failed"}, {"event": "stranded"}])")},
        Case{R"({"pending_notifications": "odd"})", "odd"}, Case{"[1, 2]", nlohmann::json::array()},
        Case{"{broken", nlohmann::json::array()}, Case{R"({"other": 1})", nlohmann::json::array()}}) {
    TempDir dir;
    dir.write(".cvn/state.json", c.previous);
    ASSERT_TRUE(state_writer::write_state(dir.path()));
    EXPECT_EQ(state_of(dir.path())["pending_notifications"], c.queue) << c.previous;
  }
}

// A rewrite running in another process never drops a notification queued
// meanwhile: both take the state lock around their read and write.
TEST(StateWriter, ANotificationQueuedWhileTheFileIsRewrittenSurvives) {
  TempDir dir;
  pid_t writer = fork();
  // The child reports through its exit status, because a failed expectation in it would not reach
  // the parent's test run. It leaves by _exit so that the destructor of its copy of `dir` does not
  // run.
  if (writer == 0) {
    for (int i = 0; i < 60; ++i)
      if (!state_writer::write_state(dir.path())) _exit(1);
    _exit(0);
  }
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(state_writer::queue_notification(dir.path(), {{"n", i}}));
  int status = 0;
  // Wait before reading: until the child has ended, a rewrite may still be under way.
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto queue = state_of(dir.path())["pending_notifications"];
  // Thirty entries with n from 0 to 29 in order: none lost, none doubled and none moved by the
  // rewrites in between.
  ASSERT_EQ(queue.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(queue[i]["n"], i);
}

TEST(StateWriter, FormatsMillisecondsAsWholeUtcSeconds) {
  EXPECT_EQ(state_writer::format_utc_millis(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(state_writer::format_utc_millis(86'400'999), "1970-01-02T00:00:00Z");
  EXPECT_EQ(state_writer::format_utc_millis(1'741'064'767'123), "2025-03-04T05:06:07Z");
  // A count too large for a date falls back to the epoch instead of giving a wrapped or malformed
  // year.
  EXPECT_EQ(state_writer::format_utc_millis(UINT64_MAX), "1970-01-01T00:00:00Z");
}

}  // namespace
