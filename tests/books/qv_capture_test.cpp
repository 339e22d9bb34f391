// `cvn qv` through the built binary in a real repository: the switch, save
// and its lineage, the views, chapters.
#include <gmock/gmock.h>
#include <unistd.h>

#include <fmt/format.h>

#include "books/capture.h"
#include "books/qv_fixture.h"
#include "memory/project_namespace.h"

namespace {

using books_testing::QvRepoTest;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

std::string capture_id(const std::string& slug, const std::string& head) { return capture::short_hash(slug + head); }

// Switched off, a command does nothing and says so with status 1 (a script's
// `cvn qv save && git push` stops there); the hook targets end with 0, as a
// client's hooks expect of a feature left off.
TEST_F(QvRepoTest, SwitchOffPrintsTheMessageAndTouchesNothing) {
  for (std::string value : {"yes", "0", "", "enabled"}) {
    auto run = qv({"save"}, {{"CV_CORVELLE", value}});
    EXPECT_EQ(run.exit_code, 1) << value;
    EXPECT_EQ(run.stdout_text, "Corvelle is disabled \u2014 set CV_CORVELLE=1 to enable.\n");
    EXPECT_EQ(run.stderr_text, "") << value;
  }
  for (std::vector<std::string> hook : {std::vector<std::string>{"auto-capture"}, std::vector<std::string>{"session-pointer"}}) {
    auto run = qv(hook, {{"CV_CORVELLE", "0"}});
    EXPECT_EQ(run.exit_code, 0) << hook[0];
    EXPECT_EQ(run.stdout_text, "Corvelle is disabled \u2014 set CV_CORVELLE=1 to enable.\n");
  }
  EXPECT_FALSE(fs::exists(repo() / ".corvelle"));
  for (std::string value : {" TRUE ", "On"}) {
    auto run = qv({"log"}, {{"CV_CORVELLE", value}});
    EXPECT_EQ(run.stdout_text, "No features captured yet. Capture one: cvn qv save\n") << value;
  }
  auto json = qv({"log", "--json"});
  EXPECT_EQ(json.stdout_text, "[]\n");
}

TEST_F(QvRepoTest, SavesChainAndASaveWithNothingNewKeepsTheBook) {
  const std::string root_commit = books_testing::git_in(repo(), {"rev-parse", "HEAD"});
  auto none = qv({"save"}, {{"CV_TEXT_PROVIDER", "off"}});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_THAT(none.stderr_text, HasSubstr("no LLM provider \u2014 set CV_TEXT_PROVIDER for the summary"));
  EXPECT_FALSE(fs::exists(repo() / ".corvelle"));

  books_testing::git_in(repo(), {"checkout", "-q", "-b", "work"});
  const std::string head1 = commit("login.py", "def login():\n    return 1\n", "add login");
  auto first = qv({"save", "--notes", "# T\n\nbecause\n\n## Chapters\n\n### t \u00b7 h\nchose tokens\n"});
  ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
  const std::string id1 = "qv_" + capture_id("login-flow", head1);
  EXPECT_EQ(first.stdout_text, "Saved `Login Flow` (" + id1 + "). Adds login.\n");
  auto b1 = only_book(id1);
  EXPECT_EQ(b1.base_ref, root_commit);
  EXPECT_EQ(b1.head_ref, head1);
  EXPECT_EQ(b1.branch, "corvelle/login-flow");
  EXPECT_EQ(b1.parent, std::nullopt);
  EXPECT_EQ(books_testing::git_in(repo(), {"rev-parse", "corvelle/login-flow"}), head1);
  // The provider saw the diff statistics.
  ASSERT_FALSE(provider().requests().empty());
  EXPECT_THAT(provider().requests().back().body, HasSubstr("login.py"));
  // The notes went to the project's own local memory.
  auto memory = base::read_file(home() / ".cvn" / "memory" / (local_memory::path_namespace(repo()) + ".jsonl"));
  ASSERT_TRUE(memory.has_value());
  EXPECT_THAT(*memory, HasSubstr("Login Flow: because\\nchose tokens\\nFull book: cvn qv show Login Flow"));

  const std::string head2 = commit("logout.py", "def logout():\n    return 2\n", "add logout");
  auto second = qv({"save", "--name", "Logout"});
  ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
  const std::string id2 = "qv_" + capture_id("logout", head2);
  auto b2 = only_book(id2);
  EXPECT_EQ(b2.parent, id1);
  EXPECT_EQ(b2.base_ref, head1);
  EXPECT_EQ(b2.name, "Logout");

  // Saving again with nothing new keeps the book as it is and says so.
  const std::string before = base::read_file(repo() / ".corvelle" / (id2 + ".json")).value_or("");
  ASSERT_EQ(b2.symbols, std::vector<std::string>{"__logout_py_function_logout"});
  for (std::vector<std::string> args : {std::vector<std::string>{"save", "--name", "Logout"}, {"save"}}) {
    auto again = qv(args);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.stderr_text, "Error: nothing new since `Logout` (" + id2 + ") at " + head2.substr(0, 7) +
                                     ": the book is kept as it is\n");
    EXPECT_EQ(base::read_file(repo() / ".corvelle" / (id2 + ".json")).value_or(""), before);
  }
  EXPECT_EQ(stored().size(), 2u);
  auto log = qv({"log"});
  EXPECT_EQ(log.stdout_text, fmt::format("{:<12} {:<24} [present] Adds login.\n{:<12} {:<24} [present] Adds login.\n\n",
                                         id2, "Logout", id1, "Login Flow"));

