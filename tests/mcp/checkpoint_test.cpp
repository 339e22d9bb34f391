// Session checkpoints: `cvn checkpoint` run as a user runs it (in git
// repositories and plain folders), and the automatic checkpoint's notice,
// tag and session worktree.
#include "mcp/checkpoint.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/process.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CvnRun;
using testing_support::run_cvn;

// ASSERT_TRUE returns from this helper alone: after a failed command the test is marked failed but
// goes on to its next line. The name, address and signing options are set on the command itself so
// that commits work on a machine with no git identity, or one that signs by default.
void git(const fs::path& root, std::vector<std::string> args) {
  base::ProcessRequest request;
  request.argv = {"git", "-c", "user.name=t", "-c", "user.email=t@example.com", "-c", "commit.gpgsign=false"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = root;
  auto out = base::run_process(request);
  ASSERT_TRUE(out && out->success()) << (out ? out->stderr_text : out.error().message());
}

// The empty commit gives HEAD something to point at; tags and worktrees both need a commit.
void make_repo(const fs::path& root) {
  fs::create_directories(root);
  git(root, {"init", "-q"});
  git(root, {"commit", "-q", "--allow-empty", "-m", "start"});
}

// Shares its name with the namespace the header declares. Calls find this function, while
// checkpoint::tag_name still finds the namespace, because a name before :: is never looked up as a
// function.
base::ProcessOutput checkpoint(const fs::path& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), "checkpoint");
  return run_cvn(CvnRun{.args = args, .cwd = cwd});
}

TEST(CheckpointCommand, SaveOutsideGitWritesTheRecordWithoutTag) {
  testing_support::TempDir dir;
  auto out = checkpoint(dir.path(), {"save"});
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_TRUE(out.stdout_text.starts_with("Checkpoint saved to .cvn/checkpoint.json (")) << out.stdout_text;
  EXPECT_EQ(out.stdout_text.find("Git tag created"), std::string::npos);
  auto text = base::read_file(dir.path() / ".cvn" / "checkpoint.json");
  ASSERT_TRUE(text.has_value());
  // The record is compared as bytes, so its two-space indent and the key order calls, summary,
  // timestamp, tokens are fixed. Only the time itself lies between the two checks and stays free.
  EXPECT_TRUE(text->starts_with("{\n  \"calls\": 0,\n  \"summary\": \"[Manual CLI checkpoint]\",\n  \"timestamp\": \""))
      << *text;
  EXPECT_TRUE(text->ends_with("+00:00\",\n  \"tokens\": 0\n}")) << *text;

  // Reads back the record saved above, so it has to follow the save.
  auto restored = checkpoint(dir.path(), {"restore"});
  EXPECT_TRUE(restored.stdout_text.starts_with("Checkpoint from ")) << restored.stdout_text;
  EXPECT_TRUE(restored.stdout_text.ends_with(":\n\n[Manual CLI checkpoint]\n")) << restored.stdout_text;
}

TEST(CheckpointCommand, BeforeAnySave) {
  testing_support::TempDir dir;
  auto restored = checkpoint(dir.path(), {"restore", "--path", dir.path().string()});
  EXPECT_EQ(restored.stdout_text, "No checkpoint found at " + (dir.path() / ".cvn" / "checkpoint.json").string() + "\n");
  auto status = checkpoint(dir.path(), {"status"});
  EXPECT_EQ(status.stdout_text,
            "No checkpoint saved yet. Run `cvn checkpoint save` or use code_checkpoint(action=\"save\") in Claude.\n");
  auto list = checkpoint(dir.path(), {"list"});
  EXPECT_EQ(list.stdout_text,
            "No checkpoint tags found. Tags are created automatically when the session token limit is hit.\n");
  EXPECT_EQ(list.exit_code, 0);
}

