// The plan tools through the built `cvn mcp`: a real repository under a
// temp parent (worktrees land beside it), a fake `claude` that commits in
// its worktree, and the whole answers compared.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <regex>

#include "base/process.h"
#include "support/eventually.h"
#include "tools/workflow/served_repository.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using workflow_testing::Answer;
using workflow_testing::git;
using workflow_testing::read_file;
using workflow_testing::Server;

std::string rule(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "─";
  return out;
}

std::string plan_id_of(const std::string& created) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(created, match, std::regex("^Plan created: ([0-9a-f]{8})\n"))) << created;
  return match.size() > 1 ? match[1].str() : "";
}

class PlanTools : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(records());
    workflow_testing::make_repository(root(), {{"src/app.py", "def run():\n    return 1\n"},
                                               {"src/util.py", "def helper():\n    return 2\n"},
                                               {"shared.txt", "base\n"},
                                               {"README.md", "readme\n"}});
    // The agent records how it was called, does the task its prompt names
    // and commits in its worktree; "exit3" makes it fail after printing,
    // "crash" has it killed (as the OOM killer would) after printing,
    // "nocommit" leaves its work uncommitted, "hang" never ends (it shrugs
    // off SIGTERM, as does the child it leaves behind).
    workflow_testing::write_script(claude(), R"SH(name=$(basename "$(pwd)")
printf '%s\n' "$@" > "$FAKE_RECORDS/$name.argv"
pwd > "$FAKE_RECORDS/$name.cwd"
case "$4" in
  edit:*) printf '%s\n' "${4#edit:}" > shared.txt ;;
  *) echo "work of $name" > "work-$name.txt" ;;
esac
case "$4" in nocommit) echo '{"result":"done"}'; exit 0 ;; esac
case "$4" in hold) : > "$FAKE_RECORDS/$name.held"; while [ ! -e "$FAKE_RECORDS/release" ]; do sleep 0.05; done ;; esac
case "$4" in hang) trap '' TERM; sleep 600 & echo $! > "$FAKE_RECORDS/$name.child"; wait ;; esac
git add -A >/dev/null && git commit -q -m "agent work" >/dev/null
echo '{"result":"done"}'
case "$4" in exit3) exit 3 ;; esac
case "$4" in crash) kill -KILL $$ ;; esac
exit 0
)SH");
  }
  fs::path root() const { return dir_.path() / "project"; }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path records() const { return dir_.path() / "records"; }
  fs::path claude() const { return dir_.path() / "bin" / "claude"; }
  fs::path worktree(const std::string& name) const { return dir_.path() / ("project-plan-" + name); }
  std::map<std::string, std::string> env() const {
    return {{"CLAUDE_BIN", claude().string()}, {"FAKE_RECORDS", records().string()}};
  }

  testing_support::TempDir dir_;
};

TEST_F(PlanTools, ClaimsThatLeaveTheProjectAreRefusedAndCreateNothing) {
  Server server(root(), home(), env());
  for (const std::string claim : {"../outside", "/etc/passwd", "src/../../x"}) {
    Answer made = server.call("code_plan", {{"sub_plans", json::array({{{"name", "a"}, {"claimed_files", {claim}}}})}});
    EXPECT_FALSE(made.ok) << claim;
    EXPECT_EQ(made.text, "claimed path '" + claim + "' must be relative to the project root and must not contain '..'");
  }
  EXPECT_EQ(server.call("code_plan_status", json::object()).text, "No plans found. Use code_plan to create one.");
  EXPECT_FALSE(fs::exists(worktree("a")));
  // Nothing reserved is left behind by the refusals either.
  std::size_t leftovers = 0;
  if (fs::exists(root() / ".cvn" / "plans"))
    for (const auto& entry : fs::directory_iterator(root() / ".cvn" / "plans"))
      leftovers += entry.path().extension() == ".reserved" || entry.path().extension() == ".json";
  EXPECT_EQ(leftovers, 0u);
}

TEST_F(PlanTools, AWorktreeThatCannotBeMadeLeavesNoPlanAndNoBranch) {
  Server server(root(), home(), env());
  workflow_testing::write_file(worktree("b"), "in the way\n");
  Answer made = server.call("code_plan", {{"sub_plans", json::array({{{"name", "a"}}, {{"name", "b"}}})}});
  EXPECT_FALSE(made.ok) << made.text;
  EXPECT_EQ(server.call("code_plan_status", json::object()).text, "No plans found. Use code_plan to create one.");
  EXPECT_FALSE(fs::exists(worktree("a")));
  EXPECT_EQ(git(root(), {"branch", "--list", "plan/*"}), "");
  for (const auto& entry : fs::directory_iterator(root() / ".cvn" / "plans"))
    EXPECT_NE(entry.path().extension(), ".reserved") << entry.path();
  // The id was released: the next plan is made normally.
  EXPECT_TRUE(server.call("code_plan", {{"sub_plans", json::array({{{"name", "a"}}})}}).ok);
}

// Edits the project has not committed are in no worktree: the plan says
// which, once; a clean tree (new untracked files aside) says nothing.
TEST_F(PlanTools, APlanMadeOverUncommittedEditsNamesThem) {
  Server server(root(), home(), env());
  workflow_testing::write_file(root() / "scratch.txt", "untracked\n");
  const std::string clean = server.call("code_plan", {{"sub_plans", json::array({{{"name", "a"}}})}}).text;
  EXPECT_EQ(clean.find("Note:"), std::string::npos) << clean;
  workflow_testing::write_file(root() / "src" / "app.py", "def run():\n    return 7\n");
  const std::string dirty = server.call("code_plan", {{"sub_plans", json::array({{{"name", "b"}}})}}).text;
  EXPECT_NE(dirty.find("\nNote: 1 uncommitted change(s) in the project (M src/app.py) are not in the worktrees, "
                       "which start from the last commit; commit them first if the agents need them.\n"),
            std::string::npos)
      << dirty;
  EXPECT_EQ(read_file(worktree("b") / "src" / "app.py"), "def run():\n    return 1\n");
}

