// Books leaving and entering a repository: bundles with sidecars between
// two repositories, hostile sidecars refused with nothing written, and the
// git registry.
#include <gmock/gmock.h>

#include <fmt/format.h>

#include "backend/backend.h"
#include "books/book_store.h"
#include "books/qv_fixture.h"
#include "index/auto_index.h"
#include "index/quiet_index.h"
#include "support/scoped_env.h"

namespace {

using books_testing::git_in;
using books_testing::QvRepoTest;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

class QvShareTest : public QvRepoTest {
 protected:
  // A second clone of the first repository's main branch.
  fs::path other() const { return temp().path() / "other"; }
  void clone_other() { git_in(temp().path(), {"clone", "-q", repo().string(), other().string()}); }

  std::string save_feature() {
    git_in(repo(), {"checkout", "-q", "-b", "work"});
    commit("login.py", "def login():\n    return 1\n", "add login");
    auto saved = qv({"save"});
    EXPECT_EQ(saved.exit_code, 0) << saved.stderr_text;
    git_in(repo(), {"checkout", "-q", "main"});
    return stored().at(0).id;
  }
};

TEST_F(QvShareTest, PushAndPullBetweenTwoRepositories) {
  clone_other();
  const std::string id = save_feature();
  auto pushed = qv({"push", id, "--file", "share/login.corvelle"});
  EXPECT_EQ(pushed.exit_code, 1);  // the folder does not exist
  EXPECT_THAT(pushed.stderr_text, HasSubstr("git bundle create failed"));
  fs::create_directories(repo() / "share");
  pushed = qv({"push", id, "--file", "share/login.corvelle"});
  ASSERT_EQ(pushed.exit_code, 0) << pushed.stderr_text;
  EXPECT_EQ(pushed.stdout_text,
            "Pushed `Login Flow` \u2192 share/login.corvelle (+ share/login.corvelle.bundle). Share both; import "
            "with: cvn qv pull share/login.corvelle\n\n");
  auto sidecar = nlohmann::json::parse(base::read_file(repo() / "share" / "login.corvelle").value_or("{}"));
  EXPECT_EQ(sidecar["bundle"], "login.corvelle.bundle");

  const fs::path sidecar_path = repo() / "share" / "login.corvelle";
  auto dry = qv({"pull", sidecar_path.string()}, {}, std::nullopt, other());
  EXPECT_EQ(dry.stdout_text,
            "Bundle `Login Flow` (branch corvelle/login-flow): verified\nDry run \u2014 nothing changed. Re-run with "
            "--apply to import + merge.\n\n");
  EXPECT_TRUE(stored(other()).empty());
  auto applied = qv({"pull", sidecar_path.string(), "--apply"}, {}, std::nullopt, other());
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_THAT(applied.stdout_text, HasSubstr("Imported `Login Flow`.\nPull `Login Flow` (branch corvelle/login-flow):\n"));
  EXPECT_THAT(applied.stdout_text, HasSubstr("Applied \u2014 merged corvelle/login-flow."));
  // The feature's own new function is no missing dependency of it.
  EXPECT_EQ(stored(other()).at(0).symbols, std::vector<std::string>{"__login_py_function_login"});
  EXPECT_THAT(applied.stdout_text, ::testing::Not(HasSubstr("missing")));
  EXPECT_TRUE(fs::exists(other() / "login.py"));
  EXPECT_EQ(stored(other()).size(), 1u);

  // A bundle cut short in transfer passes `git bundle verify`, which reads
  // only its header: the dry run warns, the pull refuses before any fetch,
  // and neither a record nor a branch is left behind. A bundle that is gone
  // is refused alike.
  const fs::path bundle = repo() / "share" / "login.corvelle.bundle";
  const std::string whole = base::read_file(bundle).value_or("");
  fs::remove_all(other() / ".corvelle");
  git_in(other(), {"checkout", "-q", "main"});
  git_in(other(), {"branch", "-D", "corvelle/login-flow"});
  ASSERT_TRUE(base::write_file_atomically(bundle, whole.substr(0, whole.size() - 40)));
  dry = qv({"pull", sidecar_path.string()}, {}, std::nullopt, other());
  EXPECT_THAT(dry.stdout_text, HasSubstr("Bundle `Login Flow` (branch corvelle/login-flow): WARNING: " +
                                         sidecar_path.parent_path().string() +
                                         "/login.corvelle.bundle: its pack is cut short or damaged\n"));
  for (bool gone : {false, true}) {
    if (gone) fs::remove(bundle);
    auto failed = qv({"pull", sidecar_path.string(), "--apply"}, {}, std::nullopt, other());
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_THAT(failed.stderr_text, HasSubstr("the bundle cannot be imported; nothing changed"));
    EXPECT_THAT(failed.stderr_text, HasSubstr(gone ? "it cannot be read" : "its pack is cut short or damaged"));
    EXPECT_TRUE(stored(other()).empty());
    EXPECT_EQ(git_in(other(), {"branch", "--list", "corvelle/*"}), "");
  }
}

// An imported feature whose merge cannot run is not listed as present, and
// the user's file in its way is untouched; a second pull brings it in once
// the way is clear. A merge that stops on conflicts is under way: the book
// is present and the user finishes the merge.
TEST_F(QvShareTest, AnImportWhoseMergeCannotRunIsNotPresentUntilItIsMerged) {
  clone_other();
  const std::string id = save_feature();
  fs::create_directories(repo() / "share");
  ASSERT_EQ(qv({"push", id, "--file", "share/login.corvelle"}).exit_code, 0);
  const std::string sidecar = (repo() / "share" / "login.corvelle").string();

  ASSERT_TRUE(base::write_file_atomically(other() / "login.py", "# mine\n"));
  auto blocked = qv({"pull", sidecar, "--apply"}, {}, std::nullopt, other());
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_THAT(blocked.stderr_text, HasSubstr("git merge corvelle/login-flow failed, so nothing was merged"));
  EXPECT_THAT(blocked.stderr_text, HasSubstr("run: cvn qv pull " + id + " --apply"));
  EXPECT_EQ(base::read_file(other() / "login.py").value_or(""), "# mine\n");
  ASSERT_EQ(stored(other()).size(), 1u);
  EXPECT_EQ(stored(other()).at(0).state, books::State::RolledBack);

  fs::remove(other() / "login.py");
  auto again = qv({"pull", id, "--apply"}, {}, std::nullopt, other());
  ASSERT_EQ(again.exit_code, 0) << again.stderr_text;
  EXPECT_THAT(again.stdout_text, HasSubstr("Applied \u2014 merged corvelle/login-flow."));
  EXPECT_EQ(stored(other()).at(0).state, books::State::Present);
  EXPECT_TRUE(fs::exists(other() / "login.py"));

  // A clone whose own login.py conflicts with the feature's.
  const fs::path third = temp().path() / "third";
  git_in(temp().path(), {"clone", "-q", repo().string(), third.string()});
  commit("login.py", "def login():\n    return 2\n", "my login", third);
  auto conflicted = qv({"pull", sidecar, "--apply"}, {}, std::nullopt, third);
  EXPECT_EQ(conflicted.exit_code, 1);
  EXPECT_THAT(conflicted.stderr_text, HasSubstr("stopped on conflicts: resolve them and commit"));
  EXPECT_EQ(stored(third).at(0).state, books::State::Present);
}

// Dependencies are what the feature uses and does not define: here the
// helper its new function calls, from a file it also changed.
TEST_F(QvShareTest, PullRefusesOnlyWhatTheFeatureUsesAndTheRepositoryLacks) {
  testing_support::ScopedEnv env;
  env.set("HOME", home().string());
  env.set("CVN_CACHE_ROOT", (temp().path() / "cache").string());
  auto index = [&](const fs::path& root) {
    indexing::QUIET_INDEX = true;
    backend::WatchConfig config{.root = root};
    auto graph = backend::Backend::connect("datalog", root, config);
    ASSERT_TRUE(graph) << graph.error().message();
    ASSERT_TRUE(backend::auto_index(*graph, config));
  };
  const std::string util = "def helper():\n    return 1\n";
  commit("util.py", util, "util");
  clone_other();
  git_in(repo(), {"checkout", "-q", "-b", "work"});
  commit("util.py", util + "\n\ndef shout(text):\n    return text.upper()\n", "shout");
  commit("login.py", "from util import helper\n\n\ndef login():\n    return helper()\n", "login");
  ASSERT_EQ(qv({"save"}).exit_code, 0);
  ASSERT_EQ(qv({"push", "Login Flow", "--file", "f.corvelle"}).exit_code, 0);

  // The receiving repository has no helper any more.
  commit("util.py", "def other():\n    return 2\n", "no helper", other());
  index(other());
  auto refused = qv({"pull", (repo() / "f.corvelle").string(), "--apply"}, {}, std::nullopt, other());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.stderr_text, HasSubstr("cannot apply `Login Flow` \u2014 missing dependencies"));
  auto report = qv({"pull", "Login Flow"}, {}, std::nullopt, other());
  EXPECT_EQ(report.stdout_text,
            "Pull `Login Flow` (branch corvelle/login-flow):\n  ! 1 missing dependency symbol(s) not present here:\n"
            "    __util_py_function_helper\n\nDry run \u2014 nothing changed. Re-run with --apply to merge the feature "
            "branch.\n\n");
  EXPECT_FALSE(fs::exists(other() / "login.py"));

