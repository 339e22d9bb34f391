/*
 * Checks the gate that finds conflicts between two branches which git itself could merge: one side
 * changes a function's contract while the other still calls the prior form, or both change it in
 * different ways. The table tests write small Python files on two branches cut from main, hand the
 * branch names to `conductor::semantic_conflicts` and compare the whole list of conflicts. A fake
 * lister reads changed contracts from `def` lines; one test uses the production lister instead.
 * The fixture points temporary and cache folders into the test's own repository folder, so
 * leftovers can be looked for after a run. The last test needs no repository and checks the list
 * and text helpers.
 */
#include "conductor/premerge_gate.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "conductor/contract_lister.h"
#include "conductor/git_helpers.h"
#include "plan/git_repo.h"
#include "support/scoped_env.h"

namespace {

using plan_testing::GitRepo;
namespace fs = std::filesystem;
using conductor::ConflictKind;
using conductor::ConflictSeverity;
using conductor::SemanticConflict;

// Stands in for the pull-request analysis: a Python function whose "def"
// line a diff removes had its contract changed (or was removed).
base::Result<std::vector<conductor::ChangedContract>> def_line_lister(const fs::path& folder, std::string_view base,
                                                                      std::string_view head) {
  // `-U0` drops the context lines, leaving headers and changed lines. The two dots compare the two
  // commits directly, so the caller chooses which commit counts as the earlier state.
  auto diff = conductor::run_git(folder, {"diff", "-U0", std::string(base) + ".." + std::string(head)});
  if (!diff || !diff->success()) return base::fail("git diff failed");
  std::vector<conductor::ChangedContract> found;
  std::set<std::string> added, seen;
  // Group 1 is the sign and group 2 the name. `def` must follow the sign at once, so an indented
  // method such as `-    def f(self)` does not match, nor does a `--- a/lib.py` header.
  static const std::regex def(R"(^([-+])def (\w+)\()");
  std::smatch m;
  // All added names are gathered before any removal is judged, because a diff prints `-def f(a):`
  // ahead of `+def f(a, b):`. In a single pass `added` would still lack `f` at its removal, and a
  // changed signature would be listed as "removed".
  for (const auto& line : conductor::split_git_lines(diff->stdout_text)) {
    if (std::regex_search(line, m, def) && m[1] == "+") added.insert(m[2]);
  }
  for (const auto& line : conductor::split_git_lines(diff->stdout_text)) {
    // The insert comes last in the condition, so a name is marked as seen just when a removal of
    // it is found. A second removed `def` of the same name, in another file for example, adds no
    // second entry.
    if (std::regex_search(line, m, def) && m[1] == "-" && seen.insert(m[2]).second) {
      found.push_back({m[2], added.contains(m[2]) ? "signature_changed" : "removed"});
    }
  }
  return found;
}

// Callers of f in the file that defines it (the indexer links calls within
// a file as it writes it).
std::string with_callers(const std::string& lib, int n) {
  // The running number keeps the callers' names apart: n = 2 appends `use_0` and `use_1`, each
  // calling `f(1)`, while n = 0 returns `lib` as it is. Calls are therefore always in the
  // one-argument form, whatever `lib` defines.
  std::string text = lib;
  for (int i = 0; i < n; ++i) text += "\n\ndef use_" + std::to_string(i) + "():\n    return f(1)\n";
  return text;
}

// Gives a test a repository whose main holds `f` and `g`, with scratch space inside `repo_`'s
// temporary folder. `repo_` is declared first and so destroyed last, after `env_`, whose variables
// name paths in that folder.
class GateTest : public ::testing::Test {
 protected:
  GateTest() {
    tmp_ = repo_.temp() / "tmp";
    cache_ = repo_.temp() / "cache";
    // `expect_nothing_left` iterates over this folder, and a directory iterator throws when its
    // folder is missing. The cache folder is not made here, which is why its `projects` folder is
    // tested for existence first.
    fs::create_directories(tmp_);
    env_.set("TMPDIR", tmp_.string());
    env_.set("CVN_CACHE_ROOT", cache_.string());
    env_.set("CV_EMBED_PROVIDER", "none");
    repo_.write("lib.py", "def f(a):\n    return a\n\n\ndef g(a):\n    return a\n");
    repo_.commit_all("lib");
  }

