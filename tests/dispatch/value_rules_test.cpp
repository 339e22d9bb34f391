/*
 * Checks the small decisions behind the commands: how option values, environment variables, JSON
 * input and child output become a value or none. Most cases are tables of input and expected
 * result. Where a rule depends on the system, the tests set up the real thing: git repositories in
 * temporary folders, a replaced standard input, a deleted working directory. Those last two and
 * the environment variables belong to the whole process, so the tests that change them put them
 * back or clear them.
 */
#include "dispatch/value_rules.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Runs git in `dir` and fails the test with git's own message. The identity is passed with -c,
// before the subcommand as git requires, so commits work without any user configuration.
// ASSERT_TRUE returns from this helper only; the calling test goes on.
void git(const std::filesystem::path& dir, std::vector<std::string> args) {
  std::vector<std::string> argv{"git", "-c", "user.name=t", "-c", "user.email=t@example.com"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = base::run_process({.argv = argv, .cwd = dir});
  ASSERT_TRUE(out && out->success()) << (out ? out->stderr_text : out.error().one_line());
}

// Gives a repository with exactly one commit. Naming the branch "work" keeps the result
// independent of git's configured default branch.
void commit_one_file(const TempDir& dir) {
  git(dir.path(), {"init", "-q", "-b", "work"});
  dir.write("a.txt", "x");
  git(dir.path(), {"add", "a.txt"});
  git(dir.path(), {"commit", "-q", "-m", "first"});
}

// Runs `body` with standard input replaced by `fd`, then restores it.
template <typename Body>
auto with_stdin(int fd, Body body) {
  // Keeps a second descriptor for the original input, since the dup2 that follows closes
  // descriptor 0 before reusing it.
  int saved = ::dup(STDIN_FILENO);
  ::dup2(fd, STDIN_FILENO);
  // Held in a variable so that standard input is restored before the result is returned.
  auto result = body();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  return result;
}

TEST(ParseReportFormat, LowerCasesThenMatches) {
  for (std::string_view value : {"json", "JSON", "Json"})
    EXPECT_EQ(main::parse_report_format(value), main::ReportFormat::Json) << value;
  for (std::string_view value : {"markdown", "Markdown", "MD", "md"})
    EXPECT_EQ(main::parse_report_format(value), main::ReportFormat::Markdown) << value;
  struct Case {
    std::string_view value;
    std::string_view message;
  };
  // The message quotes the lower-cased value, not the one typed, and "ÉTÉ" shows that this reaches
  // beyond ASCII letters.
  for (const Case& c : {Case{"xml", "unknown --format `xml` (expected json or markdown)"},
                        Case{"XML", "unknown --format `xml` (expected json or markdown)"},
                        Case{"ÉTÉ", "unknown --format `été` (expected json or markdown)"},
                        Case{"", "unknown --format `` (expected json or markdown)"}}) {
    auto result = main::parse_report_format(c.value);
    // Must stop the test here, because error() may be read only when there is no value.
    ASSERT_FALSE(result) << c.value;
    EXPECT_EQ(result.error().message(), c.message);
  }
}

TEST(DefaultBaseRef, PrefersOriginMainThenOriginMasterThenTheParentCommit) {
  TempDir dir;
  commit_one_file(dir);
  // The repository has a single commit, so HEAD~1 does not exist in it. It is returned all the
  // same: the last choice is a fixed text that is not looked up.
  EXPECT_EQ(main::default_base_ref(dir.path()), "HEAD~1") << "no origin remote";
  // update-ref creates the remote-tracking name directly, so no remote is needed. master comes
  // first and stays in place when main is added, which shows that main wins over it.
  git(dir.path(), {"update-ref", "refs/remotes/origin/master", "HEAD"});
  EXPECT_EQ(main::default_base_ref(dir.path()), "origin/master");
  git(dir.path(), {"update-ref", "refs/remotes/origin/main", "HEAD"});
  EXPECT_EQ(main::default_base_ref(dir.path()), "origin/main");

  TempDir plain;
  EXPECT_EQ(main::default_base_ref(plain.path()), "HEAD~1") << "not a repository";
  // A missing working directory keeps the process from starting at all, a different failure from
  // git exiting with an error, and it ends in the same default.
  EXPECT_EQ(main::default_base_ref(plain.path() / "missing"), "HEAD~1") << "git cannot start there";
}

TEST(NormalizeBackendName, ExactCaseSensitiveAliases) {
  struct Case {
    std::string_view value;
    std::string_view expected;
  };
  // Only the four exact aliases are translated. Anything else comes back unchanged, including
  // "Local" and " local", so case and blanks are neither folded nor trimmed.
  for (const Case& c : {Case{"shared", "falkor"}, Case{"server", "falkor"}, Case{"local", "datalog"},
                        Case{"embedded", "datalog"}, Case{"Local", "Local"}, Case{"falkor", "falkor"},
                        Case{" local", " local"}, Case{"", ""}}) {
    EXPECT_EQ(main::normalize_backend_name(c.value), c.expected) << c.value;
  }
}

TEST(CwdFromJsonText, WorkspaceFolderThenCwd) {
  struct Case {
    std::string_view text;
    std::optional<std::filesystem::path> expected;
  };
  // workspace.current_dir wins over cwd, but only when it is a string: 7, or a workspace that is
  // not an object, falls through to cwd. Text after the closing brace makes the whole input
  // invalid, so even a good cwd is not used.
  for (const Case& c : {
           Case{R"({"cwd":"/x"})", "/x"},
           Case{R"({"workspace":{"current_dir":"/y"},"cwd":"/x"})", "/y"},
           Case{R"({"workspace":{"current_dir":7},"cwd":"/x"})", "/x"},
           Case{R"({"workspace":"/y","cwd":"/x"})", "/x"},
           Case{R"({"workspace":{"current_dir":"/y"}})", "/y"},
           Case{R"({"cwd":["/x"]})", std::nullopt},
           Case{R"(["/x"])", std::nullopt},
           Case{"", std::nullopt},
           Case{" \n\t", std::nullopt},
           Case{"not json", std::nullopt},
           Case{R"({"cwd":"/x"} trailing)", std::nullopt},
       }) {
    EXPECT_EQ(main::cwd_from_json_text(c.text), c.expected) << c.text;
  }
}

TEST(CwdFromStdinJson, ReadsAPipeAndIgnoresATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string_view input = R"({"workspace":{"current_dir":"/y"},"cwd":"/x"})";
  // The text is far smaller than a pipe's buffer, so the write finishes with no reader. The write
  // end is closed next; otherwise a reader waiting for the end of input would never get it.
  ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  EXPECT_EQ(with_stdin(fds[0], [] { return main::cwd_from_stdin_json(); }), std::filesystem::path("/y"));
  ::close(fds[0]);

  int null_fd = ::open("/dev/null", O_RDONLY);
  EXPECT_EQ(with_stdin(null_fd, [] { return main::cwd_from_stdin_json(); }), std::nullopt) << "empty input";
  ::close(null_fd);

  // A pseudo-terminal stands in for a user's terminal. O_NOCTTY keeps it from becoming the
  // controlling terminal of the test process.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  // The terminal side can be opened only after grantpt and unlockpt have succeeded on the master.
  int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // Nobody types here, so a function that tried to read would block. It has to notice the terminal
  // and return at once.
  EXPECT_EQ(with_stdin(terminal, [] { return main::cwd_from_stdin_json(); }), std::nullopt) << "a terminal";
  ::close(terminal);
  ::close(master);
}

TEST(LocateProjectFile, CurrentNameThenLegacyName) {
  struct Case {
    std::vector<std::string> present;
    bool found;
    std::string shown;
  };
  // When neither file exists, the name shown is the current one. When both exist, the current one
  // wins over the legacy one.
  for (const Case& c : {Case{{}, false, ".cvn.json"}, Case{{".cvn.json"}, true, ".cvn.json"},
                        Case{{".dedi-divur.json"}, true, ".dedi-divur.json"},
                        Case{{".cvn.json", ".dedi-divur.json"}, true, ".cvn.json"}}) {
    TempDir dir;
    for (const auto& name : c.present) dir.write(name, "{}");
    auto lookup = main::locate_project_file(dir.path(), ".cvn.json", ".dedi-divur.json");
    EXPECT_EQ(lookup.found, c.found) << testing::PrintToString(c.present);
    EXPECT_EQ(lookup.shown_name, c.shown) << testing::PrintToString(c.present);
  }
  // The names may contain a folder, and the shown name then keeps it.
  TempDir nested;
  nested.write(".dedi-divur/structure.json", "{}");
  auto lookup = main::locate_project_file(nested.path(), ".cvn/structure.json", ".dedi-divur/structure.json");
  EXPECT_TRUE(lookup.found);
  EXPECT_EQ(lookup.shown_name, ".dedi-divur/structure.json");
}

TEST(CwdOrDot, FallsBackToDotWhenTheFolderIsGone) {
  // Saved first because the working directory belongs to the process, and later tests run in it
  // too.
  auto original = std::filesystem::current_path();
  EXPECT_EQ(main::cwd_or_dot(), original);
  std::filesystem::path gone;
  {
    TempDir dir;
    gone = dir.path() / "gone";
    std::filesystem::create_directory(gone);
    std::filesystem::current_path(gone);
    // Linux lets a process remove the folder it stands in; asking for the current path fails from
    // then on.
    std::filesystem::remove(gone);
    EXPECT_EQ(main::cwd_or_dot(), std::filesystem::path("."));
    // Back in an existing folder before the block ends and the temporary folder is removed.
    std::filesystem::current_path(original);
  }
}

TEST(SmallOptionalRules, TrimBranchAndToken) {
  EXPECT_EQ(main::trimmed_text(std::string(" 4242\n")), "4242");
  EXPECT_EQ(main::trimmed_text(std::nullopt), std::nullopt);

  EXPECT_EQ(main::branch_or_none(std::string("feature/x")), "feature/x");
  // git prints "HEAD" in place of a branch name when the checkout is detached. The match is exact,
  // so a branch called "HEADS" is kept.
  EXPECT_EQ(main::branch_or_none(std::string("HEAD")), std::nullopt);
  EXPECT_EQ(main::branch_or_none(std::string("")), std::nullopt);
  EXPECT_EQ(main::branch_or_none(std::string("HEADS")), "HEADS");
  EXPECT_EQ(main::branch_or_none(std::nullopt), std::nullopt);

  ::unsetenv("CV_MEMOS_SERVER_TOKEN");
  // The variable is unset just before, so a value from the surrounding shell cannot change the
  // result.
  EXPECT_EQ(main::memory_server_token(std::nullopt), std::nullopt);
  ::setenv("CV_MEMOS_SERVER_TOKEN", "from-env", 1);
  EXPECT_EQ(main::memory_server_token(std::nullopt), "from-env");
  // The variable still holds "from-env" here, which shows that a given token takes precedence.
  EXPECT_EQ(main::memory_server_token(std::string("given")), "given");
  ::setenv("CV_MEMOS_SERVER_TOKEN", "bad\xFF", 1);
  // A value that is not UTF-8 counts as no token.
  EXPECT_EQ(main::memory_server_token(std::nullopt), std::nullopt);
  ::unsetenv("CV_MEMOS_SERVER_TOKEN");
}

TEST(ChildOutputRules, OnlyASuccessfulRunGivesItsTrimmedOutput) {
  // The invalid byte FF becomes U+FFFD, whose UTF-8 form is EF BF BD, and the blanks and the
  // newline are trimmed.
  auto ok = main::lossy_trimmed_stdout(main::successful_output(base::run_process({.argv = {"printf", "  a\xFF\n"}})));
  EXPECT_EQ(ok, "a\xEF\xBF\xBD");
  // Output was printed, but a non-zero status discards it. The next line covers a program that
  // cannot be started, with the same result.
  EXPECT_EQ(main::successful_output(base::run_process({.argv = {"sh", "-c", "echo out; exit 1"}})), std::nullopt);
  EXPECT_EQ(main::successful_output(base::run_process({.argv = {"no-such-program-cvn-test"}})), std::nullopt);
  EXPECT_EQ(main::lossy_trimmed_stdout(std::nullopt), std::nullopt);
}

TEST(ChildOutputRules, CurrentBranchOfACheckout) {
  TempDir dir;
  commit_one_file(dir);
  // Chains the optional steps: run, keep the output only on success, trim, drop "HEAD". An empty
  // result at one step passes through the rest.
  auto branch = [&] {
    return main::branch_or_none(main::lossy_trimmed_stdout(main::successful_output(base::run_process(
        {.argv = {"git", "-C", dir.path().string(), "rev-parse", "--abbrev-ref", "HEAD"}}))));
  };
  EXPECT_EQ(branch(), "work");
  // Leaves the same commit checked out without a branch, so rev-parse prints "HEAD" and the result
  // is none.
  git(dir.path(), {"checkout", "-q", "--detach"});
  EXPECT_EQ(branch(), std::nullopt);
}

TEST(EmbedIndexReport, TextAndTheProviderWarning) {
  struct Case {
    main::EmbedIndexReport report;
    std::string_view text;
  };
  // The warning needs three things at once: nothing embedded, at least one failure and a recorded
  // error. Two embedded symbols, a missing error text or zero failures each leave it out. The
  // deferred count does not appear in the text.
  for (const Case& c : {
           Case{{.model = "nomic", .embedded = 12, .unchanged = 3, .failed = 0},
                "Embedded 12 symbols with `nomic`; 3 unchanged, 0 failed"},
           Case{{.model = "nomic", .first_error = "connection refused", .embedded = 0, .unchanged = 0, .failed = 5},
                "Embedded 0 symbols with `nomic`; 0 unchanged, 5 failed\n⚠ embedding provider unreachable: "
                "connection refused"},
           Case{{.model = "m", .first_error = "timeout", .embedded = 2, .unchanged = 0, .failed = 5},
                "Embedded 2 symbols with `m`; 0 unchanged, 5 failed"},
           Case{{.model = "m", .embedded = 0, .unchanged = 0, .failed = 5},
                "Embedded 0 symbols with `m`; 0 unchanged, 5 failed"},
           Case{{.model = "m", .first_error = "x", .embedded = 0, .unchanged = 9, .failed = 0, .deferred = 4},
                "Embedded 0 symbols with `m`; 9 unchanged, 0 failed"},
       }) {
    EXPECT_EQ(main::embed_index_report_text(c.report), c.text);
  }
}

// Full texts are compared, so a changed wording has to be changed here too.
TEST(ErrorTexts, AreTheDispatchersExactWords) {
  EXPECT_EQ(main::project_not_found_text("web"), "Project 'web' not found. Run 'cvn list' to see known projects.");
  EXPECT_EQ(main::graph_open_failed_text("locked"),
            "Could not open project graph: locked\n\nIf `cvn watch` is running on this project, stop it first — the "
            "local graph file is held by the watcher process.");
  EXPECT_EQ(main::embed_task_panicked_text("boom"), "embed task panicked: boom");
  EXPECT_EQ(main::console_unreachable_text("https://c.example", "refused"), "could not reach https://c.example: refused");
  EXPECT_EQ(main::session_start_failed_text("x"), "Failed to start session: x");
  EXPECT_EQ(main::opinion_submit_failed_text("x"), "Failed to submit opinion: x");
  EXPECT_EQ(main::lock_error_text("poisoned"), "Lock error: poisoned");
}

TEST(IsProductionSymbol, DropsTestsBenchmarksAndVendoredCode) {
  struct Case {
    std::string_view path;
    std::string_view name;
    bool expected;
  };
  // Folder names match whole and in any case, with a slash on both sides: "src/Test/" is dropped,
  // "src/TestUtils/" is kept, and so is "tests/x.rs", which has no slash in front. Symbol names
  // are dropped when they start with "test_" or end with "_test", again in any case;
  // "contest_test_x" does neither.
  for (const Case& c : {Case{"src/TestUtils/x.rs", "helper", true}, Case{"src/tests/x.rs", "helper", false},
                        Case{"src/Test/x.rs", "helper", false}, Case{"web/app.SPEC.ts", "f", false},
                        Case{"a/b.test.js", "f", false}, Case{"x/node_modules/y.js", "f", false},
                        Case{"x/vendor/y.go", "f", false}, Case{"x/bench/y.rs", "f", false},
                        Case{"x/benchmarks/y.py", "f", false}, Case{"tests/x.rs", "f", true},
                        Case{"src/auth.rs", "Test_Login", false}, Case{"src/auth.rs", "login_TEST", false},
                        Case{"src/auth.rs", "latest", true}, Case{"src/auth.rs", "testing", true},
                        Case{"src/auth.rs", "contest_test_x", true}}) {
    EXPECT_EQ(diagrams_ai::is_production_symbol(c.path, c.name), c.expected) << c.path << " " << c.name;
  }
}

}  // namespace
