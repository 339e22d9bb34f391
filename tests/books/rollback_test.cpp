// Rollback on an indexed git repository: a feature that changed existing
// functions and added new ones comes out leaving exactly the code from
// before it; the impact report (safe, break, cascade); definitions edited
// since the save kept; a result that would not parse, a book without its
// commits and an unwritable file refused with nothing changed.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include "backend/backend.h"
#include "base/atomic_file.h"
#include "base/process.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "books/qv_fixture.h"
#include "books/rollback.h"
#include "index/auto_index.h"
#include "index/quiet_index.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using books_testing::git_in;
using ::testing::HasSubstr;
using ::testing::Not;

// Indexes `root` into the store the built cvn reads (same HOME and cache).
void index_project(const fs::path& root) {
  indexing::QUIET_INDEX = true;
  backend::WatchConfig config{.root = root};
  auto graph = backend::Backend::connect("datalog", root, config);
  ASSERT_TRUE(graph) << graph.error().message();
  auto run = backend::auto_index(*graph, config);
  ASSERT_TRUE(run) << run.error().message();
}

// Python's own verdict on a file, with Debian's interpreter.
bool python_compiles(const fs::path& file) {
  auto ran = base::run_process({.argv = {"/usr/bin/python3", "-m", "py_compile", file.string()}});
  return ran && ran->success();
}

const std::string kAuthBefore =
    "\"\"\"Authentication helpers.\"\"\"\nimport hashlib\n\n\ndef hash_password(password):\n"
    "    return hashlib.sha256(password.encode()).hexdigest()\n\n\ndef lookup_user(users, name):\n"
    "    return users.get(name)\n\n\ndef login_user(users, name, password):\n"
    "    user = lookup_user(users, name)\n    return user is not None and user[\"hash\"] == hash_password(password)\n";
const std::string kAuthFeature =
    "\"\"\"Authentication helpers.\"\"\"\nimport hashlib\n\n\ndef hash_password(password):\n"
    "    return hashlib.sha256(password.encode()).hexdigest()\n\n\ndef lookup_user(users, name):\n"
    "    return users.get(name.strip())\n\n\ndef too_many_attempts(attempts, name):\n"
    "    return attempts.get(name, 0) >= 5\n\n\ndef login_user(users, name, password, attempts=None):\n"
    "    if attempts is not None and too_many_attempts(attempts, name):\n        return False\n"
    "    user = lookup_user(users, name)\n    return user is not None and user[\"hash\"] == hash_password(password)\n";
const std::string kApp =
    "from auth import login_user\n\n\ndef handle(users, request):\n"
    "    return login_user(users, request[\"name\"], request[\"password\"])\n";
const std::string kAudit = "import logging\n\n\n@staticmethod\ndef audit(event):\n    logging.info(\"audit %s\", event)\n"
                           "    return event\n";

class RollbackCommand : public books_testing::QvRepoTest {
 protected:
  RollbackCommand() {
    env_.set("HOME", home().string());
    env_.set("CVN_CACHE_ROOT", (temp().path() / "cache").string());
    provider().on("POST", "/api/chat",
                  testing_support::FakeReply{
                      .body = books_testing::chat_reply("NAME: Login Rate Limit\nSUMMARY: Limits logins.")});
    commit("auth.py", kAuthBefore, "auth");
    commit("app.py", kApp, "app");
    git_in(repo(), {"checkout", "-q", "-b", "limit"});
    commit("auth.py", kAuthFeature, "rate limit");
    commit("audit.py", kAudit, "audit");
  }
  std::string id_of(const std::string& file, const std::string& kind, const std::string& name) const {
    return "__" + file + "_py_" + kind + "_" + name;
  }
  testing_support::ScopedEnv env_;
};