// A member that is missing or not a whole number of zero or more falls back by itself, leaving the
// others in use: tokens "9", tokens 1.5 and calls -2 each read as 0, yet the 4 beside the 1.5 is
// kept. A missing timestamp shows as unknown and a missing summary as (empty).
TEST(CheckpointCommand, RecordsWithOddMembersUseDefaults) {
  testing_support::TempDir dir;
  // record is the file's whole content; restore and status are the full stdout of those two
  // actions. For text that is not JSON they part ways: restore prints it as it stands, status
  // prints nothing.
  struct Case {
    const char* record;
    const char* restore;
    const char* status;
  } cases[] = {
      {R"({"summary":"carry on"})", "Checkpoint from unknown:\n\ncarry on\n", "Last checkpoint: 0 tokens, 0 calls (unknown)\n"},
      {R"({"tokens":"9","calls":-2,"timestamp":"T"})", "Checkpoint from T:\n\n(empty)\n",
       "Last checkpoint: 0 tokens, 0 calls (T)\n"},
      {R"({"tokens":1.5,"calls":4})", "Checkpoint from unknown:\n\n(empty)\n", "Last checkpoint: 0 tokens, 4 calls (unknown)\n"},
      {"not json", "not json\n", ""},
  };
  for (const auto& c : cases) {
    dir.write(".cvn/checkpoint.json", c.record);
    EXPECT_EQ(checkpoint(dir.path(), {"restore"}).stdout_text, c.restore) << c.record;
    EXPECT_EQ(checkpoint(dir.path(), {"status"}).stdout_text, c.status) << c.record;
  }
}

// Action names are case-sensitive, so SAVE is as unknown as remove.
TEST(CheckpointCommand, UnknownActionEndsWithUsage) {
  testing_support::TempDir dir;
  for (const char* action : {"SAVE", "remove"}) {
    auto out = checkpoint(dir.path(), {action});
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_EQ(out.stderr_text, std::string("Unknown action '") + action + "'. Use: save | restore | status | list\n");
    EXPECT_EQ(out.stdout_text, "");
  }
  // A refused action must not leave a state folder behind.
  EXPECT_FALSE(fs::exists(dir.path() / ".cvn"));
}

TEST(CheckpointCommand, TagsInAGitRepository) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "repo";
  make_repo(root);
  auto saved = checkpoint(root, {"save"});
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  EXPECT_NE(saved.stdout_text.find("\nGit tag created: checkpoint/"), std::string::npos) << saved.stdout_text;
  // The tag just made would mix with the made-up history below, so it goes first. Its name is 27
  // characters: 11 for checkpoint/ and 16 for a time such as 2026-01-12T10-00. The search cannot
  // stop at .cvn/checkpoint.json earlier in the output, as no slash follows the word there.
  git(root, {"tag", "-d", saved.stdout_text.substr(saved.stdout_text.find("checkpoint/"), 27)});

  // All twelve tags sit on one commit and differ only in name; the two-digit day makes name order
  // and date order the same.
  for (int day = 1; day <= 12; ++day) git(root, {"tag", fmt::format("checkpoint/2026-01-{:02}T10-00", day)});
  auto status = checkpoint(root, {"status"});
  std::string expected_history = "\nCheckpoint history (git tags):\n";
  // status shows the ten newest, newest first: days 12 down to 3, with 2 and 1 left out.
  for (int day = 12; day >= 3; --day) expected_history += fmt::format("  checkpoint/2026-01-{:02}T10-00\n", day);
  expected_history += "\nRestore any: git checkout <tag>\n";
  EXPECT_TRUE(status.stdout_text.starts_with("Last checkpoint: 0 tokens, 0 calls (")) << status.stdout_text;
  EXPECT_TRUE(status.stdout_text.ends_with(expected_history)) << status.stdout_text;

  std::string expected_list;
  // list has no such cut: all twelve, without heading or indent.
  for (int day = 12; day >= 1; --day) expected_list += fmt::format("checkpoint/2026-01-{:02}T10-00\n", day);
  EXPECT_EQ(checkpoint(dir.path(), {"list", "-p", root.string()}).stdout_text, expected_list);
}