  // With the helper back, the feature's own new functions do not hold it up.
  commit("util.py", util, "helper back", other());
  index(other());
  auto applied = qv({"pull", "Login Flow", "--apply"}, {}, std::nullopt, other());
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_THAT(applied.stdout_text, HasSubstr("Applied \u2014 merged corvelle/login-flow."));
  EXPECT_TRUE(fs::exists(other() / "login.py"));
}

TEST_F(QvShareTest, HostileSidecarsAreRefusedWithNothingWritten) {
  clone_other();
  const std::string id = save_feature();
  ASSERT_EQ(qv({"push", id, "--file", "good.corvelle"}).exit_code, 0);
  const auto good = nlohmann::json::parse(base::read_file(repo() / "good.corvelle").value_or("{}"));
  struct Case {
    std::string field;
    nlohmann::json value;
    std::string names;
  };
  const std::vector<Case> cases{{"id", "../x", "`id`"},
                                {"branch", "-x", "`branch`"},
                                {"branch", "main", "`branch`"},
                                {"branch", "corvelle/a..b", "`branch`"},
                                {"head_ref", "--output=x", "`head_ref`"},
                                {"base_ref", "HEAD~1", "`base_ref`"},
                                {"bundle", "../good.corvelle.bundle", "`bundle`"}};
  for (const auto& c : cases) {
    auto doc = good;
    if (c.field == "bundle")
      doc["bundle"] = c.value;
    else
      doc["corvelle"][c.field] = c.value;
    const fs::path file = repo() / "hostile.corvelle";
    ASSERT_TRUE(base::write_file_atomically(file, doc.dump(2)));
    for (bool apply : {false, true}) {
      std::vector<std::string> args{"pull", file.string()};
      if (apply) args.push_back("--apply");
      auto run = qv(args, {}, std::nullopt, other());
      EXPECT_EQ(run.exit_code, 1) << c.field << " " << c.value;
      EXPECT_THAT(run.stderr_text, HasSubstr(c.names)) << c.field;
    }
    EXPECT_FALSE(fs::exists(other() / ".corvelle")) << c.field;
    EXPECT_FALSE(fs::exists(other() / "x")) << c.field;
    EXPECT_EQ(git_in(other(), {"branch", "--list", "corvelle/*"}), "") << c.field;
  }
  // A default file name that would land outside the folder asks for --file.
  auto book = stored().at(0);
  book.name = "../escape";
  ASSERT_TRUE(books::save_book(repo(), book));
  auto outside = qv({"push", book.id});
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_THAT(outside.stderr_text, HasSubstr("pass --file"));
  EXPECT_FALSE(fs::exists(temp().path() / "escape.corvelle.bundle"));
}