TEST_F(RollbackCommand, ChangedFunctionsComeBackAsTheyWereAndAddedOnesGoWhole) {
  index_project(repo());
  auto saved = qv({"save"});
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  const auto books = stored();
  ASSERT_EQ(books.size(), 1u);
  // The definitions the feature added or changed, and nothing else: not the
  // untouched function, the module docstring or any statement-level node.
  EXPECT_THAT(books[0].symbols,
              ::testing::UnorderedElementsAre(id_of("audit", "function", "audit"), id_of("auth", "function", "login_user"),
                                              id_of("auth", "function", "lookup_user"),
                                              id_of("auth", "function", "too_many_attempts")));

  auto dry = qv({"rollback", "Login Rate Limit"});
  ASSERT_EQ(dry.exit_code, 0) << dry.stderr_text;
  // login_user is called from app.py, but it stays (as it was): no break.
  EXPECT_EQ(dry.stdout_text,
            "Rollback impact for `Login Rate Limit`:\n  safe to remove: 4 symbol(s)\n  2 of them existed before the "
            "feature: their earlier text comes back\n\nDry run \u2014 nothing changed. Re-run with --apply to remove "
            "the safe set.\n\n");
  EXPECT_EQ(base::read_file(repo() / "auth.py").value_or(""), kAuthFeature);

  auto applied = qv({"rollback", "Login Rate Limit", "--apply"});
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_THAT(applied.stdout_text,
              HasSubstr("Applied \u2014 removed 4 safe symbol(s); 0 caller-break(s) + 0 cascade left in place"));
  EXPECT_EQ(base::read_file(repo() / "auth.py").value_or(""), kAuthBefore);
  EXPECT_EQ(base::read_file(repo() / "audit.py").value_or(""), "import logging\n");
  EXPECT_EQ(base::read_file(repo() / "app.py").value_or(""), kApp);
  for (const char* file : {"auth.py", "audit.py", "app.py"}) EXPECT_TRUE(python_compiles(repo() / file)) << file;
  EXPECT_EQ(stored().at(0).state, books::State::RolledBack);

  // The feature's branch is already part of this checkout: a merge would
  // be "Already up to date" and bring nothing back, so the pull says so
  // and the book stays rolled back; the dry run says so before.
  index_project(repo());
  auto dry_pull = qv({"pull", "Login Rate Limit"});
  EXPECT_EQ(dry_pull.exit_code, 0) << dry_pull.stderr_text;
  EXPECT_THAT(dry_pull.stdout_text, HasSubstr(books[0].branch + " is already part of this branch: a merge brings back nothing"));
  EXPECT_THAT(dry_pull.stdout_text, Not(HasSubstr("Re-run with --apply")));
  auto pulled = qv({"pull", "Login Rate Limit", "--apply"});
  EXPECT_EQ(pulled.exit_code, 1);
  EXPECT_THAT(pulled.stderr_text, HasSubstr("cannot bring back `Login Rate Limit` by a merge: " + books[0].branch +
                                            " is already part of this branch"));
  EXPECT_EQ(base::read_file(repo() / "auth.py").value_or(""), kAuthBefore);
  EXPECT_EQ(stored().at(0).state, books::State::RolledBack);
}

// A caller of the feature's new function committed after the last index
// (no watcher running): the rollback must see it from the code on disk, or
// it removes a function that code still calls.
TEST_F(RollbackCommand, ACallerCommittedAfterTheLastIndexKeepsItsCallee) {
  index_project(repo());
  ASSERT_EQ(qv({"save"}).exit_code, 0);
  commit("guard.py", "from auth import too_many_attempts\n\n\ndef guard(attempts, name):\n"
                     "    return too_many_attempts(attempts, name)\n", "guard");

  auto dry = qv({"rollback", "Login Rate Limit"});
  ASSERT_EQ(dry.exit_code, 0) << dry.stderr_text;
  EXPECT_THAT(dry.stdout_text, HasSubstr("safe to remove: 3 symbol(s)\n  ! breaks 1 caller-site group(s):\n    " +
                                         id_of("auth", "function", "too_many_attempts") + ": 1 callsite(s)\n"));
  auto applied = qv({"rollback", "Login Rate Limit", "--apply"});
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_THAT(applied.stdout_text, HasSubstr("removed 3 safe symbol(s); 1 caller-break(s)"));
  EXPECT_THAT(base::read_file(repo() / "auth.py").value_or(""), HasSubstr("def too_many_attempts(attempts, name):"));
}