  // Every scratch checkout and its graph folder are gone again.
  void expect_nothing_left() {
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("cvn-conductor-")) << entry.path();
    }
    if (fs::exists(cache_ / "projects")) {
      for (const auto& entry : fs::directory_iterator(cache_ / "projects")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("cvn-conductor-")) << entry.path();
      }
    }
    // The tests using this fixture add no worktree themselves, so an entry here is a scratch
    // checkout still registered with git even if its folder is gone. The main checkout is not part
    // of the list.
    EXPECT_TRUE(conductor::list_worktrees(repo_.root())->empty());
  }

  // The names are passed on as given, since the expected reasons quote them: `base` and `head` in
  // the texts are the branch names of the tests, not fixed words.
  base::Result<conductor::SemanticConflictReport> check(const std::string& base, const std::string& head) {
    return conductor::semantic_conflicts(repo_.root(), base, head, def_line_lister);
  }

  GitRepo repo_;
  testing_support::ScopedEnv env_;
  fs::path tmp_, cache_;
};

TEST_F(GateTest, CasesOfTheGate) {
  struct Case {
    std::string name;
    std::string base_lib, head_lib;  // empty: unchanged on that side
    // Callers appended to that side's lib.py. Main has none, so a caller counted in a reason was
    // added by the branch itself.
    int base_callers = 0, head_callers = 0;
    std::vector<SemanticConflict> expected;
  };
  const std::string original = "def f(a):\n    return a\n\n\ndef g(a):\n    return a\n";
  const std::string two_args = "def f(a, b):\n    return a\n\n\ndef g(a):\n    return a\n";
  const std::string three_args = "def f(a, b, c):\n    return a\n\n\ndef g(a):\n    return a\n";
  const std::string without_f = "def g(a):\n    return a\n";
  // Severity follows the callers on the side that did not change `f`: none gives no conflict, one
  // or two give Med, three give High. Two different changes are High and yield a single
  // DivergentContract entry, with no BrokenCaller beside it although both sides have two callers.
  // The same change on both sides is no conflict at all.
  std::vector<Case> cases = {
      {"two callers of the prior form", "", two_args, 2, 0,
       {{"f", ConflictKind::BrokenCaller, ConflictSeverity::Med,
         "`f` contract changed in `head`; `base` has 2 caller(s) of the prior form"}}},
      {"three callers", "", two_args, 3, 0,
       {{"f", ConflictKind::BrokenCaller, ConflictSeverity::High,
         "`f` contract changed in `head`; `base` has 3 caller(s) of the prior form"}}},
      {"no callers", "", two_args, 0, 0, {}},
      {"base side changed, head calls", two_args, "", 0, 1,
       {{"f", ConflictKind::BrokenCaller, ConflictSeverity::Med,
         "`f` contract changed in `base`; `head` has 1 caller(s) of the prior form"}}},
      {"divergent changes", two_args, three_args, 2, 2,
       {{"f", ConflictKind::DivergentContract, ConflictSeverity::High,
         "both `base` and `head` changed the contract of `f` divergently"}}},
      {"identical changes", two_args, two_args, 2, 2, {}},
      {"removed function", "", without_f, 1, 0,
       {{"f", ConflictKind::BrokenCaller, ConflictSeverity::Med,
         "`f` contract changed in `head`; `base` has 1 caller(s) of the prior form"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `-B` resets a branch that exists already, so a case starts from main and not from the
    // commits the case before it left on `base` and `head`.
    repo_.git({"checkout", "-q", "-B", "base", "main"});
    repo_.write("lib.py", with_callers(c.base_lib.empty() ? original : c.base_lib, c.base_callers));
    repo_.write("side.txt", c.name);  // every side makes a commit
    repo_.commit_all("base side");
    repo_.git({"checkout", "-q", "-B", "head", "main"});
    // The head side needs no extra file: in each case its lib.py differs from main's, by the `def`
    // line of `f`, by its removal or by an added caller.
    repo_.write("lib.py", with_callers(c.head_lib.empty() ? original : c.head_lib, c.head_callers));
    repo_.commit_all("head side");
    repo_.git({"checkout", "-q", "main"});

    auto report = check("base", "head");
    ASSERT_TRUE(report) << report.error().message();
    // Both branches were cut from main's tip, so their merge base must be exactly that commit,
    // reported by its full id.
    EXPECT_EQ(report->base, *conductor::rev_parse(repo_.root(), "main"));
    EXPECT_EQ(report->conflicts, c.expected);
    expect_nothing_left();
  }
}

// A caller comes out of a clean merge as the calling side wrote it when it
// edited it, and otherwise as the changing side left it. So the callers the
// changing side updated are no conflict for a branch that left them alone,
// while callers nobody updated, new callers and rewritten old ones are.
TEST_F(GateTest, CallersTheChangingSideUpdatedAreNoConflict) {
  // The callers are committed to main before branching, so both sides inherit them and the test
  // can tell inherited callers from edited or new ones.
  const std::string original = with_callers("def f(a):\n    return a\n", 3);
  repo_.write("lib.py", original);
  repo_.commit_all("three callers of f");
  std::string updated = with_callers("def f(a, b):\n    return a\n", 3);
  // The search resumes at the replaced spot. `f(1, 0)` does not contain `f(1)`, so the loop moves
  // on to the next caller and ends after the third.
  for (auto at = updated.find("f(1)"); at != std::string::npos; at = updated.find("f(1)", at))
    updated.replace(at, 4, "f(1, 0)");
  std::string rewritten = original;
  // `rfind` picks the last caller, `use_2`, and 11 is the length of `return f(1)`. The new body
  // still passes one argument, so it is an edit that keeps the old form.
  rewritten.replace(rewritten.rfind("return f(1)"), 11, "return f(2) + 1");
  const std::string new_caller = "from lib import f\n\n\ndef use():\n    return f(1)\n";
  // The reason names `sig` as the changing side and `other` as the calling one whichever is passed
  // first, so one expected list serves both orders below.
  auto conflict = [](ConflictSeverity severity, int callers) {
    return SemanticConflict{"f", ConflictKind::BrokenCaller, severity,
                            "`f` contract changed in `sig`; `other` has " + std::to_string(callers) +
                                " caller(s) of the prior form"};
  };
  struct Case {
    std::string name;
    std::string sig_lib;
    std::map<std::string, std::string> other_files;
    std::vector<SemanticConflict> expected;
  };
  // With the callers updated on `sig`, just what `other` wrote counts: `use` in caller.py, or the
  // rewritten `use_2`, one caller and so Med. Left alone, all three inherited callers break, which
  // is High. When `sig` deletes them along with `f`, nobody is left to break.
  std::vector<Case> cases = {
      {"callers updated, a document changed", updated, {{"README.md", "notes\n"}}, {}},
      {"callers updated, a new caller elsewhere", updated, {{"caller.py", new_caller}},
       {conflict(ConflictSeverity::Med, 1)}},
      {"callers updated, one rewritten in the old form", updated, {{"lib.py", rewritten}},
       {conflict(ConflictSeverity::Med, 1)}},
      {"callers left as they were", with_callers("def f(a, b):\n    return a\n", 3), {{"README.md", "notes\n"}},
       {conflict(ConflictSeverity::High, 3)}},
      {"callers removed with f", "def g(a):\n    return a\n", {{"README.md", "notes\n"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.git({"checkout", "-q", "-B", "sig", "main"});
    repo_.write("lib.py", c.sig_lib);
    repo_.commit_all("f changed");
    repo_.git({"checkout", "-q", "-B", "other", "main"});
    for (const auto& [file, text] : c.other_files) repo_.write(file, text);
    repo_.commit_all("other side");
    repo_.git({"checkout", "-q", "main"});
    for (const auto& [base, head] : {std::pair{"sig", "other"}, std::pair{"other", "sig"}}) {
      auto report = check(base, head);
      ASSERT_TRUE(report) << report.error().message();
      EXPECT_EQ(report->conflicts, c.expected) << base << " vs " << head;
    }
    expect_nothing_left();
  }
}

// A changed function whose name an unchanged method of another file shares
// (listed before it in the graph) is weighed by its own text, through the
// production lister and the command line's gate alike.
TEST_F(GateTest, AChangedFunctionIsWeighedByItsOwnTextWhenAnotherSymbolSharesItsName) {
  repo_.write("a_client.py", "class Client:\n    def f(self, a):\n        return a\n");
  repo_.commit_all("a method named f");
  repo_.git({"checkout", "-q", "-b", "head"});
  repo_.write("lib.py", "def f(a, b):\n    return a\n\n\ndef g(a):\n    return a\n");
  repo_.commit_all("f takes two");
  repo_.git({"checkout", "-q", "-b", "base", "main"});
  // The caller sits in a file of its own, so this side leaves lib.py untouched and the change of
  // `f` is the other side's alone.
  repo_.write("caller.py", "from lib import f\n\n\ndef use():\n    return f(1)\n");
  repo_.commit_all("a caller of the prior form");
  repo_.git({"checkout", "-q", "main"});

  // `check` would use the fake lister, which never looks at indented methods. The shared name
  // matters to the production lister, so the gate is called directly.
  auto report = conductor::semantic_conflicts(repo_.root(), "base", "head", conductor::default_contract_lister());
  ASSERT_TRUE(report) << report.error().message();
  ASSERT_EQ(report->conflicts.size(), 1u) << conductor::ci_report_json(*report, false);
  EXPECT_EQ(report->conflicts[0].symbol, "f");
  EXPECT_EQ(report->conflicts[0].kind, ConflictKind::BrokenCaller);
  // The comparison stops before the number of callers, so this test fixes which side changed and
  // which one calls, not the count.
  EXPECT_TRUE(report->conflicts[0].reason.starts_with("`f` contract changed in `head`; `base` has "))
      << report->conflicts[0].reason;
  expect_nothing_left();
}

TEST_F(GateTest, SameCommitUnrelatedHistoriesAndBadRevisions) {
  auto same = check("main", "main");
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_TRUE(same->conflicts.empty());
  EXPECT_EQ(same->base, *conductor::rev_parse(repo_.root(), "main"));
  EXPECT_EQ(conductor::ci_report_json(*same, false), "No semantic conflicts (base " + same->base.substr(0, 8) + ").");

  // An orphan branch starts without a parent commit and so shares no ancestor with main. No merge
  // base exists, and the gate must return an error, not an empty report that would read as no
  // conflicts.
  repo_.git({"checkout", "-q", "--orphan", "other"});
  repo_.write("lib.py", "def f(x, y):\n    return x\n");
  repo_.commit_all("unrelated");
  repo_.git({"checkout", "-q", "main"});
  auto unrelated = check("main", "other");
  ASSERT_FALSE(unrelated);
  EXPECT_TRUE(unrelated.error().message().starts_with("git merge-base ")) << unrelated.error().message();

  // A revision starting with a dash could be taken for an option by git. It must end in an error
  // that names the revision and the repository.
  auto option = check("-x", "main");
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error().message(), "git rev-parse -x failed in " + repo_.root().string());
  EXPECT_FALSE(check("main", "no-such-branch"));
  expect_nothing_left();
}

// The gate may start its graphs from the repository's own graph: one
// indexed from a working tree that matches neither side (another form of
// `f`, more callers, an untracked caller since deleted) must leave no trace
// in any report.
TEST_F(GateTest, AStaleRepositoryGraphNeverReachesAReport) {
  struct Case {
    std::string name;
    std::string base_lib, head_lib;
    std::vector<SemanticConflict> expected;
  };
  const std::string original = "def f(a):\n    return a\n\n\ndef g(a):\n    return a\n";
  const std::string two_args = "def f(a, b):\n    return a\n\n\ndef g(a):\n    return a\n";
  const std::string three_args = "def f(a, b, c):\n    return a\n\n\ndef g(a):\n    return a\n";
  const std::string without_f = "def g(a):\n    return a\n";
  // None of the expected counts is 5, 3 or 8, the numbers the stale graph could contribute, so
  // callers leaking from it would change a reason. In the case without callers they would turn an
  // empty list into a conflict.
  std::vector<Case> cases = {
      {"head changed f, base calls twice", with_callers(original, 2), with_callers(two_args, 0),
       {{"f", ConflictKind::BrokenCaller, ConflictSeverity::Med,
         "`f` contract changed in `head`; `base` has 2 caller(s) of the prior form"}}},
      {"no callers on either side", original, two_args, {}},
      {"base changed f, head calls once", with_callers(two_args, 0), with_callers(original, 1),
       {{"f", ConflictKind::BrokenCaller, ConflictSeverity::Med,
         "`f` contract changed in `base`; `head` has 1 caller(s) of the prior form"}}},
      {"divergent", with_callers(two_args, 1), with_callers(three_args, 1),
       {{"f", ConflictKind::DivergentContract, ConflictSeverity::High,
         "both `base` and `head` changed the contract of `f` divergently"}}},
      {"identical", with_callers(two_args, 1), with_callers(two_args, 1), {}},
      {"head removed f", with_callers(original, 1), without_f,
       {{"f", ConflictKind::BrokenCaller, ConflictSeverity::Med,
         "`f` contract changed in `head`; `base` has 1 caller(s) of the prior form"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.git({"checkout", "-q", "-B", "base", "main"});
    repo_.write("lib.py", c.base_lib);
    // In the case without callers base_lib equals main's lib.py, and this file is what gives the
    // base side something to commit.
    repo_.write("side.txt", c.name);
    repo_.commit_all("base side");
    repo_.git({"checkout", "-q", "-B", "head", "main"});
    repo_.write("lib.py", c.head_lib);
    repo_.commit_all("head side");
    repo_.git({"checkout", "-q", "main"});

    // The working tree the repository's graph is indexed from: a fourth form
    // of f with five callers, and an untracked file with three more.
    repo_.write("lib.py", with_callers("def f(a, b, c, d):\n    return a\n", 5));
    repo_.write("extra.py", with_callers("def f(z):\n    return z\n", 3));
    {
      // The inner block destroys the opened graph before `check` runs, so the gate meets a stored
      // graph that this test no longer holds open.
      auto indexed = conductor::open_worktree_graph({"repo", repo_.root(), "", false});
      ASSERT_TRUE(indexed) << indexed.error().message();
    }
    // The untracked file has to be deleted by hand, as the checkout below restores lib.py alone.
    // After both steps the stale forms live on in the repository's graph and nowhere in the
    // working tree.
    fs::remove(repo_.root() / "extra.py");
    repo_.git({"checkout", "-q", "--", "lib.py"});

    auto report = check("base", "head");
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->conflicts, c.expected);
    expect_nothing_left();
  }
}

TEST(GateTexts, DedupThresholdsAndWorktreeReport) {
  std::vector<SemanticConflict> list = {
      {"f", ConflictKind::DivergentContract, ConflictSeverity::High, "a"},
      {"f", ConflictKind::BrokenCaller, ConflictSeverity::Med, "b"},
      {"f", ConflictKind::DivergentContract, ConflictSeverity::High, "c"},
      {"g", ConflictKind::BrokenCaller, ConflictSeverity::Med, "d"},
  };
  // The third entry repeats the symbol and kind of the first and is dropped although its reason
  // differs; the first one stays. `b` survives because its kind differs, leaving a, b, d in their
  // old order.
  conductor::dedup_conflicts(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].reason, "d");
  EXPECT_EQ(conductor::conflicts_at_least(list, ConflictSeverity::Low).size(), 3u);
  auto high = conductor::conflicts_at_least(list, ConflictSeverity::High);
  ASSERT_EQ(high.size(), 1u);
  EXPECT_EQ(high[0]->reason, "a");

  EXPECT_EQ(conductor::format_worktree_conflicts({}), "No semantic conflicts with other worktrees.");
  // `agent/a` has no conflicts: it counts among the two comparisons but gets no section of its
  // own. The 40-character base of `agent/b` is cut to eight characters in the heading.
  std::vector<conductor::WorktreeConflictReport> reports = {
      {"agent/a", "abc", {}},
      {"agent/b", std::string(40, 'e'), {list[1], list[2]}},
  };
  EXPECT_EQ(conductor::format_worktree_conflicts(reports),
            "2 semantic conflict(s) across 2 comparison(s):\n"
            "vs agent/b (base eeeeeeee):\n"
            "  [Med] f \u2014 b\n"
            "  [Med] g \u2014 d\n");
}

}  // namespace
