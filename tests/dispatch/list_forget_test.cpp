// `cvn list` and `cvn forget` run as the user runs them, against a
// registry in a temporary HOME.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "dispatch/list_command.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"
#include "workspace/project_registry.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using workspace::ProjectEntry;
using workspace::ProjectRegistry;

// Fills the fields these tests don't vary with fixed values. Leaving out `nodes` stores no count
// at all, which the table shows as "-" and not as 0.
ProjectEntry entry(std::string name, std::string path, std::optional<std::uint64_t> nodes = std::nullopt) {
  return ProjectEntry{std::move(name), std::move(path), "g", 6381, records::DateTime(), nodes, std::nullopt};
}

// Each test gets its own temporary HOME. The test process writes and reads the registry file
// directly, while `cvn` runs as a child process that finds the same file only through HOME, so a
// test stores first, runs the command, then inspects what is left on disk.
class RegistryHome : public ::testing::Test {
 protected:
  fs::path registry_file() const { return home_.path() / ".config/cvn/projects.json"; }
  // A failed ASSERT here returns from this helper only: the test is marked failed, but its body
  // goes on.
  void store(const ProjectRegistry& registry) const { ASSERT_TRUE(registry.save(registry_file())); }
  // Needs a registry that loads, since the result is dereferenced unchecked. Tests with a damaged
  // file compare its raw bytes instead.
  ProjectRegistry stored() const { return *ProjectRegistry::load(registry_file()); }
  base::ProcessOutput cvn(std::vector<std::string> args) const {
    return testing_support::run_cvn({.args = std::move(args), .env = {{"HOME", home_.path().string()}}});
  }
  // Keeps file order, so comparing against a list also checks that the remaining entries were not
  // reordered.
  std::vector<std::string> stored_names() const {
    std::vector<std::string> names;
    for (const auto& e : stored().projects) names.push_back(e.name);
    return names;
  }

  TempDir home_;
};

TEST_F(RegistryHome, ListWithoutRegistryOrWithADamagedOneShowsTheEmptyBlock) {
  const std::string empty = "No projects registered yet.\n\nIndex a project with:\n  cvn watch /path/to/project\n";
  auto out = cvn({"list"});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.stdout_text, empty);
  // Listing is read-only: it must not create the configuration folder just to find it empty.
  EXPECT_FALSE(fs::exists(home_.path() / ".config"));

  home_.write(".config/cvn/projects.json", "{broken");
  out = cvn({"list"});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.stdout_text, empty);
  // The damaged file stays byte for byte, so whatever can still be recovered from it is not
  // overwritten by an empty registry.
  EXPECT_EQ(*base::read_file(registry_file()), "{broken");
}

TEST_F(RegistryHome, ListShowsANumberedTableWithCutNamesAndPaths) {
  const std::string long_name = "abcdefghijklmnopqrstuvwxyz0123";       // 30 bytes
  const std::string long_path = "/home/user/" + std::string(49, 'p');  // 60 bytes
  // The longest path shown whole is 38 characters. One more and it becomes "..." plus its last 35:
  // the 39-character path loses its first 4, the 60-character one its first 25. Names are cut at
  // 25 with no dots.
  const std::string path_38 = "/" + std::string(37, 'a');
  const std::string path_39 = "/" + std::string(38, 'b');
  store(ProjectRegistry{{entry("api", "/home/u/api", 120), entry(long_name, long_path),
                         entry("x38", path_38, 7), entry("x39", path_39),
                         entry("\xC3\xA9t\xC3\xA9", "/p/\xC3\xA9", 1)}});
  auto out = cvn({"list"});
  EXPECT_EQ(out.exit_code, 0);
  // The columns and the spaces between them add up to 3+2+25+1+40+1+8 = 80, the length of the
  // dashed rule.
  auto row = [](std::string n, std::string name, std::string path, std::string nodes) {
    return fmt::format("{:>3}  {:<25} {:<40} {:>8}\n", n, name, path, nodes);
  };
  const std::string expected = "Known projects:\n\n" + row("#", "NAME", "PATH", "NODES") + std::string(80, '-') +
                               "\n" + row("1", "api", "/home/u/api", "120") +
                               row("2", long_name.substr(0, 25), "..." + long_path.substr(25), "-") +
                               row("3", "x38", path_38, "7") + row("4", "x39", "..." + path_39.substr(4), "-") +
                               // Widths count characters: "été" is 3 wide, "/p/é" 4.
                               "  5  \xC3\xA9t\xC3\xA9" + std::string(22, ' ') + " /p/\xC3\xA9" +
                               std::string(36, ' ') + " " + std::string(7, ' ') + "1\n" +
                               "\nCommands:\n"
                               "  cvn dashboard 1        # Open dashboard for project #1\n"
                               "  cvn dashboard myproj   # Open by name\n"
                               "  cvn forget 1           # Remove from list\n";
  EXPECT_EQ(out.stdout_text, expected);
}