// A worktree root inside the project is refused where the next index would
// read the worktrees as the project's own files, before anything is made;
// one the index leaves out, or one outside the project, is taken.
TEST_F(PlanTools, AWorktreeRootTheIndexWouldReadIsRefusedBeforeAnythingIsMade) {
  workflow_testing::write_file(root() / ".cvnignore", "node_modules\nscratch\n");
  workflow_testing::write_file(root() / ".gitignore", "kept-out/\n");
  Server server(root(), home(), env());
  struct Case {
    std::string worktree_root;
    bool taken;
  };
  const std::vector<Case> cases = {
      {".", false},
      {"wt", false},
      {"src/plans", false},
      {(root() / "trees").string(), false},
      {".worktrees", true},
      {"scratch", true},
      {"kept-out", true},
      {"../elsewhere", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "s" + std::to_string(n++);
    Answer made = server.call("code_plan", {{"worktree_root", c.worktree_root}, {"sub_plans", json::array({{{"name", name}}})}});
    EXPECT_EQ(made.ok, c.taken) << c.worktree_root << ": " << made.text;
    if (c.taken) {
      EXPECT_NE(made.text.find("project-plan-" + name), std::string::npos) << made.text;
      continue;
    }
    EXPECT_TRUE(made.text.starts_with("worktree_root '" + c.worktree_root + "' puts the worktrees inside the project ("))
        << made.text;
    EXPECT_NE(made.text.find("without worktree_root they go beside it, in " + dir_.path().string() + ")"),
              std::string::npos)
        << made.text;
    EXPECT_EQ(git(root(), {"branch", "--list", "plan/*" + name}), "") << c.worktree_root;
  }
  // Only the four that were taken made plans.
  EXPECT_EQ(git(root(), {"worktree", "list"}).find("-plan-s0"), std::string::npos);
  std::size_t plans = 0;
  for (const auto& entry : fs::directory_iterator(root() / ".cvn" / "plans")) plans += entry.path().extension() == ".json";
  EXPECT_EQ(plans, 4u);
  // An update adding a sub-plan is held to the same rule.
  const std::string id = plan_id_of(server.call("code_plan", {{"sub_plans", json::array({{{"name", "u"}}})}}).text);
  Answer updated =
      server.call("code_plan_update", {{"plan_id", id}, {"worktree_root", "wt"}, {"sub_plans", json::array({{{"name", "v"}}})}});
  EXPECT_FALSE(updated.ok) << updated.text;
  EXPECT_FALSE(fs::exists(root() / "wt"));
}

// A server killed while git makes the worktrees (the client closed, the
// machine stopped) of a new plan, or of sub-plans an update adds, leaves a
// plan the next server lists, and deleting it takes away the worktrees and
// branches already made.
class PlanToolsCutShort : public PlanTools {
 protected:
  // Runs `call` with b's checkout held until the server is killed, then
  // checks what the next server lists (`listed` matches the plan's row and
  // captures its id) and that deleting the plan leaves no worktree or branch.
  void kill_while_making_b(const std::function<void(Server&)>& call, const std::string& listed) {
    const fs::path reached = dir_.path() / "checkout-of-b-reached";
    const fs::path go_on = dir_.path() / "checkout-of-b-may-end";
    workflow_testing::write_script(root() / ".git" / "hooks" / "post-checkout",
                                   "case \"$(basename \"$(pwd)\")\" in project-plan-b)\n  : > '" + reached.string() +
                                       "'\n  while [ ! -e '" + go_on.string() + "' ]; do sleep 0.05; done ;;\nesac\n");
    {
      Server server(root(), home(), env());
      call(server);
      ASSERT_TRUE(testing_support::eventually([&] { return fs::exists(reached); }, std::chrono::seconds(60)));
      ASSERT_EQ(::kill(server.child().pid(), SIGKILL), 0);
      // git, left running, finishes b's worktree on its own once its hook returns.
      workflow_testing::write_file(go_on, "");
    }
    ASSERT_TRUE(testing_support::eventually(
        [&] { return git(root(), {"worktree", "list", "--porcelain"}).find("locked") == std::string::npos; },
        std::chrono::seconds(60)));
    ASSERT_TRUE(fs::exists(worktree("a")));

    Server server(root(), home(), env());
    const std::string listing = server.call("code_plan_status", json::object()).text;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(listing, match, std::regex(listed))) << listing;
    // c never got a branch: git's refusal to delete it is the one warning.
    Answer deleted = server.call("code_plan_delete", {{"plan_id", match[1].str()}});
    EXPECT_TRUE(deleted.text.starts_with("Plan '" + match[1].str() +
                                         "' deleted.\nWarnings (manual cleanup may be needed):\n  c: git branch -D failed: "))
        << deleted.text;
    EXPECT_EQ(deleted.text.find("\n  a: "), std::string::npos) << deleted.text;
    EXPECT_EQ(deleted.text.find("\n  b: "), std::string::npos) << deleted.text;
    EXPECT_FALSE(fs::exists(worktree("a")));
    EXPECT_FALSE(fs::exists(worktree("b")));
    EXPECT_EQ(git(root(), {"branch", "--list", "plan/*"}), "");
    EXPECT_EQ(server.call("code_plan_status", json::object()).text, "No plans found. Use code_plan to create one.");
  }
};

TEST_F(PlanToolsCutShort, WhileACreationMakesWorktrees) {
  kill_while_making_b(
      [](Server& server) {
        server.send_call("code_plan",
                         {{"title", "Cut short"}, {"sub_plans", json::array({{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}}})}});
      },
      "([0-9a-f]{8})  Pending  0/3  \"Cut short\"");
}

TEST_F(PlanToolsCutShort, WhileAnUpdateMakesTheWorktreesOfSubPlansItAdds) {
  kill_while_making_b(
      [](Server& server) {
        const std::string id = plan_id_of(
            server.call("code_plan", {{"title", "Grown"}, {"sub_plans", json::array({{{"name", "a"}}})}}).text);
        server.send_call("code_plan_update",
                         {{"plan_id", id}, {"sub_plans", json::array({{{"name", "b"}}, {{"name", "c"}}})}});
      },
      "([0-9a-f]{8})  [A-Za-z ]+  0/3  \"Grown\"");
}

// An update whose worktree cannot be made leaves the plan file as it was.
TEST_F(PlanTools, AnUpdateWhoseWorktreeCannotBeMadeLeavesThePlanAsItWas) {
  Server server(root(), home(), env());
  const std::string id = plan_id_of(server.call("code_plan", {{"sub_plans", json::array({{{"name", "a"}}})}}).text);
  const std::string before = server.call("code_plan_status", {{"plan_id", id}}).text;
  workflow_testing::write_file(worktree("c"), "in the way\n");
  Answer updated = server.call("code_plan_update",
                               {{"plan_id", id}, {"sub_plans", json::array({{{"name", "b"}}, {{"name", "c"}}})}});
  EXPECT_FALSE(updated.ok) << updated.text;
  EXPECT_EQ(server.call("code_plan_status", {{"plan_id", id}}).text, before);
  EXPECT_FALSE(fs::exists(worktree("b")));
  EXPECT_EQ(git(root(), {"branch", "--list", "plan/*/b"}), "");
}

// A plan file that no longer reads (edited by hand, a disk fault) is named
// by the listing, not hidden behind "No plans found".
TEST_F(PlanTools, AnUnreadablePlanFileIsNamedByTheListing) {
  Server server(root(), home(), env());
  ASSERT_TRUE(server.call("code_plan", {{"sub_plans", json::array({{{"name", "a"}}})}}).ok);
  fs::path file;
  for (const auto& entry : fs::directory_iterator(root() / ".cvn" / "plans"))
    if (entry.path().extension() == ".json") file = entry.path();
  ASSERT_FALSE(file.empty());
  workflow_testing::write_file(file, "{\"id\": [1, 2");
  const std::string name = file.filename().string();
  const std::string listed = server.call("code_plan_status", json::object()).text;
  EXPECT_TRUE(listed.starts_with("ACTIVE PLANS\n  (none)\n\n1 plan file(s) in .cvn/plans do not read as a plan "
                                 "(left as they are):\n  " + name + ": "))
      << listed;
  const json as_json = json::parse(server.call("code_plan_status", {{"format", "json"}}).text);
  ASSERT_EQ(as_json["unreadable"].size(), 1u) << as_json.dump();
  EXPECT_TRUE(as_json["unreadable"][0].get<std::string>().starts_with(name + ": "));
  EXPECT_EQ(workflow_testing::read_file(file), "{\"id\": [1, 2");
}

