// The note on a `file` hint that was not applied ends by saying what the
// answer after it holds: a list, callers left out and counted, calls
// hidden and counted, notes only, or nothing.
#include "tools/navigation/unmatched_file_hint.h"

#include <gtest/gtest.h>

#include "tools/navigation/nav_fixture.h"

namespace {

using handlers_core::HintedAnswer;

TEST(UnmatchedFileHint, TheLastWordsSayWhatTheAnswerHolds) {
  nav_testing::NavFixture project(nav_testing::ProjectFiles{{"a.py", "def run():\n    return 1\n"}});
  const std::string opening =
      "Note: `file` 'nowhere.py' matches no indexed file ('run' is defined in ./a.py), so it was not applied: ";
  const struct {
    HintedAnswer answered;
    std::string ending;
  } cases[] = {
      {HintedAnswer::listed, "the list below is of every 'run' the graph holds"},
      {HintedAnswer::only_own_file,
       "every caller found of any 'run' is one a callers list leaves out (in its definition's own file, or a test), "
       "counted below"},
      {HintedAnswer::only_hidden, "every call found of any 'run' is one a callees list hides, counted below"},
      {HintedAnswer::only_notes,
       "no caller is linked to any 'run' either; the notes below name the code that may reach it"},
      {HintedAnswer::nothing, "nothing was found for any 'run' either"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(handlers_core::unmatched_file_hint_note(project.backend(), "run", "nowhere.py", c.answered),
              opening + c.ending + ".\n\n");
  // A hint that names the definition's file is applied: no note.
  EXPECT_EQ(handlers_core::unmatched_file_hint_note(project.backend(), "run", "a.py", HintedAnswer::nothing), "");
}

}  // namespace