// A feature that adds a function and imports it where it calls it: the
// import line it added goes with the function, or the module would import
// a name that no longer exists; an import the feature did not add stays.
class RollbackImports : public books_testing::QvRepoTest {
 protected:
  RollbackImports() {
    env_.set("HOME", home().string());
    env_.set("CVN_CACHE_ROOT", (temp().path() / "cache").string());
    provider().on("POST", "/api/chat",
                  testing_support::FakeReply{.body = books_testing::chat_reply("NAME: Audit\nSUMMARY: Audits.")});
    commit("auth.py", kAuthBefore, "auth");
    commit("app.py", kApp, "app");
    git_in(repo(), {"checkout", "-q", "-b", "audit"});
    commit("audit.py", "def audit(event):\n    return event\n\n\ndef audited(event):\n    return audit(event)\n", "audit");
    commit("app.py",
           "from auth import login_user\nfrom audit import audit, audited\n\n\ndef handle(users, request):\n"
           "    audit(request)\n    return login_user(users, request[\"name\"], request[\"password\"])\n",
           "use audit");
  }
  testing_support::ScopedEnv env_;
};

TEST_F(RollbackImports, TheImportAFeatureAddedForWhatGoesGoesWithIt) {
  index_project(repo());
  auto saved = qv({"save"});
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  auto applied = qv({"rollback", "Audit", "--apply"});
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_THAT(applied.stdout_text, HasSubstr("and 1 import line(s) the feature added for them\n"));
  EXPECT_EQ(base::read_file(repo() / "app.py").value_or(""), kApp);
  auto imported = base::run_process({.argv = {"/usr/bin/python3", "-c", "import app"}, .cwd = repo()});
  ASSERT_TRUE(imported);
  EXPECT_TRUE(imported->success()) << imported->stderr_text;
}

// The blank lines the feature added go with what it added, also beside a
// class that is put back whole: the file reads exactly as it did.
class RollbackBlankLines : public books_testing::QvRepoTest {};

TEST_F(RollbackBlankLines, TheFileReadsExactlyAsItDid) {
  testing_support::ScopedEnv env;
  env.set("HOME", home().string());
  env.set("CVN_CACHE_ROOT", (temp().path() / "cache").string());
  const std::string before = "class Cart:\n    def add(self, x):\n        return x\n\n\ndef total(items):\n    return sum(items)\n";
  commit("cart.py", before, "cart");
  git_in(repo(), {"checkout", "-q", "-b", "more"});
  commit("cart.py",
         "class Cart:\n    def add(self, x):\n        return x\n\n    def remove(self, x):\n        return -x\n\n\n"
         "def discount(x):\n    return x / 2\n\n\ndef total(items):\n    return sum(items)\n\n\ndef tax(x):\n    return x\n",
         "more");
  ASSERT_EQ(qv({"save"}).exit_code, 0);
  auto applied = qv({"rollback", stored().at(0).id, "--apply"});
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_EQ(base::read_file(repo() / "cart.py").value_or(""), before);
}