// Calls the formatter directly, so no process or HOME is involved.
TEST(ListText, CutsNeverSplitACharacter) {
  // 24 ASCII bytes then a two-byte character across the 25-byte limit.
  const std::string name = std::string(24, 'n') + "\xC3\xA9";
  // The 35-byte tail would start inside the "é" at its front.
  const std::string path = "/" + std::string(10, 'q') + "\xC3\xA9" + std::string(34, 'z');
  // The two cuts give way in opposite directions. The name is 26 bytes and drops its whole last
  // character, leaving 24. The path is 47 bytes, so a 35-byte tail would start at offset 12, the
  // second byte of the "é" at 11; the tail starts at 11 instead and is 36 bytes but 35 characters
  // long.
  const std::string text = dispatch::list_text(ProjectRegistry{{entry(name, path)}});
  EXPECT_THAT(text, testing::HasSubstr("  1  " + std::string(24, 'n') + "  ..." + "\xC3\xA9" +
                                       std::string(34, 'z') + " "));
}

TEST_F(RegistryHome, ForgetFindsByNamePathFragmentOrNumber) {
  struct Case {
    std::string key;
    std::vector<std::string> left;  // names still registered afterwards
    std::string removed;            // "" when nothing was found
  };
  // The first project is named "2" on purpose: key "2" must remove it and not the second row, so a
  // name wins over a number. "3" matches no name and counts rows from 1, which leaves 0 and 4 out
  // of range. Trailing slashes on a path are ignored, and "g-di" works as a fragment because just
  // one path contains it.
  for (const Case& c : {Case{"beta", {"2", "gamma"}, "beta"},
                        Case{"2", {"beta", "gamma"}, "2"},
                        Case{"3", {"2", "beta"}, "gamma"},
                        Case{"+3", {"2", "beta"}, "gamma"},
                        Case{"/nowhere/b-dir///", {"2", "gamma"}, "beta"},
                        Case{"g-di", {"2", "beta"}, "gamma"},
                        Case{"0", {"2", "beta", "gamma"}, ""},
                        Case{"4", {"2", "beta", "gamma"}, ""},
                        Case{"missing", {"2", "beta", "gamma"}, ""}}) {
    // Stored anew for each key, because the previous case may have removed an entry.
    store(ProjectRegistry{{entry("2", "/nowhere/two-dir"), entry("beta", "/nowhere/b-dir"),
                           entry("gamma", "/nowhere/g-dir")}});
    auto out = cvn({"forget", c.key});
    // Nothing removed is a failure the command reports.
    EXPECT_EQ(out.exit_code, c.removed.empty() ? 1 : 0) << c.key;
    EXPECT_EQ(stored_names(), c.left) << c.key;
    if (c.removed.empty()) {
      EXPECT_EQ(out.stdout_text, "") << c.key;
      EXPECT_EQ(out.stderr_text, "Project '" + c.key + "' not found.\nRun 'cvn list' to see known projects.\n");
    } else {
      EXPECT_EQ(out.stdout_text,
                "Removed '" + c.removed + "' from project list.\n  (Remote graph data was NOT deleted)\n")
          << c.key;
    }
  }
}