  // A book from elsewhere (a hub, a model's name) holding line breaks and
  // escape sequences shows them as blanks: one row each, no terminal
  // commands.
  const fs::path file = repo() / ".corvelle" / (id2 + ".json");
  auto record = nlohmann::json::parse(base::read_file(file).value_or("{}"));
  record["name"] = "Log\x1b[2Jout\nfake row";
  record["summary"] = "s\x1b]0;title\x07";
  record["intent"] = "why\rnot";
  ASSERT_TRUE(base::write_file_atomically(file, record.dump()));
  auto styled = qv({"log"});
  const std::string row = fmt::format("{:<12} {:<24} [present] s ]0;title \n", id2, "Log [2Jout fake row");
  EXPECT_TRUE(styled.stdout_text.starts_with(row)) << styled.stdout_text;
  auto shown = qv({"show", id2});
  EXPECT_TRUE(shown.stdout_text.starts_with("Feature: Log [2Jout fake row (" + id2 + ")\n")) << shown.stdout_text;
  EXPECT_NE(shown.stdout_text.find("Intent:  why not\n"), std::string::npos) << shown.stdout_text;
}

// On the default branch itself a first book starts at HEAD and holds no
// commit: it was reported as "Saved" like any other. It says what it is,
// and the next save there holds what was committed after it.
TEST_F(QvRepoTest, AFirstSaveOnTheDefaultBranchSaysItHoldsNoCommit) {
  const std::string start = commit("util.py", "def util():\n    return 0\n", "add util");
  auto first = qv({"save", "--name", "Util"});
  ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
  const std::string id = "qv_" + capture_id("util", start);
  EXPECT_EQ(first.stdout_text, "Saved `Util` (" + id + ") as a starting point: it holds no commit, since a first "
                               "book starts where HEAD leaves the default branch and HEAD (" + start.substr(0, 7) +
                               ") is on it. The next save holds what is committed after it; to capture work already "
                               "committed, save from a branch that holds it\n");
  EXPECT_TRUE(only_book(id).symbols.empty());
  const std::string head = commit("login.py", "def login():\n    return 1\n", "add login");
  auto second = qv({"save", "--name", "Login"});
  ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
  EXPECT_EQ(second.stdout_text, "Saved `Login` (qv_" + capture_id("login", head) + "). Adds login.\n");
  auto login = only_book("qv_" + capture_id("login", head));
  EXPECT_EQ(login.base_ref, start);
  EXPECT_EQ(login.symbols, std::vector<std::string>{"__login_py_function_login"});
}