// A feature that registers its new function in a module-level table: the
// entry goes with the function, and the file reads exactly as before (left
// behind, it names a function that is gone and the module no longer
// imports). A file edited since the save keeps the edit: only the
// definitions go.
TEST_F(RollbackBlankLines, ALineOutsideTheDefinitionsTheFeatureAddedGoesWithThem) {
  testing_support::ScopedEnv env;
  env.set("HOME", home().string());
  env.set("CVN_CACHE_ROOT", (temp().path() / "cache").string());
  const std::string before = "def upper(s):\n    return s.upper()\n\n\nFILTERS = {\n    \"upper\": upper,\n}\n";
  const std::string feature = "def upper(s):\n    return s.upper()\n\n\ndef slug(s):\n    return \"-\".join(s.split())\n\n\n"
                              "FILTERS = {\n    \"upper\": upper,\n    \"slug\": slug,\n}\n";
  commit("filters.py", before, "filters");
  git_in(repo(), {"checkout", "-q", "-b", "slug"});
  commit("filters.py", feature, "slug filter");
  ASSERT_EQ(qv({"save"}).exit_code, 0);
  const std::string id = stored().at(0).id;
  auto applied = qv({"rollback", id, "--apply"});
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_EQ(base::read_file(repo() / "filters.py").value_or(""), before);
  auto imported = base::run_process({.argv = {"/usr/bin/python3", "-c", "import filters"}, .cwd = repo()});
  ASSERT_TRUE(imported);
  EXPECT_TRUE(imported->success()) << imported->stderr_text;

  // Edited since the save outside the feature's definitions: that edit stays.
  const std::string edited = "# kept by the user\n" + feature;
  ASSERT_TRUE(base::write_file_atomically(repo() / "filters.py", edited));
  auto again = qv({"rollback", id, "--apply"});
  ASSERT_EQ(again.exit_code, 0) << again.stderr_text;
  const std::string now = base::read_file(repo() / "filters.py").value_or("");
  EXPECT_TRUE(now.starts_with("# kept by the user\n")) << now;
  EXPECT_EQ(now.find("def slug"), std::string::npos) << now;
}

TEST_F(RollbackCommand, DefinitionsEditedSinceTheSaveStay) {
  auto saved = qv({"save"});
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  std::string edited = kAuthFeature;
  edited.replace(edited.find(">= 5"), 4, ">= 3");
  ASSERT_TRUE(base::write_file_atomically(repo() / "auth.py", edited));
  // The dry run names what --apply will keep.
  auto preview = ops::rollback_book(repo(), "Login Rate Limit", false);
  ASSERT_TRUE(preview) << preview.error().message();
  EXPECT_THAT(*preview, HasSubstr("  would keep " + id_of("auth", "function", "too_many_attempts") +
                                  ": changed since the book was saved\n"));
  EXPECT_THAT(*preview, Not(HasSubstr("would remove nothing")));
  EXPECT_EQ(base::read_file(repo() / "auth.py").value_or(""), edited);
  auto applied = ops::rollback_book(repo(), "Login Rate Limit", true);
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_THAT(*applied, HasSubstr("removed 3 safe symbol(s)"));
  EXPECT_THAT(*applied, HasSubstr("  kept " + id_of("auth", "function", "too_many_attempts") +
                                  ": changed since the book was saved\n"));
  const std::string now = base::read_file(repo() / "auth.py").value_or("");
  EXPECT_THAT(now, HasSubstr("attempts.get(name, 0) >= 3"));
  EXPECT_THAT(now, HasSubstr("    return users.get(name)\n"));
  EXPECT_TRUE(python_compiles(repo() / "auth.py"));

  // When every definition to remove stays, nothing happens and the book
  // stays present.
  git_in(repo(), {"checkout", "-q", "--", "."});
  auto book = stored().at(0);
  book.state = books::State::Present;
  book.symbols = {id_of("audit", "function", "audit")};
  ASSERT_TRUE(books::save_book(repo(), book));
  const std::string audit_edited = kAudit.substr(0, kAudit.size() - 1) + " or None\n";
  ASSERT_TRUE(base::write_file_atomically(repo() / "audit.py", audit_edited));
  auto nothing_preview = ops::rollback_book(repo(), "Login Rate Limit", false);
  ASSERT_TRUE(nothing_preview) << nothing_preview.error().message();
  EXPECT_THAT(*nothing_preview, HasSubstr("  would keep " + id_of("audit", "function", "audit") +
                                          ": changed since the book was saved\n  ! --apply would remove nothing"));
  auto nothing = ops::rollback_book(repo(), "Login Rate Limit", true);
  ASSERT_FALSE(nothing);
  EXPECT_THAT(nothing.error().message(), HasSubstr("nothing rolled back; every definition to remove stays:\n  kept " +
                                                   id_of("audit", "function", "audit") +
                                                   ": changed since the book was saved"));
  EXPECT_EQ(base::read_file(repo() / "audit.py").value_or(""), audit_edited);
  EXPECT_EQ(stored().at(0).state, books::State::Present);
}