// A registry address holding a password is refused: it would be stored in
// the project's folder and shown by every message naming the remote. One
// stored before (or come with a clone) is shown with the password hidden.
TEST_F(QvShareTest, ARegistryPasswordIsNeitherStoredNorShown) {
  const std::string secret = "s3cr3tT0ken";
  auto refused = qv({"remote", "add", "https://alice:" + secret + "@127.0.0.1:1/hub.git"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.stderr_text, HasSubstr("the remote URL https://alice:***@127.0.0.1:1/hub.git holds a password"));
  EXPECT_THAT(refused.stderr_text + refused.stdout_text, Not(HasSubstr(secret)));
  EXPECT_FALSE(fs::exists(repo() / ".corvelle" / "remote.json"));
  // A user name alone, or git's short form, is no secret.
  EXPECT_EQ(qv({"remote", "add", "ssh://git@127.0.0.1:1/hub.git"}).exit_code, 0);
  EXPECT_EQ(qv({"remote", "add", "git@127.0.0.1:hub.git"}).exit_code, 0);

  ASSERT_TRUE(base::write_file_atomically(repo() / ".corvelle" / "remote.json",
                                          "{\"url\": \"https://alice:" + secret + "@127.0.0.1:1/hub.git\"}"));
  git_in(repo(), {"checkout", "-q", "-b", "work"});
  commit("a.py", "def a():\n    pass\n", "a");
  ASSERT_EQ(qv({"save", "--name", "MyFeature"}).exit_code, 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"remote", "list"},
                                               std::vector<std::string>{"remote", "push", "MyFeature"},
                                               std::vector<std::string>{"remote", "pull", "MyFeature"}}) {
    auto failed = qv(args);
    EXPECT_EQ(failed.exit_code, 1) << args[1];
    if (args[1] != "pull")  // the pull says only that the remote has no such feature
      EXPECT_THAT(failed.stderr_text, HasSubstr("https://alice:***@127.0.0.1:1/hub.git")) << failed.stderr_text;
    EXPECT_THAT(failed.stderr_text + failed.stdout_text, Not(HasSubstr(secret))) << args[1];
  }
}

