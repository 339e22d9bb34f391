// The shipped slash-command and skill files and their writer.
#include "integration/slash_commands.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Kind = slash_commands::AssetOutcome::Kind;

// The tests check the shipped texts and then write them into temporary projects, where kinds
// reduces the outcomes to a list that can be compared in one go. write_slash_commands reports one
// outcome per shipped file, in the order of shipped_files, so index 0 is commands/impact.md. Its
// flag decides what happens to a file that is already there: false keeps it, true writes it again.
std::vector<Kind> kinds(const std::vector<slash_commands::AssetOutcome>& outcomes) {
  std::vector<Kind> all;
  for (const auto& o : outcomes) all.push_back(o.kind);
  return all;
}

TEST(SlashCommands, NineFilesInOrderWithTheCorrectedFeatureCommands) {
  std::vector<std::string> paths;
  for (const auto& file : slash_commands::shipped_files()) {
    paths.emplace_back(file.path);
    EXPECT_TRUE(file.contents.starts_with("---\n")) << file.path;
    // The text must end in a full stop and exactly one newline, without a blank line after it.
    EXPECT_TRUE(file.contents.ends_with(".\n") && !file.contents.ends_with("\n\n")) << file.path;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"commands/impact.md", "commands/squad.md", "commands/qv.md",
                                             "commands/reshape.md", "commands/breaking.md", "commands/route.md",
                                             "commands/schema.md", "skills/impact/SKILL.md", "skills/squad/SKILL.md"}));
  // Index 2 is commands/qv.md in the list above, and index 6 further down is commands/schema.md. A
  // change to the order must be carried over to both.
  const std::string_view qv = slash_commands::shipped_files()[2].contents;
  EXPECT_NE(qv.find("\n- Capture: `cvn qv save --name $ARGUMENTS`.\n"), std::string_view::npos);
  EXPECT_NE(qv.find("\n- Roll back: `cvn qv rollback $ARGUMENTS` (dry-run; add `--apply` to remove) — lists the "
                    "features that depend on it.\n"),
            std::string_view::npos);
  EXPECT_EQ(slash_commands::shipped_files()[6].contents,
            "---\n"
            "description: Show a database table's schema (columns, types, relations)\n"
            "---\n"
            "Show the schema for table **$ARGUMENTS**.\n"
            "\n"
            "Run `code_schema(table=\"$ARGUMENTS\")` and present columns, types, and relations. If no table name\n"
            "is given, run `code_schema()` for the full schema overview.\n");
}

TEST(SlashCommands, WritesKeepsRefreshesAndFailsPerFile) {
  testing_support::TempDir dir;
  // Nine equal entries are expected, so a missing or extra outcome fails the comparison as well as
  // a wrong kind.
  EXPECT_EQ(kinds(slash_commands::write_slash_commands(dir.path(), false)), std::vector<Kind>(9, Kind::Created));
  for (const auto& file : slash_commands::shipped_files())
    EXPECT_EQ(base::read_file(dir.path() / ".claude" / file.path).value_or(""), file.contents);
  ASSERT_TRUE(base::write_file_atomically(dir.path() / ".claude/skills/squad/SKILL.md", "edited"));
  // The edited file counts as present like the other eight: with false, existence decides and a
  // difference in content is not reported.
  EXPECT_EQ(kinds(slash_commands::write_slash_commands(dir.path(), false)), std::vector<Kind>(9, Kind::AlreadyPresent));
  EXPECT_EQ(base::read_file(dir.path() / ".claude/skills/squad/SKILL.md").value_or(""), "edited");
  // With true all nine are reported as refreshed, also the eight whose content had not changed.
  EXPECT_EQ(kinds(slash_commands::write_slash_commands(dir.path(), true)), std::vector<Kind>(9, Kind::Refreshed));
  EXPECT_NE(base::read_file(dir.path() / ".claude/skills/squad/SKILL.md").value_or(""), "edited");

  // A link that leads out of the project is refused, its target untouched.
  testing_support::TempDir project, outside;
  ASSERT_TRUE(base::write_file_atomically(outside.path() / "victim", "keep"));
  // The folder is a real one, so the link at impact.md is the only thing that leads outside.
  fs::create_directories(project.path() / ".claude/commands");
  fs::create_symlink(outside.path() / "victim", project.path() / ".claude/commands/impact.md");
  // The flag is true because a file already present would otherwise be kept, and the write through
  // the link would not be tried.
  auto outcomes = slash_commands::write_slash_commands(project.path(), true);
  EXPECT_EQ(outcomes[0].kind, Kind::Failed);
  EXPECT_NE(outcomes[0].error.find("symbolic link"), std::string::npos) << outcomes[0].error;
  // One refused file does not stop the run: the next, commands/squad.md, is still created.
  EXPECT_EQ(outcomes[1].kind, Kind::Created);
  EXPECT_EQ(base::read_file(outside.path() / "victim").value_or(""), "keep");

  // So is a folder that links out: nothing is made where it leads.
  testing_support::TempDir linked, elsewhere;
  fs::create_directory_symlink(elsewhere.path(), linked.path() / ".claude");
  // The link sits at .claude, above all nine paths, so each of them has to fail, with an error
  // about the place and not about a linked file.
  for (const auto& outcome : slash_commands::write_slash_commands(linked.path(), true)) {
    EXPECT_EQ(outcome.kind, Kind::Failed) << outcome.path;
    EXPECT_NE(outcome.error.find("outside the project root"), std::string::npos) << outcome.error;
  }
  // Not even the commands or skills folder may appear there, so the refusal has to come before any
  // folder is made.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