// A feature saved again under its name has a book for each save. Named,
// rollback and push take the latest, the one `qv show` shows, whatever the
// order of the store's files; an id still names any of them.
TEST_F(RollbackCommand, ANameSavedSeveralTimesNamesTheLatestBook) {
  index_project(repo());
  std::vector<std::string> saved_ids;
  for (const std::string step : {"", "lockout", "unlock"}) {
    if (!step.empty()) {
      commit(step + ".py", "def " + step + "(name):\n    return name\n", step);
      index_project(repo());
    }
    auto saved = qv({"save"});
    ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
    saved_ids.push_back(saved.stdout_text.substr(saved.stdout_text.find("(qv_") + 1, 11));
  }
  const std::string latest = saved_ids[2];
  EXPECT_THAT(qv({"show", "Login Rate Limit"}).stdout_text, HasSubstr("(" + latest + ")"));

  auto pushed = qv({"push", "Login Rate Limit", "--file", "out.corvelle"});
  ASSERT_EQ(pushed.exit_code, 0) << pushed.stderr_text;
  EXPECT_THAT(base::read_file(repo() / "out.corvelle").value_or(""), HasSubstr("\"id\": \"" + latest + "\""));
  EXPECT_THAT(pushed.stderr_text, HasSubstr("note: 3 books are named `Login Rate Limit`; this is the latest, " +
                                            latest + " (also: " + saved_ids[1] + ", " + saved_ids[0] + ")"));

  auto applied = qv({"rollback", "Login Rate Limit", "--apply"});
  ASSERT_EQ(applied.exit_code, 0) << applied.stderr_text;
  EXPECT_EQ(base::read_file(repo() / "unlock.py").value_or("?"), "");
  EXPECT_EQ(base::read_file(repo() / "lockout.py").value_or(""), "def lockout(name):\n    return name\n");
  EXPECT_EQ(base::read_file(repo() / "auth.py").value_or(""), kAuthFeature);
  for (const auto& book : stored())
    EXPECT_EQ(book.state, book.id == latest ? books::State::RolledBack : books::State::Present) << book.id;

  // By its id an older book is taken, without a note.
  auto older = qv({"rollback", saved_ids[0]});
  ASSERT_EQ(older.exit_code, 0) << older.stderr_text;
  EXPECT_THAT(older.stdout_text, HasSubstr("safe to remove: 4 symbol(s)"));
  EXPECT_THAT(older.stderr_text, Not(HasSubstr("note:")));
}