// A title is the agent's free text, kept whole; a reply shows it on one
// line and cut, so that one long title cannot push the other plans out
// of a listing.
TEST_F(PlanTools, ALongTitleIsShownCutAndStoredWhole) {
  Server server(root(), home(), env());
  const std::string long_title = "first line\nsecond " + std::string(100'000, 'x');
  const std::string shown = "first line second " + std::string(200 - 18, 'x') + "…";
  Answer made = server.call("code_plan", {{"title", long_title}, {"sub_plans", json::array()}});
  ASSERT_TRUE(made.ok) << made.text.substr(0, 300);
  const std::string long_id = plan_id_of(made.text);
  EXPECT_NE(made.text.find("\nTitle: first line second " + std::string(1000 - 18, 'x') + "…\nSub-plans (0):\n"),
            std::string::npos)
      << made.text.substr(0, 300);
  ASSERT_TRUE(server.call("code_plan", {{"title", "Short"}, {"sub_plans", json::array({{{"name", "a"}}})}}).ok);
  const Answer blank = server.call("code_plan", {{"title", " \n "}, {"sub_plans", json::array()}});
  EXPECT_NE(blank.text.find("\nTitle: untitled\n"), std::string::npos) << blank.text;

  const std::string listed = server.call("code_plan_status", json::object()).text;
  EXPECT_NE(listed.find("  " + long_id + "  InProgress  0/0  \"" + shown + "\"\n"), std::string::npos)
      << listed.substr(0, 600);
  EXPECT_NE(listed.find("  0/1  \"Short\"\n"), std::string::npos) << listed.substr(0, 600);
  EXPECT_NE(listed.find("  0/0  \"untitled\"\n"), std::string::npos) << listed.substr(0, 600);
  EXPECT_LT(listed.size(), 1000u);

  const json stored = json::parse(read_file(root() / ".cvn/plans" / (long_id + ".json")));
  EXPECT_EQ(stored["title"], long_title);
}

TEST_F(PlanTools, APlansLifeFromCreationToDeletion) {
  Server server(root(), home(), env());
  // b depends on a but comes first: merges must still take a first.
  const json sub_plans = json::array({{{"name", "b"}, {"description", "second"}, {"depends_on", {"a"}}},
                                      {{"name", "a"}, {"claimed_files", {"src/*.py"}}}});
  Answer created = server.call("code_plan", {{"title", "Split work"}, {"sub_plans", sub_plans}});
  ASSERT_TRUE(created.ok) << created.text;
  const std::string id = plan_id_of(created.text);
  EXPECT_EQ(created.text, "Plan created: " + id + "\nTitle: Split work\nSub-plans (2):\n  b — branch: plan/" + id +
                              "/b  worktree: " + worktree("b").string() + "\n  a — branch: plan/" + id +
                              "/a  worktree: " + worktree("a").string() +
                              "\n\nNext: run code_plan_complete(plan_id=\"" + id +
                              "\", sub_plan=\"<name>\") when each sub-plan is done, then code_plan_merge(plan_id=\"" +
                              id + "\").\n");
  EXPECT_EQ(server.take_notes_until([](const std::vector<std::string>& taken) { return taken.size() >= 3; }),
            (std::vector<std::string>{"▶ Plan created: 2 sub-plans — Split work",
                                                           "▶ Sub-plan [b] dispatched → branch plan/" + id + "/b",
                                                           "▶ Sub-plan [a] dispatched → branch plan/" + id + "/a"}));
  EXPECT_TRUE(fs::is_directory(worktree("a")));
  EXPECT_TRUE(fs::exists(root() / ".cvn" / "state.json"));

  // Adoption finds the plan by its names in order.
  EXPECT_EQ(server.call("code_plan", {{"adopt_existing", true}, {"sub_plans", sub_plans}}).text,
            "Adopted existing plan: " + id + "\nTitle: Split work\n  b — Pending  worktree: " +
                worktree("b").string() + "\n  a — Pending  worktree: " + worktree("a").string() + "\n");

  // Claims: the glob's files are held by a; b may add others, not those.
  EXPECT_EQ(server.call("code_plan_claim", {{"plan_id", id}, {"sub_plan", "b"}, {"files", {"docs/b.md", "docs/b.md"}}}).text,
            "2 file(s) claimed by sub-plan 'b': docs/b.md, docs/b.md");
  EXPECT_EQ(server.call("code_plan_claim", {{"plan_id", id}, {"sub_plan", "b"}, {"file", "src/app.py"}}).text,
            "file 'src/app.py' already claimed by 'a'");
  EXPECT_EQ(server.call("code_plan_claim", {{"plan_id", id}, {"sub_plan", "b"}, {"file", "./src//app.py"}}).text,
            "file 'src/app.py' already claimed by 'a'");
  EXPECT_EQ(server.call("code_plan_claim", {{"plan_id", id}, {"sub_plan", "b"}, {"file", "../../etc"}}).text,
            "claimed path '../../etc' must be relative to the project root and must not contain '..'");

  // A waiting dispatch reports the agent's output and code and leaves the
  // status alone.
  Answer waited = server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", "b"}, {"prompt", "exit3"}, {"wait", true}});
  const fs::path b_log = root() / ".cvn" / "dispatch-logs" / id / "b.log";
  EXPECT_EQ(waited.text, "Dispatched agent into sub-plan 'b'\n  Worktree: " + worktree("b").string() + "\n  Log: " +
                             b_log.string() + "\n\nAgent output:\n{\"result\":\"done\"}\n\n\nExit code: 3");
  EXPECT_EQ(read_file(records() / "project-plan-b.argv"),
            "--permission-mode\nbypassPermissions\n-p\nexit3\n--output-format\njson\n");

  // A background dispatch: the waiter settles it, and the wait sees it.
  Answer started = server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", "a"}, {"prompt", "do a"}});
  EXPECT_TRUE(started.text.starts_with("Dispatched agent into sub-plan 'a'\n  Worktree: " + worktree("a").string() +
                                       "\n  Log: "))
      << started.text;
  EXPECT_NE(started.text.find(" (running in background)\n\nThe agent is working."), std::string::npos);
  server.take_notes();
  Answer done = server.call("code_plan_wait", {{"plan_id", id}, {"sub_plan", "a"}, {"timeout_secs", 60}, {"poll_secs", 2}});
  EXPECT_TRUE(done.text.starts_with("All sub-plans reached terminal state.\n\nPlan: " + id +
                                    "\n\n  a — Completed\n\nElapsed: "))
      << done.text;
  const std::string last_wait_note = "▶ Waiting on plan [" + id + "]  ██████████  1/1  1 terminal / 1 total";
  const auto notes = server.take_notes_until(
      [&](const std::vector<std::string>& taken) { return !taken.empty() && taken.back() == last_wait_note; });
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(), last_wait_note);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "▶ Sub-plan [a] → Completed"), notes.end());

  // A time-out is a result, and it comes at the time-out.
  Answer timed_out = server.call("code_plan_wait", {{"plan_id", id}, {"sub_plan", "b"}, {"timeout_secs", 0}});
  EXPECT_TRUE(timed_out.ok);
  EXPECT_EQ(timed_out.text, "Timeout after 0s — 0/1 sub-plans complete.\n\n  b — Pending");
  EXPECT_EQ(server.take_notes_until([](const std::vector<std::string>& taken) { return taken.size() >= 2; }),
            (std::vector<std::string>{"▶ Sub-plan [b] → Pending",
                                                           "▶ Waiting on plan [" + id +
                                                               "]  ░░░░░░░░░░  0/1  0 terminal / 1 total"}));
  EXPECT_EQ(server.call("code_plan_wait", {{"plan_id", id}, {"sub_plan", "zz"}}).text,
            "No matching sub-plans in plan '" + id + "'");

  // b cannot complete before a is merged.
  EXPECT_EQ(server.call("code_plan_complete", {{"plan_id", id}, {"sub_plan", "b"}}).text,
            "Cannot complete 'b' — depends_on not yet merged: a. Complete and merge those first.");
  // Force b to completed; the merge still takes a first.
  EXPECT_EQ(server.call("code_plan_set_status", {{"plan_id", id}, {"sub_plan", "b"}, {"status", "completed"}}).text,
            "Sub-plan 'b' status changed: Pending → completed");
  EXPECT_EQ(server.call("code_plan_set_status", {{"plan_id", id}, {"sub_plan", "b"}, {"status", "merged"}}).text,
            "Invalid status 'merged'. Valid: pending, in_progress, dispatched, completed, failed");
  Answer merged = server.call("code_plan_merge", {{"plan_id", id}});
  EXPECT_EQ(merged.text, "Merged: a, b\nPlan fully merged and complete.\n");
  EXPECT_EQ(git(root(), {"log", "--format=%s", "-2"}), "plan/" + id + "/b: merge\nplan/" + id + "/a: merge\n");
  EXPECT_TRUE(fs::exists(root() / "work-project-plan-a.txt"));
  EXPECT_FALSE(fs::exists(worktree("a")));
  EXPECT_EQ(git(root(), {"branch", "--list", "plan/*"}), "");

  // A merged sub-plan is never completed again: its branch is gone.
  EXPECT_EQ(server.call("code_plan_complete", {{"plan_id", id}, {"sub_plan", "a"}}).text,
            "Sub-plan 'a' is already merged.");
  EXPECT_EQ(server.call("code_plan_merge", {{"plan_id", id}}).text,
            "Already merged: a, b\nPlan fully merged and complete.\n");

  EXPECT_EQ(server.call("code_plan_archive", {{"plan_id", id}, {"reason", "done"}}).text,
            "Plan '" + id + "' archived to .cvn/plans/archived/" + id +
                ".json. Worktrees and branches are untouched. Reason: done");
  EXPECT_EQ(server.call("code_plan_status", {{"include_archived", true}}).text,
            "ACTIVE PLANS\n  (none)\n\nARCHIVED PLANS\n  " + id + "  Completed  2/2  \"Split work\"  [archived]\n");
  EXPECT_TRUE(server.call("code_plan_status", {{"plan_id", id}}).text.starts_with("Plan: " + id +
                                                                                 "  [Completed]  [ARCHIVED]\n"));
  EXPECT_EQ(server.call("code_plan_delete", {{"plan_id", id}}).text, "Plan '" + id + "' deleted.\n");
  EXPECT_EQ(server.call("code_plan_status", {{"format", "json"}}).text, R"({"active":[],"archived":[]})");
}