// A tag names a minute: a save that finds its name on an older commit says
// it has no tag instead of letting the history pass that commit off as its
// own. A project path that is no folder is an error, not "no checkpoint".
TEST(CheckpointCommand, ASecondSaveWithinTheMinuteSaysItHasNoTagAndABadPathFails) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "repo";
  make_repo(root);
  // The names of this minute and the next two, on the first commit.
  const auto now = std::chrono::system_clock::now();
  // Taking three names covers a clock that moves into the next minute or the one after before the
  // save runs.
  for (int minute = 0; minute < 3; ++minute)
    git(root, {"tag", checkpoint::tag_name(now + std::chrono::minutes(minute))});
  // Moves HEAD on, so the names taken above now belong to an older commit than the one being
  // saved.
  git(root, {"commit", "-q", "--allow-empty", "-m", "later"});
  auto saved = checkpoint(root, {"save"});
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  EXPECT_EQ(saved.stdout_text.find("Git tag created"), std::string::npos) << saved.stdout_text;
  EXPECT_NE(saved.stdout_text.find("\nNo git tag for this checkpoint: checkpoint/"), std::string::npos)
      << saved.stdout_text;
  EXPECT_NE(saved.stdout_text.find(" (one tag a minute)\n"), std::string::npos) << saved.stdout_text;

  for (const auto& [path, error] : std::vector<std::pair<fs::path, std::string>>{
           {dir.path() / "missing", "Error: project folder " + (dir.path() / "missing").string() + " does not exist"},
           {root / ".git" / "HEAD", "Error: " + (root / ".git" / "HEAD").string() + " is not a folder"}}) {
    for (const char* action : {"status", "save", "list", "restore"}) {
      auto out = checkpoint(dir.path(), {action, "-p", path.string()});
      EXPECT_EQ(out.exit_code, 1) << action;
      EXPECT_NE(out.stderr_text.find(error), std::string::npos) << out.stderr_text;
      EXPECT_EQ(out.stdout_text, "") << action;
    }
  }
  // save was tried on this path too, and must not create the folder it was told of.
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(CheckpointNames, TagAndTimestampForms) {
  using namespace std::chrono;
  const auto at = sys_days{year{2026} / December / 19} + hours{14} + minutes{5} + seconds{7};
  // Hours and minutes are joined by a hyphen because git allows no colon in a ref name, and the
  // seconds are dropped, which is why saves in one minute share a name.
  EXPECT_EQ(checkpoint::tag_name(at), "checkpoint/2026-12-19T14-05");
  EXPECT_EQ(checkpoint::utc_timestamp(at), "2026-12-19T14:05:07+00:00");
  // A fraction is written only when there is one: 250 ms adds .250, a whole second adds nothing.
  EXPECT_EQ(checkpoint::utc_timestamp(at + milliseconds{250}), "2026-12-19T14:05:07.250+00:00");
}

TEST(AutoSessionCheckpoint, OutsideGit) {
  testing_support::TempDir dir;
  nlohmann::json seen;
  auto tool = [&](const nlohmann::json& args) {
    seen = args;
    return true;
  };
  std::string text = checkpoint::auto_session_checkpoint(dir.path(), 1234, tool, "tool output");
  EXPECT_EQ(seen, (nlohmann::json{{"action", "save"}, {"_auto", true}}));
  // Without a repository there is neither a tag line nor a worktree, and the user is pointed to
  // this directory instead. The tool's own output is kept, last.
  EXPECT_EQ(text,
            "\u26A0 SESSION LIMIT REACHED (1234 tokens)\n\nSession auto-saved.\n"
            "Could not create worktree automatically \u2014 open a new Claude Code window in this directory.\n\n"
            "Or type /clear here, then call code_checkpoint(action=\"restore\") to resume in this window.\n\n"
            "[Original tool result below \u2014 context may be degraded]\n\ntool output");
  // A failed save changes the wording only: the notice still comes, but does not claim to have
  // saved.
  std::string failed = checkpoint::auto_session_checkpoint(dir.path(), 1, [](const nlohmann::json&) { return false; }, "");
  EXPECT_NE(failed.find("\n\nAuto-save attempted (check .cvn/checkpoint.json).\nCould not"), std::string::npos);
}