TEST_F(RollbackCommand, RefusesWhatItCannotDoSafelyAndChangesNothing) {
  // A class the feature added, excluded from the book: cutting its only
  // method would leave a class without a body.
  commit("cart.py", "class Cart:\n    def add(self, x):\n        return x\n", "cart");
  auto saved = qv({"save", "--exclude-symbol", "cart"});
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  const auto book = stored().at(0);
  ASSERT_THAT(book.symbols, ::testing::Contains(id_of("cart", "method", "add")));
  auto preview = ops::rollback_book(repo(), book.name, false);
  ASSERT_TRUE(preview) << preview.error().message();
  EXPECT_THAT(*preview,
              HasSubstr("  ! --apply would refuse: rolling back would leave ./cart.py with 1 syntax error(s)"));
  auto refused = ops::rollback_book(repo(), book.name, true);
  ASSERT_FALSE(refused) << *refused << base::read_file(repo() / "cart.py").value_or("");
  EXPECT_THAT(refused.error().message(), HasSubstr("would leave ./cart.py with 1 syntax error(s) (it has 0 now); nothing changed"));
  EXPECT_EQ(base::read_file(repo() / "auth.py").value_or(""), kAuthFeature);
  EXPECT_EQ(stored().at(0).state, books::State::Present);

  // A record made when books held every node of a changed file: only the
  // definitions of the feature's files count.
  auto old_style = book;
  old_style.id = "qv_old";
  old_style.name = "old style";
  old_style.symbols.push_back("cfgblk:__auth_py_function_login_user_3");
  old_style.symbols.push_back(id_of("auth", "function", "hash_password"));
  ASSERT_TRUE(books::save_book(repo(), old_style));
  auto report = ops::rollback_book(repo(), "old style", false);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_THAT(*report, HasSubstr("  1 recorded symbol(s) are no definitions of the feature's files: left alone\n"));

  // A record whose commits this repository does not hold cannot tell the
  // feature's code from what was there before.
  auto stranger = book;
  stranger.id = "qv_stranger";
  stranger.name = "stranger";
  stranger.base_ref = std::string(40, 'a');
  ASSERT_TRUE(books::save_book(repo(), stranger));
  for (bool apply : {false, true}) {
    auto outcome = ops::rollback_book(repo(), "stranger", apply);
    ASSERT_FALSE(outcome);
    EXPECT_THAT(outcome.error().message(), HasSubstr("its code cannot be told from what was there before"));
  }
  EXPECT_EQ(base::read_file(repo() / "auth.py").value_or(""), kAuthFeature);
}

TEST_F(RollbackCommand, AnUnwritableFileRestoresEveryFile) {
  fs::create_directories(repo() / "ro");
  commit("ro/extra.py", "def spare():\n    return 3\n", "extra");
  ASSERT_EQ(qv({"save"}).exit_code, 0);
  testing_support::hand_over(temp().path());
  ASSERT_EQ(::chmod((repo() / "ro").c_str(), 0555), 0);
  const std::string outcome = testing_support::run_unprivileged([&] {
    auto applied = ops::rollback_book(repo(), "Login Rate Limit", true);
    return applied ? std::string("applied") : applied.error().message();
  });
  ::chmod((repo() / "ro").c_str(), 0755);
  EXPECT_EQ(outcome, "rollback write failed \u2014 restored, nothing changed");
  EXPECT_EQ(base::read_file(repo() / "auth.py").value_or(""), kAuthFeature);
  EXPECT_EQ(base::read_file(repo() / "audit.py").value_or(""), kAudit);
  EXPECT_EQ(base::read_file(repo() / "ro" / "extra.py").value_or(""), "def spare():\n    return 3\n");
  EXPECT_EQ(stored().at(0).state, books::State::Present);
}