// The agent program reads its options before the prompt: a prompt that
// begins with "-" (a Markdown list) goes last, behind "--"; any other stays
// right after "-p".
TEST_F(PlanTools, APromptThatBeginsWithADashStaysThePrompt) {
  Server server(root(), home(), env());
  const std::string id = plan_id_of(
      server.call("code_plan", {{"title", "t"}, {"sub_plans", json::array({{{"name", "a"}, {"description", "x"}}})}}).text);
  ASSERT_FALSE(id.empty());
  for (const auto& [prompt, recorded] : std::vector<std::pair<std::string, std::string>>{
           {"- add x\n- test it", "-p\n--output-format\njson\n--model\nm\n--\n- add x\n- test it\n"},
           {"--help", "-p\n--output-format\njson\n--model\nm\n--\n--help\n"},
           {"add x", "-p\nadd x\n--output-format\njson\n--model\nm\n"}}) {
    Answer waited = server.call("code_plan_dispatch", {{"plan_id", id},
                                                       {"sub_plan", "a"},
                                                       {"prompt", prompt},
                                                       {"agent_args", {"--model", "m"}},
                                                       {"wait", true}});
    EXPECT_TRUE(waited.ok) << waited.text;
    EXPECT_EQ(read_file(records() / "project-plan-a.argv"), "--permission-mode\nbypassPermissions\n" + recorded)
        << prompt;
  }
}

TEST_F(PlanTools, ReconcileSettlesADispatchFromItsExitFile) {
  Server server(root(), home(), env());
  const std::string id = plan_id_of(
      server.call("code_plan", {{"title", "R"}, {"sub_plans", json::array({{{"name", "x"}}, {{"name", "y"}}})}}).text);
  EXPECT_EQ(server.call("code_plan_reconcile", json::object()).text,
            "No stranded sub-plans found — all dispatched agents are accounted for.");
  // An agent that ended while no server was running: a dead pid and its
  // exit file beside the log.
  const fs::path plan_file = root() / ".cvn" / "plans" / (id + ".json");
  json plan = json::parse(read_file(plan_file));
  const fs::path log = root() / ".cvn" / "dispatch-logs" / id / "x.log";
  workflow_testing::write_file(log, "");
  workflow_testing::write_file(root() / ".cvn" / "dispatch-logs" / id / "x.exit", "0\n");
  plan["sub_plans"][0]["status"] = "dispatched";
  plan["sub_plans"][0]["dispatch_pid"] = 999999999;
  plan["sub_plans"][0]["dispatch_log"] = log.string();
  plan["sub_plans"][0]["dispatched_at_ms"] = 1000;
  workflow_testing::write_file(plan_file, plan.dump(2));
  EXPECT_EQ(server.call("code_plan_reconcile", {{"plan_id", id}}).text,
            "RECONCILE — 1 sub-plan(s) updated across 1 plan(s)\n" + rule(50) + "\n  Plan " + id +
                "  \"R\"\n    x → Completed\n\nRun code_plan_status() to review the updated state.");
  const std::string status = server.call("code_plan_status", {{"plan_id", id}}).text;
  EXPECT_TRUE(status.starts_with("Plan: " + id + "  [InProgress]\nTitle: R\nSub-plans (2):\n  x [Completed]  pid=999999999 (exited, exit=0)  Duration: "))
      << status;
  EXPECT_NE(status.find("\n    log: " + log.string() + "\n  y [Pending]\n"), std::string::npos) << status;
  EXPECT_EQ(server.call("code_plan_reconcile", {{"plan_id", "../../x"}}).text, "plan '../../x' not found");
}

TEST_F(PlanTools, StatusShowsDispatchTimesAndBothJsonForms) {
  Server server(root(), home(), env());
  const std::string id = plan_id_of(
      server.call("code_plan", {{"title", "S"},
                                {"sub_plans", json::array({{{"name", "long"}}, {{"name", "short"}}, {{"name", "gone"}}})}})
          .text);
  const fs::path plan_file = root() / ".cvn" / "plans" / (id + ".json");
  json plan = json::parse(read_file(plan_file));
  // Settled runs: the status is not dispatched, so nothing reconciles them.
  plan["sub_plans"][0].update({{"status", "completed"}, {"dispatched_at_ms", 1000}, {"completed_at_ms", 126000}});
  plan["sub_plans"][1].update({{"status", "failed"}, {"dispatched_at_ms", 1000}, {"completed_at_ms", 60900}});
  plan["sub_plans"][2].update({{"status", "failed"}, {"dispatch_pid", 999999998}});
  workflow_testing::write_file(plan_file, plan.dump(2));
  EXPECT_EQ(server.call("code_plan_status", {{"plan_id", id}, {"format", "JSON"}}).text,
            "Plan: " + id + "  [InProgress]\nTitle: S\nSub-plans (3):\n  long [Completed]  Duration: 2m 5s\n" +
                "  short [Failed]  Duration: 59s\n  gone [Failed]  pid=999999998 (exited)\n");
  // One plan: the file's own form; the listing: both keys, pretty.
  EXPECT_EQ(json::parse(server.call("code_plan_status", {{"plan_id", id}, {"format", "json"}}).text), plan);
  const std::string listing = server.call("code_plan_status", {{"format", "json"}}).text;
  EXPECT_TRUE(listing.starts_with("{\n  \"active\": [\n")) << listing;
  EXPECT_EQ(json::parse(listing)["archived"], json::array());
  EXPECT_EQ(json::parse(listing)["active"][0]["id"], id);
}