TEST_F(QvShareTest, RegistryPublishTwiceForceAndANameUnlikeItsSlug) {
  const fs::path registry = temp().path() / "registry.git";
  git_in(temp().path(), {"init", "-q", "--bare", registry.string()});
  EXPECT_EQ(qv({"remote", "list"}).exit_code, 1);
  EXPECT_NE(qv({"remote", "add", "--", "-u"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(repo() / ".corvelle" / "remote.json"));
  EXPECT_EQ(qv({"remote", "add", "  " + registry.string() + "  "}).stdout_text,
            "Registry remote set to " + registry.string() + "\n");
  EXPECT_EQ(qv({"remote", "list"}).stdout_text, "No features found on the remote.\n");
  EXPECT_EQ(qv({"remote", "list", "--json"}).stdout_text, "[]\n");

  git_in(repo(), {"checkout", "-q", "-b", "work"});
  commit("a.py", "def a():\n    pass\n", "a");
  ASSERT_EQ(qv({"save", "--name", "MyFeature"}).exit_code, 0);
  const auto book = stored().at(0);
  EXPECT_EQ(book.branch, "corvelle/myfeature");
  auto first = qv({"remote", "push", "MyFeature"});
  ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
  EXPECT_EQ(first.stdout_text,
            fmt::format("Published `MyFeature` \u2192 {} (branch corvelle/myfeature + meta)\n", registry.string()));
  const std::string meta1 = git_in(registry, {"rev-parse", "refs/corvelle-meta/MyFeature"});
  ASSERT_EQ(qv({"remote", "push", book.id}).exit_code, 0);
  const std::string meta2 = git_in(registry, {"rev-parse", "refs/corvelle-meta/MyFeature"});
  EXPECT_NE(meta1, meta2);
  EXPECT_EQ(git_in(registry, {"rev-parse", meta2 + "^"}), meta1);

  // Another book under the same name: refused without --force.
  auto impostor = book;
  impostor.id = "qv_deadbeef";
  ASSERT_TRUE(books::save_book(repo(), impostor));
  fs::remove(repo() / ".corvelle" / (book.id + ".json"));
  auto refused = qv({"remote", "push", "qv_deadbeef"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.stderr_text,
              HasSubstr("remote already has a DIFFERENT feature named `MyFeature` (id Some(\"" + book.id + "\"))"));
  EXPECT_EQ(git_in(registry, {"rev-parse", "refs/corvelle-meta/MyFeature"}), meta2);
  ASSERT_EQ(qv({"remote", "push", "qv_deadbeef", "--force"}).exit_code, 0);
  EXPECT_EQ(git_in(registry, {"rev-parse", "refs/corvelle-meta/MyFeature^"}), meta2);

  // Pulled into a fresh clone: the descriptor's branch comes along although
  // the name is not its slug.
  clone_other();
  ASSERT_EQ(qv({"remote", "add", registry.string()}, {}, std::nullopt, other()).exit_code, 0);
  auto search = qv({"remote", "search", "feat"}, {}, std::nullopt, other());
  EXPECT_EQ(search.stdout_text, fmt::format("{:<24} {:<14} Adds login.\n\n", "MyFeature", "qv_deadbeef"));
  auto pulled = qv({"remote", "pull", "MyFeature"}, {}, std::nullopt, other());
  ASSERT_EQ(pulled.exit_code, 0) << pulled.stderr_text;
  EXPECT_EQ(pulled.stdout_text,
            "Registered `MyFeature` (qv_deadbeef) \u2014 Adds login.. Apply it with: cvn qv pull MyFeature --apply\n");
  EXPECT_EQ(git_in(other(), {"rev-parse", "corvelle/myfeature"}), book.head_ref);
  // This clone's HEAD holds the branch already: present here too. A clone
  // of main registers it as not present until a pull applies it.
  EXPECT_EQ(stored(other()).at(0).state, books::State::Present);
  const fs::path third = temp().path() / "third";
  git_in(temp().path(), {"clone", "-q", "-b", "main", repo().string(), third.string()});
  ASSERT_EQ(qv({"remote", "add", registry.string()}, {}, std::nullopt, third).exit_code, 0);
  ASSERT_EQ(qv({"remote", "pull", "MyFeature"}, {}, std::nullopt, third).exit_code, 0);
  EXPECT_EQ(stored(third).at(0).state, books::State::RolledBack);
  EXPECT_FALSE(fs::exists(third / "a.py"));
  auto applied = qv({"pull", "MyFeature", "--apply"}, {}, std::nullopt, third);
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_EQ(stored(third).at(0).state, books::State::Present);
  EXPECT_TRUE(fs::exists(third / "a.py"));
  auto missing = qv({"remote", "pull", "nothing"}, {}, std::nullopt, other());
  EXPECT_THAT(missing.stderr_text, HasSubstr("no feature `nothing` on the remote (try: cvn qv remote search)"));
  // The id the listing shows beside the name finds the book too.
  auto by_id = qv({"remote", "pull", "qv_deadbeef"}, {}, std::nullopt, other());
  ASSERT_EQ(by_id.exit_code, 0) << by_id.stderr_text;
  EXPECT_THAT(by_id.stdout_text, HasSubstr("Registered `MyFeature` (qv_deadbeef)"));
  EXPECT_THAT(by_id.stdout_text, HasSubstr("Apply it with: cvn qv pull qv_deadbeef --apply"));

  // A name with spaces is published under its slug and keeps its label.
  commit("b.py", "def b():\n    pass\n", "b");
  ASSERT_EQ(qv({"save", "--name", "Login Rate Limit"}).exit_code, 0);
  auto spaced = qv({"remote", "push", "Login Rate Limit"});
  ASSERT_EQ(spaced.exit_code, 0) << spaced.stderr_text;
  EXPECT_EQ(spaced.stdout_text, fmt::format("Published `Login Rate Limit` \u2192 {} (branch corvelle/login-rate-limit + meta)\n",
                                            registry.string()));
  git_in(registry, {"rev-parse", "--verify", "refs/corvelle-meta/login-rate-limit"});
  EXPECT_THAT(qv({"remote", "list"}, {}, std::nullopt, other()).stdout_text, HasSubstr("Login Rate Limit "));
  auto by_label = qv({"remote", "pull", "Login Rate Limit"}, {}, std::nullopt, other());
  ASSERT_EQ(by_label.exit_code, 0) << by_label.stderr_text;
  EXPECT_THAT(by_label.stdout_text, HasSubstr("Registered `Login Rate Limit` ("));
  // Quoted: unquoted, the command shown handed each word to qv pull apart.
  EXPECT_THAT(by_label.stdout_text, HasSubstr("Apply it with: cvn qv pull 'Login Rate Limit' --apply"));
  auto by_slug = qv({"remote", "pull", "login-rate-limit"}, {}, std::nullopt, other());
  ASSERT_EQ(by_slug.exit_code, 0) << by_slug.stderr_text;
  books::Corvelle spaced_book;
  for (const auto& b : stored())
    if (b.name == "Login Rate Limit") spaced_book = b;
  EXPECT_THAT(by_slug.stdout_text, HasSubstr("Apply it with: cvn qv pull " + spaced_book.id + " --apply"));
  EXPECT_EQ(git_in(other(), {"rev-parse", "corvelle/login-rate-limit"}), spaced_book.head_ref);

  // A remote.json that arrived with a clone and names an option is refused.
  ASSERT_TRUE(base::write_file_atomically(other() / ".corvelle" / "remote.json", R"({"url": "--upload-pack=touch x"})"));
  auto option = qv({"remote", "list"}, {}, std::nullopt, other());
  EXPECT_EQ(option.exit_code, 1);
  EXPECT_THAT(option.stderr_text, HasSubstr("begins with \"-\""));
}

}  // namespace

// A project that commits its `.cvn.json` and `.cvnignore`, pulled into a
// checkout made before they were: opening the graph there makes both, and
// untracked they would stand in the merge's way ("untracked working tree
// files would be overwritten"). The project's own copies arrive; a copy
// the user wrote is never removed to make room.
TEST_F(QvShareTest, PullOfAFeatureThatCommitsTheProjectFilesIntoACheckoutWithoutThem) {
  clone_other();
  git_in(repo(), {"checkout", "-q", "-b", "work"});
  const std::string config =
      R"({"name": "shared", "graph_name": "shared", "exclude_paths": ["build"], "backend": "local"})";
  commit(".cvn.json", config, "project config");
  commit(".cvnignore", "build/\n", "ignore file");
  commit("login.py", "def login():\n    return 1\n", "add login");
  ASSERT_EQ(qv({"save"}).exit_code, 0);
  git_in(repo(), {"checkout", "-q", "main"});
  ASSERT_EQ(qv({"push", "Login Flow", "--file", "f.corvelle"}).exit_code, 0);
  const std::string sidecar = (repo() / "f.corvelle").string();

  // A configuration the user wrote in the checkout is theirs: the merge is
  // refused as git refuses it, and the file stays as it was.
  const std::string own = R"({"name": "mine", "graph_name": "mine"})";
  ASSERT_TRUE(base::write_file_atomically(other() / ".cvn.json", own));
  auto refused = qv({"pull", sidecar, "--apply"}, {}, std::nullopt, other());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.stderr_text, HasSubstr("untracked working tree files would be overwritten"));
  EXPECT_EQ(base::read_file(other() / ".cvn.json").value_or(""), own);
  EXPECT_FALSE(fs::exists(other() / "login.py"));

  // The files cvn made itself (here by a dry run of the book imported
  // above, which opens the graph) give way.
  fs::remove(other() / ".cvn.json");
  auto dry = qv({"pull", "Login Flow"}, {}, std::nullopt, other());
  ASSERT_EQ(dry.exit_code, 0) << dry.stderr_text;
  ASSERT_TRUE(fs::exists(other() / ".cvn.json"));
  auto applied = qv({"pull", sidecar, "--apply"}, {}, std::nullopt, other());
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_THAT(applied.stdout_text, HasSubstr("Applied \u2014 merged corvelle/login-flow."));
  EXPECT_EQ(base::read_file(other() / ".cvn.json").value_or(""), config);
  EXPECT_EQ(base::read_file(other() / ".cvnignore").value_or(""), "build/\n");
  EXPECT_TRUE(fs::exists(other() / "login.py"));
  EXPECT_EQ(git_in(other(), {"status", "--porcelain", "--untracked-files=no"}), "");
}