// Hand-made books over one feature commit: what the callers of each
// symbol make of it.
class RollbackCallers : public ::testing::Test {
 protected:
  RollbackCallers() {
    env_.set("HOME", (temp_.path() / "home").string());
    env_.set("CVN_CACHE_ROOT", (temp_.path() / "cache").string());
    env_.unset("CV_TEXT_PROVIDER");
    for (auto [k, v] : {std::pair{"GIT_AUTHOR_NAME", "t"}, {"GIT_AUTHOR_EMAIL", "t@x"}, {"GIT_COMMITTER_NAME", "t"},
                        {"GIT_COMMITTER_EMAIL", "t@x"}})
      env_.set(k, v);
    temp_.write("proj/README.md", "x\n");
    git_in(root(), {"init", "-q", "-b", "main"});
    git_in(root(), {"add", "."});
    git_in(root(), {"commit", "-qm", "start"});
    base_ = git_in(root(), {"rev-parse", "HEAD"});
    temp_.write("proj/a.py", kCart);
    temp_.write("proj/b.py", kUses);
    git_in(root(), {"add", "."});
    git_in(root(), {"commit", "-qm", "feature"});
    head_ = git_in(root(), {"rev-parse", "HEAD"});
    index_project(root());
    backend::WatchConfig config{.root = root()};
    auto graph = backend::Backend::connect("datalog", root(), config);
    auto& store = *graph->embedded_store();
    cart_ = ops::resolve_node_id(store, "Cart", "./a.py");
    add_ = ops::resolve_node_id(store, "add", "./a.py");
    helper_ = ops::resolve_node_id(store, "helper", "./a.py");
    lonely_ = ops::resolve_node_id(store, "lonely", "./a.py");
    use_ = ops::resolve_node_id(store, "use", "./b.py");
    EXPECT_NE(add_, "add");  // found in the graph
  }

  fs::path root() const { return temp_.path() / "proj"; }
  void save(const std::string& id, std::vector<std::string> symbols) {
    books::Corvelle b;
    b.id = id;
    b.name = id + "-name";
    b.summary = "s";
    b.created_at = "t";
    b.base_ref = base_;
    b.head_ref = head_;
    b.branch = "corvelle/" + id;
    b.symbols = std::move(symbols);
    ASSERT_TRUE(books::save_book(root(), b));
  }

  static constexpr const char* kCart =
      "class Cart:\r\n    def add(self, x):\r\n        return x\r\n\r\ndef helper():\r\n    return 1\r\n\r\n"
      "def lonely():\r\n    return 2\r\n";
  static constexpr const char* kUses =
      "from a import helper, lonely\n\ndef use():\n    return helper()\n\ndef other():\n    return lonely()\n";
  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
  std::string base_, head_, cart_, add_, helper_, lonely_, use_;
};

TEST_F(RollbackCallers, ReportsThenRemovesTheSafeSetKeepingLineEnds) {
  save("qv_f", {cart_, add_, helper_, lonely_});
  save("qv_g", {use_});
  auto dry = ops::rollback_book(root(), "qv_f", false);
  ASSERT_TRUE(dry) << dry.error().message();
  EXPECT_EQ(*dry, "Rollback impact for `qv_f-name`:\n  safe to remove: 2 symbol(s)\n  ! breaks 1 caller-site group(s):\n    " +
                      lonely_ + ": 1 callsite(s)\n  ! cascade \u2014 these features depend on it (roll them back too, or "
                                "keep this):\n    qv_g: 1 callsite(s)\n\nDry run \u2014 nothing changed. Re-run with "
                                "--apply to remove the safe set.\nConflicts present: --apply removes only the safe "
                                "symbols and leaves the rest.\n");
  EXPECT_EQ(base::read_file(root() / "a.py").value_or(""), kCart);

  auto applied = ops::rollback_book(root(), "qv_f-name", true);
  ASSERT_TRUE(applied) << applied.error().message();
  // The class goes whole, its method with it: one edit.
  EXPECT_THAT(*applied, HasSubstr("Applied \u2014 removed 1 safe symbol(s); 1 caller-break(s) + 1 cascade left"));
  EXPECT_EQ(base::read_file(root() / "a.py").value_or(""), "def helper():\r\n    return 1\r\n\r\ndef lonely():\r\n    return 2\r\n");
  EXPECT_EQ(base::read_file(root() / "b.py").value_or(""), kUses);

  auto none = ops::rollback_book(root(), "missing", false);
  EXPECT_EQ(none.error().message(), "no Corvelle named `missing` (see: cvn qv log)");
}

}  // namespace