// A clone made with -b of a work branch has the default branch only as
// origin's: the first book there started at HEAD, held none of the work and
// was said to sit on the default branch.
TEST_F(QvRepoTest, AFirstSaveInACloneOfAnotherBranchStartsWhereItLeavesOriginsDefault) {
  const std::string start = books_testing::git_in(repo(), {"rev-parse", "HEAD"});
  books_testing::git_in(repo(), {"branch", "work"});
  const fs::path clone = temp().path() / "clone";
  books_testing::git_in(temp().path(), {"clone", "-q", "-b", "work", repo().string(), clone.string()});
  ASSERT_EQ(books_testing::git_in(clone, {"branch", "--list", "main"}), "");
  const std::string head = commit("login.py", "def login():\n    return 1\n", "add login", clone);
  auto saved = qv({"save", "--name", "Login"}, {}, std::nullopt, clone);
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  EXPECT_EQ(saved.stdout_text, "Saved `Login` (qv_" + capture_id("login", head) + "). Adds login.\n");
  auto books = stored(clone);
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].base_ref, start);
  EXPECT_EQ(books[0].symbols, std::vector<std::string>{"__login_py_function_login"});
}

// A book file cut short (or broken by a hand edit) drops out of the store's
// listing. A save then began at the book before it and claimed the lost
// book's commits, so rolling the new book back removed that code too; and
// every command asked for the lost book said only that there was none.
TEST_F(QvRepoTest, ABookFileThatNoLongerReadsStopsASaveAndIsNamedWhereTheBookIsAskedFor) {
  books_testing::git_in(repo(), {"checkout", "-q", "-b", "work"});
  commit("login.py", "def login():\n    return 1\n", "add login");
  ASSERT_EQ(qv({"save", "--name", "Login"}).exit_code, 0);
  const std::string head2 = commit("logout.py", "def logout():\n    return 2\n", "add logout");
  ASSERT_EQ(qv({"save", "--name", "Logout"}).exit_code, 0);
  const fs::path logout_file = repo() / ".corvelle" / ("qv_" + capture_id("logout", head2) + ".json");
  const std::string whole = base::read_file(logout_file).value_or("");
  ASSERT_FALSE(whole.empty());
  ASSERT_TRUE(base::write_file_atomically(logout_file, whole.substr(0, whole.size() / 2)));
  // The store's own files are not books and never in the way.
  ASSERT_TRUE(base::write_file_atomically(repo() / ".corvelle" / "session.json", "{}"));
  const std::string named = ".corvelle/" + logout_file.filename().string() + " does not read as a book (";

  const std::string head3 = commit("reset.py", "def reset():\n    return 3\n", "add reset");
  auto refused = qv({"save", "--name", "Reset"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.stderr_text, HasSubstr("Error: " + named));
  EXPECT_THAT(refused.stderr_text, HasSubstr("): mend it or move it aside, then save again"));
  EXPECT_FALSE(fs::exists(repo() / ".corvelle" / ("qv_" + capture_id("reset", head3) + ".json")));
  EXPECT_EQ(books_testing::git_in(repo(), {"branch", "--list", "corvelle/reset"}), "");

  for (std::vector<std::string> args : {std::vector<std::string>{"show", "Logout"}, {"book", "Logout", "--no-pager"},
                                        {"rollback", "Logout"}, {"push", "Logout"}}) {
    auto asked = qv(args);
    EXPECT_EQ(asked.exit_code, 1) << args[0];
    EXPECT_THAT(asked.stderr_text, HasSubstr("no Corvelle")) << args[0];
    EXPECT_THAT(asked.stderr_text, HasSubstr(named)) << args[0];
  }
  auto log = qv({"log", "--json"});
  EXPECT_EQ(log.exit_code, 0);
  EXPECT_THAT(log.stderr_text, HasSubstr("warning: " + named));
  EXPECT_EQ(nlohmann::json::parse(log.stdout_text).size(), 1u);

  // Mended, the next save starts where the lost book ended.
  ASSERT_TRUE(base::write_file_atomically(logout_file, whole));
  auto saved = qv({"save", "--name", "Reset"});
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  auto reset = only_book("qv_" + capture_id("reset", head3));
  EXPECT_EQ(reset.base_ref, head2);
  EXPECT_EQ(reset.symbols, std::vector<std::string>{"__reset_py_function_reset"});
  EXPECT_EQ(qv({"log"}).stderr_text, "");
}

// A save whose branch git would not write printed "Saved" and stored a
// book naming a branch that did not exist: a name past the file system's
// limit, or a branch "corvelle" in the way of every "corvelle/<slug>".
TEST_F(QvRepoTest, ABookIsSavedOnlyWithItsBranch) {
  books_testing::git_in(repo(), {"checkout", "-q", "-b", "work"});
  const std::string head = commit("login.py", "def login():\n    return 1\n", "add login");
  const std::string long_name = "F\u00e9ature \u2713 " + std::string(300, 'x');
  auto saved = qv({"save", "--name", long_name});
  ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
  const std::string slug = capture::slugify(long_name);
  auto book = only_book("qv_" + capture_id(slug, head));
  EXPECT_EQ(book.name, long_name);
  EXPECT_EQ(books_testing::git_in(repo(), {"rev-parse", "refs/heads/" + book.branch}), head);

  const std::string head2 = commit("logout.py", "def logout():\n    return 2\n", "add logout");
  books_testing::git_in(repo(), {"update-ref", "-d", "refs/heads/" + book.branch});
  books_testing::git_in(repo(), {"branch", "corvelle"});
  auto refused = qv({"save", "--name", "Logout"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.stderr_text, HasSubstr("Error: git could not set branch corvelle/logout: the book is not saved"));
  EXPECT_FALSE(fs::exists(repo() / ".corvelle" / ("qv_" + capture_id("logout", head2) + ".json")));
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(QvRepoTest, ViewsShowBookAndLog) {
  books::Corvelle b;
  b.id = "qv_00000001";
  b.name = "user authentication";
  b.summary = "Adds a login";
  b.created_at = "2026-01-01T00:00:00+00:00";
  b.base_ref = "abc";
  b.branch = "corvelle/user-authentication";
  b.head_ref = "abc";
  b.symbols = {"x", "y"};
  b.intent = "let users in";
  b.include_files = {"a.py", "b.py"};
  b.notes = "# session\n\nwhy it\n\n## Chapters\n\n#### api\n\n### 2026-01-01 \u00b7 abcdef123\nfirst one\n\n"
            "### 2026-01-02 \u00b7 abcdef123\nsecond one\n";
  ASSERT_TRUE(books::save_book(repo(), b));
  books::Corvelle other = b;
  other.id = "qv_00000002";
  other.name = "search";
  other.summary = "Indexes AUTH logs";
  other.parent = b.id;
  other.intent.reset();
  other.include_files.clear();
  other.notes = "plain notes";
  other.state = books::State::RolledBack;
  ASSERT_TRUE(books::save_book(repo(), other));

  auto show = qv({"show", "qv_00000001"});
  EXPECT_EQ(show.stdout_text,
            "Feature: user authentication (qv_00000001)\nBranch:  corvelle/user-authentication -> abc\n"
            "State:   Present\nFiles:   a.py, b.py (selected)\nSymbols: 2 symbol(s)\nIntent:  let users in\n\n"
            "Why:\nwhy it\n\nBook (2 chapters):\n  api:\n  1. first one\n  2. second one\n\n");
  // An empty query finds the first book of the timeline; a prefix finds by id.
  EXPECT_THAT(qv({"show", ""}).stdout_text, HasSubstr("Feature: search (qv_00000002)\n"));
  EXPECT_THAT(qv({"show", "search"}).stdout_text,
              HasSubstr("State:   RolledBack\nSymbols: 2 symbol(s)\n\nNotes:\nplain notes\n\n"));
  // A name prefix finds a book too, after exact names and ids.
  EXPECT_THAT(qv({"show", "user auth"}).stdout_text, HasSubstr("Feature: user authentication (qv_00000001)\n"));
  EXPECT_THAT(qv({"book", "sea"}).stdout_text, HasSubstr("plain notes"));
  auto missing = qv({"show", "nope"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.stderr_text, HasSubstr("no Corvelle `nope` (see: cvn qv log)"));

  auto log = qv({"log", "Auth", "--verbose"});
  EXPECT_EQ(log.stdout_text,
            fmt::format("{:<12} {:<24} [rolled-back] Indexes AUTH logs\n{:<12} {:<24} [present] Adds a login\n"
                        "             intent: let users in\n\n",
                        "qv_00000002", "search", "qv_00000001", "user authentication"));
  EXPECT_EQ(qv({"log", "ZZZ"}).stdout_text, "No features captured yet. Capture one: cvn qv save\n");

  // Not a terminal: the reader prints its lines without a pager.
  auto reader = qv({"book", "qv_00000001"}, {{"COLUMNS", " 25 "}, {"PAGER", "/nonexistent"}});
  EXPECT_EQ(reader.stdout_text,
            "Why:\nwhy it\n\n\nChapters (2):\n\n  api:\n  1. 2026-01-01 \u2014 abcdef1\n     first one\n"
            "  2. 2026-01-02 \u2014 abcdef1\n     second one\n");
  EXPECT_EQ(qv({"book", "search"}).stdout_text, "plain notes\n");
  auto exported = qv({"book", "qv_00000001", "--export", "out.md", "--no-pager"});
  EXPECT_EQ(exported.stdout_text, "Exported book to out.md\n");
  EXPECT_EQ(base::read_file(repo() / "out.md").value_or(""), *b.notes);
  // An earlier export (of any book) or an empty file is replaced; a file of
  // the user's own is left as it is, and nothing is written.
  ASSERT_EQ(qv({"book", "search", "--export", "out.md"}).exit_code, 0);
  EXPECT_EQ(base::read_file(repo() / "out.md").value_or(""), "plain notes");
  ASSERT_TRUE(base::write_file_atomically(repo() / "empty.md", ""));
  ASSERT_EQ(qv({"book", "search", "--export", "empty.md"}).exit_code, 0);
  EXPECT_EQ(base::read_file(repo() / "empty.md").value_or(""), "plain notes");
  for (const std::string own : {"my own notes", "plain noteZ"}) {
    ASSERT_TRUE(base::write_file_atomically(repo() / "notes.md", own));
    auto kept = qv({"book", "search", "--export", "notes.md"});
    EXPECT_EQ(kept.exit_code, 1) << own;
    EXPECT_THAT(kept.stderr_text, HasSubstr("notes.md is not an earlier export of a book, so it is left as it is"));
    EXPECT_EQ(kept.stdout_text, "");
    EXPECT_EQ(base::read_file(repo() / "notes.md").value_or(""), own);
  }
  // A folder that is not there is named in the error and never created.
  auto mistyped = qv({"book", "qv_00000001", "--export", "no-such-folder/out.md"});
  EXPECT_EQ(mistyped.exit_code, 1);
  EXPECT_THAT(mistyped.stderr_text, HasSubstr("no-such-folder/out.md"));
  EXPECT_FALSE(fs::exists(repo() / "no-such-folder"));
}

// Notes and chapters are written by agents and arrive in bundles and from
// the hub: every view shows their escape sequences, bells and carriage
// returns as blanks, keeping their lines.
TEST_F(QvRepoTest, NotesAndChaptersReachTheTerminalWithoutItsCommands) {
  books::Corvelle b;
  b.id = "qv_00000003";
  b.name = "styled";
  b.summary = "s";
  b.created_at = "2026-01-01T00:00:00+00:00";
  b.base_ref = b.head_ref = "abc";
  b.branch = "corvelle/styled";
  b.notes = "# styled\n\nwhy\x1b]0;pwned\x07 it\n\n## Chapters\n\n#### a\x1b[2Jpi\n\n"
            "### 2026-01-01 \u00b7 abcdef1\nfirst\x1b[31m red\rover\n";
  ASSERT_TRUE(books::save_book(repo(), b));
  books::Corvelle plain = b;
  plain.id = "qv_00000004";
  plain.name = "plain";
  plain.notes = "line one\x1b[8m\r\nline\ttwo\u009b";
  ASSERT_TRUE(books::save_book(repo(), plain));

  EXPECT_THAT(qv({"show", "styled"}).stdout_text,
              HasSubstr("Why:\nwhy ]0;pwned  it\n\nBook (1 chapters):\n  a [2Jpi:\n  1. first [31m red over\n"));
  EXPECT_EQ(qv({"book", "styled"}, {{"COLUMNS", "80"}}).stdout_text,
            "Why:\nwhy ]0;pwned  it\n\n\nChapters (1):\n\n  a [2Jpi:\n  1. 2026-01-01 \u2014 abcdef1\n"
            "     first [31m red over\n");
  EXPECT_EQ(qv({"book", "plain"}).stdout_text, "line one [8m\nline\ttwo \n");
  EXPECT_THAT(qv({"show", "plain"}).stdout_text, HasSubstr("Notes:\nline one [8m\nline\ttwo \n"));
  EXPECT_THAT(qv({"recall", "red"}).stdout_text, HasSubstr("  first [31m red over\n"));
  // The exported file is the book as it was written.
  ASSERT_EQ(qv({"book", "styled", "--export", "out.md"}).exit_code, 0);
  EXPECT_EQ(base::read_file(repo() / "out.md").value_or(""), *b.notes);
}

TEST_F(QvRepoTest, ChaptersGoToTheSessionJournal) {
  EXPECT_EQ(qv({"chapter", "chose a cache", "--tag", "perf", "--sub", "  "}).stdout_text, "chapter recorded\n");
  auto journal = base::read_file(repo() / ".corvelle" / "journal" / "default.jsonl");
  ASSERT_TRUE(journal.has_value());
  const std::string head = books_testing::git_in(repo(), {"rev-parse", "HEAD"});
  EXPECT_THAT(*journal, HasSubstr("\"head_ref\":\"" + head + "\",\"text\":\"chose a cache\",\"tags\":[\"perf\"],\"sub\":null}\n"));
  // The pointer names the session; an id that is no plain file name is
  // never written, so chapters stay in "default".
  qv({"session-pointer"}, {}, R"({"session_id":"s-1","transcript_path":"/t"})");
  qv({"chapter", "second"});
  EXPECT_TRUE(fs::exists(repo() / ".corvelle" / "journal" / "s-1.jsonl"));
  auto hostile = qv({"session-pointer"}, {}, R"({"session_id":"../../x","transcript_path":"/t"})");
  EXPECT_EQ(hostile.stdout_text, "\n");
  EXPECT_THAT(base::read_file(repo() / ".corvelle" / "session.json").value_or(""), HasSubstr("\"s-1\""));
  EXPECT_EQ(qv({"session-pointer"}, {}, "not json").stdout_text, "\n");
}

}  // namespace

namespace {

using books_testing::QvRepoTest;

// On a terminal (tmux on a socket of the test's own) the reader hands its
// text to PAGER, split at blanks with no shell between.
TEST_F(QvRepoTest, PagesThroughPagerOnATerminal) {
  if (!base::program_on_path("tmux")) GTEST_SKIP() << "tmux is not installed";
  books::Corvelle b;
  b.id = "qv_0000000a";
  b.name = "paged";
  b.summary = "s";
  b.created_at = "t";
  b.branch = "corvelle/paged";
  b.notes = "# session\n\nthe reason\n\n## Chapters\n\n### ts \u00b7 abcdef9\nnarrated\n";
  ASSERT_TRUE(books::save_book(repo(), b));
  const fs::path out = temp().path() / "pager";
  fs::create_directories(out);
  ASSERT_TRUE(base::write_file_atomically(out / "fake-pager",
                                          "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\ncat > \"$0.in\"\n"
                                          "mv \"$0.in\" \"$0.text\"\n",
                                          {.mode = fs::perms(0755)}));
  const fs::path socket = temp().path() / "tmux.sock";
  std::vector<std::string> command{"tmux", "-S", socket.string(), "new-session", "-d", "-x", "80", "-y", "24",
                                   "env", "-C", repo().string()};
  for (const auto& [k, v] : env()) command.push_back(k + "=" + v);
  command.push_back("PAGER=" + (out / "fake-pager").string() + "  -R   -S ");
  command.push_back("COLUMNS=30");
  command.push_back(testing_support::cvn_binary());
  for (std::string arg : {"qv", "book", "paged"}) command.push_back(arg);
  auto started = base::run_process({.argv = command, .unset_env = {"TMUX"}});
  ASSERT_TRUE(started && started->success()) << (started ? started->stderr_text : "");
  std::optional<std::string> paged;
  for (int i = 0; i < 100 && !paged; ++i) {
    if (fs::exists(out / "fake-pager.text")) paged = base::read_file(out / "fake-pager.text").value_or("");
    if (!paged) ::usleep(100000);
  }
  (void)base::run_process({.argv = {"tmux", "-S", socket.string(), "kill-server"}});
  ASSERT_TRUE(paged.has_value()) << "the pager never ran";
  EXPECT_EQ(*paged, "Why:\nthe reason\n\n\nChapters (1):\n  1. ts \u2014 abcdef9\n     narrated");
  EXPECT_EQ(base::read_file(out / "fake-pager.args").value_or(""), "-R|-S|");
}

}  // namespace

namespace {

using books_testing::QvRepoTest;

// Without PAGER the reader runs Debian's `less -R` on the terminal.
TEST_F(QvRepoTest, PagesThroughLessWithoutPager) {
  if (!base::program_on_path("tmux") || !base::program_on_path("less")) GTEST_SKIP() << "tmux or less missing";
  books::Corvelle b;
  b.id = "qv_0000000b";
  b.name = "paged";
  b.summary = "s";
  b.created_at = "t";
  b.branch = "corvelle/paged";
  b.notes = "# session\n\nreason shown by less\n\n## Chapters\n\n### ts \u00b7 abcdef9\nnarrated\n";
  ASSERT_TRUE(books::save_book(repo(), b));
  const fs::path socket = temp().path() / "tmux.sock";
  const fs::path done = temp().path() / "done";
  std::vector<std::string> command{"tmux", "-S", socket.string(), "new-session", "-d", "-x", "80", "-y", "24",
                                   "sh", "-c", "\"$@\"; touch " + done.string(), "sh", "env", "-u", "PAGER",
                                   "-C", repo().string()};
  for (const auto& [k, v] : env()) command.push_back(k + "=" + v);
  command.push_back("TERM=xterm");
  command.push_back(testing_support::cvn_binary());
  for (std::string arg : {"qv", "book", "paged"}) command.push_back(arg);
  auto started = base::run_process({.argv = command, .unset_env = {"TMUX"}});
  ASSERT_TRUE(started && started->success()) << (started ? started->stderr_text : "");
  std::string screen;
  for (int i = 0; i < 100 && screen.find("reason shown by less") == std::string::npos; ++i) {
    ::usleep(100000);
    auto pane = base::run_process({.argv = {"tmux", "-S", socket.string(), "capture-pane", "-p"}});
    if (pane) screen = pane->stdout_text;
  }
  EXPECT_NE(screen.find("reason shown by less"), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(done));  // still paging
  (void)base::run_process({.argv = {"tmux", "-S", socket.string(), "send-keys", "q"}});
  for (int i = 0; i < 50 && !fs::exists(done); ++i) ::usleep(100000);
  EXPECT_TRUE(fs::exists(done));  // left the pager, the command ended
  (void)base::run_process({.argv = {"tmux", "-S", socket.string(), "kill-server"}});
}

}  // namespace

namespace {

// A save points `corvelle/<slug>` at HEAD with `branch -f`. When a branch
// of that name held commits HEAD does not (another book whose name gives
// the same slug, a feature fetched from the hub), they dropped out of every
// ref and the older book's branch led to the new work. Such a save is now
// refused with the branch left where it was; a branch HEAD has moved past
// still follows it.
TEST_F(QvRepoTest, ASaveNeverMovesABranchOffCommitsHeadLacks) {
  const std::string root_commit = books_testing::git_in(repo(), {"rev-parse", "HEAD"});
  books_testing::git_in(repo(), {"checkout", "-q", "-b", "one"});
  const std::string first = commit("a.py", "def a():\n    return 1\n", "add a");
  ASSERT_EQ(qv({"save", "--name", "featx"}).exit_code, 0);
  books_testing::git_in(repo(), {"checkout", "-q", "-b", "two", root_commit});
  commit("b.py", "def b():\n    return 2\n", "add b");
  auto refused = qv({"save", "--name", "FeatX"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.stderr_text,
              HasSubstr("Error: corvelle/featx holds commits that HEAD does not (another book of that name, or a "
                        "feature fetched from the hub); it is left as it is: save under another --name\n"));
  EXPECT_EQ(books_testing::git_in(repo(), {"rev-parse", "corvelle/featx"}), first);
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(qv({"save", "--name", "featy"}).exit_code, 0);
  EXPECT_EQ(stored().size(), 2u);

  books_testing::git_in(repo(), {"checkout", "-q", "one"});
  const std::string later = commit("a.py", "def a():\n    return 3\n", "grow a");
  auto grown = qv({"save", "--name", "featx"});
  EXPECT_EQ(grown.exit_code, 0) << grown.stderr_text;
  EXPECT_EQ(books_testing::git_in(repo(), {"rev-parse", "corvelle/featx"}), later);
}

}  // namespace