TEST_F(PlanTools, DryMergeReportsOneConflictAndTheMergeKeepsWhatLanded) {
  Server server(root(), home(), env());
  const std::string id = plan_id_of(
      server.call("code_plan", {{"title", "D"}, {"sub_plans", json::array({{{"name", "first"}}, {{"name", "second-one"}}})}})
          .text);
  ASSERT_FALSE(id.empty());
  for (const auto& [name, line] : {std::pair{"first", "one"}, std::pair{"second-one", "two"}}) {
    Answer ran = server.call("code_plan_dispatch",
                             {{"plan_id", id}, {"sub_plan", name}, {"prompt", std::string("edit:") + line}, {"wait", true}});
    EXPECT_TRUE(ran.ok) << ran.text;
    EXPECT_EQ(server.call("code_plan_complete", {{"plan_id", id}, {"sub_plan", name}}).ok, true);
  }
  const std::string head_before = git(root(), {"rev-parse", "HEAD"});
  Answer dry = server.call("code_plan_dry_merge", {{"plan_id", id}});
  EXPECT_EQ(dry.text, "DRY MERGE — plan " + id + "\n" + rule(34) + "\n  first                ok   clean\n" +
                          "  second-one           CONFLICT: CONFLICT (content): Merge conflict in shared.txt\n" +
                          rule(34) + "\nConflicts detected. Resolve before running code_plan_merge.\n");
  // Back on the branch it started from, at the same commit, nothing left.
  EXPECT_EQ(git(root(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
  EXPECT_EQ(git(root(), {"rev-parse", "HEAD"}), head_before);
  EXPECT_EQ(git(root(), {"branch", "--list", "cvn-dry-*"}), "");

  // The real merge stops at the conflict; the first sub-plan's merge stays
  // recorded, so a second run does not try it again.
  Answer merged = server.call("code_plan_merge", {{"plan_id", id}});
  EXPECT_FALSE(merged.ok);
  EXPECT_TRUE(merged.text.starts_with("git merge failed for 'second-one': CONFLICT (content): Merge conflict in shared.txt"))
      << merged.text;
  EXPECT_TRUE(merged.text.ends_with("\nMerged by this call before it stopped: first.")) << merged.text;
  // Aborted: no merge left in progress, no conflicted file.
  EXPECT_EQ(git(root(), {"status", "--porcelain", "--untracked-files=no"}), "");
  const std::string status = server.call("code_plan_status", {{"plan_id", id}}).text;
  EXPECT_NE(status.find("  first [Merged]\n"), std::string::npos) << status;
  EXPECT_NE(status.find("  second-one [Completed]\n"), std::string::npos) << status;
  EXPECT_EQ(server.call("code_plan_complete", {{"plan_id", id}, {"sub_plan", "first"}}).text,
            "Sub-plan 'first' is already merged.");
}

// A server killed in the middle of a dry merge leaves the user's checkout on
// the scratch branch, mid-way through a trial merge. The next dry merge puts
// it back and goes on, and a merge lands on the user's branch, not there.
TEST_F(PlanTools, ADryMergeKilledMidwayIsPutBackByTheNextOne) {
  const std::string id = [&] {
    Server server(root(), home(), env());
    const std::string made = plan_id_of(
        server.call("code_plan", {{"title", "K"}, {"sub_plans", json::array({{{"name", "first"}}, {{"name", "second"}}})}})
            .text);
    for (const char* name : {"first", "second"}) {
      EXPECT_TRUE(server.call("code_plan_dispatch", {{"plan_id", made}, {"sub_plan", name}, {"prompt", "work"}, {"wait", true}}).ok);
      EXPECT_TRUE(server.call("code_plan_complete", {{"plan_id", made}, {"sub_plan", name}}).ok);
    }
    return made;
  }();
  ASSERT_FALSE(id.empty());
  const std::string head_before = git(root(), {"rev-parse", "HEAD"});
  // The trial commit of the first sub-plan waits until the server is gone,
  // then fails, as a commit cut short does: the trial merge stays staged.
  const fs::path reached = dir_.path() / "trial-commit-reached";
  const fs::path go_on = dir_.path() / "trial-commit-may-end";
  const fs::path hook = root() / ".git" / "hooks" / "pre-commit";
  workflow_testing::write_script(hook, "case \"$(git symbolic-ref --short HEAD)\" in cvn-dry-*)\n  : > '" +
                                           reached.string() + "'\n  while [ ! -e '" + go_on.string() +
                                           "' ]; do sleep 0.05; done\n  exit 1 ;;\nesac\n");
  {
    Server server(root(), home(), env());
    server.send_call("code_plan_dry_merge", {{"plan_id", id}});
    ASSERT_TRUE(testing_support::eventually([&] { return fs::exists(reached); }, std::chrono::seconds(60)));
    ASSERT_EQ(::kill(server.child().pid(), SIGKILL), 0);
    workflow_testing::write_file(go_on, "");
  }
  ASSERT_TRUE(testing_support::eventually([&] { return !fs::exists(root() / ".git" / "index.lock"); },
                                          std::chrono::seconds(60)));
  fs::remove(hook);
  ASSERT_EQ(git(root(), {"rev-parse", "--abbrev-ref", "HEAD"}), "cvn-dry-" + id + "\n");
  ASSERT_NE(git(root(), {"status", "--porcelain", "--untracked-files=no"}), "");

  Server server(root(), home(), env());
  Answer dry = server.call("code_plan_dry_merge", {{"plan_id", id}});
  EXPECT_TRUE(dry.ok) << dry.text;
  EXPECT_EQ(dry.text, "An interrupted dry merge had left the checkout on branch cvn-dry-" + id +
                          ": it is back on main and the scratch branch is deleted.\n\nDRY MERGE — plan " + id + "\n" +
                          rule(34) + "\n  first                ok   clean\n  second               ok   clean\n" +
                          rule(34) + "\nNo conflicts — safe to run code_plan_merge.\n");
  EXPECT_EQ(git(root(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
  EXPECT_EQ(git(root(), {"rev-parse", "HEAD"}), head_before);
  EXPECT_EQ(git(root(), {"branch", "--list", "cvn-dry-*"}), "");
  EXPECT_EQ(git(root(), {"status", "--porcelain", "--untracked-files=no"}), "");
  Answer merged = server.call("code_plan_merge", {{"plan_id", id}});
  EXPECT_TRUE(merged.ok) << merged.text;
  EXPECT_EQ(git(root(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
  EXPECT_TRUE(fs::exists(root() / "work-project-plan-first.txt"));
  EXPECT_TRUE(fs::exists(root() / "work-project-plan-second.txt"));
}

// A server killed while a merge tidies up after itself (git left to finish
// removing the worktree or deleting the branch on its own): the next merge
// finishes the plan instead of failing on the worktree that is gone or on
// the branch it can no longer find, and leaves no branch behind.
TEST_F(PlanTools, AMergeKilledWhileTidyingUpIsFinishedByTheNextOne) {
  const std::string real_git = base::program_path("git").value_or("/usr/bin/git");
  const fs::path wrapper = dir_.path() / "gitwrap";
  const fs::path armed = dir_.path() / "kill-armed";
  // git that ends the server calling it once, at the step the test names,
  // and then does that step all the same.
  workflow_testing::write_script(wrapper / "git", "if [ -e '" + armed.string() +
                                                      "' ] && [ \"$1 $2\" = \"$KILL_AT\" ]; then\n  rm -f '" +
                                                      armed.string() + "'\n  kill -9 $PPID\nfi\nexec '" + real_git +
                                                      "' \"$@\"\n");
  for (const char* step : {"worktree remove", "branch -D"}) {
    SCOPED_TRACE(step);
    auto wrapped = env();
    wrapped["PATH"] = wrapper.string() + ":" + std::getenv("PATH");
    wrapped["KILL_AT"] = step;
    std::string id;
    {
      Server server(root(), home(), wrapped);
      id = plan_id_of(server.call("code_plan", {{"title", step}, {"sub_plans", json::array({{{"name", "first"}}, {{"name", "second"}}})}})
                          .text);
      for (const char* name : {"first", "second"}) {
        EXPECT_TRUE(server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", name}, {"prompt", "work"}, {"wait", true}}).ok);
        EXPECT_TRUE(server.call("code_plan_complete", {{"plan_id", id}, {"sub_plan", name}}).ok);
      }
      workflow_testing::write_file(armed, "");
      server.send_call("code_plan_merge", {{"plan_id", id}});
      EXPECT_TRUE(server.child().wait_exit(std::chrono::seconds(60)).has_value());
    }
    ASSERT_FALSE(fs::exists(armed));
    // git, left running, finishes the step on its own.
    ASSERT_TRUE(testing_support::eventually([&] { return !fs::exists(worktree("first")); }, std::chrono::seconds(60)));

    Server server(root(), home(), wrapped);
    Answer merged = server.call("code_plan_merge", {{"plan_id", id}});
    EXPECT_TRUE(merged.ok) << merged.text;
    EXPECT_EQ(merged.text, "Merged: second\nAlready merged: first\nPlan fully merged and complete.\n");
    EXPECT_TRUE(server.call("code_plan_status", {{"plan_id", id}}).text.starts_with("Plan: " + id + "  [Completed]\n"));
    EXPECT_EQ(git(root(), {"branch", "--list", "plan/*"}), "");
    EXPECT_FALSE(fs::exists(worktree("second")));
    EXPECT_EQ(git(root(), {"worktree", "list", "--porcelain"}).find("-plan-"), std::string::npos);
    EXPECT_TRUE(fs::exists(root() / "work-project-plan-first.txt"));
    EXPECT_TRUE(fs::exists(root() / "work-project-plan-second.txt"));
    git(root(), {"rm", "-q", "work-project-plan-first.txt", "work-project-plan-second.txt"});
    git(root(), {"-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "-m", "next round"});
  }
}

// The client closed (the server killed) while a waiting dispatch's agent
// works: the agent finishes on its own, and the sub-plan is settled by how
// it ended instead of being marked Failed for want of an exit code.
TEST_F(PlanTools, AWaitingDispatchWhoseServerDiesIsSettledByTheAgentsExit) {
  std::string id;
  {
    Server server(root(), home(), env());
    id = plan_id_of(server.call("code_plan", {{"title", "W"}, {"sub_plans", json::array({{{"name", "busy"}}})}}).text);
    server.send_call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", "busy"}, {"prompt", "hold"}, {"wait", true}});
    // Killed once the agent works and the plan names it (on a loaded
    // machine the agent can get that far before the server saves the plan).
    ASSERT_TRUE(testing_support::eventually(
        [&] {
          return fs::exists(records() / "project-plan-busy.held") &&
                 read_file(root() / ".cvn" / "plans" / (id + ".json")).find("\"dispatch_pid\"") != std::string::npos;
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(::kill(server.child().pid(), SIGKILL), 0);
    EXPECT_TRUE(server.child().wait_exit(std::chrono::seconds(60)).has_value());
  }
  workflow_testing::write_file(records() / "release", "");
  Server server(root(), home(), env());
  Answer waited = server.call("code_plan_wait", {{"plan_id", id}});
  EXPECT_NE(waited.text.find("  busy — Completed\n"), std::string::npos) << waited.text;
  const std::string status = server.call("code_plan_status", {{"plan_id", id}}).text;
  EXPECT_NE(status.find("  busy [Completed]"), std::string::npos) << status;
  EXPECT_NE(status.find("exit=0"), std::string::npos) << status;
  EXPECT_TRUE(server.call("code_plan_merge", {{"plan_id", id}}).ok);
  EXPECT_TRUE(fs::exists(root() / "work-project-plan-busy.txt"));
}

TEST_F(PlanTools, MergeRefusesASubPlanWhoseWorktreeHoldsUncommittedWork) {
  Server server(root(), home(), env());
  const std::string id = plan_id_of(
      server.call("code_plan", {{"title", "U"}, {"sub_plans", json::array({{{"name", "kept"}}, {{"name", "loose"}}})}})
          .text);
  ASSERT_FALSE(id.empty());
  for (const auto& [name, prompt] : {std::pair{"kept", "work"}, std::pair{"loose", "nocommit"}}) {
    ASSERT_TRUE(server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", name}, {"prompt", prompt}, {"wait", true}}).ok);
    ASSERT_TRUE(server.call("code_plan_complete", {{"plan_id", id}, {"sub_plan", name}}).ok);
  }
  // The trial sees only the branches: it names the work it cannot see
  // instead of calling the merge safe.
  Answer dry = server.call("code_plan_dry_merge", {{"plan_id", id}});
  EXPECT_EQ(dry.text, "DRY MERGE — plan " + id + "\n" + rule(34) + "\n  kept                 ok   clean\n" +
                          "  loose                ok   clean (1 uncommitted change(s) in its worktree are not in this "
                          "trial)\n" +
                          rule(34) +
                          "\nNo conflicts, but code_plan_merge will stop at loose: commit (or discard) the work left in "
                          "the worktree first.\n");
  // The committed sub-plan lands; the other one stops the merge with its
  // worktree, branch and file untouched, instead of a "Merged" whose
  // worktree removal threw the agent's work away. The error says what
  // landed before the stop: the user's branch has moved.
  Answer merged = server.call("code_plan_merge", {{"plan_id", id}});
  EXPECT_FALSE(merged.ok);
  EXPECT_EQ(merged.text, "Sub-plan 'loose' has 1 uncommitted change(s) in its worktree " + worktree("loose").string() +
                             ": ?? work-project-plan-loose.txt\nCommit them on branch plan/" + id +
                             "/loose (or discard them), then run code_plan_merge again. Nothing of 'loose' was merged "
                             "or removed.\nMerged by this call before it stopped: kept.");
  EXPECT_TRUE(fs::exists(root() / "work-project-plan-kept.txt"));
  EXPECT_EQ(read_file(worktree("loose") / "work-project-plan-loose.txt"), "work of project-plan-loose\n");
  EXPECT_NE(git(root(), {"branch", "--list", "plan/" + id + "/loose"}), "");
  const std::string status = server.call("code_plan_status", {{"plan_id", id}}).text;
  EXPECT_NE(status.find("  kept [Merged]"), std::string::npos) << status;
  EXPECT_NE(status.find("  loose [Completed]"), std::string::npos) << status;

  // Once the agent's work is committed the merge goes through.
  git(worktree("loose"), {"add", "-A"});
  git(worktree("loose"), {"-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "-m", "late commit"});
  EXPECT_EQ(server.call("code_plan_merge", {{"plan_id", id}}).text,
            "Merged: loose\nAlready merged: kept\nPlan fully merged and complete.\n");
  EXPECT_TRUE(fs::exists(root() / "work-project-plan-loose.txt"));
}

// An agent still running in its worktree keeps it, and its branch, through
// a delete: removed, the agent would go on in a folder that is gone. Once
// it has ended, its worktree is an ordinary one again.
TEST_F(PlanTools, DeleteKeepsTheWorktreeOfAnAgentStillRunning) {
  Server server(root(), home(), env());
  const std::string id = plan_id_of(
      server.call("code_plan", {{"title", "R"}, {"sub_plans", json::array({{{"name", "busy"}}, {{"name", "idle"}}})}})
          .text);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", "busy"}, {"prompt", "hold"}}).ok);
  ASSERT_TRUE(testing_support::eventually([&] { return fs::exists(records() / "project-plan-busy.held"); },
                                          std::chrono::seconds(60)));

  Answer deleted = server.call("code_plan_delete", {{"plan_id", id}});
  EXPECT_TRUE(deleted.ok);
  const std::string busy = worktree("busy").string();
  const std::string branch = "plan/" + id + "/busy";
  EXPECT_NE(deleted.text.find("\n  busy: worktree " + busy + " kept with branch " + branch + ": its agent (pid "),
            std::string::npos)
      << deleted.text;
  EXPECT_TRUE(fs::exists(worktree("busy") / "README.md"));
  EXPECT_FALSE(fs::exists(worktree("idle")));
  EXPECT_EQ(git(root(), {"branch", "--list", "plan/*"}), "+ " + branch + "\n");

  // The agent ends and commits on the branch that was kept for it.
  workflow_testing::write_file(records() / "release", "");
  ASSERT_TRUE(testing_support::eventually(
      [&] { return git(root(), {"log", "-1", "--format=%s", branch}) == "agent work\n"; }, std::chrono::seconds(60)));
}

// A status set by hand does not stop the agent: marked completed or failed
// while it still runs, its worktree is neither merged away nor deleted
// from under it.
TEST_F(PlanTools, AnAgentStillRunningUnderAStatusSetByHandKeepsItsWorktree) {
  Server server(root(), home(), env());
  const std::string id =
      plan_id_of(server.call("code_plan", {{"title", "H"}, {"sub_plans", json::array({{{"name", "busy"}}})}}).text);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", "busy"}, {"prompt", "hold"}}).ok);
  ASSERT_TRUE(testing_support::eventually([&] { return fs::exists(records() / "project-plan-busy.held"); },
                                          std::chrono::seconds(60)));
  const std::string busy = worktree("busy").string();
  const std::string branch = "plan/" + id + "/busy";
  const std::string head_before = git(root(), {"rev-parse", "HEAD"});

  ASSERT_TRUE(server.call("code_plan_set_status", {{"plan_id", id}, {"sub_plan", "busy"}, {"status", "completed"}}).ok);
  Answer merged = server.call("code_plan_merge", {{"plan_id", id}});
  EXPECT_FALSE(merged.ok);
  EXPECT_TRUE(merged.text.starts_with("Sub-plan 'busy' still has its agent (pid ")) << merged.text;
  EXPECT_NE(merged.text.find(" at work in its worktree " + busy + ". "), std::string::npos) << merged.text;
  EXPECT_EQ(git(root(), {"rev-parse", "HEAD"}), head_before);

  ASSERT_TRUE(server.call("code_plan_set_status", {{"plan_id", id}, {"sub_plan", "busy"}, {"status", "failed"}}).ok);
  Answer deleted = server.call("code_plan_delete", {{"plan_id", id}});
  EXPECT_TRUE(deleted.ok);
  EXPECT_NE(deleted.text.find("\n  busy: worktree " + busy + " kept with branch " + branch + ": its agent (pid "),
            std::string::npos)
      << deleted.text;
  EXPECT_TRUE(fs::exists(worktree("busy") / "README.md"));
  EXPECT_EQ(git(root(), {"branch", "--list", "plan/*"}), "+ " + branch + "\n");

  workflow_testing::write_file(records() / "release", "");
  ASSERT_TRUE(testing_support::eventually(
      [&] { return git(root(), {"log", "-1", "--format=%s", branch}) == "agent work\n"; }, std::chrono::seconds(60)));
}

// One agent per worktree: a second dispatch while the first agent runs is
// refused at once, waiting or not (it used to hang every plan tool until
// the first agent ended); once that agent is done the sub-plan takes one.
TEST_F(PlanTools, ASubPlanWhoseAgentRunsTakesNoSecondOne) {
  Server server(root(), home(), env());
  const std::string id =
      plan_id_of(server.call("code_plan", {{"title", "S"}, {"sub_plans", json::array({{{"name", "busy"}}})}}).text);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", "busy"}, {"prompt", "hold"}}).ok);
  ASSERT_TRUE(testing_support::eventually([&] { return fs::exists(records() / "project-plan-busy.held"); },
                                          std::chrono::seconds(60)));
  for (const bool wait : {false, true}) {
    Answer again = server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", "busy"}, {"prompt", "work"},
                                                      {"wait", wait}});
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.text.starts_with("sub_plan 'busy' already has an agent running (pid ")) << again.text;
  }
  workflow_testing::write_file(records() / "release", "");
  Answer waited = server.call("code_plan_wait", {{"plan_id", id}, {"timeout_secs", 60}, {"poll_secs", 2}});
  EXPECT_NE(waited.text.find("busy — Completed"), std::string::npos) << waited.text;
  EXPECT_TRUE(
      server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", "busy"}, {"prompt", "work"}, {"wait", true}}).ok);
}

// A waiting dispatch gives up at its time limit: the hung agent and what it
// started are stopped, the sub-plan is marked Failed and its log says why.
// A later run that succeeds lifts that failure; one that fails leaves the
// status as it was. A time limit that is no positive number runs nothing.
TEST_F(PlanTools, AWaitingDispatchStopsAHungAgentAtItsTimeLimit) {
  Server server(root(), home(), env());
  const std::string id =
      plan_id_of(server.call("code_plan", {{"title", "T"}, {"sub_plans", json::array({{{"name", "slow"}}})}}).text);
  ASSERT_FALSE(id.empty());
  auto dispatch = [&](const std::string& prompt, json timeout) {
    json arguments{{"plan_id", id}, {"sub_plan", "slow"}, {"prompt", prompt}, {"wait", true}};
    if (!timeout.is_null()) arguments["timeout_secs"] = timeout;
    return server.call("code_plan_dispatch", arguments);
  };
  auto status_of = [&] {
    return server.call("code_plan_wait", {{"plan_id", id}, {"timeout_secs", 0}}).text;
  };
  for (const json& bad : {json(0), json(-3)}) {
    Answer refused = dispatch("work", bad);
    EXPECT_FALSE(refused.ok) << bad.dump();
    EXPECT_EQ(refused.text, "'timeout_secs' must be a positive number of seconds") << bad.dump();
  }
  EXPECT_EQ(dispatch("work", "60").text, "Invalid 'timeout_secs' argument: expected a number, got string \"60\"");
  EXPECT_FALSE(fs::exists(records() / "project-plan-slow.argv"));

  const fs::path log = root() / ".cvn" / "dispatch-logs" / id / "slow.log";
  Answer stopped = dispatch("hang", 1.5);
  EXPECT_FALSE(stopped.ok);
  EXPECT_TRUE(stopped.text.starts_with("the agent in sub_plan 'slow' did not finish within the dispatch time limit of 1.5 s "
                                       "and was stopped (pid "))
      << stopped.text;
  EXPECT_NE(stopped.text.find("the sub-plan is marked Failed. Its log is " + log.string()), std::string::npos)
      << stopped.text;
  EXPECT_NE(status_of().find("  slow — Failed"), std::string::npos);
  EXPECT_TRUE(read_file(log).ends_with("\ncvn: the agent did not finish within the dispatch time limit of 1.5 s and was "
                                       "stopped\n"))
      << read_file(log);
  const std::string child = read_file(records() / "project-plan-slow.child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(testing_support::eventually(
      [&] { return !fs::exists("/proc/" + child.substr(0, child.find('\n'))); }, std::chrono::seconds(30)));

  Answer redone = dispatch("work", nullptr);
  EXPECT_TRUE(redone.ok) << redone.text;
  EXPECT_TRUE(redone.text.ends_with("\n\nExit code: 0\n\nSub-plan status: Failed → InProgress. Run "
                                    "code_plan_complete(plan_id, sub_plan) when its work is done."))
      << redone.text;
  EXPECT_NE(status_of().find("  slow — InProgress"), std::string::npos);
  Answer failed = dispatch("exit3", 30);
  EXPECT_TRUE(failed.text.ends_with("\n\nExit code: 3")) << failed.text;
  EXPECT_NE(status_of().find("  slow — InProgress"), std::string::npos);
  // An agent killed by a signal has no exit code, but its end must be told:
  // the answer used to stop after the agent's output, as if all went well.
  Answer crashed = dispatch("crash", 30);
  EXPECT_TRUE(crashed.ok) << crashed.text;
  EXPECT_TRUE(crashed.text.ends_with("{\"result\":\"done\"}\n\n\nExit code: -1 (the agent was ended by signal 9 "
                                     "(SIGKILL) before it finished; its worktree may hold partial work)"))
      << crashed.text;
  EXPECT_NE(status_of().find("  slow — InProgress"), std::string::npos);
}

// Deleting a plan tears its worktrees down, but not the work an agent left
// uncommitted in one: no branch or reflog holds it, so a forced removal
// would lose it for good. That worktree and its branch stay, named with
// what they hold. The clean one's worktree goes, but its branch, holding
// the agent's commit that was never merged, stays: deleted, that commit
// was gone with it.
TEST_F(PlanTools, DeleteKeepsAWorktreeThatHoldsUncommittedWork) {
  Server server(root(), home(), env());
  const std::string id = plan_id_of(
      server.call("code_plan", {{"title", "D"}, {"sub_plans", json::array({{{"name", "clean"}}, {{"name", "loose"}}})}})
          .text);
  ASSERT_FALSE(id.empty());
  for (const auto& [name, prompt] : {std::pair{"clean", "work"}, std::pair{"loose", "nocommit"}})
    ASSERT_TRUE(server.call("code_plan_dispatch", {{"plan_id", id}, {"sub_plan", name}, {"prompt", prompt}, {"wait", true}}).ok);
  workflow_testing::write_file(worktree("loose") / "src" / "app.py", "def run():\n    return 42\n");

  Answer deleted = server.call("code_plan_delete", {{"plan_id", id}});
  EXPECT_TRUE(deleted.ok);
  const std::string loose = worktree("loose").string();
  const std::string branch = "plan/" + id + "/loose";
  const std::string finished = "plan/" + id + "/clean";
  EXPECT_EQ(deleted.text, "Plan '" + id + "' deleted.\nWarnings (manual cleanup may be needed):\n  clean: branch " +
                              finished + " kept: it has 1 commit(s) that main does not. Merge it (git merge " +
                              finished + "), or delete it with `git branch -D " + finished + "`\n  loose: worktree " +
                              loose + " kept with branch " + branch +
                              ": it has 2 uncommitted change(s): M src/app.py, ?? work-project-plan-loose.txt. Commit "
                              "or discard them, then remove it with `git worktree remove " + loose +
                              "` and `git branch -D " + branch + "`\n");
  EXPECT_EQ(read_file(worktree("loose") / "work-project-plan-loose.txt"), "work of project-plan-loose\n");
  EXPECT_EQ(read_file(worktree("loose") / "src" / "app.py"), "def run():\n    return 42\n");
  EXPECT_EQ(git(root(), {"branch", "--list", "plan/*"}), "  " + finished + "\n+ " + branch + "\n");  // loose: checked out there
  EXPECT_EQ(git(root(), {"show", finished + ":work-project-plan-clean.txt"}), "work of project-plan-clean\n");
  EXPECT_FALSE(fs::exists(worktree("clean")));
  EXPECT_EQ(server.call("code_plan_status", {{"format", "json"}}).text, R"({"active":[],"archived":[]})");
}

TEST_F(PlanTools, UpdateAddsAndChangesSubPlansAndRefusesBadInput) {
  Server server(root(), home(), env());
  const std::string id =
      plan_id_of(server.call("code_plan", {{"sub_plans", json::array({{{"name", "a"}}})}}).text);
  EXPECT_EQ(server.call("code_plan_update",
                        {{"plan_id", id},
                         {"sub_plans", json::array({{{"name", "a"}, {"description", "new"}}, {{"name", "c"}}})}})
                .text,
            "Plan '" + id + "' updated:\n  updated: a\n  added: c\n");
  EXPECT_TRUE(fs::is_directory(worktree("c")));
  // A sub-plan left out of the list stays, and the answer says so.
  EXPECT_EQ(server.call("code_plan_update", {{"plan_id", id}, {"sub_plans", json::array({{{"name", "c"}}})}}).text,
            "Plan '" + id + "' updated:\n  updated: c\n  kept: a (not in the list; an update removes no sub-plan: "
            "code_plan_delete removes a whole plan)\n");
  EXPECT_TRUE(fs::is_directory(worktree("a")));
  const std::vector<std::pair<json, std::string>> cases{
      {{{"plan_id", id}}, "Missing 'sub_plans' array"},
      {{{"sub_plans", json::array()}}, "Missing 'plan_id'"},
      {{{"plan_id", id}, {"sub_plans", json::array({{{"name", "bad name"}}})}},
       "invalid character ' ' in name 'bad name'; only [A-Za-z0-9_-] allowed"},
      {{{"plan_id", id}, {"sub_plans", json::array({{{"name", "d"}, {"claimed_files", {"*.nothing"}}}})}},
       "glob pattern '*.nothing' matched zero files"},
      {{{"plan_id", id}, {"sub_plans", json::array({{{"name", "d"}, {"depends_on", {"d"}}}})}},
       "cycle detected: [\"d\"]"},
      {{{"plan_id", "../" + id}, {"sub_plans", json::array()}}, "plan '../" + id + "' not found"},
  };
  for (const auto& [arguments, text] : cases) EXPECT_EQ(server.call("code_plan_update", arguments).text, text);
  EXPECT_EQ(server.call("code_plan", {{"sub_plans", json::array({{{"name", "p"}, {"depends_on", {"q"}}}})}}).text,
            "'p' depends on unknown sub-plan 'q'");
  EXPECT_FALSE(fs::exists(worktree("p")));
  EXPECT_EQ(server.call("code_plan", {{"sub_plans", json::array({{{"name", "p"}}, {{"name", "p"}}})}}).text,
            "sub-plan name 'p' is given twice; each sub-plan needs a name of its own");
  EXPECT_FALSE(fs::exists(worktree("p")));
  // A misnamed field would leave the plan without the claims meant
  // (`files` for `claimed_files`): refused, and nothing is made. So is one
  // of the wrong shape, which the schema's check names.
  const std::vector<std::pair<json, std::string>> fields{
      {{{"name", "p"}, {"files", {"src/app.py"}}},
       "sub-plan 'p': unknown field 'files' (its fields: name, description, claimed_files, depends_on)"},
      {{{"name", "p"}, {"claimed_files", "src/app.py"}},
       "Invalid 'sub_plans[0].claimed_files' argument: expected an array, got string \"src/app.py\""},
  };
  for (const auto& [element, text] : fields) {
    SCOPED_TRACE(element.dump());
    EXPECT_EQ(server.call("code_plan", {{"sub_plans", json::array({element})}}).text, text);
    EXPECT_EQ(server.call("code_plan_update", {{"plan_id", id}, {"sub_plans", json::array({element})}}).text, text);
    EXPECT_FALSE(fs::exists(worktree("p")));
  }
}

}  // namespace