TEST(AutoSessionCheckpoint, TagsAndOpensTheNextFreeWorktree) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "app";
  make_repo(root);
  // Numbers start at 2; with that one taken, 3 is the next free.
  fs::create_directories(dir.path() / "app-session-2");
  // Has to be asked before the automatic checkpoint, which creates app-session-3 and so uses up
  // the answer.
  EXPECT_EQ(checkpoint::session_worktree_path(root), dir.path() / "app-session-3");
  std::string text = checkpoint::auto_session_checkpoint(root, 99, [](const nlohmann::json&) { return true; }, "out");
  const fs::path worktree = dir.path() / "app-session-3";
  EXPECT_NE(text.find("Session auto-saved.\nGit tag created: `checkpoint/"), std::string::npos) << text;
  EXPECT_NE(text.find("`\nOpen `" + worktree.string() + "` in a new window to continue with a fresh context.\n\n"),
            std::string::npos)
      << text;
  // In a linked worktree .git is a file, not a folder; exists() accepts either.
  EXPECT_TRUE(fs::exists(worktree / ".git"));
}

// The session worktree is made from the last commit: edits not committed
// stay behind, and the notice names them (cvn's own state folder aside).
TEST(AutoSessionCheckpoint, NamesTheUncommittedWorkTheWorktreeLacks) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "app";
  make_repo(root);
  auto ok = [](const nlohmann::json&) { return true; };
  dir.write("app/tracked.txt", "one\n");
  git(root, {"add", "tracked.txt"});
  git(root, {"commit", "-q", "-m", "add"});
  dir.write("app/.cvn/checkpoint.json", "{}");
  // This call takes app-session-2, so the second one below lands in app-session-3.
  std::string clean = checkpoint::auto_session_checkpoint(root, 5, ok, "out");
  EXPECT_EQ(clean.find("uncommitted"), std::string::npos) << clean;

  dir.write("app/tracked.txt", "two\n");
  // Six new files and the edited one make 7 changes. The notice names five, tracked.txt and new0
  // to new3, and counts new4 and new5 as 2 more.
  for (int i = 0; i < 6; ++i) dir.write(fmt::format("app/new{}.txt", i), "x");
  std::string text = checkpoint::auto_session_checkpoint(root, 5, ok, "out");
  const fs::path worktree = dir.path() / "app-session-3";
  EXPECT_NE(text.find("Open `" + worktree.string() +
                      "` in a new window to continue with a fresh context.\nIt holds the last commit only: 7 "
                      "uncommitted changes stay in this directory (tracked.txt, new0.txt, new1.txt, new2.txt, "
                      "new3.txt and 2 more). Commit them first to carry them over, or continue here.\n\nOr type "
                      "/clear"),
            std::string::npos)
      << text;
  // The worktree has the committed text while the edit stays in place: nothing is stashed, moved
  // or reset.
  EXPECT_EQ(base::read_file(worktree / "tracked.txt").value(), "one\n");
  EXPECT_EQ(base::read_file(root / "tracked.txt").value(), "two\n");
}

TEST(SessionWorktreePath, OddRoots) {
  // A trailing slash leaves std::filesystem with an empty last component, so the name has to come
  // from the part before it.
  EXPECT_EQ(checkpoint::session_worktree_path("/home/dev/app/"), fs::path("/home/dev/app-session-2"));
  // The root has no name at all and gets project in its place.
  EXPECT_EQ(checkpoint::session_worktree_path("/"), fs::path("/project-session-2"));
}

}  // namespace