// An empty key (an unset variable in a script) is part of every path; with
// one project registered it used to forget that project.
TEST_F(RegistryHome, ForgetOfAnEmptyKeyForgetsNothing) {
  // A single entry matters here: with several, the empty key would be part of more than one path,
  // and the ambiguity rule could hide this case.
  store(ProjectRegistry{{entry("only", "/nowhere/only-dir")}});
  auto out = cvn({"forget", ""});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"only"}));
  EXPECT_EQ(out.stderr_text, "Project '' not found.\nRun 'cvn list' to see known projects.\n");
}

// A key that is part of several projects' paths names none of them: it
// fails, naming them, and forgets nothing (before, "/" forgot the first).
TEST_F(RegistryHome, ForgetOfAKeyThatIsPartOfSeveralPathsForgetsNothing) {
  // The keys cover a bare separator, a shared parent folder and a fragment from the middle of a
  // name; each occurs in all three paths.
  for (const std::string key : {"/", "/nowhere", "dir"}) {
    store(ProjectRegistry{{entry("2", "/nowhere/two-dir"), entry("beta", "/nowhere/b-dir"),
                           entry("gamma", "/nowhere/g-dir")}});
    auto out = cvn({"forget", key});
    EXPECT_EQ(out.exit_code, 1) << key;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"2", "beta", "gamma"})) << key;
    EXPECT_EQ(out.stdout_text, "") << key;
    EXPECT_EQ(out.stderr_text, "Project '" + key + "' is ambiguous: it is part of the paths of 3 projects: '2' "
                                   "(/nowhere/two-dir), 'beta' (/nowhere/b-dir), 'gamma' (/nowhere/g-dir). Name one "
                                   "project by its name, its whole path or its number in 'cvn list'.\n");
  }
}

TEST_F(RegistryHome, ForgetRemovesEveryEntryOfTheSameProject) {
  // The first and last paths differ only in a doubled and a trailing slash, so they count as one
  // project. Key "a" is the exact name of the first alone; "a again" goes because of its path.
  store(ProjectRegistry{{entry("a", "/gone/p"), entry("b", "/other"), entry("a again", "/gone//p/")}});
  auto out = cvn({"forget", "a"});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(stored_names(), std::vector<std::string>{"b"});
}

// A stored path that is not in canonical form while the folder exists
// still goes: a match always removes the entry it found before saying so.
TEST_F(RegistryHome, ForgetRemovesAFoundEntryWhosePathIsNotCanonical) {
  // The folder has to exist, so that the odd spelling stored below can be resolved on disk to a
  // different, canonical path.
  fs::create_directories(home_.path() / "proj");
  const std::string spelled = (home_.path() / "proj" / "." / ".." / "proj").string();
  store(ProjectRegistry{{entry("odd", spelled), entry("keep", "/k")}});
  auto out = cvn({"forget", "odd"});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(stored_names(), std::vector<std::string>{"keep"});
  EXPECT_THAT(out.stdout_text, testing::StartsWith("Removed 'odd' from project list.\n"));
}

// Unlike `list`, which treats a damaged registry as empty and exits 0, `forget` exits 1 because it
// removed nothing.
TEST_F(RegistryHome, ForgetOnADamagedRegistryFindsNothingAndChangesNothing) {
  home_.write(".config/cvn/projects.json", "{broken");
  auto out = cvn({"forget", "1"});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_THAT(out.stderr_text, testing::HasSubstr("Project '1' not found."));
  // Saving after a failed lookup would replace the unreadable file with an empty registry.
  EXPECT_EQ(*base::read_file(registry_file()), "{broken");
}

}  // namespace
